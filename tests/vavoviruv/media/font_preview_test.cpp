/*
 * Checks the font table reader and the preview object that makes a font file's face usable. Most
 * table tests build a tiny TrueType file in memory with Ttf(), read it with ReadFontTables() and
 * look names up in the resulting FontTables with NameString(). The MusicFont tests work on files
 * on disk, most of them through CFontPreview, and watch FaceAvailable() to see when a face comes
 * and goes. Those that need the built font or a system font skip when it is absent.
 */
#include <gtest/gtest.h>

#include <QRawFont>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/velkin_error.h"
#include "platform/gdi/font_face.h"
#include "tests/platform/riff/wav_builder.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/media/c_font_preview.h"
#include "vavoviruv/media/font_tables.h"

namespace vavoviruv {
namespace {

namespace fs = std::filesystem;

struct Name {
  uint16_t platform, language, id;
  std::vector<uint8_t> data;
};

// Font files are big-endian, so the high byte goes first: 0x0409 becomes 04 09. Bits above the low
// 16 are dropped, and `b` must already reach at + 1, since nothing grows here.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// A TrueType file with a head, an OS/2 and a name table; `gap` bytes of string storage come
// before the strings, to push their offsets up.
std::vector<uint8_t> Ttf(const std::vector<Name>& names, uint16_t fs_selection = 0,
                         uint32_t magic = 0x5F0F3CF5, size_t gap = 0) {
  // The 12-byte header and three 16-byte directory entries put head at 60; its 54 bytes put OS/2
  // at 114, and 96 more put name at 210. The Wild cases further down patch bytes by these same
  // offsets, so a change of layout has to be made there too.
  const size_t head = 12 + 3 * 16, os2 = head + 54, name = os2 + 96;
  // Sized up to where the strings start: 6 bytes of name header, 12 for each record, then the gap.
  // What is not set below stays zero, including the directory's checksums and lengths.
  std::vector<uint8_t> b(name + 6 + 12 * names.size() + gap, 0);
  Put32(b, 0, 0x00010000);
  Put16(b, 4, 3);
  const std::pair<const char*, size_t> tables[] = {{"head", head}, {"OS/2", os2}, {"name", name}};
  for (size_t i = 0; i < 3; ++i) {
    std::copy_n(tables[i].first, 4, b.begin() + 12 + 16 * i);
    Put32(b, 12 + 16 * i + 8, static_cast<uint32_t>(tables[i].second));
  }
  Put32(b, head + 12, magic);
  Put16(b, os2 + 62, fs_selection);
  Put16(b, name + 2, static_cast<uint32_t>(names.size()));
  // Start of string storage, counted from the name table: 18 for one record. The gap lies inside
  // the storage, which is why the first string's offset is `gap` and not 0.
  Put16(b, name + 4, static_cast<uint32_t>(6 + 12 * names.size()));
  size_t offset = gap;
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t r = name + 6 + 12 * i;
    Put16(b, r, names[i].platform);
    Put16(b, r + 4, names[i].language);
    Put16(b, r + 6, names[i].id);
    Put16(b, r + 8, static_cast<uint32_t>(names[i].data.size()));
    Put16(b, r + 10, static_cast<uint32_t>(offset));
    // Strings are appended in record order, so the file ends exactly where its last string does;
    // the truncation test relies on that.
    b.insert(b.end(), names[i].data.begin(), names[i].data.end());
    offset += names[i].data.size();
  }
  return b;
}

const std::vector<uint8_t> kAbc16 = {0, 'A', 0, 'b', 0, 'c'};
const std::vector<uint8_t> kAbc8 = {'A', 'b', 'c'};

// Looks up name ID 1, the family. A failed read is reported but does not stop the lookup, which
// then runs on whatever `t` holds.
std::string Family(const std::vector<uint8_t>& file, uint16_t language = 0x0409) {
  FontTables t;
  EXPECT_TRUE(ReadFontTables(file, t));
  return NameString(t, 1, language);
}

TEST(FontTables, NamesDecodeByPlatformAndPreferTheSystemLanguage) {
  EXPECT_EQ(Family(Ttf({{3, 0x0409, 1, kAbc16}})), "Abc");
  EXPECT_EQ(Family(Ttf({{1, 0, 1, kAbc8}})), "Abc") << "a lone platform-1 family";
  // Two big-endian UTF-16 units, 00E9 and 266A.
  EXPECT_EQ(Family(Ttf({{3, 0x0409, 1, {0x00, 0xE9, 0x26, 0x6A}}})), "\u00e9\u266a");
  EXPECT_EQ(Family(Ttf({{1, 0, 1, {0x80, 'x'}}})), "\u20acx") << "Windows-1252";

  const Name german{3, 0x0407, 1, {0, 'D'}}, english{3, 0x0409, 1, {0, 'E'}};
  EXPECT_EQ(Family(Ttf({german, english})), "E");
  EXPECT_EQ(Family(Ttf({english, german})), "E") << "wherever it stands";
  // 0x0C0A matches neither record, so file order decides and German, standing last, is taken.
  EXPECT_EQ(Family(Ttf({english, german}), 0x0C0A), "D") << "else the last platform-3 one";
  EXPECT_EQ(Family(Ttf({{1, 0, 1, kAbc8}, german})), "D") << "platform 3 wins over platform 1";
  EXPECT_EQ(Family(Ttf({{3, 0x0409, 2, kAbc16}})), "") << "no family record";

  // String offsets above 32767 read.
  EXPECT_EQ(Family(Ttf({{3, 0x0409, 1, kAbc16}}, 0, 0x5F0F3CF5, 40000)), "Abc");
}

TEST(FontTables, StyleBitsAndBadMagic) {
  FontTables t;
  // 0x21 sets bits 0 and 5, which are italic and bold in fsSelection.
  ASSERT_TRUE(ReadFontTables(Ttf({{3, 0x409, 1, kAbc16}}, 0x21), t));
  EXPECT_EQ(t.fs_selection, 0x21);

  FontTables bad;
  EXPECT_FALSE(ReadFontTables(Ttf({{3, 0x409, 1, kAbc16}}, 0x21, 0x12345678), bad));
  EXPECT_FALSE(bad.valid_truetype);
  EXPECT_TRUE(bad.records.empty()) << "no names read from a file that is not TrueType";
}

TEST(FontTables, TruncatedOrWildFilesFailAndKeepWhatWasRead) {
  const auto good = Ttf({{3, 0x409, 1, kAbc16}, {3, 0x409, 4, kAbc16}}, 0x21);
  FontTables first;
  ASSERT_TRUE(ReadFontTables(good, first));
  // Tries each strict prefix, 0 to 251 of the 252 bytes. Even the longest has to fail, because the
  // last string ends on the file's last byte. Each round starts from a copy of the good result, so
  // a failed read that emptied the tables would show in the NameString() check.
  for (size_t n = 0; n < good.size(); ++n) {
    FontTables t = first;
    EXPECT_FALSE(ReadFontTables(std::span(good.data(), n), t)) << n;
    EXPECT_EQ(NameString(t, 1, 0x409), "Abc") << "earlier names stay, " << n;
  }
  // `at` is a byte position in the file; `wide` picks a 32-bit write over a 16-bit one, to fit the
  // field being spoiled.
  struct Wild {
    const char* what;
    size_t at;
    bool wide;
    uint32_t value;
  };
  const size_t name = 12 + 48 + 54 + 96;
  // One field is spoiled per round, in a fresh copy of the good file. 12 + 32 + 8 is the offset
  // field of the third directory entry; 0xFFFFFFF0 there wraps to 0 when 16 is added in 32 bits,
  // so a bounds check has to allow for overflow.
  for (const Wild w : {Wild{"table count", 4, false, 0xFFFF},
                       Wild{"name table offset", 12 + 32 + 8, true, 0xFFFFFFF0},
                       Wild{"head offset", 12 + 8, true, 0x7FFFFFFF},
                       Wild{"record count", name + 2, false, 0xFFFF},
                       Wild{"zero records", name + 2, false, 0},
                       Wild{"string length", name + 6 + 8, false, 0xFFFF},
                       Wild{"storage offset", name + 4, false, 0xFFFF}}) {
    SCOPED_TRACE(w.what);
    auto bytes = good;
    w.wide ? Put32(bytes, w.at, w.value) : Put16(bytes, w.at, w.value);
    FontTables t;
    EXPECT_FALSE(ReadFontTables(bytes, t));
  }
}

// An encoding suffix must not disturb the match, and a locale that names no language gives US
// English.
TEST(FontTables, LanguageOfTheLocale) {
  EXPECT_EQ(LanguageIdOfLocale("en_US"), 0x0409);
  EXPECT_EQ(LanguageIdOfLocale("de_DE.UTF-8"), 0x0407);
  EXPECT_EQ(LanguageIdOfLocale("C"), 0x0409);
}

fs::path BuiltFont() { return fs::path(VELKIN_BIN_DIR) / "velkin music.ttf"; }

TEST(MusicFont, BuiltFontCarriesItsNameItsCharactersAndItsNotice) {
  if (!fs::exists(BuiltFont())) GTEST_SKIP() << "the music font was not built";
  std::ifstream in(BuiltFont(), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  FontTables t;
  ASSERT_TRUE(ReadFontTables(bytes, t));
  EXPECT_EQ(NameString(t, 1, 0x409), "Velkin Music 0.2");
  EXPECT_EQ(NameString(t, 4, 0x409), "Velkin Music 0.2");
  for (size_t i = 0; i < t.records.size(); ++i) {
    const uint16_t id = t.records[i].name_id;
    if (id == 0 || id == 13) {
      EXPECT_NE(t.strings[i].find("Bitstream"), std::string::npos) << "the notice is kept";
      continue;
    }
    EXPECT_EQ(t.strings[i].find("Bitstream"), std::string::npos) << id;
    EXPECT_EQ(t.strings[i].find("Vera"), std::string::npos) << id;
  }
  const QRawFont raw(QString::fromStdString(BuiltFont().string()), 12);
  ASSERT_TRUE(raw.isValid());
  // Printable ASCII, space to tilde; 0x7F is a control character.
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(raw.supportsCharacter(c)) << int(c);
  EXPECT_TRUE(fs::exists(fs::path(VELKIN_BIN_DIR) / "velkin music LICENSE.txt"));
}

TEST(MusicFont, PreviewMakesTheFaceAvailableUntilReleased) {
  if (!fs::exists(BuiltFont())) GTEST_SKIP() << "the music font was not built";
  const std::string family = "Velkin Music 0.2";
  // Were the face there already, the checks below could not show that the preview adds and removes
  // it.
  ASSERT_FALSE(CFontPreview::FaceAvailable(family)) << "installed on this machine";
  {
    CFontPreview preview(0x409);
    preview.set_FontFile(BuiltFont());
    EXPECT_FALSE(preview.Installed());
    EXPECT_TRUE(preview.ValidTrueTypeFile());
    EXPECT_EQ(preview.FaceName(), family);
    EXPECT_EQ(preview.FamilyName(), family);
    EXPECT_TRUE(CFontPreview::FaceAvailable(family));
    EXPECT_TRUE(velkin::gdi::FontFace::Get(family, 9, false)->FromFile());

    // A missing file changes nothing but drops what this object added.
    preview.set_FontFile(BuiltFont().parent_path() / "missing.ttf");
    // The old path stays though its face is gone, so FontFile() alone does not tell whether a face
    // is loaded. Setting the same path again adds it back.
    EXPECT_EQ(preview.FontFile(), BuiltFont().string());
    EXPECT_FALSE(CFontPreview::FaceAvailable(family));
    preview.set_FontFile(BuiltFont());
    EXPECT_TRUE(CFontPreview::FaceAvailable(family));
  }
  // Leaving the scope destroyed the preview, which took its face away with it.
  EXPECT_FALSE(CFontPreview::FaceAvailable(family));
}

TEST(MusicFont, AFaceAlreadyAvailableIsNeitherAddedNorRemoved) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu) || !CFontPreview::FaceAvailable("DejaVu Sans")) {
    GTEST_SKIP() << "DejaVu Sans is not available";
  }
  {
    // The face was there before this object, so destroying the object has to leave it in place.
    CFontPreview preview(0x409);
    preview.set_FontFile(dejavu);
    EXPECT_TRUE(preview.Installed());
    EXPECT_EQ(preview.FaceName(), "DejaVu Sans");
  }
  EXPECT_TRUE(CFontPreview::FaceAvailable("DejaVu Sans"));
}

TEST(MusicFont, NotTrueTypeAndNoNamesIsError9) {
  const fs::path dir = velkin::test::FreshDir("not_a_font");
  // The head magic is wrong, so no names are read and set_FontFile() has to throw.
  velkin::test::WriteBytes(dir / "x.ttf", Ttf({{3, 0x409, 1, kAbc16}}, 0, 0x1234));
  CFontPreview preview(0x409);
  try {
    preview.set_FontFile(dir / "x.ttf");
    ADD_FAILURE() << "no error";
  } catch (const velkin::VelkinError& e) {
    EXPECT_EQ(e.number(), velkin::err::kSubscriptOutOfRange);
  }
  EXPECT_FALSE(preview.ValidTrueTypeFile());
  // Unlike a missing file, this one has already become FontFile() when the error is thrown, so a
  // caller that catches it finds the new path with ValidTrueTypeFile() false.
  EXPECT_EQ(preview.FontFile(), (dir / "x.ttf").string());
}

}  // namespace
}  // namespace vavoviruv
