#pragma once

// Small rules of the main window and its start-up wizard, as plain functions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VelkinData3 {
class File;
}

namespace vavoviruv::document {

// The folder part of a path: up to and including the last "/"; the whole text without one.
std::string PathOf(std::string_view file_name);

// The progress bar's value for a percentage: the nearest whole number, halves to even.
int32_t ProgressValue(double percent);

// One importer of the importer list: its ProgID, menu caption and file mask.
struct ImporterEntry {
  std::string prog_id;
  std::string caption;
  std::string mask;
  bool operator==(const ImporterEntry&) const = default;
};

// The menu entries of an importer list: one per line (CR LF or LF) with at least three
// comma-separated fields, in order; shorter and empty lines give none.
std::vector<ImporterEntry> ImporterMenuEntries(std::string_view importer_list);

// True when `token` is one of the blank-separated words of the command line, so that a path
// merely containing "-debug" switches nothing on.
bool HasOption(std::string_view command_line, std::string_view token);

// The file the wizard loads at start: the command line's pieces (split at single blanks) up to
// the first one beginning with "-", joined by one blank and trimmed. Empty: nothing to load.
std::string WizardFileFromCommandLine(std::string_view command_line);

// Appends a line to the program's log; a log that cannot be written loses it.
void LogQuietly(std::string_view text) noexcept;

// What an open tells the user when the load gave `renamed` channels new names, since earlier
// channels of the file had theirs.
std::string RenamedChannelsNotice(int32_t renamed);

// The events a sequence save just wrote: the document's, less those on circuits the file
// cannot hold.
int32_t SavedEventCount(const VelkinData3::File& file);

// The arguments joined by single blanks (the program's raw command line).
std::string JoinArguments(const std::vector<std::string>& args);

}  // namespace vavoviruv::document
