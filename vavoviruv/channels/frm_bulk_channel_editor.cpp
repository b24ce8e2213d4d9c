/*
 * Edits all channels in a drawn grid, with one text box and one combo box that are moved over the
 * current cell. Input handlers write into the model's records or change grid_, which holds the
 * first visible row and the edit cell, and then ask for a redraw. The timer turns that request
 * into DrawGrid, which paints the rows and lets PlaceEditor fill and show the right control. Two
 * flags, placing_editor_ and ignore_scroll_change_, keep the form's own updates from being taken
 * for user input. Save hands the records to the model.
 */
#include "vavoviruv/channels/frm_bulk_channel_editor.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QWidget>

#include "data_model/file.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/channels/frm_channel_options.h"

namespace vavoviruv::channels {

using namespace velkin::forms;

namespace {
constexpr int32_t kHourglass = 11;
}

// Tab, Shift+Tab and Escape reach the grid before Qt moves the focus or the list closes.
class frmBulkChannelEditor::KeyFilter : public QObject {
 public:
  explicit KeyFilter(frmBulkChannelEditor& form) : form_(form) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // Shift+Tab can arrive as Backtab or as Tab with the shift flag, so both count as backward.
      form_.TabKey(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    // Esc puts an edited cell back; on a cell as stored it goes on to the form, as Cancel.
    if (key->key() == Qt::Key_Escape) return form_.EscapeKey();
    return false;
  }

 private:
  frmBulkChannelEditor& form_;
};

frmBulkChannelEditor::frmBulkChannelEditor(EditorState& state, ChannelConfigHost& host,
                                           DialogService& dialogs)
    : frmChannelSettingsLOR1(widget(), ""),
      pbxDataHeader(frmChannelSettingsLOR1.widget(), 0),
      DataArea(frmChannelSettingsLOR1.widget(), 0),
      txtTextBox(DataArea.widget()),
      cboComboBox(DataArea.widget()),
      scrChannels(frmChannelSettingsLOR1.widget(), true),
      cmdSave(widget(), "Save"),
      cmdCancel(widget(), "Cancel"),
      host_(host),
      model_(state, host, dialogs),
      keys_(std::make_unique<KeyFilter>(*this)) {
  set_Caption("Bulk Channel Editor");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 9450, 6105);
  frmChannelSettingsLOR1.Move(120, 60, 9210, 5400);
  pbxDataHeader.Move(60, 120, kGridWidth, kHeaderHeight);
  pbxDataHeader.set_BackColor(kHeaderBack);
  DataArea.Move(60, 120 + kHeaderHeight, kGridWidth, kDataHeight);
  DataArea.set_BackColor(kWhite);
  scrChannels.Move(60 + kGridWidth, 120 + kHeaderHeight, 255, kDataHeight);
  auto& header = pbxDataHeader.surface();
  header.set_FontName("Arial");
  // A little under the designed 8.25 points, so "CHAN" and "Old N/D/C" fit their cells whole.
  header.set_FontSize(7.5);
  header.set_FontBold(true);
  auto& area = DataArea.surface();
  area.set_FontName("Arial");
  area.set_FontSize(6.75);
  // The surface draws glyphs without smoothing; at this size a regular "1" loses its stem.
  area.set_FontBold(true);
  area.set_AutoRedraw(true);
  QFont small("Arial");
  small.setPointSizeF(6.75);
  txtTextBox.widget()->setFont(small);
  cboComboBox.widget()->setFont(small);
  txtTextBox.set_Visible(false);
  cboComboBox.set_Visible(false);
  txtTextBox.widget()->installEventFilter(keys_.get());
  cboComboBox.widget()->installEventFilter(keys_.get());

  cmdSave.Move(6600, 5580, 1275, 405);
  cmdCancel.Move(8040, 5580, 1275, 405);
  pbrBCE = std::make_unique<ProgressBar>(widget(), 6240, 255);
  pbrBCE->Move(120, 5655, 6240, 255);
  pbrBCE->set_Visible(false);

