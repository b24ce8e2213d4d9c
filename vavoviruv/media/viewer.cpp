#include "vavoviruv/media/viewer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <span>

#include "audio_analysis/analysis.h"
#include "audio_analysis/cache_path.h"
#include "audio_analysis/ffc_file.h"
#include "platform/base/velkin_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/colour.h"
#include "platform/gdi/dib.h"
#include "platform/media/media_decoder.h"
#include "vavoviruv/common/colour_map.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_types.h"

namespace vavoviruv {
namespace {

namespace gdi = velkin::gdi;
using velkin::VelkinError;
constexpr int32_t kObjectNotSet = 91;
constexpr uint32_t kBlack = 0xFF000000u;

// Marks a load as running for as long as it lasts, however it ends.
class LoadingFlag {
 public:
  explicit LoadingFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~LoadingFlag() { flag_ = false; }
  LoadingFlag(const LoadingFlag&) = delete;
  LoadingFlag& operator=(const LoadingFlag&) = delete;

 private:
  bool& flag_;
};

void LogQuietly(const std::string& text) noexcept {
  try {
    modErrorHandler::AppendLog("\r\n" + text + "\r\n");
  } catch (...) {
  }
}

}  // namespace

// The pictures of the pages the last draws used: a playback frame draws the same one or two
// pages as the frame before, and fetching a page from its store converts all its pixels.
class Viewer::PageCache {
 public:
  gdi::PicturePtr Get(clsBackbufferDIB& store, int32_t page) {
    for (const auto& e : entries_) {
      if (e.store == &store && e.page == page) return e.picture;
    }
    gdi::PicturePtr picture = page <= store.UpperBounds() ? store.BackBufferPicture(page) : nullptr;
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.push_back({&store, page, picture});
    return picture;
  }
  void Clear() { entries_.clear(); }

 private:
  static constexpr size_t kEntries = 10;  // a 10 s window spans up to 4 pages of 2 stores
  struct Entry {
    const clsBackbufferDIB* store;
    int32_t page;
    gdi::PicturePtr picture;
  };
  std::vector<Entry> entries_;
};

Viewer::Viewer(QWidget* parent, ViewerHost& host, int32_t width, int32_t height)
    : velkin::forms::UserControl(parent, width, height),
      host_(host),
      picture1_(std::make_unique<velkin::forms::PictureBox>(widget(), 0)),
      canvas_(kPageWidth, std::max(1, height / velkin::gdi::kTwipsPerPixel)),
      page_cache_(std::make_unique<PageCache>()) {
  modErrorHandler::TraceStep("WAVSpy Initialize");
  if (modMain::SpectrogramColorMap()[255] == 0) modMain::InitColorMap();
  canvas_.set_scale_mode(gdi::ScaleMode::kPixels);
  canvas_.set_BackColor(0);
  picture1_->set_BackColor(0);
  picture1_->set_ForeColor(0);
  picture1_->Move(0, 0, width, height);
  // The picture's mouse events are the control's, in twips as the picture measures them; hosts
  // draw the cursor and overlays on it in twips too.
  picture1_->MouseDown.Connect(
      [this](int16_t b, int16_t s, float x, float y) { MouseDown.Raise(b, s, x, y); });
  picture1_->MouseUp.Connect(
      [this](int16_t b, int16_t s, float x, float y) { MouseUp.Raise(b, s, x, y); });
  picture1_->MouseMove.Connect(
      [this](int16_t b, int16_t s, float x, float y) { MouseMove.Raise(b, s, x, y); });
  picture1_->Click.Connect([this] { Click.Raise(); });
}

Viewer::~Viewer() = default;

void Viewer::UserControl_Resize() {
  modErrorHandler::TraceStep("WAVSpy Resize");
  picture1_->Move(0, 0, Width(), Height());
}

int64_t Viewer::FrameColumn(int64_t frame) {
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(frame) * 441.0 / 88.0)) +
         kFrameLead;
}

void Viewer::FillCanvasBlack() { canvas_.image().fill(kBlack); }

void Viewer::InvalidatePageCache() { page_cache_->Clear(); }

void Viewer::StorePage(clsBackbufferDIB& store, int32_t index) {
  const QImage& image = canvas_.image();
  store.SetBackBufferDib(index, image.width(), image.height(), gdi::ImageToDib(image));
}

