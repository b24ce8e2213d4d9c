/*
 * Checks reading playlists and playing them through. The first tests write small list files and
 * compare the local paths that Playlist gives back, or the error number for a list it cannot read.
 * The player tests put real WAV files behind a list and move a manual clock, on which the audio
 * output runs, until entries end. Setting the URL both loads and starts the list, so the state is
 * checked straight after it.
 */
#include "platform/media/playlist.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/base/velkin_error.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/playlist_player.h"
#include "platform/timing/manual_clock.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/temp_home.h"

namespace velkin::media {
using timing::ManualClock;
namespace {
namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) {
  // Binary mode keeps the \r\n line ends of the m3u case as written. The temporary stream closes
  // at the end of the statement, so the file is complete for the next reader.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PlaylistTest, ReadsEachKindOfListInOrderKeepingOnlyLocalFiles) {
  const fs::path dir = velkin::test::FreshDir("lists");
  struct Case {
    const char* file;
    std::string content;
  };
  // Three formats, one expected result. The asx case mixes upper and lower case in tags and
  // attributes, offers a second ref that must be ignored once the first is taken, and uses %20 and
  // a backslash in paths. The m3u case has comment and blank lines to skip.
  const Case cases[] = {
      {"standby.asx",
       "<ASX version=\"3.0\"><Title>Standby</Title>"
       "<Entry><Ref HREF=\"one.mp3\"/><Ref href=\"fallback.mp3\"/></Entry>"
       "<entry><ref href=\"http://example.invalid/stream.mp3\"/></entry>"
       "<ENTRY><REF href=\"file:///music/Two%20Songs.wav\"/></ENTRY>"
       "<entry><ref href=\"sub\\three.wma\"/></entry></ASX>"},
      {"standby.wpl",
       "<?wpl version=\"1.0\"?><smil><head><title>x</title></head><body><seq>"
       "<media src=\"one.mp3\"/><media src=\"mms://host/live\"/>"
       "<media src=\"/music/Two Songs.wav\"/><media src=\"sub/three.wma\"/></seq></body></smil>"},
      {"standby.m3u",
       "#EXTM3U\r\n#EXTINF:3,One\r\none.mp3\r\n\r\nhttps://example.invalid/x.mp3\r\n"
       "/music/Two Songs.wav\r\nsub/three.wma\r\n"},
  };
  // None of these files is created, so reading a list must not depend on its entries existing.
  const std::vector<fs::path> expected = {dir / "one.mp3", "/music/Two Songs.wav",
                                          dir / "sub/three.wma"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteText(dir / c.file, c.content);
    EXPECT_EQ(Playlist::Read(dir / c.file), expected);
  }
  // Anything else is the one media file itself.
  WriteText(dir / "song.mp3", "x");
  EXPECT_EQ(Playlist::Read(dir / "song.mp3"), std::vector<fs::path>{dir / "song.mp3"});
}

TEST(PlaylistTest, ReferencesThatAreNotLocalFilesAreLeftOut) {
  const fs::path folder = "/lists";
  struct Case {
    const char* reference;
    fs::path expected;
  };
  // An empty expected path means the reference is left out. A file URL counts as local with no
  // host or with localhost, and %2E turns into a dot. Spaces around a reference are trimmed, and
  // ".." is resolved against the list's folder, so /lists/../music becomes /music.
  const Case cases[] = {
      {"http://host/a.mp3", ""},
      {"HTTPS://host/a.mp3", ""},
      {"rtsp://host/a", ""},
      {"file://otherhost/share/a.mp3", ""},
      {"file://localhost/music/a%2Eb.mp3", "/music/a.b.mp3"},
      {"  ../music/a.mp3  ", "/music/a.mp3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(Playlist::LocalPath(c.reference, folder), c.expected);
  }
}

TEST(PlaylistTest, UnreadableListsAreErrors) {
  const fs::path dir = velkin::test::FreshDir("bad_lists");
  // The ref is never closed, so the XML is not well formed.
  WriteText(dir / "broken.asx", "<asx><entry><ref href=\"a.mp3\"></asx>");
  try {
    Playlist::Read(dir / "broken.asx");
    ADD_FAILURE() << "no error";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kBadFileFormat);
  }
  try {
    Playlist::Read(dir / "missing.asx");
    ADD_FAILURE() << "no error";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), err::kFileNotFound);
  }
  // A windows-1252 list keeps its accented names.
  WriteText(dir / "accents.asx",
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?><asx><entry>"
            "<ref href=\"Caf\xE9.mp3\"/></entry></asx>");
  // The single byte E9 in the list must come back as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(Playlist::Read(dir / "accents.asx"), std::vector<fs::path>{dir / "Caf\xC3\xA9.mp3"});
}

