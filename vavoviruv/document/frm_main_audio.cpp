// frmMain: the audio strip. The Viewer takes WAVSpy's place and reports through the status
// label and bar; its view mode and the playback state are the editor state's. The audio view
// options window redraws through the grid and its refresh timer.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/base/velkin_error.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"
#include "vavoviruv/media/frm_audio_view.h"
#include "vavoviruv/media/music_font.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace forms = velkin::forms;

// Stands between the Viewer and the window: the Viewer reads playback state and modes through it
// and sends status text, progress and its display mode back. It stores only a reference, so the
// window must outlive it.
class MainViewerHost : public vavoviruv::ViewerHost {
 public:
  explicit MainViewerHost(frmMain& main) : main_(main) {}
  void SetSubStatus(std::string_view text) override {
    // Without a label the text is dropped, so the view can report at a time when the status
    // controls do not exist.
    if (main_.lblSubStatus) main_.lblSubStatus->set_Caption(std::string(text));
  }
  void SetProgress(int32_t min, int32_t max, int32_t value) override {
    if (!main_.pbrStatus) return;
    // The limits go in before the value, so the new value is set against this task's range and not
    // the one left by the task before.
    main_.pbrStatus->set_Max(max);
    main_.pbrStatus->set_Min(min);
    main_.pbrStatus->set_Value(value);
  }
  int32_t PlayState() const override { return main_.State.PlayState; }
  int32_t OutputMode() const override { return main_.State.OutputMode; }
  int32_t AudioDisplayMode() const override { return main_.State.AudioDisplayMode; }
  bool LoadAbandoned() const override { return main_.DecodeAbandoned(); }
  // The view sets its mode after it has loaded a song or rendered a band; the legend then names
  // the band it shows.
  void SetAudioDisplayMode(int32_t mode) override {
    main_.State.AudioDisplayMode = mode;
    if (const auto* view = main_.AudioView()) {
      main_.State.CurrentMusicNote = view->LastRenderedNote();
      // The note is kept at exactly five characters, the length ClearAudioView also writes: "C4"
      // gains three blanks, and a longer name is cut.
      main_.State.CurrentMusicNote.resize(5, ' ');
    }
  }

 private:
  frmMain& main_;
};

class MainAudioViewHost : public vavoviruv::AudioViewHost {
 public:
  explicit MainAudioViewHost(frmMain& main) : main_(main) {}
  void RefreshGrid(int32_t generate_x, bool no_refresh_wav) override {
    main_.RefreshGrid(generate_x, no_refresh_wav);
  }
  // The redraw happens when the timer fires, not inside this call; RefreshGrid above goes to the
  // window directly.
  void ArmRefreshTimer() override { main_.tmrRefreshGrid.set_Enabled(true); }
  void SetStatus(std::string_view text) override {
    main_.lblStatus->set_Caption(std::string(text));
  }
  void SetStatusProgress(int32_t value) override {
    // Progress arrives here as a percentage. The range is set on each call because MainViewerHost
    // puts other limits on the same bar.
    main_.pbrStatus->set_Min(0);
    main_.pbrStatus->set_Max(100);
    main_.pbrStatus->set_Value(value);
  }
  void ShowStatusFrame(bool show) override { main_.frmStatus->set_Visible(show); }
  bool SelectNotes() const override { return main_.State.bSelectNotes; }
  void SetSelectNotes(bool on) override { main_.State.bSelectNotes = on; }
  const forms::Form* MainWindow() const override { return &main_; }

 private:
  frmMain& main_;
};

bool IsWav(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold in names outside ASCII. "Song.WAV" passes as ".wav", while "song.wave" does not.
  // Only the name is tested, not the contents.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".wav";
}

}  // namespace

void frmMain::MountAudioView() {
  // The band lists of the options window are written in the music font.
  font_preview_ = modTypes::CreateFontPreview(ProgramFolder());
  // Both hosts exist before anything that uses them: the Viewer takes the first by reference here,
  // and the options window takes both later.
  audio_host_ = std::make_unique<MainViewerHost>(*this);
  audio_options_host_ = std::make_unique<MainAudioViewHost>(*this);
  const int32_t left = WAVSpy->Left(), top = WAVSpy->Top();
  const int32_t width = WAVSpy->Width(), height = WAVSpy->Height();
  auto viewer = std::make_unique<vavoviruv::Viewer>(Client(), *audio_host_, width, height);
  viewer->Move(left, top, width, height);
  viewer->set_Visible(true);
  // Ownership moves to WAVSpy on the next line, so the raw pointer is taken first. It stays valid
  // as long as WAVSpy holds this viewer.
  audio_view_ = viewer.get();
  WAVSpy = std::move(viewer);
}

void frmMain::ClearAudioView() {
  // A load in progress is left alone, and its note text is kept too.
  if (audio_view_ != nullptr && !audio_view_->Loading()) {
    audio_view_->LoadWAVFile("", 88);
    State.CurrentMusicNote = std::string(5, ' ');
  }
}

void frmMain::LoadAudioView(const std::string& path) {
  if (audio_view_ == nullptr) return;
  if (path.empty() || !IsWav(path)) {
    ClearAudioView();
    return;
  }
  try {
    audio_view_->LoadWAVFile(path, 88);
  } catch (const velkin::VelkinError& e) {
    vavoviruv::document::LogQuietly("Audio view not loaded: " + e.description());
    lblSubStatus->set_Caption(e.description());
    ClearAudioView();
  }
}

void frmMain::ShowAudioViewAndRefresh() {
  if (audio_view_ == nullptr) return;
  vavoviruv::frmAudioView options(*audio_view_, *audio_host_, *audio_options_host_);
  options.Show(forms::vbModal, this);
  RefreshGrid(-1, false);
}
