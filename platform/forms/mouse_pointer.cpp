/*
 * Numeric pointer shapes become Qt cursors here, for one widget or for the whole program. Both
 * setters go through CursorForShape, whose false result means there is no cursor to set: the
 * widget then drops its own cursor, and the screen gets no override. g_screen_pointer records
 * whether SetScreenMousePointer has an override in place.
 */
#include "platform/forms/mouse_pointer.h"

#include <QGuiApplication>

namespace velkin::forms {

namespace {
int32_t g_screen_pointer = vbDefault;
}

bool CursorForShape(int32_t shape, QCursor* out) {
  Qt::CursorShape s;
  switch (shape) {
    case vbArrow:
      s = Qt::ArrowCursor;
      break;
    case vbCrosshair:
      s = Qt::CrossCursor;
      break;
    case vbIbeam:
      s = Qt::IBeamCursor;
      break;
    case 5:
    case 15:
      s = Qt::SizeAllCursor;
      break;
    case 6:
      s = Qt::SizeBDiagCursor;
      break;
    case vbSizeNS:
      s = Qt::SizeVerCursor;
      break;
    case 8:
      s = Qt::SizeFDiagCursor;
      break;
    case vbSizeWE:
      s = Qt::SizeHorCursor;
      break;
    case 10:
      s = Qt::UpArrowCursor;
      break;
    case vbHourglass:
      s = Qt::WaitCursor;
      break;
    case vbNoDrop:
      s = Qt::ForbiddenCursor;
      break;
    case vbArrowHourglass:
      s = Qt::BusyCursor;
      break;
    case 14:
      s = Qt::WhatsThisCursor;
      break;
    default:
      return false;
  }
  *out = QCursor(s);
  return true;
}

void ApplyMousePointer(QWidget* widget, int32_t shape, const QCursor* custom) {
  if (!widget) return;
  QCursor c;
  // vbCustom without a cursor falls through to CursorForShape, which does not know it, and so ends
  // in unsetCursor.
  if (shape == vbCustom && custom) {
    widget->setCursor(*custom);
  } else if (CursorForShape(shape, &c)) {
    widget->setCursor(c);
  } else {
    widget->unsetCursor();
  }
}

void SetScreenMousePointer(int32_t shape) {
  // One override at a time, so repeated hourglass calls need only one reset.
  if (g_screen_pointer != vbDefault) QGuiApplication::restoreOverrideCursor();
  // Reset before the lookup, so an unknown shape also ends as vbDefault: after 11, a call with 99
  // removes the hourglass and leaves 0 stored.
  g_screen_pointer = vbDefault;
  QCursor c;
  if (CursorForShape(shape, &c)) {
    QGuiApplication::setOverrideCursor(c);
    g_screen_pointer = shape;
  }
}

int32_t ScreenMousePointer() { return g_screen_pointer; }

}  // namespace velkin::forms
