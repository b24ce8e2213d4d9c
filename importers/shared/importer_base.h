#pragma once

#include <memory>
#include <string_view>

#include "importers/shared/importer.h"

namespace VelkinData3 {
class File;
}

namespace velkin::importers {

// The host reference and the message sending all plug-ins share.
class ImporterBase : public Importer {
 public:
  void SetHost(std::shared_ptr<ImporterHost> host) override { host_ = std::move(host); }

 protected:
  // Sends one message. Without a host it does nothing; whatever the host's handler throws is
  // swallowed, so a failing host never changes an import.
  void RaiseImporterMessage(std::string_view method, const ImporterValue& value) const noexcept;
  // Lets the host process its window messages; failures are swallowed as above.
  void PumpHostEvents() const noexcept;
  // Tells the host ("ImportWarning") how many imported events lie on circuits a sequence file
  // cannot hold: they stay in the document but cannot be played or saved.
  void ReportUnplayable(const VelkinData3::File& file) const noexcept;

 private:
  std::shared_ptr<ImporterHost> host_;
};

}  // namespace velkin::importers
