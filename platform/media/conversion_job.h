#pragma once

// One conversion on a worker thread, watched from the user-interface thread: the owner polls
// (for example while pumping messages) and the events are raised there, on its thread. Waiting
// has a time limit, and every failure ends the job with its description.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/object/event.h"

namespace velkin::media {

class ConversionJob {
 public:
  enum class Kind { kWav, kAvi };

  ConversionJob() = default;
  ~ConversionJob();  // cancels and waits
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // Starts converting; a job still running is cancelled first.
  void Start(Kind kind, const std::filesystem::path& source, const std::filesystem::path& target);
  void Cancel();
  // Waits up to `timeout_ms` for the end; true when the job has ended.
  bool Wait(int timeout_ms);

  // Raises, on the calling thread, Progress with the latest figures when they changed and
  // Completed once when the job has ended.
  void Poll();

  bool Finished() const;
  bool Succeeded() const;
  std::string ErrorText() const;
  int32_t ErrorNumber() const;

  object::Event<double, double> Progress;             // done, total (seconds)
  object::Event<bool, const std::string&> Completed;  // success, error text

 private:
  void Join();

  std::thread worker_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  bool running_ = false;
  bool finished_ = false;
  bool succeeded_ = false;
  bool completion_raised_ = true;
  std::string error_;
  int32_t error_number_ = 0;
  double done_ = 0.0;
  double total_ = 0.0;
  bool progress_changed_ = false;
};

}  // namespace velkin::media
