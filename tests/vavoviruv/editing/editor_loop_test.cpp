/*
 * Checks the editor loop's passes and key commands against the fakes, mostly through tables of
 * cases. PollInput is called alone to test how keys and buttons are sampled, KeyCommand alone to
 * test what a key does, and Timer1_Timer for a whole pass with its gating, tool step and cursor.
 * KeyCommand gives an empty optional when the command does not run, and otherwise the pause in
 * milliseconds that a pass then sleeps. State, fakes and loop live through a whole test, so the
 * tables set up again what an earlier case may have changed.
 */
#include "vavoviruv/editing/editor_loop.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "tests/vavoviruv/editing/editing_fakes.h"
#include "vavoviruv/editing/view_zoom.h"

namespace vavoviruv {
namespace {

using testing::FakeEditor;

constexpr int32_t kShift = 16, kCtrl = 17, kAlt = 18, kLShift = 160, kLCtrl = 162, kLAlt = 164;
constexpr int32_t kPageUp = 33, kPageDown = 34, kEnd = 35, kLeft = 37, kRight = 39, kDown = 40;
constexpr int32_t kMinus = 189;

class EditorLoopTest : public ::testing::Test {
 protected:
  EditorLoopTest() {
    f.first_channel = &s.FirstChannel;
    f.file->Length = 10 * 705600;
    testing::AddChannels(*f.file, 10);
    s.KeyToTool['C'] = tool::kRgb;
    s.KeyToTool['Z'] = tool::kZoom;
    s.KeyToTool['P'] = tool::kPan;
    // Pointer over the middle of the grid.
    f.cursor = {150, 70};
    // No row is hovered yet, so the first pass sees a change and repaints the channel bar; the
    // repaint test counts that one.
    s.ChannelBarHoverRow = -1;
  }
  void Hold(std::set<int32_t> keys) { f.held = std::move(keys); }

