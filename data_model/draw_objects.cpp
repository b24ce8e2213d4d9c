/*
 * Keeps drawn shapes in one table, a row per shape, with rows of the same address side by side
 * under a text key built from network, device and channel. Adding and moving look up that key to
 * place rows behind the address's existing ones, and the group methods rely on the resulting
 * unbroken block. Row numbers are plain positions, so one held across an add, remove or move may
 * point at another shape. Edits raise no event; only restoring undo data raises Refresh.
 */
#include "data_model/draw_objects.h"

#include <array>
#include <vector>

#include "data_model/keys.h"
#include "data_model/undo_snapshot.h"
#include "platform/base/vb_math.h"

namespace VelkinData3 {
namespace {
// In bytes: key text is stored as UTF-16, two bytes a character, so 20 gives ten characters.
// "100,10,16" (9) fits, "1000,100,16" (11) does not.
constexpr int32_t kKeyWidth = 20;
}  // namespace

// Every column starts as a four-byte long and the key alone is then changed to text, so a column
// added to the enum before kColumnCount becomes a long without further work here.
DrawObjects::DrawObjects() : table_(std::make_unique<DataTable>()) {
  std::vector<int32_t> widths(kColumnCount, 4);
  widths[kKey] = kKeyWidth;
  std::vector<TableDataType> types(kColumnCount, dataLong);
  types[kKey] = dataUnicodeString;
  table_->SetupTable(widths, types);
}

int32_t DrawObjects::Network(int32_t index) const { return table_->LongData(kNetwork, index); }
int32_t DrawObjects::Device(int32_t index) const { return table_->LongData(kDevice, index); }
int32_t DrawObjects::Channel(int32_t index) const { return table_->LongData(kChannel, index); }
int32_t DrawObjects::X1(int32_t index) const { return table_->LongData(kX1, index); }
int32_t DrawObjects::X2(int32_t index) const { return table_->LongData(kX2, index); }
int32_t DrawObjects::Y1(int32_t index) const { return table_->LongData(kY1, index); }
int32_t DrawObjects::Y2(int32_t index) const { return table_->LongData(kY2, index); }
// Dividing by 1000.0 rather than 1000 keeps the fraction: a stored 2042 reads as 2.042.
double DrawObjects::ArcStart(int32_t index) const {
  return table_->LongData(kArcStart, index) / 1000.0;
}
double DrawObjects::ArcEnd(int32_t index) const {
  return table_->LongData(kArcEnd, index) / 1000.0;
}
double DrawObjects::Aspect(int32_t index) const {
  return table_->LongData(kAspect, index) / 1000.0;
}
int32_t DrawObjects::Radius(int32_t index) const { return table_->LongData(kRadius, index); }
int32_t DrawObjects::ArcStartThousandths(int32_t index) const {
  return table_->LongData(kArcStart, index);
}
int32_t DrawObjects::ArcEndThousandths(int32_t index) const {
  return table_->LongData(kArcEnd, index);
}
int32_t DrawObjects::AspectThousandths(int32_t index) const {
  return table_->LongData(kAspect, index);
}
// Takes the stored form directly, so no scaling or rounding occurs. A row outside the table is
// ignored.
void DrawObjects::SetArcStartThousandths(int32_t index, int32_t value) {
  if (index >= 0 && index <= GetBounds()) table_->SetLongData(kArcStart, index, value);
}
void DrawObjects::SetArcEndThousandths(int32_t index, int32_t value) {
  if (index >= 0 && index <= GetBounds()) table_->SetLongData(kArcEnd, index, value);
}
void DrawObjects::SetAspectThousandths(int32_t index, int32_t value) {
  if (index >= 0 && index <= GetBounds()) table_->SetLongData(kAspect, index, value);
}
int32_t DrawObjects::Style(int32_t index) const { return table_->LongData(kStyle, index); }

// These plain setters pass the index on to the table without a check of their own, unlike the
// angle and aspect setters.
void DrawObjects::SetX1(int32_t index, int32_t value) { table_->SetLongData(kX1, index, value); }
void DrawObjects::SetX2(int32_t index, int32_t value) { table_->SetLongData(kX2, index, value); }
void DrawObjects::SetY1(int32_t index, int32_t value) { table_->SetLongData(kY1, index, value); }
void DrawObjects::SetY2(int32_t index, int32_t value) { table_->SetLongData(kY2, index, value); }
void DrawObjects::SetRadius(int32_t index, int32_t value) {
  table_->SetLongData(kRadius, index, value);
}
void DrawObjects::SetStyle(int32_t index, int32_t value) {
  table_->SetLongData(kStyle, index, value);
}

// Nearest, not floor: values arrive already rounded to three decimals (2.042 is
// 2041.9999... thousandths), and flooring would lose a thousandth.
void DrawObjects::SetThousandths(int32_t column, int32_t index, double value) {
  // Tested before the conversion, so a bad row returns quietly even when the value would overflow.
  if (index < 0 || index > GetBounds()) return;
  table_->SetLongData(column, index, velkin::vb::CLng(value * 1000.0));
}
void DrawObjects::SetArcStart(int32_t index, double value) {
  SetThousandths(kArcStart, index, value);
}
void DrawObjects::SetArcEnd(int32_t index, double value) { SetThousandths(kArcEnd, index, value); }
void DrawObjects::SetAspect(int32_t index, double value) { SetThousandths(kAspect, index, value); }

// The last row's index, not a count: negative when the table is empty.
int32_t DrawObjects::GetBounds() const { return table_->GetBounds(); }

// Key and numbers must be written together: searches use the key, while Network, Device and
// Channel read the numbers. The shape columns are left alone.
void DrawObjects::WriteAddress(int32_t row, int32_t network, int32_t device, int32_t channel) {
  table_->SetStringData(kKey, row, modNDC::ChannelKey(network, device, channel));
  table_->SetLongData(kNetwork, row, network);
  table_->SetLongData(kDevice, row, device);
  table_->SetLongData(kChannel, row, channel);
}

int32_t DrawObjects::Add(int32_t network, int32_t device, int32_t channel) {
  const std::string key = modNDC::ChannelKey(network, device, channel);
  // The key column holds 10 characters; a cut key would sort and match as another address.
  if (!KeyFits(key, kKeyWidth)) return -1;
  int32_t row = 0;
  if (GetBounds() < 0) {
    table_->Clear();
  } else {
    // Seeks the first row past this address; a negative answer means no key sorts after it, so the
    // new row goes at the end.
    row = table_->IndexSeek(kKey, key, FindRightAfter);
    if (row < 0) row = GetBounds() + 1;
  }
  row = table_->InsertRows(row, 1);
  WriteAddress(row, network, device, channel);
  return row;
}

void DrawObjects::Remove(int32_t index) {
  if (index < 0 || index > GetBounds()) return;
  table_->DeleteRows(index, 1);
}

// Deletes first to last as one block, both ends included: rows 3 to 5 are 5 - 3 + 1 = 3 rows. An
// address without objects changes nothing.
void DrawObjects::RemoveGroup(int32_t network, int32_t device, int32_t channel) {
  const int32_t first = FindBegin(network, device, channel);
  const int32_t last = FindEnd(network, device, channel);
  if (first < 0 || last < 0) return;
  table_->DeleteRows(first, last - first + 1);
}

// Works by copying the shapes out, deleting the source rows and writing them again under the new
// address, in their old order. Moving an address onto itself therefore ends with the same rows.
int32_t DrawObjects::MoveGroup(int32_t src_network, int32_t src_device, int32_t src_channel,
                               int32_t dest_network, int32_t dest_device, int32_t dest_channel) {
  const int32_t first = FindBegin(src_network, src_device, src_channel);
  const int32_t last = FindEnd(src_network, src_device, src_channel);
  if (first < 0 || last < 0) return -1;
  const std::string dest_key = modNDC::ChannelKey(dest_network, dest_device, dest_channel);
  // Must come before the removal, so that a refused move leaves the source objects in place.
  if (!KeyFits(dest_key, kKeyWidth)) return -1;
  // Counts the columns from kX1 to the end, 13 - 4 = 9. Shape columns must stay together after the
  // address columns, or a move would lose them.
  constexpr int32_t kShapeColumns = kColumnCount - kX1;
  std::vector<std::array<int32_t, kShapeColumns>> saved;
  for (int32_t r = first; r <= last; ++r) {
    std::array<int32_t, kShapeColumns> shape{};
    for (int32_t c = 0; c < kShapeColumns; ++c) shape[c] = table_->LongData(kX1 + c, r);
    saved.push_back(shape);
  }
  RemoveGroup(src_network, src_device, src_channel);
  // Sought only after the removal, since deleting rows above the destination shifts it up.
  int32_t at = table_->IndexSeek(kKey, dest_key, FindRightAfter);
  if (at < 0) at = GetBounds() + 1;
  at = table_->InsertRows(at, static_cast<int32_t>(saved.size()));
  for (size_t i = 0; i < saved.size(); ++i) {
    const int32_t row = at + static_cast<int32_t>(i);
    WriteAddress(row, dest_network, dest_device, dest_channel);
    // Copies raw longs, so angles and aspect move as thousandths with no second rounding.
    for (int32_t c = 0; c < kShapeColumns; ++c) table_->SetLongData(kX1 + c, row, saved[i][c]);
  }
  return at;
}

// Negative when the address has no objects; RemoveGroup and MoveGroup test for that.
int32_t DrawObjects::FindBegin(int32_t network, int32_t device, int32_t channel) const {
  return table_->IndexSeek(kKey, modNDC::ChannelKey(network, device, channel), FindFirstExact);
}

int32_t DrawObjects::FindEnd(int32_t network, int32_t device, int32_t channel) const {
  return table_->IndexSeek(kKey, modNDC::ChannelKey(network, device, channel), FindLastExact);
}

std::shared_ptr<DrawObjects> DrawObjects::Clone() const {
  auto copy = std::make_shared<DrawObjects>();
  // Only the table is taken over; the copy has its own events, without this object's subscribers.
  copy->table_ = table_->Clone();
  return copy;
}

std::string DrawObjects::UndoData() const { return TakeSnapshot(*table_); }

void DrawObjects::SetUndoData(std::string_view data) {
  RestoreSnapshot(*table_, data);
  // Raised after the restore so that handlers read the restored rows.
  Refresh.Raise();
}

}  // namespace VelkinData3
