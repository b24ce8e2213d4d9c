// The worked examples of the format notes: exact bytes for what we write, exact tables for
// what we read.
#include <gtest/gtest.h>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "tests/data_model/adtg/adtg_test_util.h"

namespace VelkinData3 {
namespace {
using test::Fixture;

// ID integer (not nullable) and NAME text of 20 (nullable): (1, "Red"), (2, NULL).
Recordset ExampleA() {
  Recordset rs;
  rs.AppendField("ID", adInteger, 4, 0x14);
  rs.AppendField("NAME", adVarChar, 20, 0x24);
  rs.Open();
  rs.AddNew();
  rs.SetValue("ID", 1);
  rs.SetValue("NAME", "Red");
  rs.AddNew();
  // NAME is not set in this row, which is what makes it NULL. The writer test also relies on this
  // second row still being current in the returned recordset.
  rs.SetValue("ID", 2);
  return rs;
}

TEST(AdtgExamples, WriterProducesTheExampleBytes) {
  EXPECT_EQ(adtg::AdtgWriter::Write(ExampleA()),
            test::ReadBytes(Fixture("derived_example_a.adtg")));

  // NAME empty instead of NULL: present with length 0.
  Recordset empty = ExampleA();
  // This changes the second row, the last one added, where ExampleA left NAME unset.
  empty.SetValue("NAME", "");
  auto want = test::ReadBytes(Fixture("derived_example_a.adtg"));
  // Only the last row differs, so the first 0x164 (356) bytes of the fixture are kept and the
  // eight bytes below replace the rest, giving 364 in all.
  want.resize(0x164);
  for (uint8_t b : {0x07, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0F}) want.push_back(b);
  EXPECT_EQ(adtg::AdtgWriter::Write(empty), want);

  // One long text of size 0x7FFFFFFF holding every byte value once.
  Recordset b;
  b.AppendField("DATA", adLongVarChar, 0x7FFFFFFF, 0xA4);
  b.Open();
  b.AddNew();
  std::string all;
  // The first byte is zero, so the text must travel with its length; taken as a C string it would
  // be empty.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  b.SetValue("DATA", all);
  EXPECT_EQ(adtg::AdtgWriter::Write(b), test::ReadBytes(Fixture("derived_example_b.adtg")));
}

TEST(AdtgExamples, CommittedAndPendingInsertFormsReadToTheSameTable) {
  const test::TableDump want = test::Dump(ExampleA());
  for (const char* file : {"derived_example_a.adtg", "derived_example_a_inserts.adtg"}) {
    SCOPED_TRACE(file);
    Recordset rs;
    rs.Open(Fixture(file));
    test::ExpectSameTable(want, test::Dump(rs));
    EXPECT_EQ(rs.Fields()[0].attributes, 0x14);
    EXPECT_EQ(rs.Fields()[1].attributes, 0x24);
    // "name" finds NAME because field lookup ignores case, and Open leaves the first row current,
    // so no move is needed first.
    EXPECT_EQ(rs.GetString("name"), "Red");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsNull("NAME"));
  }
}

TEST(AdtgExamples, ServerTableGramWithTableDescriptorAndFixedColumnsReads) {
  const auto table = adtg::AdtgReader::Read(test::ReadBytes(Fixture("rds_publishers.adtg")));
  struct Want {
    const char* name;
    int32_t size;
    const char* value;
  };
  const Want want[] = {{"pub_id", 4, "0736"},
                       {"pub_name", 40, "New Moon Books"},
                       {"city", 20, "New York"},
                       {"state", 2, "MA"},
                       {"country", 30, "USA"}};
  // Both size checks must stop the test, because the loop below indexes fields and rows[0] by the
  // positions in want.
  ASSERT_EQ(table.fields.size(), std::size(want));
  ASSERT_EQ(table.rows.size(), 1u);
  for (size_t c = 0; c < std::size(want); ++c) {
    EXPECT_EQ(table.fields[c].name, want[c].name);
    EXPECT_EQ(table.fields[c].type, adVarChar);
    EXPECT_EQ(table.fields[c].defined_size, want[c].size);
    // Comparing whole variants checks the type too: a NULL or a number fails here, and "0736" must
    // keep its leading zero as text.
    EXPECT_EQ(table.rows[0][c], RecordValue(std::string(want[c].value))) << want[c].name;
  }
}

}  // namespace
}  // namespace VelkinData3
