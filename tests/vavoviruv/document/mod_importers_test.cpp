// The importer list: "importers.dat" read into the menu's "ProgID,caption,mask" lines.

#include "vavoviruv/document/mod_importers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "importers/shared/importer.h"
#include "platform/app/app_paths.h"
#include "platform/object/prog_id_registry.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Classes known at once, and classes a library brings when it is loaded.
class FakeClasses : public modImporters::ImporterClasses {
 public:
  // The throw comes before the lookup, so this class fails although its name is in the known set.
  bool Available(const std::string& prog_id) override {
    if (prog_id == "Throws.Import") throw std::runtime_error("broken class");
    return known.count(prog_id) > 0;
  }
  // Notes each request, whatever the name, so a test can tell a library that was never asked for
  // from one that brought nothing.
  void LoadLibrary(const std::string& library_name) override {
    loaded.push_back(library_name);
    if (library_name == "brings.dll" || library_name == "brings.so") known.insert("Late.Import");
  }
  // "AB" and "X" are known on purpose: when their lines are left out, the list rules did it and
  // not a missing class.
  std::set<std::string> known{"A.Import", "B.Import", "Throws.Import", "AB", "X"};
  std::vector<std::string> loaded;
};

// Binary mode writes the line ends exactly as given, and the temporary stream closes the file at
// the end of its statement, before the path is used.
fs::path WriteList(const std::string& text) {
  const fs::path p = velkin::test::FreshDir("list") / "importers.dat";
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

TEST(ImporterList, LinesAreFilteredAsTheListRulesSay) {
  struct Case {
    const char* name;
    std::string file;
    std::string list;
  };
  // A line holds library, ProgID, caption and mask; the library and any further fields are left
  // out of the result. A ProgID counts as repeated when its text occurs anywhere in the list so
  // far, which is why "AB" is refused after "Alpha AB Sequences". A caption of four characters is
  // too short, while the five of "Alpha" are enough.
  const Case cases[] = {
      {"comments and blank lines", ";a.dll,A.Import,Alpha Sequences,*.a\n\r\n\n", ""},
      {"a blank before ; is no comment", " ;,A.Import,Alpha Sequences,*.a\n",
       "A.Import,Alpha Sequences,*.a\r\n"},
      {"three fields skipped", "a.dll,A.Import,Alpha Sequences\n", ""},
      {"six fields accepted", "a.dll,A.Import,Alpha Sequences,*.a,extra,more\n",
       "A.Import,Alpha Sequences,*.a\r\n"},
      {"one-character ProgID", "x.dll,X,Xylo Sequences,*.x\n", ""},
      {"four-character caption", "a.dll,A.Import,Alph,*.a\n", ""},
      {"repeated ProgID", "a.dll,A.Import,Alpha Sequences,*.a\nb.dll,A.Import,Other Name,*.b\n",
       "A.Import,Alpha Sequences,*.a\r\n"},
      {"ProgID inside a listed entry", "a.dll,A.Import,Alpha AB Sequences,*.a\nb.dll,AB,Beta Seq,*.b\n",
       "A.Import,Alpha AB Sequences,*.a\r\n"},
      {"CR LF and LF lines", "a.dll,A.Import,Alpha Sequences,*.a\r\nb.dll,B.Import,Beta Sequences,*.b",
       "A.Import,Alpha Sequences,*.a\r\nB.Import,Beta Sequences,*.b\r\n"},
      {"a class that throws is not listed", "t.dll,Throws.Import,Thrown Sequences,*.t\n", ""},
      {"a prefix of a listed caption is numbered",
       "a.dll,A.Import,Alpha Sequences,*.a\nb.dll,B.Import,Alpha,*.b\n",
       "A.Import,Alpha Sequences,*.a\r\nB.Import,Alpha (2),*.b\r\n"},
      {"registered late", "brings.dll,Late.Import,Late Sequences,*.l\n",
       "Late.Import,Late Sequences,*.l\r\n"},
      {"registered late from .so", "brings.so,Late.Import,Late Sequences,*.l\n",
       "Late.Import,Late Sequences,*.l\r\n"},
      {"upper-case .DLL is not loaded", "brings.DLL,Late.Import,Late Sequences,*.l\n", ""},
  };
  for (const Case& c : cases) {
    // Each case needs its own classes, since loading "brings.dll" adds Late.Import for good and
    // the later upper-case case would then be listed.
    FakeClasses classes;
    EXPECT_EQ(modImporters::LoadImporters(WriteList(c.file), classes), c.list) << c.name;
  }
}

TEST(ImporterList, OnlyExactLibrarySuffixesAreLoaded) {
  FakeClasses classes;
  // The returned list is ignored; only the load requests matter here.
  modImporters::LoadImporters(WriteList("brings.DLL,Late.Import,Late Sequences,*.l\n"
                                        "A.dll,A.Import,Alpha Sequences,*.a\n"
                                        "none,Missing.Import,Missing Sequences,*.m\n"
                                        "none.dll,Missing.Import,Missing Sequences,*.m\n"),
                              classes);
  // A listed class needs no load; only the exact ".dll" name is tried for the missing one.
  EXPECT_EQ(classes.loaded, (std::vector<std::string>{"none.dll"}));
}

TEST(ImporterList, CaptionsAreNumberedTwoToSixteenAndASeventeenthDropped) {
  std::string list;
  for (int i = 1; i <= 17; ++i) {
    // Counting from 101 gives ProgIDs of equal width, so none is contained in another and only the
    // captions collide.
    modImporters::AddImporterLine(list, "P" + std::to_string(100 + i), "Shows", "*.s");
  }
  std::vector<std::string> lines;
  // Each entry ends in CR LF, the last one too, so the loop leaves no entry behind when it finds
  // no further line end.
  for (size_t start = 0, end; (end = list.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(list.substr(start, end - start));
  }
  // One plain caption and the numbers 2 to 16 make sixteen entries; P117 finds no number left.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "P101,Shows,*.s");
  EXPECT_EQ(lines[1], "P102,Shows (2),*.s");
  EXPECT_EQ(lines[15], "P116,Shows (16),*.s");
}

TEST(ImporterList, MissingFileGivesNoImporters) {
  FakeClasses classes;
  EXPECT_EQ(modImporters::LoadImporters(velkin::test::FreshDir("none") / "importers.dat", classes),
            "");
  // A folder of that name is not a list either.
  const fs::path folder = velkin::test::FreshDir("folder") / "importers.dat";
  // The path exists but is a folder, so a check for existence alone would not be enough.
  fs::create_directory(folder);
  EXPECT_EQ(modImporters::LoadImporters(folder, classes), "");
}

// The build's own list over its plug-in folder: the three importers, loaded in process.
TEST(ImporterList, TheBuildsListLoadsTheThreePlugins) {
  // A registry of the test's own starts without the plug-in classes, so they have to come from the
  // libraries. It is declared before the classes object that is given it and therefore outlives
  // it.
  velkin::object::ProgIdRegistry registry;
  modImporters::PluginClasses classes(registry, velkin::app::PluginFolder());
  EXPECT_EQ(modImporters::LoadImporters(velkin::app::InstallFolder() / "importers.dat", classes),
            "LorTwoIntake.Import,Light-O-Rama Sequences (Version 2),*.lms\r\n"
            "LorOneIntake.Import,Light-O-Rama Sequences (Version 1),*.lms\r\n"
            "OstrelIntake.Import,Ostrel Archive Shows,*.lsa\r\n");
}

// A list file can only name libraries inside the plug-in folder.
TEST(ImporterList, LibrariesOutsideThePluginFolderAreNeverLoaded) {
  const fs::path plugins = velkin::test::FreshDir("plugins");
  const fs::path outside = velkin::test::FreshDir("outside");
  const fs::path real = velkin::app::PluginFolder() / "LorOneIntake.so";
  // The copies are of a real plug-in, so a refusal below cannot be put down to a missing or broken
  // library.
  fs::copy_file(real, outside / "LorOneIntake.so");
  fs::create_directory(plugins / "sub");
  fs::copy_file(real, plugins / "sub" / "LorOneIntake.so");
  fs::create_symlink(outside / "LorOneIntake.so", plugins / "Linked.so");
  // Three ways out of the folder itself: a subfolder, a link whose target lies outside, and a path
  // that climbs up.
  const std::string refused =
      "sub/LorOneIntake.so,LorOneIntake.Import,Light-O-Rama Sequences,*.lms\n"
      "Linked.so,LorOneIntake.Import,Light-O-Rama Sequences,*.lms\n"
      "../outside/LorOneIntake.so,LorOneIntake.Import,Light-O-Rama Sequences,*.lms\n";
  velkin::object::ProgIdRegistry registry;
  modImporters::PluginClasses classes(registry, plugins);
  EXPECT_EQ(modImporters::LoadImporters(WriteList(refused), classes), "");
  // An empty list could also come from a later rule; the unregistered class shows that no library
  // was loaded at all.
  EXPECT_FALSE(registry.IsRegistered("LorOneIntake.Import"));

  // The counterpart: the same library directly in the folder is loaded, by the same classes
  // object. The list says ".dll" while the file ends in ".so", so the name is matched to the
  // platform's own suffix.
  fs::copy_file(real, plugins / "LorOneIntake.so");
  EXPECT_EQ(modImporters::LoadImporters(
                WriteList("LorOneIntake.dll,LorOneIntake.Import,Light-O-Rama Sequences,*.lms\n"),
                classes),
            "LorOneIntake.Import,Light-O-Rama Sequences,*.lms\r\n");
}

TEST(ImporterMedia, KnownKindsThatExistAreAccepted) {
  const fs::path dir = velkin::test::FreshDir("media");
  for (const char* name : {"song.MP3", "song.wav", "song.txt", "*.wav"}) {
    std::ofstream(dir / name) << "x";
  }
  // A folder with a media suffix, to show that the name alone does not make a media file.
  fs::create_directory(dir / "folder.wav");
  struct Case {
    std::string path;
    bool accepted;
  };
  // The suffix is compared without regard to case, and the text file exists but is of the wrong
  // kind. As a pattern "s*.wav" would match song.wav, but it is refused.
  const Case cases[] = {
      {(dir / "song.MP3").string(), true},   {(dir / "song.wav").string(), true},
      {(dir / "song.txt").string(), false},  {(dir / "missing.wav").string(), false},
      {(dir / "s*.wav").string(), false},    {dir.string(), false},
      {(dir / "folder.wav").string(), false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(modImporters::MediaAccepted(c.path), c.accepted) << c.path;
}

}  // namespace
