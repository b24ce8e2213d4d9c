#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/prog_id_registry.h"

namespace velkin::object {

// Loads plug-in libraries from one folder (the program's plug-in folder unless a test gives
// another) and records their classes in a registry. A library is named by its file name only;
// a name with a folder part, or a file that resolves outside the folder (a link pointing out),
// is refused, so no setting or list file can make the program run code from elsewhere.
// Loaded libraries stay loaded for the life of the process: objects they made may outlive
// every reference to the loader.
class PluginLoader {
 public:
  explicit PluginLoader(ProgIdRegistry& registry);
  PluginLoader(ProgIdRegistry& registry, std::filesystem::path folder);

  // Loads the library and lets it register its classes; returns the ProgIDs it registered.
  // "Name", "Name.so" and "Name.dll" all name "Name.so" in the folder. Throws VelkinError:
  // 53 when there is no such file in the folder, 5 for a name with a folder part, 48 when the
  // library cannot be loaded or was built for another plug-in ABI, 453 when it lacks the entry.
  std::vector<std::string> RegisterLibrary(std::string_view library_name);

  // The path RegisterLibrary would load, or empty when the name is not acceptable.
  std::filesystem::path ResolveLibrary(std::string_view library_name) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  ProgIdRegistry& registry_;
  std::filesystem::path folder_;
};

}  // namespace velkin::object
