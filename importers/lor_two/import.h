#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "importers/shared/importer_base.h"

namespace LorTwoIntake {

// Imports a Light-O-Rama version 2 sequence (XML). A file that cannot be read, is not
// well-formed, lacks its sequence or channels list, or is too large ends with one "ImportError"
// naming the file and the problem, and an empty File; everything else imports as far as it
// can, skipping what it cannot read.
class Import : public velkin::importers::ImporterBase {
 public:
  static constexpr char kProgID[] = "LorTwoIntake.Import";
  // Each channel costs the channel table a scan of all earlier ones; beyond this many a file
  // would take minutes to import.
  static constexpr int64_t kMaxChannelDefinitions = 10000;

  std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) override;

 private:
  void Refuse(const std::string& file_name, const std::string& problem) const;
};

}  // namespace LorTwoIntake
