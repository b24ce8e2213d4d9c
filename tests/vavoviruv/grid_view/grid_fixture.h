#pragma once

// A main window for the grid view made of plain surfaces, with a document, effect strips whose
// lit columns are easy to tell apart, and a host that records what the view asked of it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "vavoviruv/grid_view/grid_view.h"

namespace vavoviruv::testing {

using velkin::gdi::Surface;

inline constexpr int32_t kSecond = 88200;

// Lit columns of the test strips.
inline bool ShimmerLit(int x) { return x % 2 == 0; }
inline bool TwinkleLit(int x) { return x % 4 == 0; }
inline bool RandomShimmerLit(int x) { return x % 3 == 0; }
inline bool RandomTwinkleLit(int x) { return x % 5 == 0; }

inline std::unique_ptr<Surface> Strip(const std::function<bool(int)>& lit) {
  auto s = std::make_unique<Surface>(500, 20);
  s->set_scale_mode(velkin::gdi::ScaleMode::kPixels);
  s->set_BackColor(0);
  for (int x = 0; x < 500; ++x) {
    if (lit(x)) s->Line(x, 0, x, 19, 0xFFFFFF);
  }
  return s;
}

// The colour of pixel (x, y), whatever the surface's scale.
inline int32_t Px(const Surface& s, int x, int y) { return s.Point(s.FromPixels(x), s.FromPixels(y)); }

struct Sizes {
  int grid_w = 200;
  int grid_h = 100;
  int bar_w = 60;
  int ruler_h = 20;
  int audio_w = 200;
  int audio_h = 40;
};

class FakeGridHost : public GridViewHost {
 public:
  explicit FakeGridHost(Sizes z = {})
      : display(z.grid_w, z.grid_h),
        display_bb(z.grid_w, z.grid_h),
        timeline(z.grid_w, z.ruler_h),
        timeline_bb(z.grid_w, z.ruler_h),
        buttons(z.bar_w, z.grid_h),
        buttons_bb(z.bar_w, z.grid_h),
        waveform(z.audio_w, z.audio_h),
        negative(500, 20),
        audio(z.audio_w, z.audio_h) {
    for (Surface* s : {&display, &display_bb, &buttons, &buttons_bb, &waveform, &audio}) {
      s->set_BackColor(0);
    }
    for (Surface* s : {&timeline, &timeline_bb}) s->set_BackColor(0xC0C0C0);
    negative.set_scale_mode(velkin::gdi::ScaleMode::kPixels);
    solid = Strip([](int) { return true; });
    shimmer = Strip(ShimmerLit);
    twinkle = Strip(TwinkleLit);
    random_shimmer = Strip(RandomShimmerLit);
    random_twinkle = Strip(RandomTwinkleLit);
    empty = Strip([](int) { return false; });
  }

  GridPictures Pictures() {
    return {display, display_bb, timeline, timeline_bb, buttons, buttons_bb, waveform, negative};
  }

  // Channel rows from 1, on network 1, device 1, channel = row.
  int32_t AddChannel(const std::string& name, int32_t colour, int32_t device_type = 1) {
    auto& channels = *file->Channels();
    const int32_t n = channels.GetBounds() + 1;
    const int32_t row = channels.Add(1, 1, n, name, n);
    channels.SetColor(row, colour);
    channels.SetDeviceType(row, device_type);
    return row;
  }
  void AddEvent(int32_t row, int32_t sample, int32_t command, int32_t start, int32_t end,
                int32_t options = 0) {
    auto& channels = *file->Channels();
    auto& events = *file->Events();
    const int32_t k = events.Add(channels.Network(row), channels.Device(row),
                                 channels.Channel(row), sample, true);
    events.SetCommand(k, command);
    events.SetStartIntensity(k, start);
    events.SetEndIntensity(k, end);
    events.SetSetting(k, 0, options);
  }

  // GridViewHost
  VelkinData3::File* CurrentFile() override { return has_file ? file.get() : nullptr; }
  EffectSwatches Swatches() override {
    return {solid.get(), shimmer.get(), twinkle.get(), random_shimmer.get(), random_twinkle.get(),
            empty.get()};
  }
  void ShowWaveform(int32_t start, int32_t span) override {
    ++show_waveform_calls;
    waveform_view = {start, span};
    if (on_show_waveform) on_show_waveform();
  }
  Surface* AudioDrawing() override { return has_audio ? &audio : nullptr; }
  int32_t AudioViewWidth() override { return audio.Width(); }
  int32_t AudioViewHeight() override { return audio.Height(); }
  bool MediaRunning() override { return media_running; }
  // The snap point at or left of the sample (the first when none is), or the one after it.
  int32_t SnapX(int32_t sample, bool snap_right) override {
    const auto& timeline = *file->Timeline();
    int32_t i = timeline.FindLeft(sample);
    if (i < 0) i = 0;
    if (snap_right) i = std::min(i + 1, timeline.GetBounds());
    return i < 0 ? -1 : timeline.SampleNumber(i);
  }
  void MsgBox(std::string_view prompt) override { messages.emplace_back(prompt); }
  void ReportError(int32_t number, std::string_view source, std::string_view) override {
    errors.push_back(std::to_string(number) + " " + std::string(source));
  }

  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  bool has_file = true;
  bool has_audio = true;
  bool media_running = false;
  int show_waveform_calls = 0;
  std::pair<int32_t, int32_t> waveform_view{-1, -1};
  std::function<void()> on_show_waveform;
  std::vector<std::string> messages;
  std::vector<std::string> errors;

  Surface display, display_bb, timeline, timeline_bb, buttons, buttons_bb, waveform, negative;
  Surface audio;  // the audio view's drawing picture
  std::unique_ptr<Surface> solid, shimmer, twinkle, random_shimmer, random_twinkle, empty;
};

// A host, the window's state and the view over them.
struct GridRig {
  explicit GridRig(Sizes z = {}) : host(z), view(host, state, host.Pictures()) {
    state.ViewStart = 0;
    state.ViewSpan = host.display.Width() * kSamplesPerTwip;  // exact in binary
    state.FirstChannel = 1;
    state.ChannelsShown = 10;
  }
  static constexpr int32_t kSamplesPerTwip = 256;
  // The sample at pixel `px` of the grid, for a view from 0 at the rig's zoom.
  static int32_t At(int32_t px) { return px * 15 * kSamplesPerTwip; }

  FakeGridHost host;
  EditorState state;
  GridView view;
};

}  // namespace vavoviruv::testing
