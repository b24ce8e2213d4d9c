#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/base/velkin_error.h"
#include "platform/media/audio_ring.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/sdl_audio_output.h"
#include "platform/timing/manual_clock.h"
#include "tests/platform/media/media_fixtures.h"

namespace velkin::media {
using timing::ManualClock;
namespace {

TEST(NullAudioOutputTest, PlaysAtThePaceOfItsClockAndHoldsWhenPausedOrStarved) {
  auto clock = std::make_shared<ManualClock>();
  AudioRing ring(kSampleRate);
  ring.Reset(0);
  auto data = test::IndexSamples(kSampleRate);
  ring.Write(data.data(), 22050, 0);  // half a second buffered

  NullAudioOutput out(clock);
  out.Open(&ring);
  EXPECT_EQ(out.PlayedFrames(), 0);
  clock->AdvanceSeconds(1.0);
  EXPECT_EQ(out.PlayedFrames(), 0) << "nothing plays before Start";

  out.Start();
  clock->AdvanceSeconds(0.25);
  EXPECT_EQ(out.PlayedFrames(), 11025);
  EXPECT_EQ(ring.ReadFrame(), 11025) << "frames are taken as they are heard";

  out.Pause();
  clock->AdvanceSeconds(1.0);
  EXPECT_EQ(out.PlayedFrames(), 11025);

  // Start counts afresh. The clock now outruns the 11025 frames left: the count waits for the
  // decoder instead of running ahead of the sound (the read gives up after its short wait).
  out.Start();
  clock->AdvanceSeconds(0.5);
  EXPECT_EQ(out.PlayedFrames(), 11025);
  ring.Write(data.data() + 22050 * 2, 22050, 22050);
  clock->AdvanceSeconds(0.1);
  EXPECT_EQ(out.PlayedFrames(), 11025 + 4410);
}

TEST(NullAudioOutputTest, FlushRestartsTheCountAfterTheSourceWasReset) {
  auto clock = std::make_shared<ManualClock>();
  AudioRing ring(kSampleRate);
  ring.Reset(0);
  ring.SetEnd(0);  // silence after the end counts, so the clock alone drives the count
  NullAudioOutput out(clock);
  out.Open(&ring);
  out.Start();
  clock->AdvanceSeconds(0.5);
  EXPECT_EQ(out.PlayedFrames(), 22050);
  bool ran = false;
  out.Flush([&] {
    ring.Reset(100);
    ring.SetEnd(100);
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(out.PlayedFrames(), 0);
  clock->AdvanceSeconds(0.01);
  EXPECT_EQ(out.PlayedFrames(), 441);
}

TEST(SdlAudioOutputTest, DummyDriverPullsAndTheCountRises) {
  // The tests run with SDL's dummy driver, which pulls without a sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioRing ring(kSampleRate);
  ring.Reset(0);
  ring.SetEnd(0);
  SdlAudioOutput out;
  out.Open(&ring);
  EXPECT_EQ(out.DriverName(), "dummy");
  EXPECT_EQ(out.PlayedFrames(), 0);
  out.Start();
  int64_t last = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (last < 8192 && std::chrono::steady_clock::now() < deadline) {
    const int64_t now = out.PlayedFrames();
    EXPECT_GE(now, last);
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(last, 8192);
  out.Pause();
  const int64_t held = out.PlayedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(out.PlayedFrames(), held);
  out.Close();
}

TEST(AudioOutputFactoryTest, ChoosesDriversByName) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VELKIN_AUDIO_OUTPUT");
  EXPECT_EQ(CreateAudioOutput("null")->Name(), "null");
  EXPECT_EQ(CreateAudioOutput("SDL")->Name(), "sdl");
  // The dummy driver does not keep time, so "auto" takes the null output.
  EXPECT_EQ(CreateAudioOutput("auto")->Name(), "null");
  setenv("VELKIN_AUDIO_OUTPUT", "sdl", 1);
  EXPECT_EQ(CreateAudioOutput("auto")->Name(), "sdl");
  unsetenv("VELKIN_AUDIO_OUTPUT");
  EXPECT_THROW(CreateAudioOutput("pulse"), VelkinError);
}

TEST(AudioOutputFactoryTest, AutoOutputOpensWhateverTheMachineHas) {
  // With SDL left to pick its driver, a machine without a sound card must still get
  // an output that opens (the null one), not one that fails on the first Play.
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("VELKIN_AUDIO_OUTPUT");
  AudioRing ring(kSampleRate);
  ring.Reset(0);
  ring.SetEnd(0);
  auto out = CreateAudioOutput("auto");
  EXPECT_NO_THROW(out->Open(&ring));
  out->Close();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
}  // namespace velkin::media
