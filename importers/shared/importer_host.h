#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace velkin::importers {

// A call-back value: text for "Status" and "ImportError"; for "Progress" a 16-bit 0 at the start
// of a phase and a double holding a whole percentage inside loops.
using ImporterValue = std::variant<std::string, int16_t, double>;

// The program side of an import: receives the plug-in's messages while Process runs.
// Methods sent: "Status" (text), "Progress" (a percentage; hosts show only -1 < v < 101) and
// "ImportError" (the text of a refused or failed import). Hosts ignore any other method.
class ImporterHost {
 public:
  virtual ~ImporterHost() = default;
  virtual void ImporterMessage(const std::string& method, const ImporterValue& value) = 0;
  // Lets the host process pending window messages during a long import.
  virtual void PumpEvents() {}
};

}  // namespace velkin::importers
