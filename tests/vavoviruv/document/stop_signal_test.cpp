// A stop signal to the editor (a kill, a closed terminal, Ctrl+C) through the handler the
// program installs: the run ends dark, whatever stands over the window closes, and the window
// unloads without a question, the unsaved changes kept in the workspace backup.

#include "platform/process/stop_signal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/menu_item.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/play_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_engine.h"

namespace {

namespace fs = std::filesystem;
namespace forms = velkin::forms;

using velkin::test::kOffLevel;
using velkin::test::Listener;

// The levels network 1's server got since the last look.
std::vector<int32_t> Levels(Listener& net1) { return velkin::test::SentLevels(net1.Drain()); }

// Message boxes and file dialogs shown for real, so that one stands until something closes it.
class ShownDialogs : public forms::DialogService {
 public:
  forms::MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons,
                             std::string_view title) override {
    ++asked;
    return real_.MsgBox(prompt, buttons, title);
  }
  std::optional<std::string> ShowOpen(const forms::FileDialogRequest& request) override {
    ++asked;
    return real_.ShowOpen(request);
  }
  std::optional<std::string> ShowSave(const forms::FileDialogRequest& request) override {
    ++asked;
    return real_.ShowSave(request);
  }
  int asked = 0;

 private:
  forms::QtDialogService real_;
};

// What the signal comes over.
enum class Over {
  kRun,         // a run with the light on, from the run's pump
  kMessageBox,  // a box opened during the run
  kOpenDialog,  // a file dialog opened during the run
  kMenu,        // the grid's pop-up menu opened during the run
  kProperties,  // File Properties, opened during the run (which it ends first)
  kPromptSave,  // File > Open during the run (which it ends first), its save question shown
  kIdle,        // no run, nothing open
};

struct SignalCase {
  const char* name;
  int signal;
  Over over;
  bool unsaved;  // the document has changes not saved
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopSignalToTheEditor : public ::testing::TestWithParam<SignalCase> {};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Raises `signal` once `ready` holds, taking what the wire carried until then as `before`.
void RaiseWhen(std::function<bool()> ready, Listener& net1, std::vector<int32_t>& before,
               int signal, bool& raised) {
  velkin::test::WhenReady(std::move(ready), [&net1, &before, signal, &raised] {
    for (int32_t level : Levels(net1)) before.push_back(level);
    raised = true;
    raise(signal);
  });
}

// A 30 s show on network 1 switching every half second, the lights on; the signal comes once
// the wire shows the light on, over what the case opens then. The program's event loop stands
// for the editor's: the window's unload ends it.
TEST_P(StopSignalToTheEditor, EndsTheRunDarkAndClosesWithoutAQuestion) {
  const SignalCase& c = GetParam();
  setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
  const bool shown_box = c.over == Over::kMessageBox || c.over == Over::kOpenDialog ||
                        c.over == Over::kPromptSave;
  auto scripted = std::make_shared<forms::ScriptedDialogService>();
  auto shown = std::make_shared<ShownDialogs>();
  std::shared_ptr<forms::DialogService> dialogs = scripted;
  if (shown_box) dialogs = shown;
  const forms::ScopedDialogService scope(dialogs);
  std::unique_ptr<frmMain> w = velkin::test::ShownMainWindow();
  Listener net1;
  ASSERT_TRUE(net1.bound);
  const auto media = velkin::test::FreshDir("media") / "song.wav";
  velkin::test::WriteSilence(media, 30);
  velkin::test::LoadArchShow(*w, media, 30, 60);
  w->State.EditCounter = w->CurrentFile()->EditCount;
  if (c.unsaved) {
    const auto channels = w->CurrentFile()->Channels();
    channels->SetName(channels->Find(1, 5, 1), "Unsaved Edit");
    ++w->State.EditCounter;
  }
  const fs::path home = velkin::app::ProgramFolder();
  fs::remove(home / "workspace.bak");
  fs::remove(home / "velkin.log");
  w->State.OutputMode = modPlayback::kGridAndLights;

  const auto stop = frmMain::InstallStopSignal([&w] { return w.get(); });
  QEventLoop program;
  bool unloaded = false;
  w->Unloaded.Connect([&] {
    unloaded = true;
    program.exit(0);
  });
  // A handler that never comes must fail the test, not hang it.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [&] {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
    while (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
    w->EndRun();
    program.exit(1);
  });
  give_up.start(60000);

