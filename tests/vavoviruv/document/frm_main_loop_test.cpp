// The editor loop and the menu commands mounted on the real main window, offscreen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <QAction>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QKeySequence>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "platform/app/app_paths.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/editing/audio_strip_mouse.h"
#include "vavoviruv/editing/menu_commands.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace forms = velkin::forms;

// Each test gets its own real main window, already past start-up, and drives it at one of three
// depths: keys put into the shared key state, mouse events sent to a widget, or a control's event
// raised directly. A pass of the editor loop comes either from a tick raised by hand, which runs
// at once, or from the window's own timer while `Pump` lets time go by. Results are read back from
// the window's State, the song's tables and the drawn pixels.
class FrmMainLoopTest : public ::testing::Test {
 protected:
  // The window is built in the body, after the members, so the scripted dialog service is already
  // in place for anything start-up asks.
  FrmMainLoopTest() {
    w = velkin::test::ShownMainWindow();
    // Keys count only while the main window is in front; offscreen nothing is.
    forms::SetMainWindow(nullptr);
    Pump(60);  // the start-up timer runs and releases the redraw block
  }
  // The key state is one instance for the whole process: a key left down by a test that stopped
  // early would reach the next test's window.
  ~FrmMainLoopTest() override { forms::KeyState::Instance().Reset(); }
  static void Pump(int ms) {
    // Sleeps and serves events in steps of 5 ms, so `Pump(60)` makes 12 rounds. Anything below 5
    // divides to 0 and serves nothing. The sleep comes first, so timers that ran out in it are
    // served in the same round.
    for (int i = 0; i < ms / 5; ++i) forms::Sleep(5), forms::DoEvents();
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
  // Declared last so that it is destroyed first: the window goes while the dialog service it may
  // call still stands.
  std::unique_ptr<frmMain> w;
};

TEST_F(FrmMainLoopTest, KeysReachTheEditorLoop) {
  // Here the window's own timer runs the passes during `Pump`; with it off the keys below would
  // wait unread.
  ASSERT_TRUE(w->Timer1.Enabled());
  w->State.ViewSpan = 705600;
  w->State.ViewStart = 0;
  w->State.PointerSample = 0;
  auto& keys = forms::KeyState::Instance();
  // Both calls come before any pass, so the key is already up when the loop looks. The press has
  // to be remembered until then. One zoom step adds a tenth: 705600 + 70560 = 776160.
  keys.Press(34);  // Page Down
  keys.Release(34);
  Pump(60);
  EXPECT_EQ(w->State.ViewSpan, 776160) << "a tap between two passes counts once";

  // The letters select their tools through the palette's key table.
  w->State.KeyToTool['I'] = 33;
  keys.Press('I');
  keys.Release('I');
  Pump(60);
  EXPECT_EQ(w->State.CurrentTool, 33);
}

TEST_F(FrmMainLoopTest, MenusGoThroughTheCommands) {
  // Open during a save: no dialog is asked for (the scripted service would throw).
  w->State.FileBusy = true;
  w->mnuOpen->Click.Raise();
  w->mnuNew->Click.Raise();
  EXPECT_TRUE(dialogs->asked().empty());
  w->State.FileBusy = false;

  // Removed first, so the bytes read below can only come from this click.
  const auto flag_file = velkin::app::ProgramFolder() / "ftdinets.dat";
  std::filesystem::remove(flag_file);
  // The checks start the wrong way round, since the window loads with D2XX checked; otherwise the
  // click would change nothing visible.
  w->mnuUseVCP->set_Checked(true);
  w->mnuUseD2XX->set_Checked(false);
  // Queued before the click: `Raise` runs the handler to its end, message box included, before it
  // returns.
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuUseD2XX->Click.Raise();
  EXPECT_TRUE(w->mnuUseD2XX->Checked());
  EXPECT_FALSE(w->mnuUseVCP->Checked());
  // Exactly one question in the whole test, which again shows that Open and New asked nothing.
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_EQ(dialogs->asked()[0].text, vavoviruv::kD2xxEngineMessage);
  std::ifstream in(flag_file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Two bytes of FF, which is -1 as a 16-bit integer. A missing file reads as an empty string and
  // fails here too.
  EXPECT_EQ(bytes, std::string("\xFF\xFF"));

  w->mnuViewSpectrogram->Click.Raise();
  EXPECT_EQ(w->State.AudioDisplayMode, 1);
}

// Two edits lie behind the undo: the Star event, then the delete. If the delete took no snapshot
// of its own, undo would go back to the one saved before the Star event, and the last comparison
// would fail.
TEST_F(FrmMainLoopTest, DeleteSelectionIsOneEditThatUndoTakesBackAlone) {
  auto f = w->CurrentFile();
  for (int32_t t : {0, 100, 200, 1000}) f->Timeline()->Add(t);
  f->Channels()->Add(1, 1, 1, "Tree", 1);
  f->Channels()->Add(1, 1, 2, "Star", 2);
  f->Events()->Add(1, 1, 1, 100, true);
  f->Events()->Add(1, 1, 1, 200, true);
  // The edit before the delete.
  w->SaveUndo(true);
  f->Events()->Add(1, 1, 2, 100, true);
  // The event was added straight to the table, so the edit is counted by hand.
  ++w->State.EditCounter;
  const std::string before = f->Events()->UndoData();
  const int32_t edits = w->State.EditCounter;

  // Samples 100 to 200 on row 1: Tree's events are in reach, while Star's event at 100 lies on row
  // 2.
  w->State.GridSelection = {100, 1, 200, 1, true, 0, 0};
  w->mnuDeleteSelection->Click.Raise();
  // Without this check a delete that did nothing would pass the undo comparison as well.
  EXPECT_NE(f->Events()->UndoData(), before);
  EXPECT_EQ(w->State.EditCounter, edits + 1);
  w->EditUndo();
  EXPECT_EQ(f->Events()->UndoData(), before);
}

TEST_F(FrmMainLoopTest, PointerOverTheGridDrawsTheCursorOnTheRealPictures) {
  auto timeline = w->CurrentFile()->Timeline();
  for (int32_t t : {0, 88200, 176400, 264600}) timeline->Add(t);
  // A channel on every row: only a channel's row gets the cell highlight.
  auto channels = w->CurrentFile()->Channels();
  for (int32_t c = 1; c <= 32; ++c) channels->Add(1, 1, c, "Ch" + std::to_string(c), c);
  w->State.ViewStart = 0;
  w->State.ViewSpan = 705600;
  w->State.FirstChannel = 1;
  w->State.ChannelsShown = 32;
  w->State.CurrentTool = 33;
  QWidget* grid = w->EDITOR_DISPLAY->widget();
  QCursor::setPos(grid->mapToGlobal(QPoint(100, 100)));
  // One pass, run at once. No mouse event is sent: the pass takes the pointer from the cursor
  // position set above.
  w->Timer1.Tick.Raise();
  ASSERT_TRUE(w->State.PointerInside);
  EXPECT_EQ(w->State.DrawnPointerSample, w->State.PointerSample);
  // The top edge of the pointer's cell, on its row's top.
  auto& surface = w->EDITOR_DISPLAY->surface();
  // Rounded to whole twips before it is multiplied, which can move a row by a pixel. A height of
  // 7440 gives 232.5, rounded to 232, so row 32 starts at 31 * 232 / 15 = 479.5, just under, thus
  // pixel 479; unrounded it would be 480.
  const double row_height =
      std::nearbyint(w->EDITOR_CHANNELBUTTONS_BACKBUFFER->Height() / 32.0);  // twips
  const int32_t row_top_px =
      static_cast<int32_t>(std::nearbyint((w->State.PointerRow - 1) * row_height / 15));
  const QRgb top = surface.image().pixel(100, row_top_px);
  EXPECT_EQ(qRed(top), 0xFF);
  EXPECT_EQ(qGreen(top), 0xFF);
  EXPECT_EQ(qBlue(top), 0x77);

  // Event Markers: a dotted white time line through the pointer's sample instead.
  w->State.CurrentTool = 2;
  QCursor::setPos(grid->mapToGlobal(QPoint(150, 100)));
  w->Timer1.Tick.Raise();
  EXPECT_EQ(w->State.CursorTool, 2);
  EXPECT_EQ(surface.image().pixel(150, 0) & 0xFFFFFF, 0xFFFFFFu);
  // The old cell must match the back buffer again, pixel for pixel, so the highlight was taken off
  // and not merely painted over.
  EXPECT_EQ(surface.image().pixel(100, row_top_px) & 0xFFFFFF,
            w->EDITOR_DISPLAY_BACKBUFFER->surface().image().pixel(100, row_top_px) & 0xFFFFFF)
      << "the highlight is gone";
  // ... and an inverted one across the audio strip (black before: white now).
  ASSERT_NE(w->AudioView(), nullptr);
  // Column 150 again: the strip's line stands at the same x as the grid's.
  EXPECT_EQ(w->AudioView()->Drawing().surface().image().pixel(150, 3) & 0xFFFFFF, 0xFFFFFFu);
  // For looking at the result by eye: with the variable set to a file name the window's picture is
  // saved there. The test's outcome doesn't depend on it.
  if (const char* shot = getenv("VELKIN_LOOP_GRAB")) w->widget()->grab().save(shot);
}

struct MenuRow {
  // A pointer to the window's member, not to an item, so the table can be written without a window
  // and is resolved row by row in the loop.
  forms::MenuItem* frmMain::*item;
  const char* caption;
  // Empty for an item without a shortcut.
  QKeySequence keys;
  // Compared only for visible rows; in a hidden row the value has no effect.
  bool enabled;
  bool visible;
};

TEST_F(FrmMainLoopTest, MenuItemsAtDesign) {
  const MenuRow rows[] = {
      {&frmMain::mnuNew, "&New", QKeySequence(Qt::CTRL | Qt::Key_N), true, true},
      {&frmMain::mnuOpen, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), true, true},
      {&frmMain::mnuSave, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S), true, true},
      {&frmMain::mnuSaveAs, "Save &As", QKeySequence(Qt::CTRL | Qt::Key_A), true, true},
      {&frmMain::mnuImportChannels, "&Channels From File", {}, true, true},
      {&frmMain::mnuExportSEQ, "Exporter Plugins", {}, false, true},
      {&frmMain::mnuProperties, "&Properties", {}, true, true},
      {&frmMain::mnuExit, "E&xit", {}, true, true},
      {&frmMain::mnuUndo, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), false, true},
      {&frmMain::mnuRedo, "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), false, true},
      {&frmMain::mnuCopy, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), true, true},
      {&frmMain::mnuCut, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), true, true},
      {&frmMain::mnuPaste, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), true, true},
      {&frmMain::mnuRefresh, "&Refresh", QKeySequence(Qt::Key_F5), true, true},
      {&frmMain::mnuShiftTiming, "Timing Shift", {}, true, true},
      {&frmMain::mnuViewAmplitude, "Amplitude", {}, true, true},
      {&frmMain::mnuViewSpectrogram, "Spectrogram", {}, true, true},
      {&frmMain::mnuViewOctave, "Octave", {}, false, false},
      {&frmMain::mnuViewMusicNote, "Music Note", {}, true, true},
      {&frmMain::mnuVideoPreview, "Show Video Preview", {}, true, true},
      {&frmMain::mnuNetworkConfiguration, "Serial Networks", {}, true, true},
      {&frmMain::mnuConfigurePlayback, "Playback Options", {}, true, true},
      {&frmMain::mnuVideoPlaybackSettings, "Monitor Assignment (Video)", {}, true, true},
      {&frmMain::mnuMemorySettings, "Memory", {}, true, true},
      {&frmMain::mnuQuellport, "Kill Communications Servers", {}, true, true},
      {&frmMain::mnuD2XXRampRate, "BETA: Set D2XX Ramp Rate", {}, true, true},
      {&frmMain::mnuUseD2XX, "BETA: Use D2XX COM Engine", {}, true, true},
      {&frmMain::mnuUseVCP, "Use VCP COM Engine", {}, true, true},
      {&frmMain::mnuKestroHardwareUtility, "Kestro Hardware Utility", {}, true, false},
      {&frmMain::mnuHelpIndex, "&Index", QKeySequence(Qt::Key_F1), true, true},
      {&frmMain::mnuAbout, "&About", {}, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.caption);
    // `->*` needs the plain pointer, as `unique_ptr` doesn't offer that operator.
    forms::MenuItem* item = w.get()->*r.item;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption(), r.caption);
    EXPECT_EQ(item->action()->shortcut(), r.keys);
    EXPECT_EQ(item->Visible(), r.visible);
    if (r.visible) {  // a hidden action reads as disabled
      EXPECT_EQ(item->Enabled(), r.enabled);
    }
  }
  // Held by value in the window, unlike the items of the table, so it is checked apart.
  EXPECT_FALSE(w->mnuAddIns.Visible()) << "no hardware utility in the test's registry";
  // The engine checks follow the flag the window loaded with (-1: D2XX).
  EXPECT_TRUE(w->mnuUseD2XX->Checked());
  EXPECT_FALSE(w->mnuUseVCP->Checked());
}

