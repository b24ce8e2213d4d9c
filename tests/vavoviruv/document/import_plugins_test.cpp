// The importer plug-in host on the main window, with scripted dialogs: test importers registered
// by ProgID, and the real version 1 importer loaded from the plug-in folder.

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QWidget>

#include <fstream>
#include <functional>
#include <memory>

#include "data_model/recordset.h"
#include "importers/shared/importer.h"
#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"
#include "tests/importers/lor_one/lms_fixture.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/frm_startup_wizard.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::importers::ImporterHost;
using velkin::importers::ImporterValue;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

// What the test importer does when Process is called.
struct Script {
  std::string av_file;
  std::string title = "Winter Show";
  int32_t length = 88200 * 10;
  bool report_error = false;
  bool throws = false;
  bool returns_null = false;
  bool with_snap_points = false;  // snap points at 0 and the length, as the real importers give
  std::vector<std::pair<std::string, ImporterValue>> messages;
  std::function<void()> while_processing;  // what the user does while the plug-in pumps
  std::string processed;  // the path it was given
};
Script script;

int32_t FindEvent(const VelkinData3::Events& e, int32_t n, int32_t d, int32_t c, int32_t sample) {
  for (int32_t i = 0; i <= e.GetBounds(); ++i) {
    if (e.Network(i) == n && e.Device(i) == d && e.Channel(i) == c && e.SampleNumber(i) == sample) {
      return i;
    }
  }
  return -1;
}

class TestImporter : public velkin::importers::Importer {
 public:
  void SetHost(std::shared_ptr<ImporterHost> host) override { host_ = std::move(host); }
  std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) override {
    script.processed = file_name;
    for (const auto& [m, v] : script.messages) host_->ImporterMessage(m, v);
    if (script.while_processing) {
      host_->PumpEvents();
      script.while_processing();
    }
    if (script.throws) throw std::runtime_error("the converter broke");
    if (script.returns_null) return nullptr;
    auto f = std::make_shared<VelkinData3::File>();
    if (script.report_error) {
      host_->ImporterMessage("ImportError", std::string("Not a sequence: ") + file_name);
      return f;
    }
    f->Version = 1.1;
    f->Title = script.title;
    f->Author = "Pat";
    f->AVFile = script.av_file;
    f->Length = script.length;
    f->Channels()->Add(1, 1, 1, "Tree", 1);
    f->Channels()->Add(1, 1, 2, "Star", 2);
    if (script.with_snap_points) {
      f->Timeline()->Add(0);
      f->Timeline()->Add(script.length);
    }
    return f;
  }

 private:
  std::shared_ptr<ImporterHost> host_;
};

class ImportHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    auto& registry = velkin::object::ProgIdRegistry::Global();
    registry.RegisterClass("Test.Import", velkin::importers::Importer::kInterfaceId, [] {
      std::shared_ptr<velkin::importers::Importer> o = std::make_shared<TestImporter>();
      return std::static_pointer_cast<void>(o);
    });
    FreshDialogs();
    home = velkin::app::ProgramFolder();
    song = velkin::test::WriteTone(home / "song.wav", 2.0);
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = home;
    w = std::make_unique<frmMain>(std::move(s));
    w->ImporterList =
        "Test.Import,Test Sequences,*.tst\r\nLorOneIntake.Import,Light-O-Rama Sequences,*.lms\r\n";
    w->show_wizard = [this](frmMain&) {
      ++wizards;
      PumpUntil([] { return false; }, 0.05);
    };
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });
    wizards = 0;
    input = home / "show.tst";
    std::ofstream(input) << "x";
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
    velkin::object::ProgIdRegistry::Global().Unregister("Test.Import");
  }

  // A new dialog service with no answers and nothing asked yet.
  void FreshDialogs() {
    scoped.reset();  // the service before it comes back first
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
  }

  // The properties dialog, when it opens, is accepted as it stands.
  void AcceptProperties() {
    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); },
              [&] { w->PropertiesDialog()->cmdSave_Click(); });
  }

  bool Asked(const std::string& text) const {
    for (const auto& a : dialogs->asked()) {
      if (a.text == text) return true;
    }
    return false;
  }

  void ExpectNoFlagSet() {
    EXPECT_FALSE(w->State.FileBusy);
    EXPECT_FALSE(w->State.RedrawBlocked);
    EXPECT_FALSE(w->State.lGeneratingFrames);
    EXPECT_FALSE(w->State.BackupSuppressed);
    EXPECT_FALSE(w->State.RedrawSuppressed);
    EXPECT_FALSE(w->frmStatus->Visible());
    EXPECT_EQ(w->MousePointer(), 0);
  }

  // Pumps long enough for a deferred reset, and gives the number of wizards it opened.
  int ResetsAfterPumping() {
    PumpUntil([&] { return wizards > 0; }, 2);
    PumpUntil([] { return false; }, 0.3);
    return wizards;
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  fs::path home, song, input;
  std::unique_ptr<frmMain> w;
  int wizards = 0;
};

TEST_F(ImportHostTest, MenuListsTheImporters) {
  ASSERT_EQ(w->mnuImporterPlugins.count(2), 1u);
  EXPECT_EQ(w->mnuImporterPlugins[1]->Caption(), "Test Sequences");
  EXPECT_TRUE(w->mnuImporterPlugins[1]->Visible());
  EXPECT_EQ(w->oImporters[2], "LorOneIntake.Import");
  EXPECT_EQ(w->oImporterMasks[2], "*.lms");
}