void Viewer::ClearViews() {
  page_cache_->Clear();
  amplitude_pages_.Cls();
  spectrogram_pages_.Cls();
  if (note_pages_) note_pages_->Cls();
  note_pages_.reset();
  last_rendered_note_ = std::string(5, ' ');
}

int32_t MediaSamples(const std::filesystem::path& file) noexcept {
  try {
    velkin::media::MediaDecoder decoder;
    decoder.Open(file, false);
    const double samples = std::nearbyint(decoder.Duration() * 88200.0);
    if (samples > 0 && samples < std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(samples);
    }
  } catch (const std::exception& e) {
    LogQuietly(std::string("Media length not read: ") + e.what());
  } catch (...) {
  }
  return 0;
}

void Viewer::Progress(int32_t value, int32_t max) {
  // Every step of a load reports progress, so the load stops within one step.
  if (loading_ && host_.LoadAbandoned()) {
    throw VelkinError(velkin::err::kInvalidCall, "Viewer.LoadWAVFile",
                      "The load of the song was given up");
  }
  host_.SetProgress(0, max, value);
}

void Viewer::LoadWAVFile(const std::string& file_name, int16_t /*data_resolution*/) {
  if (loading_) {
    throw VelkinError(velkin::err::kInvalidCall, "Viewer.LoadWAVFile",
                      "A song is still being loaded into the audio view");
  }
  LoadingFlag busy(loading_);
  // Until this song is read, no song is loaded: a failed or empty load must not leave the
  // length of the song before for a sequence to take.
  wav_data_length_ = 0;
  samples_per_entry_ = kSamplesPerEntry;
  picture1_->set_BackColor(0);
  picture1_->set_ForeColor(0);
  picture1_->Cls();
  canvas_.Resize(kPageWidth, std::max(1, Height() / gdi::kTwipsPerPixel));
  FillCanvasBlack();

  if (file_name.empty()) {
    // A new sequence: nothing of the previous song may be drawn over it.
    waveform_.assign(1, 0);
    rows_.clear();
    header_ = {};
    ClearViews();
    picture1_->Refresh();
    return;
  }

  const std::filesystem::path wav(file_name);
  const std::filesystem::path cache = VelkinAudio3::CachePathFor(wav);
  if (!modTypes::FileExists(cache)) {
    VelkinAudio3::Analysis fft;
    fft.Progress.Connect([this](const std::string& status, int16_t percent) {
      host_.SetSubStatus(status);
      Progress(percent);
    });
    fft.SpectralAnalysis(wav, cache);
  }
  // The pages are read later, straight into their store; the tables are small.
  const auto file = std::make_shared<const VelkinAudio3::FfcReader>(cache);
  VelkinAudio3::FfcContents contents = file->ReadTables();
  header_ = contents.header;
  rows_ = std::move(contents.rows);
  waveform_ = std::move(contents.waveform);
  if (waveform_.empty()) waveform_.assign(1, -1);
  band_names_.clear();
  for (const auto& band : contents.bands) {
    std::string name = band.label;
    name.resize(5, ' ');
    band_names_.push_back(name);
  }
  has_bands_ = true;
  frame_ratio_ = header_.waveform_step > 0
                     ? static_cast<double>(header_.frame_step) / header_.waveform_step
                     : 441.0 / 88.0;

  FillCanvasBlack();
  ClearViews();
  // The entries stop up to 88 samples short of the song: a show's offs on its last sample would
  // lie past the end of a run.
  wav_data_length_ = std::max(WaveformUbound() * kSamplesPerEntry, MediaSamples(wav));
  Progress(0);
  host_.SetSubStatus("Backbuffering Amplitude");
  RenderAmplitude();

  if (!OpenCachedSpectrogram(file)) {
    host_.SetSubStatus("Backbuffering Spectrogram");
    Progress(0);
    RenderSpectrogram();
    CacheSpectrogram(cache);
  }

  host_.SetAudioDisplayMode(kShowSpectrogram);
  FillCanvasBlack();
  picture1_->Refresh();
}

