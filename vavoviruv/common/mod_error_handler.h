#pragma once

// The program's one error handler, for the calls every module makes.

#include <cstdint>
#include <string_view>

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

// The scheduler's debug log "schdebug.txt" is deleted when its main window starts.
void ClearSchedulerDebugLog() noexcept;

}  // namespace modErrorHandler
