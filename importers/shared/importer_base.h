#pragma once

#include <memory>
#include <string_view>

#include "importers/shared/importer.h"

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

 private:
  std::shared_ptr<ImporterHost> host_;
};

}  // namespace velkin::importers
