// Seeks compare a numeric copy of the key column, kept in step with the rows. Their results,
// errors included, must be those of comparing the cells' text at every probe, whatever the
// cells hold and whatever changed the rows since the copy was built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data_model/data_table.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
namespace {

namespace err = velkin::err;

constexpr int32_t kKey = 1;     // text key column, between two longs
constexpr int32_t kWidth = 40;  // 20 code units
constexpr int32_t kTag = 2;

std::unique_ptr<DataTable> NewTable() {
  auto t = std::make_unique<DataTable>();
  const int32_t widths[] = {4, kWidth, 4};
  const TableDataType types[] = {dataLong, dataUnicodeString, dataLong};
  t->SetupTable(widths, types);
  return t;
}

// ---- The reference: the key text parsed at every probe -------------------------------------

[[noreturn]] void Fail(int32_t number) { throw velkin::VelkinError(number, "test", "reference"); }

// Compares a trimmed cell with a parsed value, reading the cell field by field and stopping at
// the first field that differs, as a text seek does.
LargerString TextCompare(std::u16string_view cell, const std::vector<int32_t>& value) {
  size_t p = 0;
  const size_t end = cell.size();
  auto is = [&](char16_t c) { return p < end && cell[p] == c; };
  for (size_t index = 0; p < end; ++index) {
    if (index >= value.size()) Fail(err::kSubscriptOutOfRange);
    const bool negative = is(u'-');
    if (negative || is(u'+')) ++p;
    int64_t v = 0;
    int digits = 0;
    while (p < end && cell[p] >= u'0' && cell[p] <= u'9') {
      v = v * 10 + (cell[p++] - u'0');
      if (++digits > 12) Fail(err::kOverflow);
    }
    if (digits == 0) Fail(err::kTypeMismatch);
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) Fail(err::kOverflow);
    const bool last = p == end || is(u' ');
    if (!last && !is(u',')) Fail(err::kTypeMismatch);
    const int64_t b = value[index];
    if (v != b) return v > b ? FirstKeyGreaterThan : FirstKeyLessThan;
    if (last) {
      if (p != end) Fail(err::kTypeMismatch);  // a blank inside: the cell is trimmed
      return KeysAreIdentical;
    }
    if (++p == end)
      Fail(index + 1 >= value.size() ? err::kSubscriptOutOfRange : err::kTypeMismatch);
  }
  return KeysAreIdentical;
}

// A probe read as a seek reads it: signed decimal fields joined by ",".
std::vector<int32_t> ParseProbe(const std::string& text) {
  std::vector<int32_t> out;
  if (text.empty()) return out;
  size_t p = 0;
  while (true) {
    const bool negative = text[p] == '-';
    if (negative || text[p] == '+') ++p;
    int64_t v = 0;
    const size_t digits_at = p;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
      v = v * 10 + (text[p] - '0');
      if (v > int64_t{INT32_MAX} + 1) Fail(err::kOverflow);
    }
    if (p == digits_at || (p < text.size() && text[p] != ',')) Fail(err::kTypeMismatch);
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) Fail(err::kOverflow);
    out.push_back(static_cast<int32_t>(v));
    if (p == text.size()) return out;
    ++p;  // the comma
    if (p == text.size()) Fail(err::kTypeMismatch);
  }
}

struct Result {
  int32_t row = 0;
  int32_t error = 0;
  bool operator==(const Result&) const = default;
};

void PrintTo(const Result& r, std::ostream* os) { *os << "row " << r.row << " error " << r.error; }

