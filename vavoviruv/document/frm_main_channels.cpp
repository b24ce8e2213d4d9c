// frmMain: the channel bar's mouse handling, its context menu and the channel commands.

#include <cmath>

#include <QApplication>

#include "platform/base/velkin_error.h"
#include "platform/forms/message_pump.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_main.h"

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;

using modErrorHandler::Guarded;

namespace {

// The vertical-resize pointer, shown while a channel is dragged along the bar; setting 0 brings
// the default pointer back.
constexpr int32_t kSizeNorthSouth = 7;

}  // namespace

void frmMain::ConnectChannelBar() {
  // The entries are added before the handlers are connected, because Connect works through the
  // pointers stored here. The order of the Add calls is the order in the menu.
  mnuNewChannel = &mnuChannelContext.Add("Add &New Channel");
  mnuAddController = &mnuChannelContext.Add("Add New Controller");
  mnuChannelContext.Add("-");
  mnuMoveChannel = &mnuChannelContext.Add("Move Channel");
  mnuMoveChannel->set_Visible(false);
  mnuDeleteChannel = &mnuChannelContext.Add("Delete Channel");
  mnuEraseChannel = &mnuChannelContext.Add("Erase Channel Events");
  mnuDrawLightsForChannel = &mnuChannelContext.Add("Draw Lights For Channel");
  mnuChannelContext.Add("-");
  mnuChannelContextImport = &mnuChannelContext.Add("Import Channels From File");
  mnuChannelContext.Add("-");
  mnuBulkChannelEditor = &mnuChannelContext.Add("Bulk Channel Editor");
  mnuChannelContext.Add("-");
  mnuChannelSettings = &mnuChannelContext.Add("Channel Properties");

  mnuNewChannel->Click.Connect([this] { mnuNewChannel_Click(); });
  mnuAddController->Click.Connect([this] { mnuAddController_Click(); });
  mnuMoveChannel->Click.Connect([this] { State.ChannelDragActive = true; });
  mnuDeleteChannel->Click.Connect([this] { DeleteChannel(State.ContextChannel, true); });
  mnuEraseChannel->Click.Connect([this] { mnuEraseChannel_Click(); });
  mnuDrawLightsForChannel->Click.Connect([this] { mnuDrawLightsForChannel_Click(); });
  mnuChannelContextImport->Click.Connect([this] { mnuImportChannels_Click(); });
  mnuBulkChannelEditor->Click.Connect([this] { mnuBulkChannelEditor_Click(); });
  mnuChannelSettings->Click.Connect([this] { mnuChannelSettings_Click(); });

  EDITOR_CHANNELBUTTONS->MouseDown.Connect([this](int16_t b, int16_t s, float x, float y) {
    EDITOR_CHANNELBUTTONS_MouseDown(b, s, x, y);
  });
  EDITOR_CHANNELBUTTONS->MouseMove.Connect([this](int16_t b, int16_t s, float x, float y) {
    EDITOR_CHANNELBUTTONS_MouseMove(b, s, x, y);
  });
  EDITOR_CHANNELBUTTONS->MouseUp.Connect([this](int16_t b, int16_t s, float x, float y) {
    EDITOR_CHANNELBUTTONS_MouseUp(b, s, x, y);
  });
  // The popup goes through a replaceable callback, so the menu can be handled without being shown;
  // MouseUp tests it for empty before calling.
  popup_menu = [](forms::MenuItem& menu) { forms::PopupMenu(menu); };
}

void frmMain::TrackChannelBarRow(float y) {
  // The row under the pointer, as the editor loop computes it for the grid.
  const int32_t shown = State.ChannelsShown > 0 ? State.ChannelsShown : 1;
  // With a bar height of 600 and 20 rows shown, a row is 30 high. At y = 95 the quotient is about
  // 3.17, so with FirstChannel 5 the pointer is on row 8. Division in double keeps the fraction
  // when the height is not a multiple of the row count.
  const double row_height = EDITOR_CHANNELBUTTONS->Height() / double(shown);
  // A bar without height has no rows; PointerRow then keeps its last value and the division below
  // is never by zero.
  if (row_height <= 0) return;
  // Floor, not truncation, sends a pointer just above the bar to the row before the first one;
  // truncation would count it as the first row. No upper limit is applied, so callers compare the
  // row with the channel bounds.
  State.PointerRow = State.FirstChannel + static_cast<int32_t>(std::floor(y / row_height));
}

