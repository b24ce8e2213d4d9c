/*
 * Writes small XML samples to disk and checks what the loader accepts, how it words a refusal and
 * what tree it hands back. Many cases go in twice, from a file through LoadXmlDocument and from
 * memory through ParseXmlDocument, because both entries have to apply the same checks. Refusals
 * are recognised by fragments of the problem text, so rewording those messages breaks tests here.
 * Size limits come in through XmlLimits, and the tests work out the expected tree estimate by
 * hand. The last test leaves the loader aside and runs the descendant walkers over trees pugixml
 * parsed itself.
 */
#include "importers/shared/xml_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "importers/shared/xml_walk.h"
#include "tests/support/temp_home.h"

namespace velkin::importers {
namespace {

// The stream is a temporary that dies at the end of its statement, so the bytes are flushed and
// the file closed before the path is returned. Binary mode keeps CR, LF and NUL exactly as given.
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
    // A refusal must also leave no nodes behind, so a caller that ignores the result finds an
    // empty document rather than half a tree.
    EXPECT_FALSE(doc.first_child()) << c.what;
  }
  pugi::xml_document doc;
  std::string problem;
  EXPECT_FALSE(LoadXmlDocument(doc, test::TempHome() / "missing.xml", problem));
  EXPECT_FALSE(LoadXmlDocument(doc, test::TempHome(), problem));  // a folder
}

