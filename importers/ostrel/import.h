#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "importers/shared/importer_base.h"

namespace VelkinData3 {
class File;
}

namespace OstrelIntake {

// Imports an Ostrel archive show (a gzip stream of one XML document). The archive is expanded
// in memory, never into a file. The first failure stops the import: one "ImportError" naming the
// file, the error's code and the problem, and a new, empty File.
class Import : public velkin::importers::ImporterBase {
 public:
  static constexpr char kProgID[] = "OstrelIntake.Import";
  // Archives larger than this are refused before they are read.
  static constexpr uintmax_t kMaxArchiveBytes = uintmax_t{256} << 20;

  std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) override;

 private:
  // The import proper; throws on the first failure. Returns false when the archive does not
  // expand to an XML document (the refusal, already reported).
  bool Build(VelkinData3::File& file, const std::string& file_name);
};

}  // namespace OstrelIntake