void frmMain::EDITOR_CHANNELBUTTONS_MouseDown(int16_t button, int16_t, float, float y) {
  Guarded("Channel Buttons Mousedown", "frmMain.EDITOR_CHANNELBUTTONS_MouseDown", [&] {
    TrackChannelBarRow(y);
    if (State.InputEnabled && !State.InDrawingMode && button == forms::vbLeftButton) {
      State.ChannelDragActive = true;
      // The press may become a click or a drag. MouseUp decides by comparing its row with this
      // one.
      State.ChannelDragSource = State.PointerRow;
    }
  });
}

void frmMain::EDITOR_CHANNELBUTTONS_MouseMove(int16_t, int16_t, float, float y) {
  Guarded("Channel Buttons Mousemove", "frmMain.EDITOR_CHANNELBUTTONS_MouseMove", [&] {
    // Moves are ignored while another window of the program is active, such as a dialog. When no
    // window of the program is active, they still count.
    if (!widget()->isActiveWindow() && QApplication::activeWindow() != nullptr) return;
    TrackChannelBarRow(y);
    if (State.ChannelDragActive) {
      // The bar is redrawn only when the pointer enters another row, not on each move within one.
      if (State.PointerRow != State.ChannelBarHoverRow) {
        EDITOR_CHANNELBUTTONS->set_MousePointer(kSizeNorthSouth);
        State.ChannelDragTarget = State.ChannelBarHoverRow = State.PointerRow;
        RefreshChannelButtons(false);
      }
    } else {
      EDITOR_CHANNELBUTTONS->set_MousePointer(0);
      if (State.PointerRow != State.ChannelBarHoverRow) {
        State.ChannelBarHoverRow = State.PointerRow;
        RefreshChannelButtons(false);
      }
    }
  });
}

void frmMain::EDITOR_CHANNELBUTTONS_MouseUp(int16_t button, int16_t, float, float y) {
  Guarded("Channel Buttons Mouseup", "frmMain.EDITOR_CHANNELBUTTONS_MouseUp", [&] {
    TrackChannelBarRow(y);
    // The highest channel index. The bar can show rows below the last channel, so a row is
    // compared with this before it is used as a channel.
    const int32_t bound = current_file_->Channels()->GetBounds();
    // In drawing mode a left click chooses the channel whose lights are drawn. Other buttons do
    // nothing, and the return skips dragging, the menu and the redraw at the end.
    if (State.InDrawingMode) {
      if (button == forms::vbLeftButton) {
        State.ChannelDragActive = false;
        if (State.PointerRow <= bound) {
          State.ContextChannel = State.PointerRow;
          PickDrawingChannel(State.PointerRow);
          State.ToolMode = 0;
        }
      }
      return;
    }
    if (State.InputEnabled) {
      // Released on the row where it was pressed, the button counts as a click and opens the
      // channel's options; on another row it counts as a drag and moves the channel.
      if (button == forms::vbLeftButton && State.PointerRow == State.ChannelDragSource) {
        EDITOR_CHANNELBUTTONS->set_MousePointer(0);
        if (State.PointerRow <= bound) ShowChannelOptions(true);
      } else if (button == forms::vbLeftButton && State.ChannelDragSource > 0) {
        // Input is off during the move and the pause after it, so a press handled in that time
        // cannot start a second drag.
        State.InputEnabled = false;
        MoveChannel(State.ChannelDragSource,
                    doc::DragDestination(State.ChannelDragSource, State.PointerRow));
        forms::Sleep(200);
        State.InputEnabled = true;
      } else if (button == forms::vbRightButton) {
        State.ChannelDragActive = false;
        // The menu commands read ContextChannel when they run, so it is set before the menu opens.
        State.ContextChannel = doc::ContextChannelFor(*current_file_, State.PointerRow);
        if (popup_menu) popup_menu(mnuChannelContext);
      }
    }
    State.ChannelDragActive = false;
    State.ChannelDragTarget = 0;
    RefreshChannelButtons(false);
  });
}

void frmMain::MoveChannel(int32_t src_index, int32_t dest_index) {
  Guarded("Move Channel", "frmMain.MoveChannel", [&] {
    // The edit count and the redraw depend on the result, so a move that changes nothing does not
    // mark the document as edited.
    if (doc::MoveChannel(*current_file_, src_index, dest_index)) {
      ++State.EditCounter;  // a reordered bar is an edit worth saving
      RefreshGrid(-1, false);
      tmrRefreshGrid.set_Enabled(true);
    }
  });
}

