// How a lit run in the editor ends: a show that turns its circuits off on the song's last sample,
// or in an MP3's padding past it, is dark after it plays to its end, and the Lights button
// pressed while the run is prepared takes neither its output nor its close from it.

#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/media/media_encoder.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/play_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/media/viewer.h"
#include "vavoviruv/playback/playback_engine.h"

namespace {

using velkin::test::kOffLevel;
using velkin::test::Listener;
using velkin::test::PlayWindow;

constexpr int32_t kSetLevel = 33;
constexpr int32_t kFull = 1;

// A set of one circuit to `level` at `sample`.
void Set(VelkinData3::File& file, int32_t network, int32_t device, int32_t sample, int32_t level,
         int32_t circuit = 1) {
  const int32_t e = file.Events()->Add(network, device, circuit, sample, true);
  file.Events()->SetCommand(e, kSetLevel);
  file.Events()->SetStartIntensity(e, level);
  file.Events()->SetEndIntensity(e, level);
}

// The tone encoded to an MP3 by the encoder FFmpeg ships, as a song is: its decoder trims the
// encoder's padding, so the song plays shorter than its file says it lasts.
void EncodeMp3(const std::filesystem::path& path, int sample_rate, double seconds) {
  velkin::media::EncoderSettings s;
  s.container = "mp3";
  s.audio_codec = "libmp3lame";
  s.sample_rate = sample_rate;
  velkin::media::MediaEncoder encoder;
  encoder.Open(path, s);
  const auto tone = velkin::media::test::ToneSamples(seconds);
  encoder.WriteAudio(tone.data(), tone.size() / 2);
  encoder.Finish();
}

constexpr int32_t kCircuits = 3;

// A show as an import of one made against `song` saves it: its circuits lit from the start to
// `end`, where its last snap point and its length lie.
std::filesystem::path SaveShowLitTo(const std::filesystem::path& dir,
                                    const std::filesystem::path& song, int32_t end) {
  VelkinData3::File show;
  show.Version = 1.1;
  show.AVFile = song.string();
  show.Width = 705600;
  show.Height = 12;
  show.Length = end;
  show.Timeline()->Add(0);
  show.Timeline()->Add(end);
  for (int32_t c = 1; c <= kCircuits; ++c) {
    const int32_t row = show.Channels()->Add(1, 5, c, "Arch " + std::to_string(c), c);
    show.Channels()->SetDeviceType(row, 6);
    Set(show, 1, 5, 0, kFull, c);
    Set(show, 1, 5, end, kOffLevel, c);
  }
  const auto path = dir / "show.qvs";
  show.Save(path.string(), VelkinData3::FileTypeQVS);
  return path;
}

// The last level each circuit of unit 5 was sent, by itself or in a record of several.
std::map<int32_t, int32_t> LastLevels(const std::vector<std::vector<uint8_t>>& datagrams) {
  std::map<int32_t, int32_t> last;
  for (const auto& r : velkin::test::RecordsOf(datagrams)) {
    if (r.Unit != 5 || r.Flags == 0 || r.Flags == modPlayback::UDP_CMD_SET_UNIT_TYPE) continue;
    if ((r.Flags & modPlayback::UNIT_FLAG_MASK) == 0) {
      last[r.Circuit] = r.Value1;
      continue;
    }
    for (int32_t c = 1; c <= 16; ++c) {
      if (r.Circuit & (1 << (c - 1))) last[c] = r.Value1;
    }
  }
  return last;
}

// Opens a show lit from the start to the end of its one-second song; its path.
std::filesystem::path OpenShowLitToItsSong(PlayWindow& win, const char* folder) {
  const auto dir = velkin::test::FreshDir(folder);
  const auto song = dir / "song.wav";
  velkin::test::WriteSilence(song, 1.0);
  const auto path = SaveShowLitTo(dir, song, 88200);
  win.w->LoadFile(path.string(), true, 0);
  return path;
}

// Chooses `song` in File > Properties, as the user does.
void ChooseSong(PlayWindow& win, const std::filesystem::path& song) {
  bool saved = false;
  velkin::test::WhenReady(
      [&] { return win.w->PropertiesDialog() && win.w->PropertiesDialog()->Visible(); },
      [&] {
        win.w->PropertiesDialog()->txtMediaFile->set_Text(song.string());
        win.w->PropertiesDialog()->cmdSave_Click();
        saved = true;
      });
  win.w->mnuProperties_Click();
  ASSERT_TRUE(saved);
}

// Plays the current document with the lights; the last level each circuit of unit 5 was sent.
std::map<int32_t, int32_t> PlayLit(PlayWindow& win, Listener& net1) {
  win.w->State.OutputMode = modPlayback::kGridAndLights;
  auto run = win.Script();
  win.w->cmdPlay_Click();
  EXPECT_TRUE(run.started());
  return LastLevels(net1.Drain());
}

void ExpectDark(const std::map<int32_t, int32_t>& last) {
  for (int32_t c = 1; c <= kCircuits; ++c) {
    ASSERT_TRUE(last.count(c)) << "circuit " << c << " was never sent";
    EXPECT_EQ(last.at(c), kOffLevel) << "circuit " << c << " was left lit";
  }
}

// The length an open gives the sequence comes from the song itself. The audio view keeps one
// entry per 88 samples; a song that is not a whole number of them must not lose its last samples,
// or the offs on its last sample lie past the run's end and the circuits stay lit.
TEST(RunEndsDark, AShowLitToTheSongsLastSampleIsDarkAfterPlayingToTheEnd) {
  struct Song {
    const char* name;
    double seconds;
  };
  // Neither is a whole number of the view's entries.
  for (const Song& song : {Song{"one and a half seconds", 1.5}, Song{"just over a second", 1.01}}) {
    SCOPED_TRACE(song.name);
    PlayWindow win;
    Listener net1;
    ASSERT_TRUE(net1.bound);
    const auto media = velkin::test::FreshDir("song_end") / "song.wav";
    velkin::test::WriteSilence(media, song.seconds);
    const auto samples = static_cast<int32_t>(static_cast<size_t>(song.seconds * 44100) * 2);
    ASSERT_NE(samples % 88, 0);

    velkin::test::LoadArchShow(*win.w, media, song.seconds, 0);
    auto& file = *win.w->CurrentFile();
    file.Length = 5;  // as a sequence saved against another cut of the song
    Set(file, 1, 5, 0, kFull);
    Set(file, 1, 5, samples, kOffLevel);
    win.w->InitWAV();  // what an open does with the media
    EXPECT_EQ(file.Length, samples) << "the media's length is the whole song";

    win.w->State.OutputMode = modPlayback::kGridAndLights;
    auto run = win.Script();
    win.w->cmdPlay_Click();
    ASSERT_TRUE(run.started());
    const auto levels = velkin::test::SentLevels(net1.Drain());
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), kFull);
    EXPECT_EQ(levels.back(), kOffLevel) << "the off on the song's last sample was never sent";
  }
}

