#include "vavoviruv/media/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio_analysis/ffc_file.h"
#include "platform/base/velkin_error.h"
#include "platform/gdi/colour.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/media/viewer_fixture.h"
#include "vavoviruv/common/colour_map.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/mod_decibels.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;
using test::FakeViewerHost;
using test::Pixel;
using test::Rows;
using test::WriteSongCache;
using velkin::VelkinError;

constexpr int kStrip = 100;  // strip height, pixels
constexpr int kGreen = 0x00FF00;

int Grey(int level) { return level * 0x010101; }

class ViewerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Viewer> MakeViewer(int width_px = 400, int height_px = kStrip) {
    return std::make_unique<Viewer>(nullptr, host, width_px * 15, height_px * 15);
  }
  int32_t Drawn(Viewer& v, int x, int y) {
    return velkin::gdi::FromPixel(v.Drawing().surface().image().pixel(x, y));
  }

  FakeViewerHost host;
};

TEST_F(ViewerTest, AmplitudeBarsRiseFromTheBottomAndBeatMarksFadeBy8) {
  std::vector<int16_t> wave(400, -1);
  wave[300] = 0;
  wave[301] = 16384;
  wave[302] = 32767;
  auto rows = Rows(60);
  rows[0 * 86 + 85] = 255;   // frame 0: colours from column 44 on
  rows[20 * 86 + 85] = 200;  // frame 20: columns 145 to 149
  const fs::path dir = velkin::test::FreshDir("viewer_bars");
  auto viewer = MakeViewer();
  viewer->LoadWAVFile(WriteSongCache(dir, "song", wave, rows).string(), 88);
  const auto page = viewer->AmplitudePages().BackBufferPicture(1);
  ASSERT_TRUE(page);

  // Heights: nothing for 0, rows 52.. for half scale (95 * 0.5 rounds to 48), rows 5.. for full.
  struct Bar {
    int x, top;
  };
  for (const Bar b : {Bar{300, kStrip}, Bar{301, 52}, Bar{302, 5}}) {
    SCOPED_TRACE(b.x);
    if (b.top > 5) {
      EXPECT_EQ(Pixel(page, b.x, b.top - 1), 0);
    }
    for (int y = b.top; y < kStrip; ++y) EXPECT_EQ(Pixel(page, b.x, y), kGreen) << y;
  }
  EXPECT_EQ(Pixel(page, 302, 4), 0) << "a bar never reaches the beat strip";

  // No mark before column 44, however loud frame 0's beat.
  for (int x = 0; x < 44; ++x) EXPECT_EQ(Pixel(page, x, 0), 0) << x;
  EXPECT_EQ(Pixel(page, 44, 0), Grey(255));
  // Frame 20's beat: grey 200 over its entries, then 192, 184, ... down to 8.
  for (int x = 145; x <= 149; ++x) EXPECT_EQ(Pixel(page, x, 2), Grey(200)) << x;
  for (int k = 1; k <= 24; ++k) {
    for (int y = 0; y < 5; ++y) EXPECT_EQ(Pixel(page, 149 + k, y), Grey(200 - 8 * k)) << k;
    EXPECT_NE(Pixel(page, 149 + k, 5), Grey(200 - 8 * k)) << "mark inside the view";
  }
  EXPECT_EQ(Pixel(page, 174, 0), 0);
}

TEST_F(ViewerTest, ShortSongHasOnePageAfterABlankPageZero) {
  auto rows = Rows(50);
  for (size_t f = 0; f < 50; ++f) rows[f * 86 + 10] = 255;
  const fs::path dir = velkin::test::FreshDir("viewer_short");
  auto viewer = MakeViewer();
  viewer->LoadWAVFile(WriteSongCache(dir, "song", std::vector<int16_t>(250, 32767), rows).string(),
                      88);
  for (clsBackbufferDIB* store : {&viewer->AmplitudePages(), &viewer->SpectrogramPages()}) {
    EXPECT_EQ(store->UpperBounds(), 1);
    const QImage blank = store->BackBufferPicture(0)->image();
    EXPECT_EQ(blank.size(), QSize(kPageWidth, kStrip));
    EXPECT_EQ(std::count(reinterpret_cast<const uint32_t*>(blank.constBits()),
                         reinterpret_cast<const uint32_t*>(blank.constBits()) + blank.width() * kStrip,
                         0xFF000000u),
              kPageWidth * kStrip);
  }
}

