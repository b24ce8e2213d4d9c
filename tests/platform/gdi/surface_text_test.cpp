#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/gdi/font_face.h"
#include "platform/gdi/surface.h"

namespace velkin::gdi {
namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBack = 0x204060;

Surface TextSurface() {
  Surface s(120, 40);
  s.set_scale_mode(ScaleMode::kPixels);
  s.set_BackColor(kBack);
  return s;
}

TEST(SurfaceText, UsesTheFixedFontFile) {
  const auto face = FontFace::Get("Microsoft Sans Serif", 8.25, false);
  EXPECT_TRUE(face->FromFile());
  EXPECT_EQ(face->PixelSize(), 11);
  EXPECT_GT(face->Height(), 8);
  // Every standard name maps to the same face, so widths do not depend on installed fonts.
  EXPECT_EQ(FontFace::Get("Arial", 8.25, false), face);
  EXPECT_NE(FontFace::Get("Arial", 8.25, true), face);
}

TEST(SurfaceText, IgnoresDrawModeAndLeavesTheBackground) {
  for (int32_t mode : {kDrawModeCopy, kDrawModeMask, kDrawModeInvert, kDrawModeMerge}) {
    SCOPED_TRACE(mode);
    Surface s = TextSurface();
    s.set_DrawMode(mode);
    s.set_ForeColor(kWhite);
    s.set_CurrentX(2);
    s.set_CurrentY(2);
    s.Print("Channel 12");
    std::set<int32_t> colours;
    int ink = 0;
    for (int y = 0; y < s.PixelHeight(); ++y) {
      for (int x = 0; x < s.PixelWidth(); ++x) {
        colours.insert(s.Point(x, y));
        ink += s.Point(x, y) == kWhite;
      }
    }
    EXPECT_EQ(colours, (std::set<int32_t>{kBack, kWhite}));
    EXPECT_GT(ink, 20);
  }
}

TEST(SurfaceText, SameTextGivesSamePixels) {
  Surface a = TextSurface();
  Surface b = TextSurface();
  a.set_ForeColor(kWhite);
  b.set_ForeColor(kWhite);
  a.Print("12:30.5 Wg");
  b.Print("12:30.5 Wg");
  EXPECT_EQ(a.GetDIBits(), b.GetDIBits());
}

TEST(SurfaceText, MetricsAndPositionFollowTheScale) {
  Surface s(100, 100);  // twips
  const double w_ab = s.TextWidth("ab");
  EXPECT_EQ(w_ab, s.TextWidth("a") + s.TextWidth("b"));
  EXPECT_EQ(static_cast<int>(w_ab) % kTwipsPerPixel, 0);
  const double h = s.TextHeight("x");
  EXPECT_EQ(s.TextHeight(""), h);
  EXPECT_EQ(s.TextHeight("a\r\nb"), 2 * h);
  EXPECT_EQ(s.TextWidth("a\nabc"), s.TextWidth("abc"));

  s.set_CurrentX(30);
  s.set_CurrentY(45);
  s.Print("ab", false);
  EXPECT_EQ(s.CurrentX(), 30 + w_ab);
  EXPECT_EQ(s.CurrentY(), 45);
  s.Print("c");
  EXPECT_EQ(s.CurrentX(), 0);
  EXPECT_EQ(s.CurrentY(), 45 + h);

  s.set_FontSize(16);
  EXPECT_GT(s.TextHeight("x"), h);
}

// Small labels (the scheduler's 7-point day numbers) must keep their one-pixel strokes: a stem
// that falls across two pixels at under half coverage each used to vanish, turning "11" into two
// dashes. Each glyph here has one full-height stem; it must show as a column of ink over most of
// the glyph's height, and a single stem stays one pixel wide rather than turning bold.
TEST(SurfaceText, ThinStemsSurviveAtSmallSizes) {
  struct Case {
    const char* text;
    double points;
    bool single_stem;
  };
  const Case cases[] = {
      {"11", 7, true},   {"1l|", 6, true},  {"1l|", 7, true},  {"bdh", 6, false},
      {"bdh", 7, false}, {"1l|", 8.25, true}, {"bdh", 8.25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.points));
    Surface s(80, 30);
    s.set_scale_mode(ScaleMode::kPixels);
    s.set_BackColor(kBack);
    s.set_ForeColor(kWhite);
    s.set_FontSize(c.points);
    int32_t cell_left = 2;
    s.set_CurrentX(cell_left);
    s.set_CurrentY(2);
    s.Print(c.text, false);
    for (const char ch : std::string(c.text)) {
      SCOPED_TRACE(std::string(1, ch));
      const int32_t cell_right = cell_left + static_cast<int32_t>(s.TextWidth(std::string(1, ch)));
      int top = s.PixelHeight();
      int bottom = -1;
      int tallest_column = 0;
      for (int x = cell_left; x < cell_right; ++x) {
        int run = 0;
        for (int y = 0; y < s.PixelHeight(); ++y) {
          if (s.Point(x, y) != kWhite) {
            run = 0;
            continue;
          }
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          tallest_column = std::max(tallest_column, ++run);
        }
      }
      ASSERT_GE(bottom, top);
      const int glyph_height = bottom - top + 1;
      EXPECT_GE(tallest_column * 10, glyph_height * 7) << "stem broken: tallest ink column "
                                                       << tallest_column << " of " << glyph_height;
      if (c.single_stem) {
        const int middle = (top + bottom) / 2;
        int width = 0;
        for (int x = cell_left; x < cell_right; ++x) width += s.Point(x, middle) == kWhite;
        EXPECT_EQ(width, 1) << "stem width at row " << middle;
      }
      cell_left = cell_right;
    }
  }
}

