/*
 * Moves raw bytes between tests and disk, captures expected errors and compares whole tables. A
 * Recordset is first flattened by Dump into plain fields and rows, and ExpectSameTable then checks
 * two such copies against each other, so the recordset's current row plays no part. Failures are
 * reported through GoogleTest, and a helper that returns a value still returns after recording
 * one.
 */
#include "tests/data_model/adtg/adtg_test_util.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/velkin_error.h"

namespace VelkinData3::test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened records a failure and yields an empty vector.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << path;
}

Caught CatchError(const std::function<void()>& f) {
  try {
    // Exceptions of other types are not caught here and pass on to the caller.
    f();
  } catch (const velkin::VelkinError& e) {
    return {e.number(), e.description()};
  }
  ADD_FAILURE() << "expected a VelkinError";
  return {};
}

TableDump Dump(const Recordset& rs) {
  TableDump d;
  d.fields = rs.Fields();
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    std::vector<RecordValue> row;
    for (size_t c = 0; c < d.fields.size(); ++c) row.push_back(rs.Cell(r, c));
    d.rows.push_back(std::move(row));
  }
  return d;
}

namespace {
std::string Show(const RecordValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (std::holds_alternative<int32_t>(v)) return std::to_string(std::get<int32_t>(v));
  if (std::holds_alternative<double>(v)) {
    char buf[64];
    // Seventeen significant digits are enough to tell any two different doubles apart.
    std::snprintf(buf, sizeof buf, "date %.17g", std::get<double>(v));
    return buf;
  }
  const std::string& s = std::get<std::string>(v);
  if (s.size() > 80) return "text of " + std::to_string(s.size()) + " bytes";
  return "'" + s + "'";
}
}  // namespace

void ExpectSameTable(const TableDump& want, const TableDump& got) {
  // The two size checks guard the indexing below, but they end only this function, not the calling
  // test. Field attributes are not compared.
  ASSERT_EQ(want.fields.size(), got.fields.size());
  for (size_t c = 0; c < want.fields.size(); ++c) {
    EXPECT_EQ(want.fields[c].name, got.fields[c].name) << "field " << c;
    EXPECT_EQ(want.fields[c].type, got.fields[c].type) << want.fields[c].name;
    EXPECT_EQ(want.fields[c].defined_size, got.fields[c].defined_size) << want.fields[c].name;
  }
  ASSERT_EQ(want.rows.size(), got.rows.size());
  for (size_t r = 0; r < want.rows.size(); ++r) {
    for (size_t c = 0; c < want.fields.size(); ++c) {
      // Compare first, print only on a difference: values may be tens of megabytes.
      if (want.rows[r][c] != got.rows[r][c]) {
        ADD_FAILURE() << "row " << r << " field " << want.fields[c].name << ": want "
                      << Show(want.rows[r][c]) << ", got " << Show(got.rows[r][c]);
      }
    }
  }
}

}  // namespace VelkinData3::test