TEST_F(ViewerTest, SpectrogramBandsSitOnTheirRowsAndFramesContinueOnTheNextPage) {
  modMain::InitColorMap();
  // Frame 808 starts at column 4093 and reaches into page 2.
  const size_t frames = 900;
  auto rows = Rows(frames);
  for (size_t f = 0; f < frames; ++f) {
    rows[f * 86 + 10] = 255;
    rows[f * 86 + 84] = 100;
  }
  rows[3 * 86 + 30] = 200;
  const fs::path dir = velkin::test::FreshDir("viewer_spectrogram");
  auto viewer = MakeViewer();
  viewer->LoadWAVFile(
      WriteSongCache(dir, "song", std::vector<int16_t>(4600, 100), rows).string(), 88);
  const auto& map = modMain::SpectrogramColorMap();
  const auto page1 = viewer->SpectrogramPages().BackBufferPicture(1);
  // Frame 3 starts at column round(3 * 441 / 88 + 44) = 59; frame 4 at 64.
  EXPECT_EQ(Pixel(page1, 59, kStrip - 30), map[200]);
  EXPECT_EQ(Pixel(page1, 63, kStrip - 30), map[200]);
  EXPECT_EQ(Pixel(page1, 58, kStrip - 30), map[0]);
  EXPECT_EQ(Pixel(page1, 64, kStrip - 30), map[0]);
  EXPECT_EQ(Pixel(page1, 100, kStrip - 10), map[255]);
  EXPECT_EQ(Pixel(page1, 100, kStrip - 84), map[100]);
  EXPECT_EQ(Pixel(page1, 43, kStrip - 10), 0) << "before frame 0's colours";
  const auto page2 = viewer->SpectrogramPages().BackBufferPicture(2);
  ASSERT_TRUE(page2);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(page2, x, kStrip - 10), map[255]) << x;
}

TEST_F(ViewerTest, WindowAcrossAPageBoundaryIsDrawnFromBothPagesInProportion) {
  // Full scale up to the boundary, silence after it.
  std::vector<int16_t> wave(5000, 0);
  std::fill(wave.begin(), wave.begin() + kPageWidth, 32767);
  const fs::path dir = velkin::test::FreshDir("viewer_boundary");
  auto viewer = MakeViewer(400);
  viewer->LoadWAVFile(WriteSongCache(dir, "song", wave, Rows(900)).string(), 88);
  host.display_mode = kShowAmplitude;
  // Entries 3996 to 4196: 100 from each page onto 400 columns.
  viewer->DrawAudio((kPageWidth - 100) * 88, 200 * 88);
  for (int x : {0, 100, 199}) EXPECT_EQ(Drawn(*viewer, x, 50), kGreen) << x;
  for (int x : {200, 300, 399}) EXPECT_EQ(Drawn(*viewer, x, 50), 0) << x;
  // One page further: only page 2.
  viewer->DrawAudio(kPageWidth * 88, 200 * 88);
  EXPECT_EQ(Drawn(*viewer, 10, 50), 0);
}

