/*
 * Turns the provider's screens into a numbered list and answers look-ups by index, point or
 * handle. The list is built on the first look-up and then kept, so later screen changes show only
 * after EnumerateMonitors runs again or SetMonitorProvider drops the program's list. A rebuild
 * replaces the entries, so references to them must not be held across it. Entry 0 exists even
 * without screens, so an empty vector means not yet enumerated.
 */
#include "vavoviruv/media/monitors.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace MMonitors {

namespace {
std::string CutAtNul(const std::string& s) { return s.substr(0, s.find('\0')); }

int64_t DistanceSquared(const PixelRect& r, int32_t x, int32_t y) {
  // right() and bottom() lie one past the last pixel: with left 0 and width 1024, x = 1023 gives 0
  // and x = 1024 gives 1.
  const int64_t dx = x < r.left ? r.left - x : (x >= r.right() ? x - (r.right() - 1) : 0);
  const int64_t dy = y < r.top ? r.top - y : (y >= r.bottom() ? y - (r.bottom() - 1) : 0);
  return dx * dx + dy * dy;
}
}  // namespace

CMonitor::CMonitor(int32_t index, const ScreenInfo& s, bool mirror)
    : handle_(s.handle),
      index_(index),
      rect_(s.geometry),
      work_(s.available.width > 0 ? s.available : s.geometry),
      device_(CutAtNul(s.name)),
      device_string_(CutAtNul(s.description)),
      device_id_(CutAtNul(s.serial)),
      primary_(s.primary),
      attached_(true),
      visible_(!mirror) {}

CMonitor CMonitor::Virtual(const PixelRect& rect) {
  CMonitor m;
  m.rect_ = rect;
  m.work_ = rect;
  m.device_ = "Virtual";
  return m;
}

void MonitorList::EnumerateMonitors() {
  std::vector<ScreenInfo> screens = provider_->Screens();
  // The primary first, so "monitor 1" is where the floating window lives; then left to right.
  std::stable_sort(screens.begin(), screens.end(), [](const ScreenInfo& a, const ScreenInfo& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.geometry.left != b.geometry.left) return a.geometry.left < b.geometry.left;
    return a.geometry.top < b.geometry.top;
  });
  // A mirror (a screen with an earlier one's geometry) goes last, so the screens a person can
  // tell apart are numbered 1, 2, ... without gaps.
  std::vector<bool> mirror(screens.size(), false);
  for (size_t i = 0; i < screens.size(); ++i) {
    // Comparing after the sort lets the primary, not its copy, keep the visible entry.
    for (size_t j = 0; j < i; ++j) mirror[i] = mirror[i] || screens[j].geometry == screens[i].geometry;
  }
  std::vector<ScreenInfo> ordered;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < screens.size(); ++i) {
      if (mirror[i] == (pass == 1)) ordered.push_back(screens[i]);
    }
  }
  screens = std::move(ordered);
  monitors_.clear();
  PixelRect all;
  if (!screens.empty()) {
    // Opposite extremes let the first screen set all four edges. Screens 1920 wide at left -1920
    // and 0 give l = -1920, r = 1920 and a width of 3840.
    int32_t l = std::numeric_limits<int32_t>::max(), t = l;
    int32_t r = std::numeric_limits<int32_t>::min(), b = r;
    for (const auto& s : screens) {
      l = std::min(l, s.geometry.left);
      t = std::min(t, s.geometry.top);
      r = std::max(r, s.geometry.right());
      b = std::max(b, s.geometry.bottom());
    }
    all = {l, t, r - l, b - t};
  }
  monitors_.push_back(CMonitor::Virtual(all));
  for (size_t i = 0; i < screens.size(); ++i) {
    bool mirror = false;
    // Worked out again, since the earlier flags follow the order before the regrouping.
    for (size_t j = 0; j < i; ++j) mirror = mirror || screens[j].geometry == screens[i].geometry;
    monitors_.emplace_back(static_cast<int32_t>(i + 1), screens[i], mirror);
  }
}

const std::vector<CMonitor>& MonitorList::Monitors() {
  if (monitors_.empty()) EnumerateMonitors();
  return monitors_;
}

const CMonitor& MonitorList::Monitor(int32_t index) {
  const auto& all = Monitors();
  if (index >= 0 && static_cast<size_t>(index) < all.size()) return all[index];
  // The desktop entry is the fallback only when there are no screens.
  return all.size() > 1 ? all[1] : all[0];
}

bool MonitorList::MultiMonitorSupported() { return Monitors()[0].MultiMonitorSupport(); }

int32_t MonitorList::MonitorIndexFromPoint(int32_t x, int32_t y) {
  const auto& all = Monitors();
  int32_t best = all.size() > 1 ? 1 : 0;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (size_t i = 1; i < all.size(); ++i) {
    if (!all[i].Visible()) continue;
    const int64_t d = DistanceSquared(all[i].Rect(), x, y);
    // Strictly less, so on a tie the lower index wins; a point inside a screen has distance 0,
    // which no later entry can beat.
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

int32_t MonitorList::MonitorIndexFromHandle(uintptr_t handle) {
  for (const auto& m : Monitors()) {
    if (m.Index() > 0 && m.Handle() == handle) return m.Index();
  }
  return 0;
}

namespace {
MonitorProvider* g_provider = nullptr;
std::unique_ptr<MonitorList>& ProgramList() {
  static std::unique_ptr<MonitorList> list;
  return list;
}
}  // namespace

MonitorList& Monitors() {
  auto& list = ProgramList();
  if (!list) {
    // Static because the list keeps a pointer to it.
    static class NoScreens : public MonitorProvider {
      std::vector<ScreenInfo> Screens() override {
        return {{1, "Screen", "", "", {0, 0, 1024, 768}, {0, 0, 1024, 768}, true}};
      }
    } fallback;
    list = std::make_unique<MonitorList>(g_provider ? *g_provider : fallback);
  }
  return *list;
}

void SetMonitorProvider(MonitorProvider* provider) {
  g_provider = provider;
  // The old list still points to the previous provider, so the next Monitors() call must build a
  // new one; references from earlier calls end here.
  ProgramList().reset();
}

}  // namespace MMonitors
