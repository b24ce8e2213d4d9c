// The bulk channel editor window: the grid's editors, keys, scrolling and Save, driven as a
// person does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/channels/channel_fakes.h"
#include "vavoviruv/channels/frm_bulk_channel_editor.h"

namespace vavoviruv::channels {
namespace {

using namespace testing;
namespace forms = velkin::forms;

// Drives the window through its own handlers, key events and scroll bar, then reads back the grid
// state, the rows and the document. Press delivers a key straight to an editor's widget and
// returns once it has been handled. Clicks, tabs and scrolling change the grid state but leave the
// redraw pending, so a test calls Redraw, which runs the timer handler by hand, before it looks at
// which editor is shown and what it holds. Edits stay in the model's rows until cmdSave_Click.
void Press(forms::Control& editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(editor.widget(), &event);
}

// Builds a document and opens the form on it. Addresses fill 16 channels per network, so channel
// 18 lands on 2/1/2. Channel 2 has type 12, which makes it the RGB row, and the others have type
// 5. Channel i has events at -1 and 10 * i, so the second sample tells whose events are found at
// an address.
struct EditorFixture {
  EditorState state;
  FakeChannelHost host;
  forms::ScriptedDialogService dialogs;
  std::unique_ptr<frmBulkChannelEditor> form;

