#include "importers/shared/xml_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "importers/shared/xml_walk.h"
#include "tests/support/temp_home.h"

namespace velkin::importers {
namespace {

std::filesystem::path Write(const std::string& name, const std::string& bytes) {
  const auto path = test::FreshDir("xml") / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(LoadXmlDocument, RefusesWhatIsNotAWellFormedDocument) {
  const struct {
    const char* what;
    std::string bytes;
    const char* problem_has;
  } cases[] = {
      {"empty", "", "empty"},
      {"text", "hello", "not well-formed"},
      {"truncated", "<a><b x='1'/>", "not well-formed"},
      {"mismatched", "<a></b>", "not well-formed"},
      {"comment only", "<!-- nothing -->", "document element"},
  };
  for (const auto& c : cases) {
    pugi::xml_document doc;
    std::string problem;
    EXPECT_FALSE(LoadXmlDocument(doc, Write("bad.xml", c.bytes), problem)) << c.what;
    EXPECT_NE(problem.find(c.problem_has), std::string::npos) << c.what << ": " << problem;
    EXPECT_FALSE(doc.first_child()) << c.what;
  }
  pugi::xml_document doc;
  std::string problem;
  EXPECT_FALSE(LoadXmlDocument(doc, test::TempHome() / "missing.xml", problem));
  EXPECT_FALSE(LoadXmlDocument(doc, test::TempHome(), problem));  // a folder
}

TEST(LoadXmlDocument, LimitsFileSizeAndTreeSize) {
  const auto path = Write("many.xml", "<r>" + std::string(1000, ' ') + "<a/><a/><a/></r>");
  pugi::xml_document doc;
  std::string problem;
  EXPECT_TRUE(LoadXmlDocument(doc, path, problem)) << problem;

  XmlLimits small_file;
  small_file.max_file_bytes = 500;
  EXPECT_FALSE(LoadXmlDocument(doc, path, problem, small_file));
  EXPECT_NE(problem.find("larger"), std::string::npos) << problem;

  XmlLimits small_tree;
  small_tree.max_tree_bytes = 4 * 64;  // five '<' in the file
  EXPECT_FALSE(LoadXmlDocument(doc, path, problem, small_tree));
  EXPECT_NE(problem.find("too many elements"), std::string::npos) << problem;
}

TEST(LoadXmlDocument, ExpandsNoDeclaredEntities) {
  const auto path = Write("xxe.xml",
                          "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e SYSTEM "
                          "'file:///etc/passwd'><!ENTITY x 'boom'>]><r a='&e;&x;&amp;'/>");
  pugi::xml_document doc;
  std::string problem;
  ASSERT_TRUE(LoadXmlDocument(doc, path, problem)) << problem;
  EXPECT_STREQ(doc.document_element().attribute("a").value(), "&e;&x;&");
}

TEST(LoadXmlDocument, ReadsDeclaredWindows1252AndDetectsUtf16) {
  pugi::xml_document doc;
  std::string problem;
  ASSERT_TRUE(LoadXmlDocument(
      doc,
      Write("w.xml", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><r n=\"Caf\xe9 \x80\"/>"),
      problem))
      << problem;
  EXPECT_STREQ(doc.document_element().attribute("n").value(), "Caf\xc3\xa9 \xe2\x82\xac");

  const std::string utf16("\xff\xfe<\0r\0 \0n\0=\0'\0\xe9\0'\0/\0>\0", 22);
  ASSERT_TRUE(LoadXmlDocument(doc, Write("u.xml", utf16), problem)) << problem;
  EXPECT_STREQ(doc.document_element().attribute("n").value(), "\xc3\xa9");
}

TEST(XmlWalk, VisitsDescendantsInDocumentOrderWithoutRecursion) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<r><c i='1'><c i='2'/></c><x><c i='3'/><skip><c i='no'/></skip></x><c i='4'/></r>"));
  std::string seen;
  ForEachDescendant(
      doc, "c", [&](pugi::xml_node n) { seen += n.attribute("i").value(); }, "skip");
  EXPECT_EQ(seen, "1234");
  EXPECT_EQ(CountDescendants(doc, "c"), 5);
  EXPECT_STREQ(FirstDescendant(doc.child("r").child("x"), "c").attribute("i").value(), "3");
  EXPECT_FALSE(FirstDescendant(doc, "none"));

  // Two million levels would overflow any recursive walk.
  std::string deep;
  const int depth = 2'000'000;
  deep.reserve(depth * 7 + 8);
  for (int i = 0; i < depth; ++i) deep += "<d>";
  deep += "<c/>";
  for (int i = 0; i < depth; ++i) deep += "</d>";
  ASSERT_TRUE(doc.load_string(deep.c_str()));
  EXPECT_EQ(CountDescendants(doc, "d"), depth);
  EXPECT_TRUE(FirstDescendant(doc, "c"));
}

}  // namespace
}  // namespace velkin::importers