TEST_F(FrmMainLoopTest, PaletteButtonsSelectTheirTools) {
  EXPECT_EQ(w->State.KeyToTool['I'], 33);
  EXPECT_EQ(w->State.KeyToTool['D'], 14);
  EXPECT_EQ(w->State.CommandDefaults[34].EndIntensity, 240);
  const int32_t button = w->State.ButtonOfTool[33];
  // The number indexes the palette next, so the test stops here if the tool has no button.
  ASSERT_GT(button, 0);
  // Set beforehand so that choosing a tool has a selection to clear.
  w->State.GridSelection.Active = true;
  w->cmdTool(button).MouseDown.Raise(1, 0, 10.0f, 10.0f);
  EXPECT_EQ(w->State.CurrentTool, 33);
  EXPECT_FALSE(w->State.GridSelection.Active);
  // Control colours keep red in the low byte: 0x0000FF is red, and 0xFFBB90 is a light blue (red
  // 90, green BB, blue FF). The pixel checks on images use the opposite order.
  EXPECT_EQ(w->cmdTool(button).BackColor(), 0x0000FF);
  EXPECT_EQ(w->cmdTool(w->State.ButtonOfTool[34]).BackColor(), 0xFFBB90);
}

// After a recent-tool pick, choosing a palette tool leaves one red button: the tool's.
TEST_F(FrmMainLoopTest, APaletteToolTakesTheHighlightFromARecentToolButton) {
  // Two different intensities make two distinct records, so the second history button comes into
  // use.
  for (int32_t level : {1, 120}) {
    w->State.CurrentCommand = w->State.CommandDefaults[33];
    w->State.CurrentCommand.StartIntensity = w->State.CurrentCommand.EndIntensity = level;
    w->AddToHistory();
  }
  ASSERT_TRUE(w->cmdHistory(2).Visible());
  w->cmdHistory(2).Picked.Raise();
  ASSERT_EQ(w->cmdHistory(2).Color(), 0x0000FF);

  const int32_t button = w->State.ButtonOfTool[34];
  w->cmdTool(button).MouseDown.Raise(1, 0, 10.0f, 10.0f);
  EXPECT_EQ(w->State.CurrentTool, 34);
  EXPECT_EQ(w->cmdTool(button).BackColor(), 0x0000FF);
  // All twelve, counted from 1, hidden ones included.
  for (int32_t i = 1; i <= 12; ++i) EXPECT_EQ(w->cmdHistory(i).Color(), 0xFFBB90) << i;
}

