/*
 * Runs CheckSequenceMedia and PurgeAVCache against real files in a temporary folder, with an
 * in-memory cache index and scripted dialog answers. A typical test creates media, writes a
 * sequence that names it, runs the check, then compares the result with the recorded cache
 * requests, the dialogs asked and the bytes of the sequence. Dialog answers have to be queued
 * before the check that uses them, in the order the dialogs come up. The purge tests fill the same
 * "Cache" folder directly and look at what is left in it.
 */
#include "scheduler/media_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "data_model/file.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/scheduler/schedule_fixture.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using VelkinData3::Recordset;
namespace sf = VelkinData3::modSequenceFile;

// Cached means: the media's stem is recorded, and the copy exists in "Cache".
struct FakeCache : MediaCacheIndex {
  fs::path folder;
  // Keyed by the whole string passed in, so a test that marks media as cached must insert the same
  // path text that the check will look up.
  std::set<std::string> cached;
  std::vector<std::string> cache_calls;
  bool IsMediaCached(const std::string& m) override { return cached.count(m) > 0; }
  void CacheMediaFile(const std::string& m) override {
    cache_calls.push_back(m);
    cached.insert(m);
    // The copy gets the video name for audio too, so "song.mp3" leaves "song.avi". The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(folder / CachedVideoFileName(m)) << "copy";
  }
  std::string CachedVideoFileName(const std::string& v) override {
    return fs::path(v).stem().string() + ".avi";
  }
  std::string CachedAudioFileName(const std::string& m) override {
    return fs::path(m).stem().string() + ".wav";
  }
  std::vector<std::string> CacheFileNames() override { return {}; }
};

class MediaCheck : public ::testing::Test {
 protected:
  // Process id and test name together keep tests that run in parallel out of each other's folders.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("media_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FakeCache cache;
  forms::ScriptedDialogService dialogs;
  std::vector<std::string> statuses;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "Cache");
    cache.folder = dir / "Cache";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Media(const std::string& name) {
    const fs::path p = dir / name;
    // Names may hold folders, as "found/song.mp3" does, and opening the stream would not create
    // them.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "media";
    return p.string();
  }
  // Every call reuses "seq.qvs", so a test has one such sequence at a time and a later call
  // replaces the earlier one.
  std::string Sequence(const std::string& av, const std::string& alternate = "") {
    const fs::path p = dir / "seq.qvs";
    fs::remove(p);
    return test::WriteSequenceHeader(p, "Song", av, alternate);
  }
  bool Check(const std::string& seq, bool prompt) {
    return CheckSequenceMedia(seq, prompt, dir / "Cache", cache, dialogs,
                              [&](std::string_view s) { statuses.emplace_back(s); });
  }
  // Reads the first record's field straight from the recordset, so the test sees what the file
  // holds and not what the check reported.
  std::string AvFileOf(const std::string& seq) {
    Recordset rs;
    rs.Open(fs::path(seq));
    rs.MoveFirst();
    return rs.GetString("AVFile");
  }
};

TEST(MediaKindTable, ByExtensionAlternateOrNone) {
  // The kind is the lower-cased text after the last dot of the whole path, so a dot in a folder
  // counts: "/m/v1.2/song" gives "2/song". With no dot the whole path comes back, and an alternate
  // wins over the extension.
  struct Case { const char* av; const char* alt; const char* kind; } cases[] = {
      {"/m/Film.WMV", "", "wmv"},       {"/m/song.mp3", "", "mp3"},
      {"/m/v1.2/song", "", "2/song"},   {"/m/song.mp3", "/m/film.avi", "alternate"},
      {"", "", "none"},                 {"/m/noext", "", "/m/noext"}};
  for (const auto& c : cases) EXPECT_EQ(MediaKind(c.av, c.alt), c.kind) << c.av;
}

TEST_F(MediaCheck, CachedMediaIsTrueAndWritesNothing) {
  const std::string a = Media("song.mp3");
  // No "song.avi" is put in "Cache": for an mp3 the index entry alone is enough.
  cache.cached.insert(a);
  const std::string seq = Sequence(a);
  const auto before = app::ReadFileBytes(seq);
  EXPECT_TRUE(Check(seq, false));
  EXPECT_TRUE(cache.cache_calls.empty());
  EXPECT_EQ(app::ReadFileBytes(seq), before);
  EXPECT_TRUE(dialogs.asked().empty());
}

