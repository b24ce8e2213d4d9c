// The light-layout drawing mode of the main window: entering, Done, Clear and the preview.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/app/app_paths.h"
#include "platform/forms/command_button.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/shell_forms/frm_arch.h"

namespace {

namespace forms = velkin::forms;
using velkin::gdi::Surface;

constexpr int kClear = 14, kDone = 15, kBrightness = 13;

int32_t Px(const Surface& s, int x, int y) { return s.Point(s.FromPixels(x), s.FromPixels(y)); }

class FrmMainDrawingTest : public ::testing::Test {
 protected:
  FrmMainDrawingTest() { Reopen(); }
  // A new main window whose document has two channels, a dot drawn for each.
  void Reopen() {
    w.reset();
    w = velkin::test::ShownMainWindow();
    for (int i = 0; i < 20 && w->State.RedrawBlocked; ++i) forms::Sleep(5), forms::DoEvents();
    auto& file = *w->CurrentFile();
    file.Timeline()->Add(0);
    for (int i = 1; i <= 2; ++i) {
      const int32_t row = file.Channels()->Add(1, 1, i, "Ch" + std::to_string(i), i);
      file.Channels()->SetColor(row, i == 1 ? 0x0000FF : 0x00FF00);
      const int32_t k = file.DrawObjects()->Add(1, 1, i);
      file.DrawObjects()->SetX1(k, 1000 * i), file.DrawObjects()->SetY1(k, 5000);
      file.DrawObjects()->SetX2(k, 1000 * i), file.DrawObjects()->SetY2(k, 5000);
      file.DrawObjects()->SetStyle(k, 7);  // a curtain strobe dot
    }
    w->State.CurrentTool = 33;
  }
  int32_t ObjectsOn(int32_t ch) {
    auto& o = *w->CurrentFile()->DrawObjects();
    const int32_t first = o.FindBegin(1, 1, ch);
    return first < 0 ? 0 : o.FindEnd(1, 1, ch) - first + 1;
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  std::unique_ptr<frmMain> w;
};

TEST_F(FrmMainDrawingTest, EnterThenDoneRestoresThePaletteAndCountsAnEdit) {
  w->State.ContextChannel = 2;
  const int32_t edits = w->State.EditCounter;
  w->shpActiveCell->Move(0, 300, 18000, 400);  // a cell as wide as the grid
  w->mnuDrawLightsForChannel_Click();
  ASSERT_TRUE(w->State.InDrawingMode);
  EXPECT_LE(w->shpActiveCell->Left() + w->shpActiveCell->Width(), 0) << "off the picture";
  EXPECT_TRUE(w->State.RedrawBlocked);
  EXPECT_EQ(w->State.CurrentTool, 14);
  EXPECT_EQ(w->State.DrawingStyle, 1);
  EXPECT_FALSE(w->cmdPlay->Visible());
  EXPECT_TRUE(w->DrawingButton(kDone).Visible());
  // Channel 2's dot in full colour on top, channel 1's dimmed.
  const Surface& shown = w->EDITOR_DISPLAY->surface();
  const int y = shown.PixelHeight() / 2;
  const int x1 = shown.PixelWidth() / 10, x2 = shown.PixelWidth() / 5;
  EXPECT_EQ(Px(shown, x2, y), 0x00FF00);
  EXPECT_EQ(Px(shown, x1, y), 0x00005A) << "red dimmed to level 150";

  w->DrawingButton_Click(kDone);
  EXPECT_FALSE(w->State.InDrawingMode);
  EXPECT_FALSE(w->State.RedrawBlocked);
  EXPECT_EQ(w->State.EditCounter, edits + 1);
  EXPECT_EQ(w->State.CurrentTool, 33) << "the tool before the mode";
  EXPECT_TRUE(w->cmdPlay->Visible());
  EXPECT_FALSE(w->DrawingButton(kDone).Visible());
}

// An edit, then a drawing session, then Undo: the drawing goes, the edit stays; a second Undo
// takes the edit back too.
TEST_F(FrmMainDrawingTest, UndoTakesBackTheDrawingSessionAlone) {
  auto& file = *w->CurrentFile();
  w->SaveUndo(true);
  file.Channels()->SetName(1, "Edited");
  w->State.ContextChannel = 2;
  w->mnuDrawLightsForChannel_Click();
  file.DrawObjects()->Add(1, 1, 2);  // a second object drawn for channel 2
  w->mnuDrawLightsForChannel_Click();  // redrawn inside the mode (brightness): no new level
  w->DrawingButton_Click(kDone);
  ASSERT_EQ(ObjectsOn(2), 2);

  w->Undo();
  EXPECT_EQ(ObjectsOn(2), 1);
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(1), "Edited");
  w->Undo();
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(1), "Ch1");
}

