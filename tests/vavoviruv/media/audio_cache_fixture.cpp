/*
 * Gives the cache tests a fresh folder tree, a scripted converter and a clock they set by hand.
 * SetUp makes program_ and media_ under a randomly numbered temporary directory, NewCache opens a
 * cache there, and FakeConverter logs each start in calls_ before acting on its mode. Caches made
 * in one test share host_, calls_ and now_, so they must not be used after the fixture is gone.
 */
#include "tests/vavoviruv/media/audio_cache_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace modAudioCache::test {
namespace fs = std::filesystem;

void FakeConverter::Start(Kind kind, const fs::path& source, const fs::path& target) {
  polls_ = 0;
  cancelled = false;
  // Logged before the mode check, so starts that will fail or stall are recorded too.
  if (calls_) calls_->push_back({kind, source, target});
  if (mode != Mode::kWrite) return;
  std::ifstream in(source, std::ios::binary);
  const std::string what((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(target, std::ios::binary)
      << (kind == Kind::kWav ? "wav of " : "avi of ") << what;
}

bool FakeConverter::Poll(double& done, double& total) {
  if (on_poll) on_poll();
  total = 2.0;
  if (mode == Mode::kStall) {
    done = 0.5;
    return false;
  }
  // Two progress steps, then the end.
  done = std::min(2.0, 1.0 * polls_);
  // The first three polls report 0, 1 and 2 of 2, and the third returns true. kFail ends the same
  // way, so only Succeeded tells the two apart.
  return ++polls_ > 2;
}

void AudioCacheTest::SetUp() {
  std::random_device rd;
  dir_ = fs::temp_directory_path() / ("vv_audio_cache_" + std::to_string(rd()));
  program_ = dir_ / "program";
  media_ = dir_ / "music";
  fs::create_directories(program_);
  fs::create_directories(media_);
}

void AudioCacheTest::TearDown() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::unique_ptr<AudioCache> AudioCacheTest::NewCache(FakeConverter** converter) {
  auto fake = std::make_unique<FakeConverter>(&calls_);
  // Taken before the move below empties fake; the pointer is good only while the converter lives.
  if (converter) *converter = fake.get();
  AudioCache::Options o;
  o.program_folder = program_;
  o.host = &host_;
  o.converter = std::move(fake);
  o.now = [this] { return now_; };
  o.stall_limit = std::chrono::milliseconds(300);
  auto cache = std::make_unique<AudioCache>(std::move(o));
  cache->OpenAudioCache();
  return cache;
}

fs::path AudioCacheTest::Media(const std::string& name, const std::string& bytes) {
  const fs::path p = media_ / name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::vector<std::string> AudioCacheTest::CacheFolderNames() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(program_ / kCacheFolderName)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void AudioCacheTest::SetModified(const fs::path& p, std::time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

}  // namespace modAudioCache::test
