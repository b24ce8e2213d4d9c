/*
 * Runs the small window that chooses what the audio strip draws, and paints its button icons in
 * code. Form_Load either shows three buttons and starts a timer that polls their shortcut keys, or
 * goes straight to the band lists when the host asks for them. Clicks and shortcuts share the same
 * handlers: amplitude and spectrogram end in ShowView, while the musical note handler fills two
 * lists whose clicks end in PickBand. Both ends set the display mode before unloading the window.
 */
#include "vavoviruv/media/frm_audio_view.h"

#include <QFont>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "platform/base/velkin_error.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/common/colour_map.h"

namespace vavoviruv {
namespace {

namespace forms = velkin::forms;
namespace gdi = velkin::gdi;

// Form and control measures are in twips; only the icons are drawn in pixels.
constexpr int32_t kFormWidth = 4440;
constexpr int32_t kFormHeight = 1245;
constexpr int32_t kBelowNotes = 60;
constexpr int32_t kLightGrey = 0xC0C0C0;
constexpr int32_t kNotesBack = 0x404040;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kKeyA = 65, kKeyS = 83, kKeyM = 77;
constexpr int kIcon = 20;  // pixels: beside the caption on a third of the window's width

// The black box covers pixels 2 to 17, leaving a margin of 2 in the buttons' own grey. The icons
// draw their content from 3 to 16 to stay inside it.
gdi::Surface IconCanvas() {
  gdi::Surface s(kIcon, kIcon);
  s.set_scale_mode(gdi::ScaleMode::kPixels);
  s.set_BackColor(kLightGrey);
  s.Box(2, 2, kIcon - 3, kIcon - 3, 0, true);
  return s;
}

// A peak waveform in green.
gdi::PicturePtr AmplitudeIcon() {
  gdi::Surface s = IconCanvas();
  for (int x = 3; x < kIcon - 3; ++x) {
    // The height is at most 5, so the lines stay between rows 5 and 15 around the middle row 10.
    const double h = (kIcon / 2 - 5) * std::fabs(std::sin(x * 0.55) * std::cos(x * 0.13));
    s.Line(x, kIcon / 2 - h, x, kIcon / 2 + h, kAmplitudeColour);
  }
  return s.Image();
}

// Bands coloured by level, as the spectrogram shows them.
gdi::PicturePtr SpectrogramIcon() {
  gdi::Surface s = IconCanvas();
  const auto& map = modMain::SpectrogramColorMap();
  for (int x = 3; x < kIcon - 3; ++x) {
    for (int y = 3; y < kIcon - 3; ++y) {
      const double level = 127 + 127 * std::sin(x * 0.4 + y * 0.2) * std::cos(y * 0.35);
      s.PSet(x, y, map[std::clamp(static_cast<int>(level), 0, 255)]);
    }
  }
  return s.Image();
}

// An eighth note over note-view bars.
gdi::PicturePtr NoteIcon() {
  gdi::Surface s = IconCanvas();
  for (int x = 3; x < kIcon - 3; x += 3) {
    // For x = 3, 6, 9, 12 and 15 this gives 13, 12, 11, 10 and 9; the tallest bar starts at row 4,
    // still inside the box.
    const int h = 3 + (x * 7) % 11;
    s.Box(x, kIcon - 3 - h, x + 1, kIcon - 4, kNoteColour, true);
  }
  s.set_FillStyle(gdi::kFillSolid);
  s.set_FillColor(kWhite);
  s.Circle(8, 13, 2.5, kWhite);
  s.Line(10, 13, 10, 4, kWhite);
  s.Line(10, 4, 14, 7, kWhite);
  return s.Image();
}

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

// Only the last character is taken as the octave, so "E3" looks up "E" at index 4, while "C10"
// leaves "C1" and gives 0.
int32_t PitchClassOfNote(const std::string& name) {
  const std::string note = Trim(name);
  if (note.size() < 2) return 0;
  static const std::string kClasses = "CcDdEFfGgAaB";
  const std::string letter = note.substr(0, note.size() - 1);
  if (letter.size() != 1) return 0;
  const size_t at = kClasses.find(letter[0]);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at);
}

frmAudioView::frmAudioView(Viewer& viewer, ViewerHost& view_host, AudioViewHost& host)
    : cmdAmplitude(widget(), "&Amplitude"),
      cmdFFT(widget(), "&Spectrogram"),
      cmdMusicalNote(widget(), "&Musical Note"),
      lstBass(widget()),
      lstNotes(widget()),
      tmrScanShortcuts(100, false),
      viewer_(viewer),
      view_host_(view_host),
      host_(host) {
  set_Caption("Audio View Options");
  set_BorderStyle(forms::vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, kFormWidth, kFormHeight);
  InFront = [this] { return widget()->isActiveWindow(); };

  // Three buttons and four gaps of 45 fill the width: (4440 - 180) / 3 = 1420, so the buttons
  // start at 45, 1510 and 2975.
  const int32_t button = (kFormWidth - 4 * 45) / 3;
  struct Item {
    forms::CommandButton* control;
    gdi::PicturePtr picture;
  };
  int32_t left = 45;
  for (const Item& b : {Item{&cmdAmplitude, AmplitudeIcon()}, Item{&cmdFFT, SpectrogramIcon()},
                        Item{&cmdMusicalNote, NoteIcon()}}) {
    b.control->Move(left, 60, button, kFormHeight - 120);
    QFont font = b.control->widget()->font();
    font.setPointSizeF(8);
    b.control->widget()->setFont(font);
    b.control->set_BackColor(kLightGrey);
    b.control->set_Picture(b.picture);
    left += button + 45;
  }
  for (forms::ListBox* list : {&lstBass, &lstNotes}) {
    list->set_Visible(false);
    list->set_ForeColor(kWhite);
    list->set_Font(kMusicFontName, 9);
  }
  lstBass.set_BackColor(0);
  lstNotes.set_BackColor(kNotesBack);

  cmdAmplitude.Click.Connect([this] { cmdAmplitude_Click(); });
  cmdFFT.Click.Connect([this] { cmdFFT_Click(); });
  cmdMusicalNote.Click.Connect([this] { cmdMusicalNote_Click(); });
  lstBass.Click.Connect([this] { lstBass_Click(); });
  lstNotes.Click.Connect([this] { lstNotes_Click(); });
  tmrScanShortcuts.Tick.Connect([this] { tmrScanShortcuts_Timer(); });
}

frmAudioView::~frmAudioView() = default;

void frmAudioView::Form_Load() {
  // Restores the button layout's size, since cmdMusicalNote_Click changes the height to fit its
  // lists.
  Move(Left(), Top(), kFormWidth, kFormHeight);
  forms::PlaceFormAtCursor(*this, false, host_.MainWindow());
  if (host_.SelectNotes()) {
    cmdMusicalNote_Click();
    return;
  }
  for (forms::CommandButton* b : {&cmdAmplitude, &cmdFFT, &cmdMusicalNote}) b->set_Visible(true);
  lstBass.set_Visible(false);
  lstNotes.set_Visible(false);
  // The timer reads key states, so a key still held from opening the window could count as a
  // shortcut on the first tick.
  forms::WaitKeysReleased(true);
  tmrScanShortcuts.set_Enabled(true);
}

// At most one shortcut acts per tick, A before S before M. Each handler stops the timer, so the
// key is not acted on again.
void frmAudioView::tmrScanShortcuts_Timer() {
  if (!InFront()) return;
  if (forms::GetAsyncKeyState(kKeyA) != 0) {
    cmdAmplitude_Click();
  } else if (forms::GetAsyncKeyState(kKeyS) != 0) {
    cmdFFT_Click();
  } else if (forms::GetAsyncKeyState(kKeyM) != 0) {
    cmdMusicalNote_Click();
    forms::Sleep(200);
  }
}

void frmAudioView::ShowView(int32_t mode) {
  tmrScanShortcuts.set_Enabled(false);
  forms::WaitKeysReleased(true);
  view_host_.SetAudioDisplayMode(mode);
  host_.RefreshGrid(-1, false);
  host_.ArmRefreshTimer();
  Unload();
}

void frmAudioView::cmdAmplitude_Click() { ShowView(kShowAmplitude); }

void frmAudioView::cmdFFT_Click() { ShowView(kShowSpectrogram); }

// Clears the host's request first, so that the next load shows the buttons unless it is set again.
// The lists are emptied before filling, as a second call would otherwise add every band twice.
void frmAudioView::cmdMusicalNote_Click() {
  host_.SetSelectNotes(false);
  tmrScanShortcuts.set_Enabled(false);
  for (forms::CommandButton* b : {&cmdAmplitude, &cmdFFT, &cmdMusicalNote}) b->set_Visible(false);
  lstBass.Clear();
  lstNotes.Clear();
  lstBass.set_Visible(true);
  lstNotes.set_Visible(true);

  QFont font(kMusicFontName);
  font.setPointSizeF(9);
  const int32_t row = (QFontMetrics(font).height() + 1) * forms::kTwipsPerPixel;

  // Before any song there are no bands to list.
  int32_t last = -1;
  try {
    last = viewer_.NotesUbound();
  } catch (const velkin::VelkinError&) {
  }
  bool first_note = true;
  for (int32_t i = 0; i <= last; ++i) {
    const std::string name = viewer_.NoteName(i);
    // A name with an H is a bass band. It skips the filler step, so the first real note still
    // decides the fillers: "E3" gets 4 and lands in the fifth row.
    if (Contains(name, 'H')) {
      lstBass.AddItem(name);
      continue;
    }
    if (first_note) {
      // Fillers so that every column runs from C to B.
      for (int32_t k = 0; k < PitchClassOfNote(name); ++k) lstNotes.AddItem("");
      first_note = false;
    }
    lstNotes.AddItem(name);
  }
  // Integer division plus one leaves room for a started row: 12 bands get 3 rows, and an empty
  // list keeps 1.
  lstBass.Move(0, 0, kFormWidth, row * (lstBass.ListCount() / 5 + 1));
  // Twelve rows make one column an octave. The top comes from the bass list's height, so that list
  // must be sized first.
  lstNotes.Move(0, lstBass.Height(), kFormWidth, row * 12);
  for (auto [list, columns] : {std::pair{&lstBass, 5}, std::pair{&lstNotes, 7}}) {
    list->set_RowHeight(row);
    list->set_Columns(columns);
  }
  // The window's height is its inside here; the frame and title bar come on top, so only a
  // narrow margin stays under the notes.
  Move(Left(), Top(), kFormWidth, lstNotes.Top() + lstNotes.Height() + kBelowNotes);
}

// Handles a click in either list. With nothing selected it does nothing, which also covers the
// selection being cleared for a filler.
void frmAudioView::PickBand(forms::ListBox& list) {
  const int32_t index = list.ListIndex();
  if (index < 0) return;
  const std::string name = list.List(index);
  if (Trim(name).empty()) {
    list.set_ListIndex(-1);  // a filler is no band
    return;
  }
  host_.SetStatus("Updating Audio View");
  host_.SetStatusProgress(0);
  host_.ShowStatusFrame(true);
  // Lets the status frame paint before the rendering starts.
  forms::DoEvents();
  viewer_.RenderMusicNote(name);
  host_.ShowStatusFrame(false);
  forms::DoEvents();
  // The mode changes only after the band is rendered, so the strip is not switched to a note that
  // is not there yet.
  view_host_.SetAudioDisplayMode(kShowNote);
  Unload();
}

// Leaves cancel untouched, so the close goes ahead. Stopping the timer here covers closing without
// a choice, when no handler has stopped it.
void frmAudioView::Form_QueryUnload(int16_t& /*cancel*/, int16_t /*unload_mode*/) {
  tmrScanShortcuts.set_Enabled(false);
  forms::WaitKeysReleased(true);
  host_.ArmRefreshTimer();
}

}  // namespace vavoviruv