// A show made against an MP3 ends where the file says the song ends, to the hundredth: past the
// decoded song's end, in the encoder's padding. The open cut the sequence at the decoded end, so
// the run that played to it never sent those offs and every circuit stayed lit; the scheduler,
// which plays the stored length, ends the same show dark.
TEST(RunEndsDark, AShowOverAnMp3WhoseLastOffsLieInItsPaddingIsDarkAfterPlayingToTheEnd) {
  struct Song {
    const char* name;
    int sample_rate;
    double seconds;
  };
  for (const Song& song : {Song{"44.1 kHz", 44100, 1.2}, Song{"48 kHz", 48000, 1.0}}) {
    SCOPED_TRACE(song.name);
    PlayWindow win;
    Listener net1;
    ASSERT_TRUE(net1.bound);
    const auto dir = velkin::test::FreshDir("mp3_end");
    const auto mp3 = dir / "song.mp3";
    EncodeMp3(mp3, song.sample_rate, song.seconds);
    const int32_t stated = vavoviruv::MediaSamples(mp3);
    const int32_t end = stated / 882 * 882;
    const auto show = SaveShowLitTo(dir, mp3, end);

    win.w->LoadFile(show.string(), true, 0);
    auto& file = *win.w->CurrentFile();
    ASSERT_EQ(file.AVFile, mp3.string());
    ASSERT_NE(win.w->AudioView(), nullptr);
    ASSERT_LT(win.w->AudioView()->WAVDataLength(), end) << "the offs lie past the decoded song";
    EXPECT_EQ(file.Length, end) << "the open cut the show at the decoded song's end";

    ExpectDark(PlayLit(win, net1));
  }
}

