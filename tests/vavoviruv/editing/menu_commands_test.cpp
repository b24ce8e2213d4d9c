/*
 * Drives the click handlers of MenuCommands and checks which commands they reach, in what order
 * and under what conditions. One FakeMenuTargets object serves five of the interfaces the menu
 * needs and a FakeEditor three more; both append to the same string log, so comparing that log
 * also proves the order of calls across them. Message boxes go to a scripted dialog service, whose
 * answer is queued before the click that opens the box. The engine flag is checked as raw bytes in
 * a file inside the test's own folder.
 */
#include "vavoviruv/editing/menu_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/editing/editing_fakes.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, so a
// flag file that was never written fails the comparison instead of crashing the test.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every command the menus reach, logged by name into the editor fake's log.
class FakeMenuTargets : public DocumentCommands,
                        public EditCommands,
                        public MenuWindows,
                        public OutsidePrograms,
                        public EngineChecks {
 public:
  // Keeps a reference to the log, not a copy, so the vector must outlive this object.
  explicit FakeMenuTargets(std::vector<std::string>& log) : log_(log) {}
  void New() override { log_.push_back("New"); }
  void Open() override { log_.push_back("Open"); }
  void Save() override { log_.push_back("Save"); }
  void SaveAs() override { log_.push_back("SaveAs"); }
  // The index is part of the entry, so a handler that passes on 1 instead of 2 is caught.
  void RunImporter(int32_t i) override { log_.push_back("Importer " + std::to_string(i)); }
  void ImportChannels() override { log_.push_back("ImportChannels"); }
  void Properties() override { log_.push_back("Properties"); }
  void Close() override { log_.push_back("Close"); }
  void Undo() override { log_.push_back("Undo"); }
  void Redo() override { log_.push_back("Redo"); }
  void CopySelection() override { log_.push_back("Copy"); }
  void CutSelection() override { log_.push_back("Cut"); }
  void ShowPaste() override { log_.push_back("Paste"); }
  void ShowShiftTiming() override { log_.push_back("ShiftTiming"); }
  void ShowSplitCells() override { log_.push_back("SplitCells"); }
  void DeleteSelection() override { log_.push_back("DeleteSelection"); }
  void ShowAdapterNetworks() override { log_.push_back("AdapterNetworks"); }
  void ShowComNetworks() override { log_.push_back("ComNetworks"); }
  void ShowPlaybackOptions() override { log_.push_back("PlaybackOptions"); }
  void ShowMonitorAssignment() override { log_.push_back("MonitorAssignment"); }
  void ShowMemorySettings() override { log_.push_back("Memory"); }
  void ShowD2XXRamp() override { log_.push_back("D2XXRamp"); }
  void ShowAbout() override { log_.push_back("About"); }
  void ShowAudioView() override { log_.push_back("AudioView"); }
  void ShowVideoPreview() override { log_.push_back("VideoPreview"); }
  void ShowDataSpy() override { log_.push_back("DataSpy"); }

  // Called from within StartStopper, so a test can look at the disk at the very moment the stopper
  // starts.
  std::function<void()> on_stopper;
  // The callback from the latest start. A test calls it with an exit code to play the end of the
  // program.
  std::function<void(int32_t)> stopper_exit;
  // Joins the arguments into the entry, so a silent start reads "Stopper -silent" and a plain one
  // "Stopper". The callback is stored before the hook runs, so the hook could already use it.
  bool StartStopper(const std::vector<std::string>& args,
                    std::function<void(int32_t)> on_exit) override {
    std::string entry = "Stopper";
    for (const auto& a : args) entry += " " + a;
    log_.push_back(entry);
    stopper_exit = std::move(on_exit);
    if (on_stopper) on_stopper();
    return true;
  }
  bool StartProgram(const std::string& path) override {
    log_.push_back("Start " + path);
    return true;
  }
  bool OpenHelp() override {
    log_.push_back("Help");
    return true;
  }
  void SetEngineChecks(bool d2xx) override { log_.push_back(d2xx ? "Check D2XX" : "Check VCP"); }

 private:
  std::vector<std::string>& log_;
};

// Members are built in the order they are declared: f has to come before t, which refers to f.log,
// and menu has to come last because it is given all the others.
class MenuCommandsTest : public ::testing::Test {
 protected:
  // Named after the running test, so two tests never share a flag file.
  fs::path folder = velkin::test::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  testing::FakeEditor f;
  FakeMenuTargets t{f.log};
  velkin::forms::ScriptedDialogService dialogs;
  EditorState s;
  MenuCommands menu{s, {t, t, t, t, t, f, f, f, dialogs}, folder};
  fs::path flag_file = folder / "ftdinets.dat";
};

TEST_F(MenuCommandsTest, EngineSwitchCreatesTheFlagFileWithTwoBytes) {
  // Starts without the file, so the click has to create it and not just overwrite it.
  fs::remove(flag_file);
  dialogs.AnswerMsgBox(vbOK);
  menu.mnuUseD2XX_Click();
  // Two bytes of 0xFF are -1 as a 16-bit integer, the same value UseD2XXEngine takes for this
  // engine.
  EXPECT_EQ(ReadBytes(flag_file), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(f.log, (std::vector<std::string>{"Check D2XX"}));
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, kD2xxEngineMessage);
}

