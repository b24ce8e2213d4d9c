/*
 * Drives the dialog that copies another schedule item's sequence list into the item being edited.
 * A store in a temporary folder holds three items, of which only B2 has a list. The form reads the
 * store, changes the editor, and calls back after a successful copy, so the editor's paths and the
 * callback count show what each click did.
 */
#include "scheduler/frm_another_schedule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPixmap>
#include <filesystem>

#include "platform/base/velkin_error.h"
#include "platform/forms/scripted_dialog_service.h"

namespace velkin::scheduler {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

TEST(AnotherScheduleDialog, DoneTakesTheChosenItemsListAndStaysOpen) {
  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope(dialogs);
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::path(::testing::TempDir()) / ("another_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ScheduleStore store(dir);
  store.Load();
  for (const char* key : {"A1", "B2", "C3"}) {
    ScheduleItem it;
    it.key = key;
    it.show_name = std::string("Show ") + key;
    it.start_date = sys_days{year{2026} / 11 / 1};
    it.end_date = it.start_date;
    it.days.fill(true);
    store.Put(it);
  }
  store.SaveList("B2", {"/s/1.qvs", "/s/2.qvs", "/s/3.qvs", "/s/4.qvs", "/s/5.qvs"});
  // Stands in for reading a title from the file; substr(3) drops "/s/", so "/s/5.qvs" gives "Title
  // of 5.qvs".
  ScheduleItemEditor editor(store, [](const std::string& p) -> std::string {
    if (p == "/s/old.qvs") return "Old";
    return "Title of " + p.substr(3);
  });
  editor.New(sys_days{year{2026} / 11 / 1}, sys_days{year{2026} / 11 / 1}, 0);
  editor.Add("/s/old.qvs");
  int changes = 0;
  frmAnotherSchedule f(store, editor, [&] { ++changes; });
  f.Show();
  EXPECT_EQ(f.Caption(), "Select Schedule");
  ASSERT_EQ(f.lstSchedules.ListCount(), 3);
  EXPECT_EQ(f.lstSchedules.List(1), "B2:  Show B2");

  // Done with nothing chosen, or on an item without a list: nothing happens.
  f.cmdDone_Click();
  // Row 2 is C3, which has no saved list.
  f.lstSchedules.set_ListIndex(2);
  f.cmdDone_Click();
  EXPECT_EQ(editor.Paths(), std::vector<std::string>{"/s/old.qvs"});
  EXPECT_EQ(changes, 0);

  f.lstSchedules.set_ListIndex(1);
  f.cmdDone_Click();
  EXPECT_EQ(changes, 1);
  // Five entries, not six: the copied list replaces the old one.
  ASSERT_EQ(editor.Paths().size(), 5u);
  EXPECT_EQ(editor.Paths()[4], "/s/5.qvs");
  EXPECT_EQ(editor.Titles()[4], "Title of 5.qvs");
  EXPECT_TRUE(f.Visible());
  f.widget()->grab().save("/tmp/scheduler_another_schedule.png");
  f.Unload();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velkin::scheduler
