/*
 * Shows the playback settings in three framed groups and writes them back in one step. Form_Load
 * copies the host's AppParameters into the controls, which then hold the edits until cmdDone_Click
 * copies them back and saves. The four lists go through the plain functions of playback_settings,
 * so the text a user picks is also the text that gets parsed. Closing in another way passes
 * Form_QueryUnload, which writes no setting. The standby check box governs the playlist field and
 * its two buttons, one to browse for a playlist and one to build a new one.
 */
#include "vavoviruv/shell_forms/frm_playback_preferences.h"

#include <QWidget>
#include <string>
#include <utility>

#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/common/settings_store.h"
#include "vavoviruv/shell_forms/frm_create_playlist.h"
#include "vavoviruv/shell_forms/playback_settings.h"
#include "vavoviruv/shell_forms/shell_pictures.h"

namespace vavoviruv {

using namespace velkin::forms;

namespace {
// The high bit marks a system colour chosen by index rather than an RGB value. It also puts the
// literal above INT32_MAX, hence the cast.
constexpr int32_t kWindowColour = static_cast<int32_t>(0x80000005);
constexpr int32_t kButtonFaceColour = static_cast<int32_t>(0x8000000F);

const char kEmberletText[] =
    "Create a \"Safe Haven\" for emberlet in the D0 thru DF range.  This option will redirect "
    "intensities between 7% and 13% and will alter some ramp timings in order to work around "
    "some Emberlet issues.  Use this only if you use Emberlet. ";
const char kMonitorNote[] =
    "Using too high resolution and/or FPS (frames per second) will result in a less accurate "
    "playback preview, particularly if sending to both the screen and the lights at the same "
    "time.  Adjust cautiously.  Default is 640x480 30FPS.  Depending on  your system specs, you "
    "may wish to adjust these values higher or lower.";

// Clears first because Form_Load can run again on the same form; otherwise the entries would
// double.
void Fill(ComboBox& list, const std::vector<std::string>& entries) {
  list.Clear();
  for (const std::string& e : entries) list.AddItem(e);
}

// A bare check box with its own label beside it; a click on the label toggles the box too.
void PairLabel(CheckBox& box, Label& label) {
  // The lambda keeps a reference to the box, so the box must outlive the label. The header
  // declares each box before its label, and members are destroyed in reverse order, so the label
  // goes first. A disabled box ignores the click.
  label.Click.Connect([&box] {
    if (box.Enabled()) box.set_Value(box.Value() == 0 ? 1 : 0);
  });
}
}  // namespace

// Members are built in the order the header declares them, not in the order of this list. A frame
// must be declared before its controls, since they take its widget as their parent.
frmPlaybackPreferences::frmPlaybackPreferences(ShellDialogHost host)
    : fraLights(widget(), "Playback To Lights"),
      lblFrameSize(fraLights.widget(), "Frame Size:"),
      cboFrameSize(fraLights.widget()),
      lblFrameOffset(fraLights.widget(), "Frame Offset:"),
      cboFrameOffset(fraLights.widget()),
      chkEmberletHaven(fraLights.widget()),
      lblEmberletHaven(fraLights.widget(), kEmberletText),
      chkCPURelief(fraLights.widget()),
      lblCPURelief(fraLights.widget(), "Use CPU Relief algorithm to reduce CPU usage"),
      fraMonitor(widget(), "Monitor Preview"),
      lblPlaybackResolution(fraMonitor.widget(), "Playback Resolution:"),
      cboPlaybackResolution(fraMonitor.widget()),
      lblFPS(fraMonitor.widget(), "FPS:"),
      cboFPS(fraMonitor.widget()),
      lblMonitorNote(fraMonitor.widget(), kMonitorNote),
      fraScheduler(widget(), "Scheduler Behavior"),
      chkSchedulerAutoStart(fraScheduler.widget()),
      lblSchedulerAutoStart(fraScheduler.widget(),
                            "Automatically start scheduled programs when scheduler is opened"),
      chkStandbyPlaylist(fraScheduler.widget()),
      lblStandbyPlaylist(fraScheduler.widget(),
                         "Play music from playlist file / URL when show is not running:"),
      txtPlaylist(fraScheduler.widget()),
      cmdFindPlaylist(fraScheduler.widget()),
      cmdCreatePlaylist(fraScheduler.widget(), "Create Playlist From Folders"),
      lblEndOfShow(fraScheduler.widget(), "End of Show Behavior:"),
      optShowAsGroup([this] { return std::make_unique<OptionButton>(fraScheduler.widget()); }),
      cmdDone(widget(), "Done"),
      host_(std::move(host)) {
  set_Caption("Playback Settings");
  set_BorderStyle(vbFixedDialog);
  Move(0, 0, 9000, 8700);
  // Over the window that opened it, as the other dialogs: at the screen's corner it covered the
  // editor's palette.
  set_StartUpPosition(vbStartUpOwner);

  // Positions inside a frame count from that frame, while the frames themselves stack down the
  // form 60 apart: 60 + 2460 + 60 = 2580, then 2580 + 1980 + 60 = 4620. A change to one frame's
  // height means moving those below it and the Done button.
  fraLights.Move(120, 60, 8760, 2460);
  lblFrameSize.Move(240, 330, 1200, 255);
  cboFrameSize.Move(1440, 270, 1080, 315);
  lblFrameOffset.Move(2880, 330, 1500, 255);
  cboFrameOffset.Move(4380, 270, 900, 315);
  chkEmberletHaven.Move(240, 810, 255, 255);
  lblEmberletHaven.Move(600, 780, 7920, 930);
  chkCPURelief.Move(240, 1890, 255, 255);
  lblCPURelief.Move(600, 1860, 7920, 255);

  fraMonitor.Move(120, 2580, 8760, 1980);
  lblPlaybackResolution.Move(240, 330, 2220, 255);
  cboPlaybackResolution.Move(2460, 270, 2160, 315);
  lblFPS.Move(4920, 330, 540, 255);
  cboFPS.Move(5460, 270, 900, 315);
  lblMonitorNote.Move(240, 780, 8280, 1080);

  fraScheduler.Move(120, 4620, 8760, 3360);
  chkSchedulerAutoStart.Move(240, 330, 255, 255);
  lblSchedulerAutoStart.Move(600, 300, 7920, 255);
  chkStandbyPlaylist.Move(240, 690, 255, 255);
  lblStandbyPlaylist.Move(600, 660, 7920, 255);
  txtPlaylist.Move(600, 1020, 7380, 315);
  cmdFindPlaylist.Move(8040, 1005, 480, 345);
  // The picture is drawn on kPictureMask, so the same colour must be set as the mask and masking
  // switched on, or a grey block would surround the folder.
  cmdFindPlaylist.set_Picture(FolderPicture());
  cmdFindPlaylist.set_MaskColor(kPictureMask);
  cmdFindPlaylist.set_UseMaskColor(true);
  cmdFindPlaylist.set_ToolTipText("Browse for a playlist file");
  cmdCreatePlaylist.Move(600, 1470, 3000, 375);
  lblEndOfShow.Move(240, 2070, 3000, 255);
  // The index carries the meaning: 0 finishes the song, 1 the whole playlist. Form_Load and
  // cmdDone_Click rely on that order, and an element must be added before it is addressed.
  optShowAsGroup.AddDesignElement(0).Move(600, 2370, 7920, 285);
  optShowAsGroup(0).set_Caption("At show end time finish current song and then close show");
  optShowAsGroup.AddDesignElement(1).Move(600, 2700, 7920, 285);
  optShowAsGroup(1).set_Caption("At show end time finish entire playlist then close show");

  cmdDone.Move(7560, 8130, 1320, 420);

  // Matches a cleared standby box; Form_Load brings these into line with the stored setting later.
  txtPlaylist.set_Enabled(false);
  cmdFindPlaylist.set_Enabled(false);
  cmdCreatePlaylist.set_Enabled(false);
  txtPlaylist.set_BackColor(kButtonFaceColour);

  PairLabel(chkEmberletHaven, lblEmberletHaven);
  PairLabel(chkCPURelief, lblCPURelief);
  PairLabel(chkSchedulerAutoStart, lblSchedulerAutoStart);
  PairLabel(chkStandbyPlaylist, lblStandbyPlaylist);
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  // Only Done keeps the settings: Esc leaves them as the close box does.
  set_EscapeCloses(true);
  chkStandbyPlaylist.Click.Connect([this] { chkStandbyPlaylist_Click(); });
  cmdFindPlaylist.Click.Connect([this] { cmdFindPlaylist_Click(); });
  cmdCreatePlaylist.Click.Connect([this] { cmdCreatePlaylist_Click(); });
}

frmPlaybackPreferences::~frmPlaybackPreferences() = default;

void frmPlaybackPreferences::SelectListEntry(ComboBox& list, const std::string& value) {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < list.ListCount(); ++i) entries.push_back(list.List(i));
  // The qualification matters: the bare name would find this member, which hides the free function
  // in the namespace.
  const int32_t index = vavoviruv::SelectListEntry(entries, value);
  // Only an empty list gives -1, and its selection is then left alone.
  if (index >= 0) list.set_ListIndex(index);
}

