/*
 * Fills a settings dialog from the stored parameters when it loads and writes them back on Save,
 * then moves the video window if the host gave one. Parameters and the save routine come from the
 * host, or from modParameters when the host leaves them out. Each list line carries its monitor's
 * index as item data, and that index, not the line's position, links the list to the monitor list.
 * The picture folder is stored as soon as a file is picked, so Cancel does not take it back.
 */
#include "vavoviruv/media/frm_video_settings.h"

#include <QWidget>

#include "platform/forms/dialog_service.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/mod_audio_cache.h"

using namespace velkin::forms;

namespace {
// Cuts spaces only, not tabs. "  a b " has b = 2 and its last other character at 4, so three
// characters, "a b", are kept.
std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
}  // namespace

// The monitor list is held by reference and must outlive the form. Each frame is declared before
// the controls placed in it, because they are built on its widget.
frmVideoSettings::frmVideoSettings(VideoSettingsHost host, MMonitors::MonitorList& monitors)
    : fraMonitors(widget(), "Monitor Selection"),
      lblMonitors(fraMonitors.widget(), "Select the monitor you wish to use for video playback:"),
      lstMonitors(fraMonitors.widget()),
      fraVideo(widget(), "Video Settings"),
      lblPicture(fraVideo.widget(), "Between video sequences show this image file:"),
      txtPicture(fraVideo.widget()),
      cmdPicture(fraVideo.widget(), "Browse..."),
      cmdClearPicture(fraVideo.widget(), "Clear"),
      chkEnablePreview(fraVideo.widget(),
                       "Enable preview of video frames from the sequencer timeline"),
      cmdDone(widget(), "Save"),
      cmdCancel(widget(), "Cancel"),
      host_(std::move(host)),
      monitors_(monitors) {
  set_Caption("Video Playback Settings");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  // The video window stays on top; without this it would cover the dialog that moves it.
  set_TopMost(true);
  Move(0, 0, 6840, 5430);

  fraMonitors.Move(120, 120, 6600, 2160);
  lblMonitors.Move(150, 300, 6300, 285);
  lstMonitors.Move(150, 660, 6300, 1350);
  fraVideo.Move(120, 2400, 6600, 2220);
  lblPicture.Move(150, 300, 6300, 285);
  txtPicture.Move(150, 660, 4230, 315);
  txtPicture.set_Locked(true);
  cmdPicture.Move(4470, 645, 960, 345);
  cmdClearPicture.Move(5520, 645, 930, 345);
  chkEnablePreview.Move(150, 1260, 6300, 600);
  cmdDone.Move(4080, 4800, 1200, 420);
  cmdCancel.Move(5520, 4800, 1200, 420);

  cmdPicture.Click.Connect([this] { cmdPicture_Click(); });
  cmdClearPicture.Click.Connect([this] { cmdClearPicture_Click(); });
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  cmdCancel.Click.Connect([this] { cmdCancel_Click(); });
  cmdCancel.set_Cancel(true);
}

// Hands out the live settings, not a copy, so a change is seen by other users of the object before
// SaveParams runs.
vavoviruv::AppParameters& frmVideoSettings::Params() {
  return host_.params ? *host_.params : modParameters::Params();
}

// Chosen separately from Params: a host that gives params but no SaveParams still gets
// modParameters::SaveParameters.
void frmVideoSettings::SaveParams() {
  if (host_.SaveParams) {
    host_.SaveParams();
  } else {
    modParameters::SaveParameters();
  }
}

void frmVideoSettings::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  monitors_.EnumerateMonitors();
  lstMonitors.Clear();
  for (const auto& m : monitors_.Monitors()) {
    // Skipped monitors make line numbers and monitor indexes drift apart, hence the item data
    // below.
    if (m.Index() <= 0 || !m.Visible()) continue;
    const bool floating = m.Primary() && host_.program_kind != 2;
    lstMonitors.AddItem("Monitor " + std::to_string(m.Index()) + " (" + std::to_string(m.Width()) +
                        "x" + std::to_string(m.Height()) + ") " +
                        (floating ? "[floating window]" : "[full screen]"));
    lstMonitors.set_ItemData(lstMonitors.NewIndex(), m.Index());
  }
  const auto& p = Params();
  // The stored position is in twips, while the lookup takes pixels.
  int32_t under = monitors_.MonitorIndexFromPoint(p.AlternateMediaLeft / MMonitors::kTwipsPerPixel,
                                                  p.AlternateMediaTop / MMonitors::kTwipsPerPixel);
  // No monitor under the stored point falls back to monitor 1. If that one is not listed, the loop
  // below selects nothing.
  if (under == 0) under = 1;
  for (int32_t i = 0; i < lstMonitors.ListCount(); ++i) {
    if (lstMonitors.ItemData(i) == under) lstMonitors.set_ListIndex(i);
  }
  chkEnablePreview.set_Value(p.EnablePreviewFromTimeline ? 1 : 0);
  txtPicture.set_Text(Trimmed(p.VideoLogoImage));
}

void frmVideoSettings::cmdPicture_Click() {
  auto& p = Params();
  FileDialogRequest req;
  req.filter = "JPEG Files (*.jpg) |*.jpg";
  req.title = "Select Media File";
  std::string folder = p.PictureLocation;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  req.file_name = folder + "*.jpg";
  req.initial_dir = p.PictureLocation;
  const auto chosen = Dialogs().ShowOpen(req);
  // Getting the unchanged pattern back counts as no choice, just like a cancelled dialog or an
  // empty name.
  if (!chosen || chosen->empty() || *chosen == req.file_name) {
    Dialogs().MsgBox("Filename not specified!", vbOKOnly, {});
    return;
  }
  const std::string chosen_folder = modAudioCache::FolderOf(*chosen);
  if (chosen_folder != p.PictureLocation) {
    p.PictureLocation = chosen_folder;
    SaveParams();
  }
  // The whole name: "photo.jpeg" stays "photo.jpeg".
  txtPicture.set_Text(*chosen);
}

// Only the box is emptied; the stored picture stays until Save.
void frmVideoSettings::cmdClearPicture_Click() { txtPicture.set_Text(""); }

void frmVideoSettings::cmdDone_Click() {
  // The settings file keeps at most this much: a longer text would fail every later save.
  if (txtPicture.Text().size() > static_cast<size_t>(modParameters::kTextSize)) {
    Dialogs().MsgBox(
        "The picture's name is too long to be kept (at most 1,024 characters).  Please choose "
        "a shorter one.",
        vbOKOnly + vbExclamation, {});
    return;
  }
  // Reached only after the length check, so a refused Save leaves the parameters and the video
  // window as they were.
  auto& p = Params();
  p.EnablePreviewFromTimeline = chkEnablePreview.Value() == 1;
  p.VideoLogoImage = txtPicture.Text();
  SaveParams();
  const int32_t line = lstMonitors.ListIndex();
  if (line >= 0 && host_.video) {
    const MMonitors::CMonitor& m = monitors_.Monitor(lstMonitors.ItemData(line));
    frmVideo& v = *host_.video;
    // MoveTo gets the monitor's centre: left 1920 and width 1280 give x = 640 + 1920 = 2560.
    v.MoveTo(m.Rect().width / 2 + m.Rect().left, m.Rect().height / 2 + m.Rect().top);
    v.ForceRefreshNow();
    v.ReloadBackground();
  }
  Unload();
}

void frmVideoSettings::cmdCancel_Click() { Unload(); }

void frmVideoSettings::Form_QueryUnload(int16_t&, int16_t) { WaitKeysReleased(true); }
