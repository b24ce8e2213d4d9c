#include "importers/shared/importer_base.h"

#include <string>

namespace velkin::importers {

void ImporterBase::RaiseImporterMessage(std::string_view method,
                                        const ImporterValue& value) const noexcept {
  if (!host_) return;
  try {
    // The host gets copies of its own, so nothing it does to them reaches the import.
    const std::string name(method);
    const ImporterValue copy = value;
    host_->ImporterMessage(name, copy);
  } catch (...) {
  }
}

void ImporterBase::PumpHostEvents() const noexcept {
  if (!host_) return;
  try {
    host_->PumpEvents();
  } catch (...) {
  }
}

}  // namespace velkin::importers