  DataArea.MouseUp.Connect([this](int16_t, int16_t, float x, float y) { DataArea_MouseUp(x, y); });
  scrChannels.Change.Connect([this] { scrChannels_Change(); });
  txtTextBox.Change.Connect([this] { txtTextBox_Change(); });
  cboComboBox.Click.Connect([this] { cboComboBox_Click(); });
  tmrRefreshDataArea.Tick.Connect([this] { tmrRefreshDataArea_Timer(); });
  cmdSave.Click.Connect([this] { cmdSave_Click(); });
  cmdCancel.Click.Connect([this] { cmdCancel_Click(); });
  cmdCancel.set_Cancel(true);  // Esc in a cell puts the cell back first (KeyFilter)
}

// Detaches the filter while the form is still whole, so no late key event reaches TabKey or
// EscapeKey during the destruction of the members.
frmBulkChannelEditor::~frmBulkChannelEditor() {
  txtTextBox.widget()->removeEventFilter(keys_.get());
  cboComboBox.widget()->removeEventFilter(keys_.get());
}

void frmBulkChannelEditor::Form_Load() {
  CentreOnScreen();
  grid_ = GridState{};
  const int32_t first = model_.Load();
  const int32_t last = std::max(model_.LastRow(), 1);
  // Setting the range can move the bar's value, and a Change from that would write a wrong
  // FirstRow and request a redraw.
  ignore_scroll_change_ = true;
  scrChannels.set_Min(1);
  scrChannels.set_Max(last);
  scrChannels.set_LargeChange(std::max(VisibleRows(), 1));
  ignore_scroll_change_ = false;
  grid_.FirstRow = first;
  DrawGrid(true);  // sets the scroll bar to the first row
}

// Whole rows only; the division drops a partly visible one.
int32_t frmBulkChannelEditor::VisibleRows() const { return DataArea.Height() / kRowHeight; }

// Drawing waits for the timer, so several requests before one tick cost a single DrawGrid, and the
// cell editor is not hidden and refilled inside its own event. The flag of the last request
// counts.
void frmBulkChannelEditor::RequestRedraw(bool view_scrolled) {
  pending_scrolled_ = view_scrolled;
  tmrRefreshDataArea.set_Enabled(true);
}

void frmBulkChannelEditor::tmrRefreshDataArea_Timer() {
  const bool scrolled = pending_scrolled_;
  pending_scrolled_ = false;
  DrawGrid(scrolled);
}

// FollowEditCell has to run before DrawRows, PlaceEditor and the scroll bar update, since all
// three use the FirstRow it leaves. Turning the timer off here makes it fire once for each request
// instead of repeating.
void frmBulkChannelEditor::DrawGrid(bool view_scrolled) {
  txtTextBox.set_Visible(false);
  cboComboBox.set_Visible(false);
  // A colour cell tints the text box; without this, the next name cell would keep the tint.
  txtTextBox.set_BackColor(kWhite);
  DrawHeader(pbxDataHeader.surface());
  pbxDataHeader.Refresh();
  const int32_t last = model_.LastRow();
  const int32_t visible = VisibleRows();
  FollowEditCell(grid_, last, visible, view_scrolled);
  DrawRows(DataArea.surface(), model_.Rows(), grid_, visible);
  DataArea.Refresh();
  tmrRefreshDataArea.set_Enabled(false);
  // With first row 5 and 10 visible rows, the editor appears for rows 5 to 14. A cell scrolled out
  // of view gets none.
  if (last >= 1 && grid_.EditRow >= grid_.FirstRow && grid_.EditRow < grid_.FirstRow + visible) {
    PlaceEditor();
  }
  if (scrChannels.Value() != grid_.FirstRow && grid_.FirstRow >= scrChannels.Min() &&
      grid_.FirstRow <= scrChannels.Max()) {
    // The flag keeps this assignment from coming back through scrChannels_Change as a new scroll
    // request.
    ignore_scroll_change_ = true;
    scrChannels.set_Value(grid_.FirstRow);
    ignore_scroll_change_ = false;
  }
}

