/*
 * Inserts event records by sample number, sorts and searches, reads size texts and turns compiled
 * records into a record set. The functions share no state, so the order of data is up to the
 * caller: both binary searches run through Search and expect values ascending by the compared
 * number, the order ShellSortNumbers gives a plain array.
 */
#include "vavoviruv/document/array_utilities.h"

#include <charconv>
#include <cmath>

#include "vavoviruv/common/mod_types.h"

namespace vavoviruv::document {

namespace {

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::optional<int32_t> WholeNumber(std::string_view t) {
  t = TrimBlanks(t);
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character that does not fit, so the end check turns down "12a";
  // a number too large for int32_t is reported in ec.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// The search both forms share; `at(i)` is the compared value of element i.
template <typename At>
int32_t Search(int32_t count, int32_t key, int32_t low, int32_t high, const At& at) {
  if (count <= 0) return -1;
  int32_t a = low, b = high;
  int32_t mid = -1;
  // The body runs before the test, so a single element (a = b = 0) is still probed.
  do {
    // Halves go to the even side: 0 and 1 give 0.5 and probe 0, 3 and 4 give 3.5 and probe 4. In
    // double, b - a cannot overflow.
    mid = static_cast<int32_t>(std::nearbyint((static_cast<double>(b) - a) / 2.0 + a));
    // The caller's low and high may reach outside the array, so this must come before `at` reads
    // the element.
    if (mid < 0 || mid >= count) return -1;
    if (at(mid) < key) {
      a = mid + 1;
    } else {
      b = mid - 1;
    }
  } while (a < b);
  return mid;
}

}  // namespace

bool InsertIDAP(std::vector<VelkinData3::EventRecord>& passed, int32_t index,
                const VelkinData3::EventRecord& record, bool replace) {
  // The whole array is looked through first, so `index` matters only for a new time.
  for (auto& e : passed) {
    if (e.SampleNumber == record.SampleNumber) {
      if (!replace) return false;
      e = record;
      return true;
    }
  }
  InsertIntoArray(passed, index, record);
  return true;
}

void ShellSortNumbers(std::vector<int32_t>& values) {
  const int64_t upper = static_cast<int64_t>(values.size()) - 1;
  if (upper < 1) return;
  // Ten elements (upper 9) start with gap 4, as 13 is too large; then 4 / 3 gives 1, and 1 / 3
  // gives 0, which ends the loop.
  int64_t h = 1;
  while (h * 3 + 1 <= upper) h = h * 3 + 1;
  for (; h >= 1; h /= 3) {
    for (int64_t i = h; i <= upper; ++i) {
      const int32_t v = values[i];
      int64_t j = i;
      while (j >= h && values[j - h] > v) {
        values[j] = values[j - h];
        j -= h;
      }
      values[j] = v;
    }
  }
}

int32_t BinarySearchRecords(const std::vector<VelkinData3::EventRecord>& records, int32_t key,
                            int32_t low, int32_t high) {
  const auto count = static_cast<int32_t>(records.size());
  if (high == -1) high = count - 1;
  return Search(count, key, low, high, [&](int32_t i) { return records[i].SampleNumber; });
}

int32_t BinarySearchLongs(const std::vector<int32_t>& values, int32_t key) {
  const auto count = static_cast<int32_t>(values.size());
  return Search(count, key, 0, count - 1, [&](int32_t i) { return values[i]; });
}

std::optional<std::pair<int32_t, int32_t>> ParseSizeText(std::string_view text) {
  // A second "x" stays in the height part and fails there: "1x2x3" leaves "2x3".
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = WholeNumber(text.substr(0, x));
  const auto height = WholeNumber(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

VelkinData3::Recordset ComposedToRecordset(const std::vector<VelkinData3::EventRecord>& composed) {
  VelkinData3::Recordset rs = modTypes::NewEventRecordset();
  for (size_t i = 1; i < composed.size(); ++i) {
    const auto& r = composed[i];
    rs.AddNew();
    rs.SetValue("SampleNumber", r.SampleNumber);
    rs.SetValue("Network", r.Network);
    rs.SetValue("Device", r.Device);
    rs.SetValue("Channel", r.Channel);
    rs.SetValue("Command", r.Command);
    rs.SetValue("StartIntensity", r.StartIntensity);
    rs.SetValue("EndIntensity", r.EndIntensity);
    rs.SetValue("ShortInterval", r.ShortInterval);
    rs.SetValue("LongInterval", r.LongInterval);
    rs.SetValue("Setting0", r.Setting);
  }
  return rs;
}

}  // namespace vavoviruv::document