TEST_F(MenuCommandsTest, VcpStartsTheStopperBeforeWritingAndKeepsTheSerials) {
  std::vector<uint8_t> fixture(300);
  // The pattern runs through all 256 byte values before it repeats, so a tail that is cut, cleared
  // or shifted by a few bytes shows up. The first two bytes then get the D2XX flag, so that the
  // switch to VCP has something to change.
  for (size_t i = 0; i < fixture.size(); ++i) fixture[i] = static_cast<uint8_t>(i * 7 + 1);
  fixture[0] = fixture[1] = 0xFF;
  {
    std::ofstream out(flag_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(fixture.data()), std::streamsize(fixture.size()));
  }
  std::vector<uint8_t> at_stopper;
  // Takes a copy of the file when the stopper starts. It must still equal the fixture, which a
  // flag written too early would break.
  t.on_stopper = [&] { at_stopper = ReadBytes(flag_file); };
  dialogs.AnswerMsgBox(vbOK);
  menu.mnuUseVCP_Click();
  EXPECT_EQ(at_stopper, fixture) << "the stopper starts before the flag is written";
  EXPECT_EQ(f.log, (std::vector<std::string>{"Stopper -silent", "Check VCP"}));
  auto want = fixture;
  // Only the two flag bytes may change; the other 298 must survive the rewrite.
  want[0] = want[1] = 0;
  EXPECT_EQ(ReadBytes(flag_file), want);
  EXPECT_EQ(s.UseD2XXEngine, 0);
  EXPECT_EQ(dialogs.asked().back().text, kVcpEngineMessage);

  // Switches back on the same file, so the tail has to survive a second rewrite too.
  f.log.clear();
  dialogs.AnswerMsgBox(vbOK);
  menu.mnuUseD2XX_Click();
  EXPECT_FALSE(f.Logged("Stopper")) << "the switch to D2XX starts nothing";
  want[0] = want[1] = 0xFF;
  EXPECT_EQ(ReadBytes(flag_file), want);
}

TEST_F(MenuCommandsTest, StopperFromTheMenuReportsOnlyASuccessfulRun) {
  menu.mnuQuellport_Click();
  EXPECT_EQ(f.log, (std::vector<std::string>{"Stopper"}));
  ASSERT_TRUE(t.stopper_exit);
  // A non-zero exit code must stay silent. It is tried first, while no box has been asked for, so
  // that an empty list proves it.
  t.stopper_exit(1);
  EXPECT_TRUE(dialogs.asked().empty());
  dialogs.AnswerMsgBox(vbOK);
  t.stopper_exit(0);
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].text, kStopperMessage);
}

TEST_F(MenuCommandsTest, DocumentCommandsWaitWhileAFileOperationRuns) {
  // Pairs each click with the entry it must leave. Refresh is logged by the editor fake, the
  // others by FakeMenuTargets.
  const std::vector<std::pair<std::function<void()>, std::string>> items = {
      {[&] { menu.mnuNew_Click(); }, "New"},
      {[&] { menu.mnuOpen_Click(); }, "Open"},
      {[&] { menu.mnuSave_Click(); }, "Save"},
      {[&] { menu.mnuSaveAs_Click(); }, "SaveAs"},
      {[&] { menu.mnuImporterPlugins_Click(2); }, "Importer 2"},
      {[&] { menu.mnuImportChannels_Click(); }, "ImportChannels"},
      {[&] { menu.mnuProperties_Click(); }, "Properties"},
      {[&] { menu.mnuExit_Click(); }, "Close"},
      {[&] { menu.mnuUndo_Click(); }, "Undo"},
      {[&] { menu.mnuRedo_Click(); }, "Redo"},
      {[&] { menu.mnuCut_Click(); }, "Cut"},
      {[&] { menu.mnuPaste_Click(); }, "Paste"},
      {[&] { menu.mnuShiftTiming_Click(); }, "ShiftTiming"},
      {[&] { menu.mnuSplitCells_Click(); }, "SplitCells"},
      {[&] { menu.mnuRefresh_Click(); }, "RefreshGrid -1"},
  };
  for (const auto& [click, target] : items) {
    SCOPED_TRACE(target);
    // The blocked click comes first and the same click is repeated once the flag is clear, which
    // shows that the flag held it back and not a handler that does nothing.
    s.FileBusy = true;
    f.log.clear();
    click();
    EXPECT_TRUE(f.log.empty());
    s.FileBusy = false;
    click();
    EXPECT_TRUE(f.Logged(target));
  }
  // Copying changes nothing, so it works during a save.
  s.FileBusy = true;
  menu.mnuCopy_Click();
  EXPECT_TRUE(f.Logged("Copy"));
}

