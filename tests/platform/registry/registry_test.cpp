/*
 * Checks reading values from a registry kept as an exported .reg text. Most tests parse one sample
 * text in memory and look values up by root, key path and name; one goes through the real file in
 * the user's config folder. A lookup that finds nothing usable returns the caller's default, while
 * a value of an unsupported type raises an error. Damaged text must never throw.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/base/velkin_error.h"
#include "platform/registry/reg_read_value.h"
#include "platform/registry/registry_file.h"
#include "tests/support/temp_home.h"

namespace velkin::registry {
namespace {
namespace fs = std::filesystem;

constexpr char kAppPaths[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KestroHWUtil";

// The sample mixes valid entries with awkward ones. Blob continues on a second line after a
// backslash, Broken has digits that aren't hex, and Unterminated lacks its closing quote. Later
// lines win: Twice ends as "second", and the "=-" line removes Gone.
const char kFile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the hardware utility\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\KestroHWUtil]\r\n"
    "@=\"/opt/kestro/hw util\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\\\\\"\r\n"
    "\"Level\"=dword:fffffff6\r\n"
    "\"Short\"=hex(4):2a\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  ff,00\r\n"
    "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\r\n"
    "\"Multi\"=hex(7):61,00,62,63,00,00\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Broken\"=dword:xyz\r\n"
    "\"Unterminated\"=\"abc\r\n"
    "\"Twice\"=\"first\"\r\n"
    "\"Twice\"=\"second\"\r\n"
    "\"Gone\"=\"x\"\r\n"
    "\"Gone\"=-\r\n"
    "[HKEY_CURRENT_USER\\Software\\Empty]\r\n"
    "@=\"\"\r\n";

TEST(RegReadValue, ReadsEachTypeAsTheRegistryGivesIt) {
  const RegistryFile file = RegistryFile::FromText(kFile);
  // The dword fffffff6 is 2^32 - 10 and is read as signed, giving -10. The text types lose their
  // closing zeros but keep inner ones: Multi's six bytes become four characters, so the expected
  // string needs an explicit length.
  struct Case {
    const char* name;
    RegValue expected;
  } cases[] = {
      {"", std::string("/opt/kestro/hw util")},
      {"quoted", std::string("say \"hi\" C:\\dir\\")},
      {"LEVEL", int32_t{-10}},
      {"Short", int32_t{42}},
      {"Blob", std::vector<uint8_t>{1, 2, 0xff, 0}},
      {"Expand", std::string("%HOME%")},  // not expanded
      {"Multi", std::string("a\0bc", 4)},
      {"Twice", std::string("second")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegReadValue(file, Root::kLocalMachine, kAppPaths, c.name), c.expected) << c.name;
  }
  // Key paths ignore case as value names do, and a default value that is present but empty is
  // found as an empty string.
  EXPECT_EQ(RegReadValue(file, Root::kCurrentUser, "software\\EMPTY", ""), RegValue(std::string()));
}

TEST(RegReadValue, MissingKeysAndValuesGiveTheDefault) {
  const RegistryFile file = RegistryFile::FromText(kFile);
  const RegValue fallback = std::string("fallback");
  // Four ways to have no value: never written, bad digits, no closing quote, and deleted by a
  // later line.
  for (const char* name : {"Nothing", "Broken", "Unterminated", "Gone"}) {
    EXPECT_EQ(RegReadValue(file, Root::kLocalMachine, kAppPaths, name, fallback), fallback) << name;
  }
  // The same path under another root is another key.
  EXPECT_EQ(RegReadValue(file, Root::kCurrentUser, kAppPaths, ""), RegValue());
  EXPECT_EQ(RegReadValue(file, Root::kLocalMachine, "Software\\Other", "", int32_t{5}),
            RegValue(int32_t{5}));
  EXPECT_EQ(RegValueText(RegReadValue(file, Root::kLocalMachine, "Software\\Other", "")), "");
}

TEST(RegReadValue, UnsupportedTypeRaises1001) {
  const RegistryFile file = RegistryFile::FromText(kFile);
  try {
    // The value is present and well formed, so its type alone raises the error; it must not pass
    // for a missing value and yield the default.
    RegReadValue(file, Root::kLocalMachine, kAppPaths, "Qword");
    FAIL() << "no error";
  } catch (const VelkinError& e) {
    EXPECT_EQ(e.number(), 1001);
    EXPECT_EQ(e.description(), "Unsupported value type");
  }
}

TEST(RegistryFile, UserFileInTheConfigFolder) {
  const fs::path config = test::FreshDir("xdg");
  // Points the config folder at a fresh directory, so the test neither reads nor overwrites the
  // user's own registry file.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(RegistryFile::DefaultPath(), config / "velkin" / "registry.reg");
  // No file: nothing found.
  EXPECT_EQ(RegReadValue(Root::kLocalMachine, kAppPaths, ""), RegValue());

  fs::create_directories(config / "velkin");
  std::ofstream(config / "velkin" / "registry.reg", std::ios::binary) << kFile;
  // The lookup above ran before the file existed, so this one shows that an earlier miss is not
  // remembered.
  EXPECT_EQ(RegValueText(RegReadValue(Root::kLocalMachine, kAppPaths, "")), "/opt/kestro/hw util");

  // An oversized file is not read at all.
  std::ofstream(config / "velkin" / "registry.reg", std::ios::binary | std::ios::app)
      << std::string(RegistryFile::kMaxFileBytes, ';');
  // The padding is one long comment line after the valid text, so it changes nothing but the size;
  // the key can be missing only because of the size limit.
  EXPECT_FALSE(RegistryFile(RegistryFile::DefaultPath())
                   .HasKey(std::string("HKEY_LOCAL_MACHINE\\") + kAppPaths));
  unsetenv("XDG_CONFIG_HOME");
}

TEST(RegistryFile, GarbageNeverThrows) {
  const char* texts[] = {"[",
                         "[]",
                         "]",
                         "@",
                         "@=",
                         "\"",
                         "\"a\"=hex(",
                         "\"a\"=hex(zz):00",
                         "\"a\"=hex:0",
                         "\"a\"=hex:001",
                         "\"a\"=dword:123456789",
                         "=\\",
                         "\"a\"=hex:\\",
                         "[-HKEY_USERS\\x]\n@=\"v\""};
  for (const char* t : texts) {
    // Each fragment is placed below a valid key header, so fragments that look like values are
    // parsed as entries of the very key that is then read.
    const RegistryFile f = RegistryFile::FromText(std::string("[HKEY_USERS\\x]\n") + t);
    EXPECT_NO_THROW(RegReadValue(f, Root::kUsers, "x", "a")) << t;
  }
  // A deleted key ("[-...]") refuses the values below it.
  const RegistryFile f = RegistryFile::FromText("[-HKEY_USERS\\x]\n@=\"v\"");
  EXPECT_EQ(RegReadValue(f, Root::kUsers, "x", ""), RegValue());
}

}  // namespace
}  // namespace velkin::registry
