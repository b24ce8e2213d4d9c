// Opening a 500-channel, 1,000,000-event sequence in the editor's main window, up to the drawn
// grid and the workspace backup, against File::Load of the same file. Target: the window's
// open takes at most 3x File::Load; BM_OpenRatio reports the ratio measured in one run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/wav_file_writer.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace fs = std::filesystem;
using VelkinData3::File;

constexpr int kChannels = 500;
constexpr int kEventsPerChannel = 2000;
constexpr int kStep = 13230;  // 0.15 s between events: a 5-minute song

const fs::path& BenchDir() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/velkin-bench-open-XXXXXX";
    const char* made = mkdtemp(tmpl);
    setenv("VELKIN_HOME", made, 1);
    // The window falls back to the program folder's default picture, which a fresh folder takes
    // from beside the executable; a benchmark folder has none there, so it gets one of its own.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(0x203040);
    picture.save(QString::fromStdString((fs::path(made) / "default.jpg").string()), "PNG");
    return fs::path(made);
  }();
  return dir;
}

// The song, already in the form the media cache keeps: 44.1 kHz 16-bit stereo WAV.
fs::path Song() {
  const fs::path path = BenchDir() / "song.wav";
  if (fs::exists(path)) return path;
  velkin::media::WavFileWriter writer(path);
  const size_t frames = static_cast<size_t>(kEventsPerChannel) * kStep / 2;
  std::vector<int16_t> block(44100 * 2);
  for (size_t i = 0; i < 44100; ++i) {
    block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(i * 0.0627));
  }
  for (size_t done = 0; done < frames; done += 44100) {
    writer.Write(block.data(), std::min<size_t>(44100, frames - done));
  }
  writer.Finish();
  return path;
}

fs::path ShowFile() {
  const fs::path path = BenchDir() / "show.qvs";
  if (fs::exists(path)) return path;
  File f;
  f.AutoRefresh = false;
  f.Length = kEventsPerChannel * kStep;
  f.Version = 1.1;
  f.Width = 705600;
  f.Height = 40;
  f.AVFile = Song().string();
  auto ch = f.Channels();
  for (int i = 0; i < kChannels; ++i) {
    ch->Add(1 + i / 240, 1 + i % 240 / 16, 1 + i % 16, "Channel " + std::to_string(i),
            ch->GetBounds() + 1);
  }
  std::vector<VelkinData3::EventRecord> records;
  records.reserve(static_cast<size_t>(kChannels) * kEventsPerChannel);
  for (int i = 0; i < kChannels; ++i) {
    for (int k = 0; k < kEventsPerChannel; ++k) {
      VelkinData3::EventRecord r;
      r.SampleNumber = k == 0 ? -1 : k * kStep;
      r.Network = 1 + i / 240;
      r.Device = 1 + i % 240 / 16;
      r.Channel = 1 + i % 16;
      r.Command = k % 2 ? 34 : 33;
      r.StartIntensity = 240;
      r.EndIntensity = k % 2 ? 1 : 240;
      records.push_back(r);
    }
  }
  f.Events()->BulkCreate(records);
  f.Timeline()->Add(0);
  f.Timeline()->Add(f.Length - kStep);
  f.AutoRefresh = true;
  f.Save(path.string(), VelkinData3::FileTypeQVS);
  return path;
}

frmMain& Window() {
  static frmMain* w = [] {
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = BenchDir();
    auto* m = new frmMain(std::move(s));
    m->show_wizard = [](frmMain&) {};
    m->Show();
    m->tmrStartupWizard.set_Enabled(false);
    return m;
  }();
  return *w;
}

double SecondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FileLoad(const std::string& path) {
  auto g = std::make_unique<File>();
  g->Load(path, VelkinData3::FileTypeQVS);
  benchmark::DoNotOptimize(g->Events()->GetBounds());
}

void WindowOpen(const std::string& path) { Window().LoadFile(path, true, 0); }

void BM_FileLoad(benchmark::State& state) {
  const std::string path = ShowFile().string();
  for (auto _ : state) FileLoad(path);
}
BENCHMARK(BM_FileLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowLoadFile(benchmark::State& state) {
  const std::string path = ShowFile().string();
  for (auto _ : state) WindowOpen(path);
  state.counters["channels"] = Window().CurrentFile()->Channels()->GetBounds();
}
BENCHMARK(BM_WindowLoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both alternately in one run, so the ratio compares like with like.
void BM_OpenRatio(benchmark::State& state) {
  const std::string path = ShowFile().string();
  // Measured with the song cached (the first open of a run analyses it), and after a few loads:
  // on a virtual machine the first large blocks a process touches can cost several times what
  // later ones do, which would flatter the ratio.
  static const bool warmed = [&] {
    for (int i = 0; i < 3; ++i) FileLoad(path), WindowOpen(path);
    return true;
  }();
  benchmark::DoNotOptimize(warmed);
  double file = 0, window = 0;
  for (auto _ : state) {
    file += SecondsOf([&] { FileLoad(path); });
    window += SecondsOf([&] { WindowOpen(path); });
  }
  state.counters["window_over_file_load"] = window / file;
  state.counters["target_at_most"] = 3.0;
}
BENCHMARK(BM_OpenRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  velkin::forms::ScopedDialogService dialogs(std::make_shared<velkin::forms::ScriptedDialogService>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(BenchDir(), ec);
  return 0;
}
