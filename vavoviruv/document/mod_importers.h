#pragma once

// The importer list: "importers.dat" names the plug-in libraries and the class each one brings,
// with the caption and file mask the import menu and the start-up wizard show for it. It is
// read once at start-up; the result, one "ProgID,caption,mask" line (CR LF) per importer, is
// what the main window builds its importer items from.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velkin::object {
class ProgIdRegistry;
}

namespace modImporters {

inline constexpr char kListFileName[] = "importers.dat";

// Asks for the file to import in the last import folder, remembering a new folder. A cancelled
// dialog says "Import Cancelled" and gives nothing.
std::optional<std::string> AskImportFile(const std::string& filter, const std::string& mask);

// What the list reader needs of the object layer (faked in tests).
class ImporterClasses {
 public:
  virtual ~ImporterClasses() = default;
  // True when an importer of that ProgID can be made now.
  virtual bool Available(const std::string& prog_id) = 0;
  // Loads a plug-in library by its file name; throws when it cannot be loaded.
  virtual void LoadLibrary(const std::string& library_name) = 0;
};

// Importers made through a ProgID registry; libraries come from one plug-in folder only.
class PluginClasses : public ImporterClasses {
 public:
  PluginClasses(velkin::object::ProgIdRegistry& registry, std::filesystem::path plugin_folder);
  bool Available(const std::string& prog_id) override;
  void LoadLibrary(const std::string& library_name) override;

 private:
  velkin::object::ProgIdRegistry& registry_;
  std::filesystem::path folder_;
};

// Any failure to make the object is false; the object is released at once.
bool ImporterAvailable(ImporterClasses& classes, const std::string& prog_id);
// Loads the library when its name ends in exactly ".dll" or ".so", then asks again. Any
// failure is false.
bool RegisterImporter(ImporterClasses& classes, const std::string& library_name,
                      const std::string& prog_id);
// Appends an entry to `list` unless its caption is shorter than 5 characters or the ProgID
// already occurs anywhere in the list; a caption already in the list gets " (2)" .. " (16)",
// and a 17th is dropped.
void AddImporterLine(std::string& list, std::string_view prog_id, std::string_view caption,
                     std::string_view mask);
// Reads the list file. A missing file gives an empty list; a file that stops being readable
// keeps what was read before.
std::string LoadImporters(const std::filesystem::path& list_file, ImporterClasses& classes);
// A sequence's media is usable when its extension is one the editor plays (any case) and the
// file exists; the exact name is looked up, so wildcards in it find nothing.
bool MediaAccepted(const std::string& path);
// The media dialog's filter: wav, mpg, avi, wmv, asf, wma and mp3.
std::string MediaDialogFilter();

// The program's list: "importers.dat" of the install folder over the shared registry and the
// program's plug-in folder.
std::string LoadImporters();

}  // namespace modImporters