// A light one-entry spike on the amplitude pages, a beat byte, and a 10:1 shrink.
TEST_F(ViewerTest, StretchModesFollowViewPlaybackAndOutputMode) {
  std::vector<int16_t> wave(3000, 0);
  wave[1007] = 32767;
  auto rows = Rows(600);
  for (size_t f = 0; f < 600; ++f) rows[f * 86 + 40] = 255;  // a steady line in the spectrogram
  rows[100 * 86 + 85] = 255;
  rows[100 * 86 + 40] = 0;  // one dark frame in it: merged away in a 10:1 shrink, or averaged
  const fs::path dir = velkin::test::FreshDir("viewer_modes");
  auto viewer = MakeViewer(200);
  viewer->LoadWAVFile(WriteSongCache(dir, "song", wave, rows).string(), 88);

  struct Case {
    int32_t mode, play_state, output;
    bool spike_kept, beat_strip;
  };
  const std::vector<Case> cases = {
      {kShowAmplitude, 0, 3, true, true},  {kShowAmplitude, 0, 1, true, false},
      {kShowAmplitude, 2, 4, true, false}, {kShowAmplitude, 1, 5, true, false},
      {kShowAmplitude, 2, 3, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.play_state << " " << c.output);
    host.display_mode = c.mode;
    host.play_state = c.play_state;
    host.output_mode = c.output;
    viewer->DrawAudio(0, 2000 * 88);  // 2000 entries onto 200 columns
    EXPECT_EQ(Drawn(*viewer, 100, 50) == kGreen, c.spike_kept);
    // The beat of frame 100 (entries 546..) lands near column 54.
    bool strip = false;
    for (int x = 50; x < 60; ++x) strip = strip || Drawn(*viewer, x, 2) != 0;
    EXPECT_EQ(strip, c.beat_strip);
  }

  // The spectrogram averages (halftone) unless playback drives lights.
  host.display_mode = kShowSpectrogram;
  host.play_state = 0;
  host.output_mode = 3;
  viewer->DrawAudio(0, 2000 * 88);
  const int32_t averaged = Drawn(*viewer, 54, kStrip - 40);
  host.play_state = 2;
  host.output_mode = 4;
  viewer->DrawAudio(0, 2000 * 88);
  const int32_t lightest = Drawn(*viewer, 54, kStrip - 40);
  // The line's colour (red 255) survives the merge; averaging dims it.
  ASSERT_EQ(modMain::SpectrogramColorMap()[255] & 0xFF, 0xFF);
  EXPECT_EQ(lightest & 0xFF, 0xFF);
  EXPECT_LT(averaged & 0xFF, 0xF0);
}

TEST_F(ViewerTest, FirstLoadCachesTheSpectrogramPagesAndLaterLoadsReadThemBack) {
  auto rows = Rows(900);
  for (size_t f = 0; f < rows.size() / 86; ++f) rows[f * 86 + (f % 85)] = static_cast<uint8_t>(f);
  const fs::path dir = velkin::test::FreshDir("viewer_cache");
  const fs::path wav = WriteSongCache(dir, "song", std::vector<int16_t>(4500, 1000), rows);
  const auto has = [&](const std::string& text) {
    return std::find(host.statuses.begin(), host.statuses.end(), text) != host.statuses.end();
  };

  host.display_mode = kShowNote;
  auto first = MakeViewer();
  first->LoadWAVFile(wav.string(), 88);
  EXPECT_TRUE(has("Backbuffering Amplitude"));
  EXPECT_TRUE(has("Backbuffering Spectrogram"));
  EXPECT_TRUE(has("Caching Backbuffer"));
  EXPECT_FALSE(has("Spectrogram Backbuffer Open"));
  EXPECT_EQ(host.display_mode, kShowSpectrogram);
  const auto stored = VelkinAudio3::FfcFile::Read(dir / "song.ffc");
  EXPECT_EQ(stored.header.page_pos, stored.header.waveform_pos + 2 * (4499 + 1));
  EXPECT_EQ(stored.header.page_count, 2);
  EXPECT_EQ(stored.header.page_bytes, kPageWidth * kStrip * 4);

  host.statuses.clear();
  host.display_mode = kShowAmplitude;
  auto second = MakeViewer();
  second->LoadWAVFile(wav.string(), 88);
  EXPECT_TRUE(has("Spectrogram Backbuffer Open"));
  EXPECT_FALSE(has("Backbuffering Spectrogram"));
  EXPECT_EQ(host.display_mode, kShowSpectrogram);
  for (int32_t k = 1; k <= 2; ++k) {
    EXPECT_TRUE(second->SpectrogramPages().BackBufferPicture(k)->image() ==
                first->SpectrogramPages().BackBufferPicture(k)->image())
        << k;
  }

  // Pages cached for another strip height are rendered (and cached) again.
  host.statuses.clear();
  auto taller = MakeViewer(400, 120);
  taller->LoadWAVFile(wav.string(), 88);
  EXPECT_TRUE(has("Backbuffering Spectrogram"));
  EXPECT_EQ(taller->SpectrogramPages().BackBufferPicture(1)->Height(), 120);
  EXPECT_EQ(VelkinAudio3::FfcFile::Read(dir / "song.ffc").header.page_height, 120);
}

