// Painting a block on a large sequence: the release's clearing and filling should cost little
// more than the same removes and adds issued directly on the events with one index rebuild
// (BM_DirectRemovesAndAdds, same document shape and the same blocks). The grid redraw and the
// press's undo snapshot are left out of both.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/file.h"
#include "platform/forms/scripted_dialog_service.h"
#include "vavoviruv/common/host_window.h"
#include "vavoviruv/editing/event_lines.h"
#include "vavoviruv/editing/selection_fill.h"

namespace {

using VelkinData3::EventRecord;

constexpr int32_t kChannels = 500;
constexpr int32_t kEventsPerChannel = 2000;
constexpr int32_t kStep = 4410;  // a snap point and an event every 50 ms
constexpr int32_t kRows = 64;
constexpr int32_t kCells = 20;
constexpr int32_t kIterations = 3;

// 500 channels of 2000 events each, a snap point at every event.
std::shared_ptr<VelkinData3::File> LargeDocument() {
  auto f = std::make_shared<VelkinData3::File>();
  std::vector<EventRecord> events;
  events.reserve(static_cast<size_t>(kChannels) * (kEventsPerChannel + 1));
  for (int32_t c = 0; c < kChannels; ++c) {
    const int32_t device = 1 + c / 16, channel = 1 + c % 16;
    f->Channels()->Add(1, device, channel, "Channel " + std::to_string(c + 1), c + 1);
    events.push_back({-1, 1, device, channel, 33, 240, 240, 0, 0, 0});
    for (int32_t e = 0; e < kEventsPerChannel; ++e) {
      events.push_back({e * kStep, 1, device, channel, 33 + e % 2, 1 + e % 240, 240, 0, 0, 0});
    }
  }
  f->Events()->BulkCreate(events);
  for (int32_t m = 0; m <= kEventsPerChannel; ++m) f->Timeline()->Add(m * kStep);
  f->Length = kEventsPerChannel * kStep;
  f->Bookmark()->Refresh(*f->Channels(), *f->Events());
  return f;
}

// Block k: 64 rows by 20 cells where no earlier block was painted.
struct Block {
  int32_t first_row, start_sample, end_cell;
};
Block BlockAt(int32_t k) {
  const int32_t across = (kEventsPerChannel - 2 * kCells) / kCells;
  const int32_t column = k % across, band = (k / across) % (kChannels / kRows);
  const int32_t start = (column * kCells + kCells) * kStep;
  return {band * kRows + 1, start, start + (kCells - 1) * kStep};
}

class Seams : public vavoviruv::CurrentDocument,
              public vavoviruv::GridPainter,
              public vavoviruv::InputSource,
              public vavoviruv::HostWindow {
 public:
  explicit Seams(std::shared_ptr<VelkinData3::File> f) : file(std::move(f)) {}
  std::shared_ptr<VelkinData3::File> file;
  VelkinData3::File& CurrentFile() override { return *file; }
  void RefreshGrid(int32_t, bool) override {}
  void RefreshChannelButtons(bool) override {}
  int32_t ChannelRowHeight() override { return 150; }
  int32_t ChannelRowTop(int32_t) override { return 0; }
  int16_t GetAsyncKeyState(int32_t) override { return 0; }
  bool IsForeground() override { return true; }
  void Sleep(int32_t) override {}
  void WaitKeysReleased(bool) override {}
  void DiscardInput() override {}
  void DoEvents() override {}
  void ResetApp() override {}
  void SetSubStatus(std::string_view) override {}
  bool SerialPortExists(int32_t) const override { return false; }
  bool SerialPortOpen(int32_t) const override { return false; }
  void SetSerialPortOpen(int32_t, bool) override {}
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}
  velkin::forms::ScriptedDialogService dialogs;
};

EventRecord SetIntensity() {
  EventRecord r;
  r.Command = 33;
  r.StartIntensity = 1;
  r.EndIntensity = 1;
  return r;
}

void BM_PaintBlock(benchmark::State& state) {
  Seams seams(LargeDocument());
  vavoviruv::EditorState editor;
  vavoviruv::EventLines lines({seams, seams, seams, seams, seams.dialogs});
  vavoviruv::SelectionFill fill(editor, {seams, seams, lines});
  int32_t k = 0;
  for (auto _ : state) {
    const Block b = BlockAt(k++);
    editor.GridSelection = {b.start_sample, b.first_row, b.end_cell, b.first_row + kRows - 1,
                            true, b.start_sample, b.first_row};
    EventRecord paint = SetIntensity();
    paint.SampleNumber = b.start_sample;
    fill.DeleteHighlighted(false, false);
    fill.InsertIntoHighlighted(paint, false);
  }
  benchmark::DoNotOptimize(seams.file->Events()->GetBounds());
}
BENCHMARK(BM_PaintBlock)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// The same changes issued directly: the block's events of each row removed in one go, the
// painted event and the closing off event added, one index rebuild.
void BM_DirectRemovesAndAdds(benchmark::State& state) {
  auto file = LargeDocument();
  auto& events = *file->Events();
  const auto& channels = *file->Channels();
  int32_t k = 0;
  for (auto _ : state) {
    const Block b = BlockAt(k++);
    const int32_t end = b.end_cell + kStep;
    file->AutoRefresh = false;
    for (int32_t row = b.first_row; row < b.first_row + kRows; ++row) {
      const int32_t n = channels.Network(row), d = channels.Device(row), c = channels.Channel(row);
      const int32_t first = events.FindLeft(n, d, c, b.start_sample);
      events.RemoveRange(first, kCells);
      int32_t i = events.Add(n, d, c, b.start_sample, true);
      events.SetCommand(i, 33);
      events.SetStartIntensity(i, 1);
      events.SetEndIntensity(i, 1);
      i = events.FindLeft(n, d, c, end);
      if (events.SampleNumber(i) != end) {
        i = events.Add(n, d, c, end, false);
        events.SetCommand(i, 33);
        events.SetStartIntensity(i, 240);
        events.SetEndIntensity(i, 240);
      }
    }
    file->AutoRefresh = true;
    file->Bookmark()->Refresh(channels, events);
  }
  benchmark::DoNotOptimize(events.GetBounds());
}
BENCHMARK(BM_DirectRemovesAndAdds)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

BENCHMARK_MAIN();
