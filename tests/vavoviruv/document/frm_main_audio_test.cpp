/*
 * Drives the main window's audio strip with WAV files written on the spot and checks what a load,
 * a note picked in the options and a reset leave behind. Each test builds its own window, writes a
 * song to a fresh folder, hands its path to LoadAudioView, then reads the strip's Viewer, the
 * window's State and its labels. A check that something was emptied comes after a step that filled
 * it, or it would pass on a new window too.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <cmath>
#include <functional>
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
  // Set before any test calls Show, so that no real wizard opens and waits for an answer.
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
    // i / 2 gives both samples of a stereo pair the same value. At 0.0628 radians a frame the tone
    // is about 440 Hz, and 44100 frames make one second.
    song[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i / 2) * 0.0628));
  }
  velkin::test::WriteBytes(dir / "song.wav", velkin::test::MakeWav(song));
  // Starts from the other mode, so the spectrogram found below must come from the load.
  w->State.AudioDisplayMode = vavoviruv::kShowAmplitude;
  w->LoadAudioView((dir / "song.wav").string());
  EXPECT_EQ(w->State.AudioDisplayMode, vavoviruv::kShowSpectrogram);
  EXPECT_EQ(view->WAVDataLength(), 2 * 44100) << "the whole song, its last partial entry too";
  EXPECT_EQ(w->lblSubStatus->Caption(), "Caching Backbuffer")
      << "progress reached the status label";

  // A mono WAV cannot be analysed: the strip is emptied and the reason shown.
  velkin::test::WriteBytes(dir / "mono.wav", velkin::test::MakeWav(song, 1));
  w->LoadAudioView((dir / "mono.wav").string());
  EXPECT_NE(w->lblSubStatus->Caption().find("stereo"), std::string::npos);
  EXPECT_EQ(view->WaveformUbound(), 0);

  // Other media, and New, empty it too.
  w->LoadAudioView((dir / "song.wav").string());
  // No song.mp3 was written: the strip must empty even so. The WAV is loaded again just before
  // because the mono file had already emptied it.
  w->LoadAudioView((dir / "song.mp3").string());
  EXPECT_EQ(view->WaveformUbound(), 0);
}

// Picking A4 in the audio view options names it in the strip's legend; a new song blanks it.
TEST(FrmMainAudio, APickedBandIsTheNoteTheLegendNames) {
  auto w = MainWindow();
  w->Show();
  const auto dir = velkin::test::FreshDir("main_audio_note");
  std::vector<int16_t> song(2 * 44100);
  for (size_t i = 0; i < song.size(); ++i) {
    song[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i / 2) * 0.0628));
  }
  velkin::test::WriteBytes(dir / "song.wav", velkin::test::MakeWav(song));
  w->LoadAudioView((dir / "song.wav").string());

  // The person's click on "A4" in the open window.
  bool picked = false;
  std::function<void(int)> pick = [&](int tries) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible() || top->windowTitle() != "Audio View Options") continue;
      for (QListWidget* list : top->findChildren<QListWidget*>()) {
        // The match is exact, so the padding counts: the list's entries, like CurrentMusicNote,
        // are five characters wide.
        const auto found = list->findItems("A4   ", Qt::MatchExactly);
        if (found.isEmpty()) continue;
        list->setCurrentItem(found.front());
        picked = true;
        // setCurrentItem does not emit itemClicked, so the click is raised by hand. The search
        // returns at once, without touching the window's widgets again.
        emit list->itemClicked(found.front());
        return;
      }
    }
    // tries is copied because this call has ended when the timer fires; pick itself lives until
    // the test ends. 200 tries at 20 ms give the window about four seconds to appear.
    if (tries > 0) QTimer::singleShot(20, [&, tries] { pick(tries - 1); });
  };
  // Queued before the options open: the pick has to run while ShowAudioViewAndRefresh is still
  // busy, as picked is checked right after it returns.
  QTimer::singleShot(20, [&] { pick(200); });
  w->State.bSelectNotes = true;
  w->ShowAudioViewAndRefresh();
  ASSERT_TRUE(picked);
  EXPECT_EQ(w->State.AudioDisplayMode, vavoviruv::kShowNote);
  EXPECT_EQ(w->State.CurrentMusicNote, "A4   ");

  w->LoadAudioView((dir / "song.wav").string());
  EXPECT_EQ(w->State.CurrentMusicNote, "     ");
  // The load above has just blanked the note; without setting it again the last check would prove
  // nothing.
  w->State.CurrentMusicNote = "A4   ";
  w->LoadAudioView("");
  EXPECT_EQ(w->State.CurrentMusicNote, "     ");
}

// A reset starts a fresh document: the old song's picture and the preview mode it left do not
// stay behind the wizard.
TEST(FrmMainAudio, AResetLeavesNothingOfTheOldSongOrPreviewMode) {
  auto w = MainWindow();
  w->Show();
  const auto dir = velkin::test::FreshDir("main_audio_reset");
  std::vector<int16_t> song(2 * 44100);
  for (size_t i = 0; i < song.size(); ++i) {
    song[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i / 2) * 0.0628));
  }
  velkin::test::WriteBytes(dir / "song.wav", velkin::test::MakeWav(song));
  w->LoadAudioView((dir / "song.wav").string());
  vavoviruv::Viewer& view = *w->AudioView();
  view.DrawAudio(0, 88200);
  const auto drawn = [&] {
    const QImage& image = view.Drawing().surface().image();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // The mask drops the alpha byte, so opaque black counts as not drawn.
        if ((image.pixel(x, y) & 0xFFFFFF) != 0) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(drawn()) << "the song's picture before the reset";
  // Moves the preview off the grid first, so that the mode and caption checked after the reset
  // show a real change.
  w->cmdMonitor_Click();
  ASSERT_EQ(w->lblVisualizerMode->Caption(), "Preview: Visualizer");

  w->tmrResetApp_Timer();
  EXPECT_FALSE(drawn()) << "the old song's picture stayed";
  EXPECT_EQ(view.WaveformUbound(), 0);
  EXPECT_EQ(w->State.OutputMode, 3);
  EXPECT_EQ(w->lblVisualizerMode->Caption(), "Preview: Grid");
}

}  // namespace
