// Open, save, backup, new and close on the main window with scripted dialogs.

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "data_model/sequence_format.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/channels/frm_add_controller.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/document_files.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
namespace ch = vavoviruv::channels;
namespace sf = VelkinData3::modSequenceFile;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SerialPorts : public vavoviruv::document::SerialPortControls {
 public:
  bool Exists(int32_t i) const override { return i == 3 || i == 7; }
  bool IsOpen(int32_t i) const override { return open[i]; }
  void SetOpen(int32_t i, bool on) override { open[i] = on; }
  bool open[33] = {};
};

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenWindow(); }
  void OpenWindow() {
    w.reset();
    scoped.reset();
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    wizards = 0;
    home = velkin::app::ProgramFolder();
    fs::remove(home / "workspace.bak");
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = home;
    w = std::make_unique<frmMain>(std::move(s));
    // A modal wizard: the window's timers run while it is open.
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      PumpUntil([] { return false; }, 0.05);
    };
    w->serial_ports = &ports;
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });
    wizards = 0;
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
  }

  // A document of `channels` channels on network 1, checked, with its song length.
  void MakeDocument(int32_t channels, const std::string& name = {}) {
    auto f = std::make_shared<VelkinData3::File>();
    f->Name = name;
    f->Version = 1.1;
    f->Length = 88200 * 4;
    for (int32_t c = 1; c <= channels; ++c) {
      f->Channels()->Add(1, 1, c, "Channel " + std::to_string(c), c);
    }
    vavoviruv::document::CheckFixChannels(*f);
    w->SetCurrentFile(f);
    w->State.EditCounter = 0;
  }

  // A sequence file written straight through the data model.
  fs::path WriteSequence(const std::string& file_name, double version, int32_t width,
                         int32_t channels = 1) {
    VelkinData3::File f;
    f.Version = version;
    f.Width = width;
    f.Height = 12;
    f.Length = 88200;
    for (int32_t c = 1; c <= channels; ++c) f.Channels()->Add(1, 1, c, "C" + std::to_string(c), c);
    const fs::path path = home / file_name;
    f.Save(path.string(), VelkinData3::FileTypeQVS);
    return path;
  }

  bool AskedText(const std::string& prefix) const {
    for (const auto& a : dialogs->asked()) {
      if (a.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  void ExpectNoFlagSet() {
    EXPECT_FALSE(w->State.FileBusy);
    EXPECT_FALSE(w->State.BackupSuppressed);
    EXPECT_FALSE(w->State.RedrawSuppressed);
    EXPECT_FALSE(w->frmStatus->Visible());
    EXPECT_EQ(w->MousePointer(), 0);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  fs::path home;
  SerialPorts ports;
  std::unique_ptr<frmMain> w;
  int wizards = 0;
};

// ---- Open ----------------------------------------------------------------------------------

TEST_F(DocumentTest, VersionOnePointOneLoadsAndOnePointTwoResetsOnce) {
  const auto ok = WriteSequence("ok.qvs", 1.1, 88200);
  dialogs->AnswerMsgBox(forms::vbOK);  // missing media
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);  // not playable until chosen
  w->lblTimeIndex->set_Caption("0:19.99");  // where a run of the last document stopped
  w->LoadFile(ok.string(), true, 0);
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(1), "C1");
  EXPECT_EQ(w->lblTimeIndex->Caption(), "0:00.00");
  EXPECT_TRUE(w->State.VavoviruVeady);
  ExpectNoFlagSet();
  EXPECT_TRUE(fs::exists(home / "workspace.bak"));

  // Refused into an empty document: the reset offers the wizard again.
  w->SetCurrentFile(std::make_shared<VelkinData3::File>());
  const auto newer = WriteSequence("newer.qvs", 1.2, 88200);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->LoadFile(newer.string(), true, 0);
  EXPECT_TRUE(AskedText("The file you are opening was created with a newer version"));
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 0);
  ExpectNoFlagSet();
  w->lblTimeIndex->set_Caption("0:19.99");
  w->ResetApp();  // a second request before the first ran collapses into it
  ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(wizards, 1);
  EXPECT_EQ(w->LoadCount(), 2);
  ExpectNoFlagSet();
  EXPECT_EQ(w->lblTimeIndex->Caption(), "0:00.00");
}

// After a reset the wizard stood in front of the last document's grid and channel bar.
TEST_F(DocumentTest, AResetLeavesNoOldGridBehindTheWizard) {
  MakeDocument(3);
  w->RefreshGrid(-1, false);
  const auto plain = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != image.pixel(0, 0)) return false;
      }
    }
    return true;
  };
  ASSERT_FALSE(plain(w->EDITOR_CHANNELBUTTONS->surface().image())) << "the document was drawn";
  bool grid_plain = false, bar_plain = false;
  w->show_wizard = [&](frmMain&) {
    ++wizards;
    grid_plain = plain(w->EDITOR_DISPLAY->surface().image());
    bar_plain = plain(w->EDITOR_CHANNELBUTTONS->surface().image());
  };
  w->ResetApp();
  ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
  EXPECT_TRUE(grid_plain);
  EXPECT_TRUE(bar_plain);
}

TEST_F(DocumentTest, ViewSpanComesFromTheStoredWidth) {
  struct Case {
    int32_t width;
    int32_t span;
  } cases[] = {{0, 705600}, {88199, 705600}, {88200, 88200}, {1000000, 1000000}};
  for (const Case& c : cases) {
    const auto path = WriteSequence("span.qvs", 1.1, c.width);
    dialogs->AnswerMsgBox(forms::vbOK);
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    w->LoadFile(path.string(), true, 0);
    EXPECT_EQ(w->State.ViewSpan, c.span) << c.width;
    EXPECT_EQ(w->State.ChannelsShown, 12);
  }
}