TEST_F(FrmMainLoopTest, ToolPointersShowTheGridAroundTheirIcon) {
  // The fixture's window goes first, so two main windows never exist side by side.
  w.reset();
  frmMain::Startup s;
  // Icons on a grey face with a dark mark in the middle.
  s.icon = [](int32_t) {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    // The mark covers pixels 12 to 19 both ways: (16, 16) lies in it, the corners lie on the face.
    for (int y = 12; y < 20; ++y)
      for (int x = 12; x < 20; ++x) image.setPixel(x, y, qRgb(40, 40, 48));
    return velkin::gdi::Picture::FromImage(std::move(image));
  };
  w = velkin::test::ShownMainWindow(std::move(s));
  // The same steps as in the fixture's constructor, which ran for the window just dropped.
  forms::SetMainWindow(nullptr);
  Pump(60);

  const QCursor* pan = w->PointerIcon(0);
  ASSERT_NE(pan, nullptr);
  // Converted to a format with an alpha channel, since see-through pixels are what is tested.
  const QImage shape = pan->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(shape.pixel(0, 0)), 0) << "the face is see-through";
  EXPECT_EQ(qAlpha(shape.pixel(31, 31)), 0);
  EXPECT_EQ(qAlpha(shape.pixel(16, 16)), 255);
  EXPECT_EQ(w->PointerIcon(6), nullptr) << "a button picture only";

  // The Pan tool over the grid shows it.
  auto timeline = w->CurrentFile()->Timeline();
  for (int32_t t : {0, 88200}) timeline->Add(t);
  w->State.CurrentTool = 3;
  QWidget* grid = w->EDITOR_DISPLAY->widget();
  QCursor::setPos(grid->mapToGlobal(QPoint(20, grid->height() / 2)));
  w->Timer1.Tick.Raise();
  ASSERT_TRUE(w->State.PointerInside);
  EXPECT_EQ(grid->cursor().pixmap().toImage(), pan->pixmap().toImage());
}

