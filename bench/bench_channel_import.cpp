// Importing the channel set-up of a 500-channel sequence into a 500-channel, 1,000,000-event
// document by name, then address, every channel moving to the address it has in the source,
// against the same MoveGroup calls issued directly with one index rebuild (the yardstick).
// Target: at most 1.5x.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/draw_objects.h"
#include "data_model/events.h"
#include "data_model/file.h"
#include "vavoviruv/document/channel_import.h"

namespace {

namespace doc = vavoviruv::document;

constexpr int32_t kChannels = 500;
constexpr int32_t kEventsPerChannel = 2000;

int32_t DeviceOf(int32_t c) { return 1 + c / 16; }
int32_t ChannelOf(int32_t c) { return 1 + c % 16; }
std::string NameOf(int32_t c) { return "Channel " + std::to_string(c + 1); }

std::vector<VelkinData3::EventRecord> Events() {
  std::vector<VelkinData3::EventRecord> events;
  events.reserve(size_t{kChannels} * kEventsPerChannel);
  for (int32_t c = 0; c < kChannels; ++c) {
    for (int32_t e = 0; e < kEventsPerChannel; ++e) {
      events.push_back({e * 4410, 1, DeviceOf(c), ChannelOf(c), 33 + e % 2, 1 + e % 240, 240, 0,
                        0, 0});
    }
  }
  return events;
}

std::shared_ptr<VelkinData3::File> Document(const std::vector<VelkinData3::EventRecord>& events) {
  auto f = std::make_shared<VelkinData3::File>();
  for (int32_t c = 0; c < kChannels; ++c) {
    f->Channels()->Add(1, DeviceOf(c), ChannelOf(c), NameOf(c), c + 1);
  }
  f->Events()->BulkCreate(events);
  f->Length = kEventsPerChannel * 4410;
  return f;
}

// The same names, each on network 2: every channel of the document moves.
std::shared_ptr<VelkinData3::File> Source() {
  auto f = std::make_shared<VelkinData3::File>();
  for (int32_t c = 0; c < kChannels; ++c) {
    f->Channels()->Add(2, DeviceOf(c), ChannelOf(c), NameOf(c), c + 1);
  }
  return f;
}

void BM_ImportChannelsEveryChannelMoving(benchmark::State& state) {
  const auto events = Events();
  bench::Timed import, direct;
  for (auto _ : state) {
    state.PauseTiming();
    auto dest = Document(events);
    auto source = Source();
    state.ResumeTiming();
    import.Start();
    doc::ImportChannelSetup(*dest, *source, doc::ImportMatch::kByNameThenAddress);
    import.Stop();
    state.PauseTiming();
    if (dest->Channels()->Network(1) != 2 || dest->Events()->Network(0) != 2) {
      state.SkipWithError("the channels did not move");
    }
    auto yard = Document(events);
    direct.Start();
    yard->AutoRefresh = false;
    for (int32_t c = 0; c < kChannels; ++c) {
      const int32_t d = DeviceOf(c), ch = ChannelOf(c);
      yard->Events()->MoveGroup(1, d, ch, 2, d, ch);
      yard->Channels()->MoveGroup(1, d, ch, 2, d, ch);
      yard->DrawObjects()->MoveGroup(1, d, ch, 2, d, ch);
    }
    yard->Bookmark()->Refresh(*yard->Channels(), *yard->Events());
    yard->AutoRefresh = true;
    direct.Stop();
    state.ResumeTiming();
  }
  bench::ReportRatio(state, "direct_move_group", import.Mean(), direct.Mean());
}
BENCHMARK(BM_ImportChannelsEveryChannelMoving)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
