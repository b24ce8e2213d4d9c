#pragma once

#include <memory>
#include <string>

#include "importers/shared/importer_host.h"

namespace VelkinData3 {
class File;
}

namespace velkin::importers {

// The one creatable class of every import plug-in, created by ProgID ("LorTwoIntake.Import",
// "LorOneIntake.Import", "OstrelIntake.Import"). The host calls SetHost once, then Process.
class Importer {
 public:
  static constexpr char kInterfaceId[] = "velkin.importers.Importer/1";

  virtual ~Importer() = default;
  // Reads the file and returns a new sequence: always a File, an empty one after "ImportError".
  virtual std::shared_ptr<VelkinData3::File> Process(const std::string& file_name) = 0;
  // Keeps the host for the messages of later calls; a null host drops every message.
  virtual void SetHost(std::shared_ptr<ImporterHost> host) = 0;
};

}  // namespace velkin::importers
