// Real ADO files against the XML that ADO saved from the same recordsets.
#include <gtest/gtest.h>
#include <iconv.h>

#include <pugixml.hpp>
#include <cctype>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <sstream>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "platform/base/velkin_error.h"
#include "tests/data_model/adtg/adtg_test_util.h"

namespace VelkinData3 {
namespace {
using test::Fixture;

// The corpus machine's ANSI code page was 949, so its 8-bit text is CP949 bytes; the XML
// holds the same text as UTF-8.
std::string Utf8ToCp949(const std::string& utf8) {
  iconv_t cd = iconv_open("CP949", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP949 converter";
  // The check above does not stop the function, so this return keeps the invalid descriptor away
  // from iconv and iconv_close.
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  // CP949 needs at most two bytes per character and UTF-8 at least one, so twice the input length
  // always has room.
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  EXPECT_NE(rc, static_cast<size_t>(-1)) << utf8;
  // iconv lowers dst_left as it writes, so the difference is the output length. One three-byte
  // Hangul syllable gets a buffer of 10, leaves 8 unused and yields 2 bytes.
  out.resize(out.size() - dst_left);
  return out;
}

// What a fixture should read as, taken from its XML. The table has pending changes already
// applied, and committed_only decides whether the file must also be written back byte for byte.
struct AnswerKey {
  test::TableDump table;
  bool committed_only = true;  // no pending insert, change or delete
};

RecordValue KeyValue(const FieldInfo& f, const char* text) {
  if (f.type == adInteger) return static_cast<int32_t>(std::stol(text));
  return Utf8ToCp949(text);
}

// A z:row element's values; attributes left out are NULL, as are fields in rs:forcenull.
void ApplyRow(const std::vector<FieldInfo>& fields, const pugi::xml_node& row,
              std::vector<RecordValue>& values) {
  // Only attributes that are present overwrite a cell. A blank row therefore keeps NULL for the
  // missing ones, while a row that already has values keeps those, which the rs:update case below
  // depends on.
  for (size_t c = 0; c < fields.size(); ++c) {
    if (auto a = row.attribute(fields[c].name.c_str())) values[c] = KeyValue(fields[c], a.value());
  }
  // The attribute is a list of field names parted by blanks, and empty when absent, so the loop
  // then does nothing. In an update a missing attribute means "unchanged", so this list is how a
  // value that became NULL is told apart.
  std::istringstream nulls(row.attribute("rs:forcenull").value());
  for (std::string name; nulls >> name;) {
    for (size_t c = 0; c < fields.size(); ++c) {
      if (fields[c].name == name) values[c] = std::monostate{};
    }
  }
}

AnswerKey ReadAnswerKey(const std::string& name) {
  pugi::xml_document doc;
  // Keep attribute text exactly as written.
  const unsigned options = pugi::parse_default & ~pugi::parse_wconv_attribute & ~pugi::parse_eol;
  // This records a failure but goes on. A missing file leaves the document empty, so no fields
  // come out and the caller's ASSERT_FALSE ends the test.
  EXPECT_TRUE(doc.load_file(Fixture(name + ".xml").c_str(), options)) << name;
  AnswerKey key;
  auto& fields = key.table.fields;
  const auto xml = doc.child("xml");
  // The schema has to be read before the rows, because ApplyRow matches attributes by field name
  // and converts them by field type.
  for (auto at : xml.child("s:Schema").child("s:ElementType").children("s:AttributeType")) {
    const auto dt = at.child("s:datatype");
    FieldInfo f;
    f.name = at.attribute("name").value();
    const std::string type = dt.attribute("dt:type").value();
    if (type == "int") {
      f.type = adInteger;
    } else {
      EXPECT_EQ(type, "string") << name;
      EXPECT_STREQ(dt.attribute("rs:dbtype").value(), "str") << name;
      f.type = dt.attribute("rs:long").as_bool() ? adLongVarChar : adVarChar;
    }
    f.defined_size = dt.attribute("dt:maxLength").as_int();
    fields.push_back(f);
  }
  // fields is captured by reference and measured on each call, so every row gets one cell for each
  // column of the finished schema.
  auto blank = [&] { return std::vector<RecordValue>(fields.size()); };
  for (auto node : xml.child("rs:data").children()) {
    const std::string tag = node.name();
    if (tag == "z:row") {
      key.table.rows.push_back(blank());
      ApplyRow(fields, node, key.table.rows.back());
      continue;
    }
    key.committed_only = false;
    if (tag == "rs:update") {
      auto row = blank();
      // The original values go in first and the new row is laid over them. With an original of
      // a=1, b=2 and a new row holding only b=3, the result is a=1, b=3.
      ApplyRow(fields, node.child("rs:original").child("z:row"), row);
      ApplyRow(fields, node.child("z:row"), row);
      key.table.rows.push_back(std::move(row));
    } else if (tag == "rs:insert") {
      for (auto r : node.children("z:row")) {
        key.table.rows.push_back(blank());
        ApplyRow(fields, r, key.table.rows.back());
      }
    } else {
      // A deleted row adds nothing to the expected table, but it has already cleared
      // committed_only.
      EXPECT_EQ(tag, "rs:delete") << name;
    }
  }
  return key;
}

class ReadableFixture : public testing::TestWithParam<const char*> {};

TEST_P(ReadableFixture, OpensToWhatItsXmlHoldsAndReencodesCommittedFilesByteForByte) {
  const std::string name = GetParam();
  const AnswerKey key = ReadAnswerKey(name);
  // The first field is indexed further down, so an empty schema must end the test here.
  ASSERT_FALSE(key.table.fields.empty());

  Recordset rs;
  rs.Open(Fixture(name + ".adtg"));
  test::ExpectSameTable(key.table, test::Dump(rs));
  // Opening leaves the first row current.
  if (!key.table.rows.empty()) {
    // std::get throws unless the cell holds an int32_t, so each listed file that has rows needs an
    // integer, not NULL, in the first column of its first row.
    EXPECT_EQ(rs.GetLong(key.table.fields[0].name), std::get<int32_t>(key.table.rows[0][0]));
  }

  // Files with pending changes are compared cell by cell above but are not held to their original
  // bytes.
  if (key.committed_only) {
    const auto original = test::ReadBytes(Fixture(name + ".adtg"));
    EXPECT_EQ(adtg::AdtgWriter::Write(rs), original);
  }
}

// Each name stands for a pair of fixtures, the .adtg file and the .xml file with the same stem; a
// new entry needs both.
INSTANTIATE_TEST_SUITE_P(AdoFiles, ReadableFixture,
                         testing::Values("flat_Char_boundaries", "flat_Char_null_states",
                                         "flat_Char_states", "flat_Integer_boundaries",
                                         "flat_Integer_null_states", "flat_Integer_states",
                                         "flat_LongVarChar_boundaries",
                                         "flat_LongVarChar_null_states", "flat_LongVarChar_states",
                                         "flat_VarChar_boundaries", "flat_VarChar_null_states",
                                         "flat_VarChar_states", "strings_korean_ansi",
                                         "type_Integer", "type_LongVarChar", "type_VarChar"));

// Reading fields in place gives the very bytes a copying read gives, in every row that stays
// after pending deletions, changes and inserts, and leaves every other cell as it was.
TEST(AdtgFixtures, FieldsReadInPlaceHoldTheBytesACopyingReadGives) {
  // Counts the values that came back as views, so the test cannot pass when the reader copies
  // everything.
  size_t in_place = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Fixture(""))) {
    if (entry.path().extension() != ".adtg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = test::ReadBytes(entry.path());
    adtg::AdtgTable copied;
    try {
      copied = adtg::AdtgReader::Read(bytes);
    } catch (const velkin::VelkinError&) {
      EXPECT_THROW(adtg::AdtgReader::Read(bytes, std::vector<std::string_view>{"x"}),
                   velkin::VelkinError);
      continue;  // a file the suite refuses is refused either way
    }
    std::vector<std::string> names;
    // The choices below hold string_views into names and upper, so neither vector may be resized
    // or have its strings changed once the views are taken.
    for (const FieldInfo& f : copied.fields) names.push_back(f.name);
    // Every field in place, then each alone (names compared case aside).
    std::vector<std::vector<std::string_view>> choices(1);
    for (const std::string& n : names) choices.front().push_back(n);
    std::vector<std::string> upper = names;
    for (std::string& n : upper) {
      for (char& ch : n) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // The view is taken after the letters of n are raised. A table with three fields ends up
      // with four choices: all three together, then each one alone.
      choices.push_back({n});
    }
    for (const auto& fields : choices) {
      // The views in the result point into bytes, which must stay alive and unchanged while they
      // are compared.
      const adtg::AdtgTable read = adtg::AdtgReader::Read(bytes, fields);
      ASSERT_EQ(read.rows.size(), copied.rows.size());
      ASSERT_EQ(read.in_place.size(), read.rows.size());
      for (size_t r = 0; r < read.rows.size(); ++r) {
        ASSERT_EQ(read.in_place[r].size(), copied.fields.size());
        for (size_t c = 0; c < copied.fields.size(); ++c) {
          const auto view = read.in_place[r][c];
          // An empty view means either that the value was not read in place or that it has no
          // bytes; in both cases the ordinary cell must hold the right value.
          if (view.empty()) {
            EXPECT_EQ(read.rows[r][c], copied.rows[r][c]) << "row " << r << " column " << c;
            continue;
          }
          ++in_place;
          // A value read in place leaves an empty string in its cell, not NULL, and its bytes are
          // reached through the view alone.
          EXPECT_EQ(read.rows[r][c], RecordValue(std::string()));
          EXPECT_EQ(RecordValue(std::string(view.begin(), view.end())), copied.rows[r][c])
              << "row " << r << " column " << c;
          // The view has to lie inside the input buffer, which shows that nothing was copied.
          EXPECT_GE(view.data(), bytes.data());
          EXPECT_LE(view.data() + view.size(), bytes.data() + bytes.size());
        }
      }
      EXPECT_EQ(read.fields.size(), copied.fields.size());
    }
  }
  EXPECT_GT(in_place, 0u) << "no value was read in place";
}

// file is a fixture name without its extension, and message is a piece of text that the error
// description must contain, not the whole description.
struct RefusedCase {
  const char* file;
  const char* message;
};

TEST(AdtgFixtures, FilesWithTypesTheSuiteCannotHoldAreRefusedNamingFieldAndType) {
  const RefusedCase cases[] = {
      {"binary", "field BYTES_FIXED has unsupported type 0x0080"},
      {"empty", "field NAME has unsupported type 0x0082"},
      {"long_text", "field BODY has unsupported type 0x0082"},
      {"nulls", "field MAYBE_TEXT has unsupported type 0x0082"},
      {"strings_ascii", "field NAME has unsupported type 0x0082"},
      {"strings_korean_unicode", "field WORD has unsupported type 0x0082"},
      {"types_basic", "field FLAG has unsupported type 0x000B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = Fixture(std::string(c.file) + ".adtg");
    Recordset rs;
    const auto e = test::CatchError([&] { rs.Open(path); });
    EXPECT_EQ(e.number, velkin::err::kBadFileFormat);
    EXPECT_NE(e.description.find(c.message), std::string::npos) << e.description;
    EXPECT_NE(e.description.find(path.string()), std::string::npos) << e.description;
    EXPECT_FALSE(rs.IsOpen());
  }
}

// The long-text value of type_LongVarChar, rebuilt from how the file was made.
TEST(AdtgFixtures, LongTextValueKeepsEveryByteIncludingDoubleByteText) {
  std::string want;
  for (int k = 1; k <= 40; ++k) {
    want += "r1_p0_\xC7\xD1\xB1\xDB_<&'>_" + std::to_string(k) + " ";
  }
  // Each piece is 17 bytes plus the digits of k, so 9 pieces of 18 and 31 of 19 give 162 + 589 =
  // 751.
  ASSERT_EQ(want.size(), 751u);
  Recordset rs;
  rs.Open(Fixture("type_LongVarChar.adtg"));
  EXPECT_EQ(rs.GetString("value_field"), want);
  // The declared size comes from the file and is not cut down to the 751 bytes in use.
  EXPECT_EQ(rs.Fields()[1].defined_size, 2000);
}

}  // namespace
}  // namespace VelkinData3
