#include "vavoviruv/common/mod_error_handler.h"

#include "platform/app/app_paths.h"
#include "vavoviruv/common/settings_store.h"

namespace modErrorHandler {

ErrorHandler& Handler() {
  static ErrorHandler handler(ErrorHandler::DefaultEnvironment());
  return handler;
}

void TraceStep(std::string_view step) noexcept { Handler().TraceStep(step); }
void TraceEnter() noexcept { Handler().TraceEnter(); }
void TraceLeave() noexcept { Handler().TraceLeave(); }
void AppendLog(std::string_view text) { Handler().AppendLog(text); }
void ReportError(int32_t number, std::string_view source, std::string_view description) noexcept {
  Handler().ReportError(number, source, description);
}

int32_t ErrorMode() { return Handler().ErrorMode(); }
void SetErrorMode(int32_t mode) { Handler().SetErrorMode(mode); }
bool DetailLogging() { return Handler().DetailLogging(); }
void SetDetailLogging(bool on) { Handler().SetDetailLogging(on); }

void ClearSchedulerDebugLog() noexcept {
  try {
    modParameters::DeleteFileQuiet(velkin::app::ProgramFolder() / "schdebug.txt");
  } catch (...) {
  }
}

}  // namespace modErrorHandler