TEST_F(ImportHostTest, SuccessfulImportBecomesTheUnsavedDocument) {
  script.av_file = song.string();
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(1);

  const auto& open = dialogs->asked().front();
  EXPECT_EQ(open.title, "Import Sequence");
  EXPECT_EQ(open.request.filter, "Test Sequences (*.tst) | *.tst");
  EXPECT_EQ(script.processed, input.string());
  const auto& f = *w->CurrentFile();
  EXPECT_EQ(f.Channels()->Name(2), "Star");
  EXPECT_EQ(w->Caption(), "Velkin Vavoviruv - Winter Show; Pat( Not Saved )");
  // The events run past the two-second song: the sequence keeps its own length.
  EXPECT_EQ(f.Length, 88200 * 10);
  EXPECT_EQ(f.ImageBrightness, 100);
  EXPECT_EQ(w->State.ViewSpan, 705600);
  EXPECT_EQ(w->State.FirstChannel, 1);
  EXPECT_EQ(w->State.ViewStart, 0);
  EXPECT_TRUE(w->State.VavoviruVeady);
  // Accepting the properties is an edit: closing asks to save.
  EXPECT_GT(w->State.EditCounter, f.EditCount);
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 0);
  EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
}

// The properties box asks about the imported sequence, so the window shows it, not the one it
// replaces: the caption, the channel bar and the grid are the import's when the box opens.
TEST_F(ImportHostTest, FilePropertiesOpenOverTheImportedSequence) {
  auto old = std::make_shared<VelkinData3::File>();
  old->Title = "Old Show";
  old->Version = 1.1;
  old->Length = 88200 * 4;
  for (int32_t c = 1; c <= 5; ++c) old->Channels()->Add(1, 2, c, "Old " + std::to_string(c), c);
  vavoviruv::document::CheckFixChannels(*old);
  w->SetCurrentFile(old);
  w->State.EditCounter = old->EditCount = 0;
  w->set_Caption("Velkin Vavoviruv - Old Show; Lee(old.qvs)");
  w->RefreshGrid(-1, false);
  const QImage old_bar = w->EDITOR_CHANNELBUTTONS->surface().image().copy();
  const QImage old_grid = w->EDITOR_DISPLAY->surface().image().copy();

  script.av_file = song.string();
  script.with_snap_points = true;
  dialogs->AnswerFileDialog(input.string());
  std::string caption;
  QImage bar, grid;
  WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
    caption = w->Caption();
    bar = w->EDITOR_CHANNELBUTTONS->surface().image().copy();
    grid = w->EDITOR_DISPLAY->surface().image().copy();
    w->PropertiesDialog()->cmdCancel_Click();
  });
  w->mnuImporterPlugins_Click(1);
  ASSERT_EQ(w->CurrentFile()->Channels()->Name(1), "Tree");
  EXPECT_EQ(caption, "Velkin Vavoviruv - Winter Show; Pat( Not Saved )");
  EXPECT_FALSE(bar == old_bar) << "the channel bar still showed the old sequence";
  EXPECT_FALSE(grid == old_grid) << "the grid still showed the old sequence";
  // What the box stood over is what the window shows once it has closed.
  w->RefreshGrid(-1, false);
  EXPECT_TRUE(bar == w->EDITOR_CHANNELBUTTONS->surface().image());
  ExpectNoFlagSet();
}

// Every warning of an import is shown once it has finished, none replacing another.
TEST_F(ImportHostTest, EveryWarningIsShownAfterTheImport) {
  script.av_file = song.string();
  script.messages = {{"ImportWarning", std::string("The title was left out.")},
                     {"ImportWarning", std::string("3 events lie on circuits past 16.")}};
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImporterPlugins_Click(1);
  EXPECT_EQ(dialogs->asked().back().text,
            "The title was left out.\r\n\r\n3 events lie on circuits past 16.");
}

TEST_F(ImportHostTest, MediaLongerThanTheSequenceGivesTheLength) {
  script.av_file = song.string();
  script.length = 1000;
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(1);
  EXPECT_EQ(w->CurrentFile()->Length, 2 * 88200);  // the whole song, its last partial entry too
}

