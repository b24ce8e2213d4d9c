#include <gtest/gtest.h>

#include <set>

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
