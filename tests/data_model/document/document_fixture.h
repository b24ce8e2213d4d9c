#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/file.h"
#include "tests/data_model/document/composed_records.h"

namespace velkin::test {

// One editing event as tests write them.
struct Ev {
  int32_t n, d, c, s, cmd, start, end, setting = 0;
};

// Adds a channel at the end of the list; its row.
int32_t AddChannel(VelkinData3::File& f, int32_t n, int32_t d, int32_t c, const std::string& name,
                   int32_t device_type = 0);
// Adds events (without overwriting).
void AddEvents(VelkinData3::File& f, const std::vector<Ev>& events);
// All events in table order, rate bytes left out.
std::vector<Ev> EventsOf(const VelkinData3::File& f);
// Everything the File raised, as text lines ("status:...", "progress:..", "compose", "tool:..").
struct EventLog {
  explicit EventLog(VelkinData3::File& f);
  std::vector<std::string> lines;
  std::vector<std::string> Statuses() const;
  int Count(const std::string& line) const;
};

bool operator==(const Ev& a, const Ev& b);
std::ostream& operator<<(std::ostream& os, const Ev& e);

}  // namespace velkin::test