// File > Properties loads the song again: its own song keeps the show's length, so the offs in
// the padding stay; a song chosen in its place gives the sequence that song's length, but never
// less than its events need.
TEST(RunEndsDark, ThePropertiesKeepTheShowsLengthForItsOwnSongAndTakeANewSongs) {
  PlayWindow win;
  const auto dir = velkin::test::FreshDir("mp3_properties");
  const auto mp3 = dir / "song.mp3";
  EncodeMp3(mp3, 44100, 1.2);
  const int32_t end = vavoviruv::MediaSamples(mp3) / 882 * 882;
  win.w->LoadFile(SaveShowLitTo(dir, mp3, end).string(), true, 0);
  auto& file = *win.w->CurrentFile();
  ASSERT_EQ(file.Length, end);

  const auto shorter = dir / "shorter.wav";
  velkin::test::WriteSilence(shorter, 0.5);
  const auto longer = dir / "longer.wav";
  velkin::test::WriteSilence(longer, 2.0);
  struct Step {
    const char* name;
    std::filesystem::path song;
    int32_t length;
  };
  for (const Step& step : {Step{"its own song", mp3, end}, Step{"a shorter song", shorter, end},
                           Step{"a longer song", longer, 176400}}) {
    SCOPED_TRACE(step.name);
    ChooseSong(win, step.song);
    EXPECT_EQ(win.w->CurrentFile()->AVFile, step.song.string());
    EXPECT_EQ(win.w->CurrentFile()->Length, step.length);
  }
}

// A song shorter than the show, chosen in the properties: the ruler ended at the song, the run to
// the end stopped there as at the show's own end with every circuit lit, and the save kept offs
// no run could reach. The show keeps its length; the run ends with the song, dark.
TEST(RunEndsDark, AShorterSongChosenInThePropertiesEndsTheRunDarkAndLosesNoEvent) {
  PlayWindow win;
  Listener net1;
  ASSERT_TRUE(net1.bound);
  const auto path = OpenShowLitToItsSong(win, "shorter_song");
  const auto shorter = path.parent_path() / "shorter.wav";
  velkin::test::WriteSilence(shorter, 0.5);

  ChooseSong(win, shorter);
  auto& file = *win.w->CurrentFile();
  EXPECT_EQ(file.Length, 88200);
  ExpectDark(PlayLit(win, net1));

  win.dialogs->AnswerMsgBox(velkin::forms::vbOK);  // "File Saved: ..."
  win.w->mnuSave_Click();
  VelkinData3::File saved;
  saved.Load(path.string(), VelkinData3::FileTypeQVS);
  EXPECT_EQ(saved.AVFile, shorter.string());
  EXPECT_EQ(saved.Length, 88200);
  ASSERT_EQ(saved.Events()->GetBounds(), file.Events()->GetBounds());
  for (int32_t i = 0; i <= file.Events()->GetBounds(); ++i) {
    EXPECT_EQ(saved.Events()->Record(i), file.Events()->Record(i)) << "event " << i;
  }
}

// A range played to its end stops short of the show's: what it lit goes off, as after a stop.
TEST(RunEndsDark, ARangePlayedToItsEndLeavesNoCircuitLit) {
  PlayWindow win;
  Listener net1;
  ASSERT_TRUE(net1.bound);
  OpenShowLitToItsSong(win, "range_end");
  win.w->State.PlayRange = {true, 17640, 35280};
  ExpectDark(PlayLit(win, net1));
}

