/*
 * Follows the program's current step, writes the log and turns a reported error into a log entry
 * followed by a reset or an undo. The first TraceStep at depth 0 starts the history; TraceEnter
 * then saves the step count for each nesting level and TraceLeave puts it back. Log text goes
 * through WriteLog, which remembers in line_open_ whether the last line was ended. AppendLog lets
 * a failed write out as an exception, while the trace and ReportError use TryWriteLog, which drops
 * it.
 */
#include "vavoviruv/common/error_handler.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app/app_paths.h"
#include "platform/app/log_file.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace modErrorHandler {
namespace {
constexpr char kCrLf[] = "\r\n";
constexpr size_t kStepTextLength = 100;
constexpr size_t kGrowBy = 1000;
constexpr size_t kKeptSteps = 256;
// Levels deeper than this (only ever reached by enters without leaves) count but keep no
// position: leaving them keeps the newer steps, which the ring drops in time anyway.
constexpr size_t kKeptLevels = 8 * kGrowBy;

// readlink adds no terminating zero, so the name is cut from the buffer by the returned length. A
// link that cannot be read gives "velkin".
std::string ExecutableName() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "velkin";
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n))).filename().string();
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty pattern matches everywhere and the loop would
// not end.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
    s.replace(p, from.size(), to);
  }
  return s;
}

// The locale object lives only for this call and leaves the process's own locale alone. An unknown
// locale name falls back to "C"; a text that does not fit the buffer comes back empty.
std::string Format(const std::tm& t, const char* format, const std::string& locale_name) {
  locale_t loc = newlocale(LC_TIME_MASK, locale_name.c_str(), static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char buf[128];
  const size_t n = loc ? strftime_l(buf, sizeof buf, format, &t, loc) : 0;
  if (loc) freelocale(loc);
  return std::string(buf, n);
}
}  // namespace

ErrorHandler::Environment ErrorHandler::DefaultEnvironment() {
  Environment env;
  env.exe_name = ExecutableName();
  env.now = [] {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
  };
  // _Exit runs no static destructors or atexit handlers, so nothing of the failed program state is
  // touched on the way out.
  env.end_program = [] { std::_Exit(1); };
  return env;
}

// Fills in the two functions a caller may leave empty, because calling an empty std::function
// would throw. The other members may stay empty.
ErrorHandler::ErrorHandler(Environment env) : env_(std::move(env)) {
  if (!env_.now) env_.now = DefaultEnvironment().now;
  if (!env_.end_program) env_.end_program = [] { std::_Exit(1); };
}

std::filesystem::path ErrorHandler::LogPath() const {
  return env_.log_path.empty() ? velkin::app::ProgramFolder() / kLogFileName : env_.log_path;
}

std::string ErrorHandler::DateTimeText() const {
  const std::tm t = env_.now();
  return Format(t, "%x", env_.time_locale) + " " + Format(t, "%X", env_.time_locale);
}

// The text deliberately has no line end: the first step logged after it writes "...OK" behind
// "Init Error Handler".
std::string ErrorHandler::SessionHeader() const {
  return std::string(kCrLf) + kCrLf + "Application Session Startup " + DateTimeText() + kCrLf +
         ReplaceAll(env_.exe_name, "Drovemark", "Velkin") + kCrLf + kCrLf + "Init Error Handler";
}

std::string ErrorHandler::DebuggingInformation(int32_t number, std::string_view source,
                                               std::string_view description) const {
  return std::string("Debugging Information:") + kCrLf + std::to_string(number) + ": " +
         std::string(description) + kCrLf + current_step_ + "   " + kCrLf + std::string(source);
}

std::string ErrorHandler::ErrorEntry(int32_t number, std::string_view source,
                                     std::string_view description) const {
  return std::string(kCrLf) + kCrLf + "Velkin Error Encountered at " + DateTimeText() + kCrLf +
         DebuggingInformation(number, source, description) + kCrLf + kCrLf;
}

void ErrorHandler::AppendLog(std::string_view text) {
  // An entry is a line of its own: after a trace step left open for its "...OK", and ended.
  std::string entry;
  if (line_open_) entry = kCrLf;
  entry += text;
  if (entry.empty() || entry.back() != '\n') entry += kCrLf;
  WriteLog(entry);
}

// line_open_ changes only after a successful write of some text, so a lost entry or an empty text
// leaves it describing what was last written.
void ErrorHandler::WriteLog(std::string_view text) {
  std::string why;
  if (!velkin::app::AppendToLog(LogPath(), text, &why)) {
    throw velkin::VelkinError(velkin::err::kPathFileAccess, "modErrorHandler.AppendLog", why);
  }
  if (!text.empty()) line_open_ = text.back() != '\n';
}

void ErrorHandler::TryWriteLog(std::string_view text) noexcept {
  try {
    WriteLog(text);
  } catch (...) {
  }
}

// With 256 slots, step 256 goes to slot 0 and step 257 overwrites step 1 in slot 1. The ring must
// already be sized, as an empty one would mean a division by zero; TraceStep therefore calls this
// only once the history exists.
void ErrorHandler::KeepStep() {
  std::string& slot = step_texts_[static_cast<size_t>(step_count_) % step_texts_.size()];
  slot.assign(velkin::text::Utf8Prefix(current_step_, kStepTextLength));  // whole characters
}

