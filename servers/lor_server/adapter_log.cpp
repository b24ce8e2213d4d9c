/*
 * Builds log lines from a time stamp, a program name of fixed width and a message, and appends
 * them to a file. The name column is prepared once in the constructor, while the time is fetched
 * anew for each line.
 */
#include "servers/lor_server/adapter_log.h"

#include <ctime>

#include "platform/app/log_file.h"

namespace velkin::lor_server {

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool AppendLine(const std::filesystem::path& path, const std::string& line) {
  return app::AppendToLog(path, line + "\r\n");
}

AdapterLog::AdapterLog(std::filesystem::path path, std::string program_name,
                       std::function<std::string()> timestamp)
    : path_(std::move(path)), timestamp_(std::move(timestamp)) {
  // Longer names are cut and shorter ones padded, so messages start in the same column: a
  // 10-character name gets 12 blanks.
  name_column_ = program_name.substr(0, 22);
  name_column_.resize(22, ' ');
}

std::string AdapterLog::Format(const std::string& message) const {
  return timestamp_() + " " + name_column_ + " " + message;
}

void AdapterLog::LogLine(const std::string& message) const { AppendLine(path_, Format(message)); }

}  // namespace velkin::lor_server
