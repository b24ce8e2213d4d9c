// The bulk channel editor's Save with every channel moved to a new address, on 500 channels and
// 1,000,000 events, against one bulk load of the same events over the existing table (the
// yardstick). The undo snapshot is left out: the host takes none. Target: at most 3x.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "data_model/file.h"
#include "platform/forms/scripted_dialog_service.h"
#include "vavoviruv/channels/bulk_channels.h"

namespace {

using vavoviruv::channels::BulkChannels;

class Host : public vavoviruv::channels::ChannelConfigHost {
 public:
  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  int32_t bce = 0;
  VelkinData3::File& CurrentFile() override { return *file; }
  void SaveUndo(bool) override {}
  void DeleteChannel(int32_t, bool) override {}
  void CheckFixChannels() override {}
  void RefreshGrid(int32_t, bool) override {}
  void ArmRefreshGrid() override {}
  void ArmRedraw() override {}
  void SetGridEnabled(bool) override {}
  void SetStatusText(std::string_view, std::string_view) override {}
  void SetSubStatus(std::string_view) override {}
  void SetStatusProgress(int32_t) override {}
  void ShowStatus(bool) override {}
  void DoEvents() override {}
  void WaitKeysReleased(bool) override {}
  void ShowDataSpy(int32_t, int32_t) override {}
  int32_t& BCESpecific() override { return bce; }
};

std::vector<VelkinData3::EventRecord> Events() {
  std::vector<VelkinData3::EventRecord> events;
  events.reserve(1000000);
  for (int32_t c = 0; c < 500; ++c) {
    const int32_t device = 1 + c / 16, channel = 1 + c % 16;
    for (int32_t e = 0; e < 2000; ++e) {
      events.push_back({e * 4410, 1, device, channel, 33 + e % 2, 1 + e % 240, 240, 0, 0, 0});
    }
  }
  return events;
}

void Build(Host& h, const std::vector<VelkinData3::EventRecord>& events) {
  h.file = std::make_shared<VelkinData3::File>();
  for (int32_t c = 0; c < 500; ++c) {
    h.file->Channels()->Add(1, 1 + c / 16, 1 + c % 16, "Channel " + std::to_string(c + 1), c + 1);
  }
  h.file->Events()->BulkCreate(events);
  h.file->Length = 2000 * 4410;
}

// Range 0: every channel onto network 2 (the events keep their order); 1: the addresses handed
// round in reverse (the events must be sorted again).
void BM_BulkSaveAllAddressesChanged(benchmark::State& state) {
  const bool reverse = state.range(0) == 1;
  const auto events = Events();
  Host host;
  velkin::forms::ScriptedDialogService dialogs;
  vavoviruv::EditorState editor;
  bench::Timed save, load;
  for (auto _ : state) {
    state.PauseTiming();
    Build(host, events);
    BulkChannels model(editor, host, dialogs);
    model.Load();
    auto& rows = model.Rows();
    const int32_t last = model.LastRow();
    for (int32_t i = 1; i <= last; ++i) {
      auto& r = rows[static_cast<size_t>(i)];
      if (!reverse) {
        r.Network = 2;
        continue;
      }
      const auto& from = rows[static_cast<size_t>(last + 1 - i)];
      r.Network = from.LoadedNetwork;
      r.Device = from.LoadedDevice;
      r.Channel = from.LoadedChannel;
    }
    state.ResumeTiming();
    save.Start();
    int32_t fault = 0;
    if (model.Save(fault) != BulkChannels::Outcome::Saved) state.SkipWithError("not saved");
    save.Stop();
    state.PauseTiming();
    load.Start();
    host.file->Events()->BulkCreate(events);
    load.Stop();
    state.ResumeTiming();
  }
  bench::ReportRatio(state, "bulk_load", save.Mean(), load.Mean());
}
BENCHMARK(BM_BulkSaveAllAddressesChanged)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