size_t ErrorHandler::HistoryBytes() const {
  size_t bytes = step_positions_.capacity() * sizeof(int64_t) +
                 step_texts_.capacity() * sizeof(std::string);
  for (const std::string& t : step_texts_) bytes += t.capacity();
  return bytes;
}

void ErrorHandler::TraceStep(std::string_view step) noexcept {
  try {
    current_step_.assign(step);
    // Depth 0 means no trace is running: at the first step, or after leaves have brought the depth
    // back to 0. Either way the history is emptied and begins again at depth 1 with step count 1.
    if (trace_depth_ == 0) {
      step_texts_.assign(kKeptSteps, std::string());
      step_positions_.assign(kGrowBy + 1, 0);
      history_started_ = true;
      trace_depth_ = 1;
      step_positions_[0] = 1;
      step_count_ = 1;
      KeepStep();
      if (detail_logging_) TryWriteLog(SessionHeader());
    } else if (history_started_) {
      ++step_count_;
      KeepStep();
    }
    // A step repeated with the same text is logged once. The "...OK" completes the line of the
    // step before, and the new step's own line stays open for the next one.
    if (detail_logging_ && current_step_ != last_logged_step_) {
      TryWriteLog(std::string("...OK") + kCrLf + current_step_);
      last_logged_step_ = current_step_;
    }
  } catch (...) {
  }
}

void ErrorHandler::TraceEnter() noexcept {
  try {
    // Before the first step there is no history: only the depth counts, and the trace then
    // does not start until the depth falls back to 0.
    if (!history_started_) {
      ++trace_depth_;
      return;
    }
    ++trace_depth_;
    const auto level = static_cast<size_t>(trace_depth_);
    // The table starts with 1001 entries, so level 1001 grows it to 2001. The last growth is held
    // at 8000 entries, which makes 7999 the deepest level with a saved position.
    if (level >= step_positions_.size() && step_positions_.size() < kKeptLevels) {
      step_positions_.resize(std::min(step_positions_.size() + kGrowBy, kKeptLevels));
    }
    if (level < step_positions_.size()) step_positions_[level] = step_count_;
  } catch (...) {
  }
}

// Goes back to the count that TraceEnter saved for this level, so the caller's next step takes
// over the numbers and ring slots of the steps just left. For example, an enter at count 5
// followed by three steps reaches 8, and the leave returns to 5. Surplus leaves hold the depth at
// 0.
void ErrorHandler::TraceLeave() noexcept {
  if (history_started_ && trace_depth_ >= 0 &&
      static_cast<size_t>(trace_depth_) < step_positions_.size()) {
    step_count_ = step_positions_[static_cast<size_t>(trace_depth_)];
  }
  --trace_depth_;
  if (trace_depth_ < 0) trace_depth_ = 0;
}

void ErrorHandler::ReportError(int32_t number, std::string_view source,
                               std::string_view description) noexcept {
  try {
    // Logged before any box or reset, since either may end the program.
    TryWriteLog(ErrorEntry(number, source, description));

    // An undo needs something to undo: with no host, an empty stack or a count that throws, the
    // error is handled as a reset. The change stays in error_mode_, so later errors reset too
    // until SetErrorMode is called.
    if (error_mode_ == kModeUndo) {
      int32_t undo_count = 0;
      try {
        if (host_) undo_count = host_->UndoCount();
      } catch (...) {
      }
      if (undo_count == 0) error_mode_ = kModeReset;
    }

    const std::string info = DebuggingInformation(number, source, description);
    if (error_mode_ == kModeReset) {
      if (unattended_) {
        const std::string text = std::string(kResetSentence) + "\n" + info + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      } else if (!dialogs_) {
        return;
      }
      const vavoviruv::MsgBoxResult answer =
          unattended_ ? vavoviruv::vbOK
                      : dialogs_->MsgBox(std::string(kResetSentence) + kCrLf + kCrLf + info,
                                         vavoviruv::vbOKCancel, kErrorTitle);
      if (answer != vavoviruv::vbOK) {
        env_.end_program();
        return;
      }
      if (!host_) return;
      // Open ports are closed before the reset. Each index has its own try, so a port that fails
      // to close keeps neither the other ports nor the reset from their turn.
      for (int32_t i = 0; i <= vavoviruv::HostWindow::kLastSerialPort; ++i) {
        try {
          if (host_->SerialPortExists(i) && host_->SerialPortOpen(i)) {
            host_->SetSerialPortOpen(i, false);
          }
        } catch (...) {
        }
      }
      try {
        host_->SetDocumentAutoRefresh(true);
      } catch (...) {
      }
      try {
        host_->ResetApp();
      } catch (...) {
      }
    } else if (error_mode_ == kModeUndo) {
      if (dialogs_) {
        dialogs_->MsgBox(std::string(kUndoSentence) + kCrLf + kCrLf + info, vavoviruv::vbOKCancel,
                         kErrorTitle);
      }
      try {
        if (host_) host_->Undo();
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

}  // namespace modErrorHandler