// A drawing not yet counted (the mode not left): a command that replaces or closes the document
// asks to save it first, and a Yes whose save is cancelled keeps it. A visit that drew nothing
// asks nothing.
TEST_F(FrmMainDrawingTest, ReplacingOrClosingTheDocumentAsksToSaveTheDrawing) {
  struct Case {
    const char* name;
    std::function<void(frmMain&)> command;
    bool drawn;
  };
  const auto open = [](frmMain& m) { m.mnuOpen_Click(); };
  const Case cases[] = {
      {"Open", open, true},
      {"New", [](frmMain& m) { m.mnuNew_Click(); }, true},
      {"Import", [](frmMain& m) { m.mnuImportLMS_Click(); }, true},
      {"File > Exit", [](frmMain& m) { m.mnuExit->action()->trigger(); }, true},
      {"Open, nothing drawn", open, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    forms::ScopedDialogService scoped(dialogs);
    const auto f = w->CurrentFile();
    w->State.ContextChannel = 2;
    w->mnuDrawLightsForChannel_Click();
    ASSERT_TRUE(w->State.InDrawingMode);
    f->EditCount = w->State.EditCounter;  // saved as it stands
    if (c.drawn) {
      const int32_t k = f->DrawObjects()->Add(1, 1, 2);  // a line, as the tool adds it
      f->DrawObjects()->SetX1(k, 100), f->DrawObjects()->SetX2(k, 3000);
      dialogs->AnswerMsgBox(forms::vbYes);      // save it
      dialogs->AnswerFileDialog(std::nullopt);  // Save As cancelled
      dialogs->AnswerMsgBox(forms::vbOK);       // "show was not saved!"
    } else {
      dialogs->AnswerFileDialog(std::nullopt);  // the Open dialog cancelled
      dialogs->AnswerMsgBox(forms::vbOK);       // "open failed!"
    }
    c.command(*w);
    ASSERT_FALSE(dialogs->asked().empty());
    if (c.drawn) {
      EXPECT_EQ(dialogs->asked()[0].title, "Prompt Save");
      EXPECT_EQ(w->CurrentFile(), f) << "the drawn document was replaced";
      EXPECT_TRUE(w->Visible()) << "the window closed over the drawing";
      EXPECT_EQ(ObjectsOn(2), 2);
      EXPECT_GT(w->State.EditCounter, f->EditCount) << "the drawing still counts as unsaved";
    } else {
      EXPECT_EQ(dialogs->asked()[0].kind, "ShowOpen");
    }
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

// A failed open inside the drawing mode resets the editor. The reset left the mode on: no
// Play button, and grid redraws dropped for the rest of the run.
TEST_F(FrmMainDrawingTest, AResetLeavesTheDrawingMode) {
  w->State.ContextChannel = 1;
  w->mnuDrawLightsForChannel_Click();
  ASSERT_FALSE(w->cmdPlay->Visible());
  const int32_t edits = w->State.EditCounter;
  w->tmrResetApp_Timer();
  EXPECT_FALSE(w->State.InDrawingMode);
  EXPECT_TRUE(w->cmdPlay->Visible());
  EXPECT_FALSE(w->DrawingButton(kDone).Visible());
  EXPECT_EQ(w->State.EditCounter, edits);
}

// The error reset backs up a changed document before it replaces it. A drawing not yet counted
// moved no count, so the backup was skipped and the drawing lost.
TEST_F(FrmMainDrawingTest, TheResetsBackupHoldsADrawingNotYetCounted) {
  const auto backup = velkin::app::ProgramFolder() / "workspace.bak";
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "nothing drawn");
    Reopen();
    std::filesystem::remove(backup);
    const auto f = w->CurrentFile();
    w->State.ContextChannel = 2;
    w->mnuDrawLightsForChannel_Click();
    ASSERT_TRUE(w->State.InDrawingMode);
    f->EditCount = w->State.EditCounter;  // saved as it stands
    if (drawn) {
      const int32_t k = f->DrawObjects()->Add(1, 1, 2);  // a line, as the tool adds it
      f->DrawObjects()->SetX1(k, 100), f->DrawObjects()->SetX2(k, 3000);
    }
    w->tmrResetApp_Timer();
    EXPECT_FALSE(w->State.InDrawingMode);
    ASSERT_EQ(std::filesystem::exists(backup), drawn);
    if (!drawn) continue;
    VelkinData3::File restored;
    restored.Load(backup.string(), VelkinData3::FileTypeBAK);
    const auto& o = *restored.DrawObjects();
    EXPECT_EQ(o.FindEnd(1, 1, 2) - o.FindBegin(1, 1, 2) + 1, 2);
  }
}

// Done selects through the palette: the red button is the tool that paints, with its own
// defaults as the command.
TEST_F(FrmMainDrawingTest, DoneSelectsTheToolBeforeTheModeOrNoneAfterTheBrightnessButton) {
  struct Case {
    const char* name;
    bool brightness;
    int32_t tool;
  };
  const Case cases[] = {{"plain", false, 33}, {"after the brightness button", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->cmdTool(w->State.ButtonOfTool[33]).MouseDown.Raise(1, 0, 10.0f, 10.0f);
    w->State.CurrentCommand.StartIntensity = 77;  // as a recent-tool pick leaves it
    w->State.ContextChannel = 1;
    w->mnuDrawLightsForChannel_Click();
    int shown = 0;
    w->brightness_dialog = [&](vavoviruv::frmImageBrightness&) { ++shown; };
    if (c.brightness) {
      w->DrawingButton_Click(kBrightness);  // re-enters the mode: the tool before it is now 14
      EXPECT_EQ(shown, 1);
    }
    w->DrawingButton_Click(kDone);
    EXPECT_EQ(w->State.CurrentTool, c.tool);
    EXPECT_EQ(w->State.CurrentCommand.Command, c.tool);
    EXPECT_EQ(w->State.CurrentCommand.StartIntensity, c.tool == 33 ? 1 : 0);
    w->cmdTool.ForEach([&](int32_t i, forms::PictureBox& b) {
      if (i == 0) return;
      const bool chosen = w->State.ToolOfButton[static_cast<size_t>(i)] == c.tool;
      EXPECT_EQ(b.BackColor(), chosen ? 0x0000FF : 0xFFBB90) << "palette button " << i;
    });
  }
}

// A picture chosen or cleared in File > Properties while drawing shows at once, under the
// channels' objects.
TEST_F(FrmMainDrawingTest, APictureChangedInPropertiesShowsAtOnce) {
  w->State.ContextChannel = 1;
  w->mnuDrawLightsForChannel_Click();
  const auto dir = velkin::test::FreshDir("drawing_picture");
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(QColor(0x20, 0x40, 0x60));
  const std::string path = (dir / "house.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  const Surface& shown = w->EDITOR_DISPLAY->surface();
  const int x = shown.PixelWidth() * 6 / 10, y = shown.PixelHeight() * 3 / 10;
  const auto redraw = [&](const std::string& picture) {
    w->CurrentFile()->Picture = picture;  // as the dialog's Browse and Clear set it
    w->tmrRedrawPreview.set_Enabled(true);
    for (int i = 0; i < 400 && w->tmrRedrawPreview.Enabled(); ++i) {
      forms::Sleep(5), forms::DoEvents();
    }
    ASSERT_FALSE(w->tmrRedrawPreview.Enabled());
  };
  redraw(path);
  EXPECT_EQ(Px(shown, x, y), 0x604020);
  redraw("");
  EXPECT_NE(Px(shown, x, y), 0x604020) << "a cleared picture goes";
}

TEST_F(FrmMainDrawingTest, ClearAsksAndRemovesOnlyTheContextChannel) {
  w->State.ContextChannel = 1;
  w->mnuDrawLightsForChannel_Click();
  dialogs->AnswerMsgBox(forms::vbNo);
  w->DrawingButton_Click(kClear);
  EXPECT_EQ(ObjectsOn(1), 1);
  dialogs->AnswerMsgBox(forms::vbYes);
  w->DrawingButton_Click(kClear);
  EXPECT_EQ(ObjectsOn(1), 0);
  EXPECT_EQ(ObjectsOn(2), 1);
  ASSERT_EQ(dialogs->asked().size(), 2u);
  EXPECT_EQ(dialogs->asked()[0].text, "This will delete all drawing for this channel.  Are you sure?");
  EXPECT_EQ(dialogs->asked()[0].title, "Delete drawing for channel");
}

TEST_F(FrmMainDrawingTest, ARowBelowTheLastChannelDoesNotEnter) {
  w->State.ContextChannel = 3;
  w->mnuDrawLightsForChannel_Click();
  EXPECT_FALSE(w->State.InDrawingMode);
  EXPECT_EQ(w->State.CurrentTool, 33);
}

TEST_F(FrmMainDrawingTest, StyleButtonsSetTheStyle) {
  w->State.ContextChannel = 1;
  w->mnuDrawLightsForChannel_Click();
  w->State.CurrentTool = 0;
  w->DrawingButton_Click(9);  // wreath: style 12, the tool is left alone
  EXPECT_EQ(w->State.DrawingStyle, 12);
  EXPECT_EQ(w->State.CurrentTool, 0);
  w->DrawingButton_Click(3);  // mini tree sets tool 14 too
  EXPECT_EQ(w->State.DrawingStyle, 4);
  EXPECT_EQ(w->State.CurrentTool, 14);
  EXPECT_EQ(w->DrawingButton(3).ToolTipText(), "Draw Mini-tree");
}

}  // namespace

namespace {

TEST_F(FrmMainDrawingTest, ArchButtonOpensTheDialogAndItsSettingsStay) {
  w->State.ContextChannel = 1;
  w->mnuDrawLightsForChannel_Click();
  w->arch_dialog = [](vavoviruv::frmArch& arch) {
    arch.Load();
    arch.cboArchChannels.set_ListIndex(1);  // two segments
    arch.cboArchChannel(2).set_ListIndex(1);  // the second on channel row 2
    arch.cmdDone_Click();
  };
  w->DrawingButton_Click(6);
  EXPECT_EQ(w->State.DrawingStyle, 8);
  EXPECT_EQ(w->State.ArchSegmentCount, 2);
  EXPECT_EQ(w->State.ArchChannels, (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace

namespace {

// A stand-in for the icon store: a face with its index as the colour of a square in the middle.
velkin::gdi::PicturePtr NumberedIcon(int32_t index) {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(QColor(236, 236, 236));
  for (int y = 11; y < 21; ++y) {
    for (int x = 11; x < 21; ++x) image.setPixelColor(x, y, QColor(index, 0, 200));
  }
  return velkin::gdi::Picture::FromImage(std::move(image));
}

TEST(FrmMainDrawingButtonsTest, EachButtonShowsItsIconWithTheHighlightAroundIt) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = velkin::app::ProgramFolder();
  s.icon = NumberedIcon;
  frmMain w(std::move(s));
  w.show_wizard = [](frmMain&) {};
  w.Show();
  for (int i = 0; i < 20 && w.State.RedrawBlocked; ++i) forms::Sleep(5), forms::DoEvents();
  w.CurrentFile()->Timeline()->Add(0);
  w.CurrentFile()->Channels()->Add(1, 1, 1, "Ch1", 1);
  w.State.ContextChannel = 1;
  w.mnuDrawLightsForChannel_Click();
  ASSERT_TRUE(w.State.InDrawingMode);

  // Palette order against the icon store's numbering.
  const int32_t icon_of_button[16] = {23, 24, 25, 27, 26, 34, 35, 38, 39, 40, 41, 43, 42, 37, 28, 36};
  for (int32_t b = 0; b < 16; ++b) {
    const forms::CommandButton& button = w.DrawingButton(b);
    ASSERT_TRUE(button.Picture()) << b;
    EXPECT_EQ(QColor(button.Picture()->image().pixel(16, 16)).red(), icon_of_button[b]) << b;
    EXPECT_EQ(button.Caption(), "") << b;
  }
  EXPECT_EQ(w.DrawingButton(kClear).ToolTipText(), "Reset All Drawing For This Channel");
  EXPECT_EQ(w.DrawingButton(kDone).ToolTipText(), "Done (Keyboard \"d\")");

  // The icon's face is see-through: the chosen style's button shows its highlight colour
  // beside the picture's middle, an idle one does not.
  w.DrawingButton_Click(7);  // snowflake
  const auto face = [&](int32_t b) {
    const QImage shot = w.DrawingButton(b).widget()->grab().toImage();
    return QColor(shot.pixel(shot.width() / 2 - 8, shot.height() / 2));
  };
  // Chosen red, idle light blue; the brightness button (13) is never a chosen style.
  for (const int32_t b : {0, 13}) {
    const QColor idle = face(b);
    EXPECT_GT(idle.blue(), idle.red() + 30) << b;
  }
  const QColor chosen = face(7);
  EXPECT_GT(chosen.red(), chosen.blue() + 60);
  EXPECT_GT(chosen.red(), chosen.green() + 60);
}

}  // namespace
