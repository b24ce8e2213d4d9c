/*
 * Covers what the program settles as it starts: whether first-run work is due, which engine flag
 * its data file holds, how the splash screen is laid out and painted, which helper program path is
 * usable, and whether the window icons differ from each other. The painting check feeds
 * PaintSwatches a fixed series of draws in place of chance. It then replays the same rule and
 * compares the steps it drops with the white pixels found on the surfaces.
 */
#include "vavoviruv/shell/start_up.h"

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "tests/support/temp_home.h"
#include "vavoviruv/shell/frm_splash.h"
#include "vavoviruv/shell/icon_art.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A flag of -1 is used up: the whole file becomes a single 0, so the further fields of "-1,1,2" go
// as well and the next start does not run the set-up again. The other contents stay byte for byte,
// and where there was no file none is created.
TEST(FirstRunTest, OnlyANegativeFlagRunsAndIsCleared) {
  struct Case {
    const char* name;
    std::optional<std::string> flag;  // file contents; none: no file
    bool runs;
    std::optional<std::string> after;
  } cases[] = {
      {"no file", std::nullopt, false, std::nullopt},
      {"zero", "0\r\n", false, "0\r\n"},
      {"positive", "7,x\r\n", false, "7,x\r\n"},
      {"minus one", "-1\r\n", true, "0\r\n"},
      {"minus one with more fields", "-1,1,2\r\n", true, "0\r\n"},
      {"not a number", "yes\r\n", false, "yes\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = velkin::test::FreshDir(std::string("first-run-") + c.name);
    const fs::path flag = folder / modFirstRun::kFlagFile;
    if (c.flag) std::ofstream(flag, std::ios::binary) << *c.flag;
    EXPECT_EQ(modFirstRun::FirstRunSetup(folder), c.runs);
    if (c.after) {
      EXPECT_EQ(ReadAll(flag), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(flag));
    }
  }
}

// The strings carry explicit lengths because they hold zero bytes, at which a plain C string would
// end. 02 01 reads as 0x0102, low byte first; a single byte is too short for the 16-bit flag and
// gives -1, like a missing file.
TEST(EngineFlagTest, FirstTwoBytesOrMinusOne) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    int16_t flag;
  } cases[] = {
      {"missing", std::nullopt, -1},
      {"zero", std::string("\0\0rest", 6), 0},
      {"minus one", std::string("\xff\xff", 2), -1},
      {"little-endian", std::string("\x02\x01", 2), 0x0102},
      {"one byte only", std::string("\0", 1), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = velkin::test::FreshDir(std::string("engine-") + c.name);
    if (c.bytes) std::ofstream(folder / "ftdinets.dat", std::ios::binary) << *c.bytes;
    EXPECT_EQ(modMain::ReadEngineFlag(folder), c.flag);
  }
}

TEST(VersionCaptionTest, MajorMinorRevision) {
  EXPECT_EQ(modMain::VersionCaption(3, 0, 12), "Version: 3.0 Revision 12");
}

// The columns of row 10 (the middle) that hold white.
std::set<int32_t> WhiteColumns(const velkin::gdi::Surface& s) {
  std::set<int32_t> out;
  for (int32_t x = 0; x < 500; ++x) {
    if (s.Point(x, 10) == 0xFFFFFF) out.insert(x);
  }
  return out;
}

