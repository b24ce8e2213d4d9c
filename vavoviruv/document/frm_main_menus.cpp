// frmMain: the menu bar and the two pop-up menus. Items whose subsystem has not mounted its
// handler yet are in place and do nothing.

#include <QKeySequence>

#include "vavoviruv/document/frm_main.h"

namespace forms = velkin::forms;

namespace {

// Builds the window's menu tree and clears the importer entries out of it. Items are added under
// six top-level menus the form already holds, and each item needed later is kept as a raw pointer
// in a member. CreateMenus has to run before ConnectDocumentMenus, which dereferences several of
// those pointers. Importer entries sit in a map by number, where entry 0 is a hidden placeholder
// that survives each clearing.
forms::MenuItem& Item(forms::MenuItem& parent, const std::string& caption,
                      const QKeySequence& keys = {}) {
  forms::MenuItem& item = parent.Add(caption);
  // A default QKeySequence is empty, so a caller that passes no keys leaves the item's shortcut
  // untouched.
  if (!keys.isEmpty()) item.set_Shortcut(keys);
  return item;
}

}  // namespace

// The members store addresses of items that Add returns by reference, so a pointer is good only
// while its item stays in its parent menu.
void frmMain::CreateMenus() {
  mnuNew = &Item(mnuFileTop, "&New", QKeySequence(Qt::CTRL | Qt::Key_N));
  mnuOpen = &Item(mnuFileTop, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O));
  mnuSave = &Item(mnuFileTop, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuSaveAs = &Item(mnuFileTop, "Save &As", QKeySequence(Qt::CTRL | Qt::Key_A));
  mnuFileTop.Add("-");
  mnuImport = &mnuFileTop.Add("&Import");
  forms::MenuItem& importer_template = mnuImport->Add("Importer Plugins");
  importer_template.set_Visible(false);
  // Key 0 is reserved for this hidden item; ClearImporterMenu tells it from the other entries by
  // that key alone.
  mnuImporterPlugins[0] = &importer_template;
  mnuImportChannels = &mnuImport->Add("&Channels From File");
  forms::MenuItem& exporters = mnuFileTop.Add("&Export");
  mnuExportSEQ = &exporters.Add("Exporter Plugins");
  mnuExportSEQ->set_Enabled(false);
  mnuFileTop.Add("-");
  mnuProperties = &mnuFileTop.Add("&Properties");
  mnuFileTop.Add("-");
  mnuExit = &mnuFileTop.Add("E&xit");

  mnuUndo = &Item(mnuEditTop, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
  mnuUndo->set_Enabled(false);
  mnuRedo = &Item(mnuEditTop, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y));
  mnuRedo->set_Enabled(false);
  mnuCopy = &Item(mnuEditTop, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
  mnuCut = &Item(mnuEditTop, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X));
  mnuPaste = &Item(mnuEditTop, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
  mnuRefresh = &Item(mnuEditTop, "&Refresh", QKeySequence(Qt::Key_F5));
  mnuEditTop.Add("-");
  mnuShiftTiming = &mnuEditTop.Add("Timing Shift");

  forms::MenuItem& audio_display = mnuViewTop.Add("Audio Display");
  mnuViewAmplitude = &audio_display.Add("Amplitude");
  mnuViewSpectrogram = &audio_display.Add("Spectrogram");
  mnuViewOctave = &audio_display.Add("Octave");
  mnuViewOctave->set_Visible(false);
  mnuViewOctave->set_Enabled(false);
  mnuViewMusicNote = &audio_display.Add("Music Note");
  mnuVideoPreview = &mnuViewTop.Add("Show Video Preview");

  mnuNetworkConfiguration = &mnuSettingsTop.Add("Serial Networks");
  mnuConfigurePlayback = &mnuSettingsTop.Add("Playback Options");
  mnuVideoPlaybackSettings = &mnuSettingsTop.Add("Monitor Assignment (Video)");
  mnuMemorySettings = &mnuSettingsTop.Add("Memory");
  mnuQuellport = &mnuSettingsTop.Add("Kill Communications Servers");
  mnuD2XXRampRate = &mnuSettingsTop.Add("BETA: Set D2XX Ramp Rate");
  mnuUseD2XX = &mnuSettingsTop.Add("BETA: Use D2XX COM Engine");
  mnuUseD2XX->set_Checked(true);
  mnuUseVCP = &mnuSettingsTop.Add("Use VCP COM Engine");

  mnuKestroHardwareUtility = &mnuAddIns.Add("Kestro Hardware Utility");
  mnuKestroHardwareUtility->set_Visible(false);
  mnuAddInsDash = &mnuAddIns.Add("-");
  // The menu is hidden as well as the utility item inside it, so showing that item takes both
  // flags.
  mnuAddIns.set_Visible(false);

  mnuHelpIndex = &Item(mnuHelpTop, "&Index", QKeySequence(Qt::Key_F1));
  mnuAbout = &mnuHelpTop.Add("&About");

  forms::AttachMenu(*this, mnuFileTop);
  forms::AttachMenu(*this, mnuEditTop);
  forms::AttachMenu(*this, mnuViewTop);
  forms::AttachMenu(*this, mnuSettingsTop);
  forms::AttachMenu(*this, mnuAddIns);
  forms::AttachMenu(*this, mnuHelpTop);
}

void frmMain::ClearImporterMenu() {
  // Only the skip branch advances the iterator, because erase already returns the next entry. With
  // keys 0, 1 and 2, entry 0 is stepped over and 1 and 2 go.
  for (auto it = mnuImporterPlugins.begin(); it != mnuImporterPlugins.end();) {
    if (it->first == 0) {
      ++it;
      continue;
    }
    // The menu item is removed first, while the map entry still holds the pointer to it.
    mnuImport->Remove(*it->second);
    it = mnuImporterPlugins.erase(it);
  }
  // Unlike the map, these two are emptied completely and keep nothing for key 0.
  oImporters.clear();
  oImporterMasks.clear();
}