// The binary search of a seek, over the text.
int32_t TextSeekRow(const DataTable& t, const std::string& value, FindType find_type) {
  const int32_t last = t.GetBounds();
  if (last < 0) return -1;
  const std::vector<int32_t> v = ParseProbe(value);
  const std::u16string text = velkin::text::Utf8ToUtf16(value);
  auto cmp = [&](int32_t row) { return TextCompare(t.StringDataW(kKey, row), v); };
  auto same = [&](int32_t row) { return t.StringDataW(kKey, row) == text; };
  int32_t lo = 0, hi = last;
  if (find_type == FindLeftOrEqual || find_type == FindFirstExact) {
    do {
      const int32_t mid = lo + (hi - lo) / 2;
      (cmp(mid) == FirstKeyLessThan ? lo : hi) = mid;
    } while (hi - lo >= 2);
    if (same(lo) || same(hi)) return cmp(lo) == FirstKeyLessThan ? hi : lo;
    if (find_type == FindFirstExact) return -1;
    if (cmp(hi) == FirstKeyLessThan) return hi;
    if (cmp(lo) == FirstKeyLessThan) return lo;
    return -1;
  }
  do {
    const int32_t mid = lo + (hi - lo) / 2;
    (cmp(mid) == FirstKeyGreaterThan ? hi : lo) = mid;
  } while (hi - lo >= 2);
  if (find_type == FindRightAfter) {
    if (same(lo) || same(hi)) {
      if (cmp(hi) == KeysAreIdentical) return hi == last ? -1 : hi + 1;
      return hi;
    }
    if (cmp(lo) == FirstKeyGreaterThan) return lo;
    if (cmp(hi) == FirstKeyGreaterThan) return hi;
    return -1;
  }
  if (!same(lo) && !same(hi)) return -1;
  return same(hi) ? hi : lo;
}

template <typename Seek>
Result Catch(Seek&& seek) {
  try {
    return {seek(), 0};
  } catch (const velkin::VelkinError& e) {
    return {0, e.number()};
  }
}

constexpr FindType kFindTypes[] = {FindLeftOrEqual, FindRightAfter, FindFirstExact, FindLastExact};

// ---- Keys, plain and odd ------------------------------------------------------------------

struct KeyMaker {
  std::mt19937 rng;
  explicit KeyMaker(uint32_t seed) : rng(seed) {}
  int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  std::string Field() {
    const int v = Pick(12) - 2;  // small, so keys meet often
    switch (Pick(40)) {
      case 0:
        return "+" + std::to_string(v);
      case 1:
        return "0" + std::to_string(std::abs(v));
      case 2:
        return "-0";
      case 3:
        return "0000000000001";  // 13 digits
      case 4:
        return "2147483648";
      case 5:
        return "-2147483648";
      default:
        return std::to_string(v);
    }
  }
  // A key with `fields` fields, sometimes written oddly.
  std::string Key(int fields, bool odd_allowed) {
    std::string k;
    for (int i = 0; i < fields; ++i)
      k += (i ? "," : "") + (odd_allowed ? Field() : std::to_string(Pick(12) - 2));
    if (!odd_allowed) return k;
    switch (Pick(30)) {
      case 0:
        return k + ",";
      case 1:
        return k + "x";
      case 2:
        return "  " + k;
      case 3:
        return k.empty() ? k : k.substr(0, 1) + " " + k.substr(1);
      case 4:
        return k + ",\xC3\xA9";
      case 5:
        return "";
      default:
        return k;
    }
  }
  int Fields() {
    const int r = Pick(20);
    return r < 14 ? 3 : (r < 16 ? 2 : (r < 18 ? 4 : (r == 18 ? 9 : 1)));
  }
  std::string Probe() {
    std::string k;
    const int n = Pick(10) == 0 ? Pick(11) : 3;
    for (int i = 0; i < n; ++i) {
      const int v = Pick(12) - 2;
      std::string f = std::to_string(v);
      if (Pick(15) == 0) f = "+" + f;
      if (Pick(15) == 0) f = "0" + std::to_string(std::abs(v));
      if (Pick(30) == 0) f = "-0";
      k += (i ? "," : "") + f;
    }
    return k;
  }
};

// Plain keys in numeric order, a few odd ones among them.
std::vector<std::string> SortedKeys(KeyMaker& m, int count) {
  std::vector<std::vector<int32_t>> plain;
  for (int i = 0; i < count; ++i) {
    std::vector<int32_t> k;
    for (int f = 0; f < 3; ++f) k.push_back(m.Pick(12) - 2);
    plain.push_back(k);
  }
  std::sort(plain.begin(), plain.end());
  std::vector<std::string> keys;
  for (const auto& k : plain) {
    std::string s;
    for (size_t f = 0; f < k.size(); ++f) s += (f ? "," : "") + std::to_string(k[f]);
    keys.push_back(m.Pick(25) == 0 ? m.Key(m.Fields(), true) : s);
  }
  return keys;
}

