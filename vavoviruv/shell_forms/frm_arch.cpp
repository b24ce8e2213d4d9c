/*
 * Edits the caller's segment count and channel vector in place, through references, so there is
 * nothing to hand back at the end. Choosing a count runs cboArchChannels_Click, which resizes the
 * vector and loads or unloads one label and one list per segment, copied from a hidden row 0.
 * Choosing in a segment's list runs cboArchChannel_Click, which stores the channel row. The
 * caller's variables and the channel table must outlive the form.
 */
#include "vavoviruv/shell_forms/frm_arch.h"

#include <exception>
#include <string>

namespace vavoviruv {

using namespace velkin::forms;

namespace {
// Two columns of kRowsPerColumn rows hold exactly this many.
constexpr int32_t kMostSegments = 24;
constexpr int32_t kRowStep = 300;  // twips between rows
constexpr int32_t kRowsPerColumn = 12;
}  // namespace

frmArch::frmArch(int32_t& segment_count, std::vector<int32_t>& channels,
                 const VelkinData3::Channels& channel_table)
    : fraSegments(widget(), ""),
      lblSegments(fraSegments.widget(), "Number of Segments:"),
      cboArchChannels(fraSegments.widget()),
      fraChannels(widget(), "Arch Channel Configuration"),
      lblChannelNumber([this] { return std::make_unique<Label>(fraChannels.widget()); }),
      cboArchChannel([this] { return std::make_unique<ComboBox>(fraChannels.widget()); }),
      cmdDone(widget(), "Done"),
      count_(segment_count),
      channels_(channels),
      table_(channel_table) {
  set_Caption("Leaping Arch Properties");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 6300, 5160);
  set_StartUpPosition(vbStartUpOwner);
  fraSegments.Move(120, 60, 6000, 615);
  lblSegments.Move(240, 255, 2400, 255);
  cboArchChannels.Move(2700, 210, 975, 315);
  fraChannels.Move(120, 780, 6000, 3870);
  // The hidden template row the created rows copy their places from.
  Label& label = lblChannelNumber.AddDesignElement(0);
  label.Move(120, 300, 495, 255);
  label.set_Alignment(1);  // right
  label.set_Visible(false);
  ComboBox& list = cboArchChannel.AddDesignElement(0);
  list.Move(660, 255, 2235, 315);
  list.set_Visible(false);
  cmdDone.Move(4920, 4740, 1200, 375);

  cboArchChannels.Click.Connect([this] { cboArchChannels_Click(); });
  cmdDone.Click.Connect([this] { cmdDone_Click(); });
  // Each list is wired as it is loaded, with its own index captured, since rows come and go while
  // the form is open.
  cboArchChannel.Loaded.Connect([this](int32_t index, ComboBox& box) {
    box.Click.Connect([this, index] { cboArchChannel_Click(index); });
  });
}

void frmArch::Form_Load() {
  cboArchChannels.Clear();
  for (int32_t n = 1; n <= kMostSegments; ++n) cboArchChannels.AddItem(std::to_string(n));
  // Rows left from an earlier opening go first: cboArchChannels_Click places and fills just the
  // rows that do not exist yet.
  for (int32_t i = 1; i <= kMostSegments; ++i) {
    if (RowExists(i)) AttemptUnload(i);
  }
  // Every opening starts again from six segments on the first channel.
  count_ = 0;
  channels_.clear();
  // Item 5 is the sixth entry, "6": the list counts from 0 and the handler adds 1.
  cboArchChannels.set_ListIndex(5);
}

// A row with just its label or just its list counts as missing, so the next click on the count
// tries to load it again.
bool frmArch::RowExists(int32_t Index) const {
  return cboArchChannel.Exists(Index) && lblChannelNumber.Exists(Index);
}

void frmArch::cboArchChannels_Click() {
  const int32_t n = cboArchChannels.ListIndex() + 1;
  if (n < 1) return;
  // Count and vector are set before any row is loaded, because cboArchChannel_Click refuses an
  // index above count_ and writes into channels_. The vector has n + 1 elements, as segment 1 is
  // at index 1.
  if (count_ == 0) {
    count_ = n;
    channels_.assign(static_cast<size_t>(n) + 1, 0);
  } else if (n != count_) {
    count_ = n;
    channels_.resize(static_cast<size_t>(n) + 1, 0);  // the remaining segments keep theirs
  }
  const Label& label0 = lblChannelNumber(0);
  const ComboBox& list0 = cboArchChannel(0);
  for (int32_t i = 1; i <= kMostSegments; ++i) {
    if (i <= n) {
      if (!RowExists(i)) {
        AttemptLoad(i);
        const bool second = i > kRowsPerColumn;
        // The second column starts again at the top: row 12 lies at 300 + 11 * 300 = 3600 twips,
        // row 13 at 300 like row 1, moved right by 495 + 2235 = 2730.
        const int32_t top = label0.Top() + (second ? i - 13 : i - 1) * kRowStep;
        const int32_t shift = second ? label0.Width() + list0.Width() : 0;
        if (lblChannelNumber.Exists(i)) lblChannelNumber(i).Move(label0.Left() + shift, top, label0.Width(), label0.Height());
        // The 45 twips keep the template's offset between list and label, 255 against 300.
        if (cboArchChannel.Exists(i)) cboArchChannel(i).Move(list0.Left() + shift, top - 45, list0.Width(), list0.Height());
      }
      if (lblChannelNumber.Exists(i)) lblChannelNumber(i).set_Visible(true);
      if (cboArchChannel.Exists(i)) cboArchChannel(i).set_Visible(true);
    } else if (RowExists(i)) {
      cboArchChannel(i).set_Visible(false);
      lblChannelNumber(i).set_Visible(false);
      AttemptUnload(i);
    }
  }
  lblChannelNumber(0).set_Visible(false);
  cboArchChannel(0).set_Visible(false);
}

void frmArch::AttemptLoad(int32_t Index) {
  // Each step may fail alone; the next one still runs.
  try {
    cboArchChannel.Load(Index);
  } catch (const std::exception&) {
  }
  try {
    lblChannelNumber.Load(Index);
    lblChannelNumber(Index).set_Caption(std::to_string(Index) + ":");
  } catch (const std::exception&) {
  }
  try {
    ComboBox& list = cboArchChannel(Index);
    list.Clear();
    for (int32_t c = 1; c <= table_.GetBounds(); ++c) {
      list.AddItem(table_.Name(c));
      // The item data carries the channel row, which counts from 1, while list positions count
      // from 0.
      list.set_ItemData(list.NewIndex(), c);
    }
    list.set_ListIndex(0);  // a new segment lies on the first channel
  } catch (const std::exception&) {
  }
}

void frmArch::AttemptUnload(int32_t Index) {
  try {
    cboArchChannel.Unload(Index);
  } catch (const std::exception&) {
  }
  try {
    lblChannelNumber.Unload(Index);
  } catch (const std::exception&) {
  }
}

void frmArch::cboArchChannel_Click(int32_t Index) {
  try {
    // channels_ has count_ + 1 elements, so this range keeps the write inside it and shuts out the
    // template row.
    if (Index < 1 || Index > count_) return;
    ComboBox& list = cboArchChannel(Index);
    channels_[static_cast<size_t>(Index)] = list.ItemData(list.ListIndex());
  } catch (const std::exception&) {
  }
}

// Just closes; the choices are in the caller's variables already.
void frmArch::cmdDone_Click() { Unload(); }

}  // namespace vavoviruv