// Cached pages cut short (a copy that stopped, a full disk) are never read past the file's end:
// the spectrogram is rendered again, the same as before, and cached whole once more.
TEST_F(ViewerTest, CachedPagesCutShortAreRenderedAgain) {
  auto rows = Rows(900);
  for (size_t f = 0; f < rows.size() / 86; ++f) rows[f * 86 + (f % 85)] = static_cast<uint8_t>(f);
  const fs::path dir = velkin::test::FreshDir("viewer_cache_cut");
  const fs::path wav = WriteSongCache(dir, "song", std::vector<int16_t>(4500, 1000), rows);
  const fs::path cache = dir / "song.ffc";
  auto first = MakeViewer();
  first->LoadWAVFile(wav.string(), 88);
  const auto whole = fs::file_size(cache);
  for (const uintmax_t cut : {uintmax_t{1}, uintmax_t{kPageWidth} * kStrip * 4 + 3}) {
    SCOPED_TRACE(cut);
    fs::resize_file(cache, whole - cut);
    host.statuses.clear();
    auto again = MakeViewer();
    ASSERT_NO_THROW(again->LoadWAVFile(wav.string(), 88));
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "Backbuffering Spectrogram"),
              host.statuses.end());
    ASSERT_EQ(again->SpectrogramPages().UpperBounds(), 2);
    for (int32_t k = 1; k <= 2; ++k) {
      EXPECT_TRUE(again->SpectrogramPages().BackBufferPicture(k)->image() ==
                  first->SpectrogramPages().BackBufferPicture(k)->image())
          << k;
    }
    EXPECT_EQ(fs::file_size(cache), whole);
  }
}

// Cached pages are read when first shown, from the file as it was opened; a file cut short in
// place after that still shows every page as the render draws it, frames over page edges too.
TEST_F(ViewerTest, CachedPagesAreReadWhenShownAndDrawnIfTheFileIsCutMeanwhile) {
  auto rows = Rows(2500);
  for (size_t f = 0; f < rows.size() / 86; ++f) {
    rows[f * 86 + (f % 85)] = static_cast<uint8_t>(f * 7);
    rows[f * 86 + 84 - (f % 85)] = static_cast<uint8_t>(255 - f);
  }
  const fs::path dir = velkin::test::FreshDir("viewer_cache_lazy");
  const fs::path wav = WriteSongCache(dir, "song", std::vector<int16_t>(12600, 1000), rows);
  const fs::path cache = dir / "song.ffc";
  auto first = MakeViewer();
  first->LoadWAVFile(wav.string(), 88);
  const int32_t pages = first->SpectrogramPages().UpperBounds();
  ASSERT_GE(pages, 3);
  const auto page_bytes = uintmax_t{kPageWidth} * kStrip * 4;

  host.statuses.clear();
  auto second = MakeViewer();
  second->LoadWAVFile(wav.string(), 88);
  EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "Spectrogram Backbuffer Open"),
            host.statuses.end());
  EXPECT_EQ(second->SpectrogramPages().UpperBounds(), pages);
  EXPECT_EQ(second->SpectrogramPages().ResidentBytes(), page_bytes) << "only the blank page 0";
  EXPECT_TRUE(second->SpectrogramPages().BackBufferPicture(1)->image() ==
              first->SpectrogramPages().BackBufferPicture(1)->image());

  fs::resize_file(cache, fs::file_size(cache) - (pages - 1) * page_bytes);  // page 1 stays
  for (int32_t k = 2; k <= pages; ++k) {
    EXPECT_TRUE(second->SpectrogramPages().BackBufferPicture(k)->image() ==
                first->SpectrogramPages().BackBufferPicture(k)->image())
        << k;
  }
}

