#pragma once

// A temporary program folder, a converter that writes small marker files at once (or fails, or
// never ends), and a host that records what the window would show.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vavoviruv/media/mod_audio_cache.h"

namespace modAudioCache::test {

struct ConverterCall {
  CacheConverter::Kind kind;
  std::filesystem::path source;
  std::filesystem::path target;
};

class FakeConverter : public CacheConverter {
 public:
  enum class Mode { kWrite, kFail, kStall };
  explicit FakeConverter(std::vector<ConverterCall>* calls = nullptr) : calls_(calls) {}
  Mode mode = Mode::kWrite;
  // Called once per poll while a conversion runs (for re-entrant callers).
  std::function<void()> on_poll;
  bool cancelled = false;

  void Start(Kind kind, const std::filesystem::path& source,
             const std::filesystem::path& target) override;
  bool Poll(double& done, double& total) override;
  bool Succeeded() override { return mode == Mode::kWrite; }
  std::string ErrorText() override { return "Invalid data found when processing input"; }
  void Cancel() override { cancelled = true; }

 private:
  std::vector<ConverterCall>* calls_;
  int polls_ = 0;
};

struct RecordingHost : CacheHost {
  std::vector<std::string> statuses;
  std::vector<int32_t> values;
  std::vector<std::string> log;
  int32_t max = 7;
  int32_t value = 3;
  std::function<void()> on_pump;
  void SetSubStatus(std::string_view t) override { statuses.emplace_back(t); }
  int32_t ProgressMax() override { return max; }
  int32_t ProgressValue() override { return value; }
  void SetProgressMax(int32_t m) override { max = m; }
  void SetProgressValue(int32_t v) override {
    value = v;
    values.push_back(v);
  }
  void DoEvents() override {
    if (on_pump) on_pump();
  }
  void Log(std::string_view line) override { log.emplace_back(line); }
  bool abandoned = false;
  bool Abandoned() override { return abandoned; }
};

class AudioCacheTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A cache over the folder with a fake converter; the clock stands still at `now`.
  std::unique_ptr<AudioCache> NewCache(FakeConverter** converter = nullptr);
  std::filesystem::path Media(const std::string& name, const std::string& bytes = "media");
  std::vector<std::string> CacheFolderNames() const;
  static void SetModified(const std::filesystem::path& p, std::time_t t);

  std::filesystem::path dir_;
  std::filesystem::path program_;
  std::filesystem::path media_;
  RecordingHost host_;
  std::vector<ConverterCall> calls_;
  std::chrono::local_seconds now_{std::chrono::local_days{std::chrono::year{2024} / 3 / 5} +
                                  std::chrono::hours{10}};
};

}  // namespace modAudioCache::test