void Viewer::RenderAmplitude() {
  // The bars and beat marks are worked out here; each page is drawn from them only when it is
  // first shown, straight into the store's layout (rows bottom-up, no alpha): a song has
  // dozens of pages, and every load would otherwise draw them all.
  struct Columns {
    int32_t h = 0;
    uint32_t bar = 0;
    std::vector<int32_t> top;    // [x]: the bar's top row, h for none
    std::vector<uint32_t> mark;  // [x]: the beat mark's grey, 0 for none
  };
  auto columns = std::make_shared<Columns>();
  const int32_t h = StripHeight();
  columns->h = h;
  columns->bar = gdi::ToPixel(kAmplitudeColour) & 0x00FFFFFFu;
  const int64_t ub = WaveformUbound();
  columns->top.resize(static_cast<size_t>(ub + 1));
  columns->mark.resize(static_cast<size_t>(ub + 1));
  int32_t level = 0;
  for (int64_t x = 0; x <= ub; ++x) {
    // The bar rises from the bottom edge (row h, just below the canvas) and never reaches the
    // beat strip.
    const double w = waveform_[static_cast<size_t>(x)];
    const auto top = static_cast<int64_t>(h - std::nearbyint((h - kBeatStripRows) * w / 32767.0));
    columns->top[x] = static_cast<int32_t>(std::clamp<int64_t>(top, 0, h));
    // The beat byte of the frame whose colour covers x; a mark fades by 8 per entry.
    const int64_t frame = static_cast<int64_t>(std::floor((x - kFrameLead) / frame_ratio_));
    const int64_t i = frame * 86 + 85;
    if (i >= 0 && i < static_cast<int64_t>(rows_.size())) level = std::max<int32_t>(level, rows_[i]);
    if (level > 0) {
      columns->mark[x] = gdi::ToPixel(gdi::RGB(level, level, level)) & 0x00FFFFFFu;
      level -= 8;
    }
  }
  const size_t page_bytes = size_t{kPageWidth} * static_cast<size_t>(h) * 4;
  amplitude_pages_.SetBackBufferDib(0, kPageWidth, h, std::vector<uint8_t>(page_bytes));  // blank
  for (int64_t p = 1; (p - 1) * kPageWidth <= ub; ++p) {
    const int64_t left = (p - 1) * kPageWidth;
    const auto count = static_cast<int>(std::min<int64_t>(kPageWidth, ub - left + 1));
    amplitude_pages_.SetBackBufferSource(
        static_cast<int32_t>(p), kPageWidth, h, [columns, left, count, page_bytes] {
          const Columns& c = *columns;
          const int32_t* top = c.top.data() + left;
          const uint32_t* mark = c.mark.data() + left;
          std::vector<uint8_t> dib(page_bytes);  // black
          for (int y = 0; y < c.h; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(dib.data() + size_t(c.h - 1 - y) * kPageWidth * 4);
            for (int x = 0; x < count; ++x) out[x] = y >= top[x] ? c.bar : 0u;
            if (y < kBeatStripRows) {
              for (int x = 0; x < count; ++x) {
                if (mark[x] != 0) out[x] = mark[x];
              }
            }
          }
          return dib;
        });
  }
  FillCanvasBlack();
}

// Band k of frame `frame` on row h - k, page columns from..to (both included, clipped).
void Viewer::DrawSpectrogramFrame(QImage& image, int64_t frame, int64_t from, int64_t to) const {
  const int32_t h = image.height();
  const auto& colours = modMain::SpectrogramColorMap();
  const int64_t a = std::max<int64_t>(from, 0), b = std::min<int64_t>(to, kPageWidth - 1);
  if (a > b || (frame + 1) * 86 > static_cast<int64_t>(rows_.size())) return;
  const uint8_t* row = rows_.data() + frame * 86;
  for (int k = 0; k < 85; ++k) {
    const int y = h - k;
    if (y < 0 || y >= h) continue;
    const uint32_t colour = gdi::ToPixel(colours[row[k]]);
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    std::fill(line + a, line + b + 1, colour);
  }
}