// Outline symbols keep their shape at the sizes of the channel bar (8.25 points) and the bulk
// channel grid (6.75 points bold): their strokes lie across pixel edges at under half coverage,
// and crisp ink left "☆" a dot and a tick. The ink must fill most of the glyph's cell, with no
// empty row between its top and bottom.
TEST(SurfaceText, OutlineSymbolsKeepTheirShape) {
  struct Case {
    const char* text;
    double points;
    bool bold;
  };
  const Case cases[] = {
      {"☆", 8.25, false}, {"☆", 6.75, true}, {"☆", 10, false}, {"○", 6, false}, {"○", 8.25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.points));
    Surface s = TextSurface();
    s.set_ForeColor(kWhite);
    s.set_FontSize(c.points);
    s.set_FontBold(c.bold);
    s.set_CurrentX(2);
    s.set_CurrentY(2);
    s.Print(c.text, false);
    const int advance = static_cast<int>(s.TextWidth(c.text));
    int left = s.PixelWidth(), right = -1, top = s.PixelHeight(), bottom = -1;
    std::set<int> inked_rows;
    for (int y = 0; y < s.PixelHeight(); ++y) {
      for (int x = 0; x < s.PixelWidth(); ++x) {
        if (s.Point(x, y) != kWhite) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        inked_rows.insert(y);
      }
    }
    ASSERT_GE(bottom, top) << "nothing drawn";
    const int pixel_size = FontFace::Get("Arial", c.points, c.bold)->PixelSize();
    EXPECT_GE((right - left + 1) * 10, advance * 6) << "ink " << right - left + 1 << " wide";
    EXPECT_GE((bottom - top + 1) * 10, pixel_size * 6) << "ink " << bottom - top + 1 << " high";
    EXPECT_EQ(static_cast<int>(inked_rows.size()), bottom - top + 1) << "a broken outline";
  }
}

TEST(SurfaceText, RegisteredFontFileIsUsedUnderItsFamily) {
  EXPECT_THROW(AddFontFile(std::filesystem::path(VELKIN_TEST_FIXTURES) / "missing.ttf"),
               VelkinError);
  const auto not_font = std::filesystem::path(VELKIN_TEST_FIXTURES) / "not_a_font.ttf";
  EXPECT_THROW(AddFontFile(not_font), VelkinError);
  const std::string family = AddFontFile(VELKIN_TEST_MONO_FONT);
  EXPECT_EQ(family, "DejaVu Sans Mono");
  Surface s(10, 10);
  s.set_FontName(family);
  // Monospaced: every glyph has the same advance, unlike the default face.
  EXPECT_EQ(s.TextWidth("iiii"), s.TextWidth("WWWW"));
  s.set_FontName("Microsoft Sans Serif");
  EXPECT_LT(s.TextWidth("iiii"), s.TextWidth("WWWW"));
}

}  // namespace
}  // namespace velkin::gdi
