/*
 * Gathers folders from a drive and directory picker and turns them into an ASX playlist. Adding a
 * folder scans it and puts the paths found in both List1 and folders_, which must change together.
 * Generate collects the media files of the listed folders, builds the text in memory, asks for a
 * file name, writes the file and passes its name to the callback. Long steps report through
 * Status, which pumps messages, so the four button handlers first check busy_.
 */
#include "vavoviruv/shell_forms/frm_create_playlist.h"

#include <QFont>
#include <QWidget>

#include "platform/base/velkin_error.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/mouse_pointer.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/shell_forms/playlist_maker.h"
#include "vavoviruv/shell_forms/shell_pictures.h"

namespace vavoviruv {

using namespace velkin::forms;

namespace {
// The hourglass for the length of one long step, whatever way it ends.
class BusyPointer {
 public:
  explicit BusyPointer(bool& busy) : busy_(busy) {
    busy_ = true;
    SetScreenMousePointer(vbHourglass);
  }
  ~BusyPointer() {
    SetScreenMousePointer(vbDefault);
    busy_ = false;
  }
  // A copy's destructor would clear the flag and the hourglass while the step still runs.
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  bool& busy_;
};

void PictureButton(CommandButton& b, bool right, const char* tip) {
  b.set_Picture(ArrowPicture(right));
  b.set_MaskColor(kPictureMask);
  b.set_UseMaskColor(true);
  b.set_ToolTipText(tip);
}
}  // namespace

frmCreatePlaylist::frmCreatePlaylist(ShellDialogHost host,
                                     std::function<void(const std::string&)> written)
    : Drive1(widget()),
      Dir1(widget()),
      cdmAdd(widget()),
      cmdRemove(widget()),
      List1(widget()),
      lblStatus(widget(), "Ready for folder selection"),
      cmdClear(widget(), "Clear Playlist"),
      cmdGenerate(widget(), "Generate Playlist File"),
      host_(std::move(host)),
      written_(std::move(written)) {
  set_Caption("Create Playlist From Folders");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 9600, 5460);

  Drive1.Move(120, 120, 3720, 315);
  Dir1.Move(120, 510, 3720, 3900);
  cdmAdd.Move(3960, 1830, 630, 450);
  PictureButton(cdmAdd, true, "Add this folder and the folders below it");
  cmdRemove.Move(3960, 2430, 630, 450);
  PictureButton(cmdRemove, false, "Remove the selected folder");
  List1.Move(4710, 120, 4770, 4290);
  QFont narrow("Arial Narrow");
  narrow.setPointSizeF(8.25);
  List1.widget()->setFont(narrow);
  lblStatus.Move(120, 4530, 9360, 285);
  cmdClear.Move(4710, 4920, 2220, 420);
  cmdGenerate.Move(7050, 4920, 2430, 420);

  Drive1.Change.Connect([this] { Drive1_Change(); });
  cdmAdd.Click.Connect([this] { cdmAdd_Click(); });
  cmdRemove.Click.Connect([this] { cmdRemove_Click(); });
  cmdClear.Click.Connect([this] { cmdClear_Click(); });
  cmdGenerate.Click.Connect([this] { cmdGenerate_Click(); });
}

void frmCreatePlaylist::Form_Load() {
  if (host_.main_window) widget()->setWindowIcon(host_.main_window->widget()->windowIcon());
  CentreOnScreen();
  folders_.clear();
  List1.Clear();
  const std::string music = modTypes::MyMusicFolder().string();
  // The drive comes before the path: a drive change sends Dir1 to Drive1.Drive() through
  // Drive1_Change, and the next line then puts it on the music folder.
  Drive1.set_Drive(music);
  Dir1.set_Path(music);
}

// Pumping messages lets the label repaint in the middle of a long step, but it also lets clicks
// through; busy_ makes the buttons ignore them.
void frmCreatePlaylist::Status(const std::string& text) {
  lblStatus.set_Caption(text);
  DoEvents();
}

void frmCreatePlaylist::Drive1_Change() { Dir1.set_Path(Drive1.Drive()); }

void frmCreatePlaylist::cdmAdd_Click() {
  if (busy_) return;
  int32_t count = 0;
  {
    BusyPointer busy(busy_);
    std::vector<std::string> found;
    ScanFolder(found, count, Dir1.Path(), [this](const std::string& s) { Status(s); });
    for (const std::string& folder : found) {
      // The set decides: insert reports false for a path it holds already, and then no second row
      // is added.
      if (folders_.insert(folder).second) List1.AddItem(folder);
    }
  }
  // The number comes from the scan; folders refused as duplicates are not taken off it.
  lblStatus.set_Caption("Found " + std::to_string(count) + " folder(s) containing media files.");
}

void frmCreatePlaylist::cmdRemove_Click() {
  if (busy_) return;
  // The index is -1 when no row is selected.
  const int32_t index = List1.ListIndex();
  if (index < 0) return;
  // The path is read from the row, so the set is changed before the row goes. Left in the set, the
  // folder could not be added again.
  folders_.erase(List1.List(index));
  List1.RemoveItem(index);
}

void frmCreatePlaylist::cmdClear_Click() {
  if (busy_) return;
  // An empty list is cleared without asking.
  if (List1.ListCount() > 0 &&
      MsgBox("This will remove all folders from your playlist.  Are you sure?", vbYesNo,
             "Clear Playlist") == vbNo) {
    return;
  }
  folders_.clear();
  List1.Clear();
  lblStatus.set_Caption("Playlist cleared.");
}

void frmCreatePlaylist::cmdGenerate_Click() {
  if (busy_) return;
  // Declared outside the block, so the text survives it. The block ends before the save dialog
  // opens, which gives back the normal pointer and clears busy_.
  std::string text;
  {
    BusyPointer busy(busy_);
    Status("Generating Playlist");
    std::vector<std::string> folders;
    // Reading List1 keeps the order on screen; folders_ would give the paths sorted.
    for (int32_t i = 0; i < List1.ListCount(); ++i) folders.push_back(List1.List(i));
    const std::vector<std::string> files =
        CollectMediaFiles(folders, [this](const std::string& s) { Status(s); });
    Status("Creating XML Data");
    text = AsxText(files);
    lblStatus.set_Caption("Saving Playlist File");
  }

  const std::string music = modTypes::MyMusicFolder().string();
  oPlaylistOutput.FileName = music;
  oPlaylistOutput.Filter = "*.asx (*.asx)|*.asx";
  oPlaylistOutput.ShowSave();
  // The dialog starts with the music folder as its name. If that is unchanged afterwards, no file
  // was chosen: nothing is written and the form closes.
  if (oPlaylistOutput.FileName != music) {
    const std::string file = PlaylistFileName(oPlaylistOutput.FileName);
    try {
      WritePlaylist(file, text);
    } catch (const velkin::VelkinError& e) {
      // The folders stay listed, so the user can save somewhere else.
      lblStatus.set_Caption("The playlist was not saved.");
      MsgBox("The playlist could not be saved as \"" + file + "\": " + e.description(),
             vbExclamation, "Create Playlist From Folders");
      return;
    }
    // Reached after a successful write alone; an empty callback is allowed.
    if (written_) written_(file);
  }
  Unload();
}

}  // namespace vavoviruv