TEST(SwatchesTest, RandomSwatchesLeaveOutOneStepAfterEachRun) {
  frmSplash splash;
  // H becomes nearbyint(r * 5 + 1): 0.0 gives runs of 1, 0.99 of 6 (5.95 rounds to 6).
  std::vector<double> draws = {0.0, 0.99};
  size_t next = 0;
  splash.PaintSwatches([&] { return draws[next++ % draws.size()]; });

  // Shimmer: a line every 4 pixels from -20 to 500.
  const auto shimmer = WhiteColumns(splash.pbxShimmer->surface());
  for (int32_t x = 0; x < 500; x += 4) EXPECT_TRUE(shimmer.count(x)) << x;
  // Columns 0, 4 and so on up to 496; the lines left of 0 and the one at 500 lie outside the
  // columns read.
  EXPECT_EQ(shimmer.size(), 125u);
  // The solid swatch is white throughout.
  EXPECT_EQ(WhiteColumns(splash.pbxSolid->surface()).size(), 500u);

  // Replay the rule to know which twinkle and shimmer steps the random swatches drop.
  int32_t h = 0, n = 0;
  size_t k = 0;
  std::set<int32_t> dropped_twinkle, dropped_shimmer;
  // After a drop, h steps are kept before the next one. With runs of 1 and 6 the twinkle steps
  // drop -15, keep -10, drop -5, keep 0 to 25 and drop 30.
  auto step = [&](std::set<int32_t>& dropped, int32_t x) {
    if (n > h) {
      h = static_cast<int32_t>(std::nearbyint(draws[k++ % draws.size()] * 5 + 1));
      n = 0;
      dropped.insert(x);
    }
    ++n;
  };
  // The order of these two loops matters: h, n and k carry over from the twinkle steps into the
  // shimmer steps. Swapping the loops or resetting the counts between them would predict other
  // gaps than the painted ones.
  for (int32_t x = -20; x <= 500; x += 5) step(dropped_twinkle, x);
  for (int32_t x = -20; x <= 500; x += 4) step(dropped_shimmer, x);
  ASSERT_FALSE(dropped_shimmer.empty());

  const auto random_shimmer = WhiteColumns(splash.pbxRandomShimmer->surface());
  for (int32_t x = 0; x < 500; x += 4) {
    EXPECT_EQ(random_shimmer.count(x) == 0, dropped_shimmer.count(x) == 1) << x;
  }
  // Twinkle lines slant: at row 10 the pair drawn from x sits at x + 5 and x + 6.
  const auto random_twinkle = WhiteColumns(splash.pbxRandomTwinkle->surface());
  for (int32_t x = -20; x <= 490; x += 5) {
    // Lines from -20, -15 and -10 cross row 10 left of column 0, where there is nothing to read.
    if (x + 5 < 0) continue;
    EXPECT_EQ(random_twinkle.count(x + 5) == 0, dropped_twinkle.count(x) == 1) << x;
  }
  // 100 slanted pairs cross row 10, from x = -5 (columns 0 and 1) to x = 490 (columns 495 and
  // 496).
  EXPECT_EQ(WhiteColumns(splash.pbxTwinkle->surface()).size(), 200u);
}

TEST(SplashTest, CentredAroundTheLogoWithTheVersionOnItsBottomEdge) {
  frmSplash splash;
  splash.lblBuildVersion->set_Caption(modMain::ProgramVersionCaption());
  splash.LayOut(24000, 18000);
  EXPECT_EQ(splash.Width(), splash.pbxLogo->Width() + 60);
  // 12000 is the middle of the 24000 passed to LayOut as the width.
  EXPECT_EQ(splash.Left(), 12000 - splash.Width() / 2);
  EXPECT_EQ(splash.lblBuildVersion->Top() + splash.lblBuildVersion->Height(),
            splash.pbxLogo->Height());
  EXPECT_EQ(splash.lblBuildVersion->Caption().rfind("Version: ", 0), 0u);
  ASSERT_TRUE(splash.Icon(19));
  EXPECT_EQ(splash.Icon(46), nullptr);
}

TEST(HardwareUtilityTest, OnlyAnAbsoluteExecutableCounts) {
  EXPECT_FALSE(modMain::UsableProgramPath(""));
  EXPECT_FALSE(modMain::UsableProgramPath("relative/tool"));
  EXPECT_FALSE(modMain::UsableProgramPath("/no/such/tool"));
  // The file exists and its path is absolute, so only the missing execute permission can rule it
  // out.
  const fs::path plain = velkin::test::FreshDir("utility") / "notes.txt";
  std::ofstream(plain) << "not a program";
  EXPECT_FALSE(modMain::UsableProgramPath(plain.string()));
  EXPECT_TRUE(modMain::UsableProgramPath("/bin/sh"));
}

}  // namespace

namespace {

// Pixels of `icon` unlike its face (its corner).
int DrawnPixels(const velkin::gdi::Picture& icon) {
  // The corner pixel stands for the face, so the count is right only while a drawing leaves (0, 0)
  // alone.
  const QImage& image = icon.image();
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != image.pixel(0, 0);
  }
  return drawn;
}

// Every icon a window shows (tools, pointers, transport, the light-layout drawing buttons) has a
// picture of its own: a missing drawing leaves a plain face, a copied one makes two buttons alike.
TEST(IconArtTest, EveryIconInUseHasADrawingOfItsOwn) {
  std::vector<QImage> seen;
  for (int32_t i = 0; i < vavoviruv::shell::kIconCount; ++i) {
    if (i == 2 || i == 7 || i == 45) continue;  // kept plain: nothing shows them
    const auto icon = vavoviruv::shell::DrawIcon(i);
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->image().size(), QSize(32, 32));
    EXPECT_GT(DrawnPixels(*icon), 40) << "icon " << i << " is a plain face";
    // Comparing with the earlier icons covers each pair once; the skipped ones never enter the
    // list.
    for (size_t k = 0; k < seen.size(); ++k) {
      EXPECT_NE(icon->image(), seen[k]) << "icon " << i << " repeats an earlier one";
    }
    seen.push_back(icon->image());
  }
}

}  // namespace
