// Undo snapshots on a large sequence: SaveUndo runs at every paint press, so it should cost
// little more than one copy of the four tables' bytes (BM_CopyTableBytes, same document).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "vavoviruv/event_dialogs/mod_undo.h"

namespace {

using vavoviruv::events::modUndo;

class Host : public vavoviruv::events::EventEditHost {
 public:
  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  VelkinData3::File& CurrentFile() override { return *file; }
  void RefreshGrid(int32_t, bool) override {}
  void ArmRefreshGrid() override {}
  void ArmRedraw() override {}
  void SetUndoMenus(bool, bool) override {}
  void WaitKeysReleased(bool) override {}
  void DoEvents() override {}
  void SetBusyPointer(bool) override {}
};

// 500 channels with 2000 events each, a snap point every 50 ms.
Host& LargeDocument() {
  static Host host = [] {
    Host h;
    auto& f = *h.file;
    std::vector<VelkinData3::EventRecord> events;
    events.reserve(1000000);
    for (int32_t c = 0; c < 500; ++c) {
      const int32_t device = 1 + c / 16, channel = 1 + c % 16;
      f.Channels()->Add(1, device, channel, "Channel " + std::to_string(c + 1), c + 1);
      for (int32_t e = 0; e < 2000; ++e) {
        events.push_back({e * 4410, 1, device, channel, 33 + e % 2, 1 + e % 240, 240, 0, 0, 0});
      }
    }
    f.Events()->BulkCreate(events);
    for (int32_t m = 0; m < 2000; ++m) f.Timeline()->Add(m * 4410);
    f.Length = 2000 * 4410;
    return h;
  }();
  return host;
}

void BM_SaveUndo(benchmark::State& state) {
  Host& host = LargeDocument();
  vavoviruv::EditorState editor;
  modUndo undo(editor, host);
  for (auto _ : state) undo.SaveUndo(true);
  benchmark::DoNotOptimize(undo.UndoCount());
}
BENCHMARK(BM_SaveUndo)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes copied into fresh memory.
void BM_CopyTableBytes(benchmark::State& state) {
  Host& host = LargeDocument();
  const auto snapshot = vavoviruv::events::TakeUndoSnapshot(*host.file);
  const std::vector<const std::string*> parts = {&snapshot.EventsData, &snapshot.ChannelsData,
                                                 &snapshot.ChannelLookup, &snapshot.DrawingsData,
                                                 &snapshot.TimelineData};
  size_t bytes = 0;
  for (const auto* p : parts) bytes += p->size();
  state.counters["bytes"] = static_cast<double>(bytes);
  // Three copies live at once, as on the undo stack.
  std::vector<std::vector<std::string>> held(3);
  size_t slot = 0;
  for (auto _ : state) {
    std::vector<std::string> copy;
    for (const auto* p : parts) copy.emplace_back(*p);
    held[slot] = std::move(copy);
    slot = (slot + 1) % held.size();
  }
}
BENCHMARK(BM_CopyTableBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
