#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/app/app_paths.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/media/viewer.h"

namespace {

std::unique_ptr<frmMain> MainWindow() {
  frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = velkin::app::ProgramFolder();
  auto w = std::make_unique<frmMain>(std::move(s));
  w->show_wizard = [](frmMain&) {};
  return w;
}

TEST(FrmMainAudio, TheStripIsTheAudioViewAndLoadsWavMedia) {
  auto w = MainWindow();
  vavoviruv::Viewer* view = w->AudioView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(w->WAVSpy.get(), view);
  EXPECT_EQ(view->Left(), 3360);
  EXPECT_EQ(view->Height(), 975);

  const auto dir = velkin::test::FreshDir("main_audio");
  std::vector<int16_t> song(2 * 44100);
  for (size_t i = 0; i < song.size(); ++i) {
    song[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i / 2) * 0.0628));
  }
  velkin::test::WriteBytes(dir / "song.wav", velkin::test::MakeWav(song));
  w->State.AudioDisplayMode = vavoviruv::kShowAmplitude;
  w->LoadAudioView((dir / "song.wav").string());
  EXPECT_EQ(w->State.AudioDisplayMode, vavoviruv::kShowSpectrogram);
  EXPECT_EQ(view->WAVDataLength(), (2 * 44100 - 1) / 88 * 88);
  EXPECT_EQ(w->lblSubStatus->Caption(), "Caching Backbuffer")
      << "progress reached the status label";

  // A mono WAV cannot be analysed: the strip is emptied and the reason shown.
  velkin::test::WriteBytes(dir / "mono.wav", velkin::test::MakeWav(song, 1));
  w->LoadAudioView((dir / "mono.wav").string());
  EXPECT_NE(w->lblSubStatus->Caption().find("stereo"), std::string::npos);
  EXPECT_EQ(view->WaveformUbound(), 0);

  // Other media, and New, empty it too.
  w->LoadAudioView((dir / "song.wav").string());
  w->LoadAudioView((dir / "song.mp3").string());
  EXPECT_EQ(view->WaveformUbound(), 0);
}

}  // namespace
