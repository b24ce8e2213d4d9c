// frmMain: the end on a stop signal. SIGTERM (a kill, a service manager), SIGHUP (a closed
// terminal, a logout) or SIGINT ends the run dark and closes the program without a question:
// nobody may be there to answer.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/dialog_service.h"
#include "platform/forms/window_helpers.h"
#include "platform/process/stop_signal.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
using vavoviruv::document::LogQuietly;

namespace {

// A document operation under way when the signal came may finish first, but not for longer
// than this: the program must end within a few seconds.
constexpr auto kOperationGrace = std::chrono::seconds(2);
constexpr int kCloserIntervalMs = 20;

// Once the program ends on a signal, no box or file dialog is shown: each is logged and
// answered as its close box would answer it (Cancel where there is one, else the last button),
// so the code that asked does nothing it was not told to.
class UnattendedDialogs final : public forms::DialogService {
 public:
  forms::MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view) override {
    LogQuietly("Closing on a stop signal, not asked: " + std::string(prompt));
    return forms::CloseBoxAnswer(buttons);
  }
  std::optional<std::string> ShowOpen(const forms::FileDialogRequest& request) override {
    LogQuietly("Closing on a stop signal, not asked: " + request.title);
    return std::nullopt;
  }
  std::optional<std::string> ShowSave(const forms::FileDialogRequest& request) override {
    LogQuietly("Closing on a stop signal, not asked: " + request.title);
    return std::nullopt;
  }
};

// The boxes, file dialogs and windows that stand open over `main`, as the log names them.
std::vector<std::string> StandingWindows(const QWidget* main) {
  std::vector<std::string> open;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == main || !w->isVisible() || w->windowModality() == Qt::NonModal) continue;
    const std::string title = w->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      // One line of the log, whatever lines the question has.
      std::string text = box->text().toStdString();
      for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      open.push_back("the box \"" + title + "\": " + text);
    } else if (qobject_cast<QFileDialog*>(w)) {
      open.push_back("the file dialog \"" + title + "\"");
    } else {
      open.push_back("the window \"" + title + "\"");
    }
  }
  return open;
}

}  // namespace

std::unique_ptr<velkin::process::StopSignal> frmMain::InstallStopSignal(
    std::function<frmMain*()> window) {
  // The action runs from the event loop only, so the pointer is set by the time it reads it.
  auto self = std::make_shared<velkin::process::StopSignal*>(nullptr);
  auto stop = std::make_unique<velkin::process::StopSignal>([window = std::move(window), self] {
    frmMain* w = window();
    // A window not yet loaded is ended by the program once its load returns (received()).
    if (w && w->Loaded()) w->EndOnSignal((*self)->received());
  });
  *self = stop.get();
  return stop;
}

void frmMain::EndOnSignal(int signal_number) {
  if (ending_on_signal_) return;
  ending_on_signal_ = true;
  LogQuietly(std::string("Stop signal (") + velkin::process::StopSignal::Name(signal_number) +
             "): the run ends and Velkin closes");
  // Nobody answers what stands open: it is closed below as its close box would close it.
  for (const std::string& open : StandingWindows(widget())) {
    LogQuietly("Stop signal: closed unanswered: " + open);
  }
  // Nobody may be there to answer: the error reporter and the settings only log from now on.
  forms::SetDialogService(std::make_shared<UnattendedDialogs>());
  modErrorHandler::Handler().SetDialogs(nullptr);
  modParameters::SetDialogs(nullptr);
  // The lights go off now, from whatever pump the signal came in, as a menu command ends a run.
  EndRun(velkin::process::StopSignal::Name(signal_number));
  forms::CloseWindowsOver(widget());
  // Until the window has gone, windows that open meanwhile (the code below a closed dialog goes
  // on) are closed again, and the unload is tried once a document operation has finished.
  signal_deadline_ = std::chrono::steady_clock::now() + kOperationGrace;
  signal_closer_ = std::make_unique<forms::Timer>(kCloserIntervalMs, true);
  signal_closer_->Tick.Connect([this] {
    forms::CloseWindowsOver(widget());
    UnloadOnSignal();
  });
  UnloadOnSignal();
}

void frmMain::LogSignalEnd(bool unsaved, bool backed_up, bool skipped) {
  signal_backup_told_ = true;
  if (!unsaved) {
    LogQuietly("Stop signal: nothing was unsaved");
  } else if (backed_up) {
    LogQuietly("Stop signal: the unsaved changes are kept in the workspace backup " +
               (ProgramFolder() / "workspace.bak").string() +
               ", which \"Use Backup Workspace\" of the start-up wizard opens");
  } else if (!current_file_ || current_file_->Channels()->GetBounds() < 1) {
    LogQuietly("Stop signal: the unsaved changes are not kept: a sequence without channels is "
               "not backed up");
  } else if (skipped) {
    LogQuietly("Stop signal: the unsaved changes are not kept: a file operation was under way, "
               "and the workspace backup was left as it was");
  } else {
    LogQuietly("Stop signal: the unsaved changes are not kept: the workspace backup was not "
               "written");
  }
}

void frmMain::UnloadOnSignal() {
  // The unload's backup pumps messages, in which the closer ticks.
  if (!Loaded() || signal_unloading_) return;
  // An open, save or import below this pump would have its document backed up half done.
  if (State.FileBusy && std::chrono::steady_clock::now() < signal_deadline_) return;
  signal_unloading_ = true;
  try {
    Unload();
  } catch (const std::exception& e) {
    LogQuietly(std::string("Closing on a stop signal: ") + e.what());
  }
  signal_unloading_ = false;
}
