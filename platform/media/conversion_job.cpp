/*
 * Runs one conversion on a worker thread and hands its results to the thread that polls. The
 * worker stores progress and outcome under one mutex; Poll copies them out under it and raises the
 * events after letting go. Cancelling only sets an atomic flag that the converter is given, so
 * ending a job takes Cancel and then Join, as Start and the destructor do.
 */
#include "platform/media/conversion_job.h"

#include <chrono>
#include <exception>

#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/media/media_converter.h"

namespace velkin::media {

ConversionJob::~ConversionJob() {
  Cancel();
  Join();
}

void ConversionJob::Join() {
  if (worker_.joinable()) worker_.join();
}

void ConversionJob::Start(Kind kind, const std::filesystem::path& source,
                          const std::filesystem::path& target) {
  // The flag has to be set before joining, or the old conversion would first run to its end. It is
  // cleared only after the join, so the old worker can't miss it.
  Cancel();
  Join();
  {
    std::lock_guard lock(mutex_);
    // Set before the thread exists, so a Wait right after Start can't take the job for ended.
    running_ = true;
    finished_ = succeeded_ = false;
    completion_raised_ = false;
    error_.clear();
    error_number_ = 0;
    done_ = total_ = 0.0;
    progress_changed_ = false;
  }
  cancel_ = false;
  worker_ = std::thread([this, kind, source, target] {
    auto report = [this](double done, double total) {
      std::lock_guard lock(mutex_);
      done_ = done;
      total_ = total;
      progress_changed_ = true;
    };
    bool ok = false;
    std::string error;
    int32_t number = 0;
    try {
      if (kind == Kind::kWav) {
        MediaConverter::ToWav(source, target, report, &cancel_);
      } else {
        MediaConverter::ToAvi(source, target, report, &cancel_);
      }
      ok = true;
    } catch (const VelkinError& e) {
      error = e.description();
      number = e.number();
    } catch (const std::exception& e) {
      error = e.what();
      number = err::kInvalidCall;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    finished_ = true;
    succeeded_ = ok;
    error_ = error;
    error_number_ = number;
  });
}

void ConversionJob::Cancel() { cancel_ = true; }

bool ConversionJob::Wait(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    {
      // The state is looked at before the clock, so a timeout of 0 still gives one check.
      std::lock_guard lock(mutex_);
      if (!running_) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    app::SleepMs(2);
  }
}

void ConversionJob::Poll() {
  bool raise_progress = false;
  bool raise_completed = false;
  double done = 0.0;
  double total = 0.0;
  bool ok = false;
  std::string error;
  {
    std::lock_guard lock(mutex_);
    if (progress_changed_) {
      raise_progress = true;
      progress_changed_ = false;
      done = done_;
      total = total_;
    }
    if (finished_ && !completion_raised_) {
      completion_raised_ = true;
      raise_completed = true;
      ok = succeeded_;
      error = error_;
    }
  }
  // The worker has already stored its outcome, so this join is short. With it done and the mutex
  // free, a Completed handler can call Start again.
  if (raise_completed) Join();
  if (raise_progress) Progress.Raise(done, total);
  if (raise_completed) Completed.Raise(ok, error);
}

bool ConversionJob::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool ConversionJob::Succeeded() const {
  std::lock_guard lock(mutex_);
  return succeeded_;
}

std::string ConversionJob::ErrorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

int32_t ConversionJob::ErrorNumber() const {
  std::lock_guard lock(mutex_);
  return error_number_;
}

}  // namespace velkin::media