void frmPlaybackPreferences::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  const AppParameters& p = host_.Params();
  // The lists are filled before anything is selected, since the lookup searches the entries
  // already in the control.
  Fill(cboFrameSize, FrameSizeEntries());
  Fill(cboFrameOffset, FrameOffsetEntries());
  Fill(cboPlaybackResolution, ResolutionEntries());
  Fill(cboFPS, FpsEntries());

  // A stored value that its list lacks shows as the last entry, and Done then stores that entry. A
  // frame size of 600, for instance, appears as 3072.
  const ListTexts texts = ListTextsFromSettings(p);
  SelectListEntry(cboFrameSize, texts.frame_size);
  SelectListEntry(cboFrameOffset, texts.frame_offset);
  SelectListEntry(cboPlaybackResolution, texts.resolution);
  SelectListEntry(cboFPS, texts.fps);

  chkSchedulerAutoStart.set_Value(p.QuintaraAutoStart ? 1 : 0);
  chkEmberletHaven.set_Value(p.EmberletHaven ? 1 : 0);
  // The check box has no setting of its own: an empty playlist text means that standby music is
  // off.
  if (p.StandbyPlaylist.empty()) {
    txtPlaylist.set_Text("");
    chkStandbyPlaylist.set_Value(0);
  } else {
    chkStandbyPlaylist.set_Value(1);
    txtPlaylist.set_Text(p.StandbyPlaylist);
  }
  // Each showing starts from the settings, also after an earlier showing left the box checked.
  chkStandbyPlaylist_Click();
  // Both buttons are set explicitly, so exactly one is asked to be on, whatever an earlier showing
  // left.
  optShowAsGroup(1).set_Value(p.QuintaraShowAsGroup);
  optShowAsGroup(0).set_Value(!p.QuintaraShowAsGroup);
  chkCPURelief.set_Value(p.CPURelief ? 1 : 0);
}