void CheckSeeks(const DataTable& t, KeyMaker& m, int probes) {
  std::vector<std::string> values;
  for (int i = 0; i < probes; ++i) {
    if (t.GetBounds() >= 0 && m.Pick(2) == 0) {
      // A stored key when it is one a seek accepts, so exact hits are common.
      values.push_back(t.StringData(kKey, m.Pick(t.GetBounds() + 1)));
      continue;
    }
    values.push_back(m.Probe());
  }
  for (const auto& value : values) {
    for (const FindType type : kFindTypes) {
      const Result want = Catch([&] { return TextSeekRow(t, value, type); });
      const Result got = Catch([&] { return t.IndexSeek(kKey, value, type); });
      ASSERT_EQ(got, want) << "value \"" << value << "\", find type " << type;
    }
  }
}

// ---- Tests ---------------------------------------------------------------------------------

TEST(KeySeek, OddCellsGiveTheResultsOfTheirText) {
  // Numbers equal but written differently (an exact find needs the same text), blank cells
  // (equal to any value), fewer or more fields than the value, cells a text seek refuses.
  constexpr int32_t kRange = err::kSubscriptOutOfRange, kType = err::kTypeMismatch,
                    kOver = err::kOverflow;
  struct Case {
    std::vector<std::string> keys;
    std::string value;
    Result left_or_equal, right_after, first_exact, last_exact;
  };
  const Case cases[] = {
      {{"0", "-0", "00"}, "-0", {0, 0}, {-1, 0}, {0, 0}, {1, 0}},
      {{"0", "-0", "00"}, "0", {0, 0}, {-1, 0}, {0, 0}, {-1, 0}},
      {{"1,5", "1,05", "1,6"}, "1,05", {0, 0}, {2, 0}, {0, 0}, {1, 0}},
      {{"1,5", "1,05", "1,6"}, "1,+5", {-1, 0}, {2, 0}, {-1, 0}, {-1, 0}},
      {{"1,5", "1,+5", "1,6"}, "1,+5", {0, 0}, {2, 0}, {0, 0}, {1, 0}},
      {{"1,2", "1,2,3", "1,3"}, "1,2", {0, kRange}, {0, kRange}, {0, kRange}, {0, kRange}},
      {{"1,2", "1,2,3", "1,3"}, "1,2,3", {0, 0}, {2, 0}, {0, 0}, {1, 0}},
      {{"1,2", "  1,2,3", "1,3"}, "1,2,3", {0, 0}, {2, 0}, {0, 0}, {1, 0}},
      {{"1", "", "3"}, "2", {0, 0}, {2, 0}, {-1, 0}, {-1, 0}},
      {{"1", "2", "1 2"}, "2", {1, 0}, {2, 0}, {1, 0}, {1, 0}},
      {{"1", "2", "1 2"}, "3", {2, 0}, {-1, 0}, {-1, 0}, {-1, 0}},
      {{"1", "0000000000002", "3"}, "2", {0, kOver}, {0, kOver}, {0, kOver}, {0, kOver}},
      {{"1", "2,x", "3"}, "2", {0, kRange}, {0, kRange}, {0, kRange}, {0, kRange}},
      {{"1", "2,x", "3"}, "2,0", {0, kType}, {0, kType}, {0, kType}, {0, kType}},
      {{"1,2,3,4,5,6,7,8,9", "1,2,3,4,5,6,7,8,10"},
       "1,2,3,4,5,6,7,8,10",
       {1, 0},
       {-1, 0},
       {1, 0},
       {1, 0}},
  };
  for (const auto& c : cases) {
    auto t = NewTable();
    for (const auto& k : c.keys) t->SetStringData(kKey, t->InsertRows(t->GetBounds() + 1, 1), k);
    SCOPED_TRACE(testing::Message()
                 << "keys " << testing::PrintToString(c.keys) << ", value " << c.value);
    const Result want[] = {c.left_or_equal, c.right_after, c.first_exact, c.last_exact};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Catch([&] { return t->IndexSeek(kKey, c.value, kFindTypes[i]); }), want[i])
          << kFindTypes[i];
    }
    EXPECT_GT(t->KeyCopyBytes(), 0u);
  }
}

