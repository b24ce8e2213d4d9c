// The preview in the main window: the display picture and its fall-backs, the media brought in
// through the cache and the video window, the time cursor across redraws, and a run seen on the
// grid picture in both preview modes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QTimer>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "data_model/events.h"
#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/wav_file_writer.h"
#include "tests/support/play_script.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/grid_view/preview_picture.h"
#include "vavoviruv/media/viewer.h"
#include "vavoviruv/playback/preview_display.h"

namespace {

namespace forms = velkin::forms;
using velkin::gdi::Surface;

constexpr int32_t kSecond = 88200;

int32_t Px(const Surface& s, int x, int y) { return s.Point(s.FromPixels(x), s.FromPixels(y)); }

void WriteSilence(const std::filesystem::path& path, double seconds) {
  velkin::media::WavFileWriter wav(path);
  wav.WriteSilence(static_cast<size_t>(seconds * 44100));
  wav.Finish();
}

std::filesystem::path WritePicture(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(0xFF000000 | rgb);
  image.save(QString::fromStdString(path.string()), "PNG");
  return path;
}

// A cache that hands out the files it is given, and remembers what it was asked.
class FakeCache : public vavoviruv::document::MediaCacheAccess {
 public:
  bool IsMediaCached(const std::string&) override { return cached; }
  void CacheMediaFile(const std::string& media) override {
    cached_media = media;
    cached = true;
  }
  std::filesystem::path CachedAudioPath(const std::string&) override { return audio; }
  std::filesystem::path CachedVideoPath(const std::string&) override { return video; }

  bool cached = true;
  std::string cached_media;
  std::filesystem::path audio, video;
};

class FakeVideo : public vavoviruv::document::VideoWindow {
 public:
  void RenderFile(const std::filesystem::path& file) override { rendered.push_back(file); }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  void ForceRefreshNow() override { ++refreshes; }

