/*
 * These tests drive the paste, shift timing, waveform copy and split dialogs without the real
 * editor. A test fills a document or a parameter set, loads a form from the fixture's context,
 * sets its controls and raises a button's Click or types a key. It then checks what came out: the
 * document's marks and events, the number of undo snapshots, the edit counter, the splits recorded
 * by the fake tools or the stored parameters. Cancel paths and refused input are held to the
 * opposite, that nothing was stored, cut or counted as an edit.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/typed_key.h"
#include "tests/vavoviruv/event_dialogs/event_fakes.h"
#include "vavoviruv/common/settings_store.h"
#include "vavoviruv/event_dialogs/frm_paste.h"
#include "vavoviruv/event_dialogs/frm_shift_timing.h"
#include "vavoviruv/event_dialogs/frm_split_cells.h"
#include "vavoviruv/event_dialogs/frm_wav_copy.h"

namespace vavoviruv::events {
namespace {

using testing::AddEvent;
using testing::FakeHost;
using testing::FakeTools;
using testing::Marks;
using testing::Tables;

// Member order matters here, because tools and undo are built from host and state, which must
// therefore be declared first. Forms made from Context() work on the same state and tools, so a
// test may still change the selection after Load and read the results from the fixture.
struct Fixture {
  FakeHost host;
  EditorState state;
  FakeTools tools{host, state};
  velkin::forms::ScriptedDialogService dialogs;
  modUndo undo{state, host};
  EventDialogContext Context() { return {state, host, tools, dialogs, nullptr}; }
};

// --- Paste options --------------------------------------------------------------------------

TEST(PasteDialogTest, OffersThePreviousStylesAndFallsBackWithoutSelection) {
  Fixture x;
  modClipboard clip(x.state, x.host, x.tools, x.undo, x.dialogs);
  clip.LastPasteStyle = kPasteStretch;
  clip.LastDeleteStyle = kReplaceOnly;
  frmPaste form(x.Context(), clip);
  form.Load();
  // With nothing selected, option 3 is disabled, so the remembered stretch style cannot stay
  // chosen and option 1 takes its place. The delete style does not depend on the selection and is
  // kept as remembered.
  EXPECT_FALSE(form.optPasteOptions(3).Enabled());
  EXPECT_TRUE(form.optPasteOptions(1).Value());
  EXPECT_EQ(form.PasteStyle(), 1);
  ASSERT_EQ(form.cboDeleteStyle.ListCount(), 2);
  EXPECT_EQ(form.cboDeleteStyle.List(0), "Traditional (delete before paste)");
  EXPECT_EQ(form.cboDeleteStyle.ItemData(1), 1);
  EXPECT_EQ(form.DeleteStyle(), kReplaceOnly);
  form.Unload();  // the close box pastes nothing
  EXPECT_EQ(x.undo.UndoCount(), 0);
}

// Channel A's one event copied, and channel B at sample 1000 selected to paste on.
void CopyAOverB(Fixture& x, modClipboard& clip) {
  // The selection is used twice, so the order is fixed: first it covers row 1 in the cell at 100
  // for the copy, then it moves to row 2 at 1000 as the paste target. Start and end are equal both
  // times, which selects a single cell.
  auto& f = *x.host.file;
  for (int32_t s : {0, 100, 200, 1000, 2000}) f.Timeline()->Add(s);
  f.Channels()->Add(1, 1, 1, "A", 1);
  f.Channels()->Add(1, 1, 2, "B", 2);
  AddEvent(f, 1, 1, 1, 100, 33, 10, 10);
  x.state.GridSelection = {100, 1, 100, 1, true, 0, 0};
  clip.CopySelection();
  x.state.GridSelection = {1000, 2, 1000, 2, true, 0, 0};
}

TEST(PasteDialogTest, ContinuePastesAndRemembersTheStyles) {
  Fixture x;
  auto& f = *x.host.file;
  modClipboard clip(x.state, x.host, x.tools, x.undo, x.dialogs);
  CopyAOverB(x, clip);
  frmPaste form(x.Context(), clip);
  form.Load();
  EXPECT_TRUE(form.optPasteOptions(3).Enabled());
  form.optPasteOptions(2).set_Value(true);
  form.cmdContinue.Click.Raise();
  EXPECT_EQ(clip.LastPasteStyle, 2);
  // The delete style list was not touched, so its starting entry, 0, is what gets remembered.
  EXPECT_EQ(clip.LastDeleteStyle, 0);
  // The copied event stood at 100 on channel A and lands on B at the selected sample, 1000.
  EXPECT_EQ(testing::EventsOf(f, 1, 1, 2).front().sample, 1000);
  EXPECT_EQ(x.undo.UndoCount(), 1);
}

// Return is Continue, from the options as from the list; Esc pastes nothing, as the close box.
TEST(PasteDialogTest, ReturnContinuesAndEscPastesNothing) {
  struct Case {
    const char* name;
    Qt::Key key;
    bool on_list;  // else on an option
    int32_t pasted;
  } cases[] = {{"Return on an option", Qt::Key_Return, false, 1},
               {"Enter on the list", Qt::Key_Enter, true, 1},
               {"Esc", Qt::Key_Escape, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture x;
    modClipboard clip(x.state, x.host, x.tools, x.undo, x.dialogs);
    CopyAOverB(x, clip);
    frmPaste form(x.Context(), clip);
    form.Show();
    // The keys go to real widgets, so the window must be on screen before typing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.widget()));
    QWidget* to = c.on_list ? form.cboDeleteStyle.widget() : form.optPasteOptions(2).widget();
    velkin::test::TypeKey(to, c.key);
    // Both outcomes close the dialog, so only the undo count tells a paste from a cancel.
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(x.undo.UndoCount(), c.pasted);
  }
}

// --- Shift timing ---------------------------------------------------------------------------

TEST(ShiftDialogTest, AmountBoxRefusesWhatIsNoAmount) {
  Fixture x;
  frmShiftTiming form(x.Context(), x.undo);
  form.Load();
  // An empty amount counts as no amount, so Continue starts disabled.
  EXPECT_FALSE(form.cmdContinue.Enabled());
  EXPECT_EQ(form.cboDirection.List(0), "Earlier");
  form.txtShiftAmount.set_Text("12345");
  EXPECT_TRUE(form.cmdContinue.Enabled());
  // The handler takes the key by reference and sets it to 0 to swallow it. Here '6' would be a
  // sixth digit after "12345".
  int16_t key = '6';
  form.txtShiftAmount_KeyPress(key);
  EXPECT_EQ(key, 0);
  // Text set as a whole does not pass the key filter, so the change of text itself has to disable
  // Continue.
  form.txtShiftAmount.set_Text("12a");  // pasted
  EXPECT_FALSE(form.cmdContinue.Enabled());
  // Calling the handler directly goes past the disabled button. It must check the amount itself
  // and leave before taking an undo snapshot.
  form.cmdContinue_Click();
  EXPECT_EQ(x.undo.UndoCount(), 0);
}

// Marks at 0, 500 and the end, and one event at 500 on channel 1/1/1.
VelkinData3::File& OneEventShow(Fixture& x) {
  // The returned reference belongs to the fixture's host and is valid only while that fixture
  // keeps this file.
  auto& f = *x.host.file;
  f.Length = 10000;
  for (int32_t s : {0, 500, 10000}) f.Timeline()->Add(s);
  f.Channels()->Add(1, 1, 1, "A", 1);
  AddEvent(f, 1, 1, 1, 500, 34, 1, 240);
  return f;
}

TEST(ShiftDialogTest, ShiftIsAnEditThatUndoRestores) {
  Fixture x;
  auto& f = OneEventShow(x);
  const std::string before = Tables(f);
  frmShiftTiming form(x.Context(), x.undo);
  form.Load();
  x.state.GridSelection = {441, 1, 10000, 1, true, 441, 1};
  form.txtShiftAmount.set_Text("5");
  form.cboDirection.set_ListIndex(1);  // Later
  // "5" with Later is a shift of 441 samples: the event goes from 500 to 941, while the end mark
  // stays at 10000.
  form.cmdContinue.Click.Raise();
  EXPECT_FALSE(x.state.GridSelection.Active) << "no band left over the old samples";
  // The mark at 0 moves too; a new one at 0 is added.
  EXPECT_EQ(Marks(f), (std::vector<int32_t>{0, 441, 941, 10000}));
  EXPECT_EQ(testing::EventsOf(f, 1, 1, 1).front().sample, 941);
  EXPECT_EQ(x.tools.fixes, 1);
  // ShiftDocument leaves AutoRefresh off for its caller, so true here means the dialog finished
  // that work.
  EXPECT_TRUE(f.AutoRefresh);
  EXPECT_EQ(x.state.EditCounter, 1);
  x.undo.Undo();
  EXPECT_EQ(Tables(f), before);
}

// Escape leaves the dialog unchanged, whichever control has the focus.
TEST(ShiftDialogTest, EscapeClosesWithoutShifting) {
  for (int focus = 0; focus < 3; ++focus) {
    SCOPED_TRACE(focus);
    Fixture x;
    auto& f = OneEventShow(x);
    const std::string before = Tables(f);
    frmShiftTiming form(x.Context(), x.undo);
    form.Show();
    // Being exposed is not enough here: setFocus gives a control the keyboard focus only in the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));
    // A valid amount enables Continue, which could not take the focus while disabled. It also
    // means that a shift started by mistake would show in the tables.
    form.txtShiftAmount.set_Text("5");
    QWidget* target[] = {form.txtShiftAmount.widget(), form.cboDirection.widget(),
                         form.cmdContinue.widget()};
    target[focus]->setFocus();
    QTest::keyClick(target[focus], Qt::Key_Escape);
    EXPECT_FALSE(form.Loaded());
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(Tables(f), before);
    EXPECT_EQ(x.undo.UndoCount(), 0);
    EXPECT_EQ(x.state.EditCounter, 0);
  }
}

// --- Waveform copy --------------------------------------------------------------------------

struct WavFixture : Fixture {
  // The form is declared last and so destroyed first, while the parameters and the counter that
  // its save callback writes to still exist.
  AppParameters params;
  int saves = 0;
  std::unique_ptr<frmWAVCopy> form;
  void Open() {
    // On a second Open the new dialog is built and assigned before the old one is destroyed, and
    // it reads params as they are at that moment.
    form = std::make_unique<frmWAVCopy>(Context(), params, [this] { ++saves; });
    form->Load();
  }
};

TEST(WavCopyDialogTest, ShortAndLongForm) {
  struct Case {
    int32_t gate, gain;
    double gamma;
    bool long_form;
  };
  // The first row holds the neutral values -96, 0 and 1.0, which give the short form. Each later
  // row changes just one of them, and that alone must bring up the advanced frame and the greater
  // height.
  const Case cases[] = {{-96, 0, 1.0, false}, {-96, 1, 1.0, true}, {-90, 0, 1.0, true},
                        {-96, 0, 0.9, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gain);
    WavFixture x;
    x.params.WavCopyGate = c.gate;
    x.params.WavCopyGain = c.gain;
    x.params.WavCopyGamma = c.gamma;
    x.Open();
    EXPECT_EQ(x.form->LongForm(), c.long_form);
    EXPECT_EQ(x.form->frmAdvanced.Visible(), c.long_form);
    EXPECT_EQ(x.form->Height(), c.long_form ? frmWAVCopy::kLongHeight : frmWAVCopy::kShortHeight);
  }
}

TEST(WavCopyDialogTest, ReadoutsAndRestoreDefaults) {
  WavFixture x;
  x.params.WavCopyFPS = 12;
  x.params.WavCopyRenderStyle = 1;
  x.params.WavCopyGate = -30;
  x.params.WavCopyGain = 12;
  x.params.WavCopyGamma = 0.5;
  x.Open();
  EXPECT_EQ(x.form->lblFPS.Caption(), "12 FPS");
  EXPECT_EQ(x.form->lblGate.Caption(), "-30 dB");
  EXPECT_EQ(x.form->lblGain.Caption(), "12 dB");
  EXPECT_EQ(x.form->lblGamma.Caption(), "0.5");
  x.form->cmdRestore.Click.Raise();
  EXPECT_EQ(x.form->lblGamma.Caption(), "1");
  EXPECT_EQ(x.params.WavCopyFPS, 12);  // nothing stored before Done
  x.form->cboDone.Click.Raise();
  EXPECT_EQ(x.params.WavCopyFPS, 30);
  EXPECT_EQ(x.params.WavCopyRenderStyle, 1);
  EXPECT_EQ(x.params.WavCopyGate, -96);
  EXPECT_EQ(x.params.WavCopyGain, 0);
  EXPECT_EQ(x.params.WavCopyGamma, 1.0);
  EXPECT_EQ(x.saves, 1);
}

TEST(WavCopyDialogTest, CloseBoxKeepsNothingAndOddValuesPassThrough) {
  {
    WavFixture x;
    x.Open();
    // Restore and the slider change only the controls. Unloading without Done drops both changes,
    // so params still equal a default-constructed set.
    x.form->cmdRestore_Click();
    x.form->sldFPS->set_Value(50);
    x.form->Unload();
    EXPECT_EQ(x.params.WavCopyFPS, AppParameters{}.WavCopyFPS);
    EXPECT_EQ(x.saves, 0);
  }
  {
    WavFixture x;
    x.params.WavCopyRenderStyle = 7;
    x.params.WavCopyFPS = 90;
    x.Open();
    // Style 7 matches no list entry, so nothing is selected, and Done must write back the 7 it was
    // given instead of the index -1.
    EXPECT_EQ(x.form->cboRenderStyle.ListIndex(), -1);
    x.form->cboDone.Click.Raise();
    EXPECT_EQ(x.params.WavCopyRenderStyle, 7);
    EXPECT_EQ(x.params.WavCopyFPS, 90);
  }
}

TEST(WavCopyDialogTest, EveryGammaSurvivesTheSettingsFile) {
  for (int32_t tenths = 1; tenths <= 19; ++tenths) {
    SCOPED_TRACE(tenths);
    WavFixture x;
    x.Open();
    // The slider counts in tenths, so 1 to 19 stand for gammas 0.1 to 1.9.
    x.form->sldGamma->set_Value(tenths);
    x.form->cboDone.Click.Raise();
    const auto rs = modParameters::BuildParameters(x.params, nullptr);
    AppParameters back;
    std::vector<modParameters::NetworkPortSetting> networks;
    modParameters::ReadParameters(rs, back, networks);
    // The comparison is exact on purpose: a gamma that lost precision on its way through the
    // recordset, such as 0.3 kept in single precision, would not give 3 again.
    EXPECT_EQ(back.WavCopyGamma * 10, tenths);
    // And the dialog shows it again as stored.
    x.params = back;
    x.Open();
    EXPECT_EQ(x.form->sldGamma->Value(), tenths);
  }
}

// --- Split cells ----------------------------------------------------------------------------

TEST(SplitDialogTest, FirstOpeningDefaultsAndTheRememberedRequest) {
  Fixture x;
  SplitRequests requests;
  for (int32_t s : {0, 1000, 2000}) x.host.file->Timeline()->Add(s);
  {
    // The first form lives in its own scope, so the second can learn the earlier choice only from
    // requests.
    frmSplitCells form(x.Context(), requests, x.undo);
    form.Load();
    EXPECT_TRUE(form.cboDivisionOptions(1).Value());
    EXPECT_EQ(form.cboEntireDivision.Text(), "2");
    EXPECT_EQ(form.txtDivideInterval(0).Text(), "100");
    EXPECT_EQ(form.txtDivideInterval(1).Text(), "100");
    EXPECT_EQ(form.cboLogBase.Text(), "10");
    EXPECT_FALSE(form.txtDivideInterval(1).Enabled());
    x.state.GridSelection = {0, 1, 0, 1, true, 0, 0};
    form.cboDivisionOptions(4).set_Value(true);
    form.txtDivideInterval(1).set_Text("250");
    form.cmdDone.Click.Raise();
  }
  // The selection starts and ends at 0, so the 1000 comes from the next mark on the timeline.
  // Option 4 takes its 250 from interval box 1.
  const SplitRequest expect{0, 1000, 4, 250, 0};
  EXPECT_EQ(requests.remembered, expect);
  ASSERT_EQ(x.tools.splits.size(), 1u);
  EXPECT_EQ(x.tools.splits[0], expect);
  frmSplitCells again(x.Context(), requests, x.undo);
  again.Load();
  EXPECT_TRUE(again.cboDivisionOptions(4).Value());
  EXPECT_EQ(again.txtDivideInterval(1).Text(), "250");
  // Only the interval of the chosen option is remembered, so the other box shows its default
  // again.
  EXPECT_EQ(again.txtDivideInterval(0).Text(), "100");
  EXPECT_EQ(again.SplitType(), 4);
}

TEST(SplitDialogTest, MessagesOnlyForTheirOwnOption) {
  struct Case {
    int32_t option;
    const char* interval0;
    const char* interval1;
    int32_t style_index;  // of the log style list
    const char* divisions;
    const char* message;  // nullptr: accepted
  };
  // Option 3 looks only at the first interval and option 4 only at the second, so a zero in the
  // other box is accepted. Option 5 ignores both, but refuses log styles 2 and 3 when there are
  // just two divisions; with three, style 2 passes.
  const Case cases[] = {
      {3, "0", "100", 0, "2", kNoIntervalMessage}, {3, "", "100", 0, "2", kNoIntervalMessage},
      {4, "0", "100", 0, "2", nullptr},            {4, "100", "0", 0, "2", kNoIntervalMessage},
      {5, "0", "0", 2, "2", kLogStyleMessage},     {5, "0", "0", 3, "2", kLogStyleMessage},
      {5, "0", "0", 2, "3", nullptr},              {5, "0", "0", 0, "2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.option << " " << c.style_index << " " << c.divisions);
    Fixture x;
    SplitRequests requests;
    for (int32_t s : {0, 1000}) x.host.file->Timeline()->Add(s);
    x.state.GridSelection = {0, 1, 0, 1, true, 0, 0};
    frmSplitCells form(x.Context(), requests, x.undo);
    form.Load();
    form.txtDivideInterval(0).set_Text(c.interval0);
    form.txtDivideInterval(1).set_Text(c.interval1);
    form.cboLogDirection.set_ListIndex(c.style_index);
    // The entry is searched by its text, because a list position is not the number of divisions it
    // shows.
    for (int32_t i = 0; i < form.cboLogDivisions.ListCount(); ++i) {
      if (form.cboLogDivisions.List(i) == c.divisions) form.cboLogDivisions.set_ListIndex(i);
    }
    form.cboDivisionOptions(c.option).set_Value(true);
    // The answer must be queued before the click, since the message box is asked inside
    // cmdDone_Click.
    if (c.message) x.dialogs.AnswerMsgBox(vbOK);
    form.cmdDone_Click();
    if (c.message) {
      ASSERT_EQ(x.dialogs.asked().size(), 1u);
      EXPECT_EQ(x.dialogs.asked()[0].text, c.message);
      // A refusal leaves the dialog open for correction and hands no split to the tools.
      EXPECT_TRUE(form.Loaded());
      EXPECT_TRUE(x.tools.splits.empty());
    } else {
      EXPECT_TRUE(x.dialogs.asked().empty());
      EXPECT_EQ(x.tools.splits.size(), 1u);
    }
  }
}

TEST(SplitDialogTest, OneCellIntoFourAndOneUndo) {
  Fixture x;
  SplitRequests requests;
  for (int32_t s : {0, 1000, 2000}) x.host.file->Timeline()->Add(s);
  const std::string before = Tables(*x.host.file);
  x.state.GridSelection = {1000, 1, 1000, 1, true, 0, 0};
  frmSplitCells form(x.Context(), requests, x.undo);
  form.Load();
  form.cboEntireDivision.set_ListIndex(2);  // 4
  form.cmdDone.Click.Raise();
  // The cell at 1000 runs to the mark at 2000, so four parts are 250 samples each and add marks at
  // 1250, 1500 and 1750.
  EXPECT_EQ(Marks(*x.host.file), (std::vector<int32_t>{0, 1000, 1250, 1500, 1750, 2000}));
  EXPECT_EQ(x.state.EditCounter, 1);
  x.undo.Undo();
  EXPECT_EQ(Tables(*x.host.file), before);
}

TEST(SplitDialogTest, NoSelectionStoresNothing) {
  Fixture x;
  SplitRequests requests;
  frmSplitCells form(x.Context(), requests, x.undo);
  form.Load();
  form.cmdDone.Click.Raise();
  // Without a selection Done must stop before remembering the request, or the next opening would
  // offer one that was never carried out.
  EXPECT_EQ(requests.remembered, SplitRequest{});
  EXPECT_TRUE(x.tools.splits.empty());
  EXPECT_EQ(x.undo.UndoCount(), 0);
}

}  // namespace
}  // namespace vavoviruv::events
