#pragma once

// Splitting a time range of the grid into more cells: equal parts, a fixed step, each existing
// cell on its own, or logarithmic divisions (forward, reverse, convex, concave).

#include <cstdint>
#include <functional>

namespace VelkinData3 {
class File;
}

namespace vavoviruv {

struct SplitSpec {
  int32_t StartSample = 0;
  int32_t EndSample = 0;
  int32_t SplitType = 0;  // 1 to 8
  int32_t Amount = 0;     // parts, or milliseconds for types 2 and 4
  int32_t LogBase = 0;    // 2 to 25 for types 5 to 8
};

// Adds the snap points the request asks for (a time that is one already changes nothing; a
// point after the last one raises File.Length as a new snap point does), then `refresh` once.
// A request with a step of 0 or less, or a base outside 2 to 25 where it is used, adds nothing.
// Returns false when the request was refused.
bool SplitCells(VelkinData3::File& file, SplitSpec request, const std::function<void()>& refresh);

}  // namespace vavoviruv
