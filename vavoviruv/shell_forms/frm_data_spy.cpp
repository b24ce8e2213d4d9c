/*
 * Draws one page of a sequence's event table as text into two picture boxes, one for the titles
 * and one for the rows. LoadData loads the form, sets the index range and draws the first page. Up
 * and Dn work out a new first event from FirstShown and RowsShown, which the last DrawPage left
 * behind, and draw again. Without a file or an event table the titles appear over an empty page.
 */
#include "vavoviruv/shell_forms/frm_data_spy.h"

#include "platform/base/vb_math.h"
#include "platform/forms/message_pump.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/shell_forms/data_spy.h"

namespace vavoviruv {

using namespace velkin::forms;

namespace {
constexpr int32_t kHeaderColour = 0xC0FFFF;
constexpr int32_t kSampleColour = 0x008000;
}  // namespace

frmDataSpy::frmDataSpy(std::shared_ptr<VelkinData3::File> file)
    : pbxHeader(widget()),
      pbxData(widget()),
      cmdUp(widget(), "Up"),
      cmdDn(widget(), "Dn"),
      lblLengthTitle(widget(), "Editor.File.Length = "),
      lblLength(widget()),
      lblSnapTitle(widget(), "Last Snap Point = "),
      lblLastSnap(widget()),
      tmrRefresh(50, false),
      file_(std::move(file)) {
  set_Caption("Data Spy");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 10200, 5820);
  set_StartUpPosition(vbStartUpOwner);

  pbxHeader.Move(120, 120, 9120, 330);
  pbxHeader.set_BackColor(kHeaderColour);
  pbxData.Move(120, 450, 9120, 4770);
  pbxData.set_BackColor(0xFFFFFF);
  cmdUp.Move(9360, 450, 720, 420);
  cmdDn.Move(9360, 4800, 720, 420);
  lblLengthTitle.Move(120, 5400, 1800, 255);
  lblLength.Move(1920, 5400, 1560, 255);
  lblSnapTitle.Move(3720, 5400, 1920, 255);
  lblLastSnap.Move(5640, 5400, 1560, 255);

  cmdUp.Click.Connect([this] { cmdUp_Click(); });
  cmdDn.Click.Connect([this] { cmdDn_Click(); });
  tmrRefresh.Tick.Connect([this] { tmrRefresh_Timer(); });
}

void frmDataSpy::Form_Load() {
  // A tenth is added as space between lines: a text height of 20 gives rows of 22.
  RowHeight = velkin::vb::CLng(pbxHeader.surface().TextHeight("Test") * 1.1);
  lblLength.set_Caption(std::to_string(file_ ? file_->Length : 0));
  const auto timeline = file_ ? file_->Timeline() : nullptr;
  // Shows the sample number of the timeline's last entry, or 0 without a file or timeline.
  lblLastSnap.set_Caption(
      std::to_string(timeline ? timeline->SampleNumber(timeline->GetBounds()) : 0));
  tmrRefresh.set_Enabled(true);
}

void frmDataSpy::LoadData(int32_t StartIndex, int32_t EndIndex) {
  // Loading comes first, because Form_Load measures the RowHeight that DrawPage needs.
  Load();
  LowIndex = StartIndex;
  HighIndex = EndIndex;
  DrawPage(StartIndex);
}

void frmDataSpy::DrawPage(int32_t first) {
  velkin::gdi::Surface& header = pbxHeader.surface();
  header.Cls();
  for (int32_t c = 0; c < data_spy::kColumns; ++c) {
    modGraphics::PrintAt(header, c * data_spy::kColumnWidth, 0, data_spy::kTitles[c], 0);
  }

  velkin::gdi::Surface& data = pbxData.surface();
  data.Cls();
  const int32_t height = static_cast<int32_t>(pbxData.ScaleHeight());
  // RowHeight is 0 until Form_Load has run; at least 1 keeps the row count computable.
  const int32_t row_height = std::max(RowHeight, 1);
  const auto events = file_ ? file_->Events() : nullptr;
  const int32_t last = events ? events->GetBounds() : -1;
  RowsShown = data_spy::RowsShown(height, row_height);
  // Whole rows only: the row that starts in the picture but ends below it was cut in half. Dn and
  // Up keep one row of the page before in view.
  for (int32_t r = 0; r < RowsShown; ++r) {
    const int32_t d = first + r;
    // A refused row is skipped, not closed up, so event first + r stays at height r * row_height:
    // with rows of 22, the fourth row is at 66.
    if (!events || !data_spy::ShowsEvent(d, LowIndex, HighIndex, first, last)) continue;
    const auto cells = data_spy::RowCells(*events, d);
    for (int32_t c = 0; c < data_spy::kColumns; ++c) {
      modGraphics::PrintAt(data, c * data_spy::kColumnWidth, r * row_height, cells[c],
                           c == data_spy::kSampleColumn ? kSampleColour : 0);
    }
  }
  // Stored before DoEvents below, since a click handled there pages on from this value.
  FirstShown = first;
  pbxHeader.Refresh();
  pbxData.Refresh();
  DoEvents();
}

void frmDataSpy::tmrRefresh_Timer() {
  // The timer fires for one extra redraw after loading. It is stopped before drawing, because
  // DrawPage pumps messages and could let another tick in.
  tmrRefresh.set_Enabled(false);
  DrawPage(FirstShown);
}

void frmDataSpy::cmdDn_Click() {
  DrawPage(data_spy::PageDown(LowIndex, HighIndex, FirstShown, RowsShown));
}

void frmDataSpy::cmdUp_Click() { DrawPage(data_spy::PageUp(LowIndex, FirstShown, RowsShown)); }

}  // namespace vavoviruv
