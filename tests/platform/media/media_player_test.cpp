/*
 * Checks how a media player runs, seeks, pauses, ends and reports bad files, using files generated
 * for each test. The audio output takes its time from a manual clock, so playback moves on as the
 * test advances that clock, and the video output keeps the last picture for reading its counter.
 * Decoding still takes real time, so tests call WaitBuffered before moving the clock through
 * playing media, and poll with Eventually for results that may come a little later. The seek test
 * uses a hand-driven audio output instead, to look at the samples themselves.
 */
#include "platform/media/media_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "platform/base/velkin_error.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/null_video_output.h"
#include "platform/timing/manual_clock.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/support/temp_home.h"

namespace velkin::media {
using timing::ManualClock;
namespace {
namespace fs = std::filesystem;

// Half of the 10 ms that the seek test plays after each jump, so a position that failed to move on
// would fall outside it.
constexpr double kFrameTolerance = 0.005;  // one 5 ms frame of the light show

// Waits (with a generous limit, never as a timing check) until `done` holds.
template <typename F>
bool Eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the deadline, so one that holds at last still counts when the
  // thread was held up.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class MediaPlayerTest : public ::testing::Test {
 protected:
  // The test keeps its own share of the clock and the video output, to move the one and read the
  // other while the player uses them.
  void SetUp() override {
    dir_ = velkin::test::FreshDir("player");
    clock_ = std::make_shared<ManualClock>();
    video_ = std::make_shared<NullVideoOutput>();
    player_ = std::make_unique<MediaPlayer>(std::make_unique<NullAudioOutput>(clock_), video_);
  }

  fs::path Tone(double seconds) {
    const fs::path p = dir_ / "tone.wav";
    // A tone already in the folder is reused whatever its length, so a test should ask for one
    // length throughout.
    if (!fs::exists(p)) test::WriteWav(p, test::ToneSamples(seconds));
    return p;
  }

  fs::path Counter(const std::string& name, const std::string& container, const std::string& vcodec,
                   const std::string& acodec) {
    const fs::path p = dir_ / name;
    // 4 seconds make pictures 0 to 99, which fit in the eight bars.
    test::EncodeCounterVideo(p, container, vcodec, acodec, 4.0);
    return p;
  }

  int ShownCounter() const {
    auto frame = video_->LastFrame();
    // -2 means no picture has arrived, apart from the -1 of a picture whose bars cannot be read.
    return frame ? test::ReadCounter(*frame) : -2;
  }

