#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "importers/shared/importer_base.h"

namespace VelkinData3 {
class File;
}

namespace LorOneIntake {

// Imports a Light-O-Rama version 1 sequence (".lms", binary). What the file lacks (markers,
// fields, channels for some events) is left out and the rest imported; a damaged author and
// title part is left out with an "ImportWarning". A file without any part marker (a version 2
// file among them) is refused with kNotAVersionOneFile; one that cannot be read, is too large,
// or holds a media or channel field whose lengths run past its end ends with one "ImportError"
// naming the file and the problem. Every refusal returns a new, empty File.
class Import : public velkin::importers::ImporterBase {
 public:
  static constexpr char kProgID[] = "LorOneIntake.Import";
  static constexpr char kNotAVersionOneFile[] =
      "The file specified was not a valid Light-O-Rama version 1 file.  The import has been "
      "cancelled.";

  std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) override;

 private:
  // The import proper; throws on a damaged or unreadable file.
  void Build(VelkinData3::File& file, const std::string& file_name);
  void Progress(size_t done, size_t count) const;
};

}  // namespace LorOneIntake
