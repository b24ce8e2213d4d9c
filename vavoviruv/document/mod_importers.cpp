/*
 * Builds the text list of usable importers and handles the file choices around importing and
 * media. LoadImporters reads the list file line by line, tries each class as it stands, loads its
 * library only if that fails, and adds a line for each one that can be made. Failures of a single
 * importer become false on the way, so one bad plug-in costs its own entry and not the rest.
 * AskImportFile keeps the last import folder in the shared parameters and saves them when it
 * changes.
 */
#include "vavoviruv/document/mod_importers.h"

#include <fstream>
#include <vector>

#include "importers/shared/importer.h"
#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/window_rules.h"

namespace modImporters {

namespace {

// The size test comes first, since the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The fields are views into `line` and hold only while it is unchanged. Empty fields are kept, so
// "a,,b" gives three; quotes have no meaning here.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

PluginClasses::PluginClasses(velkin::object::ProgIdRegistry& registry,
                             std::filesystem::path plugin_folder)
    : registry_(registry), folder_(std::move(plugin_folder)) {}

bool PluginClasses::Available(const std::string& prog_id) {
  // Making an object is the test itself; it is not kept.
  return registry_.Create<velkin::importers::Importer>(prog_id) != nullptr;
}

void PluginClasses::LoadLibrary(const std::string& library_name) {
  velkin::object::PluginLoader(registry_, folder_).RegisterLibrary(library_name);
}

bool ImporterAvailable(ImporterClasses& classes, const std::string& prog_id) {
  try {
    return classes.Available(prog_id);
  } catch (...) {
    return false;
  }
}

bool RegisterImporter(ImporterClasses& classes, const std::string& library_name,
                      const std::string& prog_id) {
  // ".dll" is the list's own spelling; ".so" is what this build installs. Case matters.
  if (!EndsWith(library_name, ".dll") && !EndsWith(library_name, ".so")) return false;
  try {
    classes.LoadLibrary(library_name);
  } catch (...) {
    return false;
  }
  // A library that loads need not bring this class, so the class is asked for again.
  return ImporterAvailable(classes, prog_id);
}

void AddImporterLine(std::string& list, std::string_view prog_id, std::string_view caption,
                     std::string_view mask) {
  if (caption.size() < 5) return;
  // Substring tests over the whole list, as the list has always been checked.
  if (list.find(prog_id) != std::string::npos) return;
  // The first pass tries the bare caption. With "Sample" and "Sample (2)" in the list, a third
  // "Sample" becomes "Sample (3)"; when all sixteen are taken the loop ends and nothing is added.
  for (int n = 1; n <= 16; ++n) {
    std::string candidate(caption);
    if (n > 1) candidate += " (" + std::to_string(n) + ")";
    if (list.find(candidate) != std::string::npos) continue;
    // ImporterMenuEntries splits this line at its commas and reads the fields by position, so
    // their order must match there.
    list.append(prog_id).append(",").append(candidate).append(",").append(mask).append("\r\n");
    return;
  }
}

std::string LoadImporters(const std::filesystem::path& list_file, ImporterClasses& classes) {
  std::string list;
  if (!modTypes::FileExists(list_file)) return list;
  std::ifstream in(list_file, std::ios::binary);
  std::string line;
  // A read that fails part-way ends the list with what it holds so far.
  while (in && std::getline(in, line)) {
    // The file is opened as binary and getline stops at LF, so the CR of a CR LF ending is still
    // there.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == ';') continue;
    const auto fields = SplitFields(line);
    // The fields are library, ProgID, caption and mask, in that order; further ones are ignored.
    if (fields.size() < 4 || fields[1].size() < 2) continue;
    const std::string prog_id(fields[1]);
    // The order matters: a class that can already be made never has its library loaded.
    if (ImporterAvailable(classes, prog_id) ||
        RegisterImporter(classes, std::string(fields[0]), prog_id)) {
      AddImporterLine(list, prog_id, fields[2], fields[3]);
    }
  }
  return list;
}

bool MediaAccepted(const std::string& path) {
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  // Folds ASCII letters only, so the result does not depend on the locale.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::string_view kKinds[] = {"wav", "mp3", "mpg", "avi", "wma", "wmv", "asf"};
  bool known = false;
  for (std::string_view k : kKinds) known = known || tail == k;
  return known && modTypes::FileExists(path);
}

std::string MediaDialogFilter() {
  std::string filter;
  for (const char* ext : {"wav", "mpg", "avi", "wmv", "asf", "wma", "mp3"}) {
    modTypes::AddDialogFilter(filter, ext);
  }
  return filter;
}

std::string LoadImporters() {
  PluginClasses classes(velkin::object::ProgIdRegistry::Global(), velkin::app::PluginFolder());
  return LoadImporters(velkin::app::InstallFolder() / kListFileName, classes);
}

std::optional<std::string> AskImportFile(const std::string& filter, const std::string& mask) {
  namespace forms = velkin::forms;
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = filter;
  request.title = "Import Sequence";
  // Folder and mask are joined without a separator, which works because PathOf leaves the "/" at
  // the folder's end.
  request.file_name = params.ImportLocation + mask;
  request.initial_dir = params.ImportLocation;
  const auto chosen = forms::Dialogs().ShowOpen(request);
  // Getting the proposed name back unchanged means no file was picked, and counts as a cancel.
  if (!chosen || chosen->empty() || *chosen == request.file_name) {
    forms::MsgBox("Import Cancelled", forms::vbOKOnly);
    return std::nullopt;
  }
  const std::string folder = vavoviruv::document::PathOf(*chosen);
  if (folder != params.ImportLocation) {
    params.ImportLocation = folder;
    // A failed save is logged and the import goes on; the new folder still holds in memory.
    try {
      modParameters::SaveParameters();
    } catch (const std::exception& e) {
      vavoviruv::document::LogQuietly(std::string("Settings not saved: ") + e.what());
    }
  }
  return chosen;
}

}  // namespace modImporters
