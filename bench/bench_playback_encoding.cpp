// Encoding a whole show must never limit playback: a 10-minute, 500-channel show with an event on
// every channel every 50 ms should encode in well under 2% of its running time.

#include <benchmark/benchmark.h>

#include <vector>

#include "data_model/event_record.h"
#include "vavoviruv/playback/frame_walk.h"

namespace {

using modPlayback::DeviceType::kEmberlet;
using modPlayback::DeviceType::kKestroPl16;
using modPlayback::DeviceType::kKestroPl16Pre113;
using modPlayback::DeviceType::kLorCtb08;

constexpr int32_t kChannels = 500;
constexpr int32_t kEventSpacing = 4410;  // 50 ms
constexpr int32_t kMinuteSamples = 60 * 88200;
constexpr int32_t kFrameSize = 1280;  // the default lights frame

struct Show {
  std::vector<VelkinData3::EventRecord> events;
  modPlayback::DeviceTypeMap map;
};

// One minute of the show; the benchmark walks it ten times per show. Channels sit 160 to a
// network (10 units of 16 circuits) on four networks of different device families, the last
// one Emberlets playing colours.
Show MakeMinute() {
  Show show;
  const int32_t types[4] = {kKestroPl16, kLorCtb08, kKestroPl16Pre113, kEmberlet};
  for (int32_t c = 0; c < kChannels; ++c) {
    show.map.Set(1 + c / 160, 1 + (c % 160) / 16, types[c / 160]);
  }
  for (int32_t sample = 0; sample < kMinuteSamples; sample += kEventSpacing) {
    for (int32_t c = 0; c < kChannels; ++c) {
      VelkinData3::EventRecord e;
      e.SampleNumber = sample;
      e.Network = 1 + c / 160;
      e.Device = 1 + (c % 160) / 16;
      e.Channel = 1 << (c % 16);
      const int32_t step = sample / kEventSpacing + c;
      if (e.Network == 4) {
        e.Command = 38;
        e.StartIntensity = (step * 0x123457) & 0xFFFFFF;
        e.EndIntensity = step % 3 == 0 ? e.StartIntensity : 0xFFFFFF - e.StartIntensity;
        e.Setting = (step % 4) * 2 & 6;
      } else {
        const int32_t commands[4] = {33, 34, 36, 37};
        e.Command = commands[step % 4];
        e.StartIntensity = 1 + step % 240;
        e.EndIntensity = e.Command == 33 ? e.StartIntensity : 240 - step % 240;
        e.Setting = step & 1;
      }
      e.ShortInterval = 19;
      e.LongInterval = 196;
      show.events.push_back(e);
    }
  }
  return show;
}

void EncodeTenMinutes(benchmark::State& state, bool usbEngine) {
  const Show minute = MakeMinute();
  modPlayback::FrameBuffers out;
  size_t datagramBytes = 0;
  out.Units.SetSender(
      [&datagramBytes](int32_t, std::span<const uint8_t> d) { datagramBytes += d.size(); });
  const modPlayback::EncodeOptions options{.UseD2XXEngine = usbEngine, .EmberletHaven = true};
  size_t serialBytes = 0;
  for (auto _ : state) {
    for (int minute_index = 0; minute_index < 10; ++minute_index) {
      out.Dmx.Clear();
      out.Units.Clear();
      out.Net.ClearAll();
      modPlayback::WalkPosition walk;
      for (walk.NextFrame = 0; walk.NextFrame < kMinuteSamples + kFrameSize;
           walk.NextFrame += kFrameSize) {
        modPlayback::EncodeFrameEvents(minute.events, walk, minute.map, options, out);
        // The frame boundary: every queue and string leaves, and the DMX image.
        for (int32_t n = 1; n <= 31; ++n) out.Units.Send(n);
        for (int32_t n = 1; n <= 32; ++n) {
          serialBytes += out.Net.Bytes(n).size();
          out.Net.Clear(n);
        }
        benchmark::DoNotOptimize(out.Dmx.Bytes().data());
      }
    }
  }
  benchmark::DoNotOptimize(datagramBytes);
  benchmark::DoNotOptimize(serialBytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10 *
                          static_cast<int64_t>(minute.events.size()));
  // Share of the show's 600 s that one encoding of it takes, in percent.
  state.counters["show_pct"] =
      benchmark::Counter(6.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EncodeShowUsbEngine(benchmark::State& state) { EncodeTenMinutes(state, true); }
void BM_EncodeShowComEngine(benchmark::State& state) { EncodeTenMinutes(state, false); }

BENCHMARK(BM_EncodeShowUsbEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeShowComEngine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