// Bytes pugixml would take although they are not XML: control characters, broken or disallowed
// UTF-8, references to characters XML does not have. Each is refused before parsing.
TEST(LoadXmlDocument, RefusesTextThatIsNotXml) {
  // The text before the first channel element is 31 bytes long: 21 for the declaration and 10 for
  // the opening channels tag. The good case that supplies its own opening tag cuts exactly that
  // much off with substr(31), so changing this prefix means changing that number.
  auto channel = [](const std::string& name) {
    return "<?xml version=\"1.0\"?><channels><channel name=\"" + name + "\"/></channels>";
  };
  const struct {
    const char* what;
    // A std::string rather than a C string, because the NUL case carries a zero byte in the middle
    // and would otherwise end there.
    std::string bytes;
  } bad[] = {
      {"U+0001", channel("a\x01")},
      {"U+0010", channel("\x10")},
      {"U+0019 in text", "<a>x\x19</a>"},
      {"NUL", std::string("<a>x") + '\0' + "</a>"},
      {"stray continuation byte", channel("a\x80" "b")},
      {"cut sequence", channel("\xC3")},
      {"Latin-1 byte in UTF-8", channel("No\xEBl")},
      {"overlong slash", channel("\xC0\xAF")},
      {"overlong three bytes", channel("\xE0\x80\xAF")},
      {"surrogate", channel("\xED\xA0\x80")},
      {"past U+10FFFF", channel("\xF4\x90\x80\x80")},
      {"U+FFFE", channel("\xEF\xBF\xBE")},
      {"reference to U+0001", channel("&#1;")},
      {"hex reference to U+001F", channel("&#x1f;")},
      {"reference past U+10FFFF", channel("&#x110000;")},
      {"long reference", channel("&#0000000000065;")},
      {"windows-1252 control", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x01</a>"},
      {"ISO-8859-1 control", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\x02</a>"},
  };
  for (const auto& c : bad) {
    pugi::xml_document doc;
    std::string problem;
    EXPECT_FALSE(LoadXmlDocument(doc, Write("bad.xml", c.bytes), problem)) << c.what;
    EXPECT_NE(problem.find("not well-formed"), std::string::npos) << c.what << ": " << problem;
    EXPECT_FALSE(doc.first_child()) << c.what;
    EXPECT_FALSE(ParseXmlDocument(doc, c.bytes, problem)) << c.what;
  }
  // Neighbours of the refused cases that must still load. The expected names are UTF-8 whatever
  // the input encoding was, so the Latin-1 byte EB comes back as C3 AB. The tab inside the
  // attribute comes back as a space, by XML's attribute value normalisation.
  const struct {
    const char* what;
    std::string bytes;
    const char* name;
  } good[] = {
      {"tab, CR and LF", "<channels>\r\n\t" + channel("a\tb").substr(31) + "\r\n", "a b"},
      {"two, three and four bytes", channel("\xC3\xAB\xE2\x82\xAC\xF0\x9F\x8E\x84"),
       "\xC3\xAB\xE2\x82\xAC\xF0\x9F\x8E\x84"},
      {"byte order mark", "\xEF\xBB\xBF" + channel("x"), "x"},
      {"references", channel("&#65;&#x42;&#x10FFFF;&amp;"), "AB\xF4\x8F\xBF\xBF&"},
      {"Latin-1 bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                        "<channels><channel name=\"No\xEBl\"/></channels>", "No\xC3\xABl"},
  };
  for (const auto& c : good) {
    pugi::xml_document doc;
    std::string problem;
    ASSERT_TRUE(LoadXmlDocument(doc, Write("good.xml", c.bytes), problem)) << c.what << problem;
    EXPECT_STREQ(doc.child("channels").child("channel").attribute("name").value(), c.name)
        << c.what;
    ASSERT_TRUE(ParseXmlDocument(doc, c.bytes, problem)) << c.what << problem;
  }
}

TEST(LoadXmlDocument, LimitsFileSizeAndTreeSize) {
  // The file has 1019 bytes, nearly all of them spaces, which put it over the 500-byte cap below
  // while adding nothing to the tree estimate.
  const auto path = Write("many.xml", "<r>" + std::string(1000, ' ') + "<a/><a/><a/></r>");
  pugi::xml_document doc;
  std::string problem;
  EXPECT_TRUE(LoadXmlDocument(doc, path, problem)) << problem;

  XmlLimits small_file;
  small_file.max_file_bytes = 500;
  EXPECT_FALSE(LoadXmlDocument(doc, path, problem, small_file));
  EXPECT_NE(problem.find("larger"), std::string::npos) << problem;

  XmlLimits small_tree;
  // Five '<' at 64 bytes come to 320, over this cap of 256. The closing tag counts as well, though
  // it makes no node.
  small_tree.max_tree_bytes = 4 * 64;  // five '<' in the file
  EXPECT_FALSE(LoadXmlDocument(doc, path, problem, small_tree));
  EXPECT_NE(problem.find("too many elements"), std::string::npos) << problem;
  // A document already in memory (an expanded archive) has the same cap.
  EXPECT_FALSE(ParseXmlDocument(doc, "<r>" + std::string(1000, ' ') + "<a/><a/><a/></r>",
                                problem, small_tree));
  EXPECT_NE(problem.find("too many elements"), std::string::npos) << problem;
}

// The tree estimate counts every '<' and '=' wherever they fall: in long runs of plain text read
// eight bytes at a time, beside line ends, references and multi-byte characters read one by one,
// and at every alignment. The cap takes exactly the estimate and refuses one byte less, and a
// document over the cap is refused for its size even when a bad byte follows.
TEST(LoadXmlDocument, TreeEstimateCountsEveryElementAndAttribute) {
  const struct {
    const char* what;
    std::string head, element, gap;
  } layouts[] = {
      {"packed", "", "<a b='1'/>", ""},
      {"one per line", "", "<a b='1'/>", "\r\n"},
      {"shifting alignment", "", "<a b='1' c=\"2\"/>", "   "},
      {"references and UTF-8", "\xEF\xBB\xBF", "<a b='&#65;\xC3\xAB' c='\xE2\x82\xAC'/>", "\t"},
      {"tabs between attributes", "", "<a\tb='1'\tc='2'\td='3'/>", "\n"},
  };
  for (const auto& l : layouts) {
    // The three-space layout repeats every 19 bytes, so each element starts 3 further on modulo 8,
    // and nine of them already cover all eight alignments.
    for (int k : {1, 7, 9, 64}) {
      std::string body;
      for (int i = 0; i < k; ++i) body += l.element + l.gap;
      const std::string bytes = l.head + "<r>" + body + "</r>";
      uint64_t attributes = 0;
      for (char c : l.element) attributes += c == '=';
      // The 2 stands for the opening and closing tags of r; every element in the layouts closes
      // itself and so has one '<'. With k = 7 and one attribute this gives 9 * 64 + 7 * 40 = 856.
      const uint64_t estimate = (k + 2) * 64 + k * attributes * 40;
      pugi::xml_document doc;
      std::string problem;
      XmlLimits limits;
      limits.max_tree_bytes = estimate;
      EXPECT_TRUE(ParseXmlDocument(doc, bytes, problem, limits)) << l.what << k << problem;
      limits.max_tree_bytes = estimate - 1;
      EXPECT_FALSE(ParseXmlDocument(doc, bytes, problem, limits)) << l.what << k;
      EXPECT_NE(problem.find("too many elements"), std::string::npos) << l.what << problem;
      EXPECT_FALSE(ParseXmlDocument(doc, bytes + "\x01", problem, limits)) << l.what;
      EXPECT_NE(problem.find("too many elements"), std::string::npos) << l.what << problem;
    }
  }
}

// The refusal names the offset of the first bad byte, wherever it falls among the plain text
// read sixteen bytes at a time, and whatever bad bytes follow it.
TEST(LoadXmlDocument, RefusalNamesTheFirstBadByte) {
  // The opening is six bytes long, so the x's fill offsets 6 to 65, the range the loop below steps
  // through. Its twelve positions all differ modulo 16, so the bad byte lands at twelve different
  // places in a block.
  const std::string plain = "<r a='" + std::string(60, 'x') + "'>\n" + std::string(40, 'y');
  for (const char* bad : {"\x01", "\x1F", "\x80", "\xC0\xAF", "&#2;"}) {
    for (size_t at = 6; at < 66; at += 5) {
      std::string bytes = plain;
      // One x gives way to one or more bytes, but nothing before it moves, so the sequence starts
      // at offset "at", counted from zero.
      bytes.replace(at, 1, bad);
      bytes += "\x02</r>";  // a later bad byte
      pugi::xml_document doc;
      std::string problem;
      EXPECT_FALSE(ParseXmlDocument(doc, bytes, problem)) << at;
      // The closing bracket is part of the match: without it, "at byte 6" would also be found in
      // "at byte 61".
      EXPECT_NE(problem.find("at byte " + std::to_string(at) + ")"), std::string::npos)
          << at << ": " << problem;
    }
  }
}

TEST(LoadXmlDocument, ExpandsNoDeclaredEntities) {
  const auto path = Write("xxe.xml",
                          "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e SYSTEM "
                          "'file:///etc/passwd'><!ENTITY x 'boom'>]><r a='&e;&x;&amp;'/>");
  pugi::xml_document doc;
  std::string problem;
  ASSERT_TRUE(LoadXmlDocument(doc, path, problem)) << problem;
  // The predefined amp is decoded, while both declared entities, external and internal, stay in
  // the value as written. Having a DOCTYPE is not in itself a reason for refusal.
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

  // Little-endian UTF-16 behind its byte order mark. The length is spelled out because every
  // second byte after the mark is zero and the string would otherwise stop at the first.
  const std::string utf16("\xff\xfe<\0r\0 \0n\0=\0'\0\xe9\0'\0/\0>\0", 22);
  ASSERT_TRUE(LoadXmlDocument(doc, Write("u.xml", utf16), problem)) << problem;
  EXPECT_STREQ(doc.document_element().attribute("n").value(), "\xc3\xa9");
}

TEST(XmlWalk, VisitsDescendantsInDocumentOrderWithoutRecursion) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      "<r><c i='1'><c i='2'/></c><x><c i='3'/><skip><c i='no'/></skip></x><c i='4'/></r>"));
  std::string seen;
  // The last argument names elements whose whole subtree is passed over, which is why "no" is
  // missing here although the count below, made without it, finds all five.
  ForEachDescendant(
      doc, "c", [&](pugi::xml_node n) { seen += n.attribute("i").value(); }, "skip");
  EXPECT_EQ(seen, "1234");
  EXPECT_EQ(CountDescendants(doc, "c"), 5);
  // A walk below an inner element stays inside it: not its siblings, not theirs.
  seen.clear();
  ForEachDescendant(doc.child("r").child("x"), "c",
                    [&](pugi::xml_node n) { seen += n.attribute("i").value(); });
  EXPECT_EQ(seen, "3no");
  // The starting node does not count itself: the outer c holds one c, and that inner one holds
  // none.
  EXPECT_EQ(CountDescendants(doc.child("r").child("c"), "c"), 1);
  EXPECT_EQ(CountDescendants(doc.child("r").child("c").child("c"), "c"), 0);
  EXPECT_STREQ(FirstDescendant(doc.child("r").child("x"), "c").attribute("i").value(), "3");
  EXPECT_FALSE(FirstDescendant(doc, "none"));

  // Two million levels would overflow any recursive walk.
  std::string deep;
  const int depth = 2'000'000;
  // Each level takes 3 bytes to open and 4 to close, and the extra 8 leave room for the innermost
  // element, so the string grows without reallocating.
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
