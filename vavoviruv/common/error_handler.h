#pragma once

// The trace of the current step, the log "velkin.log" and the error reporter. The trace
// operations and ReportError never throw: a log that cannot be written loses that entry.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vavoviruv/common/dialog_service.h"
#include "vavoviruv/common/host_window.h"

namespace modErrorHandler {

inline constexpr char kLogFileName[] = "velkin.log";
inline constexpr char kErrorTitle[] = "Velkin Error";
inline constexpr char kResetSentence[] =
    "Velkin encountered an unexpected error and will now reset.";
inline constexpr char kUndoSentence[] =
    "Velkin encountered and unexpected error and will now attempt to undo the transaction that "
    "led to this error.";

// ErrorMode values; any other value only logs.
inline constexpr int32_t kModeReset = 0;
inline constexpr int32_t kModeUndo = 1;

class ErrorHandler {
 public:
  struct Environment {
    std::filesystem::path log_path;     // empty: "velkin.log" in the program folder
    std::string exe_name;               // the executable's name, for the session header
    std::function<std::tm()> now;       // local date and time
    std::string time_locale;            // locale of the short date and time; "" = the user's
    std::function<void()> end_program;  // Cancel in the reset box: the program ends at once
  };
  // The running program's values.
  static Environment DefaultEnvironment();

  explicit ErrorHandler(Environment env);

  // The main window and the message boxes. Without a dialog service errors are only logged.
  void SetHost(vavoviruv::HostWindow* host) { host_ = host; }
  void SetDialogs(vavoviruv::DialogService* dialogs) { dialogs_ = dialogs; }

  void TraceStep(std::string_view step) noexcept;
  void TraceEnter() noexcept;
  void TraceLeave() noexcept;

  // Appends the text to the log as one write, so entries of several processes never mix within
  // it: a line of its own (the line end added when the text has none). Throws VelkinError when
  // the log cannot be opened or written.
  void AppendLog(std::string_view text);

  // Logs the error, then by ErrorMode resets the program, undoes the last edit or does nothing
  // more.
  void ReportError(int32_t number, std::string_view source, std::string_view description) noexcept;

  // Unattended (the scheduler running shows alone): no box; the text goes to standard error and
  // the reset runs as if OK had been pressed.
  bool Unattended() const { return unattended_; }
  void SetUnattended(bool on) { unattended_ = on; }

  int32_t ErrorMode() const { return error_mode_; }
  void SetErrorMode(int32_t mode) { error_mode_ = mode; }
  bool DetailLogging() const { return detail_logging_; }
  void SetDetailLogging(bool on) { detail_logging_ = on; }

  const std::string& CurrentStep() const { return current_step_; }
  int32_t TraceDepth() const { return trace_depth_; }
  int64_t StepCount() const { return step_count_; }
  // The bytes the step history holds: bounded, however long the program runs.
  size_t HistoryBytes() const;

  // The log's texts.
  std::string DateTimeText() const;
  std::string SessionHeader() const;
  std::string ErrorEntry(int32_t number, std::string_view source,
                         std::string_view description) const;
  // The body of both boxes after their first sentence.
  std::string DebuggingInformation(int32_t number, std::string_view source,
                                   std::string_view description) const;

 private:
  // Writes the text as it is: the trace leaves a step's line open for the "...OK" of the next.
  void WriteLog(std::string_view text);
  void TryWriteLog(std::string_view text) noexcept;
  bool line_open_ = false;  // the last text this handler wrote did not end its line
  std::filesystem::path LogPath() const;

  Environment env_;
  vavoviruv::HostWindow* host_ = nullptr;
  vavoviruv::DialogService* dialogs_ = nullptr;
  int32_t error_mode_ = kModeReset;
  bool detail_logging_ = false;
  bool unattended_ = false;

  void KeepStep();

  std::string current_step_;
  std::string last_logged_step_;
  bool history_started_ = false;  // the step arrays exist
  // Only the newest steps and the positions of the first levels are kept: nothing reads the
  // history, and a program left running for a season records steps without end (the scheduler
  // twice a pass while it waits, the editor on every mouse move).
  std::vector<std::string> step_texts_;  // a ring indexed by StepCount
  std::vector<int64_t> step_positions_;
  int64_t step_count_ = 0;
  int32_t trace_depth_ = 0;
};

}  // namespace modErrorHandler