TEST_F(FrmMainLoopTest, APaintingClickOnTheGridWritesTheEventAndJoinsTheHistory) {
  auto file = w->CurrentFile();
  file->Channels()->Add(1, 1, 1, "One", 1);
  for (int32_t t : {0, 88200, 176400, 264600, 705600}) file->Timeline()->Add(t);
  file->Length = 705600;
  // An event ahead of the timeline, at sample -1 with intensity 240, gives the channel a level
  // that differs from the one painted below.
  const int32_t first = file->Events()->Add(1, 1, 1, -1, false);
  file->Events()->SetCommand(first, 33);
  file->Events()->SetStartIntensity(first, 240);
  file->Events()->SetEndIntensity(first, 240);
  w->State.ViewStart = 0;
  w->State.ViewSpan = 705600;
  w->State.FirstChannel = 1;
  w->State.ChannelsShown = 32;
  w->cmdTool(w->State.ButtonOfTool[33]).MouseDown.Raise(1, 0, 1.0f, 1.0f);
  ASSERT_EQ(w->State.CurrentTool, 33);

  QCursor::setPos(w->EDITOR_DISPLAY->widget()->mapToGlobal(QPoint(100, 5)));  // row 1
  auto& keys = forms::KeyState::Instance();
  // Code 1 is the left mouse button, kept in the same key state as the keys.
  keys.Press(1);
  w->Timer1.Tick.Raise();
  keys.Release(1);
  // The second pass sees the button up and ends the stroke; the edit count and the history are
  // checked after it.
  w->Timer1.Tick.Raise();
  const auto& e = *file->Events();
  // Searches left from 100000, which lies between the cell edges 88200 and 176400. Had nothing
  // been painted, the search could find only the event at -1, and the sample check would show it.
  const int32_t i = e.FindLeft(1, 1, 1, 100000);
  ASSERT_GE(i, 0);
  EXPECT_EQ(e.SampleNumber(i), 88200);
  EXPECT_EQ(e.StartIntensity(i), 1);
  EXPECT_EQ(w->State.EditCounter, 1);
  ASSERT_TRUE(w->cmdHistory(1).Visible());
  EXPECT_EQ(w->cmdHistory(1).Record().Command, 33);
  EXPECT_FALSE(w->cmdHistory(2).Visible());

  // Key 1 picks the recent command again.
  w->State.CurrentTool = 9;
  // The character '1' is code 49, the digit key, not the mouse button's code 1 used above.
  keys.Press('1');
  keys.Release('1');
  w->Timer1.Tick.Raise();
  EXPECT_EQ(w->State.CurrentTool, 33);
}

