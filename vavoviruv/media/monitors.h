#pragma once

// The display monitors, numbered for the video window and its settings dialog: entry 0 is the
// whole desktop, 1 the primary monitor (the floating video window's home), then the others from
// left to right and top to bottom. A monitor showing the same picture as an earlier one (same
// geometry: a mirror) is listed but not Visible. Geometry is in pixels (Qt's logical pixels), or
// in twips at 15 per pixel with PixelsToTwips.

#include <cstdint>
#include <string>
#include <vector>

namespace MMonitors {

inline constexpr int32_t kTwipsPerPixel = 15;

struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t right() const { return left + width; }
  int32_t bottom() const { return top + height; }
  bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right() && y >= top && y < bottom();
  }
  bool operator==(const PixelRect&) const = default;
};

// One screen as the system reports it.
struct ScreenInfo {
  uintptr_t handle = 0;  // nonzero and unique per screen
  std::string name;      // e.g. "HDMI-1"
  std::string description;
  std::string serial;
  PixelRect geometry;
  PixelRect available;  // without panels and docks
  bool primary = false;
};

// Where the screens come from: Qt's screen list in the programs, a fixed list in tests.
class MonitorProvider {
 public:
  virtual ~MonitorProvider() = default;
  virtual std::vector<ScreenInfo> Screens() = 0;
};

class CMonitor {
 public:
  CMonitor() = default;
  CMonitor(int32_t index, const ScreenInfo& screen, bool mirror);
  // The desktop entry: the union of all screens.
  static CMonitor Virtual(const PixelRect& rect);

  uintptr_t Handle() const { return handle_; }
  int32_t Index() const { return index_; }
  bool PixelsToTwips() const { return pixels_to_twips_; }
  void set_PixelsToTwips(bool on) { pixels_to_twips_ = on; }
  bool MultiMonitorSupport() const { return true; }

  int32_t Left() const { return Unit(rect_.left); }
  int32_t Top() const { return Unit(rect_.top); }
  int32_t Right() const { return Unit(rect_.right()); }
  int32_t Bottom() const { return Unit(rect_.bottom()); }
  int32_t Width() const { return Unit(rect_.width); }
  int32_t Height() const { return Unit(rect_.height); }
  int32_t WorkLeft() const { return Unit(work_.left); }
  int32_t WorkTop() const { return Unit(work_.top); }
  int32_t WorkRight() const { return Unit(work_.right()); }
  int32_t WorkBottom() const { return Unit(work_.bottom()); }
  int32_t WorkWidth() const { return Unit(work_.width); }
  int32_t WorkHeight() const { return Unit(work_.height); }
  const PixelRect& Rect() const { return rect_; }  // pixels always

  const std::string& Device() const { return device_; }
  const std::string& DeviceString() const { return device_string_; }
  const std::string& DeviceID() const { return device_id_; }
  const std::string& DeviceKey() const { return device_key_; }

  bool Primary() const { return primary_; }
  bool AttachedToDesktop() const { return attached_; }
  bool VgaCompatible() const { return false; }
  bool Removable() const { return false; }
  bool Visible() const { return visible_; }

 private:
  int32_t Unit(int32_t pixels) const { return pixels_to_twips_ ? pixels * kTwipsPerPixel : pixels; }

  uintptr_t handle_ = 0;
  int32_t index_ = 0;
  bool pixels_to_twips_ = false;
  PixelRect rect_;
  PixelRect work_;
  std::string device_, device_string_, device_id_, device_key_;
  bool primary_ = false;
  bool attached_ = false;
  bool visible_ = true;
};

// The numbered collection and its look-ups.
class MonitorList {
 public:
  explicit MonitorList(MonitorProvider& provider) : provider_(&provider) {}

  // Rebuilds the collection from the provider.
  void EnumerateMonitors();
  bool MultiMonitorSupported();
  // The monitor under the point (pixels), or the nearest one when the point is on none.
  int32_t MonitorIndexFromPoint(int32_t x, int32_t y);
  // 0 when no monitor has this handle.
  int32_t MonitorIndexFromHandle(uintptr_t handle);

  // Entries 0..n (enumerates first when empty).
  const std::vector<CMonitor>& Monitors();
  // The entry keyed by `index`; entry 1 when there is no such entry.
  const CMonitor& Monitor(int32_t index);
  int32_t Count() { return static_cast<int32_t>(Monitors().size()); }

 private:
  MonitorProvider* provider_;
  std::vector<CMonitor> monitors_;
};

// The program's list over Qt's screens (set once a QGuiApplication exists) or a test's provider.
MonitorList& Monitors();
void SetMonitorProvider(MonitorProvider* provider);

}  // namespace MMonitors