// A file that cannot be read, or is too new, is refused before the open document is touched:
// the edit, its undo data and the tool defaults stay, and no reset follows.
TEST_F(DocumentTest, AFileThatCannotBeOpenedLeavesTheOpenDocument) {
  const fs::path junk = home / "junk.qvs";
  std::ofstream(junk, std::ios::binary) << "this is not a sequence";
  struct Case {
    const char* name;
    fs::path file;
    std::string message;  // how the refusal starts
  };
  const Case cases[] = {
      {"text named .qvs", junk, "Error: The file could not be opened.  (code "},
      {"missing", home / "gone.qvs", "Error: The file could not be opened.  (code "},
      {"newer version", WriteSequence("newer.qvs", 1.2, 88200),
       "The file you are opening was created with a newer version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDocument(2, "kept.qvs");
    const auto open = w->CurrentFile();
    w->State.CommandDefaults[33].StartIntensity = 77;
    w->SaveUndo(true);
    open->Channels()->SetName(1, "Edited");
    ++w->State.EditCounter;
    scoped.reset();  // the service before it comes back first
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    dialogs->AnswerMsgBox(forms::vbNo);  // no save first
    dialogs->AnswerFileDialog(c.file.string());
    dialogs->AnswerMsgBox(forms::vbOK);
    w->mnuOpen_Click();

    ASSERT_EQ(dialogs->asked().size(), 3u);
    const std::string& text = dialogs->asked().back().text;
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
    EXPECT_EQ(text.find("Velkin will reset"), std::string::npos) << text;
    EXPECT_EQ(w->CurrentFile(), open);
    EXPECT_EQ(open->Channels()->Name(1), "Edited");
    EXPECT_GT(w->State.EditCounter, open->EditCount);
    EXPECT_EQ(w->State.CommandDefaults[33].StartIntensity, 77);
    EXPECT_TRUE(w->mnuUndo->Enabled());
    EXPECT_TRUE(w->State.InputEnabled);
    ExpectNoFlagSet();
    PumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(wizards, 0);
    EXPECT_EQ(w->CurrentFile(), open);
  }
  // Each failed load is a line of its own in the log.
  const std::string log = ReadAll(home / "velkin.log");
  ASSERT_NE(log.find("Load of " + junk.string() + " failed: "), std::string::npos) << log;
  for (size_t at = log.find("Load of "); at != std::string::npos; at = log.find("Load of ", at + 1)) {
    EXPECT_TRUE(at == 0 || log[at - 1] == '\n') << log;
  }
  EXPECT_EQ(log.back(), '\n');
}

// A reset replaces the document; a changed one is in the workspace backup first, so "Use Backup
// Workspace" brings back the edit. An unchanged one leaves the backup alone.
TEST_F(DocumentTest, AResetBacksUpAChangedDocumentFirst) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    fs::remove(home / "workspace.bak");
    MakeDocument(2, "show.qvs");
    w->CurrentFile()->Channels()->SetName(1, "Edited");
    if (changed) ++w->State.EditCounter;
    wizards = 0;
    w->ResetApp();
    ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
    ASSERT_EQ(fs::exists(home / "workspace.bak"), changed);
    if (!changed) continue;
    VelkinData3::File backup;
    backup.Load((home / "workspace.bak").string(), VelkinData3::FileTypeBAK);
    EXPECT_EQ(backup.Channels()->Name(1), "Edited");
  }
}

TEST(ComposedRecords, AreReadAsWholeRecords) {
  for (const size_t size : {size_t{0}, size_t{39}, size_t{120}, size_t{137}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    if (size > 56) bytes[40 + 16] = 33;  // second record's Command
    const auto records = vavoviruv::document::ComposedRecords(bytes);
    ASSERT_EQ(records.size(), size / 40);
    if (size > 56) {
      EXPECT_EQ(records[1].Command, 33);
    }
  }
}

// Another program sharing the program folder (the scheduler playing this season's show) writes
// its own compile to "composed.tmp" all the while: whichever way the editor compiles its
// document, it keeps the records it made itself.
TEST_F(DocumentTest, EachCompileKeepsItsOwnRecordsWhileAnotherProgramWritesTheFile) {
  const fs::path show = home / "next season.qvs";
  {
    VelkinData3::File f;
    f.Version = 1.1;
    f.Length = 88200 * 4;
    for (int32_t c = 1; c <= 3; ++c) f.Channels()->Add(1, 1, c, "C" + std::to_string(c), c);
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t e = f.Events()->Add(1, 1, 1 + k % 3, 4410 * (k + 1), true);
      f.Events()->SetCommand(e, 33);
      f.Events()->SetStartIntensity(e, 240);
      f.Events()->SetEndIntensity(e, 240);
    }
    f.Save(show.string(), VelkinData3::FileTypeQVS);
  }
  std::string other(9 * 40, '\0');
  for (size_t i = 0; i < 9; ++i) other[i * 40 + 16] = 99;  // a Command no editor made
  const auto others = vavoviruv::document::ComposedRecords(other);

  const auto open = [&] {
    dialogs->AnswerMsgBox(forms::vbOK);  // missing media
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);  // not playable until chosen
    w->LoadFile(show.string(), true, 0);
  };
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"open", open},
      {"save", [&] { ASSERT_TRUE(w->SaveSequence((home / "saved.qvs").string(), false, true)); }},
      {"compile", [&] { w->CurrentFile()->Compose(); }},
  };
  for (const auto& [way, run] : ways) {
    SCOPED_TRACE(way);
    // Alone first: the records this way makes.
    open();
    run();
    const auto own = velkin::test::Composed(*w);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(own, others);

    open();
    w->State.ComposedEvents.reset();
    std::atomic<bool> done{false};
    std::thread other_program([&] {
      while (!done) velkin::app::WriteFileAtomic(sf::CachePath(sf::kComposedFile), other);
    });
    run();
    done = true;
    other_program.join();
    EXPECT_EQ(velkin::test::Composed(*w), own);
  }
}

// An Open refused as too new leaves the open document's compiled show: the records it plays and
// "composed.tmp" as they were.
TEST_F(DocumentTest, ARefusedNewerFileLeavesTheCompiledShow) {
  const fs::path newer = home / "newer.qvs";
  {
    VelkinData3::File f;
    f.Version = 1.2;
    f.Length = 88200;
    f.Channels()->Add(1, 1, 1, "C1", 1);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t e = f.Events()->Add(1, 1, 1, 4410 * (k + 1), true);
      f.Events()->SetCommand(e, 33);
    }
    f.Save(newer.string(), VelkinData3::FileTypeQVS);
  }
  MakeDocument(2, "kept.qvs");
  const int32_t e = w->CurrentFile()->Events()->Add(1, 1, 2, 8820, true);
  w->CurrentFile()->Events()->SetCommand(e, 33);
  w->CurrentFile()->Compose();
  const std::string composed = sf::ReadFileToString(sf::CachePath(sf::kComposedFile));
  const auto played = velkin::test::Composed(*w);
  ASSERT_FALSE(played.empty());

  dialogs->AnswerMsgBox(forms::vbOK);
  w->LoadFile(newer.string(), true, 0);
  EXPECT_TRUE(AskedText("The file you are opening was created with a newer version"));
  EXPECT_EQ(w->CurrentFile()->Name, "kept.qvs");
  EXPECT_EQ(sf::ReadFileToString(sf::CachePath(sf::kComposedFile)), composed);
  EXPECT_EQ(velkin::test::Composed(*w), played);
}