TEST(KeySeek, AnyCellsSeekAsTheirText) {
  KeyMaker m(2024);
  for (int table = 0; table < 300; ++table) {
    auto t = NewTable();
    const int count = m.Pick(40);
    std::vector<std::string> keys;
    if (table % 2 == 0) {
      keys = SortedKeys(m, count);
    } else {
      for (int i = 0; i < count; ++i) keys.push_back(m.Key(m.Fields(), true));
    }
    for (const auto& k : keys) t->SetStringData(kKey, t->InsertRows(t->GetBounds() + 1, 1), k);
    SCOPED_TRACE(testing::Message() << "keys " << testing::PrintToString(keys));
    CheckSeeks(*t, m, 12);
    if (HasFatalFailure()) return;
  }
}

// Every way rows and cells change, mixed at random, with seeks between them. The copy is built
// by the first seek and must follow each change; the plain model checks the cells themselves.
TEST(KeySeek, CopyFollowsEveryChangeOfRowsAndCells) {
  KeyMaker m(37);
  auto t = NewTable();
  std::vector<std::u16string> model;  // key text of each row, as read back
  struct Saved {
    std::string raw;
    std::vector<std::u16string> model;
  };
  std::optional<Saved> snapshot;
  std::unique_ptr<DataTable> spare;  // a clone, changed later on its own
  std::vector<std::u16string> spare_model;
  auto written = [&](int32_t row) { model[static_cast<size_t>(row)] = t->StringDataW(kKey, row); };

  for (const auto& k : SortedKeys(m, 60)) {
    const int32_t row = t->InsertRows(t->GetBounds() + 1, 1);
    t->SetStringData(kKey, row, k);
    model.push_back(t->StringDataW(kKey, row));
  }
  for (int step = 0; step < 3000; ++step) {
    const int32_t rows = t->GetBounds() + 1;
    const int op = m.Pick(rows == 0 ? 3 : 14);
    SCOPED_TRACE(testing::Message() << "step " << step << ", change " << op);
    switch (op) {
      case 0:
      case 1:
      case 2: {  // insert rows, often at the place a seek gives
        const int n = 1 + (m.Pick(6) == 0 ? m.Pick(5) : 0);
        const std::string k = m.Pick(8) == 0 ? m.Key(m.Fields(), true) : m.Key(3, false);
        int32_t at = m.Pick(rows + 1);
        if (m.Pick(2) == 0) {
          try {
            at = t->IndexSeek(kKey, k, FindRightAfter);
            if (at < 0) at = rows;
          } catch (const velkin::VelkinError&) {
          }
        }
        at = t->InsertRows(at, n);
        model.insert(model.begin() + at, static_cast<size_t>(n), u"");
        if (m.Pick(4) != 0) {
          t->SetStringData(kKey, at, k);
          written(at);
        }
        break;
      }
      case 3: {  // delete a run, sometimes past the end
        const int32_t at = m.Pick(rows);
        const int32_t n = 1 + m.Pick(m.Pick(10) == 0 ? rows : 3);
        t->DeleteRows(at, n);
        model.erase(model.begin() + at, model.begin() + std::min<int32_t>(rows, at + n));
        break;
      }
      case 4:
      case 5: {  // rewrite a key cell
        const int32_t at = m.Pick(rows);
        t->SetStringData(kKey, at, m.Key(m.Pick(3) == 0 ? m.Fields() : 3, m.Pick(4) == 0));
        written(at);
        break;
      }
      case 6: {  // a key as UTF-16, sometimes wider than any before
        const int32_t at = m.Pick(rows);
        t->SetStringDataW(kKey, at,
                          velkin::text::Utf8ToUtf16(m.Key(m.Pick(3) == 0 ? 6 : 3, false)));
        written(at);
        break;
      }
      case 7: {  // a long written into the key cell's first bytes
        const int32_t at = m.Pick(rows);
        t->SetLongData(kKey, at, m.Pick(2) ? 0x00310039 : 0x002C0032);  // "91" or "2,"
        written(at);
        break;
      }
      case 8: {  // whole rows written in place
        const int32_t from = m.Pick(rows), to = m.Pick(rows);
        std::vector<uint8_t> row(t->RowBytes(from), t->RowBytes(from) + t->RowWidth());
        std::memcpy(t->WritableRowBytes(to), row.data(), row.size());
        written(to);
        break;
      }
      case 9: {  // the long cells: the key must not move
        t->SetLongData(0, m.Pick(rows), m.Pick(100));
        t->SetLongData(kTag, m.Pick(rows), m.Pick(100));
        break;
      }
      case 10: {  // undo snapshot: taken, or put back
        if (!snapshot || m.Pick(2) == 0) {
          snapshot = Saved{t->GetRawString(), model};
        } else {
          t->SetRawData(modArrayHandler::StringToBytes(snapshot->raw));
          model = snapshot->model;
        }
        break;
      }
      case 11: {  // a clone: changes to either leave the other alone
        if (!spare || m.Pick(2) == 0) {
          spare = t->Clone();
          spare_model = model;
        } else {
          spare.swap(t);
          model.swap(spare_model);
        }
        break;
      }
      case 12: {  // every row rewritten in place, as a bulk load does
        const int32_t n = std::max(1, rows + m.Pick(5) - 2);
        const std::vector<std::string> keys = SortedKeys(m, n);
        t->SetRowCountForRewrite(n);
        model.assign(static_cast<size_t>(n), u"");
        for (int32_t r = 0; r < n; ++r) {
          uint8_t* p = t->WritableRowBytes(r);
          std::memset(p, 0, static_cast<size_t>(t->RowWidth()));
          for (int32_t u = 0; u < kWidth / 2; ++u) {
            p[4 + 2 * u] =
                static_cast<size_t>(u) < keys[r].size() ? static_cast<uint8_t>(keys[r][u]) : 0x20;
          }
          model[static_cast<size_t>(r)] = t->StringDataW(kKey, r);
        }
        break;
      }
      default: {  // emptied
        if (m.Pick(10) == 0) {
          t->Clear();
          model.clear();
        }
        break;
      }
    }
    ASSERT_EQ(t->GetBounds() + 1, static_cast<int32_t>(model.size()));
    if (step % 50 == 0) {
      for (int32_t r = 0; r <= t->GetBounds(); ++r) {
        ASSERT_EQ(t->StringDataW(kKey, r), model[static_cast<size_t>(r)]) << "row " << r;
      }
    }
    if (m.Pick(3) == 0) continue;  // sometimes several changes come before a seek
    CheckSeeks(*t, m, 3);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(t->KeyCopyBytes(), 0u);  // the seeks above ran on the copy
}

// A large table seeks through the text until enough seeks have come to pay for its copy; both
// ways give the same rows, and a bulk rewrite starts the count again.
TEST(KeySeek, LargeTableBuildsItsCopyOnlyAfterManySeeks) {
  constexpr int32_t kRows = 70000;
  auto t = NewTable();
  t->InsertRows(0, kRows);
  for (int32_t r = 0; r < kRows; ++r) t->SetStringData(kKey, r, "1," + std::to_string(2 * r));
  const auto probe = [&](int32_t i) {
    const int32_t r = static_cast<int32_t>((i * 7919LL) % kRows);
    ASSERT_EQ(t->IndexSeek(kKey, "1," + std::to_string(2 * r + 1), FindLeftOrEqual), r);
    ASSERT_EQ(t->IndexSeek(kKey, "1," + std::to_string(2 * r), FindFirstExact), r);
  };
  for (int i = 0; i < 100; ++i) probe(i);
  EXPECT_EQ(t->KeyCopyBytes(), 0u) << "a few seeks build no copy";
  for (int i = 0; i < kRows / 32; ++i) probe(i);
  EXPECT_GT(t->KeyCopyBytes(), 0u);
  for (int i = 0; i < 100; ++i) probe(i);  // on the copy
  t->SetRawData(t->GetRawData());          // a bulk rewrite drops the copy
  probe(1);
  EXPECT_EQ(t->KeyCopyBytes(), 0u);
}

}  // namespace
}  // namespace VelkinData3