// A cache file that cannot take the pages (damaged here; too long for its positions in a song of
// more than two hours) leaves the rendered spectrogram in memory: the strip is not cleared.
TEST_F(ViewerTest, PagesTheCacheCannotTakeStayInMemory) {
  const fs::path dir = velkin::test::FreshDir("viewer_cache_refused");
  const fs::path wav = WriteSongCache(dir, "song", std::vector<int16_t>(4500, 1000), Rows(900));
  // The last waveform byte is gone: pages would land past the end of the file.
  const fs::path cache = dir / "song.ffc";
  fs::resize_file(cache, fs::file_size(cache) - 1);
  const auto before = fs::file_size(cache);

  host.display_mode = kShowAmplitude;
  auto viewer = MakeViewer();
  ASSERT_NO_THROW(viewer->LoadWAVFile(wav.string(), 88));
  EXPECT_EQ(host.display_mode, kShowSpectrogram);
  EXPECT_EQ(viewer->SpectrogramPages().UpperBounds(), 2);
  EXPECT_GT(viewer->AmplitudePages().UpperBounds(), 0);
  EXPECT_EQ(fs::file_size(cache), before);
}

TEST_F(ViewerTest, TheDrawingPictureMeasuresInTwipsAndPassesMouseEventsOn) {
  auto viewer = MakeViewer(400, kStrip);
  EXPECT_EQ(viewer->Drawing().ScaleWidth(), 400 * 15);
  float seen_x = -1;
  viewer->MouseDown.Connect([&](int16_t, int16_t, float x, float) { seen_x = x; });
  viewer->Drawing().MouseDown.Raise(1, 0, 1500.0f, 300.0f);
  EXPECT_EQ(seen_x, 1500.0f);
}

// With no song loaded the view has no length: an empty load (a new sequence, a song not used)
// and a load that fails. The length of the song before stayed, and an import whose own song
// could not be used took it for the sequence.
TEST_F(ViewerTest, NoSongLoadedBlanksTheStripAndItsLength) {
  const fs::path dir = velkin::test::FreshDir("viewer_new");
  const fs::path song =
      WriteSongCache(dir, "song", std::vector<int16_t>(1000, 32767), Rows(200));
  const fs::path text = dir / "text.wav";
  velkin::test::WriteBytes(text, std::vector<uint8_t>{'n', 'o', ' ', 's', 'o', 'n', 'g'});
  struct Case {
    const char* name;
    std::string file;
    bool fails;
  };
  const Case cases[] = {{"empty load", "", false}, {"failed load", text.string(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto viewer = MakeViewer();
    viewer->LoadWAVFile(song.string(), 88);
    host.display_mode = kShowAmplitude;
    viewer->DrawAudio(0, 1000 * 88);
    ASSERT_EQ(Drawn(*viewer, 10, 50), kGreen);
    ASSERT_EQ(viewer->WAVDataLength(), 999 * 88);

    if (c.fails) {
      EXPECT_THROW(viewer->LoadWAVFile(c.file, 88), VelkinError);
      EXPECT_FALSE(viewer->Loading());
    } else {
      viewer->LoadWAVFile(c.file, 88);
      EXPECT_EQ(viewer->WaveformUbound(), 0);
      viewer->DrawAudio(0, 1000 * 88);
      for (int x : {0, 10, 200, 399}) EXPECT_EQ(Drawn(*viewer, x, 50), 0) << x;
      EXPECT_EQ(viewer->GetAmplitudeAt(0, 88, 0, -1), 240);
    }
    EXPECT_EQ(viewer->WAVDataLength(), 0);
  }
}

TEST_F(ViewerTest, BeforeAnyLoadLevelsAndNamesFailAndDrawingIsSilent) {
  auto viewer = MakeViewer();
  for (auto call : std::vector<std::function<void()>>{
           [&] { viewer->GetAmplitudeAt(0, 100, 0, -1); }, [&] { viewer->NoteName(0); },
           [&] { viewer->NotesUbound(); }, [&] { viewer->RenderMusicNote("A4   "); }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), velkin::err::kSubscriptOutOfRange);
    }
  }
  viewer->DrawAudio(0, 88000);
  EXPECT_EQ(Drawn(*viewer, 10, 50), 0);
}