TEST_F(DocumentTest, CancelledOpenDialogKeepsTheDocument) {
  MakeDocument(1, "kept");
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuOpen_Click();
  EXPECT_TRUE(AskedText("Filename not specified... open failed!"));
  EXPECT_EQ(w->CurrentFile()->Name, "kept");
  EXPECT_TRUE(w->State.InputEnabled);
}

// ---- Save and backup -----------------------------------------------------------------------

TEST_F(DocumentTest, ToolTablesRoundTripThroughTheSequenceFile) {
  MakeDocument(1);
  w->State.CommandDefaults[34].StartIntensity = 1;
  w->State.CommandDefaults[34].EndIntensity = 240;
  w->State.CommandDefaults[255].Command = 255;
  w->cmdHistory(3).set_Setting("10 90");
  const fs::path path = home / "tools.qvs";
  dialogs->AnswerMsgBox(forms::vbOK);
  ASSERT_TRUE(w->SaveSequence(path.string(), false, false));

  VelkinData3::File back;
  std::vector<VelkinData3::EventRecord> tools, history;
  back.ToolInitialize.Connect([&](int32_t& c, int32_t& s, int32_t& e, std::vector<int32_t>&) {
    tools.push_back({0, 0, 0, 0, c, s, e});
  });
  back.HistoryInitialize.Connect([&](int32_t& c, int32_t& s, int32_t& e, std::vector<int32_t>&) {
    history.push_back({0, 0, 0, 0, c, s, e});
  });
  back.Load(path.string(), VelkinData3::FileTypeQVS);
  ASSERT_EQ(tools.size(), 256u);
  ASSERT_EQ(history.size(), 13u);
  EXPECT_EQ(tools[34].StartIntensity, 1);
  EXPECT_EQ(tools[34].EndIntensity, 240);
  EXPECT_EQ(tools[255].Command, 255);
  const VelkinData3::Recordset table =
      sf::BytesToTable(sf::ReadFileToString(sf::CachePath(sf::kHistoryCache)));
  EXPECT_EQ(table.RecordCount(), 13);
}

// Painting A, B, then C and saving: opening the file shows C, B, A as it was, with no empty
// button, and the tool defaults come back.
TEST_F(DocumentTest, OpeningASequenceRestoresTheRecentToolsAndTheToolDefaults) {
  MakeDocument(1);
  const auto command = [](int32_t c, int32_t start, int32_t end, int32_t setting = 0) {
    VelkinData3::EventRecord r;
    r.Command = c;
    r.StartIntensity = start;
    r.EndIntensity = end;
    r.Setting = setting;
    return r;
  };
  const VelkinData3::EventRecord a = command(33, 60, 60), b = command(34, 1, 240),
                                  c = command(36, 1, 1, 4);
  for (const auto& r : {a, b, c}) {
    w->State.CurrentCommand = r;
    w->AddToHistory();
  }
  w->State.CommandDefaults[34].StartIntensity = 30;
  w->State.CommandDefaults[34].EndIntensity = 200;
  const fs::path path = home / "history.qvs";
  ASSERT_TRUE(w->SaveSequence(path.string(), false, true));

  const auto open = [&](const fs::path& p) {
    OpenWindow();  // a fresh window: an empty history and start-up defaults
    dialogs->AnswerMsgBox(forms::vbOK);  // missing media
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    w->LoadFile(p.string(), true, 0);
  };
  const auto expect_history = [&](const std::vector<VelkinData3::EventRecord>& shown) {
    for (int32_t i = 1; i <= 12; ++i) {
      const size_t at = static_cast<size_t>(i - 1);
      ASSERT_EQ(w->cmdHistory(i).Visible(), at < shown.size()) << "button " << i;
      if (at < shown.size()) {
        EXPECT_EQ(w->cmdHistory(i).Record(), shown[at]) << "button " << i;
      }
    }
  };
  open(path);
  expect_history({c, b, a});
  EXPECT_EQ(w->State.CommandDefaults[34].StartIntensity, 30);
  EXPECT_EQ(w->State.CommandDefaults[34].EndIntensity, 200);
  EXPECT_EQ(w->State.CommandDefaults[34].Command, 34);

  // A table written as older files have it: the template row (with the intervals of its last
  // command), the buttons newest first, then the empty hidden buttons.
  VelkinData3::EventRecord template_row = a;
  template_row.Command = 0;
  template_row.ShortInterval = 4;
  std::vector<vavoviruv::document::HistoryEntry> rows = {{template_row, ""}, {b, ""}, {a, ""}};
  rows.resize(13);
  vavoviruv::document::WriteToolTables(w->State.CommandDefaults, rows);
  VelkinData3::File old;
  old.Version = 1.1;
  old.Length = 88200;
  old.Channels()->Add(1, 1, 1, "C1", 1);
  const fs::path old_path = home / "old.qvs";
  old.Save(old_path.string(), VelkinData3::FileTypeQVS);
  open(old_path);
  expect_history({b, a});

  // A refused newer file brings no recent tools.
  OpenWindow();
  rows = {{}, {c, ""}};
  vavoviruv::document::WriteToolTables(w->State.CommandDefaults, rows);
  const fs::path newer = WriteSequence("newer_history.qvs", 1.2, 88200);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->LoadFile(newer.string(), true, 0);
  expect_history({});
}

