/*
 * Follows the making of a standby playlist from folders to sound. ScanFolder() finds the folders
 * that hold media, CollectMediaFiles() lists the files in them, AsxText() turns the paths into
 * playlist text and WritePlaylist() puts it on disk. Each step is tested alone on a temporary
 * tree, and the last test joins all but the folder scan and lets the real player read the result.
 */
#include "vavoviruv/shell_forms/playlist_maker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/velkin_error.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/playlist.h"
#include "platform/media/playlist_player.h"
#include "platform/timing/manual_clock.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/temp_home.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;

// One byte of content is enough, as the scan goes by file names only.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Binary mode and the stream buffer iterator keep blanks and line ends exactly as they are on
// disk.
std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The dot is one of the four characters, so "a_mp3" and the three-letter "mp3" fail, while ".mp3"
// alone passes. "a.mpeg" fails because its last four are "mpeg".
TEST(IsMediaFile, TheLastFourCharactersInAnyCaseNameTheMedia) {
  struct Case {
    const char* name;
    bool media;
  } cases[] = {{"a.wav", true},    {"B.MP3", true},  {"c.Wma", true}, {"d.avi", true},
               {"e.wmv", true},    {"f.mpg", true},  {".mp3", true},  {"a.mp3.txt", false},
               {"a.mpeg", false},  {"a.ogg", false}, {"mp3", false},  {"a_mp3", false},
               {"song.asx", false}};
  for (const Case& c : cases) EXPECT_EQ(IsMediaFile(c.name), c.media) << c.name;
}

// Of the six folders, counting the root, three hold media directly: Rock, jazz and jazz/Deep.
// "b.Wma" is created before "a.wav", so creation order does not match the sorted order expected
// later.
class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = velkin::test::FreshDir("scan");
    Touch(root_ / "notes.txt");
    Touch(root_ / "Rock" / "song.MP3");
    Touch(root_ / "Rock" / "Live" / "set.mp3.txt");
    Touch(root_ / "jazz" / "b.Wma");
    Touch(root_ / "jazz" / "a.wav");
    Touch(root_ / "jazz" / "Deep" / "c.mpg");
    fs::create_directories(root_ / "empty");
  }
  // Collects into an empty list while count carries on from the caller's value. The empty status
  // callback shows that a scan can run without one.
  std::vector<std::string> Scan(const fs::path& from, int32_t& count,
                                size_t cap = kMaxScanFolders) {
    std::vector<std::string> found;
    ScanFolder(found, count, from, {}, cap);
    return found;
  }
  fs::path root_;
};

TEST_F(ScanTree, ListsMediaFoldersEachBeforeTheFoldersBelowIt) {
  int32_t count = 0;
  std::vector<std::string> statuses;
  std::vector<std::string> found;
  ScanFolder(found, count, root_, [&](const std::string& s) { statuses.push_back(s); });
  // The root holds no media itself; "Live" holds only a double extension.
  EXPECT_EQ(found,
            (std::vector<std::string>{(root_ / "jazz").string(), (root_ / "jazz" / "Deep").string(),
                                      (root_ / "Rock").string()}));
  EXPECT_EQ(count, 3);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Searching for media files in:  " + root_.string());
  EXPECT_EQ(statuses.size(), 6u) << "one status per folder entered";

  // A scan adds to what is there: counting goes on from the count given.
  int32_t again = 10;
  EXPECT_EQ(Scan(root_ / "jazz", again).size(), 2u);
  // The count goes from 10 to 12, for jazz and jazz/Deep.
  EXPECT_EQ(again, 12);
}

TEST_F(ScanTree, ALinkBackUpTheTreeEndsTheScanAndEachFolderIsListedOnce) {
  // The first link leads back to the root and would make the scan endless if followed blindly; the
  // second offers jazz under another name. Neither may raise the count above 3.
  fs::create_directory_symlink(root_, root_ / "Rock" / "loop");
  fs::create_directory_symlink(root_ / "jazz", root_ / "jazz-again");
  int32_t count = 0;
  const auto found = Scan(root_, count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(found.size(), 3u);
}

TEST_F(ScanTree, AFolderThatCannotBeReadIsPassedOver) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  Touch(root_ / "locked" / "hidden.wav");
  fs::permissions(root_ / "locked", fs::perms::none);
  int32_t count = 0;
  const auto found = Scan(root_, count);
  // The rights are given back straight after the scan, so the folder can be read and deleted
  // again.
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(found.size(), 3u);
}

TEST_F(ScanTree, AMissingFolderFindsNothing) {
  int32_t count = 0;
  EXPECT_TRUE(Scan(root_ / "gone", count).empty());
  EXPECT_EQ(count, 0);
}

TEST_F(ScanTree, CapsKeepTheFirstFoldersAndFilesButCountEveryFolder) {
  int32_t count = 0;
  // With room for two, jazz and Deep are kept. Rock is left out of the list but still counted,
  // which gives 3.
  const auto found = Scan(root_, count, 2);
  EXPECT_EQ(found, (std::vector<std::string>{(root_ / "jazz").string(),
                                             (root_ / "jazz" / "Deep").string()}));
  EXPECT_EQ(count, 3);

  const std::vector<std::string> folders{(root_ / "jazz").string(), (root_ / "Rock").string()};
  // Only files directly in the given folders are taken, so Deep/c.mpg is missing. Folders keep the
  // order given, and files are sorted within each.
  EXPECT_EQ(CollectMediaFiles(folders),
            (std::vector<std::string>{(root_ / "jazz" / "a.wav").string(),
                                      (root_ / "jazz" / "b.Wma").string(),
                                      (root_ / "Rock" / "song.MP3").string()}));
  std::vector<std::string> statuses;
  EXPECT_EQ(CollectMediaFiles(
                folders, [&](const std::string& s) { statuses.push_back(s); }, 2),
            (std::vector<std::string>{(root_ / "jazz" / "a.wav").string(),
                                      (root_ / "jazz" / "b.Wma").string()}));
  // The limit also ends the status messages: the third file is neither listed nor announced.
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"Adding File:  " + (root_ / "jazz/a.wav").string(),
                                      "Adding File:  " + (root_ / "jazz/b.Wma").string()}));
}

