// Command-line import host for the tests: registers a plug-in library from the program's plug-in
// folder, imports a file through the class of the given ProgID and saves the result as a
// sequence file.
//
//   import_host <library> <ProgID> <input file> <output sequence file>
//
// Messages go to standard output, one per line ("Status: ...", "Progress: ...",
// "ImportError: ..."), warnings to standard error ("Warning: ..."). Exit codes: 0 saved, 3 the plug-in reported ImportError (nothing is
// saved), 2 the plug-in could not be loaded or the file not saved, 64 wrong arguments.

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <variant>

#include "data_model/file.h"
#include "importers/shared/importer.h"
#include "platform/base/velkin_error.h"
#include "platform/object/plugin_loader.h"
#include "platform/object/prog_id_registry.h"

namespace {

class ConsoleHost : public velkin::importers::ImporterHost {
 public:
  void ImporterMessage(const std::string& method,
                       const velkin::importers::ImporterValue& value) override {
    // A warning goes to standard error: what was imported is saved, but not all of it.
    std::ostream& out = method == "ImportWarning" ? std::cerr : std::cout;
    out << (method == "ImportWarning" ? std::string("Warning") : method) << ": ";
    std::visit([&out](const auto& v) { out << v; }, value);
    out << '\n';
    if (method == "ImportError") failed = true;
  }
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: import_host <library> <ProgID> <input file> <output sequence file>\n";
    return 64;
  }
  try {
    auto& registry = velkin::object::ProgIdRegistry::Global();
    velkin::object::PluginLoader loader(registry);
    loader.RegisterLibrary(argv[1]);
    auto importer = registry.Create<velkin::importers::Importer>(argv[2]);
    auto host = std::make_shared<ConsoleHost>();
    importer->SetHost(host);
    std::shared_ptr<VelkinData3::File> file = importer->Process(argv[3]);
    if (host->failed) return 3;
    if (!file) {
      std::cerr << "import_host: the plug-in returned no document\n";
      return 2;
    }
    file->Version = 1.1;
    file->Save(argv[4], VelkinData3::FileTypeQVS);
    return 0;
  } catch (const velkin::VelkinError& e) {
    std::cerr << "import_host: " << e.description() << " (" << e.number() << ", " << e.source()
              << ")\n";
  } catch (const std::exception& e) {
    std::cerr << "import_host: " << e.what() << '\n';
  }
  return 2;
}
