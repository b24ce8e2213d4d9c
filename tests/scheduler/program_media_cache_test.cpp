// The scheduler's binding of the shared media cache: the purge of unreferenced cache files waits
// for the index's lock, so a caching the editor commits meanwhile keeps its files.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "scheduler/program_ports.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/media/cache_index.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;

void MakeOld(const fs::path& p) {
  std::ofstream(p) << "copy";
  struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(ProgramMediaCacheTest, PurgeWaitsForACachingThatHoldsTheIndex) {
  const fs::path program = test::FreshDir("program");
  modAudioCache::AudioCache::Options o;
  o.program_folder = program;
  modAudioCache::AudioCache cache(std::move(o));
  cache.OpenAudioCache();
  const fs::path folder = cache.CacheFolder();
  MakeOld(folder / "KEPT.wav");
  MakeOld(folder / "NEW.wav");
  MakeOld(folder / "STRAY.wav");
  modAudioCache::CacheIndexFile(cache.IndexFile()).Write({{"/m/kept.mp3", "KEPT.wav", "S"}});

  ProgramMediaCache media(folder, [](std::string_view) {}, cache);
  // Another program commits a new record while the purge is starting.
  modAudioCache::CacheIndexFile other(cache.IndexFile());
  auto lock = other.TakeLock();
  std::thread purge([&] { media.PurgeUnreferenced(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(fs::exists(folder / "STRAY.wav"));  // still waiting for the lock
  other.Write({{"/m/kept.mp3", "KEPT.wav", "S"}, {"/m/new.mp3", "NEW.wav", "S"}});
  lock = modAudioCache::CacheIndexFile::Lock();
  purge.join();

  EXPECT_TRUE(fs::exists(folder / "KEPT.wav"));
  EXPECT_TRUE(fs::exists(folder / "NEW.wav"));
  EXPECT_FALSE(fs::exists(folder / "STRAY.wav"));
  EXPECT_EQ(media.Index().CachedAudioFileName("/m/new.mp3"), "NEW.wav");
  EXPECT_EQ(media.CachedVideo("/m/new.mp3"), folder / "NEW.avi");
}

}  // namespace
}  // namespace velkin::scheduler
