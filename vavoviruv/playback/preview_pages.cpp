/*
 * Sizes the preview pages by free memory. PlanPreviewPages divides the length by the page span and
 * asks FramesFitInMemory whether that many pages fit, widening the span or choosing disk until the
 * plan settles. PageBytes gives a page size to feed it, and PagesNeeded tells whether pages are
 * wanted at all.
 */
#include "vavoviruv/playback/preview_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modPlayback {

namespace {

constexpr uint64_t kMaxReserve = 32'000'000;
constexpr int32_t kMinFrames = 4;
constexpr int32_t kDefaultSpan = 705600;

// Int(span x 1.1), but always at least one sample wider: a span of a few samples would otherwise
// never grow, and the plan would never end.
int32_t Widen(int32_t span) {
  // A span of 5 gives floor(5.5) = 5, so span + 1 makes it 6. The limit check comes first, which
  // keeps that addition from overflowing.
  const double wider = std::floor(static_cast<double>(span) * 1.1);
  if (wider >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return std::max(span + 1, static_cast<int32_t>(wider));
}

}  // namespace

int32_t FramesFitInMemory(int64_t size_bytes, const MemoryFigures& memory, bool* low) {
  const uint64_t reserve = std::min(memory.total / 100, kMaxReserve);
  // Subtracted as doubles: with less available than the reserve the result goes negative, where
  // unsigned arithmetic would wrap to a huge count.
  const double free_bytes =
      static_cast<double>(memory.available) - static_cast<double>(reserve);
  double frames = size_bytes > 0 ? std::nearbyint(free_bytes / static_cast<double>(size_bytes)) : 0;
  frames = std::min(frames, static_cast<double>(std::numeric_limits<int32_t>::max()));
  const bool too_few = frames < kMinFrames;
  if (low) *low = too_few;
  return too_few ? kMinFrames : static_cast<int32_t>(frames);
}

int64_t PageBytes(int32_t grid_width, int32_t grid_height, int32_t ruler_width,
                  int32_t ruler_height) {
  // The first factor is a double, so large pictures cannot overflow int32_t.
  const double grid = std::nearbyint(double(grid_width) * grid_height * 4);
  const double both = std::nearbyint(double(ruler_width) * ruler_height * 4 + grid);
  return static_cast<int64_t>(std::nearbyint(both * 1.01)) + 128;
}

bool PagesNeeded(bool range_active, int32_t range_start, int32_t range_end, int32_t view_start,
                 int32_t view_span) {
  return !(range_active && range_start >= view_start &&
           int64_t{range_end} <= int64_t{view_start} + view_span);
}

PagePlan PlanPreviewPages(int32_t length, int32_t view_span, int64_t page_bytes,
                          const std::function<MemoryFigures()>& memory,
                          int32_t grid_memory_management) {
  PagePlan plan;
  // A view without width would divide by zero; it gets the editor's default.
  plan.view_span = view_span > 0 ? view_span : kDefaultSpan;
  length = std::max(length, 0);
  const auto fits = [&](int32_t pages) {
    bool low = false;
    const bool ok = FramesFitInMemory(page_bytes, memory(), &low) >= pages;
    // Sticky: one low answer keeps the flag set, even if a wider span fits later.
    plan.low_memory = plan.low_memory || low;
    return ok;
  };
  for (;;) {
    // Length 7056000 at span 88200 gives 80 pages; with room for 75, the span widens to 97020 and
    // 72 fit.
    const int32_t pages = length / plan.view_span;
    if (!fits(pages) && plan.view_span < kWidenBelow) {
      plan.view_span = Widen(plan.view_span);
      continue;
    }
    if (fits(pages) || plan.view_span < kWidenBelow) break;
    if (grid_memory_management == 0) {
      plan.on_disk = true;
      break;
    }
    if (grid_memory_management == 1) {
      plan.view_span = Widen(plan.view_span);
      continue;
    }
    break;
  }
  plan.last_page = length / plan.view_span;
  return plan;
}

}  // namespace modPlayback
