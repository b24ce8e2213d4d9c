// The schedule item editor as a person meets it in the scheduler's window: a list entry that
// went missing or cannot be played, the status after Save, and typing over a date.

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/app/app_paths.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "scheduler/frm_main.h"
#include "tests/support/typed_key.h"
#include "tests/scheduler/editor_window_fixture.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using test::WhenEditorShown;

// Each case saves twice in one editor session: the first save must be refused because of the
// second list entry, and the second must succeed once that entry is deleted. The store is read
// afterwards to see what was really written.
TEST(ItemEditorWindow, SaveWithABadEntryNamesItAndKeepsTheEditAndTheProgram) {
  struct Case {
    const char* what;
    // Run on the second sequence's path after the list is stored, so the stored list still names
    // it.
    std::function<void(const fs::path&)> spoil;
    // The words that must directly follow the quoted path in the message box.
    const char* says;
  } cases[] = {
      {"deleted", [](const fs::path& p) { fs::remove(p); }, "could not be found"},
      {"undecodable", [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << "garbage"; },
       "can not be played"},
  };
  for (const Case& c : cases) {
    auto dialogs = std::make_shared<forms::ScriptedDialogService>();
    forms::ScopedDialogService scope(dialogs);
    const fs::path home = app::ProgramFolder();
    // Items left by an earlier case or test would break the count of one item below.
    fs::remove_all(home / "Shows");
    const fs::path songs = home / "Songs";
    fs::remove_all(songs);
    fs::create_directories(songs);
    const std::string a = test::SilentSequence(songs, "Jingle"),
                      b = test::SilentSequence(songs, "Carol");

    frmMain f(StartOptions{});
    f.Show();
    const ScheduleItem it = test::EveryDay("20261101180000", "Tree", sys_days{year{2026} / 11 / 1},
                                           sys_days{year{2026} / 12 / 31}, 18 * 60, 23 * 60);
    f.Store().Put(it);
    f.Store().SaveList(it.key, {a, b});
    c.spoil(b);

    // These stay false if the editor never opens, since WhenEditorShown then skips the steps; the
    // checks after OpenItem catch that.
    bool stayed = false, mended = false;
    std::string start_date;
    // Queued before OpenItem, because the modal editor holds that call until it closes and the
    // steps have to run inside it.
    WhenEditorShown(f, [&](frmScheduleItem& e) {
      e.txtShowName.set_Text("Tree at night");
      // Gives the status label a text, so that finding it empty at the end shows Save cleared it.
      f.SetStatus("Scheduler Running");
      // The answer has to be waiting before the click, as the box is raised and answered within
      // it.
      dialogs->AnswerMsgBox(forms::vbOK);
      e.cmdSave.set_Value(true);
      stayed = f.OpenEditor() == &e;
      EXPECT_EQ(e.lstSequences.ListIndex(), 1) << c.what;  // the bad entry is selected
      EXPECT_EQ(e.txtShowName.Text(), "Tree at night") << c.what;
      EXPECT_TRUE(e.widget()->isEnabled()) << c.what;
      // Ctrl+A selects the whole date, so typing replaces it.
      QTest::keyClick(e.dtStartDate.widget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(e.dtStartDate.widget(), "11/5/2026");
      start_date = e.dtStartDate.Text();
      // Deletes the entry the refused save left selected, so nothing is selected here first.
      e.cmdDeleteSequence.set_Value(true);
      e.cmdSave.set_Value(true);
      mended = !e.Visible();
    });
    f.OpenItem(it.key);
    EXPECT_TRUE(stayed) << c.what;
    // One box for two saves: the second save raised none.
    ASSERT_EQ(dialogs->asked().size(), 1u) << c.what;
    const std::string& told = dialogs->asked()[0].text;
    // The message counts from 1, so list index 1 is "Sequence 2". Comparing rfind from position 0
    // with 0 checks only how the text begins.
    EXPECT_EQ(told.rfind("Sequence 2 of the loop list, '" + b + "', " + c.says, 0), 0u) << told;
    EXPECT_EQ(start_date, "11/5/2026") << c.what;
    EXPECT_TRUE(mended) << c.what;
    ASSERT_EQ(f.Store().Items().size(), 1u);
    EXPECT_EQ(f.Store().Items()[0].show_name, "Tree at night");
    EXPECT_EQ(f.Store().Items()[0].start_date, sys_days{year{2026} / 11 / 5});
    EXPECT_EQ(f.Store().LoadList(it.key), std::vector<std::string>{a});
    // Save clears both labels, the media check's "Extracting Audio..." too.
    EXPECT_EQ(f.lblStatus.Caption(), "") << c.what;
    EXPECT_EQ(f.lblSubStatus.Caption(), "") << c.what;
    f.Unload();
  }
}

// Esc is Cancel, even in a date box that reads its own keys: the item stays as it was.
TEST(ItemEditorWindow, EscIsCancel) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  const fs::path home = app::ProgramFolder();
  fs::remove_all(home / "Shows");
  frmMain f(StartOptions{});
  f.Show();
  const ScheduleItem it = test::EveryDay("20261101180000", "Tree", sys_days{year{2026} / 11 / 1},
                                         sys_days{year{2026} / 12 / 31}, 18 * 60, 23 * 60);
  f.Store().Put(it);
  bool closed = false;
  WhenEditorShown(f, [&](frmScheduleItem& e) {
    // An unsaved edit, so an Esc that saved would show up as a changed name in the store.
    e.txtShowName.set_Text("Tree at night");
    velkin::test::TypeKey(e.dtStartDate.widget(), Qt::Key_Escape);
    // Either unloading or hiding the editor counts as closed.
    closed = f.OpenEditor() != &e || !e.Visible();
  });
  f.OpenItem(it.key);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(dialogs->asked().empty());
  ASSERT_EQ(f.Store().Items().size(), 1u);
  EXPECT_EQ(f.Store().Items()[0].show_name, "Tree");
  f.Unload();
}

}  // namespace
}  // namespace velkin::scheduler
