/*
 * Checks the text and number rules of the window with literal inputs, so no window, dialog or
 * event loop is needed and the tests share no state.
 */
#include "vavoviruv/document/window_rules.h"

#include <gtest/gtest.h>

namespace vavoviruv::document {
namespace {

// A path without a slash comes back whole, not as an empty folder.
TEST(PathOfTest, CutsAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/me/shows/xmas.qvs", "/home/me/shows/"},
      {"/home/me/shows/", "/home/me/shows/"},
      {"xmas.qvs", "xmas.qvs"},
      {"", ""},
      {"/x", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathOf(c.path), c.folder) << c.path;
}

// Ties go to the even neighbour, so 100.5 gives 100 and -0.5 gives 0, both still within 0 to 100.
TEST(ProgressValueTest, RoundsHalvesToEven) {
  struct Case {
    double percent;
    int32_t value;
  } cases[] = {{2.5, 2}, {3.5, 4}, {0.49, 0}, {99.5, 100}, {100.5, 100}, {-0.5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ProgressValue(c.percent), c.value) << c.percent;
}

TEST(ImporterMenuEntriesTest, OneEntryPerLineOfThreeFieldsOrMore) {
  // Lines may end in CRLF or LF; the blank and two-field lines leave no gap, and fields past the
  // third are dropped.
  const auto entries = ImporterMenuEntries(
      "LorTwo.Intake,LOR Two,*.lms\r\n"
      "\r\n"
      "Short,line\r\n"
      "Ostrel.Intake,Ostrel,*.zip,extra,fields\n"
      "Last.Intake,Last,*.x");
  const std::vector<ImporterEntry> expected = {
      {"LorTwo.Intake", "LOR Two", "*.lms"},
      {"Ostrel.Intake", "Ostrel", "*.zip"},
      {"Last.Intake", "Last", "*.x"},
  };
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(ImporterMenuEntries("").empty());
}

// Outer blanks go, but inner double blanks and quotes stay.
TEST(WizardFileTest, TakesThePiecesBeforeTheFirstOption) {
  struct Case {
    const char* command_line;
    const char* file;
  } cases[] = {
      {"", ""},
      {"-debug", ""},
      {"-debug -nohook", ""},
      {"/shows/my show.qvs -nohook", "/shows/my show.qvs"},
      {"/shows/two  blanks.qvs", "/shows/two  blanks.qvs"},
      {"\"/shows/quoted.qvs\"", "\"/shows/quoted.qvs\""},
      {" /shows/lead.qvs ", "/shows/lead.qvs"},
      {"/shows/a.qvs -debug /shows/b.qvs", "/shows/a.qvs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WizardFileFromCommandLine(c.command_line), c.file) << c.command_line;
  }
}

// Nothing is quoted, so a blank inside an argument looks like a separator afterwards.
TEST(JoinArgumentsTest, JoinsWithSingleBlanks) {
  EXPECT_EQ(JoinArguments({}), "");
  EXPECT_EQ(JoinArguments({"a b.qvs", "-debug"}), "a b.qvs -debug");
}

}  // namespace
}  // namespace vavoviruv::document
