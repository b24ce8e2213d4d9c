/*
 * Pairs the channels of a source sequence with those of a destination, copies their set-up across,
 * adds the unpaired ones and arranges the result in source order. ImportChannelSetup runs a pass
 * by name, one by address and one for the leftovers, and a mark in a source setting tells later
 * passes which channels are done. A destination channel in the way is parked above the last
 * network and looks for a free address once the source channels are in. The source is written to
 * as well: its marks and some of its names change.
 */
#include "vavoviruv/document/channel_import.h"

#include <cmath>

namespace vavoviruv::document {

namespace {

using VelkinData3::File;

Address AddressOf(const File& f, int32_t row) {
  const auto& ch = *f.Channels();
  return {ch.Network(row), ch.Device(row), ch.Channel(row)};
}

// Events, channel and drawings of one address go to another, in that order.
void MoveChannel(File& f, const Address& from, const Address& to) {
  f.Events()->MoveGroup(from.network, from.device, from.channel, to.network, to.device,
                        to.channel);
  f.Channels()->MoveGroup(from.network, from.device, from.channel, to.network, to.device,
                          to.channel);
  if (auto drawings = f.DrawObjects()) {
    drawings->MoveGroup(from.network, from.device, from.channel, to.network, to.device,
                        to.channel);
  }
}

int32_t Percent(int32_t done, int32_t last_row) {
  // The division is done in double, as whole numbers would give 0: the last of 8 rows gives 8 /
  // 10, so 80.
  return static_cast<int32_t>(std::nearbyint(double(done) / (last_row + 2) * 100));
}

// The source channel's name made unique in both files: "name (2)", "name (3)", ...
void RenameUniquely(File& dest, File& source, int32_t row) {
  // The new name is written into the source row, so the later copy and the final sort by name both
  // work with it. The base is cut to 40 characters before the suffix, so " (2)" makes at most 44.
  auto& src = *source.Channels();
  std::string base = src.Name(row);
  if (base.size() > 40) base.resize(40);
  for (int32_t q = 2;; ++q) {
    const std::string candidate = base + " (" + std::to_string(q) + ")";
    if (dest.Channels()->FindName(candidate) < 0 && src.FindName(candidate) < 0) {
      src.SetName(row, candidate);
      return;
    }
  }
}

}  // namespace

int32_t ChannelsPerDevice(int32_t device_type) {
  return device_type == 2 || device_type == 5 || device_type == 9 ? 8 : 16;
}

int32_t DeviceTypeAt(const File& file, int32_t network, int32_t device) {
  const auto& ch = *file.Channels();
  // The first channel found speaks for the whole device.
  for (int32_t c = 1; c <= 16; ++c) {
    const int32_t r = ch.Find(network, device, c);
    if (r >= 0) return ch.DeviceType(r);
  }
  return -1;
}

bool NextFreeAddress(const File& file, Address& a, int32_t device_type) {
  const int32_t per_device = ChannelsPerDevice(device_type);
  // The loop raises c before its first look, so a caller passes device 0 and channel 0 to begin at
  // the first device: {2, 0, 0} tries 2/1/1 first. `a` is written only on success.
  int32_t n = a.network, d = a.device + 1, c = a.channel;
  if (n < 1) n = 1;
  while (true) {
    ++c;
    if (c > per_device) {
      ++d;
      c = 1;
    }
    if (d > kLastDevice) {
      ++n;
      d = 1;
      c = 1;
    }
    if (n > kLastNetwork) return false;  // a search past network 32 finds nothing
    if (file.Channels()->Find(n, d, c) >= 0) continue;
    const int32_t t = DeviceTypeAt(file, n, d);
    if (t == -1 || t == device_type) {
      a = {n, d, c};
      return true;
    }
    // The next ++c then passes the limit and leads to channel 1 of the following device.
    c = per_device;  // a device of another type: on to the next device
  }
}

void CopyChannelData(const File& source, int32_t i, File& dest, int32_t j) {
  const auto& src = *source.Channels();
  auto& dst = *dest.Channels();
  dst.SetName(j, src.Name(i));
  dst.SetColor(j, src.Color(i));
  dst.SetDeviceType(j, src.DeviceType(i));
  for (int32_t s = 0; s <= 255; ++s) dst.SetSetting(j, s, src.Setting(i, s));
  // Drawings are filed under the address row j has now, so the channel must be moved or added
  // before this call.
  const Address to = AddressOf(dest, j);
  auto dest_drawings = dest.DrawObjects();
  if (dest_drawings) dest_drawings->RemoveGroup(to.network, to.device, to.channel);
  const auto src_drawings = source.DrawObjects();
  if (!src_drawings || !dest_drawings) return;
  const Address from = AddressOf(source, i);
  const int32_t b = src_drawings->FindBegin(from.network, from.device, from.channel);
  if (b < 0) return;
  const int32_t e = src_drawings->FindEnd(from.network, from.device, from.channel);
  for (int32_t r = b; r <= e; ++r) {
    const int32_t d = dest_drawings->Add(to.network, to.device, to.channel);
    if (d < 0) continue;
    dest_drawings->SetArcEnd(d, src_drawings->ArcEnd(r));
    dest_drawings->SetArcStart(d, src_drawings->ArcStart(r));
    dest_drawings->SetAspect(d, src_drawings->Aspect(r));
    dest_drawings->SetRadius(d, src_drawings->Radius(r));
    dest_drawings->SetStyle(d, src_drawings->Style(r));
    dest_drawings->SetX1(d, src_drawings->X1(r));
    dest_drawings->SetX2(d, src_drawings->X2(r));
    dest_drawings->SetY1(d, src_drawings->Y1(r));
    dest_drawings->SetY2(d, src_drawings->Y2(r));
  }
}

ImportResult ImportChannelSetup(File& dest, File& source, ImportMatch match,
                                const ImportProgress& progress) {
  ImportResult result;
  auto& dst = *dest.Channels();
  auto& src = *source.Channels();
  // Calling an empty std::function throws, and the default ImportProgress holds empty ones.
  auto status = [&](const std::string& text) {
    if (progress.status) progress.status(text);
  };
  auto percent = [&](int32_t value) {
    if (progress.percent) progress.percent(value);
  };
  const bool refresh = dest.AutoRefresh;
  dest.AutoRefresh = false;
  const int32_t src_last = src.GetBounds();
  // A value already in this setting would make `taken` pass over a channel that was never
  // imported.
  for (int32_t i = 1; i <= src_last; ++i) src.SetSetting(i, kImportMarkSetting, 0);

  // A negative j copies nothing but still marks and counts the channel, so one without a place is
  // not tried again.
  auto take = [&](int32_t i, int32_t j) {
    status("Importing Channel '" + src.Name(i) + "'");
    ++result.taken;
    src.SetSetting(i, kImportMarkSetting, 1);
    if (j >= 0) CopyChannelData(source, i, dest, j);
    percent(Percent(result.taken, src_last));
  };
  auto taken = [&](int32_t i) { return src.Setting(i, kImportMarkSetting) != 0; };

  if (match == ImportMatch::kByName || match == ImportMatch::kByNameThenAddress) {
    for (int32_t i = 1; i <= src_last; ++i) {
      // Row j is used again after the moves below, so MoveChannel must change addresses and leave
      // row numbers alone.
      const int32_t j = dst.FindName(src.Name(i));
      if (j < 0) continue;
      const Address want = AddressOf(source, i);
      const int32_t k = dst.Find(want.network, want.device, want.channel);
      if (k == -1) {
        MoveChannel(dest, AddressOf(dest, j), want);
      } else if (k != j) {
        // The holder steps aside with its events and drawings, from 2/1/5 to 34/1/5 for instance.
        // It keeps its name, so a later source channel of that name can still claim it and bring
        // it out of parking.
        const Address holder = AddressOf(dest, k);
        MoveChannel(dest, holder,
                    {holder.network + kParkingOffset, holder.device, holder.channel});
        MoveChannel(dest, AddressOf(dest, j), want);
      }
      take(i, j);
    }
  }
  if (match == ImportMatch::kByAddress || match == ImportMatch::kByNameThenAddress) {
    for (int32_t i = 1; i <= src_last; ++i) {
      if (taken(i)) continue;
      const Address a = AddressOf(source, i);
      const int32_t j = dst.Find(a.network, a.device, a.channel);
      if (j == -1) continue;
      // This mode has not compared names, so one the destination already uses gets a number before
      // it is copied.
      if (match == ImportMatch::kByAddress && dst.FindName(src.Name(i)) >= 0) {
        RenameUniquely(dest, source, i);
      }
      take(i, j);
    }
  }
  for (int32_t i = 1; i <= src_last; ++i) {
    if (taken(i)) continue;
    if (match == ImportMatch::kByAddress && dst.FindName(src.Name(i)) >= 0) {
      RenameUniquely(dest, source, i);
    }
    Address a = AddressOf(source, i);
    bool placed = true;
    // In the other modes the address pass has already taken the source channels whose address the
    // destination holds. By name, an occupied 2/3/4 sends the search through network 2 from 2/1/1.
    if (match == ImportMatch::kByName && dst.Find(a.network, a.device, a.channel) >= 0) {
      a = {a.network, 0, 0};
      placed = NextFreeAddress(dest, a, src.DeviceType(i));
    }
    int32_t j = -1;
    if (placed) {
      j = dst.Add(a.network, a.device, a.channel, src.Name(i), dst.GetBounds() + 1);
    } else {
      result.not_placed.push_back(src.Name(i));
    }
    take(i, j);
  }

  status("Resolving N/D/C Conflicts");
  const int32_t dst_last = dst.GetBounds();
  // This runs after the additions, so parked channels get what the source channels left free. One
  // parked at 34/1/5 searches from 2/1/1; if nothing is found, it stays where it is and is
  // reported.
  for (int32_t i = 1; i <= dst_last; ++i) {
    const Address parked = AddressOf(dest, i);
    if (parked.network <= kLastNetwork) continue;
    // From the network the channel was parked from.
    Address a{parked.network - kParkingOffset, 0, 0};
    if (NextFreeAddress(dest, a, dst.DeviceType(i))) {
      MoveChannel(dest, parked, a);
    } else {
      result.not_placed.push_back(dst.Name(i));
    }
    percent(Percent(i, dst_last));
  }

  status("Sorting Channels");
  percent(0);
  for (int32_t i = 1; i <= src_last; ++i) {
    if (!taken(i)) continue;
    const std::string name = src.Name(i);
    // Rows before i are already settled, so the search starts at i and a match further down moves
    // up to i. Destination channels without a source partner drift down behind the imported ones.
    for (int32_t j = i; j <= dst.GetBounds(); ++j) {
      if (dst.Name(j) != name) continue;
      if (j != i) dst.Move(j, i);
      break;
    }
    percent(Percent(i, src_last));
  }

  // Refreshed only after the last row move, since each move above changes the channel order the
  // bookmark is built from.
  dest.Bookmark()->Refresh(dst, *dest.Events());
  dest.AutoRefresh = refresh;
  return result;
}

}  // namespace vavoviruv::document
