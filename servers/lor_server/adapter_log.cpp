#include "servers/lor_server/adapter_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string whole = line + "\r\n";
  const ssize_t n = ::write(fd, whole.data(), whole.size());
  ::close(fd);
  return n == static_cast<ssize_t>(whole.size());
}

AdapterLog::AdapterLog(std::filesystem::path path, std::string program_name,
                       std::function<std::string()> timestamp)
    : path_(std::move(path)), timestamp_(std::move(timestamp)) {
  name_column_ = program_name.substr(0, 22);
  name_column_.resize(22, ' ');
}

std::string AdapterLog::Format(const std::string& message) const {
  return timestamp_() + " " + name_column_ + " " + message;
}

void AdapterLog::LogLine(const std::string& message) const { AppendLine(path_, Format(message)); }

}  // namespace velkin::lor_server