TEST_F(FrmMainLoopTest, AudioStripClickSetsThePlayStartMarker) {
  ASSERT_NE(w->AudioView(), nullptr);
  w->State.ViewStart = 0;
  w->State.ViewSpan = 705600;
  // A real click in the middle of the strip's picture, which nothing covers.
  QWidget* drawing = w->AudioView()->Drawing().widget();
  const QPoint middle(drawing->width() / 2, 10);
  QWidget* client = w->Client();
  // `sendEvent` hands the event straight to the widget whatever lies on top, so being uncovered
  // has to be checked separately.
  EXPECT_EQ(client->childAt(drawing->mapTo(client, middle)), drawing);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, middle, drawing->mapToGlobal(middle), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(drawing, &e);
  }
  // Half of the view, 705600 / 2 = 352800, give or take one pixel. Widths are in twips, 15 to a
  // pixel: a strip of 12000 twips has 800 pixels of 882 samples each.
  EXPECT_NEAR(w->State.PlayStartMarker, 352800, 705600.0 * 15 / w->WAVSpy->Width());
  // Press and release at the same point are no drag, so no range comes of them.
  EXPECT_FALSE(w->State.PlayRange.Active);
}

TEST_F(FrmMainLoopTest, HoveringTheStripScrubsTheVideoAndArmsTheNoteReadout) {
  ASSERT_NE(w->AudioView(), nullptr);
  // Stands in for the video window and notes the times it is asked for; no file is opened.
  struct Video : vavoviruv::VideoFrames {
    std::vector<double> shown;
    void ShowVideoFrameAt(double seconds) override { shown.push_back(seconds); }
  } video;
  w->video_frames = &video;
  w->CurrentFile()->AVFile = "/shows/yard.avi";
  w->State.ViewStart = 0;
  w->State.ViewSpan = 705600;
  w->State.AudioDisplayMode = 1;
  w->State.CurrentTool = 33;
  QWidget* drawing = w->AudioView()->Drawing().widget();
  // The window system reports moves without a button only to a widget that tracks the mouse.
  EXPECT_TRUE(drawing->hasMouseTracking());
  const QPoint middle(drawing->width() / 2, drawing->height() / 2);
  QMouseEvent move(QEvent::MouseMove, middle, drawing->mapToGlobal(middle), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(drawing, &move);
  ASSERT_EQ(video.shown.size(), 1u);
  // The view of 705600 samples lasts 8 seconds, so its middle is at 4. The tolerance is again one
  // pixel's worth of time.
  EXPECT_NEAR(video.shown[0], 4.0, 8.0 * 15 / w->WAVSpy->Width());
  EXPECT_TRUE(w->tmrUpdateNoteData.Enabled());
  Pump(60);
  EXPECT_FALSE(w->tmrUpdateNoteData.Enabled()) << "the readout ran once";
  // `video` ends with this test body, before the fixture destroys the window, so the window must
  // not keep its address.
  w->video_frames = nullptr;
}

// The active cell follows the pointer over the grid without a button held: the grid hears
// such moves, and each one starts the active-cell timer.
TEST_F(FrmMainLoopTest, HoveringTheGridStartsTheActiveCellTimer) {
  QWidget* grid = w->EDITOR_DISPLAY->widget();
  EXPECT_TRUE(grid->hasMouseTracking());
  // This test needs the window in front, which the fixture doesn't provide; the pump after it lets
  // the activation arrive.
  w->widget()->activateWindow();
  Pump(20);
  ASSERT_TRUE(velkin::forms::IsForeground());
  // Switched off after the pump, so that only the move sent below can have started it.
  w->tmrActiveCell.set_Enabled(false);
  const QPoint middle(grid->width() / 2, grid->height() / 2);
  QMouseEvent move(QEvent::MouseMove, middle, grid->mapToGlobal(middle), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid, &move);
  EXPECT_TRUE(w->tmrActiveCell.Enabled());
}

TEST_F(FrmMainLoopTest, GridContextMenuItems) {
  // The loop indexes six items from 0, so a different count stops the test first. The caption "-"
  // is the separator line.
  ASSERT_EQ(w->mnuGridContext.Count(), 6);
  const char* captions[] = {"Delete Selection", "Copy Selection", "Cut Selection",
                            "Paste Selection", "-", "Split Cells"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w->mnuGridContext.Item(i).Caption(), captions[i]);
}

}  // namespace