TEST_F(MediaCheck, StaleMediaIsCachedAgain) {
  const std::string a = Media("song.mp3");
  EXPECT_TRUE(Check(Sequence(a), false));
  EXPECT_EQ(cache.cache_calls, std::vector<std::string>{a});
  EXPECT_EQ(statuses, std::vector<std::string>{"Updating AV cache to enable future fast playback"});
}

TEST_F(MediaCheck, VideoWithoutItsCopyIsCachedAgain) {
  const std::string v = Media("Film.WMV");
  cache.cached.insert(v);  // the audio is cached, the video copy is not
  EXPECT_TRUE(Check(Sequence(v), false));
  EXPECT_EQ(cache.cache_calls, std::vector<std::string>{v});
  EXPECT_TRUE(fs::exists(dir / "Cache" / "Film.avi"));
}

TEST_F(MediaCheck, DottedFolderIsNotAVideoKind) {
  // The kind here is "avi/song", not "avi". Taken for a video, it would need "Cache/song.avi",
  // which does not exist, and would be cached again.
  const std::string a = Media("v1.avi/song");
  cache.cached.insert(a);
  EXPECT_TRUE(Check(Sequence(a), false));
  EXPECT_TRUE(cache.cache_calls.empty());
}

TEST_F(MediaCheck, MovedMediaWithoutPromptIsFalseAndUntouched) {
  const std::string seq = Sequence((dir / "gone.mp3").string());
  const auto before = app::ReadFileBytes(seq);
  EXPECT_FALSE(Check(seq, false));
  EXPECT_TRUE(dialogs.asked().empty());
  EXPECT_EQ(app::ReadFileBytes(seq), before);
}

TEST_F(MediaCheck, MovedMediaChosenInTheDialogIsWrittenIntoTheSequence) {
  const std::string seq = Sequence((dir / "gone.mp3").string());
  const std::string moved = Media("found/song.mp3");
  // The message box comes first and the file dialog second, which is why the dialog's title is
  // looked up at index 1 below.
  dialogs.AnswerMsgBox(forms::vbOK);
  dialogs.AnswerFileDialog(moved);
  EXPECT_TRUE(Check(seq, true));
  EXPECT_EQ(AvFileOf(seq), moved);
  Recordset rs;
  rs.Open(fs::path(seq));
  rs.MoveFirst();
  EXPECT_EQ(rs.GetString("Title"), "Song");  // only AVFile changes
  ASSERT_EQ(dialogs.asked().size(), 2u);
  EXPECT_EQ(dialogs.asked()[1].request.title, "Location of media file");
}

// Paths are stored as the editor stores them: Windows-1252 where that holds them ("Noël"), the
// UTF-8 bytes where it does not ("Музыка"). Either names the file on disk.
TEST_F(MediaCheck, StoredPathsInAnyLanguageNameTheirFiles) {
  // The first name fits Windows-1252; the other two hold letters outside it and so take the UTF-8
  // form.
  for (const char* name : {"Noël.wav", "Музыка/Снег.wav", "Święta/kolęda.mp3"}) {
    SCOPED_TRACE(name);
    const std::string a = Media(name);
    cache.cache_calls.clear();
    EXPECT_TRUE(Check(Sequence(sf::StoredText(a, 1024, "media")), false));
    // The cache must be asked for the path as it is on disk, not for the stored bytes.
    EXPECT_EQ(cache.cache_calls, std::vector<std::string>{a});
  }
}

