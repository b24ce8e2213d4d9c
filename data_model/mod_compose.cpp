#include "data_model/mod_compose.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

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

// One event as the compiler reads it. Made without clearing, so a block of them is first
// touched where it is filled, by the thread that fills it.
struct Ev {
  Ev() {}
  Ev(int32_t n_, int32_t d_, int32_t c_, int32_t s_, int32_t cmd_, int32_t start_, int32_t end_,
     int32_t setting_)
      : n(n_), d(d_), c(c_), s(s_), cmd(cmd_), start(start_), end(end_), setting(setting_) {}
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
int ChannelKeyLength(int32_t n, int32_t d, int32_t c) { return Digits(n) + Digits(d) + Digits(c) + 2; }
bool Storable(int channel_key, int32_t s) {
  return channel_key * 2 <= 48 && (channel_key + 1 + Digits(s)) * 2 <= 70;
}
bool Storable(int32_t n, int32_t d, int32_t c, int32_t s) {
  return Storable(ChannelKeyLength(n, d, c), s);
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

// Room for the refresh points that may join the events.
size_t RefreshRoom(int32_t length, size_t events) {
  const int64_t points = length >= kFirstRefresh
                             ? (static_cast<int64_t>(length) - kFirstRefresh) / kRefreshStep + 1
                             : 0;
  return static_cast<size_t>(std::min<int64_t>(points, static_cast<int64_t>(events)));
}

// Adds the colour split's component events. ReadEvents made room for these and the refresh
// points; the events grow only if a channel lookup disagreed.
void CopyColourEvents(std::vector<Ev>& events, const std::vector<Ev>& shifted,
                      int32_t refresh_length, Rising& rising) {
  const size_t need =
      events.size() + shifted.size() + RefreshRoom(refresh_length, events.size());
  if (need > events.capacity()) velkin::memory::ReserveLarge(events, need);
  CopyScratch(events, shifted, rising);
}

bool IsRgb(const Channels& channels, int32_t row) {
  return row >= 0 && channels.DeviceType(row) == DeviceType::kRgbChannel;
}

// The processors this process may run on.
int UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

// Below this many rows the threads cost more than they save.
constexpr size_t kRowsForThreads = 200000;

// Runs `part(k)` for each k below `parts`, the first on the calling thread and the others on
// threads of their own, and returns once all are done, rethrowing the first part's error.
template <typename Part>
void InParts(int parts, const Part& part) {
  std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
  auto run = [&](int k) {
    try {
      part(k);
    } catch (...) {
      errors[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(parts));
  try {
    for (int k = 1; k < parts; ++k) threads.emplace_back(run, k);
  } catch (const std::system_error&) {
    // The parts without a thread run below.
  }
  for (int k = static_cast<int>(threads.size()) + 1; k < parts; ++k) run(k);
  run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

// The events, with room for the colour components and refresh points that may join them, so
// the block is never copied to grow. Counts on the way the events no record can carry.
std::vector<Ev> ReadEvents(const Channels& channels, const Events& events, int32_t length,
                           int threads, Compiled& out) {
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
  struct Part {
    int32_t unplayable_events = 0;
    bool has_negative = false;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> unplayable;  // a run of events once
  };
  std::vector<Part> parts(static_cast<size_t>(threads));
  InParts(threads, [&](int k) {
    Part& part = parts[static_cast<size_t>(k)];
    const size_t end = count * static_cast<size_t>(k + 1) / static_cast<size_t>(threads);
    for (size_t i = count * static_cast<size_t>(k) / static_cast<size_t>(threads); i < end; ++i) {
      const EventRecord r = events.Record(static_cast<int32_t>(i));
      v[i] = {r.Network, r.Device,         r.Channel,      r.SampleNumber,
              r.Command, r.StartIntensity, r.EndIntensity, r.Setting};
      if (r.Channel < 1 || r.Channel > 16) {
        ++part.unplayable_events;
        const std::tuple<int32_t, int32_t, int32_t> address{r.Network, r.Device, r.Channel};
        if (part.unplayable.empty() || part.unplayable.back() != address) {
          part.unplayable.push_back(address);
        }
      }
      if (r.Command < 0) part.has_negative = true;
    }
  });
  std::set<std::tuple<int32_t, int32_t, int32_t>> unplayable_channels;
  for (const Part& part : parts) {
    out.unplayable_events += part.unplayable_events;
    out.has_negative = out.has_negative || part.has_negative;
    unplayable_channels.insert(part.unplayable.begin(), part.unplayable.end());
  }
  out.unplayable_channels = static_cast<int32_t>(unplayable_channels.size());
  return v;
}

// The component event of a colour event for one of its three addresses.
Ev ComponentEvent(int32_t n, int32_t d, int32_t c, int32_t s, int32_t start, int32_t end,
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
  return {n, d, c, s, command, start, end, setting};
}

// RGB split: three component events per event of a type-12 channel, one sample later. Where
// two component events meet at one address and sample, the first made wins: the one of the
// earlier event, and of one event red, then green, then blue.
void SplitColours(const Channels& channels, std::vector<Ev>& events, int32_t refresh_length,
                  const Hooks& hooks, double& last) {
  Phase(hooks, "Compiling: RGB Data");
  Rising rising(hooks, last);
  const auto last_index = static_cast<double>(events.size()) - 1;
  if (last_index > 0) {
    for (size_t i = 0; i < events.size(); i += 500) {
      rising.Offer(velkin::vb::CLng(static_cast<double>(i) / last_index * 50));
    }
  }
  // Each colour channel's events make three runs, one per component address, in the order the
  // events come: a run's samples rise as its channel's do.
  struct Run {
    int32_t n, d, c;
    size_t begin, end;  // in `made`
    int component;
  };
  std::vector<Ev> made;
  std::vector<size_t> made_from;  // the event each was made from
  std::vector<Run> runs;
  std::vector<Ev> part[3];
  std::vector<size_t> part_from[3];
  for (size_t i = 0; i < events.size();) {
    const Ev& head = events[i];
    size_t end = i + 1;
    while (end < events.size() && SameAddress(events[end], head)) ++end;
    const int32_t row = channels.Find(head.n, head.d, head.c);  // one lookup per run of events
    if (IsRgb(channels, row)) {
      const int32_t n = head.n;
      const int32_t d[3] = {head.d, channels.Setting(row, 16), channels.Setting(row, 17)};
      const int32_t c[3] = {head.c, channels.Setting(row, 18), channels.Setting(row, 19)};
      int key[3];
      for (int x = 0; x < 3; ++x) {
        part[x].clear();
        part_from[x].clear();
        key[x] = ChannelKeyLength(n, d[x], c[x]);
      }
      for (size_t k = i; k < end; ++k) {
        const Ev& e = events[k];
        int32_t from[3] = {kOff, kOff, kOff}, to[3] = {kOff, kOff, kOff};
        if (e.cmd == cmd::kRgb) {
          ColorToIntensities(e.start, from[0], from[1], from[2]);
          ColorToIntensities(e.end, to[0], to[1], to[2]);
        }
        for (int x = 0; x < 3; ++x) {
          if (Storable(key[x], e.s)) {
            part[x].push_back(ComponentEvent(n, d[x], c[x], e.s, from[x], to[x], e.setting));
            part_from[x].push_back(k);
          }
        }
      }
      for (int x = 0; x < 3; ++x) {
        runs.push_back({n, d[x], c[x], made.size(), made.size() + part[x].size(), x});
        made.insert(made.end(), part[x].begin(), part[x].end());
        made_from.insert(made_from.end(), part_from[x].begin(), part_from[x].end());
      }
    }
    i = end;
  }
  // Runs to one address side by side, in the order they were made.
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return std::tie(a.n, a.d, a.c) < std::tie(b.n, b.d, b.c);
  });
  std::vector<Ev> shifted;
  shifted.reserve(made.size());
  auto put = [&](Ev e, int key) {
    e.s = PlusSamples(e.s, 1);
    if (Storable(key, e.s)) shifted.push_back(e);
  };
  // Where runs meet: each event with the event and component it was made from.
  struct Made {
    int32_t s;
    size_t event;
    int component;
    const Ev* e;
  };
  std::vector<Made> meeting;
  for (size_t g = 0; g < runs.size();) {
    size_t h = g + 1;
    while (h < runs.size() && std::tie(runs[h].n, runs[h].d, runs[h].c) ==
                                  std::tie(runs[g].n, runs[g].d, runs[g].c)) {
      ++h;
    }
    const int key = ChannelKeyLength(runs[g].n, runs[g].d, runs[g].c);
    if (h == g + 1) {  // the usual case: one run, its samples rising
      const Run& run = runs[g];
      size_t k = run.begin + 1;
      while (k < run.end && made[k - 1].s < made[k].s) ++k;
      if (k >= run.end) {
        for (k = run.begin; k < run.end; ++k) put(made[k], key);
        g = h;
        continue;
      }
    }
    meeting.clear();
    bool in_order = true;
    for (size_t r = g; r < h; ++r) {
      for (size_t k = runs[r].begin; k < runs[r].end; ++k) {
        const Made m{made[k].s, made_from[k], runs[r].component, &made[k]};
        in_order = in_order && (meeting.empty() || meeting.back().s < m.s);
        meeting.push_back(m);
      }
    }
    if (!in_order) {
      std::sort(meeting.begin(), meeting.end(), [](const Made& a, const Made& b) {
        return std::tie(a.s, a.event, a.component) < std::tie(b.s, b.event, b.component);
      });
    }
    for (size_t k = 0; k < meeting.size(); ++k) {
      if (k == 0 || meeting[k].s != meeting[k - 1].s) put(*meeting[k].e, key);
    }
    g = h;
  }
  CopyColourEvents(events, shifted, refresh_length, rising);
}

// The RGB split the plain way, every component event made and then sorted whole: the result
// SplitColours must give.
void SplitColoursWhole(const Channels& channels, std::vector<Ev>& events, int32_t refresh_length,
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
    if (Storable(n, d, c, s)) scratch.push_back(ComponentEvent(n, d, c, s, start, end, option));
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
  CopyColourEvents(events, shifted, refresh_length, rising);
}

// Refresh points: one channel per point, in turn, when it has been left off a long time.
void AddRefreshPoints(const Channels& channels, std::vector<Ev>& events, int32_t length,
                      const Hooks& hooks, double& last) {
  Phase(hooks, "Compiling: Refresh Points");
  std::vector<Ev> scratch;
  const int32_t bound = channels.GetBounds();
  // A channel's events are found at its first point. Its later points lie later, so each
  // search starts where the one before it ended.
  struct Found {
    bool found = false;
    size_t lo = 0, hi = 0, from = 0;
  };
  std::vector<Found> found(static_cast<size_t>(std::max(bound, 1)) + 1);
  int32_t r = 1;
  for (int64_t p = kFirstRefresh; p <= length; p += kRefreshStep) {
    const auto point = static_cast<int32_t>(p);
    const int32_t percent = velkin::vb::IntL(static_cast<double>(point) / length * 50);
    if (percent % 10 == 0 && percent != last) {
      last = percent;
      if (hooks.progress) hooks.progress(percent);
    }
    const int32_t n = channels.Network(r), d = channels.Device(r), c = channels.Channel(r);
    Found& at = found[static_cast<size_t>(r)];
    if (!at.found) {
      const auto [first, end] = AddressRange(events, n, d, c);
      at = {true, first, end, first};
    }
    const size_t lo = at.lo, hi = at.hi;
    // Last event at or before the point, and the first after it.
    const auto after =
        static_cast<size_t>(std::partition_point(events.begin() + static_cast<std::ptrdiff_t>(at.from),
                                                 events.begin() + static_cast<std::ptrdiff_t>(hi),
                                                 [&](const Ev& e) { return e.s <= point; }) -
                            events.begin());
    at.from = after;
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

// One record's bytes: the row with its channel replaced by the mask.
void PutRecord(const EventRecord& row, int32_t mask, uint8_t* out) {
  // The record's fields are its bytes on a little-endian machine.
  if constexpr (std::endian::native == std::endian::little &&
                sizeof(EventRecord) == EventRecord::kSize) {
    std::memcpy(out, &row, EventRecord::kSize);
    std::memcpy(out + offsetof(EventRecord, Channel), &mask, sizeof mask);
  } else {
    EventRecord rec = row;
    rec.Channel = mask;
    rec.WriteTo(out);
  }
}

// Calls `put(first, mask)` for each run of sorted rows that differ only in their channel.
template <typename Put>
void FoldRows(std::span<const EventRecord> rows, Put&& put) {
  size_t i = 0;
  while (i < rows.size()) {
    const EventRecord& first = rows[i];
    int32_t mask = 0;
    do {
      const int32_t c = rows[i].Channel;
      if (c >= 1 && c <= 16) mask |= 1 << (c - 1);
      ++i;
    } while (i < rows.size() && SameExceptChannel(rows[i], first));
    put(first, mask);
  }
}

// Records' bytes folded from sorted rows, in a block kept for reuse: a fresh block of this size
// would be mapped, faulted in and unmapped every time.
class FoldedBytes {
 public:
  FoldedBytes() = default;
  FoldedBytes(FoldedBytes&& other) noexcept { *this = std::move(other); }
  FoldedBytes& operator=(FoldedBytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }
  void Clear() { size_ = 0; }
  void Fold(std::span<const EventRecord> rows) {
    const size_t need = size_ + rows.size() * EventRecord::kSize;  // one record per row at most
    if (need > capacity_) {
      auto grown = std::make_unique_for_overwrite<uint8_t[]>(std::max(need, 2 * capacity_));
      if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity_ = std::max(need, 2 * capacity_);
    }
    FoldRows(rows, [&](const EventRecord& first, int32_t mask) {
      PutRecord(first, mask, data_.get() + size_);
      size_ += EventRecord::kSize;
    });
  }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(data_.get()), size_};
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Folds sorted rows that differ only in their channel into one record with a channel mask and
// hands the records' bytes on in pieces.
class RecordWriter {
 public:
  explicit RecordWriter(const RecordSink& sink) : sink_(sink), piece_(kPiece, '\0') {}
  void Rows(std::span<const EventRecord> rows) {
    FoldRows(rows, [&](const EventRecord& first, int32_t mask) {
      if (used_ + EventRecord::kSize > kPiece) Flush();
      PutRecord(first, mask, reinterpret_cast<uint8_t*>(piece_.data() + used_));
      used_ += EventRecord::kSize;
    });
  }
  // Records already folded, to follow those before.
  void Bytes(std::string_view records) {
    Flush();
    if (!records.empty()) sink_.put(records);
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

// What the walk needs to know of the whole show before it starts.
struct RowPlan {
  std::vector<uint32_t> run_start;  // each channel's first event, then the end of the events
  int64_t lo = 0, hi = 0;           // sample range of all rows
  size_t rows_total = 0;
  int shift = 0;  // windows are 2^shift samples wide
  size_t windows = 0;
  size_t runs() const { return run_start.size() - 1; }
  size_t WindowOf(int32_t sample) const {
    return static_cast<size_t>(static_cast<uint64_t>(sample - lo) >> shift);
  }
};

// False when a channel's samples do not rise, which the windows cannot take. Throws for a row
// past the last sample before any is written. Windows hold a few thousand rows each and number
// at least `min_windows`.
bool PlanRows(const std::vector<Ev>& events, size_t min_windows, RowPlan& plan) {
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  size_t rows_total = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const Ev& e = events[i];
    if (i == 0 || !SameAddress(e, events[i - 1])) {
      plan.run_start.push_back(static_cast<uint32_t>(i));
    } else if (e.s <= events[i - 1].s) {
      return false;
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
  plan.run_start.push_back(static_cast<uint32_t>(events.size()));
  plan.lo = lo;
  plan.hi = hi;
  plan.rows_total = rows_total;
  // At most 65,536 samples wide, so the counting array stays in cache.
  const auto range = static_cast<uint64_t>(hi - lo);
  const uint64_t wanted_windows = std::max<uint64_t>({rows_total / 8192, min_windows, 1});
  while (plan.shift < 20 && (range >> plan.shift) >= wanted_windows) ++plan.shift;
  plan.windows = static_cast<size_t>(range >> plan.shift) + 1;
  return true;
}

// Walks the channels through a stretch of windows. One per thread: it holds its own cursors
// and scratch rows, and only reads the events and the plan.
class WindowWalker {
 public:
  WindowWalker(const std::vector<Ev>& events, const RowPlan& plan)
      : events_(events),
        plan_(plan),
        cursor_(plan.runs()),
        next_waiting_(plan.runs(), kNone),
        low_bits_(plan.shift / 2),
        low_count_((size_t{1} << low_bits_) + 1),
        high_count_((size_t{1} << (plan.shift - low_bits_)) + 1) {}

  // Hands the rows of each window from `first` up to `end` to `emit` in playback order, with
  // the count of events whose last row it has handed on so far.
  template <typename Emit>
  void Walk(size_t first, size_t end, Emit&& emit) {
    waiting_.assign(end - first, kNone);
    for (uint32_t r = 0; r < plan_.runs(); ++r) Enter(r, first, end);
    size_t events_done = 0;
    for (size_t w = first; w < end; ++w) {
      if (waiting_[w - first] == kNone) continue;
      Gather(w, first, end, events_done);
      Order(w);
      emit(std::span<const EventRecord>(gathered_), events_done);
    }
  }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // Where a channel stands: its next event, that event's rows and the next of them.
  struct Cursor {
    uint32_t event = 0, row = 0, count = 0;
    EventRecord made[4];
  };

  void Fill(Cursor& at) {
    at.row = 0;
    at.count = static_cast<uint32_t>(
        EventRows(events_[at.event], LengthAt(events_, at.event), rates_, at.made));
  }
  void WaitFor(size_t window, size_t first, uint32_t run) {
    next_waiting_[run] = waiting_[window - first];
    waiting_[window - first] = run;
  }

  // Puts a channel at its first row in window `first` or later. An event's rows lie at or
  // before the channel's next event, so only the event before the first one at or after the
  // window's start can reach into it.
  void Enter(uint32_t run, size_t first, size_t end) {
    Cursor& at = cursor_[run];
    const uint32_t begin = plan_.run_start[run], stop = plan_.run_start[run + 1];
    const int64_t start = plan_.lo + (static_cast<int64_t>(first) << plan_.shift);
    const auto from = events_.begin() + begin, to = events_.begin() + stop;
    auto k = static_cast<uint32_t>(
        std::partition_point(from, to, [&](const Ev& e) { return e.s < start; }) -
        events_.begin());
    at.event = k > begin ? k - 1 : k;
    if (at.event == stop) return;
    Fill(at);
    while (plan_.WindowOf(at.made[at.row].SampleNumber) < first) {
      if (++at.row < at.count) continue;
      if (++at.event == stop) return;
      Fill(at);
    }
    const size_t w = plan_.WindowOf(at.made[at.row].SampleNumber);
    if (w < end) WaitFor(w, first, run);
  }

  // The rows of window `w` in address order.
  void Gather(size_t w, size_t first, size_t end, size_t& events_done) {
    due_.clear();
    for (uint32_t r = waiting_[w - first]; r != kNone; r = next_waiting_[r]) due_.push_back(r);
    std::sort(due_.begin(), due_.end());  // address order
    // Each channel's next few events lie apart from every other channel's: load them all at
    // once rather than one miss at a time.
    for (const uint32_t r : due_) {
      const size_t next = cursor_[r].event + 1;
      if (next < events_.size()) __builtin_prefetch(events_.data() + next);
      if (next + 2 < events_.size()) __builtin_prefetch(events_.data() + next + 2);
    }
    gathered_.clear();
    for (const uint32_t r : due_) {
      Cursor& at = cursor_[r];
      const uint32_t stop = plan_.run_start[r + 1];
      for (;;) {
        while (at.row < at.count && plan_.WindowOf(at.made[at.row].SampleNumber) == w) {
          gathered_.push_back(at.made[at.row++]);
        }
        if (at.row < at.count) break;
        ++events_done;
        if (++at.event == stop) break;
        Fill(at);
      }
      if (at.event < stop) {
        const size_t next = plan_.WindowOf(at.made[at.row].SampleNumber);
        if (next < end) WaitFor(next, first, r);
      }
    }
  }

  // Two counting passes on the sample's offset in the window, low digit then high, each
  // keeping the order it is given: rows of one sample stay in address order.
  void Order(size_t w) {
    const size_t m = gathered_.size();
    if (m > kInPlaceRows || m < 64) {
      std::sort(gathered_.begin(), gathered_.end(), PlaybackOrder());
      return;
    }
    // The passes move row numbers, not rows: each row is then copied once, to its place.
    const int64_t base = plan_.lo + (static_cast<int64_t>(w) << plan_.shift);
    const uint32_t low_mask = (uint32_t{1} << low_bits_) - 1;
    const int low_bits = low_bits_;
    offset_.resize(m);
    by_low_.resize(m);
    by_sample_.resize(m);
    std::fill(low_count_.begin(), low_count_.end(), 0);
    std::fill(high_count_.begin(), high_count_.end(), 0);
    for (size_t i = 0; i < m; ++i) {
      const auto k = static_cast<uint32_t>(gathered_[i].SampleNumber - base);
      offset_[i] = k;
      ++low_count_[(k & low_mask) + 1];
      ++high_count_[(k >> low_bits) + 1];
    }
    for (size_t k = 1; k < low_count_.size(); ++k) low_count_[k] += low_count_[k - 1];
    for (size_t k = 1; k < high_count_.size(); ++k) high_count_[k] += high_count_[k - 1];
    for (uint32_t i = 0; i < m; ++i) by_low_[low_count_[offset_[i] & low_mask]++] = i;
    for (const uint32_t i : by_low_) by_sample_[high_count_[offset_[i] >> low_bits]++] = i;
    placed_.resize(m);
    for (size_t k = 0; k < m; ++k) placed_[k] = gathered_[by_sample_[k]];
    gathered_.swap(placed_);
    // Rows of one sample are now in address order; only rows of one device (a channel's own
    // among them) can still be out of order in the rest of their fields.
    auto same_device = [](const EventRecord& a, const EventRecord& b) {
      return a.SampleNumber == b.SampleNumber && a.Network == b.Network && a.Device == b.Device;
    };
    for (size_t i = 0; i + 1 < m;) {
      size_t j = i + 1;
      bool sorted = true;
      for (; j < m && same_device(gathered_[j], gathered_[i]); ++j) {
        sorted = sorted && !PlaybackOrder()(gathered_[j], gathered_[j - 1]);
      }
      if (!sorted) {
        std::sort(gathered_.begin() + static_cast<std::ptrdiff_t>(i),
                  gathered_.begin() + static_cast<std::ptrdiff_t>(j), PlaybackOrder());
      }
      i = j;
    }
  }

  const std::vector<Ev>& events_;
  const RowPlan& plan_;
  std::vector<Cursor> cursor_;
  // The channels waiting for each window of the walk, as lists threaded through next_waiting_.
  std::vector<uint32_t> waiting_, next_waiting_;
  int low_bits_;
  std::vector<uint32_t> low_count_, high_count_;
  std::vector<uint32_t> offset_, by_low_, by_sample_;  // per row of the window
  std::vector<uint32_t> due_;
  std::vector<EventRecord> gathered_, placed_;
  RateCache rates_;
};

// The windows cut into blocks that threads take in turn. Each thread folds a block's records
// into bytes of its own; the calling thread hands the blocks on in window order, so the bytes
// are the same whatever the thread count or timing, and takes blocks itself while it waits.
// At most a few blocks are held ahead of the one being handed on.
class BlockPipeline {
 public:
  BlockPipeline(const std::vector<Ev>& events, const RowPlan& plan, size_t blocks, int threads)
      : events_(events), plan_(plan), slots_(blocks), ahead_(2 * static_cast<size_t>(threads)) {
    helpers_.reserve(static_cast<size_t>(threads));  // so only starting a thread can fail below
    try {
      for (int t = 1; t < threads; ++t) helpers_.emplace_back([this] { Help(); });
    } catch (const std::system_error&) {
      // Fewer helpers, or none: the calling thread does the rest.
    }
  }
  ~BlockPipeline() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  void Run(RowProgress& progress, RecordWriter& out) {
    WindowWalker walker(events_, plan_);
    size_t events_done = 0;
    std::unique_lock lock(mutex_);
    while (handed_ < slots_.size()) {
      Slot& slot = slots_[handed_];
      if (slot.ready) {
        lock.unlock();
        if (slot.error) std::rethrow_exception(slot.error);
        out.Bytes(slot.bytes.View());
        events_done += slot.events_done;
        progress.Reach(events_done);
        lock.lock();
        spare_.push_back(std::move(slot.bytes));
        ++handed_;
        changed_.notify_all();
      } else if (CanTake()) {
        const size_t b = Take();
        lock.unlock();
        Build(walker, b);
        lock.lock();
      } else {
        changed_.wait(lock);
      }
    }
  }

 private:
  struct Slot {
    FoldedBytes bytes;
    size_t events_done = 0;
    std::exception_ptr error;
    bool ready = false;
  };

  bool CanTake() const { return !stop_ && taken_ < slots_.size() && taken_ < handed_ + ahead_; }

  // Takes block `b` with the mutex held, giving it a spare block of bytes if there is one.
  size_t Take() {
    const size_t b = taken_++;
    if (!spare_.empty()) {
      slots_[b].bytes = std::move(spare_.back());
      slots_[b].bytes.Clear();
      spare_.pop_back();
    }
    return b;
  }

  void Help() {
    try {
      WindowWalker walker(events_, plan_);
      std::unique_lock lock(mutex_);
      for (;;) {
        changed_.wait(lock, [&] { return stop_ || taken_ == slots_.size() || CanTake(); });
        if (!CanTake()) return;
        const size_t b = Take();
        lock.unlock();
        Build(walker, b);
        lock.lock();
      }
    } catch (...) {
      // Only the walker's own scratch can fail here; the calling thread builds what is left.
    }
  }

  // Builds block `b` into its slot, which no other thread touches until it is ready.
  void Build(WindowWalker& walker, size_t b) {
    Slot& slot = slots_[b];
    const size_t blocks = slots_.size();
    try {
      walker.Walk(b * plan_.windows / blocks, (b + 1) * plan_.windows / blocks,
                  [&](std::span<const EventRecord> rows, size_t done) {
                    slot.bytes.Fold(rows);
                    slot.events_done = done;
                  });
    } catch (...) {
      slot.error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      slot.ready = true;
    }
    changed_.notify_all();
  }

  const std::vector<Ev>& events_;
  const RowPlan& plan_;
  std::vector<Slot> slots_;
  std::vector<FoldedBytes> spare_;  // blocks of bytes handed on, for reuse
  const size_t ahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t taken_ = 0, handed_ = 0;  // blocks taken by a thread, and handed on
  bool stop_ = false;
  std::vector<std::thread> helpers_;  // last: joined before the rest goes
};

// Hands freed memory back to the system when the heaps hold much more of it than after the last
// time, as after a compile of a larger show or once a large document is gone. A compile's
// scratch, freed and taken again by the next compile, stays in place: handing it back at every
// compile made the next one touch it afresh, a page fault a page, dear on a virtual machine.
void TrimWhenMuchFreed() {
  constexpr size_t kMuchFreed = size_t{64} << 20;
  static std::mutex mutex;
  static size_t free_after_trim = 0;
  std::lock_guard lock(mutex);
  if (mallinfo2().fordblks > free_after_trim + kMuchFreed) {
    malloc_trim(0);
    free_after_trim = mallinfo2().fordblks;  // the trimmed chunks stay in the heaps, as free
  }
}

void WriteInPlaybackOrder(const std::vector<Ev>& events, int threads, RowProgress& progress,
                          RecordWriter& out) {
  if (events.empty()) return;
  // Enough blocks to share out, few enough that placing every channel at each block's start
  // stays cheap beside the block's rows.
  const size_t min_blocks = threads > 1 ? 4 * static_cast<size_t>(threads) : 1;
  RowPlan plan;
  if (!PlanRows(events, min_blocks, plan)) {
    WriteAllAtOnce(events, progress, out);
    return;
  }
  out.Expect(plan.rows_total);
  if (threads == 1) {
    WindowWalker walker(events, plan);
    walker.Walk(0, plan.windows, [&](std::span<const EventRecord> rows, size_t done) {
      out.Rows(rows);
      progress.Reach(done);
    });
    return;
  }
  const size_t wanted = plan.rows_total / std::max<size_t>(32768, 4 * plan.runs());
  const size_t blocks = std::min(plan.windows, std::max(min_blocks, wanted));
  BlockPipeline(events, plan, blocks, threads).Run(progress, out);
  // The helpers' blocks and scratch went back to heaps of their own, which keep freed memory.
  TrimWhenMuchFreed();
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
  // The events are the subject: "2 events on 1 channel use", not "uses".
  return Grouped(count.events) + (count.events == 1 ? " event on " : " events on ") +
         Grouped(count.channels) + (count.channels == 1 ? " channel" : " channels") +
         (count.events == 1 ? " uses" : " use") +
         " circuits above 16: they cannot be played or saved";
}

Compiled CompileEvents(const Channels& channels, const Events& events, int32_t length,
                       const Hooks& hooks, const RecordSink& put, RowOrder order,
                       int threads) {
  if (hooks.status) hooks.status("Compiling Data For Playback");
  Compiled out;
  if (threads <= 0) {
    threads = std::min(UsableProcessors(), 4);
    if (static_cast<size_t>(events.GetBounds() + 1) * 2 < kRowsForThreads) threads = 1;
  }
  threads = std::min(threads, 64);
  std::vector<Ev> ev = ReadEvents(channels, events, length, threads, out);
  double last = 0;  // shared by the split and the refresh points
  if (order == RowOrder::kWholeSort) {
    SplitColoursWhole(channels, ev, length, hooks, last);
  } else {
    SplitColours(channels, ev, length, hooks, last);
  }
  AddRefreshPoints(channels, ev, length, hooks, last);
  Phase(hooks, "Compiling: Creating QVS Data");
  RowProgress progress(hooks, ev.size());
  RecordWriter writer(put);
  if (order == RowOrder::kWholeSort) {
    WriteAllAtOnce(ev, progress, writer);
  } else {
    WriteInPlaybackOrder(ev, threads, progress, writer);
  }
  progress.Reach(ev.size());
  Phase(hooks, "Compiling: Bitmask Compression");
  writer.Flush();
  return out;
}

}  // namespace VelkinData3::modCompose