  fs::path dir_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<NullVideoOutput> video_;
  std::unique_ptr<MediaPlayer> player_;
};

TEST_F(MediaPlayerTest, TenSecondToneRunsAtOnceRisesMonotonicallyAndStopsAtItsStopTime) {
  player_->RenderFile(Tone(10.0));
  EXPECT_NEAR(player_->Duration(), 10.0, 1e-3);
  EXPECT_EQ(player_->GetState(0), MediaState::kStopped);
  EXPECT_FALSE(player_->HasVideo());

  player_->SetCurrentPosition(1.0);
  player_->SetStopTime(6.0);
  EXPECT_DOUBLE_EQ(player_->StopTime(), 6.0);
  player_->Run();
  EXPECT_EQ(player_->GetState(0), MediaState::kRunning);
  EXPECT_EQ(player_->GetState(500), MediaState::kRunning);

  double last = player_->CurrentPosition();
  EXPECT_NEAR(last, 1.0, 1e-9);
  for (int step = 1; step <= 400; ++step) {  // 4 s in 10 ms steps
    // Waits before steps 1, 51, 101 and so on, which lets the clock move at most half a second on
    // what is buffered.
    if (step % 50 == 1) {
      ASSERT_TRUE(player_->WaitBuffered(20000));
    }
    clock_->AdvanceSeconds(0.01);
    const double now = player_->CurrentPosition();
    EXPECT_GE(now, last);
    // Allows one sound frame, about 23 microseconds, plus floating-point rounding.
    EXPECT_NEAR(now, 1.0 + step * 0.01, 1.0 / kSampleRate + 1e-9);
    last = now;
  }
  EXPECT_EQ(player_->GetState(0), MediaState::kRunning);

  // Nobody calls Stop: the stop time ends the run and the position rests on it.
  ASSERT_TRUE(player_->WaitBuffered(20000));
  // The position is 5.0 here, so two more seconds would reach 7.0. It must rest at exactly 6.0,
  // without overshoot.
  clock_->AdvanceSeconds(2.0);
  EXPECT_TRUE(Eventually([&] { return player_->GetState(0) == MediaState::kStopped; }));
  EXPECT_DOUBLE_EQ(player_->CurrentPosition(), 6.0);
  EXPECT_TRUE(player_->EndedByItself());
}

TEST_F(MediaPlayerTest, SeeksWhileRunningLandWithinOneFrameAndTheSoundFollows) {
  const fs::path path = dir_ / "index.wav";
  // Each sample pair holds its own frame number, so the sound itself tells where it came from:
  // 7.25 s is frame 319725, stored as left 24813 and right 9.
  test::WriteWav(path, test::IndexSamples(10 * kSampleRate));
  auto output = std::make_unique<test::ManualAudioOutput>();
  // The player takes ownership of the output; this pointer stays good as long as the player lives.
  test::ManualAudioOutput* device = output.get();
  MediaPlayer player(std::move(output));
  player.RenderFile(path);
  player.Run();
  ASSERT_TRUE(player.WaitBuffered(20000));
  device->Hear(4410);
  EXPECT_NEAR(player.CurrentPosition(), 0.1, 1e-9);

  // Jumps forward, back, to a time off any round value, and close to the end of the ten seconds.
  for (double target : {7.25, 0.5, 3.0001, 9.9}) {
    SCOPED_TRACE(target);
    player.SetCurrentPosition(target);
    EXPECT_NEAR(player.CurrentPosition(), target, kFrameTolerance);
    EXPECT_EQ(player.GetState(0), MediaState::kRunning);
    ASSERT_TRUE(player.WaitBuffered(20000));
    // Drops what was heard before the seek, so that the front of the next batch is the first frame
    // after it.
    device->TakeHeard();
    device->Hear(441);
    const auto heard = device->TakeHeard();
    ASSERT_FALSE(heard.empty());
    // The first frame heard after the seek is the one at the target.
    EXPECT_NEAR(static_cast<double>(test::IndexOf(heard.data())) / kSampleRate, target,
                kFrameTolerance);
    EXPECT_NEAR(player.CurrentPosition(), target + 0.01, kFrameTolerance);
  }
}

TEST_F(MediaPlayerTest, PauseHoldsThePositionAndRunResumesFromIt) {
  player_->RenderFile(Tone(10.0));
  player_->Run();
  ASSERT_TRUE(player_->WaitBuffered(20000));
  clock_->AdvanceSeconds(1.5);
  EXPECT_NEAR(player_->CurrentPosition(), 1.5, 1e-4);
  player_->Pause();
  EXPECT_EQ(player_->GetState(0), MediaState::kPaused);
  // These three seconds must not count: 1.5 before the pause and 0.5 after it give 2.0 below.
  clock_->AdvanceSeconds(3.0);
  EXPECT_NEAR(player_->CurrentPosition(), 1.5, 1e-4);
  player_->Run();
  ASSERT_TRUE(player_->WaitBuffered(20000));
  clock_->AdvanceSeconds(0.5);
  EXPECT_NEAR(player_->CurrentPosition(), 2.0, 1e-4);
  // Stop from a handler is seen by the very next state query.
  player_->Stop();
  EXPECT_EQ(player_->GetState(500), MediaState::kStopped);
  EXPECT_FALSE(player_->EndedByItself());
}

TEST_F(MediaPlayerTest, EndOfTheMediaEndsTheRunAndARunEndingUnseenIsReportedOnce) {
  player_->RenderFile(Tone(1.0));
  player_->Run();
  ASSERT_TRUE(player_->WaitBuffered(20000));
  clock_->AdvanceSeconds(5.0);
  // The run ended before anyone looked: a caller waiting for "running" still sees it once.
  EXPECT_TRUE(Eventually([&] { return player_->EndedByItself(); }));
  // The order matters: the first query gives the one late "running", the second the true state.
  // The wait above polls EndedByItself so that no state query comes before these two.
  EXPECT_EQ(player_->GetState(500), MediaState::kRunning);
  EXPECT_EQ(player_->GetState(500), MediaState::kStopped);
  EXPECT_NEAR(player_->CurrentPosition(), 1.0, 1e-4);
}

TEST_F(MediaPlayerTest, FilesThatCannotBePlayedAreClearErrorsAndLeaveThePlayerEmpty) {
  const fs::path text = dir_ / "notes.wav";
  test::WriteWav(dir_ / "good.wav", test::ToneSamples(0.5));
  { std::ofstream(text) << "these are not sound samples at all, just words in a file"; }
  const fs::path truncated = dir_ / "short.wav";
  auto bytes = test::ReadBytes(dir_ / "good.wav");
  // The WAV header takes 44 bytes, so 30 cuts it off inside the format fields, before any sample.
  bytes.resize(30);
  {
    std::ofstream out(truncated, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  struct Case {
    fs::path path;
    int32_t number;
  };
  const Case cases[] = {
      {dir_ / "missing.mp3", err::kFileNotFound},
      {dir_, err::kFileNotFound},  // a folder is not a media file
      {text, err::kBadFileFormat},
      {truncated, err::kBadFileFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Loads a good file first, so the checks below show that a failed load also drops the earlier
    // media.
    player_->RenderFile(dir_ / "good.wav");
    try {
      player_->RenderFile(c.path);
      ADD_FAILURE() << "no error";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), c.number);
    }
    EXPECT_FALSE(player_->IsLoaded());
    EXPECT_THROW(player_->Run(), VelkinError);
    EXPECT_EQ(player_->GetState(0), MediaState::kStopped);
  }
}

TEST_F(MediaPlayerTest, EveryKindOfInputPlaysToItsEnd) {
  struct Case {
    const char* file;
    const char* container;
    const char* video;
    const char* audio;
    bool has_video;
  };
  const Case cases[] = {
      {"tone.mp3", "mp3", "", "libmp3lame", false},
      {"tone.wma", "asf", "", "wmav2", false},
      {"tone.asf", "asf", "", "wmav2", false},
      {"counter.avi", "avi", "mpeg4", "pcm_s16le", true},
      {"counter.mpg", "mpeg", "mpeg1video", "mp2", true},
      {"counter.wmv", "asf", "wmv2", "wmav2", true},
      {"silent.avi", "avi", "mjpeg", "", true},  // no sound track: the clock runs on silence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path p = dir_ / c.file;
    if (c.has_video) {
      test::EncodeCounterVideo(p, c.container, c.video, c.audio, 2.0);
    } else {
      test::EncodeTone(p, c.container, c.audio, 2.0);
    }
    player_->RenderFile(p);
    // Compressed sound comes in whole blocks, so the length may differ a little from the 2 seconds
    // encoded.
    EXPECT_NEAR(player_->Duration(), 2.0, 0.1);
    EXPECT_EQ(player_->HasVideo(), c.has_video);
    if (c.has_video) {
      EXPECT_EQ(player_->VideoWidth(), test::kCounterWidth);
      EXPECT_EQ(player_->VideoHeight(), test::kCounterHeight);
    }
    player_->Run();
    EXPECT_EQ(player_->GetState(0), MediaState::kRunning);
    // Steps no longer than what the decoder holds ahead, so the clock never waits for it.
    for (int step = 0; step < 4; ++step) {
      ASSERT_TRUE(player_->WaitBuffered(20000));
      clock_->AdvanceSeconds(0.25);
    }
    EXPECT_NEAR(player_->CurrentPosition(), 1.0, 1e-4);
    // Twelve steps bring the clock to 4 seconds, well past the end, and the position must still
    // rest near 2. WaitBuffered has to succeed even after the media has run out.
    for (int step = 0; step < 12; ++step) {
      ASSERT_TRUE(player_->WaitBuffered(20000));
      clock_->AdvanceSeconds(0.25);
    }
    EXPECT_TRUE(Eventually([&] { return player_->EndedByItself(); }));
    EXPECT_NEAR(player_->CurrentPosition(), 2.0, 0.1);
  }
}

TEST_F(MediaPlayerTest, AFrameShownAtATimeShowsThatFramesCounter) {
  const fs::path avi = Counter("counter.avi", "avi", "mpeg4", "pcm_s16le");
  const fs::path wmv = Counter("counter.wmv", "asf", "wmv2", "wmav2");
  for (const fs::path& path : {avi, wmv}) {
    SCOPED_TRACE(path.filename().string());
    const double first = test::FirstPictureTime(path);
    player_->RenderFile(path);
    // Times inside frames, on a frame's first instant, and back and forth across key frames.
    for (double t : {0.0, first + 1.0 / 25, first + 0.52, 3.96, 1.23, 0.3, first + 2.0}) {
      SCOPED_TRACE(t);
      player_->ShowFrameAt(t);
      // The expected number counts from the first picture's own time: with that at 0, 1.23 s is
      // 30.75 frames in and shows picture 30.
      EXPECT_EQ(ShownCounter(), test::CounterAt(t, first));
      EXPECT_NEAR(player_->CurrentPosition(), t, 1e-4);
    }
    // The single-frame display as the video window does it: position = stop time, Run, Stop.
    const double t = first + 2.5 + 0.01;
    player_->SetCurrentPosition(t);
    // With the stop time on the position there is nothing to play, yet Run must still bring up the
    // picture.
    player_->SetStopTime(t);
    player_->Run();
    player_->Stop();
    // 2.51 s after the first picture is 62.75 frames, so picture 62 is showing.
    EXPECT_EQ(ShownCounter(), 62);
  }
}

TEST_F(MediaPlayerTest, PicturesFollowTheClockWhilePlaying) {
  const fs::path path = Counter("counter.wmv", "asf", "wmv2", "wmav2");
  const double first = test::FirstPictureTime(path);
  player_->RenderFile(path);
  player_->SetCurrentPosition(1.0);
  player_->Run();
  for (double t : {1.0, 1.25, 1.5, 1.75, 2.02, 2.27, 2.52, 2.77, 3.02, 3.3}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(player_->WaitBuffered(20000));
    // Steps by the distance from the actual position, so small errors do not add up. The longest
    // step is about 0.28 s.
    clock_->AdvanceSeconds(t - player_->CurrentPosition());
    const int expected = test::CounterAt(t, first);
    EXPECT_TRUE(Eventually([&] { return ShownCounter() == expected; })) << ShownCounter();
  }
}

}  // namespace
}  // namespace velkin::media
