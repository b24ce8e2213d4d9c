#pragma once

// The shared log "adapters_log.txt": CR LF lines, appended and never truncated, each written
// with one write() on a file opened for appending, so lines of several servers never mix.
// Line: "<date> <time> <program name in 22 columns> <message>".

#include <filesystem>
#include <functional>
#include <string>

namespace velkin::lor_server {

// Local date and time as the server writes them: "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();

// Appends one line to a text file; false when it could not be written.
bool AppendLine(const std::filesystem::path& path, const std::string& line);

class AdapterLog {
 public:
  AdapterLog(std::filesystem::path path, std::string program_name,
             std::function<std::string()> timestamp = LocalTimestamp);

  // A failed log write is not the server's business: it runs on.
  void LogLine(const std::string& message) const;
  // The line as LogLine writes it, without the line end.
  std::string Format(const std::string& message) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string name_column_;
  std::function<std::string()> timestamp_;
};

}  // namespace velkin::lor_server
