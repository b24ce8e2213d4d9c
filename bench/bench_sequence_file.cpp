// A 500-channel, 1,000,000-event show (fades, twinkles, shimmers, RGB channels) compiled,
// saved and loaded. Each reports its multiple of copying the same file in the same run
// ("x_cp", "x_cp_fsync"). Targets: Save at most 3x cp + fsync, Load at most 10x cp, the backup
// at most 2x cp + fsync; Compose, Save and Load each under 1 s.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "data_model/file.h"
#include "data_model/mod_decompose.h"
#include "data_model/recordset.h"
#include "data_model/timeline.h"
#include "yardstick.h"

namespace {
using namespace VelkinData3;
namespace fs = std::filesystem;

constexpr int kChannels = 500;
constexpr int kRgbChannels = 50;  // the last 50, each driving two of the plain channels
constexpr int kEventsPerChannel = 2000;
constexpr int kStep = 13230;  // 0.15 s between events: a 5-minute song

void Address(int i, int& n, int& d, int& c) {
  n = 1 + i / 240;
  d = 1 + i % 240 / 16;
  c = 1 + i % 16;
}

const fs::path& BenchDir() {
  static const fs::path dir = [] {
    // Under TMPDIR when set, so a run can choose the disk it measures.
    std::string tmpl = (fs::temp_directory_path() / "velkin-bench-seq-XXXXXX").string();
    const char* made = mkdtemp(tmpl.data());
    setenv("VELKIN_HOME", made, 1);  // the program folder gets the cache files
    return fs::path(made);
  }();
  return dir;
}

File& Show() {
  static File* show = [] {
    BenchDir();
    auto* f = new File;
    f->AutoRefresh = false;
    f->Length = kEventsPerChannel * kStep;
    f->Version = 1.1;
    auto ch = f->Channels();
    for (int i = 0; i < kChannels; ++i) {
      int n, d, c;
      Address(i, n, d, c);
      const int32_t row = ch->Add(n, d, c, "Channel " + std::to_string(i), ch->GetBounds() + 1);
      if (i >= kChannels - kRgbChannels) {
        int gn, gd, gc, bn, bd, bc;
        Address(2 * (i - (kChannels - kRgbChannels)), gn, gd, gc);
        Address(2 * (i - (kChannels - kRgbChannels)) + 1, bn, bd, bc);
        ch->SetDeviceType(row, 12);
        ch->SetSetting(row, 16, gd);
        ch->SetSetting(row, 17, bd);
        ch->SetSetting(row, 18, gc);
        ch->SetSetting(row, 19, bc);
      }
    }
    Recordset rs = modDecompose::NewEventsRecordset();
    std::vector<std::vector<RecordValue>> rows;
    rows.reserve(static_cast<size_t>(kChannels) * kEventsPerChannel);
    for (int i = 0; i < kChannels; ++i) {
      int n, d, c;
      Address(i, n, d, c);
      const bool rgb = i >= kChannels - kRgbChannels;
      for (int k = 0; k < kEventsPerChannel; ++k) {
        const int32_t sample = k == 0 ? -1 : k * kStep + (i % 7) * 441;
        int32_t cmd = 33, start = 240, end = 240, setting = 0;
        if (rgb) {
          cmd = 38;
          start = (k * 2654435761u) & 0xFFFFFF;
          end = k % 3 == 0 ? start : (start ^ 0x00FF00);
          setting = k % 5 == 0 ? 4 : 0;
        } else {
          switch (k % 5) {
            case 0:
              cmd = 33, start = end = k % 2 == 0 ? 240 : 1;
              break;
            case 1:
              cmd = 34, start = 240, end = 1;
              break;
            case 2:
              cmd = 36, start = 1, end = 120, setting = 4;
              break;
            case 3:
              cmd = 37, start = end = 60, setting = 3;
              break;
            default:
              cmd = 34, start = 1, end = 240;
              break;
          }
        }
        rows.push_back({sample, n, d, c, cmd, start, end, 0, 0, setting});
      }
    }
    std::vector<FieldInfo> fields = rs.Fields();
    rs.Assign(std::move(fields), std::move(rows));
    f->Events()->BulkCreate(rs);
    f->AutoRefresh = true;
    return f;
  }();
  return *show;
}

void BM_Compose(benchmark::State& state) {
  File& f = Show();
  for (auto _ : state) f.Compose();
  state.counters["events"] = f.Events()->GetBounds() + 1;
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveSequence(benchmark::State& state) {
  File& f = Show();
  const std::string path = (BenchDir() / "show.qvs").string();
  bench::Timed save;
  for (auto _ : state) {
    save.Start();
    f.Save(path, FileTypeQVS);
    save.Stop();
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.counters["faults"] = save.MeanFaults();
  const fs::path copy = BenchDir() / "copy.qvs";
  bench::ReportRatio(state, "cp_fsync", save.Mean(), bench::MeanSeconds(save.count(), [&] {
                       bench::CopyFile(path, copy, true);
                     }));
  fs::remove(copy);
}
// Long enough for a dozen saves or more: the first saves of a process fill fresh file-cache
// pages (two copies of the data: the file and the data cache), which on a virtual machine the
// host may have to back first, and two or three saves would let them decide the mean.
BENCHMARK(BM_SaveSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_LoadSequence(benchmark::State& state) {
  const std::string path = (BenchDir() / "show.qvs").string();
  if (!fs::exists(path)) Show().Save(path, FileTypeQVS);
  // One load untimed first, as a warm-up: on a virtual machine that hands freed memory back to
  // its host, the first large blocks a process touches can cost several times what later ones
  // do, and a single timed load then measured the machine rather than the load.
  static const bool warmed = [&] { return File().Load(path, FileTypeQVS), true; }();
  benchmark::DoNotOptimize(warmed);
  bench::Timed load;
  for (auto _ : state) {
    load.Start();
    auto g = std::make_unique<File>();
    g->Load(path, FileTypeQVS);
    benchmark::DoNotOptimize(g->Events()->GetBounds());
    load.Stop();
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
  // Each copy to a new name: a copy over the last one would also wait for the old copy's
  // blocks to be freed, and the yardstick would then depend on how many loads ran.
  const fs::path copy = BenchDir() / "copy.qvs";
  bench::Timed cp;
  for (int64_t i = 0; i < std::max<int64_t>(load.count(), 1); ++i) {
    fs::remove(copy);
    cp.Start();
    bench::CopyFile(path, copy, false);
    cp.Stop();
  }
  state.counters["faults"] = load.MeanFaults();
  bench::ReportRatio(state, "cp", load.Mean(), cp.Mean());
  fs::remove(copy);
}
BENCHMARK(BM_LoadSequence)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveBackup(benchmark::State& state) {
  File& f = Show();
  const std::string path = (BenchDir() / "workspace.bak").string();
  bench::Timed backup;
  for (auto _ : state) {
    backup.Start();
    f.Save(path, FileTypeBAK);
    backup.Stop();
  }
  state.counters["faults"] = backup.MeanFaults();
  const fs::path copy = BenchDir() / "copy.bak";
  bench::ReportRatio(state, "cp_fsync", backup.Mean(), bench::MeanSeconds(backup.count(), [&] {
                       bench::CopyFile(path, copy, true);
                     }));
  fs::remove(copy);
}
BENCHMARK(BM_SaveBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sequence of 100,000 snap points and nothing else, its marks stored ascending (arg 0) or
// descending (arg 1). Loading must not depend on the stored order.
std::string MarksFile(bool descending) {
  const fs::path path = BenchDir() / (descending ? "marks-down.qvs" : "marks-up.qvs");
  if (fs::exists(path)) return path.string();
  const fs::path up = BenchDir() / "marks-up.qvs";
  if (!fs::exists(up)) {
    File f;
    f.Version = 1.1;
    for (int32_t i = 0; i < 100000; ++i) f.Timeline()->Add(i * 441);
    f.Save(up.string(), FileTypeQVS);
  }
  if (descending) {
    Recordset rs;
    rs.Open(up);
    std::string marks = rs.GetString("events");
    std::string reversed(marks.size(), '\0');
    for (size_t at = 0; at < marks.size(); at += 4) {
      marks.copy(reversed.data() + (marks.size() - 4 - at), 4, at);
    }
    rs.SetValue("events", std::move(reversed));
    rs.Save(path);
  }
  return path.string();
}

void LoadMarks(const std::string& path) {
  File g;
  g.Load(path, FileTypeQVS);
  benchmark::DoNotOptimize(g.Timeline()->GetBounds());
}

// Target: descending at most 2x ascending ("x_ascending" of the descending case).
void BM_LoadMarks(benchmark::State& state) {
  const bool descending = state.range(0) == 1;
  const std::string path = MarksFile(descending);
  bench::Timed load;
  for (auto _ : state) {
    load.Start();
    LoadMarks(path);
    load.Stop();
  }
  state.SetLabel(descending ? "descending" : "ascending");
  if (descending) {
    const std::string ascending = MarksFile(false);
    bench::ReportRatio(state, "ascending", load.Mean(),
                       bench::MeanSeconds(load.count(), [&] { LoadMarks(ascending); }));
  }
}
BENCHMARK(BM_LoadMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(BenchDir(), ec);
  return 0;
}
