// Row-store costs on an event-shaped table (two key columns and ten longs, 158 bytes a row).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_model/data_table.h"

namespace {
using namespace VelkinData3;

constexpr int kRows = 1000000;

void Setup(DataTable& t) {
  const int32_t widths[] = {70, 48, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  const TableDataType types[] = {dataUnicodeString, dataUnicodeString, dataLong, dataLong,
                                 dataLong,          dataLong,          dataLong, dataLong,
                                 dataLong,          dataLong,          dataLong, dataLong};
  t.SetupTable(widths, types);
}

std::string KeyFor(int i) {
  // 1000 channels of 1000 events each.
  return "1," + std::to_string(i / 16000 + 1) + "," + std::to_string((i / 1000) % 16 + 1) + "," +
         std::to_string((i % 1000) * 4410);
}

void FillTable(DataTable& t, const std::vector<std::string>& keys) {
  for (int i = 0; i < kRows; ++i) {
    const int32_t row = t.InsertRows(i, 1);
    t.SetStringData(0, row, keys[i]);
    t.SetLongData(5, row, i);
  }
}

void BM_AppendRowsInKeyOrder(benchmark::State& state) {
  std::vector<std::string> keys;
  keys.reserve(kRows);
  for (int i = 0; i < kRows; ++i) keys.push_back(KeyFor(i));
  for (auto _ : state) {
    DataTable t;
    Setup(t);
    FillTable(t, keys);
    benchmark::DoNotOptimize(t.GetBounds());
  }
}
BENCHMARK(BM_AppendRowsInKeyOrder)->Unit(benchmark::kMillisecond);

void BM_IndexSeekRandomKeys(benchmark::State& state) {
  std::vector<std::string> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back(KeyFor(i));
  DataTable t;
  Setup(t);
  FillTable(t, keys);
  std::mt19937 rng(42);
  std::vector<std::string> probes;
  for (int i = 0; i < 4096; ++i) probes.push_back(keys[rng() % kRows]);
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.IndexSeek(0, probes[n++ & 4095], FindLeftOrEqual));
  }
}
BENCHMARK(BM_IndexSeekRandomKeys)->Unit(benchmark::kNanosecond);

void BM_InsertOneRowAtFront(benchmark::State& state) {
  std::vector<std::string> keys;
  for (int i = 0; i < kRows; ++i) keys.push_back(KeyFor(i));
  DataTable t;
  Setup(t);
  FillTable(t, keys);
  for (auto _ : state) {
    t.InsertRows(0, 1);
    state.PauseTiming();
    t.DeleteRows(t.GetBounds(), 1);  // keep the size steady without a second front move
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertOneRowAtFront)->Unit(benchmark::kMicrosecond);

// The yardstick for the front insert: one memmove of the same bytes.
void BM_PlainMemmoveOfTable(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kRows) * 158;
  std::vector<uint8_t> block(bytes + 2 * 158, 1);
  for (auto _ : state) {
    std::memmove(block.data() + 158, block.data(), bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainMemmoveOfTable)->Unit(benchmark::kMicrosecond);

// The floor under any fresh table: first touch of the same number of bytes of new memory.
void BM_TouchFreshMemoryOfTable(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kRows) * 158;
  for (auto _ : state) {
    std::vector<uint8_t> block(bytes);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_TouchFreshMemoryOfTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
