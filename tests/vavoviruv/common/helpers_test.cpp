#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/app/app_paths.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/common/mod_open_browser.h"
#include "vavoviruv/common/mod_types.h"

namespace modTypes {
namespace {
namespace fs = std::filesystem;

TEST(DeviceTypeName, NamesAndGaps) {
  struct Case {
    int32_t code;
    std::optional<std::string> name;
  } cases[] = {
      {1, "Generic LOR1 Protocol"},
      {4, "Kestro QB16 (pre 1.13 firmware)"},
      {8, "LOR CTB16 (firmware 4.3+)"},
      {9, "LOR CTB08  (firmware 4.3+)"},  // two blanks, as the controllers' menus show them
      {10, "LOR CMB16  (firmware 4.3+)"},
      {12, "Kestro RGB (over PL16 or QB16)"},
      {13, "HSV"},
      {-1, "Allopts"},
      {0, std::nullopt},
      {14, std::nullopt},
      {-2, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceTypeName(c.code), c.name) << c.code;
}

// With a marker, the text is kept through the marker's last occurrence plus one more character:
// "show.qvs.old" becomes "show.qvs.", while "a.qvs/b.qvs" stays whole because the earlier match is
// not the one used. The other cases cut at the extension of the last path component, keeping the
// dot and at most four characters, so "song.mpeg4x" becomes "song.mpeg".
TEST(CutPathAfter, MarkerAndExtensionCuts) {
  struct Case {
    const char* text;
    const char* marker;
    const char* result;
  } cases[] = {
      {"/home/u/show.qvs", ".qvs", "/home/u/show.qvs"},
      {"/home/u/show.qvsx", ".qvs", "/home/u/show.qvsx"},  // the marker and one more
      {"/home/u/show.qvs.old", ".qvs", "/home/u/show.qvs."},
      {"/home/u/show.QVS", ".qvs", "/home/u/show.QVS"},  // case-sensitive: no marker
      {"/home/u/a.qvs/b.qvs", ".qvs", "/home/u/a.qvs/b.qvs"},
      {"/home/u/song", ".qvs", "/home/u/song"},
      {"/home/u/song.mp3", "", "/home/u/song.mp3"},
      {"/home/u/song.flac", "", "/home/u/song.flac"},
      {"/home/u/song.mpeg4x", "", "/home/u/song.mpeg"},
      {"/home/u/song.a.b", "", "/home/u/song.a.b"},
      {"/home/u/my.show/song", "", "/home/u/my.show/song"},  // dotted folder, no extension
      {"/home/u/v1.2345678/song", "", "/home/u/v1.2345678/song"},
      {"/home/u/.config", "", "/home/u/.config"},  // hidden file, not an extension
      {"/home/u/.hidden.wavfile", "", "/home/u/.hidden.wavf"},
      {"song.wav", "", "song.wav"},
      {"", "", ""},
      {"", ".qvs", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutPathAfter(c.text, c.marker), c.result) << c.text << " / " << c.marker;
  }
}

TEST(AddDialogFilter, BuildsTheFilterText) {
  std::string filter;
  AddDialogFilter(filter, "wav");
  EXPECT_EQ(filter, "*.wav (*.wav) | *.wav");
  // The second call appends to the same string and puts a "|" before its entry. The first entry,
  // added to an empty string, has none.
  AddDialogFilter(filter, "mp3");
  EXPECT_EQ(filter, "*.wav (*.wav) | *.wav|*.mp3 (*.mp3) | *.mp3");
}

TEST(FileExists, FilesOnly) {
  const fs::path dir = velkin::test::FreshDir("exists");
  std::ofstream(dir / "file.txt") << "x";
  fs::create_symlink(dir / "file.txt", dir / "link");
  // The target "gone" is never created. The link itself exists, so the check must follow links to
  // answer false for it.
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(FileExists(dir / "file.txt"));
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(dir / "dangling"));
  // Here a regular file stands where a folder is needed. The answer must be a plain false, not an
  // exception.
  EXPECT_FALSE(FileExists(dir / "file.txt" / "below"));
  EXPECT_FALSE(FileExists(""));
}

TEST(SmallHelpers, CutAtNullAndProgramKind) {
  // The explicit length matters: built from the bare literal, the string would already end at the
  // embedded null and the cut would go untested.
  EXPECT_EQ(CutAtNull(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(CutAtNull("abc"), "abc");
  EXPECT_EQ(CutAtNull(std::string("\0x", 2)), "");

  EXPECT_EQ(ProgramKind("Velkin Vavoviruv"), 1);
  EXPECT_EQ(ProgramKind("Velkin Scheduler"), 2);
  EXPECT_EQ(ProgramKind("velkin scheduler"), 0);
  EXPECT_EQ(ProgramKind(), 0);
  // Without an argument ProgramKind judges the stored product name, so the result moves from 0 to
  // 2 here. The name is reset below so that it does not leak into other tests.
  SetProductName("Velkin Scheduler");
  EXPECT_EQ(ProgramKind(), 2);
  SetProductName("");
}

TEST(NewEventRecordset, FieldsForBulkCreate) {
  const VelkinData3::Recordset rs = NewEventRecordset();
  const char* names[] = {"SampleNumber", "Network",        "Device",       "Channel",
                         "Command",      "StartIntensity", "EndIntensity", "ShortInterval",
                         "LongInterval", "Setting0"};
  // Fatal on mismatch, because the loop below indexes Fields() by the length of names.
  ASSERT_EQ(rs.Fields().size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(rs.Fields()[i].name, names[i]);
    EXPECT_EQ(rs.Fields()[i].type, VelkinData3::adInteger);
    // Only SampleNumber, Network, Device and Channel, the first four fields, carry the optimize
    // flag.
    EXPECT_EQ(rs.Fields()[i].optimize, i < 4) << names[i];
  }
  EXPECT_TRUE(rs.IsOpen());
  EXPECT_EQ(rs.RecordCount(), 0);
}

TEST(FormPositionAtCursor, StaysOnScreenAndAboveTheMainWindowBottom) {
  // Screen 1920 x 1080 pixels at 15 twips per pixel; main window from top 0, 15000 twips high.
  auto place = [](int32_t x, int32_t y, bool centre) {
    CursorPlacementInput in;
    in.cursor_x = x;
    in.cursor_y = y;
    in.form_width = 4500;
    // An odd height shows how halves are rounded: centring subtracts 1500, not 1501, as the last
    // case expects.
    in.form_height = 3001;
    in.centre = centre;
    in.screen_width = 1920 * 15;
    in.main_top = 0;
    in.main_height = 15000;
    return FormPositionAtCursor(in);
  };
  // Cursor pixels become twips first, then the form is pushed back inside the limits. For cursor
  // (1910, 990) that is 28650 and 14850; adding the form's 4500 and 3001 passes 28800 and 15000,
  // so left becomes 24300 and top 11999. Centred at (100, 100), left would be 1500 - 2250 = -750
  // and is raised to 0.
  struct Case {
    int32_t x, y;
    bool centre;
    int32_t left, top;
  } cases[] = {
      {100, 100, false, 1500, 1500},
      {100, 100, true, 0, 0},  // centring would go negative
      {1910, 990, false, 28800 - 4500, 15000 - 3001},
      {1910, 990, true, 28800 - 4500, 15000 - 3001},
      {0, 0, true, 0, 0},
      {500, 400, true, 7500 - 2250, 6000 - 1500},
  };
  for (const Case& c : cases) {
    const FormPlacement p = place(c.x, c.y, c.centre);
    EXPECT_EQ(p.left, c.left) << c.x << "," << c.y << (c.centre ? " centred" : "");
    EXPECT_EQ(p.top, c.top) << c.x << "," << c.y << (c.centre ? " centred" : "");
  }
}

TEST(MyMusicFolder, TheCurrentUsersFolder) {
  const fs::path home = velkin::test::FreshDir("home");
  // Copied into a string before setenv, since the pointer from getenv may become invalid once the
  // variable changes.
  const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  // Removed so that a value from the surrounding session cannot influence the results.
  unsetenv("XDG_MUSIC_DIR");

  EXPECT_EQ(MyMusicFolder(), home);  // nothing configured, no ~/Music
  fs::create_directory(home / "Music");
  EXPECT_EQ(MyMusicFolder(), home / "Music");

  fs::create_directories(home / "cfg");
  fs::create_directories(home / "Tunes" / "Mine");
  // The temporary stream is destroyed at the end of this statement, so the file is complete and
  // closed before MyMusicFolder reads it. $HOME in the entry has to be expanded.
  std::ofstream(home / "cfg" / "user-dirs.dirs")
      << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes/Mine\"\n";
  EXPECT_EQ(MyMusicFolder(), home / "Tunes" / "Mine");

  // Opening the stream truncates the earlier entry. This time the path is absolute, with nothing
  // to expand.
  std::ofstream(home / "cfg" / "user-dirs.dirs")
      << "XDG_MUSIC_DIR=\"" << (home / "Tunes").string() << "\"\n";
  EXPECT_EQ(MyMusicFolder(), home / "Tunes");

  // A configured folder that does not exist falls back.
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Gone\"\n";
  EXPECT_EQ(MyMusicFolder(), home / "Music");

  setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace modTypes

namespace modOpenBrowser {
namespace {

TEST(OpenBrowser, SchemeRule) {
  struct Case {
    const char* address;
    const char* handed;
  } cases[] = {
      {"www.example.org/help", "http://www.example.org/help"},
      {"HTTPS://example.org", "HTTPS://example.org"},
      {"Http://example.org", "Http://example.org"},
      {"file:///etc/passwd", "http://file:///etc/passwd"},
      {"httpd.example.org", "httpd.example.org"},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserAddress(c.address), c.handed) << c.address;

  EXPECT_TRUE(OpenBrowser("example.org", "/bin/true"));
  // Begins with "http" without being a web address: not handed on.
  EXPECT_FALSE(OpenBrowser("httpd.example.org", "/bin/true"));
  // An opener that cannot be started counts as failure.
  EXPECT_FALSE(OpenBrowser("example.org", "/nonexistent/opener"));
}

TEST(OpenBrowser, InstalledPagesOnlyFromTheInstallFolder) {
  // Slashes stay, while blank, "#" and "%" are escaped; a bare "#" would otherwise start a
  // fragment and a bare "%" an escape.
  EXPECT_EQ(FileAddress("/opt/velkin/help/a b#1%.html"),
            "file:///opt/velkin/help/a%20b%231%25.html");
  // Escaping works byte by byte, so one two-byte UTF-8 character gives two escapes.
  EXPECT_EQ(FileAddress("/x/\xC3\xA9"), "file:///x/%C3%A9");

  const std::filesystem::path install = velkin::test::FreshDir("install");
  const char* old = getenv("VELKIN_BIN");
  const std::string saved = old ? old : "";
  setenv("VELKIN_BIN", install.c_str(), 1);
  std::filesystem::create_directories(install / "help");
  std::ofstream(install / "help" / "index.html") << "<html></html>";
  // This page really exists, so the refusals below come from its location and not from a missing
  // file.
  std::ofstream(install.parent_path() / "outside.html") << "<html></html>";

  EXPECT_TRUE(OpenInstalledPage("help/index.html", "/bin/true"));
  EXPECT_FALSE(OpenInstalledPage("help/missing.html", "/bin/true"));
  EXPECT_FALSE(OpenInstalledPage("../outside.html", "/bin/true"));
  EXPECT_FALSE(OpenInstalledPage(install.parent_path() / "outside.html", "/bin/true"));
  EXPECT_FALSE(OpenInstalledPage("help", "/bin/true"));  // a folder is no page

  // An unset variable and an empty one are different states, so the variable is removed again if
  // it was not set before.
  if (old) {
    setenv("VELKIN_BIN", saved.c_str(), 1);
  } else {
    unsetenv("VELKIN_BIN");
  }
}

}  // namespace
}  // namespace modOpenBrowser
