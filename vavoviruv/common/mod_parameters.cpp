/*
 * Holds one set of settings and one store for the whole process, each created on first use.
 * Loading fills the shared settings in place. A failed save puts them back to the store's last
 * stored values, if it has some, and passes the exception on.
 */
#include "vavoviruv/common/mod_parameters.h"

#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace modParameters {
namespace {
vavoviruv::DialogService* g_dialogs = nullptr;

void ReportUnreadable(const std::string& why) {
  const std::string text =
      "The settings file \"config.dat\" could not be read (" + why +
      "). Velkin starts with its default settings; the file is left as it is until a setting is "
      "changed.";
  // A log that cannot be written must not stop the message box or the load.
  try {
    modErrorHandler::AppendLog("\r\n\r\n" + text + "\r\n");
  } catch (...) {
  }
  // Until SetDialogs has supplied a service, the text goes to the log alone.
  if (g_dialogs) g_dialogs->MsgBox(text, vavoviruv::vbOKOnly, "");
}
}  // namespace

vavoviruv::AppParameters& Params() {
  static vavoviruv::AppParameters params;
  return params;
}

SettingsStore& Store() {
  static SettingsStore store = [] {
    const auto folder = velkin::app::ProgramFolder();
    SettingsStore::Hooks hooks;
    hooks.report_unreadable = ReportUnreadable;
    return SettingsStore(folder / kFileName, folder, std::move(hooks));
  }();
  return store;
}

void SetDialogs(vavoviruv::DialogService* dialogs) { g_dialogs = dialogs; }

LoadResult LoadParameters() { return Store().Load(Params()); }

void SaveParameters() {
  try {
    Store().Save(Params());
  } catch (...) {
    // A value the file cannot take must not make every later save fail too.
    if (const auto* stored = Store().LastStored()) Params() = *stored;
    throw;
  }
}

}  // namespace modParameters