// The recent tools are always those of the sequence on screen, whatever replaced the one that
// had them.
TEST_F(DocumentTest, TheRecentToolsAreThoseOfTheSequenceOnScreen) {
  VelkinData3::EventRecord tool;
  tool.Command = 34;
  tool.StartIntensity = 1;
  tool.EndIntensity = 240;
  vavoviruv::document::WriteToolTables(w->State.CommandDefaults, {});
  const fs::path plain = WriteSequence("plain.qvs", 1.1, 88200);
  const auto load = [&](const fs::path& file, int32_t type) {
    dialogs->AnswerMsgBox(forms::vbOK);  // missing media
    dialogs->AnswerFileDialog(std::nullopt);
    dialogs->AnswerMsgBox(forms::vbOK);
    w->LoadFile(file.string(), true, type);
  };
  struct Case {
    const char* name;
    std::function<void()> replace;
    std::vector<VelkinData3::EventRecord> shown;
  };
  const Case cases[] = {
      {"a sequence saved without recent tools opened", [&] { load(plain, 0); }, {}},
      {"the backup of a reset, by Use Backup Workspace",
       [&] {
         w->ResetApp();
         ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
         load(home / "workspace.bak", 2);
       },
       {tool}},
      {"a new sequence",
       [&] {
         dialogs->AnswerMsgBox(forms::vbNo);  // not saved first
         w->mnuNew_Process(false);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDocument(2, "edited.qvs");
    w->State.CurrentCommand = tool;
    w->AddToHistory();
    ++w->State.EditCounter;
    const auto edited = w->CurrentFile();
    wizards = 0;
    c.replace();
    ASSERT_NE(w->CurrentFile(), edited);
    std::vector<VelkinData3::EventRecord> shown;
    for (int32_t i = 1; i <= 12; ++i) {
      if (w->cmdHistory(i).Visible()) shown.push_back(w->cmdHistory(i).Record());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

TEST_F(DocumentTest, NothingIsSavedOrBackedUpWithoutChannels) {
  MakeDocument(0);
  const fs::path path = home / "empty.qvs";
  dialogs->AnswerMsgBox(forms::vbOK);
  EXPECT_FALSE(w->SaveSequence(path.string(), false, false));
  EXPECT_TRUE(AskedText("The file doesn't contain any channels."));
  EXPECT_FALSE(fs::exists(path));
  w->BackupWorkspace();
  EXPECT_FALSE(fs::exists(home / "workspace.bak"));
}

TEST_F(DocumentTest, RefusedOverwriteLeavesTheFileByteIdentical) {
  const fs::path path = WriteSequence("existing.qvs", 1.1, 88200, 3);
  const std::string before = ReadAll(path);
  MakeDocument(1);
  dialogs->AnswerMsgBox(forms::vbNo);
  EXPECT_FALSE(w->SaveSequence(path.string(), true, false));
  EXPECT_EQ(dialogs->asked().back().title, "File Already Exists");
  EXPECT_EQ(ReadAll(path), before);
  ExpectNoFlagSet();
}

TEST_F(DocumentTest, SaveLeavesNoDocumentCachesBehind) {
  MakeDocument(2);
  w->State.EditCounter = 9;
  w->State.ViewSpan = 123456;
  dialogs->AnswerMsgBox(forms::vbOK);
  ASSERT_TRUE(w->SaveSequence((home / "s.qvs").string(), false, false));
  for (const char* cache : {sf::kEventCache, sf::kDataCache, sf::kChannelCache, sf::kVectorCache}) {
    EXPECT_FALSE(fs::exists(sf::CachePath(cache))) << cache;
  }
  for (const char* kept : {sf::kToolCache, sf::kHistoryCache, sf::kComposedFile}) {
    EXPECT_TRUE(fs::exists(sf::CachePath(kept))) << kept;
  }
  EXPECT_EQ(w->CurrentFile()->EditCount, 9);
  EXPECT_EQ(w->CurrentFile()->Width, 123456);
  EXPECT_EQ(w->Caption(), "Velkin Vavoviruv - ; (" + (home / "s.qvs").string() + ")");
  ExpectNoFlagSet();
}

TEST_F(DocumentTest, SaveWarnsOfEventsOnCircuitsTheFileCannotHoldAndSavesTheRest) {
  MakeDocument(18);
  const std::vector<VelkinData3::EventRecord> events = {{0, 1, 1, 1, 33, 240, 240},
                                                        {0, 1, 1, 17, 33, 240, 240},
                                                        {100, 1, 1, 17, 33, 1, 1},
                                                        {0, 1, 1, 18, 33, 240, 240}};
  w->CurrentFile()->Events()->BulkCreate(events);
  const fs::path path = home / "high.qvs";
  dialogs->AnswerMsgBox(forms::vbOK);  // the warning
  dialogs->AnswerMsgBox(forms::vbOK);  // "File Saved"
  ASSERT_TRUE(w->SaveSequence(path.string(), false, false));
  ASSERT_EQ(dialogs->asked().size(), 2u);
  const auto& warning = dialogs->asked()[0];
  EXPECT_EQ(warning.text,
            "3 events on 2 channels use circuits above 16: they cannot be played or saved. They "
            "stay in the open sequence but are left out of the saved file.");
  EXPECT_EQ(warning.title, "Events Not Saved");
  EXPECT_EQ(warning.buttons, forms::vbOKOnly + forms::vbExclamation);
  EXPECT_TRUE(AskedText("File Saved: 1 events;")) << "the three left out are not counted";
  EXPECT_EQ(w->CurrentFile()->Events()->GetBounds(), 3) << "the document keeps them";

  VelkinData3::File back;
  back.Load(path.string(), VelkinData3::FileTypeQVS);
  EXPECT_EQ(back.Channels()->GetBounds(), 18);

  // A replaced document's saves no longer reach the window.
  const auto old = w->CurrentFile();
  MakeDocument(1);
  old->Save((home / "old.qvs").string(), VelkinData3::FileTypeQVS);
  EXPECT_EQ(dialogs->asked().size(), 2u);
  ExpectNoFlagSet();
}

TEST_F(DocumentTest, SaveOfPlayableEventsGivesNoWarning) {
  MakeDocument(16);
  const std::vector<VelkinData3::EventRecord> events = {{0, 1, 1, 16, 33, 240, 240}};
  w->CurrentFile()->Events()->BulkCreate(events);
  dialogs->AnswerMsgBox(forms::vbOK);
  ASSERT_TRUE(w->SaveSequence((home / "low.qvs").string(), false, false));
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_TRUE(AskedText("File Saved: 1 events;"));
}

TEST_F(DocumentTest, FailingSaveKeepsDocumentAndOldFile) {
  MakeDocument(1, "old name");
  w->State.EditCounter = 5;
  const fs::path blocked = home / "no such folder" / "x.qvs";
  dialogs->AnswerMsgBox(forms::vbOK);
  EXPECT_FALSE(w->SaveSequence(blocked.string(), false, false));
  EXPECT_TRUE(AskedText("Error: The file was not saved."));
  EXPECT_EQ(w->CurrentFile()->Name, "old name");
  EXPECT_EQ(w->CurrentFile()->EditCount, 0);
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 1);
  ExpectNoFlagSet();
  PumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(wizards, 0);  // no reset
}

TEST_F(DocumentTest, BackupTimerSkipsASuppressedFifthTickAndCountsAgain) {
  MakeDocument(1, "named.qvs");
  const fs::path bak = home / "workspace.bak";
  w->State.BackupSuppressed = true;
  for (int i = 0; i < 5; ++i) w->tmrWorkspaceBackup_Timer();
  EXPECT_FALSE(fs::exists(bak));
  w->State.BackupSuppressed = false;
  for (int i = 0; i < 4; ++i) w->tmrWorkspaceBackup_Timer();
  EXPECT_FALSE(fs::exists(bak));
  w->tmrWorkspaceBackup_Timer();
  ASSERT_TRUE(fs::exists(bak));

  // The backup brings the document's own name back.
  VelkinData3::File back;
  back.Load(bak.string(), VelkinData3::FileTypeBAK);
  EXPECT_EQ(back.Name, "named.qvs");
}

TEST_F(DocumentTest, SaveAsCancelledSavesNothing) {
  MakeDocument(1);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuSave_Click();
  EXPECT_EQ(dialogs->asked()[0].text, "Save Sequence As");
  EXPECT_FALSE(dialogs->asked()[0].request.confirm_overwrite);
  EXPECT_TRUE(AskedText("Filename not specified... show was not saved!"));
}

// ---- Close ---------------------------------------------------------------------------------

TEST_F(DocumentTest, CloseMatrix) {
  struct Case {
    const char* name;
    bool changed;
    forms::MsgBoxResult answer;
    bool closes, saved, backup;
  } cases[] = {
      {"unchanged", false, forms::vbOK, true, false, true},
      {"Yes", true, forms::vbYes, true, true, true},
      {"No", true, forms::vbNo, true, false, true},
      {"Cancel", true, forms::vbCancel, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    const fs::path file = home / (std::string(c.name) + ".qvs");
    MakeDocument(1, file.string());
    fs::remove(home / "workspace.bak");
    w->State.EditCounter = c.changed ? 3 : 0;
    ports.open[3] = ports.open[7] = true;
    if (c.changed) dialogs->AnswerMsgBox(c.answer);
    if (c.saved) dialogs->AnswerMsgBox(forms::vbOK);  // the save's summary
    EXPECT_EQ(w->Unload(), c.closes);
    EXPECT_EQ(fs::exists(file), c.saved);
    EXPECT_EQ(fs::exists(home / "workspace.bak"), c.backup);
    EXPECT_FALSE(ports.open[3]);
    EXPECT_FALSE(ports.open[7]);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
    bool prompted = false;
    for (const auto& a : dialogs->asked()) prompted = prompted || a.title == "Prompt Save";
    EXPECT_EQ(prompted, c.changed);
  }
}

TEST_F(DocumentTest, YesWhoseSaveDidNotHappenKeepsTheWindow) {
  MakeDocument(1);  // no name: Yes runs Save As
  w->State.EditCounter = 2;
  dialogs->AnswerMsgBox(forms::vbYes);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  EXPECT_FALSE(w->Unload());
  EXPECT_TRUE(w->Loaded());
}

// ---- New and file properties ----------------------------------------------------------------

TEST_F(DocumentTest, NewDocumentDefaults) {
  w->mnuNew_Process(false);
  const auto& f = *w->CurrentFile();
  EXPECT_EQ(w->State.EditCounter, 1);
  EXPECT_EQ(f.EditCount, 0);
  EXPECT_EQ(f.Length, 99999999);
  EXPECT_EQ(f.Width, 705600);
  EXPECT_DOUBLE_EQ(f.Version, 1.1);
  // New leaves the span at 0; the grid's refresh then replaces it by its default.
  EXPECT_EQ(w->State.ViewSpan, 705600);
  EXPECT_EQ(w->State.FirstChannel, 1);
  EXPECT_EQ(w->Caption(), "Velkin Vavoviruv - File Not Saved");
  // A new document counts as changed: New again asks to save.
  dialogs->AnswerMsgBox(forms::vbNo);
  w->mnuNew_Process(false);
  EXPECT_EQ(dialogs->asked().back().title, "Prompt Save");
  EXPECT_EQ(dialogs->asked().back().buttons, forms::vbYesNo);
}

// New with a song: once the media gives the length, nothing stays at New's placeholder length,
// with or without a channel import in Create, and channels added afterwards close at the song's
// end. Saved and reopened, the sequence holds nothing past its song.
TEST_F(DocumentTest, CreateWithASongLeavesNothingAtThePlaceholderLength) {
  const auto song = velkin::test::WriteTone(home / "song.wav", 2.0);
  const auto source = WriteSequence("source.qvs", 1.1, 88200, 2);
  const int32_t song_end = 2 * 88200;  // the whole song
  struct Case {
    const char* name;
    bool import_channels;
  };
  for (const Case& c : {Case{"no channel import", false}, Case{"channel import", true}}) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    w->channel_dialog = [&](forms::Form& form) {
      form.Load();
      if (auto* add = dynamic_cast<ch::frmAddController*>(&form)) add->cmdCreate_Click();
    };
    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
      auto& p = *w->PropertiesDialog();
      dialogs->AnswerFileDialog(song.string());
      p.cmdMediaFile_Click();
      dialogs->AnswerMsgBox(c.import_channels ? forms::vbYes : forms::vbNo);
      if (c.import_channels) dialogs->AnswerFileDialog(source.string());
      p.cmdSave_Click();
    });
    w->mnuNew_Click();
    const auto& f = *w->CurrentFile();
    EXPECT_EQ(f.Channels()->GetBounds(), c.import_channels ? 2 : 0);
    EXPECT_EQ(f.Length, song_end);
    const auto& t = *f.Timeline();
    ASSERT_EQ(t.GetBounds(), 1);
    EXPECT_EQ(t.SampleNumber(0), 0);
    EXPECT_EQ(t.SampleNumber(1), song_end);
    EXPECT_EQ(w->State.EditCounter, c.import_channels ? 3 : 2);  // the import is an edit too
    EXPECT_TRUE(w->State.VavoviruVeady);

    // Add New Controller: its channels close at the song's end too.
    w->State.ContextChannel = f.Channels()->GetBounds() + 1;
    w->mnuAddController_Click();
    ASSERT_GT(f.Channels()->GetBounds(), 2);
    const auto last_event_of = [](const VelkinData3::File& file, int32_t row) {
      const auto& e = *file.Events();
      const auto& ch = *file.Channels();
      return e.SampleNumber(e.FindEnd(ch.Network(row), ch.Device(row), ch.Channel(row)));
    };
    for (int32_t row = 1; row <= f.Channels()->GetBounds(); ++row) {
      EXPECT_EQ(last_event_of(f, row), song_end) << "row " << row;
    }
    EXPECT_EQ(f.Timeline()->SampleNumber(f.Timeline()->GetBounds()), song_end);

    const fs::path path = home / "new-with-song.qvs";
    ASSERT_TRUE(w->SaveSequence(path.string(), false, true));
    VelkinData3::File back;
    back.Load(path.string(), VelkinData3::FileTypeQVS);
    EXPECT_EQ(back.Length, song_end);
    const auto& bt = *back.Timeline();
    EXPECT_EQ(bt.SampleNumber(bt.GetBounds()), song_end);
    const auto& be = *back.Events();
    for (int32_t i = 0; i <= be.GetBounds(); ++i) {
      EXPECT_LE(be.SampleNumber(i), song_end) << "event " << i;
    }
    // Played: the compile closes each channel with an off point just after the song, no later.
    for (const auto& r : velkin::test::Composed(*w)) EXPECT_LE(r.SampleNumber, song_end + 1);
  }
}

TEST_F(DocumentTest, CancelInCreateResetsOnceAbout100msLater) {
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
            [&] { w->PropertiesDialog()->cmdCancel_Click(); });
  const auto start = std::chrono::steady_clock::now();
  w->mnuNew_Click();
  EXPECT_EQ(wizards, 0);
  ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(wizards, 1);
}

// New over a sequence with events and a video, then Cancel in File Properties: the wizard came
// over the old sequence's grid and ruler, its video preview stayed, the empty window asked to
// save itself. While the box is open and after it, the window shows the document it holds.
TEST_F(DocumentTest, NewShowsNothingOfTheSequenceBefore) {
  MakeDocument(3);
  w->CurrentFile()->AVFile = (home / "film.avi").string();
  auto& events = *w->CurrentFile()->Events();
  for (int32_t c = 1; c <= 3; ++c) {
    const int32_t i = events.Add(1, 1, c, 88200 * 9, true);
    events.SetCommand(i, 33);
    events.SetStartIntensity(i, 1);
    events.SetEndIntensity(i, 1);
  }
  w->State.ViewStart = 88200 * 8;
  w->RefreshGrid(-1, false);
  w->ShowVideoPreview();
  w->shpActiveCell->Move(1500, 0, 600, 240);  // the cell under the pointer, highlighted
  const auto plain = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != image.pixel(0, 0)) return false;
      }
    }
    return true;
  };
  const QImage old_grid = w->EDITOR_DISPLAY->surface().image().copy();
  const QImage old_ruler = w->EDITOR_TIMELINE->surface().image().copy();
  ASSERT_FALSE(plain(old_grid)) << "the sequence was drawn";
  ASSERT_TRUE(w->VideoForm().Visible());

  struct Seen {
    QImage grid, ruler;
    bool preview = true;
    int32_t cell_left = 0;
  } in_box, at_wizard;
  const auto look = [&](Seen& seen) {
    seen.grid = w->EDITOR_DISPLAY->surface().image().copy();
    seen.ruler = w->EDITOR_TIMELINE->surface().image().copy();
    seen.preview = w->VideoForm().Visible();
    seen.cell_left = w->shpActiveCell->Left();
  };
  w->show_wizard = [&](frmMain&) {
    ++wizards;
    look(at_wizard);
  };
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
    look(in_box);
    w->PropertiesDialog()->cmdCancel_Click();
  });
  w->mnuNew_Click();
  ASSERT_TRUE(PumpUntil([&] { return wizards == 1; }));
  EXPECT_FALSE(in_box.grid == old_grid) << "the box stood over the old grid";
  EXPECT_FALSE(in_box.ruler == old_ruler) << "the box stood over the old ruler";
  EXPECT_TRUE(plain(at_wizard.grid)) << "the wizard stood over a drawn grid";
  EXPECT_TRUE(plain(at_wizard.ruler)) << "the wizard stood over a drawn ruler";
  for (const Seen* seen : {&in_box, &at_wizard}) {
    EXPECT_FALSE(seen->preview) << "the old sequence's video preview stayed";
    EXPECT_LT(seen->cell_left, 0) << "the old sequence's cell highlight stayed";
  }

  // The empty document the reset left has nothing to save: Open does not offer it.
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(w->CurrentFile()->Events()->GetBounds(), -1);
  EXPECT_LE(w->State.EditCounter, w->CurrentFile()->EditCount);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);  // "Filename not specified"
  w->mnuOpen_Click();
  for (const auto& a : dialogs->asked()) EXPECT_NE(a.title, "Prompt Save");
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