void Viewer::RenderSpectrogram() {
  const int32_t last = LastRow();
  int64_t current = 0;
  for (int64_t f = 0; f <= last; ++f) {
    const int64_t x1 = FrameColumn(f), x2 = FrameColumn(f + 1);
    const int64_t p = PageOfPixel(x1);
    if (p <= 0) continue;
    const int64_t left = (p - 1) * kPageWidth;
    if (p != current) {
      StorePage(spectrogram_pages_, static_cast<int32_t>(current));
      FillCanvasBlack();
      // The part of the previous frame that falls on this page.
      if (f >= 2) DrawSpectrogramFrame(canvas_.image(), f - 1, 0, x1 - left);
      Progress(last > 0 ? static_cast<int32_t>(f * 100 / last) : 0);
      current = p;
    }
    DrawSpectrogramFrame(canvas_.image(), f, x1 - left, x2 - left);
  }
  StorePage(spectrogram_pages_, static_cast<int32_t>(current));
  FillCanvasBlack();
}

// Page `page` alone, as RenderSpectrogram draws it among the others: the frames that start on
// it, after the end of the one before them.
std::vector<uint8_t> Viewer::DrawSpectrogramPage(int64_t page, int32_t height) const {
  QImage image(kPageWidth, height, canvas_.image().format());
  image.fill(kBlack);
  const int64_t last = LastRow();
  const int64_t left = (page - 1) * kPageWidth;
  int64_t f = 0, to = last + 1;  // the first frame starting at or after `left`
  while (f < to) {
    const int64_t mid = f + (to - f) / 2;
    if (FrameColumn(mid) < left) {
      f = mid + 1;
    } else {
      to = mid;
    }
  }
  if (f <= last && PageOfPixel(FrameColumn(f)) == page) {
    if (f >= 2) DrawSpectrogramFrame(image, f - 1, 0, FrameColumn(f) - left);
    for (; f <= last && PageOfPixel(FrameColumn(f)) == page; ++f) {
      DrawSpectrogramFrame(image, f, FrameColumn(f) - left, FrameColumn(f + 1) - left);
    }
  }
  return gdi::ImageToDib(image);
}

bool Viewer::OpenCachedSpectrogram(std::shared_ptr<const VelkinAudio3::FfcReader> file) {
  const auto& h = header_;
  const int32_t height = StripHeight();
  // Pages cached for another strip size are rendered again.
  if (!file->HasPages() || h.page_width != kPageWidth || h.page_height != height ||
      static_cast<int64_t>(h.page_bytes) != int64_t{kPageWidth} * height * 4) {
    return false;
  }
  host_.SetSubStatus("Spectrogram Backbuffer Open");
  const auto page_bytes = static_cast<size_t>(h.page_bytes);
  spectrogram_pages_.SetBackBufferDib(0, kPageWidth, height, std::vector<uint8_t>(page_bytes));
  // The cache holds the pages in the store's own layout: each is read into its place when it is
  // first shown, from the file as it was opened.
  for (int32_t k = 1; k <= h.page_count; ++k) {
    spectrogram_pages_.SetBackBufferSource(k, kPageWidth, height, [this, file, k, height, page_bytes] {
      std::vector<uint8_t> dib(page_bytes);
      if (file->ReadPages(k, 1, dib.data())) return dib;
      // The file was cut short under us: the page is drawn from the song's rows instead.
      return DrawSpectrogramPage(k, height);
    });
  }
  return true;
}

void Viewer::CacheSpectrogram(const std::filesystem::path& cache) {
  const int32_t count = spectrogram_pages_.UpperBounds();
  if (count < 1) return;
  // A song of more than about two hours has more pages than the cache file can address: they
  // stay in memory only and are rendered again at the next load.
  if (!VelkinAudio3::FfcFile::PagesFit(header_, int64_t{count} * kPageWidth * StripHeight() * 4)) {
    LogQuietly("The spectrogram of " + cache.string() +
               " is too long for its cache file; it is kept in memory only.");
    return;
  }
  host_.SetSubStatus("Caching Backbuffer");
  Progress(0, count);
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(count) * kPageWidth * StripHeight() * 4);
  for (int32_t k = 1; k <= count; ++k) {
    const std::vector<uint8_t> dib = spectrogram_pages_.BackBufferPicture(k)->ToDib();
    pixels.insert(pixels.end(), dib.begin(), dib.end());
    Progress(k - 1, count);
  }
  try {
    VelkinAudio3::FfcFile::AppendPages(cache, count, kPageWidth, StripHeight(), pixels);
  } catch (const VelkinError& e) {
    // A cache that cannot be written costs the next load a render, not this strip.
    Progress(0);
    LogQuietly("The spectrogram pages could not be cached in " + cache.string() + ": " +
               e.description());
    return;
  }
  Progress(0);
  // Keep the header as the file now has it.
  header_.page_pos = header_.waveform_pos + 2 * (header_.waveform_ubound + 1);
  header_.page_count = count;
  header_.page_bytes = static_cast<int32_t>(spectrogram_pages_.BinaryBytes(1));
  header_.page_width = kPageWidth;
  header_.page_height = StripHeight();
}