  // Members are built in this order, and pointer and loop are bound to s and f, so those two come
  // first. A test that wants a new state assigns it to s, where the loop sees it.
  EditorState s;
  FakeEditor f;
  PointerFeedback pointer{s, {f, f, f, f, f, f, f}};
  EditorLoop loop{s, {f, f, f, f, f, f, f, pointer}};
};

// --- Input sampling ------------------------------------------------------------------------

struct PollCase {
  const char* name;
  std::set<int32_t> held;
  std::set<int32_t> tapped;
  bool foreground;
  int32_t key;
  bool shift;
  bool alt;
  int32_t mouse;
};

// Of two inputs that compete in a case, the lower code is expected: Ctrl (17) before C (67), C
// before P (80), the left button (1) before the right (2). A tap weighs as much as a held button,
// so a tapped right (2) beats a held middle (4).
TEST_F(EditorLoopTest, PollInputTable) {
  const PollCase cases[] = {
      {"Shift+C gives C with Shift", {kShift, kLShift, 'C'}, {}, true, 'C', true, false, 0},
      {"Ctrl+C gives Control", {kCtrl, kLCtrl, 'C'}, {}, true, kCtrl, false, false, 0},
      {"C and P together give C", {'C', 'P'}, {}, true, 'C', false, false, 0},
      {"a tap between polls counts", {}, {'X'}, true, 'X', false, false, 0},
      {"Alt is a flag, not the key", {kAlt, kLAlt, 'C'}, {}, true, 'C', false, true, 0},
      {"not in front gives zeros", {kShift, 'C', 1}, {}, false, 0, false, false, 0},
      {"left and right held give left", {1, 2}, {}, true, 0, false, false, 1},
      {"middle alone", {4}, {}, true, 0, false, false, 4},
      {"a click between polls counts", {}, {1}, true, 0, false, false, 1},
      {"a right tap below a held middle", {4}, {2}, true, 0, false, false, 2},
      {"a tapped Shift is no key and not held", {}, {kShift}, true, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.held = c.held;
    f.latched = c.tapped;
    f.foreground = c.foreground;
    loop.PollInput();
    EXPECT_EQ(s.PressedKey, c.key);
    EXPECT_EQ(s.ShiftDown, c.shift);
    EXPECT_EQ(s.AltDown, c.alt);
    EXPECT_EQ(s.MouseButton, c.mouse);
  }
}

// Shift+Space typed quickly, both keys let go before the pass looked, played once instead of
// looping: a key pressed with Shift down has it.
TEST_F(EditorLoopTest, AKeyTappedWithShiftHasShift) {
  struct Case {
    const char* name;
    std::set<int32_t> held, tapped, shifted;
    bool shift;
  };
  // The last case marks the limit of the rule: C is held but not latched, so its press is not new
  // and Shift counts as it is now, which is up.
  const Case cases[] = {
      {"Space tapped with Shift", {}, {' '}, {' '}, true},
      {"Space tapped alone", {}, {' '}, {}, false},
      {"a key pressed with Shift, still held, Shift let go", {'C'}, {}, {'C'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.held = c.held;
    f.latched = c.tapped;
    f.shifted = c.shifted;
    loop.PollInput();
    EXPECT_EQ(s.ShiftDown, c.shift);
  }
  f.held.clear();
  f.latched = {' '};
  f.shifted = {' '};
  loop.Timer1_Timer();
  EXPECT_EQ(s.LoopPlayback, -1) << "the loop, not a single play";
}

TEST_F(EditorLoopTest, TapCountsOnceAndCtrlLetterSelectsNoTool) {
  // The first pass uses up the latch and selects the tool; the second finds C neither held nor
  // latched. Further down, Ctrl is the pressed key and has no tool in KeyToTool, so the pass goes
  // on to the tool step.
  f.latched = {'C'};
  loop.Timer1_Timer();
  loop.Timer1_Timer();
  EXPECT_EQ(f.Count("ToolSelect 38"), 1);

  f.log.clear();
  Hold({kCtrl, kLCtrl, 'C'});
  loop.Timer1_Timer();
  EXPECT_FALSE(f.Logged("ToolSelect 38"));
  EXPECT_TRUE(f.Logged("ToolStep"));  // no command ran, so the tool machine did
}

// --- View commands ---------------------------------------------------------------------------

TEST_F(EditorLoopTest, PageUpKeepsThePointersSampleUnderThePointer) {
  s.ViewStart = 123457;
  s.ViewSpan = 705600;
  s.PointerSample = 400000;
  const double before = double(s.PointerSample - s.ViewStart) / s.ViewSpan;
  // ZoomIn works on the state alone, so PointerSample stays put while start and span change. The
  // pointer lies 276543 / 705600 = 0.392 into the view. Start and span are whole samples, so the
  // tolerance allows one sample of drift for each of the five steps.
  for (int i = 0; i < 5; ++i) ZoomIn(s);
  const double after = double(s.PointerSample - s.ViewStart) / s.ViewSpan;
  EXPECT_NEAR(after, before, 5.0 / s.ViewSpan);
}

struct ZoomCase {
  const char* name;
  int32_t key;
  int32_t start, span, pointer;
  bool runs;
  int32_t want_start, want_span;
};

// The limits apply to the span before the step, not to the result: 44101 may still shrink to 44101
// / 1.1 = 40092, though 44100 is refused, and 105839999 may grow to 116423999. In the last case d
// is 110000, so the start moves left by 110000 / 11 = 10000, to 90000.
TEST_F(EditorLoopTest, ZoomKeysTable) {
  const ZoomCase cases[] = {
      {"in just above the limit", kPageUp, 0, 44101, 0, true, 0, 40092},
      {"in at the limit is refused", kPageUp, 0, 44100, 0, false, 0, 44100},
      {"out just below the limit", kPageDown, 0, 105839999, 0, true, 0, 116423999},
      {"out past the limit is refused", kPageDown, 0, 116423999, 0, false, 0, 116423999},
      // d = 49000 moves the start left by d * (1 - 1/1.1) = 4454.5: below 0, so 0.
      {"out clamps the start at 0", kPageDown, 1000, 705600, 50000, true, 0, 776160},
      {"out moves left by d(1 - 1/1.1)", kPageDown, 100000, 705600, 210000, true, 90000, 776160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.ViewStart = c.start;
    s.ViewSpan = c.span;
    s.PointerSample = c.pointer;
    // Set to a visible place in each round, so that -400 afterwards shows this very command hid
    // the cell.
    f.active_cell = {500, 0, 100, 100};
    f.log.clear();
    const auto pause = loop.KeyCommand(c.key);
    EXPECT_EQ(pause.has_value(), c.runs);
    if (c.runs) {
      EXPECT_EQ(*pause, 10);
    }
    EXPECT_EQ(s.ViewStart, c.want_start);
    EXPECT_EQ(s.ViewSpan, c.want_span);
    EXPECT_EQ(f.active_cell.Left, -400) << "the active cell hides also when the zoom is refused";
    EXPECT_EQ(f.Count("RefreshGrid -1"), c.runs ? 1 : 0);
  }
}

struct ScrollCase {
  const char* name;
  int32_t key;
  int32_t length, channels;
  int32_t start, first, shown;
  int32_t want_start, want_first, want_shown;
  int32_t pause;
};

// The furthest start is length - span and may be negative: 100000 - 705600 = -605600. Right from
// 90000 would reach 160560 and is cut to 800000 - 705600 = 94400. Down from 17 would give 21, but
// the limit is 50 - 32 + 1 = 19; with 10 channels that sum is -21, and the first row stays 1.
TEST_F(EditorLoopTest, ScrollKeysTable) {
  const ScrollCase cases[] = {
      {"End on a short sequence goes negative", kEnd, 100000, 10, 0, 1, 32, -605600, 1, 32, 10},
      {"Right moves a tenth", kRight, 10000000, 10, 0, 1, 32, 70560, 1, 32, 0},
      {"Right stops at the end", kRight, 800000, 10, 90000, 1, 32, 94400, 1, 32, 0},
      {"Right on a short sequence goes negative", kRight, 100000, 10, 0, 1, 32, -605600, 1, 32,
       0},
      {"Left stops at 0", kLeft, 10000000, 10, 30000, 1, 32, 0, 1, 32, 0},
      {"Down with fewer channels than rows stays 1", kDown, 1000, 10, 0, 1, 32, 0, 1, 32, 0},
      {"Down clamps to bounds - shown + 1", kDown, 1000, 50, 0, 17, 32, 0, 19, 32, 0},
      {"Down by four", kDown, 1000, 50, 0, 1, 32, 0, 5, 32, 0},
      {"minus at one row gives 0", kMinus, 1000, 10, 0, 1, 1, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // AddChannels only adds, so a new file per case is what makes the channel count exact.
    f.file = std::make_shared<VelkinData3::File>();
    f.file->Length = c.length;
    testing::AddChannels(*f.file, c.channels);
    s.ViewSpan = 705600;
    s.ViewStart = c.start;
    s.FirstChannel = c.first;
    s.ChannelsShown = c.shown;
    f.log.clear();
    const auto pause = loop.KeyCommand(c.key);
    ASSERT_TRUE(pause.has_value());
    EXPECT_EQ(*pause, c.pause);
    EXPECT_EQ(s.ViewStart, c.want_start);
    EXPECT_EQ(s.FirstChannel, c.want_first);
    EXPECT_EQ(s.ChannelsShown, c.want_shown);
    // A command that moves nothing, such as Down with ten channels, still redraws once.
    EXPECT_EQ(f.Count("RefreshGrid -1"), 1);
  }
}

TEST_F(EditorLoopTest, ArrowsPauseOnlyWhileDrawingLights) {
  s.FirstChannel = 9;
  // Here 38 is the code of the Up key, not the tool number seen in the log entries. The two calls
  // go up four rows each, 9 to 5 to 1. An empty optional does not equal 0, so this check also
  // proves that the command ran.
  EXPECT_EQ(loop.KeyCommand(38), 0);
  s.CurrentTool = tool::kDrawLights;
  EXPECT_EQ(loop.KeyCommand(38), 50);
  EXPECT_EQ(s.FirstChannel, 1);
}

// --- Key gating through whole passes ---------------------------------------------------------

struct GateCase {
  const char* name;
  std::set<int32_t> held;
  std::function<void(EditorState&, FakeEditor&)> setup;
  std::vector<std::string> want;     // entries that must be logged
  std::vector<std::string> not_want;  // entries that must not
};

// Each case is one whole pass, and a ToolStep entry means no key command ended it early. C is held
// without a latched press and still selects its tool, whereas L, M and D act only in the cases
// that latch the press as well.
TEST_F(EditorLoopTest, KeyGatingTable) {
  const GateCase cases[] = {
      {"letter while a tool is busy", {'C'}, [](EditorState& s, FakeEditor&) { s.ToolMode = 1; },
       {"ToolStep"}, {"ToolSelect 38"}},
      {"letter while redraw is blocked", {'C'},
       [](EditorState& s, FakeEditor&) { s.RedrawBlocked = true; }, {"ToolStep"},
       {"ToolSelect 38"}},
      {"letter selects and ends the pass", {'C'}, nullptr, {"ToolSelect 38", "Sleep 200"},
       {"ToolStep"}},
      {"Shift+letter opens the options", {kShift, 'C'}, nullptr,
       {"ToolSelect 38 options", "Sleep 100"}, {"ToolStep"}},
      {"digit picks its history button", {'3'}, nullptr, {"HistoryClick 3", "Sleep 200"}, {}},
      {"0 is button 10", {'0'}, nullptr, {"HistoryClick 10"}, {}},
      {"digit of a hidden button", {'3'},
       [](EditorState&, FakeEditor& f) { f.hidden_history = {3}; }, {"ToolStep"},
       {"HistoryClick 3"}},
      {"digit with Shift", {kShift, '3'}, nullptr, {"ToolStep"}, {"HistoryClick 3"}},
      {"Alt blocks keys, the tool still runs", {kAlt, 'C'}, nullptr, {"ToolStep"},
       {"ToolSelect 38"}},
      {"outside the grid keys work", {'C'},
       [](EditorState&, FakeEditor& f) { f.cursor = {10, 10}; }, {"ToolSelect 38"}, {"ToolStep"}},
      {"outside the grid no tool runs", {},
       [](EditorState&, FakeEditor& f) { f.cursor = {10, 10}; }, {}, {"ToolStep"}},
      {"Z ignored while bIgnoreZKey", {'Z'},
       [](EditorState& s, FakeEditor&) { s.bIgnoreZKey = true; }, {"Sleep 10", "ToolStep"},
       {"ToolSelect 5"}},
      {"a key not in the table", {'Q'}, nullptr, {"ToolStep"}, {}},
      {"Tab with the standard palette is inert", {9}, nullptr, {"ToolStep"}, {}},
      {"L without Shift", {'L'}, [](EditorState&, FakeEditor& f) { f.latched = {'L'}; },
       {"Lights", "Sleep 200"}, {}},
      {"M with Shift is nothing", {kShift, 'M'}, nullptr, {"ToolStep"}, {"Monitor"}},
      // The press that switched the lights or the preview is still down: no switch back.
      {"L held since an earlier pass", {'L'}, nullptr, {"ToolStep"}, {"Lights"}},
      {"M held since an earlier pass", {'M'}, nullptr, {"ToolStep"}, {"Monitor"}},
      {"D held since an earlier pass", {'D'}, nullptr, {"ToolStep"}, {"EnterDrawing"}},
      {"D pressed", {'D'}, [](EditorState&, FakeEditor& f) { f.latched = {'D'}; },
       {"EnterDrawing", "Sleep 200"}, {"ToolStep"}},
      {"M pressed again", {'M'}, [](EditorState&, FakeEditor& f) { f.latched = {'M'}; },
       {"Monitor", "Sleep 200"}, {"ToolStep"}},
      {"Esc", {27}, [](EditorState& s, FakeEditor&) { s.ToolMode = 2; }, {"RefreshGrid -1"},
       {"ToolStep"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases leave tool mode and flags behind, so the state starts over with only the key table
    // carried across. It is copied into s because the loop is bound to that object.
    EditorState fresh;
    fresh.KeyToTool = s.KeyToTool;
    s = fresh;
    f.hidden_history.clear();
    f.cursor = {150, 70};
    f.log.clear();
    if (c.setup) c.setup(s, f);
    Hold(c.held);
    loop.Timer1_Timer();
    for (const auto& w : c.want) EXPECT_TRUE(f.Logged(w)) << w;
    for (const auto& w : c.not_want) EXPECT_FALSE(f.Logged(w)) << w;
  }
  // Reads the state the last case left, so Esc, which starts from tool mode 2, has to stay last in
  // the table.
  EXPECT_EQ(s.ToolMode, 0);  // Esc
}

TEST_F(EditorLoopTest, WithoutInputOnlyTheCursorIsDrawn) {
  s.InputEnabled = false;
  s.ChannelsShown = 4;  // rows of 150 twips: the pointer's row lies on the picture
  f.latched = {'C'};
  loop.Timer1_Timer();
  // A query of C would have erased the latch, so finding it still there shows that the key was not
  // read.
  EXPECT_EQ(f.latched.count('C'), 1u) << "keys must not be read";
  EXPECT_FALSE(f.Logged("ToolStep"));
  EXPECT_EQ(s.DrawnPointerSample, s.PointerSample) << "the cursor follows the pointer";
  EXPECT_NE(f.display.image(), f.display_back.image());
}

TEST_F(EditorLoopTest, PassIdlesWhileMediaRunsAFileOperationRunsOrAnotherWindowHasTheInput) {
  const std::vector<std::function<void()>> blockers = {
      [&] { f.media_state = 2; }, [&] { s.FileBusy = true; },
      [&] { s.lGeneratingFrames = true; },
      // A menu open over the grid: no pointer feedback, no tool step, no key read.
      [&] { f.foreground = false; }};
  for (const auto& block : blockers) {
    EditorState fresh;
    s = fresh;
    f.media_state = 0;
    f.foreground = true;
    block();
    s.PointerSample = -5;
    Hold({'C'});
    f.log.clear();
    // A new loop for each blocker carries no memory of the round before, such as a run it saw. An
    // empty log then also means the pass turned back before DoEvents, which is logged too.
    EditorLoop fresh_loop{s, {f, f, f, f, f, f, f, pointer}};
    fresh_loop.Timer1_Timer();
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(s.PointerSample, -5) << "the pointer is not even tracked";
  }
}

// What is pressed while the song plays is not acted on when it stops: Page Up zoomed, a click
// on the grid painted, once the run was over.
TEST_F(EditorLoopTest, InputDuringARunIsDroppedAtItsEnd) {
  // The starts differ in how the loop meets the run: through passes that idle while media_state is
  // 2, through its own Play command, or through ticks that arrive inside a pass already under way.
  enum class Start { kPlayButton, kSpaceInAPass, kPlayClickTakenBeforeAPass };
  for (Start start :
       {Start::kPlayButton, Start::kSpaceInAPass, Start::kPlayClickTakenBeforeAPass}) {
    SCOPED_TRACE(static_cast<int>(start));
    s.ViewStart = 0;
    s.ViewSpan = 705600;
    f.log.clear();
    // DiscardInput leaves only Shift of all this. Both latches go and so does the held left
    // button, so the next pass reads no key or button.
    const auto press_during_run = [&] {
      f.latched = {kPageUp, 1};
      f.held = {kShift, 1};  // a button still held as it ends; Shift too
    };
    if (start == Start::kPlayButton) {
      // The run plays from the window's loop; the editor's passes idle meanwhile.
      f.media_state = 2;
      loop.Timer1_Timer();
      press_during_run();
      loop.Timer1_Timer();
      f.media_state = 0;
    } else if (start == Start::kSpaceInAPass) {
      f.latched = {32};
      f.on_play = press_during_run;
      loop.Timer1_Timer();  // plays the whole run
      f.on_play = nullptr;
    } else {
      // The click on Play waits in the queue as a tick comes; the tick takes it first, and the
      // whole run plays inside, its own ticks dropped.
      f.on_do_events = [&] {
        f.on_do_events = nullptr;
        f.media_state = 2;
        loop.Timer1_Timer();
        press_during_run();
        loop.Timer1_Timer();
        f.media_state = 0;
      };
      loop.Timer1_Timer();
    }
    loop.Timer1_Timer();
    EXPECT_EQ(s.ViewSpan, 705600) << "Page Up acted after the run";
    EXPECT_EQ(s.MouseButton, 0) << "the click reached the tool after the run";
    EXPECT_TRUE(s.ShiftDown) << "a modifier still held stays held";
    EXPECT_TRUE(f.Logged("DiscardInput"));
    // Input after the run acts as ever.
    f.latched = {kPageUp};
    loop.Timer1_Timer();
    EXPECT_LT(s.ViewSpan, 705600);
    f.held.clear();
  }
}

TEST_F(EditorLoopTest, ChannelBarRepaintsOnlyWhenTheHoverRowChanges) {
  loop.Timer1_Timer();
  loop.Timer1_Timer();
  EXPECT_EQ(f.Count("RefreshChannelButtons"), 1);
  // The pointer goes from 20 to 32 pixels into the grid, which is 300 to 480 twips: one row down,
  // clear of the border at 450.
  f.cursor.y += 12;  // next row: 150 twips = 10 px
  loop.Timer1_Timer();
  EXPECT_EQ(f.Count("RefreshChannelButtons"), 2);
  EXPECT_EQ(s.ChannelBarHoverRow, s.PointerRow);
}

TEST_F(EditorLoopTest, ToolStepThatEndsThePassDrawsNoCursor) {
  // A step that returns true ends the pass before the cursor is drawn, so DrawnPointerSample keeps
  // its initial 0.
  f.step_ends_pass = true;
  loop.Timer1_Timer();
  EXPECT_EQ(s.DrawnPointerSample, 0);
  EXPECT_EQ(f.display.image(), f.display_back.image());
  f.step_ends_pass = false;
  loop.Timer1_Timer();
  EXPECT_EQ(s.DrawnPointerSample, s.PointerSample);
}

// --- Nesting ----------------------------------------------------------------------------------

TEST_F(EditorLoopTest, TickInsideAPassIsDroppedButNamedNestedPassesRun) {
  int steps = 0;
  f.on_tool_step = [&] {
    ++steps;
    if (steps == 1) loop.Timer1_Timer();  // a tick delivered by DoEvents inside the step
  };
  loop.Timer1_Timer();
  EXPECT_EQ(steps, 1);

  steps = 0;
  // RunPassNow, unlike a tick, does run inside the pass, and it calls this same hook again.
  // Without the check for the first step, that would recurse without end.
  f.on_tool_step = [&] {
    ++steps;
    if (steps == 1) loop.RunPassNow();  // the light-drawing machine's own pass
  };
  loop.Timer1_Timer();
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(loop.InPass());
}

TEST_F(EditorLoopTest, AFailingPassReportsAndTheNextTickRunsAgain) {
  int steps = 0;
  f.on_tool_step = [&] {
    // The error must not leave Timer1_Timer, and the pass must still be marked as over. If the
    // mark stayed, the next tick would be dropped like a nested one and steps would remain 1.
    if (++steps == 1) throw velkin::VelkinError(9, "test", "Subscript out of range");
  };
  modErrorHandler::SetErrorMode(5);  // log only
  loop.Timer1_Timer();
  EXPECT_FALSE(loop.InPass());
  loop.Timer1_Timer();
  EXPECT_EQ(steps, 2);
  modErrorHandler::SetErrorMode(0);
}

// --- Other commands ------------------------------------------------------------------------

struct AudioCase {
  int32_t mode;
  const char* note;
  int32_t want;
  const char* legend_note;  // what the grid's legend names afterwards
};

// From mode 1 the next mode depends on the note: a blank one leads back to 0, a real one leads to
// 2 and is copied to the legend. Comparing the whole log also fixes the order, with the keys
// released before the redraw.
TEST_F(EditorLoopTest, ShiftACyclesTheAudioDisplay) {
  const AudioCase cases[] = {{0, "", 1, "G2   "},
                             {1, "     ", 0, "G2   "},
                             {1, " C#4 ", 2, " C#4 "},
                             {2, "C#4", 0, "G2   "}};
  for (const auto& c : cases) {
    s.AudioDisplayMode = c.mode;
    s.CurrentMusicNote = "G2   ";
    f.note_name = c.note;
    s.ShiftDown = true;
    f.log.clear();
    EXPECT_EQ(loop.KeyCommand('A'), 0);
    EXPECT_EQ(s.AudioDisplayMode, c.want) << c.mode << " '" << c.note << "'";
    EXPECT_EQ(s.CurrentMusicNote, c.legend_note) << c.mode << " '" << c.note << "'";
    EXPECT_EQ(f.log, (std::vector<std::string>{"WaitKeysReleased no-shift", "RefreshGrid -1"}));
  }
  s.ShiftDown = false;
  EXPECT_EQ(loop.KeyCommand('A'), 200);
  EXPECT_TRUE(f.Logged("AudioView"));
}

TEST_F(EditorLoopTest, DEntersOrLeavesLightDrawing) {
  s.ContextChannel = 7;
  // Set by hand because no poll runs here; D acts only on a new press.
  s.PressedKeyAnew = true;
  EXPECT_EQ(loop.KeyCommand('D'), 200);
  EXPECT_EQ(s.ContextChannel, 1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"WaitKeysReleased shift", "EnterDrawing"}));
  f.drawing_active = true;
  f.log.clear();
  EXPECT_EQ(loop.KeyCommand('D'), 200);
  EXPECT_EQ(f.log, (std::vector<std::string>{"WaitKeysReleased shift", "LeaveDrawing"}));
  s.ToolMode = 1;
  EXPECT_FALSE(loop.KeyCommand('D').has_value());
}

TEST_F(EditorLoopTest, ShiftSpaceLoopsThenPlays) {
  s.ShiftDown = true;
  EXPECT_EQ(loop.KeyCommand(32), 0);
  EXPECT_EQ(s.LoopPlayback, -1);
  // The order matters: the loop picture is shown before Play, and input is dropped only after Play
  // returns, since the whole run may happen inside that call.
  EXPECT_EQ(f.log, (std::vector<std::string>{"ShowLoopPicture", "Play", "DiscardInput"}));
}

TEST_F(EditorLoopTest, TabCyclesAFilledToolCycle) {
  s.ToolCycle[0] = 3;
  s.ToolCycle[1] = 5;
  s.ToolCycle[2] = 9;
  s.ToolCycleCount = 3;
  // The fake only logs a selection, so this hook has to move CurrentTool. The cycle 3, 5, 9 wraps
  // both ways: Tab from 9 gives 3, and Shift+Tab from 3 gives 9. The 9 passed to KeyCommand is the
  // code of the Tab key, not the tool.
  f.on_tool_select = [&](int32_t t) { s.CurrentTool = t; };
  s.CurrentTool = 9;
  EXPECT_EQ(loop.KeyCommand(9), 200);
  EXPECT_EQ(s.CurrentTool, 3);
  s.ShiftDown = true;
  loop.KeyCommand(9);
  EXPECT_EQ(s.CurrentTool, 9);
  s.ShiftDown = false;
  s.CurrentTool = 0;  // none yet: the first entry is selected, then the next
  loop.KeyCommand(9);
  EXPECT_EQ(s.CurrentTool, 5);
  s.CurrentTool = 33;  // not in the cycle
  EXPECT_FALSE(loop.KeyCommand(9).has_value());
}

TEST_F(EditorLoopTest, SmallTimersResetTheirFlags) {
  s.ToolMode = 1;
  s.bIgnoreZKey = true;
  loop.tmrResetToolMode_Timer();
  loop.tmrIgnoreZKey_Timer();
  EXPECT_EQ(s.ToolMode, 0);
  EXPECT_FALSE(s.bIgnoreZKey);
}

}  // namespace
}  // namespace vavoviruv
