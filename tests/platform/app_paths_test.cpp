/*
 * Checks the program's folder lookups, the test for whether a path lies inside a folder, and the
 * file helpers that replace a file whole. The file tests count directory entries after both
 * successful and failed writes, so a temporary left behind shows up as a wrong number.
 */
#include "platform/app/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"
#include "tests/support/temp_home.h"

namespace velkin::app {
namespace {
namespace fs = std::filesystem;

TEST(AppPaths, ProgramFolderIsVelkinHome) {
  EXPECT_EQ(ProgramFolder(), velkin::test::TempHome());
  EXPECT_EQ(PluginFolder(), InstallFolder() / "plugins");
}

TEST(AppPaths, InsideFolderResolvesDotDotAndLinks) {
  const fs::path home = velkin::test::FreshDir("inside");
  fs::create_directories(home / "plugins");
  EXPECT_TRUE(IsInsideFolder(home / "plugins" / "a.so", home / "plugins"));
  // Compared as plain text this path still begins with the plugins folder, so the dots have to be
  // resolved first.
  EXPECT_FALSE(IsInsideFolder(home / "plugins" / ".." / "a.so", home / "plugins"));
  EXPECT_FALSE(IsInsideFolder("/etc/passwd", home));
  // The link itself sits inside plugins but leads out of it, so a path through it counts as
  // outside.
  fs::create_directory_symlink("/tmp", home / "plugins" / "out");
  EXPECT_FALSE(IsInsideFolder(home / "plugins" / "out" / "x.so", home / "plugins"));
}

TEST(FileIo, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
  const fs::path dir = velkin::test::FreshDir("atomic");
  const fs::path target = dir / "config.dat";
  WriteFileAtomic(target, std::string(1000, 'x'));
  // The second text is far shorter than the first, so any of the 1000 old bytes surviving would
  // show.
  WriteFileAtomic(target, std::string_view("short"));
  const auto bytes = ReadFileBytes(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FileIo, FailedWriteKeepsTheOldFile) {
  const fs::path dir = velkin::test::FreshDir("atomic-fail");
  const fs::path target = dir / "keep.dat";
  WriteFileAtomic(target, std::string_view("old"));
  EXPECT_THROW(WriteFileAtomic(dir / "missing" / "keep.dat", std::string_view("new")), VelkinError);
  // A directory in the way of the rename fails after the temporary was written.
  fs::create_directory(dir / "adir");
  fs::create_directory(dir / "adir" / "inner");
  EXPECT_THROW(WriteFileAtomic(dir / "adir", std::string_view("new")), VelkinError);
  // The two entries are keep.dat and adir.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  const auto bytes = ReadFileBytes(target);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
  EXPECT_THROW(ReadFileBytes(dir / "nothing"), VelkinError);
  EXPECT_THROW(ReadFileBytes(dir / "adir"), VelkinError);  // a folder is not read as a file
}

}  // namespace
}  // namespace velkin::app