  explicit EditorFixture(int32_t channels) {
    host.file->Length = 1000;
    for (int32_t i = 1; i <= channels; ++i) {
      AddChannel(*host.file, "Channel " + std::to_string(i), 1 + (i - 1) / 16, 1, (i - 1) % 16 + 1,
                 i == 2 ? 12 : 5, {-1, 10 * i});
    }
    form = std::make_unique<frmBulkChannelEditor>(state, host, dialogs);
    form->Load();
  }
  // The redraw a request leaves pending.
  void Redraw() { form->tmrRefreshDataArea_Timer(); }
  // Gives direct access to a row, past the editors, for changing cells that are not in edit.
  ChannelRecord& Row(int32_t i) { return form->model().Rows()[static_cast<size_t>(i)]; }
};

TEST(BulkEditorFormTest, OpensOnRowOneWithTheNameInEdit) {
  EditorFixture x(40);
  auto& f = *x.form;
  EXPECT_EQ(f.Caption(), "Bulk Channel Editor");
  EXPECT_EQ(f.VisibleRows(), 17);
  EXPECT_TRUE(f.txtTextBox.Visible());
  EXPECT_FALSE(f.cboComboBox.Visible());
  EXPECT_EQ(f.txtTextBox.Text(), "Channel 1");
  EXPECT_EQ(f.txtTextBox.Top(), 0);
  EXPECT_EQ(f.scrChannels.Max(), 40);
  EXPECT_FALSE(x.state.InputEnabled);
  // The picture is written only when the variable names a directory; an ordinary run skips it.
  if (const char* dir = std::getenv("VELKIN_GRAB_DIR")) {
    f.widget()->grab().save(QString(dir) + "/bulk_editor.png");
  }
}

TEST(BulkEditorFormTest, ASwatchClickSetsTheColourAndOpensItsText) {
  EditorFixture x(5);
  auto& f = *x.form;
  // Row 3 (type 5), the swatch between 5650 and 5800.
  f.DataArea_MouseUp(5700, 2 * kRowHeight + 100);
  x.Redraw();
  EXPECT_EQ(x.Row(3).Color, 0xAA00);
  EXPECT_TRUE(f.txtTextBox.Visible());
  EXPECT_EQ(f.txtTextBox.Text(), "00AA00");
  EXPECT_EQ(f.txtTextBox.BackColor(), 0xAA00);
  EXPECT_NEAR(f.txtTextBox.Left(), 4400, 15);  // whole pixels
  EXPECT_EQ(f.txtTextBox.Top(), 2 * kRowHeight);

  // Typed colour text goes into the row; text that does not convert leaves it.
  f.txtTextBox.set_Text("FF");
  EXPECT_EQ(x.Row(3).Color, 0xFF);
  f.txtTextBox.set_Text("GZ");
  EXPECT_EQ(x.Row(3).Color, 0xFF);
  // Escape in the colour box puts the stored colour back and leaves the name.
  x.Row(3).Name = PaddedName("Renamed");
  Press(f.txtTextBox, Qt::Key_Escape);
  x.Redraw();
  EXPECT_EQ(x.Row(3).Color, x.host.file->Channels()->Color(3));
  EXPECT_EQ(x.Row(3).Name, PaddedName("Renamed"));

  // The RGB row's strip does nothing; its colour list offers only "RGB".
  f.DataArea_MouseUp(5700, kRowHeight + 100);
  x.Redraw();
  // The edit cell is still on row 3, so the click on row 2's strip was ignored. A click at 5000,
  // left of the swatches, does open the colour cell.
  EXPECT_EQ(f.grid().EditRow, 3);
  f.DataArea_MouseUp(5000, kRowHeight + 100);
  x.Redraw();
  EXPECT_TRUE(f.cboComboBox.Visible());
  ASSERT_EQ(f.cboComboBox.ListCount(), 1);
  EXPECT_EQ(f.cboComboBox.List(0), "RGB");
  f.DataArea_MouseUp(7000, kRowHeight + 100);
  x.Redraw();
  ASSERT_EQ(f.cboComboBox.ListCount(), 1);
  EXPECT_EQ(f.cboComboBox.ItemData(0), 12);
}

TEST(BulkEditorFormTest, TabAndShiftTabWalkTheCellsAndStopAtBothEnds) {
  EditorFixture x(3);
  auto& f = *x.form;
  // Qt reports Shift+Tab as Key_Backtab. Name on row 1 is the first cell, so the edit cell stays
  // put.
  Press(f.txtTextBox, Qt::Key_Backtab, Qt::ShiftModifier);
  x.Redraw();
  EXPECT_EQ(f.grid().EditRow, 1);
  EXPECT_EQ(f.grid().EditColumn, GridColumn::Name);
  Press(f.txtTextBox, Qt::Key_Tab);
  x.Redraw();
  EXPECT_EQ(f.grid().EditColumn, GridColumn::Network);
  EXPECT_TRUE(f.cboComboBox.Visible());
  EXPECT_EQ(f.cboComboBox.ListCount(), 32);
  // A list choice goes into the row; Escape puts the stored device back.
  Press(f.cboComboBox, Qt::Key_Tab);
  x.Redraw();
  EXPECT_EQ(f.grid().EditColumn, GridColumn::Device);
  EXPECT_EQ(f.cboComboBox.ListCount(), 240);
  // List indexes count from 0 and devices from 1, so device 0x1F is at index 0x1E.
  f.cboComboBox.set_ListIndex(0x1F - 1);
  EXPECT_EQ(x.Row(1).Device, 0x1F);
  Press(f.cboComboBox, Qt::Key_Escape);
  x.Redraw();
  EXPECT_EQ(x.Row(1).Device, 1);

  f.DataArea_MouseUp(7000, 2 * kRowHeight + 10);  // row 3, Device Type
  x.Redraw();
  // An ordinary row may choose among ten types, while the RGB row is offered just its own.
  ASSERT_EQ(f.cboComboBox.ListCount(), 10);
  EXPECT_EQ(f.cboComboBox.ItemData(1), 5);
  // Device Type on row 3 is the last cell of a three-channel document, so Tab has nowhere to go
  // and stays there.
  Press(f.cboComboBox, Qt::Key_Tab);
  x.Redraw();
  EXPECT_EQ(f.grid().EditRow, 3);
  EXPECT_EQ(f.grid().EditColumn, GridColumn::DeviceType);
  Press(f.cboComboBox, Qt::Key_Backtab, Qt::ShiftModifier);
  x.Redraw();
  EXPECT_EQ(f.grid().EditColumn, GridColumn::Colour);
}

TEST(BulkEditorFormTest, ScrollingTakesTheEditCellAlongAndEditsScrollTheView) {
  EditorFixture x(40);
  auto& f = *x.form;
  // Row 1 scrolls out of view, so the edit cell moves to the first shown row and keeps its column.
  f.scrChannels.set_Value(20);
  x.Redraw();
  EXPECT_EQ(f.grid().FirstRow, 20);
  EXPECT_EQ(f.grid().EditRow, 20);
  EXPECT_EQ(f.grid().EditColumn, GridColumn::Name);
  EXPECT_EQ(f.txtTextBox.Text(), "Channel 20");
  // Tab from the last shown row's Device Type: the view follows the edit cell.
  f.grid().EditRow = 36;
  f.grid().EditColumn = GridColumn::DeviceType;
  f.TabKey(false);
  x.Redraw();
  EXPECT_EQ(f.grid().EditRow, 37);
  EXPECT_EQ(f.grid().FirstRow, 21);
  EXPECT_EQ(f.scrChannels.Value(), 21);
}

TEST(BulkEditorFormTest, SaveWritesTheRowsAndARefusalPutsTheRowInEdit) {
  EditorFixture x(20);
  auto& f = *x.form;
  const DocumentBytes before = BytesOf(*x.host.file);
  // A repeated name on row 18, out of view: refused, the view scrolls to it.
  x.Row(18).Name = PaddedName("channel 3");
  x.dialogs.AnswerMsgBox(forms::vbOK);
  f.cmdSave_Click();
  x.Redraw();
  EXPECT_TRUE(f.Loaded());
  EXPECT_EQ(f.grid().EditRow, 18);
  EXPECT_EQ(f.grid().FirstRow, 2);
  EXPECT_EQ(f.txtTextBox.Text(), "channel 3");
  EXPECT_TRUE(BytesOf(*x.host.file) == before);

  // The refusal left row 18 in edit, so text typed now goes to that row and clears the fault. Rows
  // 1 and 16 also trade channel numbers, and their samples 10 and 160 must trade addresses with
  // them.
  f.txtTextBox.set_Text("Garage");
  x.Row(1).Channel = 16;
  x.Row(16).Channel = 1;
  f.cmdSave_Click();
  EXPECT_FALSE(f.Loaded());
  const auto& ch = *x.host.file->Channels();
  EXPECT_EQ(ch.Name(18), "Garage");
  EXPECT_EQ(ch.Channel(1), 16);
  EXPECT_EQ(SamplesAt(*x.host.file, 1, 1, 16), (std::vector<int32_t>{-1, 10}));
  EXPECT_EQ(SamplesAt(*x.host.file, 1, 1, 1), (std::vector<int32_t>{-1, 160}));
  EXPECT_TRUE(x.state.InputEnabled);
  // The count is 1 after two tries, so the refused save was not counted as an edit.
  EXPECT_EQ(x.state.EditCounter, 1);
}

TEST(BulkEditorFormTest, ADocumentWithoutChannelsOpensEmptyAndSavesNothing) {
  EditorFixture x(0);
  EXPECT_FALSE(x.form->txtTextBox.Visible());
  EXPECT_FALSE(x.form->cboComboBox.Visible());
  // There is no row under the click, so no editor may open.
  x.form->DataArea_MouseUp(1000, 10);
  x.Redraw();
  EXPECT_FALSE(x.form->txtTextBox.Visible());
  const DocumentBytes before = BytesOf(*x.host.file);
  x.form->cmdSave_Click();
  EXPECT_FALSE(x.form->Loaded());
  EXPECT_TRUE(BytesOf(*x.host.file) == before);
}

// One edit goes through the text box and one straight into a row, and Cancel has to drop both.
TEST(BulkEditorFormTest, CancelWritesNothing) {
  EditorFixture x(5);
  const DocumentBytes before = BytesOf(*x.host.file);
  x.form->txtTextBox.set_Text("Changed");
  x.Row(2).Network = 9;
  x.form->cmdCancel_Click();
  EXPECT_FALSE(x.form->Loaded());
  EXPECT_TRUE(BytesOf(*x.host.file) == before);
  EXPECT_TRUE(x.state.InputEnabled);
}

// Esc in an edited cell puts the cell back and leaves the editor open; Esc on a cell as stored,
// or elsewhere, is Cancel.
TEST(BulkEditorFormTest, EscOnAnUneditedCellIsCancel) {
  for (const bool in_cell : {true, false}) {
    SCOPED_TRACE(in_cell ? "in the cell" : "on Save");
    EditorFixture x(5);
    const DocumentBytes before = BytesOf(*x.host.file);
    x.form->Show();
    // This edit in another row must not make the name cell count as edited; the closing Cancel
    // drops it too.
    x.Row(2).Network = 9;
    x.form->txtTextBox.set_Text("Renamed");
    Press(x.form->txtTextBox, Qt::Key_Escape);
    x.Redraw();
    EXPECT_TRUE(x.form->Loaded());
    EXPECT_EQ(x.Row(1).Name, PaddedName("Channel 1"));
    // The first Escape restored the name, so the second finds nothing to put back and closes the
    // form. The cast gives both branches the common type Control, which the conditional operator
    // needs.
    Press(in_cell ? static_cast<forms::Control&>(x.form->txtTextBox) : x.form->cmdSave,
          Qt::Key_Escape);
    EXPECT_FALSE(x.form->Loaded());
    EXPECT_TRUE(BytesOf(*x.host.file) == before);
    EXPECT_TRUE(x.state.InputEnabled);
  }
}

}  // namespace
}  // namespace vavoviruv::channels
