/*
 * Copies a File's channel, event and timeline tables into plain vectors that a test compares in
 * one assertion, and picks a recording host's messages apart by method name. GetBounds() is the
 * last valid index, not a count, so the table loops include it. Rows and messages keep their
 * stored order; nothing is sorted.
 */
#include "tests/importers/import_test_util.h"

#include <stdexcept>
#include <variant>

#include "data_model/file.h"

namespace velkin::test {

std::vector<ChannelRow> ChannelRows(const VelkinData3::File& file) {
  const auto& ch = *file.Channels();
  std::vector<ChannelRow> rows;
  for (int32_t r = 1; r <= ch.GetBounds(); ++r) {
    rows.push_back(
        {ch.Network(r), ch.Device(r), ch.Channel(r), ch.Name(r), ch.Color(r), ch.DeviceType(r)});
  }
  return rows;
}

std::vector<EventRow> EventRows(const VelkinData3::File& file) {
  const auto& ev = *file.Events();
  std::vector<EventRow> rows;
  for (int32_t r = 0; r <= ev.GetBounds(); ++r) {
    rows.push_back({ev.Network(r), ev.Device(r), ev.Channel(r), ev.SampleNumber(r), ev.Command(r),
                    ev.StartIntensity(r), ev.EndIntensity(r)});
  }
  return rows;
}

// The network is not compared, so events with the same device and channel on two networks come
// back in one list.
std::vector<EventRow> EventRowsOf(const VelkinData3::File& file, int32_t device, int32_t channel) {
  std::vector<EventRow> rows;
  for (const EventRow& e : EventRows(file)) {
    if (e.device == device && e.channel == channel) rows.push_back(e);
  }
  return rows;
}

std::vector<int32_t> SnapPoints(const VelkinData3::File& file) {
  const auto& tl = *file.Timeline();
  std::vector<int32_t> points;
  for (int32_t i = 0; i <= tl.GetBounds(); ++i) points.push_back(tl.SampleNumber(i));
  return points;
}

std::vector<std::string> NonZeroSettings(const VelkinData3::File& file) {
  const auto& ch = *file.Channels();
  std::vector<std::string> found;
  // Unlike ChannelRows, this starts at row 0, so a value in the reserved row shows up too. Setting
  // 2 of row 3 holding 7 gives "3:2=7".
  for (int32_t r = 0; r <= ch.GetBounds(); ++r) {
    for (int32_t s = 0; s < VelkinData3::Channels::kSettingCount; ++s) {
      if (ch.Setting(r, s) != 0) {
        found.push_back(std::to_string(r) + ":" + std::to_string(s) + "=" +
                        std::to_string(ch.Setting(r, s)));
      }
    }
  }
  return found;
}

// GoogleTest finds PrintTo through the argument's namespace, so it must stay beside the row types
// for failures to print readable rows.
void PrintTo(const ChannelRow& r, std::ostream* os) {
  *os << "{" << r.network << "," << r.device << "," << r.channel << " '" << r.name << "' color "
      << r.color << " type " << r.device_type << "}";
}

void PrintTo(const EventRow& r, std::ostream* os) {
  *os << "{" << r.network << "," << r.device << "," << r.channel << " @" << r.sample << " ("
      << r.command << "," << r.start << "," << r.end << ")}";
}

// A message of this method that holds no string makes std::get throw std::bad_variant_access.
std::vector<std::string> RecordingHost::Texts(const std::string& method) const {
  std::vector<std::string> texts;
  for (const auto& [m, v] : messages) {
    if (m == method) texts.push_back(std::get<std::string>(v));
  }
  return texts;
}

std::vector<double> RecordingHost::Progress() const {
  std::vector<double> values;
  for (const auto& [m, v] : messages) {
    if (m != "Progress") continue;
    // The variant holds one alternative at a time, so a message adds at most one number; a value
    // of another type is skipped.
    if (const auto* i = std::get_if<int16_t>(&v)) values.push_back(*i);
    if (const auto* d = std::get_if<double>(&v)) values.push_back(*d);
  }
  return values;
}

}  // namespace velkin::test
