// How a lit run in the editor ends: a show that turns its circuits off on the song's last sample
// is dark after it plays to its end, and the Lights button pressed while the run is prepared
// takes neither its output nor its close from it.

#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/play_window_fixture.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_engine.h"

namespace {

using velkin::test::kOffLevel;
using velkin::test::Listener;
using velkin::test::PlayWindow;

constexpr int32_t kSetLevel = 33;
constexpr int32_t kFull = 1;

// A set of one circuit to `level` at `sample`.
void Set(VelkinData3::File& file, int32_t network, int32_t device, int32_t sample, int32_t level) {
  const int32_t e = file.Events()->Add(network, device, 1, sample, true);
  file.Events()->SetCommand(e, kSetLevel);
  file.Events()->SetStartIntensity(e, level);
  file.Events()->SetEndIntensity(e, level);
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