void frmPlaybackPreferences::cmdDone_Click() {
  // A cleared box stores an empty playlist, even if a path still stands in the disabled field.
  std::string playlist = chkStandbyPlaylist.Value() != 0 ? txtPlaylist.Text() : std::string();
  // The settings file keeps at most this much: a longer text would fail every later save.
  if (playlist.size() > static_cast<size_t>(modParameters::kTextSize)) {
    velkin::forms::MsgBox(
        "The standby playlist's location is too long to be kept (at most 1,024 characters).  "
        "Please choose a shorter one.",
        velkin::forms::vbOKOnly + velkin::forms::vbExclamation);
    // Leaves before any setting is touched, so the window stays open with the edits intact.
    return;
  }
  AppParameters& p = host_.Params();
  StoreListTexts(
      {cboFrameSize.Text(), cboFrameOffset.Text(), cboPlaybackResolution.Text(), cboFPS.Text()}, p);
  p.QuintaraAutoStart = chkSchedulerAutoStart.Value() != 0;
  p.EmberletHaven = chkEmberletHaven.Value() != 0;
  p.StandbyPlaylist = std::move(playlist);
  // Reading button 0 is enough, as the two options exclude each other.
  p.QuintaraShowAsGroup = !optShowAsGroup(0).Value();
  p.CPURelief = chkCPURelief.Value() != 0;
  // Saving comes after the last field is assigned, so what is written holds the complete set of
  // edits.
  host_.Save();
  Hide();
  Unload();
}

// Leaves `cancel` as it was passed in, so this handler does not itself refuse the close.
void frmPlaybackPreferences::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  (void)cancel;
  (void)unload_mode;
  Hide();
  WaitKeysReleased(true);
}

// Takes the state from the box rather than from the event, so Form_Load can call it directly too.
// The path text is kept while the box is off and is there again when it is switched back on.
void frmPlaybackPreferences::chkStandbyPlaylist_Click() {
  const bool on = chkStandbyPlaylist.Value() != 0;
  txtPlaylist.set_Enabled(on);
  cmdFindPlaylist.set_Enabled(on);
  cmdCreatePlaylist.set_Enabled(on);
  txtPlaylist.set_BackColor(on ? kWindowColour : kButtonFaceColour);
}

void frmPlaybackPreferences::cmdFindPlaylist_Click() {
  // The music folder serves as the starting name and also as the marker for "nothing chosen" in
  // the comparison below.
  const std::string music = modTypes::MyMusicFolder().string();
  oPlaylistDialog.FileName = music;
  // The dialog is a member and outlives one browse, so the filter of the previous use is removed
  // first.
  oPlaylistDialog.Filter.clear();
  modTypes::AddDialogFilter(oPlaylistDialog.Filter, "asx");
  modTypes::AddDialogFilter(oPlaylistDialog.Filter, "wpl");
  oPlaylistDialog.ShowOpen();
  Sleep(100);
  DoEvents();
  const std::string chosen = modTypes::CutPathAfter(oPlaylistDialog.FileName, "");
  if (chosen == music) return;
  // A name that does not exist as a file leaves the field unchanged.
  if (modTypes::FileExists(chosen)) txtPlaylist.set_Text(chosen);
}

void frmPlaybackPreferences::cmdCreatePlaylist_Click() {
  // The callback puts the new playlist's path into the field only; it becomes a setting when Done
  // is pressed. It captures this form, which is also the owner of the modal window.
  frmCreatePlaylist maker(host_, [this](const std::string& file) { txtPlaylist.set_Text(file); });
  maker.Show(vbModal, this);
}

}  // namespace vavoviruv