void frmBulkChannelEditor::PlaceEditor() {
  // Filling a control can fire the same Change and Click as the user's input; while this flag is
  // set, those handlers leave the record alone.
  placing_editor_ = true;
  const ChannelRecord& r = model_.Rows()[static_cast<size_t>(grid_.EditRow)];
  const int32_t y = (grid_.EditRow - grid_.FirstRow) * kRowHeight;
  const ColumnSpan span = SpanOf(grid_.EditColumn);
  const bool fixed = IsFixedType(r.DeviceType);
  Control* editor = &cboComboBox;
  switch (grid_.EditColumn) {
    case GridColumn::Name:
      txtTextBox.set_Text(Trimmed(r.Name));
      editor = &txtTextBox;
      break;
    case GridColumn::Network:
      FillNetworks(cboComboBox, r.Network);
      break;
    case GridColumn::Device:
      FillDevices(cboComboBox, r.Device);
      break;
    case GridColumn::Channel:
      FillChannels(cboComboBox, r.Channel);
      break;
    case GridColumn::Colour:
      // A fixed type gets a single "RGB" entry instead of the hex text, and cboComboBox_Click
      // writes nothing for it.
      if (fixed) {
        cboComboBox.Clear();
        AddListItem(cboComboBox, "RGB", kWhite, true);
      } else {
        txtTextBox.set_Text(ColorToHex(r.Color));
        txtTextBox.set_BackColor(r.Color);
        editor = &txtTextBox;
      }
      break;
    case GridColumn::DeviceType:
      cboComboBox.Clear();
      if (fixed) {
        AddListItem(cboComboBox, TypeName(r.DeviceType), r.DeviceType, true);
      } else {
        for (const int32_t type : kGridTypes) {
          AddListItem(cboComboBox, TypeName(type), type, type == r.DeviceType);
        }
      }
      break;
  }
  const int32_t width = editor == &txtTextBox && grid_.EditColumn == GridColumn::Colour
                            ? 800
                            : span.width;
  editor->Move(span.x, y, width, kRowHeight);
  editor->set_Visible(true);
  editor->widget()->raise();
  if (editor == &txtTextBox) txtTextBox.SelectAll();
  editor->SetFocus();
  placing_editor_ = false;
}

void frmBulkChannelEditor::DataArea_MouseUp(float x, float y) {
  const auto hit = HitTest(x, y, grid_.FirstRow, model_.Rows());
  if (!hit) return;
  // When the hit carries a colour, it goes to the clicked row, not to the row edited before.
  if (hit->colour) model_.Rows()[static_cast<size_t>(hit->row)].Color = *hit->colour;
  grid_.EditRow = hit->row;
  grid_.EditColumn = hit->column;
  RequestRedraw(false);
}

void frmBulkChannelEditor::scrChannels_Change() {
  if (ignore_scroll_change_) return;
  grid_.FirstRow = scrChannels.Value();
  RequestRedraw(true);
}

void frmBulkChannelEditor::txtTextBox_Change() {
  // EditRow indexes the records directly and counts from 1, so a row outside 1 to LastRow has no
  // channel to write to.
  if (placing_editor_ || grid_.EditRow < 1 || grid_.EditRow > model_.LastRow()) return;
  ChannelRecord& r = model_.Rows()[static_cast<size_t>(grid_.EditRow)];
  if (grid_.EditColumn == GridColumn::Name) {
    r.Name = PaddedName(txtTextBox.Text());
  } else if (grid_.EditColumn == GridColumn::Colour) {
    // Text that does not convert gives no value, so the record keeps its last colour while the
    // user is still typing.
    if (const auto colour = HexToColor(txtTextBox.Text())) r.Color = *colour;
  }
}

