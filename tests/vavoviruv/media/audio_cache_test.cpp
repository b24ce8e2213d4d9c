/*
 * Checks the cache's stamps, records, copies and failure handling with marker text in place of
 * real media. The usual path is that Media writes a source, NewCache opens a cache, CacheMediaFile
 * converts, and the record, the folder listing and the copies' text are then compared. Time moves
 * only when a test changes now_, so tests can predict file names or force two cachings to want the
 * same one. Several tests open a second cache, or a second process, on the same folder to check
 * that the index on disk is what they share.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "tests/vavoviruv/media/audio_cache_fixture.h"

namespace modAudioCache::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// catches an absent copy.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

local_seconds At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// A stamp is the year code followed by the seconds since 1 January in upper-case hex, without
// leading zeros. For 2 January 2008 that is "O" and 86400 = 0x15180; for 1 June 1999 it is 151 *
// 86400 = 13046400 = 0xC71280 after the code for -1.
TEST(DateStampTest, StampsOfKnownDates) {
  struct Case {
    local_seconds when;
    const char* stamp;
  };
  const Case cases[] = {
      {At(2008, 1, 2), "O15180"},
      {At(2007, 12, 24, 19, 30, 5), "N1D7B9BD"},
      {At(2010, 7, 4, 12), "QF33CC0"},
      {At(2026, 1, 1), "HQ0"},
      {At(2000, 1, 1), "G0"},
      {At(1999, 6, 1), "VVVVVVVVC71280"},  // 151 days
      {At(1998, 1, 1, 0, 0, 1), "VVVVVVVU1"},
      {At(2024, 12, 31, 23, 59, 59), "HO1E284FF"},  // a leap year's last second
  };
  for (const auto& c : cases) EXPECT_EQ(DateStamp(c.when), c.stamp);
}

// The code writes years since 2000 in hex with the digits 0 to F moved to the letters G to V: 26
// is 0x1A, so "HQ". Negative years show as 32-bit two's complement, so -2 (FFFFFFFE) is seven V
// and a U. No letter is also a hex digit, which keeps the year apart from the seconds after it.
TEST(DateStampTest, YearCodesAndFolders) {
  const std::pair<int32_t, const char*> years[] = {
      {0, "G"}, {9, "P"}, {10, "Q"}, {15, "V"}, {26, "HQ"}, {-1, "VVVVVVVV"}, {-2, "VVVVVVVU"}};
  for (const auto& [n, code] : years) EXPECT_EQ(YearCode(n), code) << n;

  // The folder runs up to and including the last slash; a path without one comes back whole.
  const std::pair<const char*, const char*> folders[] = {
      {"/home/u/Music/song.mp3", "/home/u/Music/"}, {"song.mp3", "song.mp3"}, {"/x", "/"}, {"", ""}};
  for (const auto& [path, folder] : folders) EXPECT_EQ(FolderOf(path), folder) << path;
}

// A file changed on a summer day in a zone with daylight saving: the stamp counts calendar
// seconds of the local time, with no hour lost to the clock change.
TEST(DateStampTest, FileStampIsLocalCalendarTimeUnderDaylightSaving) {
  const char* old_tz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const fs::path p = fs::temp_directory_path() / ("vv_stamp_" + std::to_string(::getpid()));
  std::ofstream(p) << "x";
  struct Case {
    std::time_t utc;
    const char* stamp;
  };
  // Noon on 4 July is 184 * 86400 + 43200 = 15940800 = 0xF33CC0. Counting elapsed seconds since
  // local New Year would lose the hour skipped in spring and give 0xF32EB0.
  const Case cases[] = {
      {1278237600, "QF33CC0"},  // 2010-07-04 10:00 UTC = 12:00 summer time
      {1199228400, "O15180"},   // 2008-01-01 23:00 UTC = 2 January 00:00 winter time
  };
  for (const auto& c : cases) {
    struct timespec times[2] = {{c.utc, 0}, {c.utc, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    EXPECT_EQ(MediaFileStamp(p), c.stamp);
  }
  fs::remove(p);
  // An unset TZ and an empty one mean different zones, so a variable that was not there is
  // removed, not set to "". The second tzset makes the C library take up the restored value for
  // later tests.
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_THROW(MediaFileStamp("/no/such/file.mp3"), velkin::VelkinError);
}

TEST_F(AudioCacheTest, WhenMediaCountsAsCached) {
  struct Case {
    const char* name;
    const char* media;
    std::function<void(const fs::path& media, AudioCache&)> spoil;
    bool cached;
  };
  auto cache_folder = [this] { return program_ / kCacheFolderName; };
  // Each spoil step breaks one condition after a successful caching; a null one leaves the copy
  // intact. The upper-case names check that the extension decides whether an AVI is required
  // without regard to case.
  const Case cases[] = {
      {"cached song", "song.mp3", nullptr, true},
      {"cached video", "clip.wmv", nullptr, true},
      {"upper-case video", "CLIP.AVI", nullptr, true},
      {"missing media", "song.mp3", [](const fs::path& m, AudioCache&) { fs::remove(m); }, false},
      {"media is a folder", "song.mp3",
       [](const fs::path& m, AudioCache&) {
         fs::remove(m);
         fs::create_directory(m);
       },
       false},
      {"no record", "song.mp3",
       [this](const fs::path&, AudioCache&) { CacheIndexFile(program_ / kIndexFileName).Write({}); },
       false},
      {"missing WAV", "song.mp3",
       [&](const fs::path& m, AudioCache& c) {
         fs::remove(cache_folder() / c.FindCacheRecord(m).CacheFileName);
       },
       false},
      {"touched media", "song.mp3",
       [](const fs::path& m, AudioCache&) { SetModified(m, 1700000000); }, false},
      {"video without its AVI", "clip.wmv",
       [&](const fs::path& m, AudioCache& c) { fs::remove(cache_folder() / c.CachedVideoFileName(m)); },
       false},
      {"upper-case video without its AVI", "CLIP.AVI",
       [&](const fs::path& m, AudioCache& c) { fs::remove(cache_folder() / c.CachedVideoFileName(m)); },
       false},
      {"song without an AVI needs none", "song.MP3", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the index and copies of the previous case, which may have used the same media path.
    fs::remove_all(program_);
    fs::create_directories(program_);
    const fs::path m = Media(c.media);
    // A fixed time that differs from the 1700000000 of the touched case, so that case surely
    // changes the stamp.
    SetModified(m, 1600000000);
    auto cache = NewCache();
    EXPECT_FALSE(cache->IsMediaCached(m));
    cache->CacheMediaFile(m);
    if (c.spoil) c.spoil(m, *cache);
    EXPECT_EQ(cache->IsMediaCached(m), c.cached);
    // One case leaves a folder at the media path, and a later Media call could not open it as a
    // file. remove_all handles both.
    if (fs::exists(m)) fs::remove_all(m);
  }
}

TEST_F(AudioCacheTest, VideoIsConvertedToTheAviFirstAndItsSoundTakenFromThatAvi) {
  const fs::path m = Media("clip.mpg", "film");
  auto cache = NewCache();
  cache->CacheMediaFile(m);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].kind, CacheConverter::Kind::kAvi);
  EXPECT_EQ(calls_[0].source, m);
  EXPECT_EQ(calls_[1].kind, CacheConverter::Kind::kWav);
  // The sound must come from the AVI just made, not from the source; the nested marker "wav of avi
  // of film" below confirms it in the copy itself.
  EXPECT_EQ(calls_[1].source, calls_[0].target);

  const auto r = cache->FindCacheRecord(m);
  EXPECT_EQ(r.CacheFileName, DateStamp(now_) + ".wav");
  EXPECT_EQ(r.Checksum, MediaFileStamp(m));
  const fs::path folder = program_ / kCacheFolderName;
  EXPECT_EQ(ReadText(folder / r.CacheFileName), "wav of avi of film");
  EXPECT_EQ(ReadText(folder / cache->CachedVideoFileName(m)), "avi of film");
  // Nothing but the two copies, and the window saw both steps and its bar put back.
  EXPECT_EQ(CacheFolderNames(),
            (std::vector<std::string>{DateStamp(now_) + ".avi", DateStamp(now_) + ".wav"}));
  EXPECT_EQ(host_.statuses,
            (std::vector<std::string>{kExtractingVideo, kExtractingAudio}));
  // The second poll reports 1.0 of 2.0, which has to reach the bar as 50.
  EXPECT_NE(std::find(host_.values.begin(), host_.values.end(), 50), host_.values.end());
  // 7 and 3 are the values RecordingHost starts with, so the cache must restore what it found.
  EXPECT_EQ(host_.max, 7);
  EXPECT_EQ(host_.value, 3);
}

TEST_F(AudioCacheTest, RecachingReplacesTheRecordAndDeletesTheOldCopies) {
  const fs::path m = Media("clip.avi", "one");
  auto cache = NewCache();
  cache->CacheMediaFile(m);
  const auto first = cache->FindCacheRecord(m);
  const fs::path folder = program_ / kCacheFolderName;
  // Drops the four characters of ".wav". The extra file with this stem must go with the old
  // copies, as the folder listing further down allows only the new pair.
  const std::string old_stem = first.CacheFileName.substr(0, first.CacheFileName.size() - 4);
  std::ofstream(folder / (old_stem + ".ffc")) << "spectrum";

  std::ofstream(m, std::ios::binary) << "two";
  SetModified(m, 1700000000);
  // Moves the clock so the new copies get another stem; otherwise replaced and kept files could
  // not be told apart by name.
  now_ += minutes(5);
  ASSERT_FALSE(cache->IsMediaCached(m));
  cache->CacheMediaFile(m);

  const auto second = cache->FindCacheRecord(m);
  EXPECT_EQ(second.CacheFileName, DateStamp(now_) + ".wav");
  EXPECT_EQ(second.Checksum, MediaFileStamp(m));
  EXPECT_TRUE(cache->IsMediaCached(m));
  EXPECT_EQ(CacheFolderNames(),
            (std::vector<std::string>{DateStamp(now_) + ".avi", DateStamp(now_) + ".wav"}));
  EXPECT_EQ(ReadText(folder / second.CacheFileName), "wav of avi of two");
  // One record per media, on disk too.
  AudioCache::Options fresh;
  // No host or converter is given: this cache only reads the index, so the list shows what was
  // saved and not what the first cache holds in memory.
  fresh.program_folder = program_;
  EXPECT_EQ(AudioCache(std::move(fresh)).CacheFileNames(),
            std::vector<std::string>{second.CacheFileName});
}

// These names hold a quote, colons and the text ":amp:", which would change if paths were escaped
// on writing or unescaped on reading. The third file differs from the second only where such a
// replacement would make them equal, so it must not count as cached.
TEST_F(AudioCacheTest, PathsAreStoredAsGivenAndFoundExactly) {
  const fs::path quote = Media("it's a song.mp3", "q");
  const fs::path colon = Media("a:amp:b 12:30.mp3", "c");
  const fs::path like_quote_escaped = Media("a'b 12:30.mp3", "e");
  auto cache = NewCache();
  cache->CacheMediaFile(quote);
  now_ += seconds(1);
  cache->CacheMediaFile(colon);
  EXPECT_FALSE(cache->IsMediaCached(like_quote_escaped));

  // Reads the index without the cache's own code, so an escape undone again on lookup would still
  // be seen.
  VelkinData3::Recordset rs;
  rs.Open(program_ / kIndexFileName);
  std::set<std::string> stored;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) stored.insert(rs.GetString("MediaFileName"));
  EXPECT_EQ(stored, (std::set<std::string>{quote.string(), colon.string()}));

  auto reread = NewCache();
  for (const fs::path& p : {quote, colon}) {
    EXPECT_TRUE(reread->IsMediaCached(p)) << p;
    EXPECT_EQ(reread->FindCacheRecord(p).MediaFileName, p.string());
  }
  // Lookup respects case, and a path without a record yields an empty CacheFileName instead of an
  // error.
  EXPECT_EQ(reread->FindCacheRecord(media_ / "It's a song.mp3").CacheFileName, "");
}

TEST_F(AudioCacheTest, CachingsInOneSecondGetTheirOwnCopies) {
  const fs::path a = Media("a.mp3", "A");
  const fs::path b = Media("b.mp3", "B");
  auto cache = NewCache();
  // A stray file of the next stem (a copy of another program) is never overwritten either.
  fs::create_directories(program_ / kCacheFolderName);
  // With the clock at 10:00 on 5 March 2024, a.mp3 takes HO54ECA0. This file occupies HO54ECA1
  // although its extension is not one the conversion writes, so b.mp3 must move on to HO54ECA2.
  std::ofstream(program_ / kCacheFolderName / (DateStamp(now_ + seconds(1)) + ".ffc")) << "x";
  cache->CacheMediaFile(a);
  cache->CacheMediaFile(b);
  const auto ra = cache->FindCacheRecord(a);
  const auto rb = cache->FindCacheRecord(b);
  EXPECT_EQ(ra.CacheFileName, DateStamp(now_) + ".wav");
  EXPECT_EQ(rb.CacheFileName, DateStamp(now_ + seconds(2)) + ".wav");
  EXPECT_EQ(ReadText(program_ / kCacheFolderName / ra.CacheFileName), "wav of A");
  EXPECT_EQ(ReadText(program_ / kCacheFolderName / rb.CacheFileName), "wav of B");
}

TEST_F(AudioCacheTest, AFailedConversionKeepsTheOldCopiesAndLeavesNoNewFile) {
  const fs::path m = Media("clip.wmv", "one");
  FakeConverter* converter = nullptr;
  auto cache = NewCache(&converter);
  cache->CacheMediaFile(m);
  const auto before = cache->FindCacheRecord(m);
  const auto names = CacheFolderNames();
  const std::string index_bytes = ReadText(program_ / kIndexFileName);

  // Makes the record stale; without this CacheMediaFile could be satisfied with the existing copy
  // and the failing converter would not run.
  SetModified(m, 1700000000);
  now_ += minutes(1);
  // The last two cases use the same endless converter. They differ in who ends the wait: the stall
  // limit, or the host reporting that the work was abandoned.
  const struct {
    const char* name;
    FakeConverter::Mode mode;
    bool abandoned;  // the program stops what needs the conversion (a stopped show)
    const char* error;
  } cases[] = {
      {"failed", FakeConverter::Mode::kFail, false, "Invalid data found when processing input"},
      {"stalled", FakeConverter::Mode::kStall, false, "made no progress"},
      {"abandoned", FakeConverter::Mode::kStall, true, "was abandoned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    converter->mode = c.mode;
    converter->cancelled = false;
    host_.abandoned = c.abandoned;
    const auto start = steady_clock::now();
    try {
      cache->CacheMediaFile(m);
      ADD_FAILURE() << "no error";
    } catch (const velkin::VelkinError& e) {
      EXPECT_NE(e.description().find(c.error), std::string::npos) << e.description();
    }
    // NewCache sets the stall limit to 300 ms, so the bound is loose enough for a slow machine and
    // still catches an endless wait.
    EXPECT_LT(steady_clock::now() - start, seconds(20));  // a stalled converter is given up
    EXPECT_FALSE(cache->Converting());
    // Only a conversion still running is cancelled; the failed one has already ended by itself.
    EXPECT_EQ(converter->cancelled, c.mode == FakeConverter::Mode::kStall);
    EXPECT_EQ(cache->FindCacheRecord(m), before);
    EXPECT_EQ(CacheFolderNames(), names);
    // Compares bytes, so even rewriting the index with equal records in another form would fail.
    EXPECT_EQ(ReadText(program_ / kIndexFileName), index_bytes);
    EXPECT_EQ(host_.max, 7);
  }
}

TEST_F(AudioCacheTest, ACachingStartedFromInsideTheWaitFailsAtOnce) {
  const fs::path outer = Media("outer.mp3", "o");
  const fs::path inner = Media("inner.mp3", "i");
  auto cache = NewCache();
  std::string nested_error;
  // The cache calls DoEvents while it waits, so this runs in the middle of the outer conversion.
  // The text doubles as a guard that allows one attempt, and "ran" marks a nested call that
  // wrongly succeeded.
  host_.on_pump = [&] {
    if (!nested_error.empty()) return;
    try {
      cache->CacheMediaFile(inner);
      nested_error = "ran";
    } catch (const velkin::VelkinError& e) {
      nested_error = e.description();
    }
  };
  cache->CacheMediaFile(outer);
  EXPECT_NE(nested_error.find("being converted"), std::string::npos) << nested_error;
  // The refused inner call must not disturb the outer conversion or leave a record of its own.
  EXPECT_TRUE(cache->IsMediaCached(outer));
  EXPECT_FALSE(cache->IsMediaCached(inner));
  host_.on_pump = nullptr;
  cache->CacheMediaFile(inner);  // and works once the first is done
  EXPECT_TRUE(cache->IsMediaCached(inner));
}

// The editor and the scheduler each hold the index open: neither drops the other's records.
TEST_F(AudioCacheTest, TwoProgramsWithOpenIndexesKeepEachOthersRecords) {
  const fs::path a = Media("a.mp3", "A");
  const fs::path b = Media("b.mp3", "B");
  auto editor = NewCache();
  auto scheduler = NewCache();
  editor->CacheMediaFile(a);
  EXPECT_TRUE(scheduler->IsMediaCached(a));  // re-read because the file changed
  // The clock has not moved since the editor's caching, so the scheduler also has to avoid the
  // stem already in use.
  scheduler->CacheMediaFile(b);
  EXPECT_TRUE(editor->IsMediaCached(b));
  EXPECT_TRUE(NewCache()->IsMediaCached(a));
  EXPECT_TRUE(NewCache()->IsMediaCached(b));
}

TEST_F(AudioCacheTest, TwoProcessesCachingAtOnceKeepEveryRecord) {
  constexpr int kEach = 12;
  // Creates the folder and index before the fork, so the children compete over cachings and not
  // over the first opening.
  NewCache();
  std::vector<fs::path> all;
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kEach; ++i) {
      all.push_back(Media("p" + std::to_string(p) + "_" + std::to_string(i) + ".mp3",
                          std::to_string(p * 100 + i)));
    }
  }
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child has its own copy of the fixture, so a failed expectation there would not reach
      // the parent; the exit status carries the result. It leaves through _exit because returning
      // would run TearDown and delete the folder both processes use.
      int status = 0;
      try {
        auto cache = NewCache();  // the same frozen clock: every caching wants one stem
        for (int i = 0; i < kEach; ++i) cache->CacheMediaFile(all[p * kEach + i]);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Both children must be finished before the parent opens the index and judges the result.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto cache = NewCache();
  std::set<std::string> stems;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto r = cache->FindCacheRecord(all[i]);
    EXPECT_TRUE(cache->IsMediaCached(all[i])) << all[i];
    stems.insert(r.CacheFileName);
    // Rebuilds the number written into each source: index 13 is file 1 of process 1, so its copy
    // must read "wav of 101". A copy overwritten by the other process would show a different
    // number.
    EXPECT_EQ(ReadText(program_ / kCacheFolderName / r.CacheFileName),
              "wav of " + std::to_string((i / kEach) * 100 + i % kEach));
  }
  // All 24 names must differ, although every caching started from the same second.
  EXPECT_EQ(stems.size(), all.size());
}

// The editor and the scheduler, each with a cache of its own, convert one song at once: the
// scheduler's caching ends while the editor's conversion still runs, and it may be playing its
// copy already. One record stays, naming the scheduler's copy, which nothing deletes, and the
// editor's conversion leaves nothing behind.
TEST_F(AudioCacheTest, TwoProgramsCachingOneSongAtOnceLeaveOneGoodCopyAndOneRecord) {
  struct Case {
    const char* media;
    std::vector<std::string> extensions;  // of the copies
    std::string wav;                      // what the WAV copy holds
  } cases[] = {
      {"song.mp3", {".wav"}, "wav of song"},
      {"clip.avi", {".avi", ".wav"}, "wav of avi of song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    fs::remove_all(program_);
    fs::create_directories(program_);
    const fs::path m = Media(c.media, "song");
    FakeConverter* editor_converter = nullptr;
    auto editor = NewCache(&editor_converter);
    auto scheduler = NewCache();
    MediaCacheRecord playing;
    // Runs inside the editor's first poll and lets the scheduler finish the same song there. The
    // scheduler's converter has no callback, so this does not recurse, and the filled record turns
    // later polls into no-ops. For the video, that first poll belongs to the AVI step, before the
    // editor has taken any sound.
    editor_converter->on_poll = [&] {
      if (!playing.MediaFileName.empty()) return;
      now_ += seconds(3);
      scheduler->CacheMediaFile(m);
      playing = scheduler->FindCacheRecord(m);
    };
    editor->CacheMediaFile(m);
    // Proves that the overlap took place; without it the checks below could pass on a plain
    // caching.
    ASSERT_FALSE(playing.CacheFileName.empty());

    EXPECT_EQ(editor->FindCacheRecord(m), playing);
    EXPECT_TRUE(editor->IsMediaCached(m));
    const std::string stem = playing.CacheFileName.substr(0, playing.CacheFileName.size() - 4);
    std::vector<std::string> copies;
    // The extensions are listed alphabetically because CacheFolderNames returns sorted names.
    for (const auto& ext : c.extensions) copies.push_back(stem + ext);
    EXPECT_EQ(CacheFolderNames(), copies);
    EXPECT_EQ(ReadText(program_ / kCacheFolderName / playing.CacheFileName), c.wav);
    AudioCache::Options fresh;
    fresh.program_folder = program_;
    EXPECT_EQ(AudioCache(std::move(fresh)).CacheFileNames(),
              std::vector<std::string>{playing.CacheFileName});
  }
}

TEST_F(AudioCacheTest, ANameFromTheIndexNeverReachesOutsideTheCacheFolder) {
  const fs::path victim = program_ / "victim.wav";
  std::ofstream(victim) << "keep me";
  std::ofstream(program_ / "victim.ffc") << "keep me";
  const fs::path m = Media("song.mp3");
  auto cache = NewCache();
  // The record carries the right path and a current stamp, so only the name leading out of the
  // folder can be the reason for refusal.
  CacheIndexFile(program_ / kIndexFileName)
      .Write({{m.string(), "../victim.wav", MediaFileStamp(m)}});
  EXPECT_FALSE(cache->IsMediaCached(m));
  EXPECT_EQ(cache->CachedVideoFileName(m), "");
  // Recaching deletes the replaced record's copies by stem, which for this name would be
  // victim.wav and victim.ffc. Both must survive while the new copy works normally.
  cache->CacheMediaFile(m);
  EXPECT_TRUE(cache->IsMediaCached(m));
  EXPECT_EQ(ReadText(victim), "keep me");
  EXPECT_TRUE(fs::exists(program_ / "victim.ffc"));
}

TEST_F(AudioCacheTest, OpeningMakesAMissingIndexAndFolderAndKeepsAnUnreadableIndexAside) {
  fs::remove_all(program_);
  fs::create_directories(program_);
  auto cache = NewCache();
  EXPECT_TRUE(fs::is_directory(program_ / kCacheFolderName));
  VelkinData3::Recordset rs;
  rs.Open(program_ / kIndexFileName);
  EXPECT_EQ(rs.RecordCount(), 0);
  ASSERT_EQ(rs.Fields().size(), 3u);
  // Readers of the index depend on these field names, their order, the type and the size; the size
  // also sets the longest path that can be stored.
  const char* names[] = {"MediaFileName", "CacheFileName", "Checksum"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rs.Fields()[i].name, names[i]);
    EXPECT_EQ(rs.Fields()[i].type, VelkinData3::adVarChar);
    EXPECT_EQ(rs.Fields()[i].defined_size, 1024);
  }

  std::ofstream(program_ / kIndexFileName, std::ios::binary | std::ios::trunc) << "not an index";
  auto reopened = NewCache();
  // The damaged bytes are kept under a new name, so opening goes on with a new index without
  // destroying the old content.
  EXPECT_EQ(ReadText(program_ / (std::string(kIndexFileName) + ".unreadable")), "not an index");
  ASSERT_FALSE(host_.log.empty());
  EXPECT_NE(host_.log.back().find("cannot be read"), std::string::npos);
  const fs::path m = Media("song.mp3");
  reopened->CacheMediaFile(m);
  // A new cache has to find the record, which shows that the replacement index was saved in
  // readable form.
  EXPECT_TRUE(NewCache()->IsMediaCached(m));
}

TEST_F(AudioCacheTest, APathTooLongForTheIndexFailsBeforeConverting) {
  const std::string name(300, 'n');
  fs::path deep = media_;
  // Four parts of 250 characters stay within the usual 255 per name, but with their slashes and
  // "/song.mp3" they make 1013. The temporary directory in front adds at least 22 more, which
  // exceeds the field size of 1024.
  for (int i = 0; i < 4; ++i) deep /= name.substr(0, 250);
  fs::create_directories(deep);
  const fs::path m = deep / "song.mp3";
  std::ofstream(m) << "x";
  auto cache = NewCache();
  EXPECT_THROW(cache->CacheMediaFile(m), velkin::VelkinError);
  // The length has to be checked before the converter starts, so there is neither a call nor a
  // file to clean up.
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(CacheFolderNames().empty());
}

}  // namespace
}  // namespace modAudioCache::test
