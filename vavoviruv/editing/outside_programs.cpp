/*
 * Starts the outside programs and brings the stopper's exit code back to the window's thread
 * through the post function given at construction.
 */
#include "vavoviruv/editing/outside_programs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "platform/process/process.h"
#include "vavoviruv/common/mod_open_browser.h"

namespace vavoviruv {

bool InstalledOutsidePrograms::StartStopper(const std::vector<std::string>& args,
                                            std::function<void(int32_t)> on_exit) {
  if (!on_exit) return launcher_.StartStopper(args, nullptr);
  // The exit arrives on the reaping thread; the window's work runs on its own thread.
  return launcher_.StartStopper(
      args, [post = post_, on_exit = std::move(on_exit)](int32_t code) {
        // The callback owns copies of post_ and on_exit, so it does not need this object once the
        // stopper runs.
        post([on_exit, code] { on_exit(code); });
      });
}

bool InstalledOutsidePrograms::StartProgram(const std::string& path) {
  // Tested again at the start itself, so the rule holds for every caller.
  if (!HardwareUtilityUsable(path)) return false;
  return velkin::process::StartDetached(std::vector<std::string>{path});
}

bool InstalledOutsidePrograms::OpenHelp() {
  return modOpenBrowser::OpenInstalledPage(kHelpIndexAddress);
}

void PostToUiThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Queued even on the application's own thread, so fn never runs inside the caller.
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace vavoviruv
