// The data model's bulk paths and hot lookups at the size of a large show: 500 channels and
// 1,000,000 events. Targets: BulkCreate under 300 ms, Bookmark.Refresh under 50 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/events.h"
#include "data_model/recordset.h"

namespace {
using namespace VelkinData3;

constexpr int kChannels = 500;
constexpr int kEventsPerChannel = 2000;
constexpr int kStep = 13230;  // 0.15 s between events: a 5-minute song

// Channel i (1-based) at network 1 + i / 240, device 1 + i % 240 / 16, channel 1 + i % 16.
void Address(int i, int& n, int& d, int& c) {
  n = 1 + i / 240;
  d = 1 + i % 240 / 16;
  c = 1 + i % 16;
}

const Recordset& ShowRecords() {
  static const Recordset rs = [] {
    Recordset r;
    for (const char* f :
         {"Network", "Device", "Channel", "SampleNumber", "Command", "StartIntensity",
          "EndIntensity", "ShortInterval", "LongInterval", "Setting0"}) {
      r.AppendField(f, adInteger, 4);
    }
    r.Open();
    for (int i = 0; i < kChannels; ++i) {
      int n, d, c;
      Address(i, n, d, c);
      for (int k = 0; k < kEventsPerChannel; ++k) {
        r.AppendRow({n, d, c, k == 0 ? -1 : k * kStep, 33, 100, 0, 1, 250, 0});
      }
    }
    return r;
  }();
  return rs;
}

Channels& ShowChannels() {
  static Channels* ch = [] {
    auto* c = new Channels;
    for (int i = 0; i < kChannels; ++i) {
      int n, d, cc;
      Address(i, n, d, cc);
      c->Add(n, d, cc, "Channel " + std::to_string(i), i + 1);
    }
    return c;
  }();
  return *ch;
}

Events& ShowEvents() {
  static Events* ev = [] {
    auto* e = new Events;
    e->BulkCreate(ShowRecords());
    return e;
  }();
  return *ev;
}

// A load into a new document: the table's block is fresh memory.
void BM_EventsBulkCreate(benchmark::State& state) {
  const Recordset& rs = ShowRecords();
  for (auto _ : state) {
    auto ev = std::make_unique<Events>();
    ev->BulkCreate(rs);
    benchmark::DoNotOptimize(ev->GetBounds());
    state.PauseTiming();
    ev.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rs.RecordCount());
}
BENCHMARK(BM_EventsBulkCreate)->Unit(benchmark::kMillisecond);

// A load over an earlier one of the same size: the block is reused.
void BM_EventsBulkCreateReload(benchmark::State& state) {
  const Recordset& rs = ShowRecords();
  Events ev;
  ev.BulkCreate(rs);
  for (auto _ : state) {
    ev.BulkCreate(rs);
    benchmark::DoNotOptimize(ev.GetBounds());
  }
  state.SetItemsProcessed(state.iterations() * rs.RecordCount());
}
BENCHMARK(BM_EventsBulkCreateReload)->Unit(benchmark::kMillisecond);

void BM_BookmarkRefresh(benchmark::State& state) {
  Channels& ch = ShowChannels();
  Events& ev = ShowEvents();
  Bookmark bookmark;
  for (auto _ : state) {
    bookmark.Refresh(ch, ev);
    benchmark::DoNotOptimize(bookmark.FindLeft(1, 0));
  }
}
BENCHMARK(BM_BookmarkRefresh)->Unit(benchmark::kMillisecond);

void BM_EventsFindLeft(benchmark::State& state) {
  Events& ev = ShowEvents();
  std::mt19937 rng(1);
  for (auto _ : state) {
    int n, d, c;
    Address(static_cast<int>(rng() % kChannels), n, d, c);
    benchmark::DoNotOptimize(ev.FindLeft(n, d, c, static_cast<int>(rng() % (kStep * 2000))));
  }
}
BENCHMARK(BM_EventsFindLeft);

void BM_ChannelsFind(benchmark::State& state) {
  Channels& ch = ShowChannels();
  std::mt19937 rng(2);
  for (auto _ : state) {
    int n, d, c;
    Address(static_cast<int>(rng() % kChannels), n, d, c);
    benchmark::DoNotOptimize(ch.Find(n, d, c));
  }
}
BENCHMARK(BM_ChannelsFind);

}  // namespace

BENCHMARK_MAIN();
