// Viewer's band names and the music-note view.

#include <algorithm>
#include <cmath>

#include "platform/base/velkin_error.h"
#include "platform/gdi/colour.h"
#include "vavoviruv/media/viewer.h"

namespace vavoviruv {
namespace {

using velkin::VelkinError;

// Being [[noreturn]], it ends the calling method, so code after each check can rely on loaded
// bands.
[[noreturn]] void NoSong(const char* source) {
  throw VelkinError(velkin::err::kSubscriptOutOfRange, source, "Subscript out of range");
}

}  // namespace

int32_t Viewer::NotesUbound() const {
  if (!has_bands_) NoSong("Viewer.NotesUbound");
  return static_cast<int32_t>(band_names_.size()) - 1;
}

std::string Viewer::NoteName(int32_t index) const {
  if (!has_bands_ || index < 0 || index >= static_cast<int32_t>(band_names_.size())) {
    NoSong("Viewer.NoteName");
  }
  return band_names_[static_cast<size_t>(index)];
}

int32_t Viewer::NoteNumber(std::string_view name) const {
  if (!has_bands_) NoSong("Viewer.NoteNumber");
  const auto it = std::find(band_names_.begin(), band_names_.end(), name);
  // A result of 0 is also the index of the first band, so it does not prove that the name is
  // missing.
  return it == band_names_.end() ? 0 : static_cast<int32_t>(it - band_names_.begin());
}

void Viewer::RenderMusicNote(const std::string& note_name) {
  if (!has_bands_) NoSong("Viewer.RenderMusicNote");
  // Created before the early return below, so NotePages() is not null after a call that changes
  // nothing.
  if (!note_pages_) note_pages_ = std::make_unique<clsBackbufferDIB>();
  if (note_name == last_rendered_note_) return;
  const auto it = std::find(band_names_.begin(), band_names_.end(), note_name);
  if (it != band_names_.end()) {
    const auto band = static_cast<size_t>(it - band_names_.begin());
    host_.SetSubStatus("Applying Bandpass Filter");
    Progress(0);
    InvalidatePageCache();
    note_pages_->Cls();
    const int32_t h = StripHeight();
    const uint32_t colour = velkin::gdi::ToPixel(kNoteColour);
    QImage& image = canvas_.image();
    const int64_t n = LastRow();
    // Bar of frame j on the canvas from page column `from` to `to`, both included.
    auto bar = [&](int64_t j, int64_t from, int64_t to) {
      // A bar is cut at the page edges; the part beyond the right edge is drawn again when the
      // next page starts.
      const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(to, kPageWidth - 1);
      if (a > b) return;
      const int level = rows_[static_cast<size_t>(j * 86) + band];
      // Level 255 ends kBeatStripRows below the top and level 0 draws nothing. With h at 105,
      // level 51 gives top 85, a bar of 20 rows.
      const int64_t top = h - (int64_t{h} - kBeatStripRows) * level / 255;
      for (int64_t y = std::max<int64_t>(top, 0); y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(y)));
        // The end column is included, so neighbouring bars share one column, where the taller bar
        // shows.
        std::fill(line + a, line + b + 1, colour);
      }
    };
    FillCanvasBlack();
    int64_t current = 0;
    for (int64_t j = 0; j <= n; ++j) {
      const int64_t x1 = FrameColumn(j), x2 = FrameColumn(j + 1);
      const int64_t p = PageOfPixel(x1);
      // PageOfPixel gives 0 for a frame that starts left of column 0; such a frame has no page of
      // its own.
      if (p <= 0) continue;
      const int64_t left = (p - 1) * kPageWidth;
      if (p != current) {
        StorePage(*note_pages_, static_cast<int32_t>(current));
        FillCanvasBlack();
        // Completes the previous frame's bar on the new page. If that frame began at column 4094
        // and this one begins at 4099, page 1 got columns 4094 and 4095, and page 2 gets 0 to 3
        // here.
        if (j >= 2) bar(j - 1, 0, x1 - left);
        Progress(n > 0 ? static_cast<int32_t>(j * 100 / n) : 0);
      }
      bar(j, x1 - left, x2 - left);
      current = p;
    }
    // The loop stores a page only when the next one begins, so the last page has to be stored
    // here.
    StorePage(*note_pages_, static_cast<int32_t>(current));
    FillCanvasBlack();
  }
  // Set last: if Progress throws because the host gives up, the interrupted name is not taken as
  // rendered.
  last_rendered_note_ = note_name;
}

}  // namespace vavoviruv