// A file chosen for moved media goes into the sequence as the editor stores paths, so the editor
// reads it back exactly; one too long for the field leaves the sequence as it was.
TEST_F(MediaCheck, RelocatedPathsReadBackExactlyInTheEditor) {
  const std::string seq = (dir / "show.qvs").string();
  VelkinData3::File show;
  show.Channels()->Add(1, 1, 1, "Tree", 1);
  show.AVFile = (dir / "gone.wav").string();
  for (const char* name : {"Canción.wav", "Музыка/Снег.wav"}) {
    SCOPED_TRACE(name);
    // Saving again puts "gone.wav" back, since the previous pass left its chosen path in the file.
    show.Save(seq, VelkinData3::FileTypeQVS);
    const std::string moved = Media(name);
    dialogs.AnswerMsgBox(forms::vbOK);
    dialogs.AnswerFileDialog(moved);
    EXPECT_TRUE(Check(seq, true));
    VelkinData3::File opened;
    opened.Load(seq, VelkinData3::FileTypeQVS);
    EXPECT_EQ(opened.AVFile, moved);
  }

  std::string folder;  // 120 bytes
  for (int i = 0; i < 60; ++i) folder += "Ж";
  std::string far_away;
  // Nine folders of 120 bytes and a slash make 1089 bytes, and "song.wav" brings it to 1097 before
  // the temporary folder is counted. Splitting the length over folders keeps each name short
  // enough for common file systems to create.
  for (int i = 0; i < 9; ++i) far_away += folder + "/";
  const std::string too_long = Media(far_away + "song.wav");
  show.Save(seq, VelkinData3::FileTypeQVS);
  const auto before = app::ReadFileBytes(seq);
  dialogs.AnswerMsgBox(forms::vbOK);
  dialogs.AnswerFileDialog(too_long);
  // A third answer, for the message that refuses the path.
  dialogs.AnswerMsgBox(forms::vbOK);
  EXPECT_FALSE(Check(seq, true));
  EXPECT_EQ(app::ReadFileBytes(seq), before);
  // Two dialogs for each of the two accepted files and three for the refused one make 7, so the
  // refusal is at index 6.
  ASSERT_EQ(dialogs.asked().size(), 7u);
  EXPECT_NE(dialogs.asked()[6].text.find("AV media file path is too long"), std::string::npos)
      << dialogs.asked()[6].text;
  EXPECT_EQ(cache.cache_calls.size(), 2u) << "nothing cached for the refused path";
}

TEST_F(MediaCheck, CancelledDialogSaysSoAndIsFalse) {
  const std::string seq = Sequence((dir / "gone.mp3").string());
  dialogs.AnswerMsgBox(forms::vbOK);
  // No value stands for a cancelled file dialog; the message box answered next carries the "File
  // Not Found" text.
  dialogs.AnswerFileDialog(std::nullopt);
  dialogs.AnswerMsgBox(forms::vbOK);
  EXPECT_FALSE(Check(seq, true));
  ASSERT_EQ(dialogs.asked().size(), 3u);
  EXPECT_EQ(dialogs.asked()[2].text,
            "File Not Found... this sequence will be skipped during playback until this is corrected.");
  EXPECT_EQ(AvFileOf(seq), (dir / "gone.mp3").string());
}

TEST_F(MediaCheck, SequenceWithoutMediaFails) { EXPECT_FALSE(Check(Sequence(""), true)); }

class Purge : public MediaCheck {};

TEST_F(Purge, KeepsRecordedStemsAndSafeFiles) {
  const fs::path c = dir / "Cache";
  auto make = [&](const std::string& n, bool old = true) {
    std::ofstream(c / n) << "x";
    // Backdated by an hour because a file just written is kept whatever its name, as "fresh.wav"
    // shows.
    if (old) fs::last_write_time(c / n, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  // Of these only "HQ0.wav" and "pages.store" are deleted. The recorded "N1D7B9BD.wav" protects
  // its stem in any letter case and with other extensions, so the ".AVI" and ".ffc" files stay.
  for (const char* n : {"N1D7B9BD.wav", "n1d7b9bd.AVI", "N1D7B9BD.ffc", "HQ0.wav", "readme_cache.txt",
                        "pages.store", "abc"}) {
    make(n);
  }
  make("fresh.wav", false);
  fs::create_directory(c / "sub");
  fs::create_symlink(c / "HQ0.wav", c / "link.wav");
  PurgeAVCache(c, {"N1D7B9BD.wav"});
  // Listing the folder still finds "link.wav" after its target "HQ0.wav" is gone, where fs::exists
  // would follow the link and say false.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(c)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"N1D7B9BD.wav", "n1d7b9bd.AVI", "N1D7B9BD.ffc",
                                         "readme_cache.txt", "abc", "fresh.wav", "sub", "link.wav"}));
}

TEST_F(Purge, EmptyIndexDeletesNothing) {
  std::ofstream(dir / "Cache" / "HQ0.wav") << "x";
  // Aged like the "HQ0.wav" that the test above sees deleted, so only the empty index can be what
  // keeps it.
  fs::last_write_time(dir / "Cache" / "HQ0.wav", fs::file_time_type::clock::now() - std::chrono::hours(1));
  PurgeAVCache(dir / "Cache", {});
  EXPECT_TRUE(fs::exists(dir / "Cache" / "HQ0.wav"));
}

}  // namespace
}  // namespace velkin::scheduler