  std::vector<std::filesystem::path> rendered;
  bool visible = false;
  int refreshes = 0;
};

class PreviewWindow : public ::testing::Test {
 protected:
  PreviewWindow() {
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    w = velkin::test::ShownMainWindow();
    for (int i = 0; i < 20 && w->State.RedrawBlocked; ++i) forms::Sleep(5), forms::DoEvents();
    dir = velkin::test::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  ~PreviewWindow() override { modParameters::Params() = saved_params; }

  // A 20 s sequence on `media`: channel 1 (red, network 1) lit in the first half of every second,
  // with a line across the middle of the display picture.
  void Sequence(const std::filesystem::path& media) {
    auto file = std::make_shared<VelkinData3::File>();
    file->AVFile = media.string();
    file->Length = 20 * kSecond;
    file->Timeline()->Add(0);
    file->Timeline()->Add(file->Length);
    const int32_t row = file->Channels()->Add(1, 1, 1, "Eaves", 1);
    file->Channels()->SetColor(row, 0x0000FF);
    for (int k = 0; k < 40; ++k) {
      const int32_t e = file->Events()->Add(1, 1, 1, k * kSecond / 2, true);
      file->Events()->SetCommand(e, 33);
      file->Events()->SetStartIntensity(e, k % 2 ? 240 : 1);
      file->Events()->SetEndIntensity(e, k % 2 ? 240 : 1);
    }
    const int32_t k = file->DrawObjects()->Add(1, 1, 1);
    file->DrawObjects()->SetStyle(k, 5);  // a line
    file->DrawObjects()->SetX1(k, 0), file->DrawObjects()->SetY1(k, 5000);
    file->DrawObjects()->SetX2(k, 10000), file->DrawObjects()->SetY2(k, 5000);
    w->SetCurrentFile(file);
    file->Bookmark()->Refresh(*file->Channels(), *file->Events());
    w->State.VavoviruVeady = true;
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  vavoviruv::AppParameters saved_params = modParameters::Params();
  std::unique_ptr<frmMain> w;
  std::filesystem::path dir;
};

TEST_F(PreviewWindow, AnUnreadablePictureIsToldAndTheDefaultTakesItsPlace) {
  auto& file = *w->CurrentFile();
  const auto corrupt = dir / "house.jpg";
  std::ofstream(corrupt) << "GIF89a but nothing after";
  file.Picture = corrupt.string();
  dialogs->AnswerMsgBox(forms::vbOK);
  w->ReloadPicture();
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_EQ(dialogs->asked()[0].text.rfind("An error has occurred while loading the picture for "
                                           "this sequence.  Debugging information follows: "
                                           "ReloadPicture Err=481 ",
                                           0),
            0u)
      << dialogs->asked()[0].text;
  EXPECT_EQ(file.Picture, corrupt.string()) << "the sequence keeps the name it has";
  // The default picture, fitted into a buffer of the grid picture's size.
  ASSERT_TRUE(w->PreviewPicture());
  EXPECT_EQ(w->PreviewPicture()->Width(), 800);
  ASSERT_TRUE(w->FittedPreviewPicture());
  EXPECT_EQ(w->FittedPreviewPicture()->Width(), w->EDITOR_DISPLAY->surface().PixelWidth());
  const auto expected = modGraphics::PreviewAspectTransform(
      800.0 / 600, static_cast<double>(w->EDITOR_DISPLAY->surface().PixelWidth()) /
                       w->EDITOR_DISPLAY->surface().PixelHeight());
  EXPECT_DOUBLE_EQ(w->State.PreviewPictureArea.Left, expected.OffsetX);
  EXPECT_DOUBLE_EQ(w->State.PreviewPictureArea.Width, expected.ScaleX);
  // The editor goes on: the status frame is as it was and the grid still draws.
  EXPECT_FALSE(w->frmStatus->Visible());
  w->RefreshGrid(-1, false);
  EXPECT_EQ(dialogs->asked().size(), 1u);

  // A picture that is gone: the sequence takes the default with the message.
  file.Picture = (dir / "gone.png").string();
  dialogs->AnswerMsgBox(forms::vbOK);
  w->ReloadPicture();
  EXPECT_EQ(dialogs->asked().back().text, modGraphics::kPictureMissingMessage);
  EXPECT_EQ(file.Picture, w->DefaultPicture().string());
  EXPECT_EQ(w->DefaultPicture(), velkin::app::ProgramFolder() / "default.jpg");
}

TEST_F(PreviewWindow, AReloadTakesTheBrightnessAndAnyChangeToThePicture) {
  auto& file = *w->CurrentFile();
  file.Picture = WritePicture(dir / "p.png", 40, 30, 0xFF0380).string();
  file.ImageBrightness = 50;
  w->ReloadPicture();
  EXPECT_EQ(w->PreviewPicture()->image().pixel(5, 5), 0xFF800240u);
  const auto first = w->PreviewPicture();
  w->ReloadPicture();
  EXPECT_EQ(w->PreviewPicture(), first) << "an unchanged picture is not read again";
  file.ImageBrightness = 100;
  w->ReloadPicture();
  EXPECT_EQ(w->PreviewPicture()->image().pixel(5, 5), 0xFFFF0380u);
  WritePicture(dir / "p.png", 40, 30, 0x102030);
  w->ReloadPicture();
  EXPECT_EQ(w->PreviewPicture()->image().pixel(5, 5), 0xFF102030u);
  EXPECT_TRUE(dialogs->asked().empty());
}

TEST_F(PreviewWindow, InitWavTakesTheLengthAndChoosesTheVideoWindowByTheNameAsWritten) {
  const auto wav = dir / "cached.wav";
  WriteSilence(wav, 3.0);
  auto cache = std::make_shared<FakeCache>();
  auto video = std::make_shared<FakeVideo>();
  cache->audio = wav;
  cache->video = dir / "cached.avi";
  w->media_cache = cache;
  w->video_window = video;
  auto& file = *w->CurrentFile();

  file.AVFile = "/music/show.wmv";
  file.Length = 5;
  w->InitWAV();
  EXPECT_EQ(file.Length, w->AudioView()->WAVDataLength());
  EXPECT_NEAR(file.Length, 3 * kSecond, 88);
  EXPECT_EQ(video->rendered.back(), cache->video);
  EXPECT_TRUE(video->visible);
  EXPECT_EQ(video->refreshes, 1);

  file.AVFile = "/music/show.WMV";  // upper case is taken for sound here
  w->InitWAV();
  EXPECT_EQ(video->rendered.back(), wav);
  EXPECT_FALSE(video->visible);

  // An uncached media is cached first, with the status frame shown, which is then put back.
  class Watch : public FakeCache {
   public:
    explicit Watch(frmMain& w) : w_(w) {}
    void CacheMediaFile(const std::string& media) override {
      shown = w_.frmStatus->Visible();
      FakeCache::CacheMediaFile(media);
    }
    bool shown = false;

   private:
    frmMain& w_;
  };
  auto watch = std::make_shared<Watch>(*w);
  watch->cached = false;
  watch->audio = wav;
  w->media_cache = watch;
  w->frmStatus->set_Visible(false);
  file.AVFile = "/music/song.mp3";
  w->InitWAV();
  EXPECT_EQ(watch->cached_media, "/music/song.mp3");
  EXPECT_TRUE(watch->shown);
  EXPECT_FALSE(w->frmStatus->Visible());
  EXPECT_TRUE(dialogs->asked().empty());
}

// A song whose caching fails (it does not decode) is one outcome, not an error: the user is told
// why, the sequence keeps its length, and nothing of the song before is left to stand for it.
// It went to the error reset, which threw the document away.
TEST_F(PreviewWindow, ASongThatCannotBeCachedIsToldAndChangesNothing) {
  const auto wav = dir / "cached.wav";
  WriteSilence(wav, 3.0);
  auto cache = std::make_shared<FakeCache>();
  auto video = std::make_shared<FakeVideo>();
  cache->audio = wav;
  w->media_cache = cache;
  w->video_window = video;
  auto& file = *w->CurrentFile();
  file.AVFile = "/music/good.mp3";
  w->InitWAV();
  ASSERT_GT(w->AudioView()->WAVDataLength(), 0);

  class Failing : public FakeCache {
   public:
    void CacheMediaFile(const std::string& media) override {
      throw velkin::VelkinError(321, "modAudioCache", "Cannot convert " + media + ": bad data");
    }
  };
  auto failing = std::make_shared<Failing>();
  failing->cached = false;
  w->media_cache = failing;
  video->rendered.clear();
  const std::string text = (dir / "text.mp3").string();
  std::ofstream(text) << "no song";
  file.AVFile = text;
  file.Length = 7 * kSecond;
  w->frmStatus->set_Visible(false);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->InitWAV(true);
  ASSERT_EQ(dialogs->asked().size(), 1u);
  // The file once, and why in plain words; the converter's text stays in the log.
  EXPECT_EQ(dialogs->asked()[0].text,
            "The audio/video file " + text +
                " cannot be used: it is not a song or video Velkin can read.  Your sequence "
                "plays without it until you select a file under File/Properties.");
  EXPECT_EQ(file.Length, 7 * kSecond);
  EXPECT_EQ(file.AVFile, text);
  EXPECT_EQ(w->AudioView()->WaveformUbound(), 0) << "the waveform of the song before";
  EXPECT_TRUE(video->rendered.empty());
  EXPECT_FALSE(w->frmStatus->Visible());
}

// The song's length, or the sequence's own when that is longer and the song is the one it was
// made against: a show's last offs past the decoded end of a compressed song stay in it. Never
// shorter than its last event, whatever the song: a shorter song chosen in the properties hid
// the events past it, and a run to the end stopped there with what they turn off still lit.
TEST_F(PreviewWindow, InitWavNeverShortensTheSequenceUnlessTheSongIsNew) {
  const auto wav = dir / "cached.wav";
  WriteSilence(wav, 1.0);
  auto cache = std::make_shared<FakeCache>();
  cache->audio = wav;
  w->media_cache = cache;
  w->video_window = std::make_shared<FakeVideo>();
  auto& file = *w->CurrentFile();
  file.AVFile = "/music/song.mp3";
  struct Case {
    const char* name;
    int32_t stored;
    bool new_song;
    int32_t length;
    std::vector<int32_t> events{};  // where the sequence's events lie
  };
  const int32_t past = 2 * kSecond;
  const Case cases[] = {
      {"shorter than the song", 5, false, kSecond},
      {"none yet", 0, false, kSecond},
      {"longer than the song", kSecond + 4410, false, kSecond + 4410},
      {"longer, but a new song", kSecond + 4410, true, kSecond},
      {"New's placeholder, saved without its song", 99999999, false, kSecond},
      {"a new song ending before the events", past, true, past, {-1, 0, kSecond / 2, past}},
      {"a new song ending after them", past, true, kSecond, {-1, kSecond / 2}},
      {"events past the stored length", kSecond / 2, false, past, {0, past}},
      {"New's placeholder events, a new song", 99999999, true, kSecond, {-1, 99999999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file.SetEvents(std::make_shared<VelkinData3::Events>());
    for (const int32_t at : c.events) file.Events()->Add(1, 5, 1, at, false);
    file.Length = c.stored;
    w->InitWAV(c.new_song);
    EXPECT_EQ(file.Length, c.length);
  }
}

TEST_F(PreviewWindow, AGridRedrawForgetsTheTimeCursor) {
  const auto song = dir / "song.wav";
  WriteSilence(song, 1.0);
  Sequence(song);
  w->RefreshGrid(-1, false);
  auto& display = dynamic_cast<modPlayback::PreviewDisplay&>(w->PlaybackHostWindow().Display());
  display.GridStep(w->PlaybackHostWindow(), kSecond);  // no pages: the cursor on the grid alone
  ASSERT_GT(w->TimeCursorX(), -1);
  const QImage with_cursor = w->EDITOR_DISPLAY->surface().image();
  w->RefreshGrid(kSecond, true);  // drawn into the back buffer only: the bar is still there
  EXPECT_GT(w->TimeCursorX(), -1);
  w->RefreshGrid(0, false);
  w->RefreshGrid(-1, false);
  EXPECT_EQ(w->TimeCursorX(), -1);
  EXPECT_NE(w->EDITOR_DISPLAY->surface().image(), with_cursor);
}

TEST_F(PreviewWindow, PlayInGridModeTurnsThePagesUnderAMovingCursor) {
  const auto song = dir / "song.wav";
  WriteSilence(song, 20.0);
  Sequence(song);
  w->State.OutputMode = modPlayback::kGridPreview;
  w->State.ViewSpan = kSecond;
  w->RefreshGrid(-1, false);
  std::set<int32_t> starts, cursors;
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [&] {
    if (w->State.PlayState < 2) return;
    starts.insert(w->State.ViewStart);
    cursors.insert(w->TimeCursorX());
  });
  timer->start(20);
  velkin::test::PlayScript script([&] { return w->State.PlayState >= 2; });
  script.At(2700, [&] { w->cmdStop_Click(); });
  w->cmdPlay_Click();
  delete timer;
  ASSERT_TRUE(script.started());
  EXPECT_TRUE(starts.count(0) && starts.count(kSecond) && starts.count(2 * kSecond))
      << starts.size() << " view starts";
  EXPECT_GT(cursors.size(), 10u) << "the cursor moved";
  EXPECT_EQ(w->State.PlayState, 0);
  EXPECT_EQ(w->TimeCursorX(), -1) << "the closing redraw carries no cursor";
}

TEST_F(PreviewWindow, PlayInVisualizerModeLightsTheHousePictureFrameByFrame) {
  const auto song = dir / "song.wav";
  WriteSilence(song, 20.0);
  Sequence(song);
  w->CurrentFile()->Picture = WritePicture(dir / "house.png", 400, 300, 0x204060).string();
  modParameters::Params().MonitorPlaybackWidth = 200;
  modParameters::Params().MonitorPlaybackHeight = 150;
  w->State.OutputMode = modPlayback::kVisualizerPreview;
  const Surface& display = w->EDITOR_DISPLAY->surface();
  // The visualizer sits centred on the grid picture; the line crosses its middle.
  const int cx = display.PixelWidth() / 2, cy = display.PixelHeight() / 2;
  std::set<int32_t> middle, corner;
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [&] {
    if (w->State.PlayState < 2) return;
    middle.insert(Px(display, cx, cy));
    corner.insert(Px(display, cx - 90, cy - 65));
  });
  timer->start(15);
  velkin::test::PlayScript script([&] { return w->State.PlayState >= 2; });
  script.At(2300, [&] { w->cmdStop_Click(); });
  w->cmdPlay_Click();
  delete timer;
  ASSERT_TRUE(script.started());
  EXPECT_TRUE(middle.count(0x0000EF)) << "lit: red at 239/255";
  EXPECT_TRUE(middle.count(0x604020)) << "dark: the picture shows through";
  // Before the first frame the display may be clear; after, the picture fills the visualizer.
  EXPECT_TRUE(corner.count(0x604020));
  EXPECT_EQ(corner.size() - corner.count(0), 1u);
  EXPECT_FALSE(w->State.lGeneratingFrames);
  EXPECT_TRUE(dialogs->asked().empty());
}

}  // namespace
