#include "data_model/mod_compose.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <tuple>

#include "platform/base/large_block.h"
#include "data_model/channels.h"
#include "data_model/device_type.h"
#include "data_model/event_command.h"
#include "data_model/events.h"
#include "data_model/mod_ramp_calc.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3::modCompose {
namespace {
constexpr char kSource[] = "VelkinData3.File";
namespace cmd = EventCommand;
constexpr int32_t kOff = 240;

// One event as the compiler reads it.
struct Ev {
  int32_t n, d, c, s;
  int32_t cmd, start, end, setting;
};

bool SameAddress(const Ev& a, const Ev& b) { return a.n == b.n && a.d == b.d && a.c == b.c; }
bool Before(const Ev& a, const Ev& b) {
  return std::tie(a.n, a.d, a.c, a.s) < std::tie(b.n, b.d, b.c, b.s);
}

int Digits(int32_t v) {
  uint64_t x = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
  int count = v < 0 ? 2 : 1;
  for (uint64_t limit = 10; x >= limit && count < 11; limit *= 10) ++count;
  return count;
}

// Whether the events table can hold a row at this address and sample: its keys are text
// columns of fixed width, and Events.Add refuses what does not fit.
bool Storable(int32_t n, int32_t d, int32_t c, int32_t s) {
  const int channel_key = Digits(n) + Digits(d) + Digits(c) + 2;
  return channel_key * 2 <= 48 && (channel_key + 1 + Digits(s)) * 2 <= 70;
}

int32_t PlusSamples(int32_t s, int32_t delta) {
  const int64_t v = static_cast<int64_t>(s) + delta;
  if (v > std::numeric_limits<int32_t>::max()) {
    throw velkin::VelkinError(velkin::err::kOverflow, kSource,
                              "An event at sample " + std::to_string(s) + " lies too late");
  }
  return static_cast<int32_t>(v);
}

// Scratch rows keep the first of equal address and sample, as Add without overwrite does.
void SortUnique(std::vector<Ev>& v) {
  std::stable_sort(v.begin(), v.end(), Before);
  v.erase(std::unique(v.begin(), v.end(),
                      [](const Ev& a, const Ev& b) { return SameAddress(a, b) && a.s == b.s; }),
          v.end());
}

// Adds sorted scratch rows to sorted events without overwriting an event already there. Merged
// from the back, in place, so the events are not copied into a new block.
void MergeKeepingExisting(std::vector<Ev>& events, const std::vector<Ev>& add) {
  auto same = [](const Ev& a, const Ev& b) { return SameAddress(a, b) && a.s == b.s; };
  size_t taken = 0;
  for (size_t i = 0, j = 0; j < add.size();) {
    if (i < events.size() && Before(events[i], add[j])) {
      ++i;
    } else {
      if (i == events.size() || !same(events[i], add[j])) ++taken;
      ++j;
    }
  }
  size_t i = events.size(), j = add.size(), out = events.size() + taken;
  events.resize(out);
  while (j > 0) {
    if (i > 0 && same(events[i - 1], add[j - 1])) {
      --j;  // the event already there stays
    } else if (i > 0 && Before(add[j - 1], events[i - 1])) {
      events[--out] = events[--i];
    } else {
      events[--out] = add[--j];
    }
  }
}

// Progress of the copying loops and the split: raised only on a rise of more than 10.
class Rising {
 public:
  Rising(const Hooks& hooks, double& last) : hooks_(hooks), last_(last) {}
  void Offer(double value) {
    if (value > last_ + 10) {
      last_ = value;
      if (hooks_.progress) hooks_.progress(value);
    }
  }