TEST_F(ImportHostTest, ChangedDocumentIsOfferedForSavingFirst) {
  w->State.EditCounter = 3;
  dialogs->AnswerMsgBox(forms::vbNo);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImporterPlugins_Click(1);
  ASSERT_GE(dialogs->asked().size(), 3u);
  EXPECT_EQ(dialogs->asked()[0].title, "Prompt Save");
  EXPECT_EQ(dialogs->asked()[2].text, "Import Cancelled");
  EXPECT_EQ(script.processed, "");
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

// Every way a plug-in can fail ends in its message, one reset and no flag left set.
TEST_F(ImportHostTest, FailuresResetOnceAndClearTheFlags) {
  struct Case {
    const char* name;
    void (*arrange)();
  };
  const Case cases[] = {
      {"ImportError", [] { script.report_error = true; }},
      {"Process throws", [] { script.throws = true; }},
      {"no File returned", [] { script.returns_null = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    c.arrange();
    wizards = 0;
    dialogs->AnswerFileDialog(input.string());
    dialogs->AnswerMsgBox(forms::vbOK);
    w->mnuImporterPlugins_Click(1);
    EXPECT_FALSE(w->ImportFailed);
    ExpectNoFlagSet();
    EXPECT_EQ(ResetsAfterPumping(), 1);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
  EXPECT_TRUE(Asked("Not a sequence: " + input.string()));
}

// An open sequence with an unsaved edit, undo data and one recent tool.
struct OpenSequence {
  std::shared_ptr<VelkinData3::File> file;
  VelkinData3::EventRecord tool;
  int32_t events = 0;
};

OpenSequence OpenEditedSequence(frmMain& w, const fs::path& name) {
  OpenSequence open;
  open.file = std::make_shared<VelkinData3::File>();
  auto& f = *open.file;
  f.Name = name.string();
  f.Version = 1.1;
  f.Length = 88200 * 4;
  f.Channels()->Add(1, 1, 1, "Arch", 1);
  f.Channels()->Add(1, 1, 2, "Roof", 2);
  vavoviruv::document::CheckFixChannels(f);
  w.SetCurrentFile(open.file);
  w.State.EditCounter = f.EditCount = 0;
  open.tool.Command = 34;
  open.tool.StartIntensity = 1;
  open.tool.EndIntensity = 240;
  w.State.CurrentCommand = open.tool;
  w.AddToHistory();
  w.SaveUndo(true);
  const int32_t added = f.Events()->Add(1, 1, 1, 44100, false);
  f.Events()->SetCommand(added, 33);
  ++w.State.EditCounter;
  open.events = f.Events()->GetBounds() + 1;
  return open;
}

// A refused or failed import says why and leaves the open sequence as it was: the same
// document with its events, its unsaved edit, its undo data and its recent tools; no reset.
TEST_F(ImportHostTest, ARefusedOrFailedImportKeepsTheOpenSequence) {
  velkin::object::PluginLoader(velkin::object::ProgIdRegistry::Global())
      .RegisterLibrary("LorOneIntake.so");
  const fs::path version2 = home / "newer.lms";
  std::ofstream(version2, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<sequence "
         "saveFileVersion=\"14\" musicFilename=\"song.wav\"><channels><channel name=\"Arch\" "
         "unit=\"1\" circuit=\"1\"/></channels></sequence>\r\n";
  std::string media_past_its_end = lms_test::Field(u"song.wav");
  media_past_its_end[0] = 60;
  const fs::path damaged = home / "damaged.lms";
  std::ofstream(damaged, std::ios::binary) << lms_test::Sequence(
      lms_test::FieldList({media_past_its_end}),
      lms_test::FieldList({lms_test::ChannelField(u"Arch", 1, 1)}),
      lms_test::Records({{5, 100, 0, 100, 100}}), "");
  struct Case {
    const char* name;
    int32_t item;
    fs::path file;
    void (*arrange)();
    std::string says;  // how the message that says why starts
    bool media_asked = false;
  };
  const Case cases[] = {
      {"version 2 file through the version 1 importer", 2, version2, [] {},
       "The file specified was not a valid Light-O-Rama version 1 file."},
      {"damaged version 1 file", 2, damaged, [] {}, "The file '" + damaged.string() + "' could"},
      {"plug-in fails", 1, input, [] { script.throws = true; },
       "The sequence could not be imported.  the converter broke"},
      {"plug-in returns nothing", 1, input, [] { script.returns_null = true; },
       "The importer returned no sequence"},
      {"media declined", 1, input, [] {}, "You did not specify an audio file location", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    c.arrange();
    const OpenSequence open = OpenEditedSequence(*w, home / "kept.qvs");
    const std::string caption = w->Caption();
    FreshDialogs();
    dialogs->AnswerMsgBox(forms::vbNo);  // not saved first
    dialogs->AnswerFileDialog(c.file.string());
    dialogs->AnswerMsgBox(forms::vbOK);
    if (c.media_asked) {
      dialogs->AnswerFileDialog(std::nullopt);  // no media chosen
      dialogs->AnswerMsgBox(forms::vbOK);
    }
    wizards = 0;
    w->mnuImporterPlugins_Click(c.item);

    bool said = false;
    for (const auto& a : dialogs->asked()) said = said || a.text.rfind(c.says, 0) == 0;
    EXPECT_TRUE(said) << dialogs->asked().back().text;
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
    EXPECT_EQ(ResetsAfterPumping(), 0);
    ASSERT_EQ(w->CurrentFile(), open.file);
    EXPECT_EQ(open.file->Events()->GetBounds() + 1, open.events);
    EXPECT_GE(FindEvent(*open.file->Events(), 1, 1, 1, 44100), 0);
    EXPECT_GT(w->State.EditCounter, open.file->EditCount);
    EXPECT_TRUE(w->mnuUndo->Enabled());
    EXPECT_TRUE(w->cmdHistory(1).Visible());
    EXPECT_EQ(w->cmdHistory(1).Record(), open.tool);
    EXPECT_FALSE(w->cmdHistory(2).Visible());
    EXPECT_EQ(w->Caption(), caption);
    ExpectNoFlagSet();
  }
}

// The recent tools are those of the sequence on screen: an imported one starts with none.
TEST_F(ImportHostTest, AnImportedSequenceStartsWithoutTheOldRecentTools) {
  OpenEditedSequence(*w, home / "old.qvs");
  ASSERT_TRUE(w->cmdHistory(1).Visible());
  script.av_file = song.string();
  dialogs->AnswerMsgBox(forms::vbNo);  // not saved first
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(1);
  ASSERT_EQ(w->CurrentFile()->Title, "Winter Show");
  for (int32_t i = 1; i <= 12; ++i) EXPECT_FALSE(w->cmdHistory(i).Visible()) << i;
}

// The File commands stay shut while a plug-in pumps messages, and an import stays shut while a
// load or save runs: neither may replace the other's document half-way.
TEST_F(ImportHostTest, ImportsAndFileCommandsDoNotRunInsideEachOther) {
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->State.FileBusy = true;
  w->mnuImporterPlugins[1]->Click.Raise();
  w->mnuImporterPlugins_Click(2);
  EXPECT_TRUE(dialogs->asked().empty());
  w->State.FileBusy = false;
  FreshDialogs();

  w->State.EditCounter = 0;
  w->CurrentFile()->EditCount = 0;
  script.av_file = song.string();
  bool busy_inside = false;
  script.while_processing = [&] {
    busy_inside = w->State.FileBusy;
    for (forms::MenuItem* item : {w->mnuNew, w->mnuOpen, w->mnuSave, w->mnuSaveAs,
                                  w->mnuImportChannels, w->mnuExit, w->mnuImporterPlugins[2]}) {
      item->Click.Raise();
    }
  };
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  w->mnuImporterPlugins[1]->Click.Raise();
  EXPECT_TRUE(busy_inside);
  // Only the import's own file dialog was asked; the window lives on with the import.
  EXPECT_EQ(dialogs->asked().size(), 1u);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->CurrentFile()->Title, "Winter Show");
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

TEST_F(ImportHostTest, AnImporterThatIsGoneResetsOnce) {
  velkin::object::ProgIdRegistry::Global().Unregister("Test.Import");
  dialogs->AnswerFileDialog(input.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImporterPlugins_Click(1);
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 1);
}

TEST_F(ImportHostTest, ExistingUpperCaseMp3IsAccepted) {
  const fs::path mp3 = home / "SONG.MP3";
  fs::copy_file(song, mp3);
  script.av_file = mp3.string();
  dialogs->AnswerFileDialog(input.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(1);
  EXPECT_EQ(w->CurrentFile()->AVFile, mp3.string());
  EXPECT_EQ(dialogs->asked().size(), 1u);  // no media question
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

TEST_F(ImportHostTest, MissingMediaIsAskedForAndADeclineResets) {
  script.av_file = "";
  dialogs->AnswerFileDialog(input.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImporterPlugins_Click(1);
  const auto& asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[1].text,
            "The media file for your sequence could not be located or is not in the proper "
            "format.  Please select the location of the audio/video media file \"Winter "
            "Show\".");
  EXPECT_EQ(asked[2].title, "Locate Media File");
  EXPECT_EQ(asked[2].request.file_name, "");
  EXPECT_EQ(asked[3].text,
            "You did not specify an audio file location; your sequencecannot be imported "
            "without an audio file.");
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 1);
}

TEST_F(ImportHostTest, LocatedMediaIsTaken) {
  script.av_file = "/nowhere/song.wav";
  dialogs->AnswerFileDialog(input.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  dialogs->AnswerFileDialog(song.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(1);
  EXPECT_EQ(w->CurrentFile()->AVFile, song.string());
  EXPECT_TRUE(w->State.VavoviruVeady);
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

TEST_F(ImportHostTest, CancelledFileDialogChangesNothing) {
  const auto before = w->CurrentFile();
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImporterPlugins_Click(1);
  EXPECT_EQ(dialogs->asked().back().text, "Import Cancelled");
  EXPECT_EQ(w->CurrentFile(), before);
  EXPECT_EQ(script.processed, "");
  ExpectNoFlagSet();
}

TEST_F(ImportHostTest, ProgressShowsOnlyValuesInsideTheBar) {
  struct Case {
    std::string method;
    ImporterValue value;
    int32_t shown;
  };
  const Case cases[] = {
      {"Progress", 42.0, 42},           {"Progress", 100.5, 100},
      {"Progress", 100.6, 101},         {"Progress", 0.5, 0},
      {"Progress", int16_t{7}, 7},      {"Progress", -1.0, 7},
      {"Progress", 101.0, 7},           {"progress", 50.0, 7},
      {"Progress", std::string("x"), 7}, {"Other", 60.0, 7},
  };
  for (const Case& c : cases) {
    w->ImporterMessage(c.method, c.value);
    EXPECT_EQ(w->pbrStatus->Value(), c.shown) << c.method;
  }
  EXPECT_EQ(w->pbrStatus->Max(), 100);
  w->ImporterMessage("Status", std::string("Reading channels"));
  EXPECT_EQ(w->lblSubStatus->Caption(), "Reading channels");
  EXPECT_TRUE(dialogs->asked().empty());
}

// The real version 1 importer from the plug-in folder: the imported channels and events are
// the document the window shows.
TEST_F(ImportHostTest, LightORamaFileImportsThroughItsPlugin) {
  velkin::object::PluginLoader(velkin::object::ProgIdRegistry::Global())
      .RegisterLibrary("LorOneIntake.so");
  const std::u16string media(song.u16string());
  const std::string lms = lms_test::Sequence(
      lms_test::FieldList({lms_test::Field(media)}),
      lms_test::FieldList(
          {lms_test::ChannelField(u"Arch", 1, 1), lms_test::ChannelField(u"Roof", 1, 2)}),
      lms_test::Records({{5, 100, 0, 100, 100}, {6, 200, 1, 0, 100}}), "");
  const fs::path file = home / "show.lms";
  std::ofstream(file, std::ios::binary) << lms;
  dialogs->AnswerFileDialog(file.string());
  AcceptProperties();
  w->mnuImporterPlugins_Click(2);

  const auto& f = *w->CurrentFile();
  ASSERT_EQ(f.Channels()->GetBounds(), 2);
  EXPECT_EQ(f.Channels()->Name(1), "Arch");
  EXPECT_EQ(f.Channels()->Name(2), "Roof");
  const auto& e = *f.Events();
  const int32_t set = FindEvent(e, 1, 1, 1, 88200);
  ASSERT_GE(set, 0);
  EXPECT_EQ(e.Command(set), 33);
  const int32_t ramp = FindEvent(e, 1, 1, 2, 176400);
  ASSERT_GE(ramp, 0);
  EXPECT_EQ(e.Command(ramp), 34);
  EXPECT_EQ(f.AVFile, song.string());
  // As a saved and reopened copy would be: the last event, just past the song, gives the length
  // and the last snap point, and every channel runs from its -1 event to it. Without that the
  // grid drew each channel's last event as a sliver.
  const auto& t = *f.Timeline();
  EXPECT_EQ(f.Length, 176400);
  EXPECT_EQ(t.SampleNumber(t.GetBounds()), f.Length);
  for (int32_t row = 1; row <= f.Channels()->GetBounds(); ++row) {
    const int32_t c = f.Channels()->Channel(row);
    EXPECT_GE(FindEvent(e, 1, 1, c, -1), 0) << row;
    EXPECT_EQ(e.SampleNumber(e.FindEnd(1, 1, c)), f.Length) << row;
  }
  EXPECT_TRUE(w->State.VavoviruVeady);
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

}  // namespace

// ---- The built-in .lms command --------------------------------------------------------------

namespace {

using LmsCommandTest = ImportHostTest;

std::string LmsShow(const std::u16string& media, const std::string& records) {
  return lms_test::Sequence(
      lms_test::FieldList({lms_test::Field(media)}),
      lms_test::FieldList({lms_test::ChannelField(u"Arch", 1, 1),
                           lms_test::ChannelField(u"Roof", 1, 2)}),
      records,
      lms_test::FieldList({lms_test::Field(u"1"), lms_test::Field(u"2"), lms_test::Field(u"Pat"),
                           lms_test::Field(u"4"), lms_test::Field(u"5"), lms_test::Field(u"Winter"),
                           lms_test::Field(u"Carol")}));
}

TEST_F(LmsCommandTest, ImportsIntoANewDocumentWithSnapPointsAtEveryEvent) {
  const fs::path file = home / "show.lms";
  std::ofstream(file, std::ios::binary)
      << LmsShow(song.u16string(), lms_test::Records({{5, 100, 0, 100, 100},
                                                      {6, 200, 1, 0, 50},
                                                      {5, 500, 1, 100, 100}}));
  dialogs->AnswerFileDialog(file.string());
  w->mnuImportLMS_Click();

  EXPECT_EQ(dialogs->asked().front().request.filter, "Light-O-Rama Sequences (*.lms) | *.lms");
  const auto& f = *w->CurrentFile();
  EXPECT_EQ(f.Title, "Carol; Winter");
  EXPECT_EQ(f.Author, "Pat");
  EXPECT_EQ(f.AVFile, song.string());
  const auto& e = *f.Events();
  const int32_t set = FindEvent(e, 1, 1, 1, 88200);
  ASSERT_GE(set, 0);
  EXPECT_EQ(e.Command(set), 33);
  EXPECT_EQ(e.StartIntensity(set), 1);
  const int32_t ramp = FindEvent(e, 1, 1, 2, 176400);
  ASSERT_GE(ramp, 0);
  EXPECT_EQ(e.EndIntensity(ramp), 120);
  // The last event lies past the two-second song and lengthens the sequence.
  EXPECT_EQ(f.Length, 441000);
  const auto& t = *f.Timeline();
  std::vector<int32_t> snaps;
  for (int32_t i = 0; i <= t.GetBounds(); ++i) snaps.push_back(t.SampleNumber(i));
  EXPECT_EQ(snaps, (std::vector<int32_t>{0, 88200, 176400, 441000}));
  // Every channel opens at -1 and ends on the last snap point.
  for (int32_t row = 1; row <= f.Channels()->GetBounds(); ++row) {
    const int32_t c = f.Channels()->Channel(row);
    EXPECT_GE(FindEvent(e, 1, 1, c, -1), 0) << row;
    EXPECT_EQ(e.SampleNumber(e.FindEnd(1, 1, c)), 441000) << row;
  }
  EXPECT_TRUE(w->State.VavoviruVeady);
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

TEST_F(LmsCommandTest, DamagedFileIsNamedAndTheNewEmptyDocumentStays) {
  const fs::path file = home / "damaged.lms";
  std::ofstream(file, std::ios::binary)
      << LmsShow(song.u16string(), lms_test::Records({{5, 100, 7, 100, 100}}));
  dialogs->AnswerFileDialog(file.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportLMS_Click();
  EXPECT_EQ(dialogs->asked().back().text,
            "The file " + file.string() +
                " cannot be imported: event record 1 names channel 7, which the file does not "
                "have.");
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 0);
  EXPECT_TRUE(w->State.VavoviruVeady);
  ExpectNoFlagSet();
  EXPECT_EQ(ResetsAfterPumping(), 0);
}

TEST_F(LmsCommandTest, UnreadableFileIsNamed) {
  const fs::path folder = home / "folder.lms";
  fs::create_directory(folder);
  dialogs->AnswerFileDialog(folder.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportLMS_Click();
  const std::string said = dialogs->asked().back().text;
  EXPECT_EQ(said.rfind("The file " + folder.string() + " cannot be imported: ", 0), 0u) << said;
  ExpectNoFlagSet();
}

TEST_F(LmsCommandTest, DeclinedMediaLeavesTheEmptyDocument) {
  const fs::path file = home / "show.lms";
  std::ofstream(file, std::ios::binary)
      << LmsShow(u"C:\\Music\\gone.wav", lms_test::Records({{5, 100, 0, 100, 100}}));
  dialogs->AnswerFileDialog(file.string());
  dialogs->AnswerMsgBox(forms::vbOK);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportLMS_Click();
  const auto& asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[2].title, "Locate Media File");
  EXPECT_EQ(asked[3].text,
            "You did not specify a media file location; your sequence can not be imported "
            "without a media file.");
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 0);
  EXPECT_EQ(w->CurrentFile()->AVFile, "");
  ExpectNoFlagSet();
}

TEST_F(LmsCommandTest, ChangedDocumentIsOfferedForSavingAndACancelledDialogStops) {
  w->State.EditCounter = 4;
  dialogs->AnswerMsgBox(forms::vbNo);
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuImportLMS_Click();
  EXPECT_EQ(dialogs->asked()[0].title, "Prompt Save");
  EXPECT_EQ(dialogs->asked()[2].text, "Import Cancelled");
  ExpectNoFlagSet();
}

}  // namespace

// ---- The classic command and the record-set channel table --------------------------------------

namespace {

using ClassicCommandTest = ImportHostTest;

fs::path WriteClassic(const fs::path& path) {
  VelkinData3::Recordset rs;
  for (const char* f : {"SampleNumber", "Device", "Channel", "Command", "StartIntensity",
                        "EndIntensity", "ShortInterval", "LongInterval"}) {
    rs.AppendField(f, VelkinData3::adInteger, 4);
  }
  rs.Open();
  for (int32_t t : {100, 200, 300}) {
    rs.AddNew();
    rs.SetValue("SampleNumber", t);
    rs.SetValue("Device", 1);
    rs.SetValue("Channel", 1);
    rs.SetValue("Command", 33);
    rs.SetValue("StartIntensity", 1);
    rs.SetValue("EndIntensity", 1);
    rs.SetValue("ShortInterval", 0);
    rs.SetValue("LongInterval", 0);
  }
  rs.Save(path);
  return path;
}

TEST_F(ClassicCommandTest, ClassicFileBecomesTheNewUnsavedDocument) {
  const fs::path classic = WriteClassic(home / "old.wcq");
  dialogs->AnswerFileDialog(classic.string());
  dialogs->AnswerFileDialog(song.string());
  dialogs->AnswerMsgBox(forms::vbNo);  // no channel set-up from another file
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuWCQImport_Click();
  const auto& asked = dialogs->asked();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].request.filter, "Drovemark Classic Sequences (*.wcq) | *.wcq");
  EXPECT_EQ(asked[1].title, "Audio/Video File For This Sequence");
  EXPECT_EQ(asked[2].title, "Import Channels?");
  EXPECT_EQ(asked[3].text, "Imported 5 events; 5 snap points; 1 channels.");
  EXPECT_EQ(w->CurrentFile()->AVFile, song.string());
  EXPECT_NEAR(w->CurrentFile()->Length, 2 * 88200, 100);
  EXPECT_EQ(w->Caption(), "Velkin Vavoviruv - ; ( File Not Saved )");
  EXPECT_EQ(w->State.EditCounter, 0);
  EXPECT_EQ(w->State.ChannelsShown, 1);
  EXPECT_TRUE(w->State.VavoviruVeady);
  EXPECT_FALSE(w->State.FileBusy);
  ExpectNoFlagSet();
}

TEST_F(ClassicCommandTest, CancelledMediaGivesNoMediaAndOtherFilesAreRefused) {
  const fs::path classic = WriteClassic(home / "older.wcq");
  dialogs->AnswerFileDialog(classic.string());
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbNo);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuWCQImport_Click();
  EXPECT_EQ(w->CurrentFile()->AVFile, "");
  EXPECT_EQ(w->CurrentFile()->Length, 300);

  const fs::path text = home / "notes.wcq";
  std::ofstream(text) << "SampleNumber,Device\n100,1\n";
  dialogs->AnswerFileDialog(text.string());
  dialogs->AnswerFileDialog(std::nullopt);
  dialogs->AnswerMsgBox(forms::vbOK);
  w->mnuWCQImport_Click();
  const std::string said = dialogs->asked().back().text;
  EXPECT_EQ(said.rfind("The file " + text.string() + " cannot be imported as a classic sequence: ", 0),
            0u)
      << said;
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 0);
  EXPECT_FALSE(w->State.FileBusy);
  ExpectNoFlagSet();
}

TEST_F(ClassicCommandTest, ChannelTableOfASavedSequenceReplacesTheOpenOne) {
  VelkinData3::File source;
  source.Version = 1.1;
  source.Length = 88200;
  source.Picture = "/pictures/house.jpg";
  source.Channels()->Add(1, 2, 3, "Porch", 1);
  const int32_t d = source.DrawObjects()->Add(1, 2, 3);
  source.DrawObjects()->SetArcStart(d, 1.25);
  const fs::path path = home / "layout.qvs";
  source.Save(path.string(), VelkinData3::FileTypeQVS);

  w->CurrentFile()->Channels()->Add(1, 1, 1, "Old", 1);
  w->ImportChannelsFromRecordset(path.string());
  const auto& f = *w->CurrentFile();
  ASSERT_EQ(f.Channels()->GetBounds(), 1);
  EXPECT_EQ(f.Channels()->Name(1), "Porch");
  ASSERT_EQ(f.DrawObjects()->GetBounds(), 0);
  EXPECT_DOUBLE_EQ(f.DrawObjects()->ArcStart(0), 1.25);
}

}  // namespace

// ---- An import whose song cannot be used ------------------------------------------------------

namespace {

using SongNotUsedImportTest = ImportHostTest;

// Each import of a show whose song is text, made after a 10 s song was loaded: the show gets the
// length its own events and snap points need, and the song is told once. The imports took the
// earlier song's length (882000 for a 2 s show), and the plug-in host told the failure again
// when its properties box was accepted.
TEST_F(SongNotUsedImportTest, TheShowKeepsItsOwnLengthAndTheSongIsToldOnce) {
  const fs::path longer = velkin::test::WriteTone(home / "longer.wav", 10.0);
  const fs::path text = home / "text.mp3";
  std::ofstream(text, std::ios::binary) << "this is no song!\r\n";
  const fs::path lms = home / "text-song.lms";
  std::ofstream(lms, std::ios::binary)
      << LmsShow(text.u16string(), lms_test::Records({{5, 100, 0, 100, 100},
                                                      {6, 200, 1, 0, 50}}));
  const fs::path classic = WriteClassic(home / "text-song.wcq");
  struct Case {
    const char* name;
    std::function<void()> import;
    int32_t length;
  };
  const Case cases[] = {
      {"plug-in",
       [&] {
         script = Script{};
         script.av_file = text.string();
         script.length = 2 * 88200;
         script.with_snap_points = true;
         dialogs->AnswerFileDialog(input.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // the song is not used
         AcceptProperties();
         w->mnuImporterPlugins_Click(1);
       },
       2 * 88200},
      {"built-in .lms",
       [&] {
         dialogs->AnswerFileDialog(lms.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // the song is not used
         w->mnuImportLMS_Click();
       },
       2 * 88200},
      {"classic",
       [&] {
         dialogs->AnswerFileDialog(classic.string());
         dialogs->AnswerFileDialog(text.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // the song is not used
         dialogs->AnswerMsgBox(forms::vbNo);  // no channel set-up from another file
         dialogs->AnswerMsgBox(forms::vbOK);  // the summary
         w->mnuWCQImport_Click();
       },
       300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->CurrentFile()->AVFile = longer.string();
    w->InitWAV();
    ASSERT_GE(w->AudioView()->WAVDataLength(), 10 * 88200);
    w->State.EditCounter = w->CurrentFile()->EditCount;
    FreshDialogs();
    c.import();
    PumpUntil([] { return false; }, 0.3);

    const auto& f = *w->CurrentFile();
    ASSERT_EQ(f.AVFile, text.string());
    EXPECT_EQ(f.Length, c.length);
    const auto& t = *f.Timeline();
    EXPECT_EQ(t.SampleNumber(t.GetBounds()), c.length) << "the last snap point";
    EXPECT_EQ(w->AudioView()->WAVDataLength(), 0);
    int told = 0;
    for (const auto& a : dialogs->asked()) {
      told += a.kind == "MsgBox" && a.text.find(text.string()) != std::string::npos;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
    ExpectNoFlagSet();
  }
}

}  // namespace

// ---- Every document the window takes starts without the last one's selection -----------------

namespace {

using NewDocumentTest = ImportHostTest;

// New, Open, every import (the menu's, the start-up wizard's, the built-in .lms command) and the
// backup restore each put another document in the window. The block selected and the play range
// chosen in the one before are cells and times the user never chose in it: they go with it, and
// no bar is drawn over the new grid.
TEST_F(NewDocumentTest, NoSelectionOrPlayRangeOfTheDocumentBefore) {
  // What the rows open: a saved sequence with its song, the workspace backup, an .lms show.
  const fs::path saved = home / "saved.qvs";
  {
    VelkinData3::File f;
    f.Version = 1.1;
    f.AVFile = song.string();
    for (int32_t c = 1; c <= 3; ++c) f.Channels()->Add(1, 1, c, "S" + std::to_string(c), c);
    vavoviruv::document::CheckFixChannels(f);
    f.Save(saved.string(), VelkinData3::FileTypeQVS);
  }
  const fs::path lms = home / "show.lms";
  std::ofstream(lms, std::ios::binary)
      << LmsShow(song.u16string(), lms_test::Records({{5, 100, 0, 100, 100}}));

  // Through the real start-up wizard, as a reset or the first start shows it.
  const auto from_wizard = [&](std::function<void(frmStartupWizard&)> act) {
    auto counting = std::move(w->show_wizard);
    w->show_wizard = nullptr;
    WhenReady([&] { return w->StartupWizard() && w->StartupWizard()->Visible(); },
              [&, act] { act(*w->StartupWizard()); });
    w->ShowStartupWizard();
    w->show_wizard = std::move(counting);
  };
  struct Case {
    const char* name;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"New", [&] { w->mnuNew_Process(false); }},
      {"Open",
       [&] {
         dialogs->AnswerFileDialog(saved.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
         w->mnuOpen_Click();
       }},
      {"menu import",
       [&] {
         dialogs->AnswerFileDialog(input.string());
         AcceptProperties();
         w->mnuImporterPlugins_Click(1);
       }},
      {"start-up wizard import",
       [&] {
         dialogs->AnswerFileDialog(input.string());
         AcceptProperties();
         from_wizard([](frmStartupWizard& wiz) { wiz.cmdImporter_Click(1); });
       }},
      {"built-in .lms import",
       [&] {
         dialogs->AnswerFileDialog(lms.string());
         w->mnuImportLMS_Click();
       }},
      {"backup restore",
       [&] { from_wizard([](frmStartupWizard& wiz) { wiz.cmdUseLastState_Click(); }); }},
  };
  script.av_file = song.string();
  script.with_snap_points = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDialogs();
    // The document before: four channels, saved (no prompt), a block and a play range chosen.
    auto before = std::make_shared<VelkinData3::File>();
    before->Version = 1.1;
    before->Length = 88200 * 4;
    before->AVFile = song.string();
    for (int32_t ch = 1; ch <= 4; ++ch) {
      before->Channels()->Add(1, 1, ch, "B" + std::to_string(ch), ch);
    }
    vavoviruv::document::CheckFixChannels(*before);
    w->SetCurrentFile(before);
    w->State.EditCounter = before->EditCount;
    w->BackupWorkspace();
    w->State.GridSelection = {0, 1, 0, 2, true, 0, 1};
    w->State.PlayRange = {true, 88200, 176400};
    w->RefreshGrid(-1, false);

    c.replace();
    ASSERT_NE(w->CurrentFile(), before) << "the document was not replaced";
    EXPECT_FALSE(w->State.GridSelection.Active);
    EXPECT_FALSE(w->State.PlayRange.Active);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
    PumpUntil([] { return false; }, 0.1);
  }
}

}  // namespace

// ---- The import's progress and the video preview ---------------------------------------------

namespace {

using ImportProgressTest = ImportHostTest;

// The video preview floats over the editor's window, the status frame too: while an import or
// an Open runs, its label and bar must not lie under it. The preview comes back if the video
// sequence stays open; a sequence with a song has no video to show.
TEST_F(ImportProgressTest, TheVideoPreviewDoesNotHideTheProgress) {
  const fs::path saved = home / "with-song.qvs";
  {
    VelkinData3::File f;
    f.Version = 1.1;
    f.AVFile = song.string();
    f.Channels()->Add(1, 1, 1, "Eave", 1);
    vavoviruv::document::CheckFixChannels(f);
    f.Save(saved.string(), VelkinData3::FileTypeQVS);
  }
  struct Case {
    const char* name;
    std::function<void()> run;
    bool replaced;
  };
  const Case cases[] = {
      {"imported with a song",
       [&] {
         script.av_file = song.string();
         script.messages = {{"Status", std::string("Reading the show")}};
         dialogs->AnswerFileDialog(input.string());
         AcceptProperties();
         w->mnuImporterPlugins_Click(1);
       },
       true},
      {"refused by the plug-in",
       [&] {
         script.report_error = true;
         script.messages = {{"Status", std::string("Reading the show")}};
         dialogs->AnswerFileDialog(input.string());
         dialogs->AnswerMsgBox(forms::vbOK);
         w->mnuImporterPlugins_Click(1);
       },
       false},
      {"plug-in failed",
       [&] {
         script.throws = true;
         script.messages = {{"Status", std::string("Reading the show")}};
         dialogs->AnswerFileDialog(input.string());
         dialogs->AnswerMsgBox(forms::vbOK);
         w->mnuImporterPlugins_Click(1);
       },
       false},
      {"Open of a sequence with a song",
       [&] {
         dialogs->AnswerFileDialog(saved.string());
         dialogs->AnswerMsgBox(forms::vbOK);  // "Opened ..."
         w->mnuOpen_Click();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    FreshDialogs();
    // A saved sequence with a video, its preview shown over the status frame's place.
    auto film = std::make_shared<VelkinData3::File>();
    film->Version = 1.1;
    film->Length = 88200 * 4;
    film->AVFile = (home / "film.avi").string();
    film->Channels()->Add(1, 1, 1, "Arch", 1);
    vavoviruv::document::CheckFixChannels(*film);
    w->SetCurrentFile(film);
    w->State.EditCounter = film->EditCount;
    w->ShowVideoPreview();
    frmVideo& preview = w->VideoForm();
    QWidget* status = w->frmStatus->widget();
    const QPoint at = status->parentWidget()->mapToGlobal(status->pos());
    preview.widget()->move(at);
    ASSERT_TRUE(PumpUntil([&] { return preview.widget()->frameGeometry().topLeft() == at; }, 5));

    // Each step the status frame shows is looked at as it is written.
    int looked = 0;
    const auto watch = w->lblSubStatus->Change.Connect([&] {
      if (!w->frmStatus->Visible()) return;
      ++looked;
      const QRect frame(status->parentWidget()->mapToGlobal(status->pos()), status->size());
      EXPECT_FALSE(preview.Visible() && preview.widget()->frameGeometry().intersects(frame))
          << "the preview lies over \"" << w->lblSubStatus->Caption() << "\"";
    });
    c.run();
    w->lblSubStatus->Change.Disconnect(watch);
    EXPECT_GT(looked, 0);
    EXPECT_EQ(w->CurrentFile() != film, c.replaced);
    // The sequence left open shows its video again; the new one has none.
    EXPECT_EQ(preview.Visible(), !c.replaced);
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
    ExpectNoFlagSet();
  }
}

}  // namespace
