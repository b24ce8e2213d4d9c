#include "data_model/mod_compose.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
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
  int64_t x = v;
  int count = x < 0 ? 2 : 1;
  if (x < 0) x = -x;
  while (x >= 10) {
    x /= 10;
    ++count;
  }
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

// For counting only: a row that late is refused when it is really built.
int32_t SaturatedPlus(int32_t s, int32_t delta) {
  return static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(s) + delta, std::numeric_limits<int32_t>::max()));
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

inline bool RowBefore(const EventRecord& a, const EventRecord& b) {
  return std::tie(a.SampleNumber, a.Network, a.Device, a.Command, a.StartIntensity, a.EndIntensity,
                  a.ShortInterval, a.LongInterval, a.Setting, a.Channel) <
         std::tie(b.SampleNumber, b.Network, b.Device, b.Command, b.StartIntensity, b.EndIntensity,
                  b.ShortInterval, b.LongInterval, b.Setting, b.Channel);
}

bool SameExceptChannel(const EventRecord& a, const EventRecord& b) {
  return a.SampleNumber == b.SampleNumber && a.Network == b.Network && a.Device == b.Device &&
         a.Command == b.Command && a.StartIntensity == b.StartIntensity &&
         a.EndIntensity == b.EndIntensity && a.ShortInterval == b.ShortInterval &&
         a.LongInterval == b.LongInterval && a.Setting == b.Setting;
}

// The events, with room for the refresh points that may join them.
std::vector<Ev> ReadEvents(const Events& events, int32_t length) {
  const int32_t bound = events.GetBounds();
  std::vector<Ev> v;
  const int64_t points = length >= kFirstRefresh
                             ? (static_cast<int64_t>(length) - kFirstRefresh) / kRefreshStep + 1
                             : 0;
  velkin::memory::ReserveLarge(v, static_cast<size_t>(bound + 1) +
                            static_cast<size_t>(std::min<int64_t>(points, bound + 1)));
  v.resize(static_cast<size_t>(bound + 1));
  for (int32_t i = 0; i <= bound; ++i) {
    const EventRecord r = events.Record(i);
    v[static_cast<size_t>(i)] = {r.Network, r.Device,         r.Channel,      r.SampleNumber,
                                 r.Command, r.StartIntensity, r.EndIntensity, r.Setting};
  }
  return v;
}

