/*
 * Copies Qt's current screens into ScreenInfo records and can install itself as the source of the
 * program's monitor list.
 */
#include "vavoviruv/media/qt_monitor_provider.h"

#include <QGuiApplication>
#include <QScreen>

namespace MMonitors {

namespace {
PixelRect ToRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
}  // namespace

std::vector<ScreenInfo> QtMonitorProvider::Screens() {
  std::vector<ScreenInfo> out;
  // Without an application object the result is empty, which leaves the list with its desktop
  // entry alone.
  if (!qGuiApp) return out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    ScreenInfo info;
    info.handle = reinterpret_cast<uintptr_t>(s);
    info.name = s->name().toStdString();
    info.description = (s->manufacturer() + " " + s->model()).trimmed().toStdString();
    info.serial = s->serialNumber().toStdString();
    info.geometry = ToRect(s->geometry());
    info.available = ToRect(s->availableGeometry());
    info.primary = s == primary;
    out.push_back(std::move(info));
  }
  return out;
}

void UseQtScreens() {
  // Static because SetMonitorProvider stores only the pointer, which later enumerations use.
  static QtMonitorProvider provider;
  SetMonitorProvider(&provider);
}

}  // namespace MMonitors