  std::vector<int32_t> before;
  bool lit = false, raised = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (int32_t level : Levels(net1)) before.push_back(level);
    if (before.empty() || before.back() == kOffLevel) return;
    watch.stop();
    lit = true;
    switch (c.over) {
      case Over::kRun:
        raised = true;
        raise(c.signal);
        break;
      case Over::kMessageBox:
        RaiseWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                  net1, before, c.signal, raised);
        forms::MsgBox("Go on?", forms::vbYesNoCancel);
        break;
      case Over::kOpenDialog: {
        RaiseWhen([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                  net1, before, c.signal, raised);
        forms::FileDialogRequest request;
        request.title = "Open";
        forms::Dialogs().ShowOpen(request);
        break;
      }
      case Over::kMenu:
        RaiseWhen([] { return QApplication::activePopupWidget() != nullptr; }, net1, before,
                  c.signal, raised);
        forms::PopupMenu(w->mnuGridContext);
        break;
      case Over::kProperties: {
        frmMain* window = w.get();
        RaiseWhen(
            [window] {
              return window->PropertiesDialog() && window->PropertiesDialog()->Visible();
            },
            net1, before, c.signal, raised);
        w->mnuProperties->action()->trigger();
        break;
      }
      case Over::kPromptSave:
        RaiseWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                  net1, before, c.signal, raised);
        w->mnuOpen->action()->trigger();
        break;
      case Over::kIdle:
        break;
    }
  });
  if (c.over == Over::kIdle) {
    QTimer::singleShot(0, [&] {
      raised = true;
      raise(c.signal);
    });
  } else {
    QTimer::singleShot(0, [&] { w->cmdPlay_Click(); });
    watch.start();
  }
  const int ended = program.exec();
  watch.stop();
  // What a run left playing would send on: a second and a half more.
  velkin::test::PumpUntil([] { return false; }, 1.5);
  const std::vector<int32_t> after = Levels(net1);

  EXPECT_EQ(ended, 0) << "the program did not end";
  ASSERT_TRUE(raised);
  EXPECT_EQ(stop->received(), c.signal);
  EXPECT_TRUE(unloaded);
  EXPECT_FALSE(w->widget()->isVisible());
  EXPECT_EQ(w->State.PlayState, 0);
  if (c.over != Over::kIdle) {
    EXPECT_TRUE(lit) << "the light was never on";
    // File Properties and Open ended the run before the signal came, its all-off with it.
    if (c.over != Over::kProperties && c.over != Over::kPromptSave) {
      EXPECT_FALSE(after.empty()) << "no all-off after the signal";
    }
    for (int32_t level : after) EXPECT_EQ(level, kOffLevel) << "a level of the show after it";
  }
  // Nothing was asked but what the case opened itself, and nothing is left open.
  EXPECT_TRUE(scripted->asked().empty()) << scripted->asked().front().text;
  EXPECT_EQ(shown->asked, shown_box ? 1 : 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The log says what stood unanswered and what became of the unsaved changes.
  const std::string log = ReadAll(home / "velkin.log");
  EXPECT_NE(log.find("Stop signal ("), std::string::npos) << log;
  const std::map<Over, std::string> standing = {
      {Over::kMessageBox, "Stop signal: closed unanswered: the box \""},
      {Over::kOpenDialog, "Stop signal: closed unanswered: the file dialog \"Open\""},
      {Over::kProperties, "Stop signal: closed unanswered: the window \"File Properties"},
      {Over::kPromptSave,
       "Stop signal: closed unanswered: the box \"Prompt Save\": The current file has changed"},
  };
  if (standing.count(c.over)) {
    EXPECT_NE(log.find(standing.at(c.over)), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("closed unanswered"), std::string::npos) << log;
  }
  if (c.over == Over::kMessageBox) {
    EXPECT_NE(log.find("\": Go on?"), std::string::npos) << log;
  }
  const std::string kept = "Stop signal: the unsaved changes are kept in the workspace backup " +
                           (home / "workspace.bak").string();
  EXPECT_EQ(log.find(kept) != std::string::npos, c.unsaved) << log;
  EXPECT_EQ(log.find("Stop signal: nothing was unsaved") != std::string::npos, !c.unsaved) << log;
  if (c.unsaved) {
    // Where the start-up wizard offers it again.
    ASSERT_TRUE(fs::exists(home / "workspace.bak")) << "the changes were lost";
    VelkinData3::File backup;
    backup.Load((home / "workspace.bak").string(), VelkinData3::FileTypeBAK);
    EXPECT_TRUE(backup.Channels()->HasName("Unsaved Edit"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalToTheEditor,
    ::testing::Values(
        SignalCase{"TermDuringARun", SIGTERM, Over::kRun, false},
        SignalCase{"HangUpDuringARunWithChanges", SIGHUP, Over::kRun, true},
        SignalCase{"InterruptDuringARun", SIGINT, Over::kRun, false},
        SignalCase{"TermOverAMessageBoxWithChanges", SIGTERM, Over::kMessageBox, true},
        SignalCase{"HangUpOverTheOpenDialog", SIGHUP, Over::kOpenDialog, false},
        SignalCase{"TermWithAMenuOpen", SIGTERM, Over::kMenu, false},
        SignalCase{"HangUpOverFilePropertiesWithChanges", SIGHUP, Over::kProperties, true},
        SignalCase{"TermOverTheSaveQuestion", SIGTERM, Over::kPromptSave, true},
        SignalCase{"TermIdleWithChanges", SIGTERM, Over::kIdle, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
