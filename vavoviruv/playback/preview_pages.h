#pragma once

// How the grid pages of a run are stored: how many pages fit in free memory, and the page span
// and storage that the memory and the user's setting allow. The window renders the pages.

#include <cstdint>
#include <functional>

namespace modPlayback {

struct MemoryFigures {
  uint64_t total = 0;      // installed physical memory
  uint64_t available = 0;  // what the system can give without swapping
};

// Pages of `size_bytes` that fit in free memory, keeping one hundredth of the memory (at most
// 32,000,000 bytes) in reserve; never less than 4. `low` tells whether it had to be raised to 4.
int32_t FramesFitInMemory(int64_t size_bytes, const MemoryFigures& memory, bool* low = nullptr);

// The bytes one page of the grid and the ruler pictures takes (pixel sizes).
int64_t PageBytes(int32_t grid_width, int32_t grid_height, int32_t ruler_width,
                  int32_t ruler_height);

// No pages when an active play range lies wholly inside the view already drawn.
bool PagesNeeded(bool range_active, int32_t range_start, int32_t range_end, int32_t view_start,
                 int32_t view_span);

inline constexpr int32_t kWidenBelow = 176400;  // two seconds

struct PagePlan {
  int32_t view_span = 0;  // the span of one page, maybe widened
  bool on_disk = false;   // page files instead of memory
  int32_t last_page = 0;  // pages 0 to last_page
  bool low_memory = false;
};

// While the pages do not fit, a span below two seconds widens by a tenth; from two seconds on,
// `grid_memory_management` decides: 0 page files, 1 widen further, anything else memory.
// `memory` is asked at every count, as free memory changes.
PagePlan PlanPreviewPages(int32_t length, int32_t view_span, int64_t page_bytes,
                          const std::function<MemoryFigures()>& memory,
                          int32_t grid_memory_management);

}  // namespace modPlayback
