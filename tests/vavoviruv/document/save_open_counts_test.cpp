// Save and reopen on the real main window: the count a save reports, the events the saved file
// holds and the count its reopening reports are one number, and another round changes nothing.

#include <gtest/gtest.h>

#include <QCursor>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data_model/file.h"
#include "importers/shared/importer.h"
#include "platform/app/app_paths.h"
#include "platform/forms/key_state.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::PumpUntil;

constexpr int32_t kShowEnd = 4 * 88200;

// A 4 s show of 16 channels on one unit: each channel lit for a while, a third of them fading
// out again later, all off by the show's end. Its song is named, not stored.
std::string ShowXml(const fs::path& song) {
  std::string channels;
  for (int c = 1; c <= 16; ++c) {
    const std::string on = std::to_string(10 * c);
    channels += "<channel name=\"C" + std::to_string(c) + "\" unit=\"1\" circuit=\"" +
                std::to_string(c) + "\" savedIndex=\"" + std::to_string(c - 1) + "\">";
    channels += "<effect type=\"intensity\" startCentisecond=\"" + on +
                "\" endCentisecond=\"200\" intensity=\"100\"/>";
    if (c % 3 == 0) {
      channels += "<effect type=\"intensity\" startCentisecond=\"300\" endCentisecond=\"400\" "
                  "startIntensity=\"100\" endIntensity=\"0\"/>";
    } else {
      channels += "<effect type=\"intensity\" startCentisecond=\"399\" endCentisecond=\"400\" "
                  "intensity=\"0\"/>";
    }
    channels += "</channel>";
  }
  std::string order;
  for (int c = 0; c < 16; ++c) order += "<channel savedIndex=\"" + std::to_string(c) + "\"/>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sequence saveFileVersion=\"7\" "
         "musicFilename=\"" +
         song.string() + "\"><channels>" + channels +
         "</channels><tracks><track totalCentiseconds=\"400\"><channels>" + order +
         "</channels></track></tracks></sequence>";
}

// The sequence file the importer makes of the show, saved as the command-line import host does.
fs::path ImportedSequence(const fs::path& folder, const fs::path& song) {
  auto& registry = velkin::object::ProgIdRegistry::Global();
  velkin::object::PluginLoader(registry).RegisterLibrary("LorTwoIntake.so");
  const fs::path xml = folder / "show.las";
  std::ofstream(xml, std::ios::binary) << ShowXml(song);
  auto importer = registry.Create<velkin::importers::Importer>("LorTwoIntake.Import");
  const auto file = importer->Process(xml.string());
  EXPECT_EQ(file->Channels()->GetBounds(), 16);
  file->Version = 1.1;
  const fs::path qvs = folder / "show.qvs";
  file->Save(qvs.string(), VelkinData3::FileTypeQVS);
  return qvs;
}

// The number a message such as "Opened 60 events; ..." starts with after its prefix.
int32_t CountIn(const std::string& text, const std::string& prefix) {
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  if (text.rfind(prefix, 0) != 0) return -1;
  return std::stoi(text.substr(prefix.size()));
}

// The events the file holds, read by the data model alone.
int32_t EventsInFile(const fs::path& path) {
  VelkinData3::File f;
  f.Load(path.string(), VelkinData3::FileTypeQVS);
  return f.Events()->GetBounds() + 1;
}

class SaveOpenCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    frmMain::Startup s;
    s.command_line = "-nohook";
    s.program_folder = velkin::app::ProgramFolder();
    w = std::make_unique<frmMain>(std::move(s));
    w->show_wizard = [this](frmMain&) { ++wizards; };
    w->Show();
    PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; });
  }
  void TearDown() override {
    w.reset();
    forms::KeyState::Instance().Reset();
    scoped.reset();
  }

  int32_t Open(const fs::path& path) {
    dialogs->AnswerMsgBox(forms::vbOK);
    w->LoadFile(path.string(), false, 0);
    EXPECT_EQ(w->CurrentFile()->Name, path.string());
    return CountIn(dialogs->asked().back().text, "Opened ");
  }
  int32_t Save() {
    dialogs->AnswerMsgBox(forms::vbOK);
    w->mnuSave->action()->trigger();
    EXPECT_EQ(w->State.EditCounter, w->CurrentFile()->EditCount);
    return CountIn(dialogs->asked().back().text, "File Saved: ");
  }
  // A click of the set tool on the first channel's row, as a hand paints a cell.
  void PaintACell() {
    forms::SetMainWindow(nullptr);  // offscreen no window is in front
    w->cmdTool(w->State.ButtonOfTool[33]).MouseDown.Raise(1, 0, 1.0f, 1.0f);
    ASSERT_EQ(w->State.CurrentTool, 33);
    QCursor::setPos(w->EDITOR_DISPLAY->widget()->mapToGlobal(QPoint(300, 5)));
    const int32_t before = w->State.EditCounter;
    auto& keys = forms::KeyState::Instance();
    keys.Press(1);
    w->Timer1.Tick.Raise();
    keys.Release(1);
    w->Timer1.Tick.Raise();
    ASSERT_EQ(w->State.EditCounter, before + 1);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  std::unique_ptr<frmMain> w;
  int wizards = 0;
};

// The importer ends the show at its last event; the song decides the sequence's length when
// it is opened. Every channel's closing off event is in the document the first save writes,
// so reopening adds none, and a second save writes the same file.
TEST_F(SaveOpenCountsTest, SaveReopenAndTheFileAgreeRoundAfterRound) {
  struct Case {
    const char* name;
    double song_seconds;
    bool paint;
  } cases[] = {
      {"song longer than the show, untouched", 10, false},
      {"song longer than the show, a cell painted", 10, true},
      {"song shorter than the show, untouched", 3, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = velkin::test::FreshDir("counts" + std::to_string(++n));
    const fs::path song = velkin::test::WriteTone(folder / "song.wav", c.song_seconds);
    const fs::path qvs = ImportedSequence(folder, song);

    const int32_t opened = Open(qvs);
    if (c.paint) PaintACell();
    const int32_t saved = Save();
    if (!c.paint) {
      EXPECT_EQ(saved, opened) << "nothing was edited";
    }
    const int32_t in_file = EventsInFile(qvs);
    const auto size = fs::file_size(qvs);
    const int32_t reopened = Open(qvs);
    const int32_t saved_again = Save();
    const int32_t reopened_again = Open(qvs);

    EXPECT_EQ(in_file, saved);
    EXPECT_EQ(reopened, saved);
    EXPECT_EQ(saved_again, saved);
    EXPECT_EQ(EventsInFile(qvs), saved);
    EXPECT_EQ(reopened_again, saved);
    EXPECT_EQ(fs::file_size(qvs), size) << "the second save wrote another file";
    // Every channel ends on the sequence's last snap point, the end of the song or the show.
    const auto& f = *w->CurrentFile();
    const auto& marks = *f.Timeline();
    const int32_t last = marks.SampleNumber(marks.GetBounds());
    EXPECT_EQ(last, std::max(f.Length, kShowEnd));
    for (int32_t r = 1; r <= f.Channels()->GetBounds(); ++r) {
      const int32_t end = f.Events()->FindEnd(1, 1, f.Channels()->Channel(r));
      ASSERT_GE(end, 0) << r;
      EXPECT_EQ(f.Events()->SampleNumber(end), last) << r;
    }
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
}

}  // namespace