void frmBulkChannelEditor::cboComboBox_Click() {
  if (placing_editor_ || grid_.EditRow < 1 || grid_.EditRow > model_.LastRow()) return;
  const int32_t value = SelectedValue(cboComboBox);
  if (value == kNone) return;
  ChannelRecord& r = model_.Rows()[static_cast<size_t>(grid_.EditRow)];
  switch (grid_.EditColumn) {
    case GridColumn::Network: r.Network = value; break;
    case GridColumn::Device: r.Device = value; break;
    case GridColumn::Channel: r.Channel = value; break;
    case GridColumn::DeviceType:
      if (!IsFixedType(r.DeviceType)) r.DeviceType = value;
      break;
    default: break;  // the "RGB" entry writes nothing
  }
}

void frmBulkChannelEditor::TabKey(bool backward) {
  if (backward) {
    MoveBackward(grid_, model_.LastRow());
  } else {
    MoveForward(grid_, model_.LastRow());
  }
  RequestRedraw(false);
}

// Returns true when it used the key. On an edited name the first Escape restores the text; the
// second finds nothing to restore, returns false and goes on to Cancel, which closes the form.
bool frmBulkChannelEditor::EscapeKey() {
  const int32_t row = grid_.EditRow;
  if (row < 1 || row > model_.LastRow()) return false;
  // The handlers above write only to the model's records, so the document still has the values to
  // go back to.
  const auto& ch = *host_.CurrentFile().Channels();
  ChannelRecord& r = model_.Rows()[static_cast<size_t>(row)];
  const auto put_back = [](auto& value, const auto& stored) {
    if (value == stored) return false;
    value = stored;
    return true;
  };
  bool changed = false;
  switch (grid_.EditColumn) {
    case GridColumn::Network:
      changed = put_back(r.Network, ch.Network(row));
      break;
    case GridColumn::Device:
      changed = put_back(r.Device, ch.Device(row));
      break;
    case GridColumn::Channel:
      changed = put_back(r.Channel, ch.Channel(row));
      break;
    case GridColumn::Name:
      // Edited names are kept padded, so the stored one is padded too; otherwise an unchanged name
      // could look edited and use up the first Escape.
      changed = put_back(r.Name, PaddedName(ch.Name(row)));
      break;
    case GridColumn::Colour:
      // In the text box only: the stored colour back, the name left alone.
      if (!IsFixedType(r.DeviceType)) changed = put_back(r.Color, ch.Color(row));
      break;
    case GridColumn::DeviceType:
      break;
  }
  if (changed) RequestRedraw(false);
  return changed;
}

void frmBulkChannelEditor::cmdSave_Click() {
  set_MousePointer(kHourglass);
  // Both buttons are off during the save, so a click cannot start it again or close the form
  // halfway.
  cmdSave.set_Enabled(false);
  cmdCancel.set_Enabled(false);
  int32_t fault_row = 0;
  // The bar appears with the first progress value, so a save refused before that does not show it.
  const auto outcome = model_.Save(fault_row, [this](int32_t value) {
    pbrBCE->set_Visible(true);
    pbrBCE->set_Value(value);
  });
  pbrBCE->set_Visible(false);
  cmdSave.set_Enabled(true);
  cmdCancel.set_Enabled(true);
  set_MousePointer(0);
  if (outcome == BulkChannels::Outcome::Refused) {
    // The form stays open, and the redraw brings the cell editor to the name of the row that Save
    // reported.
    grid_.EditRow = fault_row;
    grid_.EditColumn = GridColumn::Name;
    RequestRedraw(false);
    return;
  }
  Unload();
}

void frmBulkChannelEditor::cmdCancel_Click() { Unload(); }

void frmBulkChannelEditor::Form_QueryUnload(int16_t&, int16_t) { host_.WaitKeysReleased(true); }

void frmBulkChannelEditor::Form_Unload(int16_t&) {
  // A tick still pending would draw from the model after it was unloaded.
  tmrRefreshDataArea.set_Enabled(false);
  model_.Unloaded();
}

}  // namespace vavoviruv::channels
