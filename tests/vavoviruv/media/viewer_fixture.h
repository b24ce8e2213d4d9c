#pragma once

// Songs for the audio view's tests: spectrogram caches written directly, and a fake host window.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/colour.h"
#include "platform/gdi/picture.h"
#include "vavoviruv/media/viewer_host.h"

namespace vavoviruv::test {

// Writes "<name>.ffc" into `dir` with the standard band table and the given rows (86 bytes per
// frame) and waveform, as the analysis would; returns the path of the song "<name>.wav" it
// belongs to (the WAV itself is not written: the cache is all a load reads).
std::filesystem::path WriteSongCache(const std::filesystem::path& dir, const std::string& name,
                                     const std::vector<int16_t>& waveform,
                                     const std::vector<uint8_t>& rows);

// Rows for `frames` frames, all zero.
inline std::vector<uint8_t> Rows(size_t frames) { return std::vector<uint8_t>(frames * 86, 0); }

// The colour (0x00BBGGRR) of a picture's pixel.
inline int32_t Pixel(const velkin::gdi::PicturePtr& p, int x, int y) {
  return velkin::gdi::FromPixel(p->image().pixel(x, y));
}

class FakeViewerHost : public ViewerHost {
 public:
  void SetSubStatus(std::string_view text) override { statuses.emplace_back(text); }
  void SetProgress(int32_t min, int32_t max, int32_t value) override {
    progress_min = min;
    progress_max = max;
    progress = value;
  }
  int32_t PlayState() const override { return play_state; }
  int32_t OutputMode() const override { return output_mode; }
  int32_t AudioDisplayMode() const override { return display_mode; }
  void SetAudioDisplayMode(int32_t mode) override { display_mode = mode; }

  std::vector<std::string> statuses;
  int32_t progress_min = 0, progress_max = 0, progress = 0;
  int32_t play_state = 0;
  int32_t output_mode = 3;
  int32_t display_mode = 0;
};

}  // namespace vavoviruv::test
