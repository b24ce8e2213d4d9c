/*
 * Checks NameCounts, a table of counts keyed by UTF-16 name, by running it beside a plain sorted
 * map and demanding the same answers. Two tests send the same changes to both, one through a fixed
 * list and one through 40000 seeded random steps, and compare size, count and presence as they go.
 * Others cover ASCII lookups, the arena's size under constant renaming, and the independence of
 * copies and cleared tables. The map has no insert of its own, so an insert is mirrored by adding
 * 1 when the name was absent.
 */
#include "data_model/name_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace VelkinData3 {
namespace {

// The plain answer: a sorted map holding only names counted above 0.
class Reference {
 public:
  // A sum of 0 or less drops the name, so no debt is kept: a count of 1 changed by -5 is gone, and
  // a later +1 starts again at 1.
  void Change(const std::u16string& name, int32_t delta) {
    const int32_t n = Count(name) + delta;
    if (n > 0) {
      counts_[name] = n;
    } else {
      counts_.erase(name);
    }
  }
  int32_t Count(const std::u16string& name) const {
    const auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
  }
  size_t size() const { return counts_.size(); }

 private:
  std::map<std::u16string, int32_t> counts_;
};

// A failed ASSERT here returns from this helper only; the calling test runs on, so `where` tells
// which step failed.
void ExpectSame(const NameCounts& table, const Reference& ref,
                const std::vector<std::u16string>& pool, const std::string& where) {
  // The pool can't reveal a name outside it that the table wrongly holds; the size comparison
  // does.
  ASSERT_EQ(table.size(), ref.size()) << where;
  for (const std::u16string& name : pool) {
    ASSERT_EQ(table.Count(name), ref.Count(name)) << where;
    ASSERT_EQ(table.Contains(name), ref.Count(name) > 0) << where;
  }
}

TEST(NameCounts, FollowsAPlainCountThroughATableOfChanges) {
  struct Step {
    const char16_t* name;
    int32_t delta;  // 0: InsertNew
  };
  const Step steps[] = {
      {u"Lead", 0},        {u"lead", 0},    {u"Lead", 0},   // refused: held already
      {u"Lead ", 0},       {u"", 0},        {u"", 0},       // the empty name counts too
      {u"Lead", +2},       {u"Lead", -1},   {u"Lead", -2},  // to 0: gone
      {u"Lead", 0},        {u"Gone", -1},   {u"B\u00e4ume", +1},
      {u"B\u00e4ume", -1}, {u"\xd83d", +1}, {u"\xd83d\xde00", +1},  // a lone surrogate
      {u"\xd83d", -5},     {u"lead", -1},   {u"", -1},
  };
  NameCounts table;
  Reference ref;
  // Adds names the steps never insert, such as "LEAD", so that misses are probed too. Repeats in
  // the pool are harmless.
  std::vector<std::u16string> pool = {u"Lead ", u"Gone", u"LEAD"};
  for (const Step& s : steps) pool.emplace_back(s.name);
  int i = 0;
  for (const Step& s : steps) {
    const std::u16string name(s.name);
    if (s.delta == 0) {
      // Read before either side changes: it is the answer InsertNew must give.
      const bool fresh = ref.Count(name) == 0;
      EXPECT_EQ(table.InsertNew(name), fresh) << "step " << i;
      if (fresh) ref.Change(name, 1);
    } else {
      table.Change(name, s.delta);
      ref.Change(name, s.delta);
    }
    ExpectSame(table, ref, pool, "step " + std::to_string(i++));
  }
}

// Enough names from a small pool to grow the table several times and leave long runs of
// neighbouring slots, where a removal must not hide the names placed past it.
TEST(NameCounts, RandomChangesMatchThePlainCountAtEverySize) {
  std::mt19937 rng(5);
  std::vector<std::u16string> pool;
  for (int i = 0; i < 3000; ++i) {
    // The decimal index keeps all 3000 names distinct, while the run of x varies their length: 15
    // gives "Nx15" plus an accented e.
    std::u16string name = u"N" + std::u16string(i % 7, u'x');
    for (const char c : std::to_string(i)) name += static_cast<char16_t>(c);
    if (i % 5 == 0) name += u'\u00e9';
    pool.push_back(name);
  }
  NameCounts table;
  Reference ref;
  for (int step = 0; step < 40000; ++step) {
    // A growing then shrinking share of the pool in use.
    const size_t span = step < 20000 ? 100 + static_cast<size_t>(step) / 7
                                     : 3000 - static_cast<size_t>(step - 20000) / 7;
    // The span climbs from 100 to 2957, then falls from 3000 to 143, so the index stays inside the
    // pool. Names beyond a shrinking span keep their counts.
    const std::u16string& name = pool[rng() % span];
    // Of ten values, four insert, two add 1 and four take 1 away, often from a name that is
    // absent.
    const uint32_t op = rng() % 10;
    if (op < 4) {
      const bool fresh = ref.Count(name) == 0;
      ASSERT_EQ(table.InsertNew(name), fresh) << "step " << step;
      if (fresh) ref.Change(name, 1);
    } else if (op < 6) {
      table.Change(name, 1);
      ref.Change(name, 1);
    } else {
      table.Change(name, -1);
      ref.Change(name, -1);
    }
    if (step % 997 == 0) ExpectSame(table, ref, pool, "step " + std::to_string(step));
  }
  ExpectSame(table, ref, pool, "end");
}

// ASCII text asks the same question as its units would, without widening it first.
TEST(NameCounts, AsciiLookupsAnswerAsTheirUnitsWould) {
  NameCounts table;
  for (const char16_t* name : {u"Prop 1", u"", u"a b", u"\x7f"}) table.Change(name, 1);
  // "Prop 2" is only a prefix of this name, so probing for it must miss.
  table.Change(u"Prop 2\u00e9", 1);
  for (const char* probe : {"Prop 1", "", "a b", "\x7f", "Prop 2", "prop 1", "Prop 1 ", "Prop"}) {
    std::u16string units;
    for (const char* p = probe; *p; ++p) units += static_cast<char16_t>(*p);
    EXPECT_EQ(table.ContainsAscii(probe), table.Contains(units)) << probe;
  }
  // Fixed answers, since the loop above would also pass if both lookups were wrong alike.
  EXPECT_TRUE(table.ContainsAscii("Prop 1"));
  EXPECT_FALSE(table.ContainsAscii("Prop 2"));
}

// Renaming over and over must not grow the arena with the names given up.
TEST(NameCounts, ArenaStaysBoundedUnderEndlessRenames) {
  NameCounts table;
  std::vector<std::u16string> live;
  for (int i = 0; i < 10; ++i) {
    live.push_back(u"Live " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    table.Change(live.back(), 1);
  }
  Reference ref;
  for (const auto& n : live) ref.Change(n, 1);
  for (int i = 0; i < 20000; ++i) {
    const size_t at = static_cast<size_t>(i) % live.size();
    std::u16string renamed = u"Renamed " + std::u16string(static_cast<size_t>(i % 90), u'r');
    renamed += static_cast<char16_t>(u'0' + i % 10);
    // The digit before this letter equals the slot, so the ten live names always differ; the
    // letter makes each new name differ from the one it replaces. For i = 123, slot 3 gets 33 r's
    // and then "3m".
    renamed += static_cast<char16_t>(u'a' + (i / 10) % 26);
    table.Change(live[at], -1);
    ref.Change(live[at], -1);
    table.Change(renamed, 1);
    ref.Change(renamed, 1);
    live[at] = renamed;
    // The longest name has 8 + 89 + 2 = 99 units, so 101 per name is ample; with ten names the
    // limit is 2121.
    ASSERT_LE(table.ArenaUnits(), 2 * (live.size() * 101) + 101) << "rename " << i;
  }
  size_t live_units = 0;
  // Counts one unit more than each name's length. The last ten names have 20 to 29 units, giving
  // 255 in total and a final limit of 611.
  for (const auto& n : live) live_units += n.size() + 1;
  EXPECT_LE(table.ArenaUnits(), 2 * live_units + 101);
  ExpectSame(table, ref, live, "end");
}

TEST(NameCounts, CopiesAndClearedTablesAreIndependent) {
  NameCounts table;
  table.Reserve(100, 1000);
  for (int i = 0; i < 50; ++i) table.Change(u"C" + std::u16string(static_cast<size_t>(i), u'c'), 1);
  // Taken before the changes below, so it must keep "C" and never see "New".
  NameCounts copy = table;
  table.Change(u"C", -1);
  table.Change(u"New", 1);
  EXPECT_TRUE(copy.Contains(u"C"));
  EXPECT_FALSE(copy.Contains(u"New"));
  EXPECT_EQ(copy.size(), 50u);
  table.Clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.Contains(u"Cc"));
  EXPECT_TRUE(copy.Contains(u"Cc"));
  // A cleared table must take a name it held before as new, then refuse it the second time.
  EXPECT_TRUE(table.InsertNew(u"Cc"));
  EXPECT_FALSE(table.InsertNew(u"Cc"));
}

}  // namespace
}  // namespace VelkinData3