TEST_F(ViewerTest, GetAmplitudeAtShapesPeaksAndAveragesIntoIntensities) {
  // Entries 0..9 silence (-1), 10..19 full scale, 20 = 16384, 21 = 8192, 22 = 100; frames 0..
  // carry band bytes 238, 239, 255 in bands 0..2.
  std::vector<int16_t> wave(400, -1);
  std::fill(wave.begin() + 10, wave.begin() + 20, 32767);
  wave[20] = 16384;
  wave[21] = 8192;
  wave[22] = 100;
  auto rows = Rows(80);
  for (size_t f = 0; f < 80; ++f) {
    rows[f * 86 + 0] = 238;
    rows[f * 86 + 1] = 239;
    rows[f * 86 + 2] = 255;
  }
  const fs::path dir = velkin::test::FreshDir("viewer_levels");
  auto viewer = MakeViewer();
  viewer->LoadWAVFile(WriteSongCache(dir, "song", wave, rows).string(), 88);

  struct Case {
    const char* name;
    int32_t start, length, style, note;
    int32_t gate, gain;
    double gamma;
    int32_t expected;
  };
  const int E = 88;
  const std::vector<Case> cases = {
      {"silence peak", 0, 9 * E, 0, -1, -96, 0, 1.0, 240},
      {"silence average", 0, 9 * E, 1, -1, -96, 0, 1.0, 240},
      {"full scale", 10 * E, 5 * E, 0, -1, -96, 0, 1.0, 1},
      {"band 238", 20000, 8800, 0, 0, -96, 0, 1.0, 2},
      {"band 239", 20000, 8800, 0, 1, -96, 0, 1.0, 1},
      {"band 255", 20000, 8800, 1, 2, -96, 0, 1.0, 1},
      // A band byte of 255 reads above full scale and is limited only after the shaping.
      {"band 255 at -6 dB", 20000, 8800, 0, 2, -96, -6, 1.0, 111},
      {"band 239 at -6 dB", 20000, 8800, 0, 1, -96, -6, 1.0, 121},
      {"band 255 at -6 dB, gamma 2", 20000, 8800, 0, 2, -96, -6, 2.0, 171},
      {"gate -48 on 100", 22 * E, 0, 0, -1, -48, 0, 1.0, 240},
      {"gate -48 leaves 16384", 20 * E, 0, 0, -1, -48, 0, 1.0, 121},
      {"gamma 0.5 on 8192", 21 * E, 0, 0, -1, -96, 0, 0.5, 121},
      {"style 2", 10 * E, 5 * E, 2, -1, -96, 0, 1.0, 240},
      {"past the end, average", 500 * E, 10 * E, 1, -1, -96, 0, 1.0, 240},
      {"band window before the first frame, average", 0, 10 * E, 1, 0, -96, 0, 1.0, 240},
  };
  auto& params = modParameters::Params();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    params.WavCopyGate = c.gate;
    params.WavCopyGain = c.gain;
    params.WavCopyGamma = c.gamma;
    EXPECT_EQ(viewer->GetAmplitudeAt(c.start, c.length, c.style, c.note), c.expected);
  }
  // Gain +6 dB on 16384 stays well short of doubling: 10 ln, not 20 log10.
  params.WavCopyGate = -96;
  params.WavCopyGamma = 1.0;
  params.WavCopyGain = 6;
  const int32_t gained = viewer->GetAmplitudeAt(20 * E, 0, 0, -1);
  EXPECT_LT(gained, 121) << "brighter than without gain";
  EXPECT_GT(gained, 10) << "a true doubling would be full on";
  params.WavCopyGain = 0;

  for (int32_t note : {85, -2, 1000}) {
    EXPECT_THROW(viewer->GetAmplitudeAt(0, 8800, 0, note), VelkinError) << note;
  }
}

TEST(Decibels, LevelsOfTheSixteenBitScale) {
  struct Case {
    double db;
    int32_t level;
  };
  for (const Case c : {Case{0, 32767}, Case{-6, 16422}, Case{-96, 1}, Case{-200, 0}}) {
    EXPECT_EQ(modDecibels::DecibelsToLevel(c.db), c.level) << c.db;
  }
  EXPECT_NEAR(modDecibels::LevelToDecibels(0), -103.97, 0.01);
  EXPECT_NEAR(modDecibels::LevelToDecibels(16384), -6.9312, 1e-4) << "natural logarithm";
}

