// The drawing tool's mouse machine, driven by scripted pointer steps, and the layout preview.

#include "vavoviruv/grid_view/light_drawing_tool.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/gdi/colour.h"
#include "tests/vavoviruv/grid_view/grid_fixture.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace vavoviruv::testing {
namespace {

namespace style = modGraphics::style;

// A display of 800 x 600 pixels (12000 x 9000 twips) over which the fitted picture takes the
// area the test gives.
class FakeLightHost : public LightDrawingHost {
 public:
  explicit FakeLightHost(EditorState& state) : state_(state) {
    display.set_BackColor(0);
    backbuffer.set_BackColor(0);
  }
  VelkinData3::File& CurrentFile() override { return *file; }
  Surface& EditorDisplay() override { return display; }
  Surface& EditorDisplayBackbuffer() override { return backbuffer; }
  velkin::gdi::PicturePtr ResizePreviewPicture() override {
    state_.PreviewPictureArea = area;
    return nullptr;
  }
  void RunNestedPass() override {
    ++nested;
    if (tool) tool->Step();
  }
  void DoEvents() override {}
  void DrawPointerCursor() override { ++cursors; }

  std::shared_ptr<VelkinData3::File> file = std::make_shared<VelkinData3::File>();
  Surface display{800, 600};
  Surface backbuffer{800, 600};
  PreviewArea area{0, 0, 1, 1};
  LightDrawingTool* tool = nullptr;
  int nested = 0;
  int cursors = 0;

 private:
  EditorState& state_;
};

class DrawingToolTest : public ::testing::Test {
 protected:
  DrawingToolTest() : host_(state_), tool_(host_, state_) {
    host_.tool = &tool_;
    for (int i = 1; i <= 8; ++i) {
      auto& channels = *host_.file->Channels();
      const int32_t row = channels.Add(1, 1, i, "Ch" + std::to_string(i), i);
      channels.SetColor(row, 0x00FF00 * (i % 2) + 0x0000FF);
    }
    state_.ContextChannel = 1;
    state_.DrawingStyle = style::kMiniLights;
  }
  // One pass with the pointer at (x, y) twips and the left button held or not.
  void Pass(int32_t x, int32_t y, bool held) {
    state_.PointerTwips = {x, y, true};
    state_.MouseButton = held ? 1 : 0;
    tool_.Step();
  }
  void Click(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Pass(x1, y1, true);
    Pass(x2, y2, true);
    Pass(x2, y2, false);
  }
  VelkinData3::DrawObjects& Objects() { return *host_.file->DrawObjects(); }