TEST_F(MenuCommandsTest, UndoWaitsForTheKeysAndPastePumpsAfterItsDialog) {
  // Keys are still held down when Undo is clicked, so the wait has to be logged before the undo
  // itself.
  f.held = {17, 'Z'};
  menu.mnuUndo_Click();
  EXPECT_EQ(f.log, (std::vector<std::string>{"WaitKeysReleased shift", "Undo"}));
  f.log.clear();
  menu.mnuPaste_Click();
  EXPECT_EQ(f.log, (std::vector<std::string>{"Paste", "DoEvents"}));
}

TEST_F(MenuCommandsTest, DeleteSelectionNeedsAnActiveSelection) {
  menu.mnuDeleteSelection_Click();
  EXPECT_TRUE(f.log.empty());
  s.GridSelection.Active = true;
  menu.mnuDeleteSelection_Click();
  EXPECT_EQ(f.log, (std::vector<std::string>{"DeleteSelection"}));
}

TEST_F(MenuCommandsTest, VideoPreviewOnlyForVideoFiles) {
  // Case does not matter, and neither does a dot: "avi" alone counts as video. The empty name and
  // "vi" are shorter than the three letters compared and must simply fail to match.
  const std::pair<const char*, bool> cases[] = {
      {"show.avi", true}, {"C:\\Show\\SONG.AVI", true}, {"x.MpG", true}, {"clip.wmv", true},
      {"song.mp3", false}, {"song.wav", false}, {"", false}, {"vi", false}, {"avi", true},
  };
  for (const auto& [name, shown] : cases) {
    f.file->AVFile = name;
    f.log.clear();
    menu.mnuVideoPreview_Click();
    EXPECT_EQ(f.Logged("VideoPreview"), shown) << name;
  }
}

TEST_F(MenuCommandsTest, ViewItemsSetTheAudioModeAndNetworksFollowTheEngine) {
  menu.mnuViewSpectrogram_Click();
  EXPECT_EQ(s.AudioDisplayMode, 1);
  menu.mnuViewAmplitude_Click();
  EXPECT_EQ(s.AudioDisplayMode, 0);
  // One redraw for each of the two mode changes.
  EXPECT_EQ(f.Count("RefreshGrid -1"), 2);
  menu.mnuViewMusicNote_Click();
  EXPECT_TRUE(s.bSelectNotes);
  EXPECT_TRUE(f.Logged("AudioView"));

  // The same menu item opens the adapter window at -1 and the COM window at 0; the counts of 1
  // show that neither click opens both.
  s.UseD2XXEngine = -1;
  menu.mnuNetworkConfiguration_Click();
  s.UseD2XXEngine = 0;
  menu.mnuNetworkConfiguration_Click();
  EXPECT_EQ(f.Count("AdapterNetworks"), 1);
  EXPECT_EQ(f.Count("ComNetworks"), 1);
}

TEST_F(MenuCommandsTest, HardwareUtilityOnlyByAnAbsolutePathToAnExecutable) {
  const fs::path tool = folder / "hwutil";
  { std::ofstream(tool) << "#!/bin/sh\n"; }
  const fs::path plain = folder / "notes.txt";
  { std::ofstream(plain) << "text"; }
  ::chmod(tool.c_str(), 0755);
  // The text file exists but was not made executable, and a folder normally carries the execute
  // bit without being a program, so existence or the bit alone is not enough.
  const std::pair<std::string, bool> cases[] = {
      {tool.string(), true},  {"", false},
      {"hwutil", false},  // relative: would resolve against the working folder
      {(folder / "missing").string(), false}, {plain.string(), false}, {folder.string(), false},
  };
  for (const auto& [path, usable] : cases) {
    // Asks the check directly and then through the menu, so the two cannot drift apart.
    EXPECT_EQ(HardwareUtilityUsable(path), usable) << path;
    s.HardwareUtilityPath = path;
    f.log.clear();
    menu.mnuKestroHardwareUtility_Click();
    EXPECT_EQ(f.Logged("Start " + path), usable) << path;
  }
}

TEST_F(MenuCommandsTest, ConverterProgressNeverDividesByZero) {
  // A total of 0 gives 0 percent. Other results are rounded down, not toward zero: 2 of 3 is 66.7
  // and gives 66, while -1 of 3 is -33.3 and gives -34.
  const struct {
    double done, total;
    int32_t want;
  } cases[] = {{0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {-1, 3, -34}};
  for (const auto& c : cases) {
    menu.oFormatConverter_Progress(c.done, c.total);
    EXPECT_EQ(s.ConversionPercent, c.want) << c.done << "/" << c.total;
  }
  menu.oFormatConverter_Finished();
  EXPECT_TRUE(s.ConversionFinished);
}

TEST_F(MenuCommandsTest, LabelsPumpAndTheTitleOpensTheDataSpy) {
  menu.lblStatus_Change();
  menu.lblSubStatus_Change();
  menu.lblPlaybackTitle_DblClick();
  menu.mnuHelpIndex_Click();
  // Each label change pumps once, which accounts for the two DoEvents entries ahead of the
  // windows.
  EXPECT_EQ(f.log, (std::vector<std::string>{"DoEvents", "DoEvents", "DataSpy", "Help"}));
}

}  // namespace
}  // namespace vavoviruv
