#pragma once

// "Audio View Options": switches the audio strip between amplitude, spectrogram and one chosen
// band ("Musical Note"), the bands laid out like a keyboard in the music font: the bass bands in
// 5 columns, the notes one octave per column from C to B. A, S and M work as shortcuts while the
// window is in front. Every way of closing redraws the grid and the strip.

#include <functional>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/list_box.h"
#include "platform/forms/timer.h"
#include "vavoviruv/media/audio_view_host.h"
#include "vavoviruv/media/viewer.h"

namespace vavoviruv {

inline constexpr const char* kMusicFontName = "Velkin Music 0.2";

// Pitch class of a note name ("E3" 4, "c4" 1): the name without surrounding blanks and its
// octave digit, C c D d E F f G g A a B (lower case the sharp) as 0 to 11; anything else 0.
int32_t PitchClassOfNote(const std::string& name);

class frmAudioView : public velkin::forms::Form {
 public:
  frmAudioView(Viewer& viewer, ViewerHost& view_host, AudioViewHost& host);
  ~frmAudioView() override;

  velkin::forms::CommandButton cmdAmplitude;
  velkin::forms::CommandButton cmdFFT;
  velkin::forms::CommandButton cmdMusicalNote;
  velkin::forms::ListBox lstBass;
  velkin::forms::ListBox lstNotes;
  velkin::forms::Timer tmrScanShortcuts;

  void cmdAmplitude_Click();
  void cmdFFT_Click();
  void cmdMusicalNote_Click();
  void lstBass_Click() { PickBand(lstBass); }
  void lstNotes_Click() { PickBand(lstNotes); }
  void tmrScanShortcuts_Timer();

  // Whether this window is the one in front; the shortcuts act only then. Tests replace it.
  std::function<bool()> InFront;

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  void ShowView(int32_t mode);
  void PickBand(velkin::forms::ListBox& list);

  Viewer& viewer_;
  ViewerHost& view_host_;
  AudioViewHost& host_;
};

}  // namespace vavoviruv