TEST_F(ViewerTest, BandNamesAndTheMusicNoteView) {
  auto rows = Rows(100);
  rows[30 * 86 + 29] = 255;  // A4 at frame 30: columns 194 to 199
  rows[31 * 86 + 29] = 0;
  rows[40 * 86 + 29] = 128;
  const fs::path dir = velkin::test::FreshDir("viewer_notes");
  auto viewer = MakeViewer();
  viewer->LoadWAVFile(
      WriteSongCache(dir, "song", std::vector<int16_t>(600, 0), rows).string(), 88);

  EXPECT_EQ(viewer->NotesUbound(), 84);
  EXPECT_EQ(viewer->NoteName(29), "A4   ");
  EXPECT_EQ(viewer->NoteName(0), "^33H ");
  EXPECT_EQ(viewer->NoteNumber("A4"), 0) << "names keep their padding";
  EXPECT_EQ(viewer->NoteNumber("A4   "), 29);
  EXPECT_EQ(viewer->NoteNumber("a4   "), 30) << "case-sensitive";
  EXPECT_THROW(viewer->NoteName(85), VelkinError);

  host.statuses.clear();
  viewer->RenderMusicNote("A4   ");
  EXPECT_EQ(viewer->LastRenderedNote(), "A4   ");
  const auto page = viewer->NotePages()->BackBufferPicture(1);
  for (int y = 5; y < kStrip; ++y) EXPECT_EQ(Pixel(page, 196, y), 0x30008F) << y;
  EXPECT_EQ(Pixel(page, 196, 4), 0);
  // 128 of 255: rows from 100 - floor(95 * 128 / 255) = 53.
  const int x40 = static_cast<int>(Viewer::FrameColumn(40)) + 1;
  EXPECT_EQ(Pixel(page, x40, 52), 0);
  EXPECT_EQ(Pixel(page, x40, 53), 0x30008F);
  EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "Applying Bandpass Filter"), 1);

  // The same band again renders nothing; an unknown name renders nothing but is remembered.
  viewer->RenderMusicNote("A4   ");
  viewer->RenderMusicNote("H9   ");
  EXPECT_EQ(std::count(host.statuses.begin(), host.statuses.end(), "Applying Bandpass Filter"), 1);
  EXPECT_EQ(viewer->LastRenderedNote(), "H9   ");

  host.display_mode = kShowNote;
  viewer->DrawAudio(0, 400 * 88);
  EXPECT_EQ(Drawn(*viewer, 196, 50), 0x30008F);

  // A load empties the note pages and forgets the band.
  viewer->LoadWAVFile((dir / "song.wav").string(), 88);
  EXPECT_EQ(viewer->LastRenderedNote(), "     ");
  EXPECT_EQ(viewer->NotePages(), nullptr);
}

TEST_F(ViewerTest, AnalysisRunsOnTheFirstLoadAndRefusesANestedLoad) {
  const fs::path dir = velkin::test::FreshDir("viewer_analyse");
  std::vector<int16_t> values(2 * 44100, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<int16_t>(8000 * std::sin(i / 2 * 2 * M_PI * 441 / 44100.0));
  }
  velkin::test::WriteBytes(dir / "song.wav", velkin::test::MakeWav(values));

  // The analysis reports progress through the host, which may pump messages: a paint or a second
  // load arriving then must not touch the half-loaded view.
  struct NestingHost : FakeViewerHost {
    Viewer* viewer = nullptr;
    int refused = 0;
    void SetSubStatus(std::string_view text) override {
      FakeViewerHost::SetSubStatus(text);
      if (text == "Spectral Analysis" && viewer != nullptr) {
        viewer->DrawAudio(0, 88000);
        try {
          viewer->LoadWAVFile("other.wav", 88);
        } catch (const VelkinError&) {
          ++refused;
        }
      }
    }
  } nesting;
  auto nested = std::make_unique<Viewer>(nullptr, nesting, 400 * 15, kStrip * 15);
  nesting.viewer = nested.get();
  nested->LoadWAVFile((dir / "song.wav").string(), 88);
  EXPECT_GE(nesting.refused, 1);
  EXPECT_TRUE(fs::exists(dir / "song.ffc"));
  EXPECT_EQ(nested->WAVDataLength(), 2 * 44100) << "the whole song, its last partial entry too";
  EXPECT_FALSE(nested->Loading());
  EXPECT_EQ(nesting.display_mode, kShowSpectrogram);
}

}  // namespace
}  // namespace vavoviruv
