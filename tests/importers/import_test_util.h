#pragma once

// What the import tests compare: a File's channels, events and snap points as plain rows, and a
// host that records every message.

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "importers/shared/importer_host.h"

namespace VelkinData3 {
class File;
}

namespace velkin::test {

struct ChannelRow {
  int32_t network, device, channel;
  std::string name;
  int32_t color, device_type;
  bool operator==(const ChannelRow&) const = default;
};

struct EventRow {
  int32_t network, device, channel, sample, command, start, end;
  bool operator==(const EventRow&) const = default;
};

// Channel rows after the reserved row 0.
std::vector<ChannelRow> ChannelRows(const VelkinData3::File& file);
std::vector<EventRow> EventRows(const VelkinData3::File& file);
// The events of one address.
std::vector<EventRow> EventRowsOf(const VelkinData3::File& file, int32_t device, int32_t channel);
std::vector<int32_t> SnapPoints(const VelkinData3::File& file);
// Any setting of any channel row that is not 0, as "row:setting=value".
std::vector<std::string> NonZeroSettings(const VelkinData3::File& file);

void PrintTo(const ChannelRow& r, std::ostream* os);
void PrintTo(const EventRow& r, std::ostream* os);

class RecordingHost : public importers::ImporterHost {
 public:
  void ImporterMessage(const std::string& method, const importers::ImporterValue& value) override {
    messages.emplace_back(method, value);
  }
  std::vector<std::string> Texts(const std::string& method) const;
  std::vector<double> Progress() const;  // every "Progress" value as a number

  std::vector<std::pair<std::string, importers::ImporterValue>> messages;
};

// A host whose every call fails.
class ThrowingHost : public importers::ImporterHost {
 public:
  void ImporterMessage(const std::string&, const importers::ImporterValue&) override {
    throw std::runtime_error("host failure");
  }
  void PumpEvents() override { throw 42; }
};

}  // namespace velkin::test