  EditorState state_;
  FakeLightHost host_;
  LightDrawingTool tool_;
};

TEST_F(DrawingToolTest, ReleaseConvertsToTenThousandthsOfThePicture) {
  host_.area = {0, 0.1, 1, 0.8};  // the picture spans x 1200..10800 twips of 12000
  struct Case {
    int32_t x, stored;
  };
  const Case cases[] = {
      {6000, 5000},   // (6000 - 1200) * 10000 / 9600
      {1201, 1},      // 1.04: the remainder is dropped
      {1195, -5},     // -5.2 towards zero
      {0, -1250},     // left of the picture
      {10800, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Objects().RemoveGroup(1, 1, 1);
    Click(c.x, 4500, c.x, 4500);
    ASSERT_EQ(Objects().FindBegin(1, 1, 1), Objects().FindEnd(1, 1, 1));
    const int32_t k = Objects().FindBegin(1, 1, 1);
    ASSERT_GE(k, 0);
    EXPECT_EQ(Objects().X1(k), c.stored);
    EXPECT_EQ(Objects().X2(k), c.stored) << "a click stores equal corners";
    EXPECT_EQ(Objects().Y1(k), 5000);
    EXPECT_EQ(Objects().Style(k), style::kMiniLights);
  }
  EXPECT_EQ(state_.ToolMode, 0);
}

// What a person sees is the display as it was when it was last asked to repaint.
class ShownDisplay {
 public:
  explicit ShownDisplay(Surface& display) : display_(display) {
    display.Refreshed.Connect([this] { shown_ = display_.image().copy(); });
  }
  // Pixels of `colour` right of `from_x`.
  int Lit(int32_t colour, int from_x = 0) const {
    int n = 0;
    for (int y = 0; y < shown_.height(); ++y) {
      for (int x = from_x; x < shown_.width(); ++x) {
        n += velkin::gdi::FromPixel(shown_.pixel(x, y)) == colour;
      }
    }
    return n;
  }

 private:
  Surface& display_;
  QImage shown_;
};

TEST_F(DrawingToolTest, TheShapeShowsWhileDraggedAndAfterRelease) {
  const int32_t yellow = 0x00FFFF, red = 0x0000FF;  // channels 1 and 2
  struct Case {
    const char* name;
    int32_t style;
    int32_t while_dragged[2];  // colours the drag shows
    int32_t released[2];       // and the stored shape: the other channel's arc dimmed
    int from_x;                // pixels left of it may hold the press's dot
  };
  const int32_t dimmed_red = modGraphics::ScaleColour(red, 150);
  const Case cases[] = {
      {"mini lights", style::kMiniLights, {yellow, yellow}, {yellow, yellow}, 330},
      {"leaping arch", style::kLeapingArch, {yellow, red}, {yellow, dimmed_red}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Objects().RemoveGroup(1, 1, 1);
    Objects().RemoveGroup(1, 1, 2);
    state_.DrawingStyle = c.style;
    state_.ArchSegmentCount = 2;
    state_.ArchChannels = {0, 1, 2};
    ShownDisplay shown(host_.display);
    // From the middle of the picture to the right: a line, or an arch of radius 3000 twips.
    Pass(4500, 6000, true);
    Pass(7500, 6000, true);
    Pass(7500, 3000, true);
    for (int32_t colour : c.while_dragged) EXPECT_GT(shown.Lit(colour, c.from_x), 20) << colour;
    Pass(7500, 3000, false);
    EXPECT_GE(Objects().GetBounds(), 0) << "stored";
    for (int32_t colour : c.released) EXPECT_GT(shown.Lit(colour, c.from_x), 20) << colour;
  }
}

TEST_F(DrawingToolTest, PictureAreaWithoutSizeStoresNothing) {
  host_.area = {0, 0, 0, 0};
  EXPECT_NO_THROW(Click(1000, 1000, 3000, 2000));
  EXPECT_EQ(Objects().GetBounds(), -1);
  EXPECT_EQ(state_.ToolMode, 0);
}

TEST_F(DrawingToolTest, LeapingArchStoresOneArcPerSegment) {
  state_.DrawingStyle = style::kLeapingArch;
  state_.ArchSegmentCount = 6;
  state_.ArchChannels = {0, 3, 4, 5, 6, 7, 8};
  host_.area = {0, 0, 1, 0.1};  // narrow picture: a wide drag is far more than 32767 units
  Click(1000, 4500, 9000, 1500);
  const double ends[7] = {0, 0.524, 1.047, 1.571, 2.094, 2.618, 3.142};
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const int32_t ch = state_.ArchChannels[static_cast<size_t>(i)];
    const int32_t k = Objects().FindBegin(1, 1, ch);
    ASSERT_GE(k, 0);
    EXPECT_EQ(Objects().FindEnd(1, 1, ch), k);
    EXPECT_EQ(Objects().Style(k), style::kArc);
    // The first arch channel gets the segment that ends at half a turn.
    EXPECT_DOUBLE_EQ(Objects().ArcStart(k), ends[6 - i]);
    EXPECT_DOUBLE_EQ(Objects().ArcEnd(k), ends[7 - i]);
    EXPECT_EQ(Objects().Radius(k), 32767);
    EXPECT_DOUBLE_EQ(Objects().Aspect(k), 2.001) << "|1666 - 5000| / 1666, three decimals";
  }
  EXPECT_EQ(Objects().FindBegin(1, 1, 1), -1) << "nothing on the context channel";
}

TEST_F(DrawingToolTest, ArchReleasedAtTheTopEdgeAndOnMissingChannels) {
  state_.DrawingStyle = style::kLeapingArch;
  state_.ArchSegmentCount = 2;
  state_.ArchChannels = {0, 2, 0};  // segment 2 on no channel
  host_.area = {0.1, 0, 0.8, 1};     // the picture's top edge at 900 twips
  Click(6000, 4500, 7000, 900);
  const int32_t k = Objects().FindBegin(1, 1, 2);
  ASSERT_GE(k, 0);
  EXPECT_DOUBLE_EQ(Objects().Aspect(k), 5000.0) << "a Y2 of 0 counts as 1";
  EXPECT_EQ(Objects().GetBounds(), k) << "nothing stored for the missing channel";
}

TEST_F(DrawingToolTest, ResizeMoveChainWithTheNestedPass) {
  Click(3000, 3000, 6000, 3000);  // a line on channel 1: stored (2500, 3333)-(5000, 3333)
  const int32_t k = Objects().FindBegin(1, 1, 1);
  state_.DrawingStyle = drawing::kResizeMove;

  Pass(200, 200, true);  // far from it
  EXPECT_EQ(state_.DrawingStyle, drawing::kResizeMove);
  Pass(200, 200, false);

  Pass(4500, 3000, true);  // on the line: chosen
  EXPECT_EQ(state_.DrawingStyle, drawing::kShapeChosen);
  EXPECT_EQ(state_.ToolMode, 1);
  EXPECT_EQ(tool_.Editor().EditIndex, k);

  // Over its right-hand end, where handles 3, 6 and 9 meet and 9 is tested last: the drag
  // starts in the same tick through a nested pass, which moves the end there and stores it.
  Pass(6000, 3000, true);
  EXPECT_EQ(host_.nested, 1);
  EXPECT_EQ(state_.DrawingStyle, drawing::kHandleDragged);
  EXPECT_EQ(state_.SelectedHandle, 9);
  Pass(7200, 3000, true);
  EXPECT_EQ(Objects().X2(k), 6000);
  EXPECT_EQ(Objects().X1(k), 2500);

  Pass(7200, 3000, false);
  EXPECT_EQ(state_.DrawingStyle, drawing::kShapeChosen) << "the shape stays chosen";
  EXPECT_EQ(state_.ToolMode, 1);

  Pass(200, 8000, true);  // a press away from the handles
  EXPECT_EQ(state_.DrawingStyle, drawing::kResizeMove);
  EXPECT_EQ(state_.ToolMode, 0);
}

TEST_F(DrawingToolTest, DeleteUsesTheReleasePoint) {
  Click(1200, 1200, 2400, 1200);  // A
  Click(1200, 6000, 2400, 6000);  // B
  const int32_t a = Objects().FindBegin(1, 1, 1);
  state_.DrawingStyle = drawing::kDelete;
  Pass(1800, 1200, true);  // pressed on A
  Pass(1800, 6000, true);
  Pass(1800, 6000, false);  // released on B
  ASSERT_EQ(Objects().GetBounds(), 0);
  EXPECT_EQ(Objects().Y1(a), 1333) << "A is left";
  EXPECT_GE(host_.cursors, 9) << "every step ends with the pointer cursor";
}

TEST_F(DrawingToolTest, PreviewDimsOtherChannelsAndPutsTheContextOnTop) {
  auto& objects = Objects();
  const auto add = [&](int32_t ch, int32_t st, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t k = objects.Add(1, 1, ch);
    objects.SetX1(k, x1), objects.SetY1(k, y1), objects.SetX2(k, x2), objects.SetY2(k, y2);
    objects.SetStyle(k, st);
  };
  host_.file->Channels()->SetColor(2, 0xFFFFFF);
  add(2, style::kLine, 0, 5000, 10000, 5000);       // another channel's line, dimmed
  add(2, style::kFlood, 2500, 2500, 3000, 3000);    // its flood, a grey outline
  add(1, style::kLine, 5000, 0, 5000, 10000);       // the context channel's, on top
  tool_.DrawChannelPreview(1, true);
  const Surface& bb = host_.backbuffer;
  EXPECT_EQ(Px(bb, 100, 300), modGraphics::ScaleColour(0xFFFFFF, 150));
  EXPECT_EQ(Px(bb, 400, 300), 0x00FFFF) << "the context line lies over the other one";
  EXPECT_EQ(Px(bb, 200, 150), 0) << "inside the grey flood outline";
  EXPECT_EQ(Px(bb, 240, 150) | Px(bb, 241, 150) | Px(bb, 239, 150), 0x444444);
  EXPECT_EQ(DrawingStatusText(*host_.file, 1), "Editng drawing for channel \"Ch1\" (NDC:1/1/1)");
  int lit = 0;  // the status line in the channel's colour at (100, 100) twips
  for (int y = 6; y < 20; ++y) {
    for (int x = 6; x < 200; ++x) lit += Px(bb, x, y) == 0x00FFFF;
  }
  EXPECT_GT(lit, 20);
}

// The status line keeps the channel's colour and gets an edge that stands out from it, so a
// dark channel's line can be read over the black around the picture or a dark picture.
TEST_F(DrawingToolTest, TheStatusLineHasAnEdgeThatStandsOutFromItsColour) {
  struct Case {
    int32_t colour;
    int32_t edge;
  } cases[] = {{0x800000, 0xFFFFFF}, {0xFF0000, 0xFFFFFF}, {0x00FFFF, 0x000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    host_.file->Channels()->SetColor(1, c.colour);
    tool_.DrawChannelPreview(1, true);
    int text = 0, edge = 0;
    for (int y = 4; y < 22; ++y) {
      for (int x = 4; x < 200; ++x) {
        text += Px(host_.backbuffer, x, y) == c.colour;
        edge += Px(host_.backbuffer, x, y) == c.edge;
      }
    }
    EXPECT_GT(text, 20);
    EXPECT_EQ(modGraphics::ContrastingColour(c.colour), c.edge);
    if (c.edge == 0xFFFFFF) {
      EXPECT_GT(edge, text / 2) << "white around the letters";
    }
  }
}

}  // namespace
}  // namespace vavoviruv::testing