void Viewer::DrawAudio(int32_t sample_number, int32_t width) {
  if (loading_) return;  // the analysis pumps messages while a load runs
  try {
    modErrorHandler::TraceStep("Draw Audio");
    DrawAudioPages(sample_number, width);
  } catch (const VelkinError& e) {
    if (e.number() != kObjectNotSet) {
      modErrorHandler::ReportError(e.number(), "AudioViewer.DrawAudio", e.description());
    }
  } catch (const std::exception& e) {
    modErrorHandler::ReportError(velkin::err::kOutOfMemory, "AudioViewer.DrawAudio", e.what());
  }
}

void Viewer::DrawAudioPages(int32_t sample_number, int32_t width) {
  auto& surface = picture1_->surface();
  surface.Cls();
  const double s0 = static_cast<double>(sample_number) / kSamplesPerEntry;
  const double s1 = (static_cast<double>(sample_number) + width) / kSamplesPerEntry;
  const int32_t v = surface.PixelWidth(), sh = surface.PixelHeight(), h = StripHeight();
  if (s1 <= s0 || v <= 0 || amplitude_pages_.UpperBounds() < 1) {
    picture1_->Refresh();
    return;
  }
  const int32_t mode = host_.AudioDisplayMode();
  const int32_t output = host_.OutputMode();
  const bool lights = output == 1 || output == 4 || output == 5;
  clsBackbufferDIB* view = mode == kShowSpectrogram ? &spectrogram_pages_
                           : mode == kShowNote      ? note_pages_.get()
                                                    : &amplitude_pages_;
  int32_t stretch = mode == kShowSpectrogram ? gdi::kHalftone : gdi::kWhiteOnBlack;
  if (host_.PlayState() != 0 && lights) stretch = gdi::kWhiteOnBlack;

  const int64_t first = PageOfPixel(sample_number / kSamplesPerEntry);
  const int64_t last = PageOfPixel((static_cast<int64_t>(sample_number) + width) / kSamplesPerEntry);
  const double scale = v / (s1 - s0);
  for (int64_t k = std::max<int64_t>(first, 1); k <= last; ++k) {
    if (k > amplitude_pages_.UpperBounds()) break;
    const double left = static_cast<double>((k - 1) * kPageWidth);
    const double a = std::max(s0, left), b = std::min(s1, left + kPageWidth);
    if (b <= a) continue;
    const auto sx = static_cast<int32_t>(std::nearbyint(a - left));
    const auto sw = static_cast<int32_t>(std::nearbyint(b - left)) - sx;
    const auto dx = static_cast<int32_t>(std::nearbyint((a - s0) * scale));
    const auto dw = static_cast<int32_t>(std::nearbyint((b - s0) * scale)) - dx;
    if (sw <= 0 || dw <= 0) continue;
    if (view != nullptr) {
      if (const gdi::PicturePtr page = page_cache_->Get(*view, static_cast<int32_t>(k))) {
        gdi::StretchBlt(surface.image(), dx, kBeatStripRows, dw, sh - kBeatStripRows,
                        page->image(), sx, kBeatStripRows, sw, h - kBeatStripRows, gdi::kSrcCopy,
                        stretch);
      }
    }
    if (!lights) {
      if (const gdi::PicturePtr beats = page_cache_->Get(amplitude_pages_, static_cast<int32_t>(k))) {
        gdi::StretchBlt(surface.image(), dx, 0, dw, kBeatStripRows, beats->image(), sx, 0, sw,
                        kBeatStripRows, gdi::kSrcCopy, gdi::kHalftone);
      }
    }
  }
  picture1_->Refresh();
}

}  // namespace vavoviruv