TEST_F(DocumentTest, CancelInSaveModeRestoresOnlyThePicture) {
  MakeDocument(1, "shown.qvs");
  w->CurrentFile()->Title = "Title";
  w->CurrentFile()->Picture = "/pictures/at-load.jpg";
  w->State.InDrawingMode = true;
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
    auto& p = *w->PropertiesDialog();
    EXPECT_EQ(p.cmdSave->Caption(), "Save");
    p.txtTitle->set_Text("Changed");
    p.cmdClearPicture_Click();  // applied at once in drawing mode
    EXPECT_EQ(w->CurrentFile()->Picture, "");
    p.cmdCancel_Click();
  });
  w->mnuProperties_Click();
  EXPECT_EQ(w->CurrentFile()->Picture, "/pictures/at-load.jpg");
  EXPECT_EQ(w->CurrentFile()->Title, "Title");
  PumpUntil([] { return false; }, 0.25);
  EXPECT_EQ(wizards, 0);
}

TEST_F(DocumentTest, PropertiesSaveNeedsAMediaFile) {
  MakeDocument(1, "shown.qvs");
  w->CurrentFile()->AlternateMediaFile = "/video/alt.avi";
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
    auto& p = *w->PropertiesDialog();
    p.cmdClrAV_Click();
    dialogs->AnswerMsgBox(forms::vbOK);
    p.cmdSave_Click();  // refused, the dialog stays
    EXPECT_TRUE(p.Visible());
    p.txtMediaFile->set_Text("/missing/song.wav");
    dialogs->AnswerMsgBox(forms::vbOK);  // "Invalid primary media file"
    p.cmdSave_Click();
  });
  w->mnuProperties_Click();
  EXPECT_TRUE(AskedText("A primary media file is required"));
  EXPECT_TRUE(AskedText("Invalid primary media file"));
  EXPECT_EQ(w->CurrentFile()->AVFile, "/missing/song.wav");
  EXPECT_EQ(w->CurrentFile()->AlternateMediaFile, "");
}


