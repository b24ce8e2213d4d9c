#pragma once

// Viewer: the audio strip above the grid. A load renders the song's amplitude and spectrogram
// once into pages (kPageWidth columns, one per waveform entry, strip-high) and caches the
// spectrogram pages in the song's ".ffc"; DrawAudio then only stretches page slices onto the
// visible picture, cheap enough for every playback frame. The top kBeatStripRows rows of the
// amplitude pages carry the beat marks.

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio_analysis/ffc_header.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/user_control.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/graphics/cls_backbuffer_dib.h"
#include "vavoviruv/media/viewer_host.h"

namespace VelkinAudio3 {
class FfcReader;
}

namespace vavoviruv {

inline constexpr int32_t kPageWidth = 4096;
inline constexpr int32_t kBeatStripRows = 5;
inline constexpr int32_t kSamplesPerEntry = 88;
// A frame's colours start this many entries after its start: where the transform's window sat.
inline constexpr int32_t kFrameLead = 44;
inline constexpr int32_t kAmplitudeColour = 0x0000FF00;  // green: visible on the black canvas
inline constexpr int32_t kNoteColour = 0x0030008F;

// The media's length in samples (88200 a second) as its decoder reads it; 0 when the file cannot
// be opened or does not say. Never throws.
int32_t MediaSamples(const std::filesystem::path& file) noexcept;

// AudioDisplayMode values.
inline constexpr int32_t kShowAmplitude = 0;
inline constexpr int32_t kShowSpectrogram = 1;
inline constexpr int32_t kShowNote = 2;

class Viewer : public velkin::forms::UserControl {
 public:
  // Size in twips; the strip's pages are as high as the control.
  Viewer(QWidget* parent, ViewerHost& host, int32_t width, int32_t height);
  ~Viewer() override;

  // --- Band names (error 9 before a song was loaded) ---
  int32_t NotesUbound() const;
  std::string NoteName(int32_t index) const;  // 5 characters, space-padded
  // Index of the first band named exactly `name` (trailing spaces included); 0 when none is.
  int32_t NoteNumber(std::string_view name) const;

  velkin::forms::PictureBox& Drawing() { return *picture1_; }
  void set_BackbufferMode(bool on) { picture1_->surface().set_AutoRedraw(on); }

  // Loads a song: analyses it when its ".ffc" is missing, reads the cache and renders (or reads
  // back) the pages; the view then shows the spectrogram. `data_resolution` is not used: entries
  // are always 88 samples. An empty name (a new sequence, a song not used) blanks the view.
  // Errors reach the caller; a load while another runs is refused.
  // WAVDataLength is the whole song, its last partial entry included (the entries' span when
  // the song itself cannot be read); 0 after an empty or failed load.
  void LoadWAVFile(const std::string& file_name, int16_t data_resolution);

  // The intensity (1 full to 240 off) of a window of the song: the waveform (note_number -1) or
  // band 0..84, as its peak (render_style 0) or average (1), shaped by the copy settings.
  int32_t GetAmplitudeAt(int32_t sample_start, int32_t sample_length, int32_t render_style,
                         int32_t note_number) const;

  // Draws samples sample_number .. sample_number + width onto Drawing(). Never throws.
  void DrawAudio(int32_t sample_number, int32_t width);
  void ShowWaveform(int32_t sample_number, int32_t width) { DrawAudio(sample_number, width); }

  // Renders the band named `note_name` as bars into the note pages.
  void RenderMusicNote(const std::string& note_name);

  int32_t WAVDataLength() const { return wav_data_length_; }

  // --- Module state the host reads ---
  const std::string& LastRenderedNote() const { return last_rendered_note_; }
  clsBackbufferDIB& AmplitudePages() { return amplitude_pages_; }
  clsBackbufferDIB& SpectrogramPages() { return spectrogram_pages_; }
  clsBackbufferDIB* NotePages() { return note_pages_.get(); }
  int32_t WaveformUbound() const { return static_cast<int32_t>(waveform_.size()) - 1; }
  const VelkinAudio3::FfcHeader& Header() const { return header_; }
  bool Loading() const { return loading_; }

  // Column of the page canvas where frame f starts, and the page of a column (pages from 1).
  static int64_t FrameColumn(int64_t frame);
  static int64_t PageOfPixel(int64_t x) { return x >= 0 ? x / kPageWidth + 1 : 0; }

 protected:
  void UserControl_Resize() override;

 private:
  class PageCache;

  int32_t StripHeight() const { return canvas_.PixelHeight(); }
  void FillCanvasBlack();
  void InvalidatePageCache();
  void StorePage(clsBackbufferDIB& store, int32_t index);
  void ClearViews();
  void ReadCache(const std::filesystem::path& cache);
  void RenderAmplitude();
  void RenderSpectrogram();
  void DrawSpectrogramFrame(QImage& image, int64_t frame, int64_t from, int64_t to) const;
  std::vector<uint8_t> DrawSpectrogramPage(int64_t page, int32_t height) const;
  bool OpenCachedSpectrogram(std::shared_ptr<const VelkinAudio3::FfcReader> file);
  void CacheSpectrogram(const std::filesystem::path& cache);
  void DrawAudioPages(int32_t sample_number, int32_t width);
  int32_t LastRow() const { return static_cast<int32_t>(rows_.size() / 86) - 1; }
  // Shows a song load's progress; throws once the host gives the load up.
  void Progress(int32_t value, int32_t max = 100);

  ViewerHost& host_;
  std::unique_ptr<velkin::forms::PictureBox> picture1_;
  velkin::gdi::Surface canvas_;  // one page, pixel scale
  int32_t samples_per_entry_ = 1;
  VelkinAudio3::FfcHeader header_;
  std::vector<uint8_t> rows_;
  std::vector<int16_t> waveform_;
  std::vector<std::string> band_names_;
  bool has_bands_ = false;
  double frame_ratio_ = 441.0 / 88.0;
  int32_t wav_data_length_ = 0;
  clsBackbufferDIB amplitude_pages_;
  clsBackbufferDIB spectrogram_pages_;
  std::unique_ptr<clsBackbufferDIB> note_pages_;
  std::string last_rendered_note_ = std::string(5, ' ');
  bool loading_ = false;
  std::unique_ptr<PageCache> page_cache_;
};

}  // namespace vavoviruv
