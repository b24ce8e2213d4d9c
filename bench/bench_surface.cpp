// Grid-sized drawing: 10,000 lines and 10,000 filled boxes in merge (OR) mode on a 1920 x 1080
// surface, then one block copy to a second surface, as a grid refresh ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/gdi/blit.h"
#include "platform/gdi/surface.h"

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

void BM_GridLinesBoxesOrAndBlit(benchmark::State& state) {
  // Lines up to a third of the screen; boxes the size of grid cells (up to 120 x 24 pixels).
  const auto lines = Shapes(1, 640, 360);
  const auto boxes = Shapes(2, 120, 24);
  Surface back(1920, 1080);
  Surface shown(1920, 1080);
  back.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
  back.set_DrawMode(velkin::gdi::kDrawModeMerge);
  for (auto _ : state) {
    back.Cls();
    for (const Shape& s : lines) back.Line(s.x1, s.y1, s.x2, s.y2, s.colour);
    for (const Shape& s : boxes) back.Box(s.x1, s.y1, s.x2, s.y2, s.colour, true);
    velkin::gdi::BitBlt(shown, 0, 0, 1920, 1080, back, 0, 0, velkin::gdi::kSrcCopy);
    benchmark::DoNotOptimize(shown.image().constBits());
  }
}
BENCHMARK(BM_GridLinesBoxesOrAndBlit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
