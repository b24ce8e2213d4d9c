/*
 * Carries messages from an import to its host and keeps failures on the way out of the import.
 */
#include "importers/shared/importer_base.h"

#include <string>

#include "data_model/file.h"
#include "data_model/mod_compose.h"

namespace velkin::importers {

void ImporterBase::RaiseImporterMessage(std::string_view method,
                                        const ImporterValue& value) const noexcept {
  if (!host_) return;
  // Copying the name and value can itself throw, for example when memory runs out, so it belongs
  // inside the try: an exception leaving a noexcept function ends the program.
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

void ImporterBase::ReportUnplayable(const VelkinData3::File& file) const noexcept {
  try {
    const auto count = VelkinData3::modCompose::CountUnplayable(*file.Events());
    if (count.events > 0) {
      RaiseImporterMessage("ImportWarning", VelkinData3::modCompose::UnplayableWarning(count));
    }
  } catch (...) {
  }
}

}  // namespace velkin::importers
