/*
 * Gives the whole program one shared ErrorHandler through plain functions, and routes exceptions
 * that escape event handlers into its ReportError.
 */
#include "vavoviruv/common/mod_error_handler.h"

#include "platform/app/app_paths.h"
#include "platform/forms/error_sink.h"
#include "vavoviruv/common/settings_store.h"

namespace modErrorHandler {

// Built on the first call, so other static objects can already use it while they are being
// constructed.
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

void InstallErrorSink(const char* source) {
  // The lambda keeps the pointer and not the text, so `source` must stay valid as long as the sink
  // is installed; a string literal does.
  velkin::forms::SetErrorSink([source](const std::exception& e) {
    if (const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e)) {
      ReportError(ve->number(), ve->source().empty() ? std::string_view(source) : ve->source(),
                  ve->description());
    } else {
      // Other exceptions carry no error number, so they are reported as 5, the same as in Guarded.
      ReportError(5, source, e.what());
    }
  });
}

// Any exception is swallowed here, so a log that cannot be deleted does not stop the start-up.
void ClearSchedulerDebugLog() noexcept {
  try {
    modParameters::DeleteFileQuiet(velkin::app::ProgramFolder() / "schdebug.txt");
  } catch (...) {
  }
}

}  // namespace modErrorHandler
