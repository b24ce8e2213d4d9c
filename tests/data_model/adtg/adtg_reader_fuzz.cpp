// libFuzzer target for the ADTG reader. Any input either reads or is refused with VelkinError;
// whatever reads must also write, and read back to the same table.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <variant>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"

namespace {
using namespace VelkinData3;

bool SameFields(const FieldInfo& a, const FieldInfo& b) {
  // Save may mark a column nullable when it holds NULLs; nothing else may change.
  return a.name == b.name && a.type == b.type && a.defined_size == b.defined_size &&
         (a.attributes | 0x20) == (b.attributes | 0x20);
}
// A stored NaN reads back as NaN, which never equals itself.
bool SameValue(const RecordValue& a, const RecordValue& b) {
  if (a.index() == 3 && b.index() == 3 && std::isnan(std::get<3>(a))) {
    return std::isnan(std::get<3>(b));
  }
  return a == b;
}

bool SameRows(const std::vector<std::vector<RecordValue>>& a,
              const std::vector<std::vector<RecordValue>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].size() != b[r].size()) return false;
    for (size_t c = 0; c < a[r].size(); ++c) {
      if (!SameValue(a[r][c], b[r][c])) return false;
    }
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  adtg::AdtgTable table;
  try {
    table = adtg::AdtgReader::Read(std::span<const uint8_t>(data, size));
  } catch (const velkin::VelkinError&) {
    // Reading long fields in place refuses what a copying read refuses.
    static constexpr std::string_view kSome[] = {"data", "t"};
    try {
      adtg::AdtgReader::Read(std::span<const uint8_t>(data, size), kSome);
    } catch (const velkin::VelkinError&) {
      return 0;
    }
    std::abort();
  }
  // Every field read in place: the same bytes, left in the input.
  std::vector<std::string_view> names;
  for (const FieldInfo& f : table.fields) names.push_back(f.name);
  const adtg::AdtgTable viewed = adtg::AdtgReader::Read(std::span<const uint8_t>(data, size), names);
  if (viewed.rows.size() != table.rows.size()) std::abort();
  for (size_t r = 0; r < table.rows.size(); ++r) {
    for (size_t c = 0; c < table.fields.size(); ++c) {
      const auto view = viewed.in_place.at(r).at(c);
      const RecordValue got =
          view.empty() ? viewed.rows[r][c] : RecordValue(std::string(view.begin(), view.end()));
      if (!SameValue(got, table.rows[r][c])) std::abort();
    }
  }
  Recordset rs;
  rs.Assign(table.fields, table.rows);
  const std::vector<uint8_t> written = adtg::AdtgWriter::Write(rs);  // must not throw
  const adtg::AdtgTable back = adtg::AdtgReader::Read(written);
  if (back.fields.size() != table.fields.size() || !SameRows(back.rows, table.rows)) std::abort();
  for (size_t c = 0; c < table.fields.size(); ++c) {
    if (!SameFields(table.fields[c], back.fields[c])) std::abort();
  }
  Recordset again;
  again.Assign(back.fields, back.rows);
  if (adtg::AdtgWriter::Write(again) != written) std::abort();
  return 0;
}
