/*
 * Plain functions behind the main window and the start-up wizard: wording, counts, number
 * conversion and text splitting. The importer list and the command line go through one splitter
 * that keeps empty pieces, and each caller decides what an empty piece means. Apart from
 * LogQuietly, which writes to the log, they work from their arguments alone.
 */
#include "vavoviruv/document/window_rules.h"

#include <cmath>

#include "data_model/file.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::document {

std::string RenamedChannelsNotice(int32_t renamed) {
  if (renamed == 1) {
    return "1 channel of this sequence had the name of an earlier channel. It was renamed: a "
           "number in brackets now follows its name.";
  }
  return std::to_string(renamed) +
         " channels of this sequence had the names of earlier channels. They were renamed: a "
         "number in brackets now follows each name.";
}

int32_t SavedEventCount(const VelkinData3::File& file) {
  // GetBounds is the last index, hence the + 1: a bound of 9 with 2 unplayable events gives 8.
  return file.Events()->GetBounds() + 1 - file.UnplayableEvents();
}

std::string PathOf(std::string_view file_name) {
  const size_t slash = file_name.rfind('/');
  if (slash == std::string_view::npos) return std::string(file_name);
  return std::string(file_name.substr(0, slash + 1));
}

int32_t ProgressValue(double percent) {
  // NaN and the infinities give 0. The limits below are tested before the cast, because converting
  // a double outside the range of int32_t is undefined.
  if (!std::isfinite(percent)) return 0;
  const double r = std::nearbyint(percent);
  if (r > 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int before the minus sign applies.
  if (r < -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(r);
}

namespace {

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::vector<ImporterEntry> ImporterMenuEntries(std::string_view importer_list) {
  std::vector<ImporterEntry> out;
  for (std::string_view line : Split(importer_list, '\n')) {
    // After the last line end Split still yields an empty piece, which the next test drops.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto fields = Split(line, ',');
    if (fields.size() < 3) continue;
    out.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
  }
  return out;
}

bool HasOption(std::string_view command_line, std::string_view token) {
  for (std::string_view piece : Split(command_line, ' ')) {
    if (piece == token) return true;
  }
  return false;
}

std::string WizardFileFromCommandLine(std::string_view command_line) {
  std::string joined;
  bool first = true;
  // Empty pieces matter here: "/a  b.seq -debug" splits into "/a", "", "b.seq" and "-debug", and
  // the joined text gets both blanks of the name back.
  for (std::string_view piece : Split(command_line, ' ')) {
    if (!piece.empty() && piece.front() == '-') break;
    if (!first) joined += ' ';
    joined += piece;
    first = false;
  }
  const size_t b = joined.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const size_t e = joined.find_last_not_of(' ');
  return joined.substr(b, e - b + 1);
}

void LogQuietly(std::string_view text) noexcept {
  // The function is noexcept, so an exception leaving it would end the program.
  try {
    modErrorHandler::AppendLog(text);
  } catch (...) {
  }
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    // Nothing is quoted: an argument containing blanks can no longer be told from several
    // arguments.
    if (i) out += ' ';
    out += args[i];
  }
  return out;
}

}  // namespace vavoviruv::document
