#pragma once

// The program's one error handler, for the calls every module makes.

#include <cstdint>
#include <exception>
#include <string_view>

#include "platform/base/velkin_error.h"
#include "vavoviruv/common/error_handler.h"

namespace modErrorHandler {

ErrorHandler& Handler();

void TraceStep(std::string_view step) noexcept;
void TraceEnter() noexcept;
void TraceLeave() noexcept;
void AppendLog(std::string_view text);
void ReportError(int32_t number, std::string_view source, std::string_view description) noexcept;

int32_t ErrorMode();
void SetErrorMode(int32_t mode);
bool DetailLogging();
void SetDetailLogging(bool on);

// Runs one handler with its trace step; an error goes to the error reporter, never further.
template <typename F>
void Guarded(const char* step, const char* source, F&& f) {
  TraceEnter();
  TraceStep(step);
  try {
    f();
  } catch (const velkin::VelkinError& e) {
    ReportError(e.number(), source, e.description());
  } catch (const std::exception& e) {
    ReportError(5, source, e.what());
  }
  TraceLeave();
}

// Errors that escape an event handler go to the reporter, as if the handler had caught them;
// `source` names them when they carry no source of their own.
void InstallErrorSink(const char* source);

// The scheduler's debug log "schdebug.txt" is deleted when its main window starts.
void ClearSchedulerDebugLog() noexcept;

}  // namespace modErrorHandler