// 18 bytes of text under a song's name: no decoder reads it.
fs::path WriteUndecodable(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << "this is no song!\r\n";
  return path;
}

// A song File > Properties cannot decode is refused before anything is taken: it reset the
// editor and threw the document away, unsaved changes and all.
TEST_F(DocumentTest, PropertiesRefusesASongThatCannotBeDecoded) {
  const fs::path song = velkin::test::WriteTone(home / "good.wav", 2.0);
  for (const char* name : {"text.mp3", "text.wav"}) {
    SCOPED_TRACE(name);
    const fs::path junk = WriteUndecodable(home / name);
    MakeDocument(2, (home / "shown.qvs").string());
    auto f = w->CurrentFile();
    f->AVFile = song.string();
    f->Title = "Title";
    w->InitWAV();
    const int32_t length = f->Length;
    const int32_t samples = w->AudioView()->WAVDataLength();
    ASSERT_GT(samples, 0);
    f->Channels()->Remove(2);  // unsaved
    ++w->State.EditCounter;
    const int32_t edits = w->State.EditCounter;
    wizards = 0;
    bool stayed = false;
    std::string field;
    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
      auto& p = *w->PropertiesDialog();
      p.txtTitle->set_Text("Changed");
      dialogs->AnswerFileDialog(junk.string());
      p.cmdMediaFile_Click();
      ASSERT_EQ(p.txtMediaFile->Text(), junk.string());
      dialogs->AnswerMsgBox(forms::vbOK);
      p.cmdSave_Click();
      stayed = p.Visible();
      field = p.txtMediaFile->Text();
      p.cmdCancel_Click();
    });
    w->mnuProperties_Click();
    PumpUntil([] { return false; }, 0.3);

    ASSERT_FALSE(dialogs->asked().empty());
    const auto& refusal = dialogs->asked().back();
    EXPECT_EQ(refusal.title, "Media File Refused");
    // The file once, why in plain words, and what the sequence keeps.
    EXPECT_EQ(refusal.text, "The media file " + junk.string() +
                                " cannot be used: it is not a song or video Velkin can read.  "
                                "The sequence keeps its media file " +
                                song.string() + ".");
    EXPECT_TRUE(stayed) << "the dialog closed over the refusal";
    EXPECT_EQ(field, song.string()) << "the field shows the song the sequence keeps";
    EXPECT_EQ(wizards, 0) << "the editor reset";
    EXPECT_EQ(w->CurrentFile(), f);
    EXPECT_EQ(f->AVFile, song.string());
    EXPECT_EQ(f->Title, "Title");
    EXPECT_EQ(f->Length, length);
    EXPECT_EQ(f->Channels()->GetBounds(), 1);
    EXPECT_EQ(w->State.EditCounter, edits);
    EXPECT_EQ(w->AudioView()->WAVDataLength(), samples);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }

  // Its own song, no longer decodable, keeps no one from saving the rest: told, as an open tells.
  const fs::path own = WriteUndecodable(home / "own.mp3");
  MakeDocument(1, (home / "shown.qvs").string());
  auto f = w->CurrentFile();
  f->AVFile = own.string();
  const int32_t length = f->Length;
  wizards = 0;
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
    auto& p = *w->PropertiesDialog();
    p.txtTitle->set_Text("Changed");
    dialogs->AnswerMsgBox(forms::vbOK);
    p.cmdSave_Click();
  });
  w->mnuProperties_Click();
  PumpUntil([] { return false; }, 0.3);
  ASSERT_FALSE(dialogs->asked().empty());
  EXPECT_EQ(dialogs->asked().back().text,
            "The audio/video file " + own.string() +
                " cannot be used: it is not a song or video Velkin can read.  Your sequence "
                "plays without it until you select a file under File/Properties.");
  EXPECT_EQ(wizards, 0) << "the editor reset";
  EXPECT_EQ(w->CurrentFile(), f);
  EXPECT_EQ(f->Title, "Changed");
  EXPECT_EQ(f->AVFile, own.string());
  EXPECT_EQ(f->Length, length);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