// RGB split: three component events per event of a type-12 channel, one sample later.
void SplitColours(const Channels& channels, std::vector<Ev>& events, const Hooks& hooks,
                  double& last) {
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
      rgb = row >= 0 && channels.DeviceType(row) == DeviceType::kRgbChannel;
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
  velkin::memory::ReserveLarge(events, events.size() + shifted.size() + (events.capacity() - events.size()));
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

// Playback rows of every event, with the hold rows behind it, handed to `emit` in event order.
// Progress goes to `hooks` when given.
template <typename Emit>
void BuildRows(const std::vector<Ev>& events, const Hooks* hooks, const Emit& emit) {
  double last = 0;
  const auto last_index = static_cast<double>(events.size()) - 1;
  for (size_t i = 0; i < events.size(); ++i) {
    if (hooks && i % 1000 == 0 && last_index > 0) {
      const double value = velkin::vb::CLng(static_cast<double>(i) / last_index * 99);
      if (value > last + 10) {
        last = value;
        if (hooks->progress) hooks->progress(value);
      }
    }
    const Ev& e = events[i];
    int64_t length64 = 1;
    if (i + 1 < events.size() && SameAddress(e, events[i + 1])) {
      length64 = static_cast<int64_t>(events[i + 1].s) - e.s;
    }
    const auto length =
        static_cast<int32_t>(std::min<int64_t>(length64, std::numeric_limits<int32_t>::max()));
    EventRecord row{e.s, e.n, e.d, e.c, e.cmd, e.start, e.end, 0, 0, e.setting};
    switch (e.cmd) {
      case cmd::kFade:
      case cmd::kComponentFade:
        if (length < kShortFade) {
          row.Command = e.cmd > 0 ? cmd::kShortFade : cmd::kComponentShortFade;
        }
        modRampCalc::LengthToIntervals(length, row.ShortInterval, row.LongInterval);
        break;
      case cmd::kTwinkle:
      case cmd::kShimmer:
      case cmd::kRgb:
      case cmd::kComponentTwinkle:
      case cmd::kComponentShimmer:
        if (e.start != e.end) {
          modRampCalc::LengthToIntervals(length, row.ShortInterval, row.LongInterval);
        }
        break;
      default:
        break;
    }
    emit(row);
    auto hold = [&](int32_t delta, int32_t level) {
      emit(EventRecord{hooks ? PlusSamples(e.s, delta) : SaturatedPlus(e.s, delta), e.n, e.d, e.c,
                       cmd::kHold, level, level, 0, 0, 0});
    };
    if (std::abs(static_cast<int64_t>(row.Command)) > cmd::kShortFadeOffset) {
      if (length > kHoldStep) {
        hold(1, e.start);
        const double mid = e.end + (static_cast<double>(e.start) - e.end) / 2;
        hold(kHoldStep, velkin::vb::CLng(mid));
        if (length > 2 * kHoldStep) hold(2 * kHoldStep, e.end);
      }
    } else {
      hold(1, std::max(e.start, e.end));
    }
  }
}

// The rows of every event in merge order. Rows come grouped by channel, not by time, so they
// are built twice: once to count them per bucket of samples, once to drop each into its
// bucket. Then only each small bucket is sorted by the full order. Rows equal in every field
// are interchangeable, so the result is that of one full sort of all rows.
std::vector<EventRecord> SortedRows(const std::vector<Ev>& events, const Hooks& hooks) {
  Phase(hooks, "Compiling: Creating QVS Data");
  std::vector<EventRecord> rows;
  if (events.empty()) return rows;
  int64_t lo = events[0].s, hi = lo;
  for (const Ev& e : events) {
    lo = std::min<int64_t>(lo, e.s);
    hi = std::max<int64_t>(hi, e.s);
  }
  hi += 2 * kHoldStep;  // the latest hold row
  const auto range = static_cast<uint64_t>(hi - lo);
  const uint64_t wanted = std::max<uint64_t>(events.size(), 1);
  int shift = 0;
  while ((range >> shift) >= wanted) ++shift;
  const size_t buckets = static_cast<size_t>(range >> shift) + 1;
  auto bucket = [&](const EventRecord& r) {
    return static_cast<size_t>(static_cast<uint64_t>(r.SampleNumber - lo) >> shift);
  };

  // Rows land in a few thousand runs of buckets first, so the writes stay in cache; each run is
  // then spread over its own buckets.
  int run_shift = 0;
  while ((buckets - 1) >> run_shift >= 4096) ++run_shift;
  const size_t runs = ((buckets - 1) >> run_shift) + 1;

  std::vector<size_t> start;
  velkin::memory::ReserveLarge(start, buckets + 1);
  start.resize(buckets + 1, 0);
  BuildRows(events, nullptr, [&](const EventRecord& r) { ++start[bucket(r) + 1]; });
  for (size_t k = 1; k <= buckets; ++k) start[k] += start[k - 1];
  auto run_start = [&](size_t run) { return start[std::min(run << run_shift, buckets)]; };
  velkin::memory::ReserveLarge(rows, start[buckets]);
  rows.resize(start[buckets]);
  {
    std::vector<size_t> next(runs);
    for (size_t k = 0; k < runs; ++k) next[k] = run_start(k);
    BuildRows(events, &hooks,
              [&](const EventRecord& r) { rows[next[bucket(r) >> run_shift]++] = r; });
  }
  std::vector<EventRecord> run_rows;
  std::vector<size_t> next;
  for (size_t k = 0; k < runs; ++k) {
    const size_t first = run_start(k), end = run_start(k + 1);
    if (end - first < 2 || run_shift == 0) continue;
    run_rows.assign(rows.begin() + static_cast<std::ptrdiff_t>(first),
                    rows.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t b0 = k << run_shift;
    next.assign(start.begin() + static_cast<std::ptrdiff_t>(b0),
                start.begin() +
                    static_cast<std::ptrdiff_t>(std::min(b0 + (size_t{1} << run_shift), buckets)));
    for (const EventRecord& r : run_rows) rows[next[bucket(r) - b0]++] = r;
  }
  auto full = [](const EventRecord& a, const EventRecord& b) { return RowBefore(a, b); };
  for (size_t k = 0; k < buckets; ++k) {
    if (start[k + 1] - start[k] > 1) {
      std::sort(rows.begin() + static_cast<std::ptrdiff_t>(start[k]),
                rows.begin() + static_cast<std::ptrdiff_t>(start[k + 1]), full);
    }
  }
  return rows;
}

// Folds sorted rows that differ only in their channel into one record with a channel mask. The
// records are written over the rows, which they never outrun.
std::vector<EventRecord> MergeMasks(std::vector<EventRecord>& rows, const Hooks& hooks) {
  Phase(hooks, "Compiling: Bitmask Compression");
  size_t i = 0, out = 0;
  while (i < rows.size()) {
    EventRecord rec = rows[i];
    int32_t mask = 0;
    do {
      const int32_t c = rows[i].Channel;
      if (c >= 1 && c <= 16) mask |= 1 << (c - 1);
      ++i;
    } while (i < rows.size() && SameExceptChannel(rows[i], rec));
    rec.Channel = mask;
    rows[out++] = rec;
  }
  rows.resize(out);
  return std::move(rows);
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
                       const Hooks& hooks) {
  if (hooks.status) hooks.status("Compiling Data For Playback");
  Compiled out;
  std::vector<Ev> ev = ReadEvents(events, length);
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
  SplitColours(channels, ev, hooks, last);
  AddRefreshPoints(channels, ev, length, hooks, last);
  std::vector<EventRecord> rows = SortedRows(ev, hooks);
  ev.clear();
  ev.shrink_to_fit();
  out.records = MergeMasks(rows, hooks);
  return out;
}

}  // namespace VelkinData3::modCompose