 private:
  const Hooks& hooks_;
  double& last_;
};

void Phase(const Hooks& hooks, const char* text) {
  if (hooks.status) hooks.status(text);
  if (hooks.progress) hooks.progress(0);
}

// Copies a scratch table into the events, raising the copy progress over the scratch indexes.
void CopyScratch(std::vector<Ev>& events, const std::vector<Ev>& scratch, Rising& rising) {
  const auto last = static_cast<double>(scratch.size()) - 1;
  if (last > 0) {
    for (size_t k = 0; k < scratch.size(); k += 500) {
      rising.Offer(velkin::vb::CLng(static_cast<double>(k) / last * 50 + 49));
    }
  }
  MergeKeepingExisting(events, scratch);
}

// Range of one address's events in a sorted list.
std::pair<size_t, size_t> AddressRange(const std::vector<Ev>& v, int32_t n, int32_t d, int32_t c) {
  auto key = [](const Ev& e) { return std::tie(e.n, e.d, e.c); };
  const auto want = std::tie(n, d, c);
  auto lo = std::partition_point(v.begin(), v.end(), [&](const Ev& e) { return key(e) < want; });
  auto hi = std::partition_point(lo, v.end(), [&](const Ev& e) { return key(e) == want; });
  return {static_cast<size_t>(lo - v.begin()), static_cast<size_t>(hi - v.begin())};
}

// The events, with room for the refresh points that may join them.
// Room for the refresh points that may join the events.
size_t RefreshRoom(int32_t length, size_t events) {
  const int64_t points = length >= kFirstRefresh
                             ? (static_cast<int64_t>(length) - kFirstRefresh) / kRefreshStep + 1
                             : 0;
  return static_cast<size_t>(std::min<int64_t>(points, static_cast<int64_t>(events)));
}

bool IsRgb(const Channels& channels, int32_t row) {
  return row >= 0 && channels.DeviceType(row) == DeviceType::kRgbChannel;
}

// The events, with room for the colour components and refresh points that may join them, so
// the block is never copied to grow.
std::vector<Ev> ReadEvents(const Channels& channels, const Events& events, int32_t length) {
  const int32_t bound = events.GetBounds();
  size_t colour_events = 0;
  for (int32_t row = 0; row <= channels.GetBounds(); ++row) {
    if (!IsRgb(channels, row)) continue;
    const int32_t n = channels.Network(row), d = channels.Device(row), c = channels.Channel(row);
    const int32_t first = events.FindBegin(n, d, c);
    if (first >= 0) colour_events += static_cast<size_t>(events.FindEnd(n, d, c) - first + 1);
  }
  std::vector<Ev> v;
  const auto count = static_cast<size_t>(bound + 1);
  velkin::memory::ReserveLarge(v, count + 3 * colour_events + RefreshRoom(length, count));
  v.resize(count);
  for (int32_t i = 0; i <= bound; ++i) {
    const EventRecord r = events.Record(i);
    v[static_cast<size_t>(i)] = {r.Network, r.Device,         r.Channel,      r.SampleNumber,
                                 r.Command, r.StartIntensity, r.EndIntensity, r.Setting};
  }
  return v;
}

// RGB split: three component events per event of a type-12 channel, one sample later.
void SplitColours(const Channels& channels, std::vector<Ev>& events, int32_t refresh_length,
                  const Hooks& hooks, double& last) {
  Phase(hooks, "Compiling: RGB Data");
  Rising rising(hooks, last);
  std::vector<Ev> scratch;
  const auto last_index = static_cast<double>(events.size()) - 1;
  int32_t row = -1;
  bool rgb = false;
  int32_t green_device = 0, blue_device = 0, green_channel = 0, blue_channel = 0;
  auto add = [&](int32_t n, int32_t d, int32_t c, int32_t s, int32_t start, int32_t end,
                 int32_t option) {
    int32_t command, setting = 0;
    if ((option & cmd::kOptionEffectMask) == cmd::kOptionShimmer) {
      command = cmd::kComponentShimmer;
      setting = option & cmd::kOptionRandom;
    } else if ((option & cmd::kOptionEffectMask) == cmd::kOptionTwinkle) {
      command = cmd::kComponentTwinkle;
      setting = option & cmd::kOptionRandom;
    } else {
      command = start == end ? cmd::kHold : cmd::kComponentFade;
    }
    if (Storable(n, d, c, s)) scratch.push_back({n, d, c, s, command, start, end, setting});
  };
  for (size_t i = 0; i < events.size(); ++i) {
    if (i % 500 == 0 && last_index > 0) {
      rising.Offer(velkin::vb::CLng(static_cast<double>(i) / last_index * 50));
    }
    const Ev& e = events[i];
    if (i == 0 || !SameAddress(e, events[i - 1])) {  // one channel lookup per run of events
      row = channels.Find(e.n, e.d, e.c);
      rgb = IsRgb(channels, row);
      if (rgb) {
        green_device = channels.Setting(row, 16);
        blue_device = channels.Setting(row, 17);
        green_channel = channels.Setting(row, 18);
        blue_channel = channels.Setting(row, 19);
      }
    }
    if (!rgb) continue;
    int32_t r1 = kOff, g1 = kOff, b1 = kOff, r2 = kOff, g2 = kOff, b2 = kOff;
    if (e.cmd == cmd::kRgb) {
      ColorToIntensities(e.start, r1, g1, b1);
      ColorToIntensities(e.end, r2, g2, b2);
    }
    add(e.n, e.d, e.c, e.s, r1, r2, e.setting);
    add(e.n, green_device, green_channel, e.s, g1, g2, e.setting);
    add(e.n, blue_device, blue_channel, e.s, b1, b2, e.setting);
  }
  SortUnique(scratch);
  std::vector<Ev> shifted;
  shifted.reserve(scratch.size());
  for (Ev e : scratch) {
    e.s = PlusSamples(e.s, 1);
    if (Storable(e.n, e.d, e.c, e.s)) shifted.push_back(e);
  }
  // ReadEvents made room for these and the refresh points; grow only if a channel lookup
  // disagreed.
  const size_t need =
      events.size() + shifted.size() + RefreshRoom(refresh_length, events.size());
  if (need > events.capacity()) velkin::memory::ReserveLarge(events, need);
  CopyScratch(events, shifted, rising);
}

// Refresh points: one channel per point, in turn, when it has been left off a long time.
void AddRefreshPoints(const Channels& channels, std::vector<Ev>& events, int32_t length,
                      const Hooks& hooks, double& last) {
  Phase(hooks, "Compiling: Refresh Points");
  std::vector<Ev> scratch;
  const int32_t bound = channels.GetBounds();
  int32_t r = 1;
  for (int64_t p = kFirstRefresh; p <= length; p += kRefreshStep) {
    const auto point = static_cast<int32_t>(p);
    const int32_t percent = velkin::vb::IntL(static_cast<double>(point) / length * 50);
    if (percent % 10 == 0 && percent != last) {
      last = percent;
      if (hooks.progress) hooks.progress(percent);
    }
    const int32_t n = channels.Network(r), d = channels.Device(r), c = channels.Channel(r);
    const auto [lo, hi] = AddressRange(events, n, d, c);
    // Last event at or before the point, and the first after it.
    const auto after =
        static_cast<size_t>(std::partition_point(events.begin() + static_cast<std::ptrdiff_t>(lo),
                                                 events.begin() + static_cast<std::ptrdiff_t>(hi),
                                                 [&](const Ev& e) { return e.s <= point; }) -
                            events.begin());
    if (after > lo && events[after - 1].s < p - kRefreshBefore && after < hi &&
        events[after].s > p + kRefreshAfter) {
      const Ev& left = events[after - 1];
      if ((left.cmd == cmd::kSetIntensity || left.cmd == cmd::kHold) && left.start == kOff) {
        if (Storable(n, d, c, point))
          scratch.push_back({n, d, c, point, cmd::kHold, left.start, left.end, 0});
      } else if (left.cmd == cmd::kRgb && left.start == 0 && left.end == 0 &&
                 left.setting == 0) {
        if (Storable(n, d, c, point))
          scratch.push_back({n, d, c, point, cmd::kBlackRefresh, 0, 0, 0});
      }
    }
    if (++r > bound) r = 1;
  }
  SortUnique(scratch);
  Rising rising(hooks, last);
  CopyScratch(events, scratch, rising);
}

// Samples to the channel's next event; 1 for a channel's last event.
int32_t LengthAt(const std::vector<Ev>& events, size_t i) {
  int64_t length = 1;
  if (i + 1 < events.size() && SameAddress(events[i], events[i + 1])) {
    length = static_cast<int64_t>(events[i + 1].s) - events[i].s;
  }
  return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

// An event's playback row command: fades shorter than kShortFade carry the short-fade offset.
int32_t RowCommand(const Ev& e, int32_t length) {
  if ((e.cmd == cmd::kFade || e.cmd == cmd::kComponentFade) && length < kShortFade) {
    return e.cmd > 0 ? cmd::kShortFade : cmd::kComponentShortFade;
  }
  return e.cmd;
}

bool HasShortFadeOffset(int32_t command) {
  return std::abs(static_cast<int64_t>(command)) > cmd::kShortFadeOffset;
}

// How many rows an event makes, and how far past the event its last one lies.
int RowCount(const Ev& e, int32_t length, int32_t& last_delta) {
  if (!HasShortFadeOffset(RowCommand(e, length))) {
    last_delta = 1;
    return 2;
  }
  if (length <= kHoldStep) {
    last_delta = 0;
    return 1;
  }
  last_delta = length > 2 * kHoldStep ? 2 * kHoldStep : kHoldStep;
  return length > 2 * kHoldStep ? 4 : 3;
}

// LengthToIntervals, remembered by length: a show's event lengths repeat.
class RateCache {
 public:
  void Intervals(int32_t length, int32_t& short_interval, int32_t& long_interval) {
    Entry& e = entries_[static_cast<uint32_t>(length) * 2654435761u >> (32 - kBits)];
    if (!e.used || e.length != length) {
      modRampCalc::LengthToIntervals(length, e.short_interval, e.long_interval);
      e.length = length;
      e.used = true;
    }
    short_interval = e.short_interval;
    long_interval = e.long_interval;
  }

 private:
  static constexpr int kBits = 10;
  struct Entry {
    int32_t length = 0, short_interval = 0, long_interval = 0;
    bool used = false;
  };
  std::array<Entry, size_t{1} << kBits> entries_{};
};

// The playback row of an event and the hold rows behind it, in sample order. Returns the count.
int EventRows(const Ev& e, int32_t length, RateCache& rates, EventRecord (&out)[4]) {
  EventRecord& row = out[0];
  row = EventRecord{e.s, e.n, e.d, e.c, RowCommand(e, length), e.start, e.end, 0, 0, e.setting};
  switch (e.cmd) {
    case cmd::kFade:
    case cmd::kComponentFade:
      rates.Intervals(length, row.ShortInterval, row.LongInterval);
      break;
    case cmd::kTwinkle:
    case cmd::kShimmer:
    case cmd::kRgb:
    case cmd::kComponentTwinkle:
    case cmd::kComponentShimmer:
      if (e.start != e.end) rates.Intervals(length, row.ShortInterval, row.LongInterval);
      break;
    default:
      break;
  }
  int count = 1;
  auto hold = [&](int32_t delta, int32_t level) {
    out[count++] = EventRecord{PlusSamples(e.s, delta), e.n, e.d, e.c, cmd::kHold, level, level,
                               0, 0, 0};
  };
  if (HasShortFadeOffset(row.Command)) {
    if (length > kHoldStep) {
      hold(1, e.start);
      const double mid = e.end + (static_cast<double>(e.start) - e.end) / 2;
      hold(kHoldStep, velkin::vb::CLng(mid));
      if (length > 2 * kHoldStep) hold(2 * kHoldStep, e.end);
    }
  } else {
    hold(1, std::max(e.start, e.end));
  }
  return count;
}

// The playback order of rows, the channel aside: rows equal in all else fold into one record,
// and the order of the channels within it does not change the mask.
struct PlaybackOrder {
  bool operator()(const EventRecord& a, const EventRecord& b) const {
    return std::tie(a.SampleNumber, a.Network, a.Device, a.Command, a.StartIntensity,
                    a.EndIntensity, a.ShortInterval, a.LongInterval, a.Setting) <
           std::tie(b.SampleNumber, b.Network, b.Device, b.Command, b.StartIntensity,
                    b.EndIntensity, b.ShortInterval, b.LongInterval, b.Setting);
  }
};

bool SameExceptChannel(const EventRecord& a, const EventRecord& b) {
  return a.SampleNumber == b.SampleNumber && a.Network == b.Network && a.Device == b.Device &&
         a.Command == b.Command && a.StartIntensity == b.StartIntensity &&
         a.EndIntensity == b.EndIntensity && a.ShortInterval == b.ShortInterval &&
         a.LongInterval == b.LongInterval && a.Setting == b.Setting;
}

// Folds sorted rows that differ only in their channel into one record with a channel mask and
// hands the records' bytes on in pieces.
class RecordWriter {
 public:
  explicit RecordWriter(const RecordSink& sink) : sink_(sink), piece_(kPiece, '\0') {}
  void Rows(std::span<const EventRecord> rows) {
    size_t i = 0;
    while (i < rows.size()) {
      const EventRecord& first = rows[i];
      int32_t mask = 0;
      do {
        const int32_t c = rows[i].Channel;
        if (c >= 1 && c <= 16) mask |= 1 << (c - 1);
        ++i;
      } while (i < rows.size() && SameExceptChannel(rows[i], first));
      if (used_ + EventRecord::kSize > kPiece) Flush();
      auto* out = reinterpret_cast<uint8_t*>(piece_.data() + used_);
      // The record's fields are its bytes on a little-endian machine.
      if constexpr (std::endian::native == std::endian::little &&
                    sizeof(EventRecord) == EventRecord::kSize) {
        std::memcpy(out, &first, EventRecord::kSize);
        std::memcpy(out + offsetof(EventRecord, Channel), &mask, sizeof mask);
      } else {
        EventRecord rec = first;
        rec.Channel = mask;
        rec.WriteTo(out);
      }
      used_ += EventRecord::kSize;
    }
  }
  // At most this many rows follow.
  void Expect(size_t rows) {
    if (sink_.begin) sink_.begin(rows * EventRecord::kSize);
  }
  void Flush() {
    if (used_ > 0) sink_.put(std::string_view(piece_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024 / EventRecord::kSize * EventRecord::kSize;
  const RecordSink& sink_;
  std::string piece_;
  size_t used_ = 0;
};

// The progress of the row phase: a value at every 1000th event, raised when more than 10 above
// the last one raised.
class RowProgress {
 public:
  RowProgress(const Hooks& hooks, size_t events) : hooks_(hooks), events_(events) {}
  // Raises the values of the events before `done`.
  void Reach(size_t done) {
    const auto last_index = static_cast<double>(events_) - 1;
    for (; next_ < done && next_ < events_; next_ += 1000) {
      if (last_index <= 0) continue;
      const double value = velkin::vb::CLng(static_cast<double>(next_) / last_index * 99);
      if (value > last_ + 10) {
        last_ = value;
        if (hooks_.progress) hooks_.progress(value);
      }
    }
  }

 private:
  const Hooks& hooks_;
  size_t events_;
  size_t next_ = 0;
  double last_ = 0;
};

// Every row built, sorted whole and folded: the order all others must give.
void WriteAllAtOnce(const std::vector<Ev>& events, RowProgress& progress, RecordWriter& out) {
  std::vector<EventRecord> rows;
  EventRecord made[4];
  RateCache rates;
  for (size_t i = 0; i < events.size(); ++i) {
    progress.Reach(i + 1);
    const int count = EventRows(events[i], LengthAt(events, i), rates, made);
    rows.insert(rows.end(), made, made + count);
  }
  std::sort(rows.begin(), rows.end(), PlaybackOrder());
  out.Expect(rows.size());
  out.Rows(rows);
}

// The rows of every event in playback order, folded into records. A channel's rows come in
// sample order, so the channels are walked side by side through windows of samples: each
// window's rows are gathered in address order, placed by a counting sort on the sample, which
// keeps that order among rows of one sample, and only the rare runs still out of order are
// sorted. Every row is built once and the whole set is never held at once.
constexpr size_t kInPlaceRows = size_t{1} << 20;

void WriteInPlaybackOrder(const std::vector<Ev>& events, RowProgress& progress,
                          RecordWriter& out) {
  if (events.empty()) return;
  // The channels, each a run of events; a run whose samples do not rise takes the plain path.
  std::vector<uint32_t> run_start;
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  size_t rows_total = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const Ev& e = events[i];
    if (i == 0 || !SameAddress(e, events[i - 1])) {
      run_start.push_back(static_cast<uint32_t>(i));
    } else if (e.s <= events[i - 1].s) {
      WriteAllAtOnce(events, progress, out);
      return;
    }
    const int32_t length = LengthAt(events, i);
    int32_t last_delta = 0;
    rows_total += static_cast<size_t>(RowCount(e, length, last_delta));
    if (e.s > std::numeric_limits<int32_t>::max() - last_delta) {
      EventRecord made[4];
      RateCache rates;
      EventRows(e, length, rates, made);  // throws for the row past the last sample
    }
    lo = std::min<int64_t>(lo, e.s);
    hi = std::max<int64_t>(hi, static_cast<int64_t>(e.s) + last_delta);
  }
  run_start.push_back(static_cast<uint32_t>(events.size()));
  out.Expect(rows_total);
  const size_t runs = run_start.size() - 1;

  // Windows of 2^shift samples, a few thousand rows each, at most 65,536 samples wide so the
  // counting array stays in cache.
  const auto range = static_cast<uint64_t>(hi - lo);
  const uint64_t wanted_windows = std::max<uint64_t>(rows_total / 8192, 1);
  int shift = 0;
  while (shift < 20 && (range >> shift) >= wanted_windows) ++shift;
  const size_t windows = static_cast<size_t>(range >> shift) + 1;
  auto window_of = [&](int32_t sample) {
    return static_cast<size_t>(static_cast<uint64_t>(sample - lo) >> shift);
  };

  // Where each channel stands: its next event, that event's rows and the next of them.
  struct Cursor {
    uint32_t event = 0, row = 0, count = 0;
    EventRecord made[4];
  };
  std::vector<Cursor> cursor(runs);
  RateCache rates;
  auto fill = [&](Cursor& at) {
    at.row = 0;
    at.count = static_cast<uint32_t>(
        EventRows(events[at.event], LengthAt(events, at.event), rates, at.made));
  };
  // The channels waiting for each window, as lists threaded through `next_waiting`.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> waiting(windows, kNone), next_waiting(runs, kNone);
  auto wait_for = [&](size_t window, uint32_t run) {
    next_waiting[run] = waiting[window];
    waiting[window] = run;
  };
  for (uint32_t r = 0; r < runs; ++r) {
    cursor[r].event = run_start[r];
    fill(cursor[r]);
    wait_for(window_of(cursor[r].made[0].SampleNumber), r);
  }

  // Two counting passes on the sample's offset in the window, low digit then high, each
  // keeping the order it is given: rows of one sample stay in address order.
  const int low_bits = shift / 2;
  const size_t low_mask = (size_t{1} << low_bits) - 1;
  std::vector<uint32_t> low_count((size_t{1} << low_bits) + 1),
      high_count((size_t{1} << (shift - low_bits)) + 1);
  auto counting_pass = [](std::span<const EventRecord> from, std::span<EventRecord> to,
                          std::vector<uint32_t>& count, const auto& digit) {
    std::fill(count.begin(), count.end(), 0);
    for (const EventRecord& r : from) ++count[digit(r) + 1];
    for (size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
    for (const EventRecord& r : from) to[count[digit(r)]++] = r;
  };

  std::vector<uint32_t> due;
  std::vector<EventRecord> gathered, placed;
  size_t events_done = 0;
  for (size_t w = 0; w < windows; ++w) {
    if (waiting[w] == kNone) continue;
    due.clear();
    for (uint32_t r = waiting[w]; r != kNone; r = next_waiting[r]) due.push_back(r);
    std::sort(due.begin(), due.end());  // address order
    // Each channel's next few events lie apart from every other channel's: load them all at
    // once rather than one miss at a time.
    for (const uint32_t r : due) {
      const size_t next = cursor[r].event + 1;
      if (next < events.size()) __builtin_prefetch(events.data() + next);
      if (next + 2 < events.size()) __builtin_prefetch(events.data() + next + 2);
    }
    gathered.clear();
    for (const uint32_t r : due) {
      Cursor& at = cursor[r];
      const uint32_t end = run_start[r + 1];
      for (;;) {
        while (at.row < at.count && window_of(at.made[at.row].SampleNumber) == w) {
          gathered.push_back(at.made[at.row++]);
        }
        if (at.row < at.count) break;
        ++events_done;
        if (++at.event == end) break;
        fill(at);
      }
      if (at.event < end) wait_for(window_of(at.made[at.row].SampleNumber), r);
    }
    const size_t m = gathered.size();
    if (m > kInPlaceRows || m < 64) {
      std::sort(gathered.begin(), gathered.end(), PlaybackOrder());
    } else {
      const int64_t base = lo + (static_cast<int64_t>(w) << shift);
      auto offset = [base](const EventRecord& r) {
        return static_cast<size_t>(r.SampleNumber - base);
      };
      placed.resize(m);
      counting_pass(gathered, placed, low_count,
                    [&](const EventRecord& r) { return offset(r) & low_mask; });
      counting_pass(placed, gathered, high_count,
                    [&](const EventRecord& r) { return offset(r) >> low_bits; });
      // Rows of one sample are now in address order; only rows of one device (a channel's own
      // among them) can still be out of order in the rest of their fields.
      auto same_device = [](const EventRecord& a, const EventRecord& b) {
        return a.SampleNumber == b.SampleNumber && a.Network == b.Network && a.Device == b.Device;
      };
      for (size_t i = 0; i + 1 < m;) {
        size_t j = i + 1;
        bool sorted = true;
        for (; j < m && same_device(gathered[j], gathered[i]); ++j) {
          sorted = sorted && !PlaybackOrder()(gathered[j], gathered[j - 1]);
        }
        if (!sorted) {
          std::sort(gathered.begin() + static_cast<std::ptrdiff_t>(i),
                    gathered.begin() + static_cast<std::ptrdiff_t>(j), PlaybackOrder());
        }
        i = j;
      }
    }
    std::span<const EventRecord> rows(gathered);
    out.Rows(rows);
    progress.Reach(events_done);
  }
}
}  // namespace

void ColorToIntensities(int32_t color, int32_t& red, int32_t& green, int32_t& blue) {
  auto level = [](int32_t byte) { return velkin::vb::CLng(240 - byte * 239.0 / 255.0); };
  red = level(color & 0xFF);
  green = level((color >> 8) & 0xFF);
  blue = level((color >> 16) & 0xFF);
}

Unplayable CountUnplayable(const Events& events) {
  Unplayable count;
  int32_t last_n = 0, last_d = 0, last_c = 0;
  bool any = false;
  // Rows are in address order: a new channel shows as a change of address.
  for (int32_t i = 0; i <= events.GetBounds(); ++i) {
    const int32_t c = events.Channel(i);
    if (c >= 1 && c <= 16) continue;
    const int32_t n = events.Network(i), d = events.Device(i);
    ++count.events;
    if (!any || n != last_n || d != last_d || c != last_c) ++count.channels;
    any = true;
    last_n = n, last_d = d, last_c = c;
  }
  return count;
}

namespace {
std::string Grouped(int32_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}
}  // namespace

std::string UnplayableWarning(const Unplayable& count) {
  return Grouped(count.events) + (count.events == 1 ? " event on " : " events on ") +
         Grouped(count.channels) + (count.channels == 1 ? " channel uses" : " channels use") +
         " circuits above 16: they cannot be played or saved";
}

Compiled CompileEvents(const Channels& channels, const Events& events, int32_t length,
                       const Hooks& hooks, const RecordSink& put, RowOrder order) {
  if (hooks.status) hooks.status("Compiling Data For Playback");
  Compiled out;
  std::vector<Ev> ev = ReadEvents(channels, events, length);
  std::set<std::tuple<int32_t, int32_t, int32_t>> unplayable_channels;
  for (const Ev& e : ev) {
    if (e.c < 1 || e.c > 16) {
      ++out.unplayable_events;
      unplayable_channels.emplace(e.n, e.d, e.c);
    }
    if (e.cmd < 0) out.has_negative = true;
  }
  out.unplayable_channels = static_cast<int32_t>(unplayable_channels.size());
  double last = 0;  // shared by the split and the refresh points
  SplitColours(channels, ev, length, hooks, last);
  AddRefreshPoints(channels, ev, length, hooks, last);
  Phase(hooks, "Compiling: Creating QVS Data");
  RowProgress progress(hooks, ev.size());
  RecordWriter writer(put);
  if (order == RowOrder::kWholeSort) {
    WriteAllAtOnce(ev, progress, writer);
  } else {
    WriteInPlaybackOrder(ev, progress, writer);
  }
  progress.Reach(ev.size());
  Phase(hooks, "Compiling: Bitmask Compression");
  writer.Flush();
  return out;
}

}  // namespace VelkinData3::modCompose
