#include "vavoviruv/editing/view_zoom.h"

#include <algorithm>

#include "platform/base/vb_math.h"

namespace vavoviruv {

using velkin::vb::CLng;

namespace {
// (span / 1.1) * d / span, the pointer's distance in the new span; a span not yet set by the
// first redraw of a new document (0) must not divide by zero.
double NewDistance(double span, double d) { return span > 0 ? (span / 1.1) * d / span : d / 1.1; }
}  // namespace

void ZoomIn(EditorState& s) {
  const double d = static_cast<double>(s.PointerSample) - s.ViewStart;
  const double span = s.ViewSpan;
  s.ViewStart = CLng(d - NewDistance(span, d) + s.ViewStart);
  s.ViewSpan = CLng(span / 1.1);
}

void ZoomOut(EditorState& s) {
  const double d = static_cast<double>(s.PointerSample) - s.ViewStart;
  const double span = s.ViewSpan;
  s.ViewStart = CLng(s.ViewStart - (d - NewDistance(span, d)));
  s.ViewSpan = CLng(span * 1.1);
  s.ViewStart = std::max(s.ViewStart, 0);
}

}  // namespace vavoviruv
