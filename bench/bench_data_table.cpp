// Row-store costs on an event-shaped table (two key columns and ten longs, 158 bytes a row).
// Seek and append report their multiple of a yardstick run beside them: a plain binary search
// over the same raw rows ("x_raw_search", target at most 2x), first touch of the same bytes
// ("x_touch").
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data_model/data_table.h"
#include "platform/base/le_bytes.h"
#include "yardstick.h"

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

struct Address {
  int32_t n, d, c, s;
  auto operator<=>(const Address&) const = default;
};

// 1000 channels of 1000 events each.
Address AddressFor(int i) { return {1, i / 16000 + 1, (i / 1000) % 16 + 1, (i % 1000) * 4410}; }

std::string KeyFor(int i) {
  const Address a = AddressFor(i);
  return std::to_string(a.n) + "," + std::to_string(a.d) + "," + std::to_string(a.c) + "," +
         std::to_string(a.s);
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
  bench::Timed append;
  for (auto _ : state) {
    append.Start();
    DataTable t;
    Setup(t);
    FillTable(t, keys);
    benchmark::DoNotOptimize(t.GetBounds());
    append.Stop();
  }
  bench::ReportRatio(state, "touch", append.Mean(), bench::MeanSeconds(append.count(), [] {
                       std::vector<uint8_t> block(static_cast<size_t>(kRows) * 158);
                       benchmark::DoNotOptimize(block.data());
                     }));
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
  std::vector<Address> raw_probes;
  for (int i = 0; i < 4096; ++i) {
    const int k = static_cast<int>(rng() % kRows);
    probes.push_back(keys[k]);
    raw_probes.push_back(AddressFor(k));
  }
  // A large table builds its numeric copy once enough seeks have come (again after a load or
  // an undo): those first seeks, the build among them, are reported on their own, and the
  // steady seeks timed after them.
  size_t first = 0;
  const double warm = bench::MeanSeconds(1, [&] {
    while (t.KeyCopyBytes() == 0 && first < 10 * kRows) {
      benchmark::DoNotOptimize(t.IndexSeek(0, probes[first++ & 4095], FindLeftOrEqual));
    }
  });
  state.counters["seeks_before_copy"] = static_cast<double>(first);
  state.counters["first_seeks_ms"] = warm * 1e3;
  state.counters["copy_MB"] = static_cast<double>(t.KeyCopyBytes()) / 1e6;
  size_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.IndexSeek(0, probes[n++ & 4095], FindLeftOrEqual));
  }
  const double seek =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
      static_cast<double>(std::max<int64_t>(state.iterations(), 1));

  // The yardstick: the same rows as raw bytes, each holding its address as four longs, and a
  // plain binary search for the last row at or before the probe.
  for (int i = 0; i < kRows; ++i) {
    const Address a = AddressFor(i);
    t.SetLongData(2, i, a.n);
    t.SetLongData(3, i, a.d);
    t.SetLongData(4, i, a.c);
    t.SetLongData(5, i, a.s);
  }
  const std::vector<uint8_t> raw = t.GetRawData();
  auto at = [&](int32_t row) {
    const uint8_t* p = raw.data() + static_cast<size_t>(row) * 158 + 118;
    return Address{velkin::le::GetI32(p), velkin::le::GetI32(p + 4), velkin::le::GetI32(p + 8),
                   velkin::le::GetI32(p + 12)};
  };
  size_t m = 0;
  const double search = bench::MeanSeconds(state.iterations(), [&] {
    const Address& want = raw_probes[m++ & 4095];
    int32_t lo = 0, count = kRows;
    while (count > 0) {
      const int32_t half = count / 2;
      if (at(lo + half) <= want) {
        lo += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    benchmark::DoNotOptimize(lo - 1);
  });
  bench::ReportRatio(state, "raw_search", seek, search);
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
