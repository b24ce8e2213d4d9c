// Grid-sized drawing: 10,000 lines and 10,000 filled boxes in merge (OR) mode on a 1920 x 1080
// surface, then one block copy to a second surface, as a grid refresh ends. The yardstick, run
// beside it: plain loops drawing the same shapes into a bare pixel array ("x_plain").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/blit.h"
#include "platform/gdi/surface.h"
#include "yardstick.h"

namespace {

using velkin::gdi::Surface;

struct Shape {
  int32_t x1, y1, x2, y2, colour;
};

std::vector<Shape> Shapes(uint32_t seed, int32_t max_w, int32_t max_h) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> x(0, 1919), y(0, 1079), w(0, max_w), h(0, max_h);
  std::uniform_int_distribution<int32_t> colour(0, 0xFFFFFF);
  std::vector<Shape> shapes(10000);
  for (Shape& s : shapes) {
    s.x1 = x(rng);
    s.y1 = y(rng);
    s.x2 = s.x1 + w(rng);
    s.y2 = s.y1 + h(rng);
    s.colour = colour(rng);
  }
  return shapes;
}

constexpr int32_t kW = 1920, kH = 1080;

// The same drawing with nothing but loops: a clear, Bresenham lines and box rows ORed into the
// pixels, one copy.
void PlainDrawing(const std::vector<Shape>& lines, const std::vector<Shape>& boxes,
                  std::vector<uint32_t>& back, std::vector<uint32_t>& shown) {
  std::fill(back.begin(), back.end(), 0xFFFFFFFFu);
  for (const Shape& s : lines) {
    int32_t x = s.x1, y = s.y1;
    const int32_t dx = std::abs(s.x2 - s.x1), dy = -std::abs(s.y2 - s.y1);
    const int32_t sx = s.x1 < s.x2 ? 1 : -1, sy = s.y1 < s.y2 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
      if (x >= 0 && x < kW && y >= 0 && y < kH) {
        back[static_cast<size_t>(y) * kW + x] |= static_cast<uint32_t>(s.colour);
      }
      if (x == s.x2 && y == s.y2) break;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
  }
  for (const Shape& s : boxes) {
    const int32_t x2 = std::min(s.x2, kW - 1), y2 = std::min(s.y2, kH - 1);
    for (int32_t y = s.y1; y <= y2; ++y) {
      uint32_t* row = back.data() + static_cast<size_t>(y) * kW;
      for (int32_t x = s.x1; x <= x2; ++x) row[x] |= static_cast<uint32_t>(s.colour);
    }
  }
  std::memcpy(shown.data(), back.data(), back.size() * sizeof(uint32_t));
  benchmark::DoNotOptimize(shown.data());
}

void BM_GridLinesBoxesOrAndBlit(benchmark::State& state) {
  // Lines up to a third of the screen; boxes the size of grid cells (up to 120 x 24 pixels).
  const auto lines = Shapes(1, 640, 360);
  const auto boxes = Shapes(2, 120, 24);
  Surface back(1920, 1080);
  Surface shown(1920, 1080);
  back.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
  back.set_DrawMode(velkin::gdi::kDrawModeMerge);
  bench::Timed draw;
  for (auto _ : state) {
    draw.Start();
    back.Cls();
    for (const Shape& s : lines) back.Line(s.x1, s.y1, s.x2, s.y2, s.colour);
    for (const Shape& s : boxes) back.Box(s.x1, s.y1, s.x2, s.y2, s.colour, true);
    velkin::gdi::BitBlt(shown, 0, 0, 1920, 1080, back, 0, 0, velkin::gdi::kSrcCopy);
    benchmark::DoNotOptimize(shown.image().constBits());
    draw.Stop();
  }
  std::vector<uint32_t> plain_back(static_cast<size_t>(kW) * kH), plain_shown(plain_back.size());
  bench::ReportRatio(state, "plain", draw.Mean(), bench::MeanSeconds(draw.count(), [&] {
                       PlainDrawing(lines, boxes, plain_back, plain_shown);
                     }));
}
BENCHMARK(BM_GridLinesBoxesOrAndBlit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