void frmMain::DeleteChannel(int32_t index, bool confirm) {
  Guarded("Delete Channel", "frmMain.DeleteChannel", [&] {
    // Valid channels run from 1 to the bound. The test comes before the question, so the user is
    // not asked about a row that holds no channel.
    if (index > current_file_->Channels()->GetBounds() || index < 1) return;
    if (confirm &&
        forms::MsgBox("Warning: Deleting this channel will also remove all lighting events for "
                      "this channel!  Are you sure you want to delete this channel?",
                      forms::vbYesNo, "Confirm Delete") != forms::vbYes) {
      return;
    }
    // From the menu it is an edit of its own: Undo brings back this channel, not the state
    // before some earlier edit. A cancelled new channel falls back on its add's snapshot.
    if (confirm) SaveUndo(true);
    // The snapshot above must precede this call, or Undo would restore a list already without the
    // channel.
    if (doc::DeleteChannel(*current_file_, index)) {
      ++State.EditCounter;  // so closing asks to save
      RefreshGrid(-1, false);
    }
  });
}

void frmMain::CheckFixChannels() {
  Guarded("Check/Fix Channels", "frmMain.CheckFixChannels", [&] {
    // A copy of the caption, since the label is overwritten next. It is put back on success and on
    // failure alike.
    const std::string kept = lblSubStatus->Caption();
    lblSubStatus->set_Caption("Validating Data");
    try {
      doc::CheckFixChannels(*current_file_);
    } catch (...) {
      lblSubStatus->set_Caption(kept);
      // Rethrown so that Guarded still handles the error; this catch only restores the label.
      throw;
    }
    lblSubStatus->set_Caption(kept);
  });
}

void frmMain::EnableEditorLoop(bool on) { Timer1.set_Enabled(on); }

void frmMain::mnuNewChannel_Click() {
  Guarded("New Channel", "frmMain.mnuNewChannel_Click", [&] {
    // The editor loop stands still while the channel list changes. Each return below switches it
    // on again, and a new one must do the same.
    EnableEditorLoop(false);
    // Events already queued are handled now, before the list is searched and changed.
    forms::DoEvents();
    // A "New Channel" not named yet is the one the user is adding: its options open again, with
    // no snapshot, so Redo keeps what it had.
    const int32_t pending = doc::PendingNewChannel(*current_file_);
    // A negative result means that no unnamed channel is waiting, and a new one is added below.
    if (pending >= 0) {
      State.ChannelOptionsIndex = pending;
      RefreshGrid(-1, false);
      ShowChannelOptions(false);
      EnableEditorLoop(true);
      return;
    }
    // Taken before the add, so the snapshot holds the list without the new channel.
    SaveUndo(true);
    const int32_t index = doc::AddNewChannel(*current_file_, State.ContextChannel);
    // A negative index means no channel was added, so there is nothing to show options for.
    if (index < 0) {
      EnableEditorLoop(true);
      return;
    }
    State.ChannelOptionsIndex = State.ContextChannel;
    RefreshGrid(-1, false);
    // The dialog is modeless, so this returns at once and the editor loop runs again while the
    // options are open.
    ShowChannelOptions(false);
    EnableEditorLoop(true);
  });
}

void frmMain::mnuEraseChannel_Click() {
  Guarded("Erase Channel", "frmMain.mnuEraseChannel_Click", [&] {
    const int32_t channel = State.ContextChannel;
    if (forms::MsgBox("You are about to erase all events for this channel.  Are you sure?",
                      forms::vbYesNo, "Erase Channel Events") == forms::vbYes &&
        channel >= 1 && channel <= current_file_->Channels()->GetBounds()) {
      SaveUndo(true);
      auto& channels = *current_file_->Channels();
      // Events are removed by network, device and channel number, not by position in the list, so
      // the three are read out first.
      const int32_t n = channels.Network(channel), d = channels.Device(channel),
                    c = channels.Channel(channel);
      // Automatic refresh is off while events are removed and put back; the single bookmark
      // Refresh below covers the whole change.
      current_file_->AutoRefresh = false;
      current_file_->Events()->RemoveGroup(n, d, c);
      // The channel gets its events at -1 and at the last snap point back.
      doc::CheckFixChannel(*current_file_, channel);
      // This follows the repair, so the bookmarks are refreshed from the final set of events.
      current_file_->Bookmark()->Refresh(channels, *current_file_->Events());
      current_file_->AutoRefresh = true;
      ++State.EditCounter;
    }
    // Outside the condition: the grid is refreshed even when the user answers No.
    tmrRefreshGrid.set_Enabled(true);
  });
}

void frmMain::mnuChannelSettings_Click() {
  EDITOR_CHANNELBUTTONS->set_MousePointer(0);
  if (State.ContextChannel <= current_file_->Channels()->GetBounds()) {
    // Set before the dialog is built, because the dialog receives State. A row below the last
    // channel opens nothing.
    State.ChannelOptionsIndex = State.ContextChannel;
    ShowChannelOptions(true);
  }
}