TEST(AsxText, WritesTheListWithCrLfAndOneEntryPerFile) {
  // Even without files the text has one ENTRY pair, just with no REF in it.
  EXPECT_EQ(AsxText({}),
            "<ASX VERSION=\"3.0\">\r\n"
            "  <REPEAT>\r\n"
            "    <ENTRY>\r\n"
            "    </ENTRY>\r\n"
            "  </REPEAT>\r\n"
            "</ASX>\r\n"
            "\r\n");
  EXPECT_EQ(AsxText({"/music/a.mp3", "/music/b c.wav"}),
            "<ASX VERSION=\"3.0\">\r\n"
            "  <REPEAT>\r\n"
            "    <ENTRY>\r\n"
            "      <REF HREF=\"/music/a.mp3\" />\r\n"
            "    </ENTRY>\r\n"
            "    <ENTRY>\r\n"
            "      <REF HREF=\"/music/b c.wav\" />\r\n"
            "    </ENTRY>\r\n"
            "  </REPEAT>\r\n"
            "</ASX>\r\n"
            "\r\n");
}

TEST(AsxText, PathsAreEscapedSoThePlaylistStaysReadable) {
  // HREF is enclosed in double quotes, so a double quote in a path must be escaped along with &, <
  // and >. The apostrophe can stay as it is.
  const std::string odd = "/music/Rock & Roll/<live> \"best\" it's.mp3";
  const std::string text = AsxText({odd, "/music/Caf\xC3\xA9.wav"});
  EXPECT_NE(text.find("HREF=\"/music/Rock &amp; Roll/&lt;live&gt; &quot;best&quot; it's.mp3\""),
            std::string::npos);
  // Reading the text back must give the original paths, including the two UTF-8 bytes of the
  // accented letter.
  EXPECT_EQ(velkin::media::Playlist::ParseAsx(text, "/"),
            (std::vector<fs::path>{odd, "/music/Caf\xC3\xA9.wav"}));
}

// The comparison is case-sensitive and nothing is replaced: "X.ASX" becomes "X.ASX.asx", and
// another playlist extension stays in the name.
TEST(PlaylistFileName, AppendsTheExtensionUnlessTheNameEndsInLowerCaseAsx) {
  struct Case {
    const char* chosen;
    const char* file;
  } cases[] = {{"/m/standby", "/m/standby.asx"},
               {"/m/standby.asx", "/m/standby.asx"},
               {"/m/X.ASX", "/m/X.ASX.asx"},
               {"/m/list.wpl", "/m/list.wpl.asx"}};
  for (const Case& c : cases) EXPECT_EQ(PlaylistFileName(c.chosen), c.file);
}

TEST(WritePlaylist, ReplacesTheFileWholeAndFailsWithoutTouchingIt) {
  const fs::path dir = velkin::test::FreshDir("write_playlist");
  const fs::path file = dir / "standby.asx";
  WritePlaylist(file, AsxText({"/a.mp3"}));
  const std::string text = AsxText({"/b.mp3"});
  // The second write goes over an existing file and must leave only the new text.
  WritePlaylist(file, text);
  const auto bytes = Bytes(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
  EXPECT_THROW(WritePlaylist(dir / "no" / "such" / "x.asx", text), velkin::VelkinError);
  // standby.asx is the only entry allowed in the folder, both after the overwrite and after the
  // failed write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// The standby player plays a written playlist through from first to last.
TEST(WritePlaylist, ThePlayerPlaysEveryWrittenFileInOrder) {
  using velkin::media::PlaylistPlayer;
  const fs::path music = velkin::test::FreshDir("tones");
  // The leading digits fix the sorted order, and the "&" takes one name through escaping and back.
  for (const char* name : {"1 first.wav", "2 & second.wav", "3 third.wav"}) {
    velkin::media::test::WriteWav(music / name, velkin::media::test::ToneSamples(0.2));
  }
  const fs::path list = music / "standby.asx";
  WritePlaylist(list, AsxText(CollectMediaFiles({music.string()})));

  // The output runs on a clock that moves only when the test advances it, so the loop below
  // decides how fast the playlist plays.
  auto clock = std::make_shared<velkin::timing::ManualClock>();
  PlaylistPlayer player(std::make_unique<velkin::media::NullAudioOutput>(clock));
  player.URL(list.string());
  ASSERT_EQ(player.Entries(),
            (std::vector<fs::path>{music / "1 first.wav", music / "2 & second.wav",
                                   music / "3 third.wav"}));
  std::vector<int> played{player.CurrentIndex()};
  // This limit is in real time. It ends the loop if the player never reaches its end state, and
  // the check after the loop then fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (player.playState() != PlaylistPlayer::kMediaEnded &&
         std::chrono::steady_clock::now() < deadline) {
    clock->AdvanceSeconds(0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Only changes of index are recorded, so a skipped, repeated or misplaced file would show as
    // something other than 0, 1, 2.
    if (player.CurrentIndex() != played.back()) played.push_back(player.CurrentIndex());
  }
  EXPECT_EQ(player.playState(), PlaylistPlayer::kMediaEnded);
  EXPECT_EQ(played, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace vavoviruv