template <typename F>
bool Eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition may do work as well as test: the callers below advance the clock in it, so each
  // poll also moves playback on.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(PlaylistPlayerTest, PlaysTheEntriesInOrderPassingOverBadOnesThenReportsTheEnd) {
  const fs::path dir = velkin::test::FreshDir("standby");
  test::WriteWav(dir / "first.wav", test::ToneSamples(1.0));
  test::WriteWav(dir / "second.wav", test::ToneSamples(1.0));
  WriteText(dir / "broken.wav", "not sound");
  WriteText(dir / "standby.asx",
            "<asx version=\"3.0\"><entry><ref href=\"first.wav\"/></entry>"
            "<entry><ref href=\"missing.wav\"/></entry><entry><ref href=\"broken.wav\"/></entry>"
            "<entry><ref href=\"http://example.invalid/x.mp3\"/></entry>"
            "<entry><ref href=\"second.wav\"/></entry></asx>");
  auto clock = std::make_shared<ManualClock>();
  PlaylistPlayer player(std::make_unique<NullAudioOutput>(clock));
  EXPECT_EQ(player.playState(), PlaylistPlayer::kUndefined);

  player.URL((dir / "standby.asx").string());
  EXPECT_EQ(player.URL(), (dir / "standby.asx").string());
  EXPECT_EQ(player.playState(), PlaylistPlayer::kPlaying);
  EXPECT_EQ(player.CurrentIndex(), 0);

  // The clock moves on in small steps until the first entry has ended.
  EXPECT_TRUE(Eventually([&] {
    // A one-second entry needs about 20 of these steps. One big jump could run through the second
    // song too, and the check for playing below would miss it.
    clock->AdvanceSeconds(0.05);
    // The http reference is dropped on reading, leaving first, missing, broken and second as 0 to
    // 3. The two bad ones keep their places in the list but are passed over, so the index goes
    // from 0 to 3.
    return player.CurrentIndex() == 3;
  }));
  EXPECT_EQ(player.Entries()[3], dir / "second.wav");
  EXPECT_EQ(player.playState(), PlaylistPlayer::kPlaying);

  EXPECT_TRUE(Eventually([&] {
    clock->AdvanceSeconds(0.05);
    return player.playState() == PlaylistPlayer::kMediaEnded;
  }));

  // The scheduler starts an ended list again by setting the URL again.
  player.URL((dir / "standby.asx").string());
  EXPECT_EQ(player.playState(), PlaylistPlayer::kPlaying);
  player.close();
  EXPECT_EQ(player.playState(), PlaylistPlayer::kUndefined);
}

TEST(PlaylistPlayerTest, AListWithNothingPlayableIsAnErrorAndLeavesTheStateReady) {
  const fs::path dir = velkin::test::FreshDir("standby_bad");
  WriteText(dir / "empty.asx", "<asx><entry><ref href=\"http://host/a.mp3\"/></entry></asx>");
  PlaylistPlayer player(std::make_unique<NullAudioOutput>(std::make_shared<ManualClock>()));
  for (const fs::path& url : {dir / "empty.asx", dir / "missing.asx"}) {
    SCOPED_TRACE(url.string());
    EXPECT_THROW(player.URL(url.string()), VelkinError);
    // Both a list with no local entry and a missing list end here, not in the undefined state of a
    // new or closed player.
    EXPECT_EQ(player.playState(), PlaylistPlayer::kReady);
  }
  // A single media path is a list of one.
  test::WriteWav(dir / "song.wav", test::ToneSamples(0.5));
  // The same player must still work after the two failures.
  player.URL((dir / "song.wav").string());
  EXPECT_EQ(player.playState(), PlaylistPlayer::kPlaying);
}

}  // namespace
}  // namespace velkin::media
