/*
 * Fills a File with small shows and reads them back as plain values, so tests can write and
 * compare events as lists. EventLog hears only what is raised after its construction, so it has to
 * be made before the action under test.
 */
#include "document_fixture.h"

#include <algorithm>
#include <ostream>
#include <tuple>

namespace velkin::test {
using namespace VelkinData3;

// Returns Add's result unchanged. A negative one means no row was made, and the device type is
// then not set.
int32_t AddChannel(File& f, int32_t n, int32_t d, int32_t c, const std::string& name,
                   int32_t device_type) {
  auto ch = f.Channels();
  const int32_t r = ch->Add(n, d, c, name, ch->GetBounds() + 1);
  if (r >= 0) ch->SetDeviceType(r, device_type);
  return r;
}

void AddEvents(File& f, const std::vector<Ev>& events) {
  auto ev = f.Events();
  for (const Ev& e : events) {
    // A refused event is skipped without notice and the rest are still added; a test that depends
    // on all of them has to check the table.
    const int32_t r = ev->Add(e.n, e.d, e.c, e.s);
    if (r < 0) continue;
    ev->SetCommand(r, e.cmd);
    ev->SetStartIntensity(r, e.start);
    ev->SetEndIntensity(r, e.end);
    ev->SetSetting(r, 0, e.setting);
  }
}

std::vector<Ev> EventsOf(const File& f) {
  std::vector<Ev> out;
  auto ev = f.Events();
  for (int32_t i = 0; i <= ev->GetBounds(); ++i) {
    out.push_back({ev->Network(i), ev->Device(i), ev->Channel(i), ev->SampleNumber(i),
                   ev->Command(i), ev->StartIntensity(i), ev->EndIntensity(i), ev->Setting(i, 0)});
  }
  return out;
}

// The handlers capture this log's address, so it must stay in place for as long as the File can
// raise signals.
EventLog::EventLog(File& f) {
  f.StatusChange.Connect([this](std::string& s) { lines.push_back("status:" + s); });
  // The cast cuts off the fraction: 35.9 is logged as "progress:35".
  f.Progress.Connect([this](double& v) { lines.push_back("progress:" + std::to_string(int(v))); });
  f.ComposeComplete.Connect([this] { lines.push_back("compose"); });
  f.ToolInitialize.Connect([this](int32_t& id, int32_t& s, int32_t& e, std::vector<int32_t>& p) {
    lines.push_back("tool:" + std::to_string(id) + "," + std::to_string(s) + "," +
                    std::to_string(e) + "," + std::to_string(p.at(0)));
  });
  f.HistoryInitialize.Connect([this](int32_t& id, int32_t& s, int32_t& e, std::vector<int32_t>& p) {
    lines.push_back("history:" + std::to_string(id) + "," + std::to_string(s) + "," +
                    std::to_string(e) + "," + std::to_string(p.at(0)));
  });
}

std::vector<std::string> EventLog::Statuses() const {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    // Position 0 restricts rfind to a prefix match; 7 is the length of "status:".
    if (l.rfind("status:", 0) == 0) out.push_back(l.substr(7));
  }
  return out;
}

int EventLog::Count(const std::string& line) const {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool operator==(const Ev& a, const Ev& b) {
  return std::tie(a.n, a.d, a.c, a.s, a.cmd, a.start, a.end, a.setting) ==
         std::tie(b.n, b.d, b.c, b.s, b.cmd, b.start, b.end, b.setting);
}

// Gives failure messages such as {1,1,1 @0 cmd 33 1->1 set 0}.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.n << "," << e.d << "," << e.c << " @" << e.s << " cmd " << e.cmd << " "
            << e.start << "->" << e.end << " set " << e.setting << "}";
}

}  // namespace velkin::test