// A show, or the workspace backup, whose song cannot be decoded opens as one whose song is
// missing does: told, every event and channel there, the length it stores. It reset the editor,
// and the reset wrote the backup again with the same song, so the work could not be reached.
TEST_F(DocumentTest, AShowOrBackupWhoseSongCannotBeDecodedOpensWithAllItHolds) {
  struct Case {
    const char* name;
    VelkinData3::FileType type;
    bool decoded_once;  // opened with the song good, then the song was replaced
  };
  const Case cases[] = {
      {"show", VelkinData3::FileTypeQVS, false},
      {"show whose song was replaced", VelkinData3::FileTypeQVS, true},
      {"workspace backup", VelkinData3::FileTypeBAK, false},
      {"workspace backup whose song was replaced", VelkinData3::FileTypeBAK, true},
  };
  constexpr int32_t kStored = 88200 * 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    const fs::path song = home / (std::string(c.name) + ".mp3");
    fs::remove(song);
    if (c.decoded_once) {
      velkin::test::WriteTone(song, 1.0);
    } else {
      WriteUndecodable(song);
    }
    VelkinData3::File f;
    f.Version = 1.1;
    f.Width = 88200 * 8;
    f.Height = 12;
    f.Length = kStored;
    f.AVFile = song.string();
    for (int32_t ch = 1; ch <= 3; ++ch) {
      f.Channels()->Add(1, 1, ch, "C" + std::to_string(ch), ch);
      const int32_t e = f.Events()->Add(1, 1, ch, 88200 * ch, true);
      f.Events()->SetCommand(e, 33);
    }
    const fs::path path =
        home / (c.type == VelkinData3::FileTypeBAK ? "workspace.bak" : "undecodable.qvs");
    f.Save(path.string(), c.type);
    const bool backup = c.type == VelkinData3::FileTypeBAK;
    if (c.decoded_once) {
      if (!backup) dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
      w->LoadFile(path.string(), backup, c.type);
      ASSERT_GT(w->AudioView()->WAVDataLength(), 0);
      WriteUndecodable(song);
      // The cache tells a changed song by its time, to the second.
      fs::last_write_time(song, fs::last_write_time(song) - std::chrono::hours(1));
    }
    scoped.reset();  // the service before it comes back first
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    dialogs->AnswerMsgBox(forms::vbOK);                 // told of the song
    if (!backup) dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
    wizards = 0;
    w->LoadFile(path.string(), backup, c.type);
    PumpUntil([] { return false; }, 0.3);

    ASSERT_FALSE(dialogs->asked().empty());
    const std::string& told = dialogs->asked().front().text;
    EXPECT_EQ(told, "The audio/video file " + song.string() +
                        " cannot be used: it is not a song or video Velkin can read.  Your "
                        "sequence plays without it until you select a file under File/Properties.");
    if (!backup) {
      EXPECT_EQ(dialogs->asked().back().text.rfind("Opened ", 0), 0u);
    }
    EXPECT_EQ(wizards, 0) << "the editor reset";
    const auto& open = *w->CurrentFile();
    EXPECT_EQ(open.AVFile, song.string());
    EXPECT_EQ(open.Length, kStored);
    EXPECT_EQ(open.Channels()->GetBounds(), 3);
    const auto& events = *open.Events();
    for (int32_t ch = 1; ch <= 3; ++ch) {
      bool found = false;
      for (int32_t i = 0; i <= events.GetBounds(); ++i) {
        found = found || (events.Channel(i) == ch && events.SampleNumber(i) == 88200 * ch &&
                          events.Command(i) == 33);
      }
      EXPECT_TRUE(found) << "the event of channel " << ch;
    }
    EXPECT_EQ(w->AudioView()->WaveformUbound(), 0) << "the waveform of a song not used";
    // A restored backup is still unsaved work; an opened show is as saved.
    EXPECT_EQ(w->State.EditCounter > open.EditCount, backup);
    EXPECT_TRUE(w->State.VavoviruVeady);
    ExpectNoFlagSet();
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

// A song chosen at Open in place of a missing one is not in the file yet: it counts as a change,
// so closing asks, Yes saves it, and the show opens with it next time. It was dropped unasked:
// the file still named the missing song, and every Open asked again.
TEST_F(DocumentTest, ASongLocatedAtOpenIsAChangeThatIsAskedAboutAndSaved) {
  struct Case {
    const char* name;
    VelkinData3::FileType type;
  };
  const Case cases[] = {{"show", VelkinData3::FileTypeQVS},
                        {"workspace backup", VelkinData3::FileTypeBAK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    const bool backup = c.type == VelkinData3::FileTypeBAK;
    const fs::path located = velkin::test::WriteTone(home / "located.wav", 1.0);
    const fs::path show = home / "relocated.qvs";
    fs::remove(show);
    VelkinData3::File f;
    f.Version = 1.1;
    f.Name = show.string();
    f.Length = 88200 * 2;
    f.AVFile = (home / "deleted.wav").string();
    for (int32_t ch = 1; ch <= 2; ++ch) f.Channels()->Add(1, 1, ch, "C" + std::to_string(ch), ch);
    vavoviruv::document::CheckFixChannels(f);
    const fs::path path = backup ? home / "workspace.bak" : show;
    f.Save(path.string(), c.type);

    dialogs->AnswerMsgBox(forms::vbOK);  // the song does not exist
    dialogs->AnswerFileDialog(located.string());
    if (!backup) dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
    w->LoadFile(path.string(), backup, c.type);
    ASSERT_EQ(dialogs->asked()[1].title, "Select Media File");
    EXPECT_EQ(w->CurrentFile()->AVFile, located.string());
    EXPECT_GT(w->State.EditCounter, w->CurrentFile()->EditCount);
    {
      VelkinData3::File kept;
      kept.Load((home / "workspace.bak").string(), VelkinData3::FileTypeBAK);
      EXPECT_EQ(kept.AVFile, located.string()) << "the backup written by the load";
    }

    dialogs->AnswerMsgBox(forms::vbYes);  // save the changes
    dialogs->AnswerMsgBox(forms::vbOK);   // the save's summary
    EXPECT_TRUE(w->Unload());
    EXPECT_EQ(dialogs->asked()[dialogs->asked().size() - 2].title, "Prompt Save");
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);

    OpenWindow();
    dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
    w->LoadFile(show.string(), false, VelkinData3::FileTypeQVS);
    ASSERT_EQ(dialogs->asked().size(), 1u) << dialogs->asked().front().text;
    EXPECT_EQ(dialogs->asked()[0].text.rfind("Opened ", 0), 0u);
    EXPECT_EQ(w->CurrentFile()->AVFile, located.string());
    EXPECT_EQ(w->State.EditCounter, w->CurrentFile()->EditCount);
  }
}

// A folder where the song should be is told as a folder, not as a file that does not exist; a
// folder chosen in its place is not taken, and the show opens unchanged.
TEST_F(DocumentTest, AFolderForTheSongIsToldAsAFolder) {
  const fs::path folder = home / "songs.wav";
  fs::create_directories(folder);
  const fs::path other = home / "more songs";
  fs::create_directories(other);
  VelkinData3::File f;
  f.Version = 1.1;
  f.Length = 88200;
  f.AVFile = folder.string();
  f.Channels()->Add(1, 1, 1, "C1", 1);
  const fs::path path = home / "folder-song.qvs";
  f.Save(path.string(), VelkinData3::FileTypeQVS);

  dialogs->AnswerMsgBox(forms::vbOK);
  dialogs->AnswerFileDialog(other.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
  w->LoadFile(path.string(), false, VelkinData3::FileTypeQVS);
  const auto& asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].text, "The audio/video file " + folder.string() +
                               " named in the sequence file is a folder, not a song.  Please "
                               "select a new media file location.");
  EXPECT_EQ(asked[2].text, "The audio/video file " + other.string() +
                               " is a folder, not a song.  Your sequence will not be playable "
                               "until you select a file under File/Properties.");
  EXPECT_EQ(w->CurrentFile()->AVFile, folder.string());
  EXPECT_EQ(w->State.EditCounter, w->CurrentFile()->EditCount);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  ExpectNoFlagSet();
}

}  // namespace

