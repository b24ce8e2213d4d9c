// The audio strip as playback draws it every frame: a 10 s window that crosses a page boundary
// onto a 1920 x 120 strip, in each view. Target: median at most 3.3 ms (a tenth of a 30 FPS
// frame).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "audio_analysis/band_table.h"
#include "audio_analysis/ffc_header.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace fs = std::filesystem;

struct Host : vavoviruv::ViewerHost {
  void SetSubStatus(std::string_view) override {}
  void SetProgress(int32_t, int32_t, int32_t) override {}
  int32_t PlayState() const override { return 2; }
  int32_t OutputMode() const override { return output_mode; }
  int32_t AudioDisplayMode() const override { return mode; }
  void SetAudioDisplayMode(int32_t m) override { mode = m; }
  int32_t mode = 0;
  int32_t output_mode = 3;
};

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 60 s song's cache: random levels, beats and waveform.
fs::path WriteSong() {
  const fs::path dir = fs::temp_directory_path() / "velkin_bench_audio_view";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // 200 frames a second make 12,000 rows, and 1002 waveform entries a second make 60,120.
  const int32_t frames = 60 * 200, entries = 60 * 1002;
  VelkinAudio3::FfcHeader h;
  // The header holds the last index, not the count; waveform_ubound follows the same rule.
  h.frame_count = frames - 1;
  // A position counted from 1: the rows begin at byte offset 1788, so the waveform begins at
  // offset 1788 + frames * 86.
  h.waveform_pos = 1789 + frames * 86;
  h.waveform_ubound = entries - 1;
  h.banner = VelkinAudio3::MakeBanner("bench");
  std::vector<uint8_t> bytes = h.Encode();
  // Brings the header to exactly 1788 bytes, since the rows are appended right behind it.
  bytes.resize(1788, 0);
  const auto& bands = VelkinAudio3::BandTable();
  for (size_t i = 0; i < bands.size(); ++i) {
    // Band records are 9 bytes apart: the bin number low byte first, then from offset 4 a label of
    // five characters, padded with spaces. With 85 bands the last record ends at byte 1787, just
    // before the rows.
    bytes[1023 + 9 * i] = static_cast<uint8_t>(bands[i].bin & 0xFF);
    bytes[1024 + 9 * i] = static_cast<uint8_t>(bands[i].bin >> 8);
    for (size_t k = 0; k < 5; ++k) {
      bytes[1027 + 9 * i + k] = k < bands[i].label.size() ? bands[i].label[k] : ' ';
    }
  }
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> level(0, 255), wave(-1, 32767);
  for (int32_t f = 0; f < frames; ++f) {
    for (int b = 0; b < 85; ++b) bytes.push_back(static_cast<uint8_t>(level(rng)));
    // A beat of strength 200 every 100 frames, which is every half second.
    bytes.push_back(f % 100 == 0 ? 200 : 0);
  }
  for (int32_t e = 0; e < entries; ++e) PutLe(bytes, static_cast<uint16_t>(wave(rng)), 2);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // path is returned.
  std::ofstream(dir / "song.ffc", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return dir / "song.wav";
}

void BM_DrawAudioAcrossAPage(benchmark::State& state) {
  // Static, so the cache is written once and shared by the view combinations and their
  // repetitions.
  static const fs::path wav = WriteSong();
  Host host;
  // The size is given at 15 units per pixel, for a strip of 1920 x 120 pixels.
  vavoviruv::Viewer viewer(nullptr, host, 1920 * 15, 120 * 15);
  viewer.LoadWAVFile(wav.string(), 88);
  viewer.RenderMusicNote("A4   ");
  // Set after loading and before the loop, so the timed draws all use the requested view.
  host.mode = static_cast<int32_t>(state.range(0));
  host.output_mode = static_cast<int32_t>(state.range(1));
  // 10 s centred on the boundary between pages 1 and 2.
  const int32_t start = (vavoviruv::kPageWidth - 501) * 88;
  for (auto _ : state) {
    viewer.DrawAudio(start, 882000);
    // constBits reads the pixels without making the image detach into a copy, which would add to
    // the time.
    benchmark::DoNotOptimize(viewer.Drawing().surface().image().constBits());
  }
}
// Five repetitions are reduced to their aggregates, the median among them, which is the figure the
// target is set for.
BENCHMARK(BM_DrawAudioAcrossAPage)
    ->ArgNames({"mode", "output"})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Args({2, 3})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform when constructed. The final 0 leaves a
  // value already in the environment in force; otherwise no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);  // the view is a widget
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "velkin_bench_audio_view",
                              ec);
  return 0;
}