// A range looped with Shift+Space: the arch lit at the range's start, off and lit again inside
// it, lit at its end. Each repetition set it as the show does, one after the other; an all-off
// at every repetition blinked it dark. It goes off when the loop stops, or when the repetition
// playing as the repeat is switched off reaches the range's end.
TEST(RunEndsDark, ALoopedRangeGoesDarkOnlyWhenTheLoopEnds) {
  struct Case {
    const char* name;
    size_t act_at;  // once this many levels have come
    bool stop;      // Stop; else Play, which switches the repeat off
    size_t shown;   // the levels of the show the loop sent, at least (Stop) or exactly
  };
  const Case cases[] = {
      {"stopped in the third repetition", 8, true, 7},
      {"the repeat switched off in the second", 5, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayWindow win;
    Listener net1;
    ASSERT_TRUE(net1.bound);
    win.w->State.OutputMode = modPlayback::kGridAndLights;
    // Sets at 20000 (lit), 64100 (off), 108200 (lit) and 152300 (off).
    win.w->State.PlayRange = {true, 30000, 120000};
    win.w->State.LoopPlayback = -1;  // Shift+Space
    // Read as they come, so the step follows what reached the wire.
    std::vector<std::vector<uint8_t>> sent;
    bool acted = false;
    QSocketNotifier incoming(net1.fd, QSocketNotifier::Read);
    QObject::connect(&incoming, &QSocketNotifier::activated, [&] {
      for (auto& d : net1.Drain()) sent.push_back(std::move(d));
      if (acted || velkin::test::SentLevels(sent).size() < c.act_at) return;
      acted = true;
      c.stop ? win.w->cmdStop_Click() : win.w->cmdPlay_Click();
    });
    // A run that never gets that far ends all the same.
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [&] { win.w->cmdStop_Click(); });
    give_up.start(30000);
    win.w->cmdPlay_Click();
    give_up.stop();
    for (auto& d : net1.Drain()) sent.push_back(std::move(d));
    ASSERT_TRUE(acted);
    const auto levels = velkin::test::SentLevels(sent);
    SCOPED_TRACE(testing::PrintToString(levels));
    // The loop's levels, then the offs.
    size_t shown = levels.size();
    while (shown > 0 && levels[shown - 1] == kOffLevel) --shown;
    EXPECT_LT(shown, levels.size()) << "the end left the arch lit";
    if (c.stop) {
      EXPECT_GE(shown, c.shown);
    } else {
      EXPECT_EQ(shown, c.shown);
    }
    const int32_t loop[] = {kFull, kOffLevel, kFull};
    for (size_t i = 0; i < shown; ++i) EXPECT_EQ(levels[i], loop[i % 3]) << "level " << i;
  }
}

// The Lights button pressed while Play prepares the run (its compile, its pages): the run that
// began with the lights on keeps them for its output and its close. Switched under it, the run
// went on without its frames and its all-off, so what its set-up had sent stayed lit.
TEST(RunEndsDark, TheLightsButtonDuringTheSetUpChangesNothingUnderTheRun) {
  PlayWindow win;
  Listener dmx(15005);
  ASSERT_TRUE(dmx.bound);
  const auto media = velkin::test::FreshDir("lights_setup") / "song.wav";
  velkin::test::WriteSilence(media, 1.0);
  velkin::test::LoadArchShow(*win.w, media, 1.0, 0);
  auto& file = *win.w->CurrentFile();
  file.Channels()->Add(32, 1, 1, "Flood", 2);
  Set(file, 32, 1, 0, kFull);
  Set(file, 32, 1, 44100, kOffLevel);
  win.w->State.OutputMode = modPlayback::kGridAndLights;

  // Frames are read as they come, so none is lost to a full socket.
  std::vector<std::vector<uint8_t>> frames;
  QSocketNotifier incoming(dmx.fd, QSocketNotifier::Read);
  QObject::connect(&incoming, &QSocketNotifier::activated, [&] {
    for (auto& frame : dmx.Drain()) frames.push_back(std::move(frame));
  });
  // Pressed from the preparation's own pumps, once.
  int32_t pressed_at_state = -1;
  QTimer press;
  press.setInterval(0);
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (win.w->State.PlayState == 0) return;
    press.stop();
    pressed_at_state = win.w->State.PlayState;
    win.w->cmdLights_Click();
  });
  press.start();
  win.w->cmdPlay_Click();
  ASSERT_EQ(pressed_at_state, 1) << "the press came once the run played: nothing was tried";
  EXPECT_EQ(win.w->State.OutputMode, modPlayback::kGridAndLights);

  for (auto& frame : dmx.Drain()) frames.push_back(std::move(frame));
  const auto lit = std::find_if(frames.begin(), frames.end(),
                                [](const auto& f) { return f.size() > 1 && f[1] == 255; });
  EXPECT_NE(lit, frames.end()) << "the run's show never reached the lights";
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), std::vector<uint8_t>(513, 0)) << "the last frame left the flood lit";
}

}  // namespace