namespace {

// The window's channel import: the file chosen, one edit counted, the flags restored, and a
// source that cannot be read leaving the open sequence as it was.
TEST_F(DocumentTest, ChannelImportFromTheMenu) {
  const auto source = WriteSequence("source.qvs", 1.1, 88200, 2);
  MakeDocument(1);
  w->CurrentFile()->Channels()->SetName(1, "C2");
  int32_t import_dialogs = 0;
  w->channel_dialog = [&](forms::Form&) { ++import_dialogs; };  // closed at once: by name
  dialogs->AnswerFileDialog(source.string());
  w->mnuImportChannels_Click();
  EXPECT_EQ(import_dialogs, 1);
  EXPECT_EQ(dialogs->asked()[0].text, "Import Channels From");
  const auto& ch = *w->CurrentFile()->Channels();
  ASSERT_EQ(ch.GetBounds(), 2);
  EXPECT_EQ(ch.Name(1), "C1");
  EXPECT_EQ(ch.Name(2), "C2");
  EXPECT_EQ(w->State.EditCounter, 1);
  ExpectNoFlagSet();

  const fs::path junk = home / "junk-source.qvs";
  std::ofstream(junk, std::ios::binary) << "not a sequence";
  dialogs->AnswerFileDialog(junk.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportChannels_Click();
  EXPECT_TRUE(AskedText("Error: The channels could not be imported."));
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 2);
  EXPECT_EQ(w->State.EditCounter, 1);
  ExpectNoFlagSet();
  PumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(wizards, 0);  // no reset

  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportChannels_Click();
  EXPECT_TRUE(AskedText("Filename not specified... open failed!"));
}

}  // namespace
