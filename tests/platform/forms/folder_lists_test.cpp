/*
 * Tests the drive and folder list boxes. Volume parsing and lookup are checked through static
 * calls on made-up data, and then one live drive box is read. The folder tests share a fixture
 * that builds a small real tree before each of them. Setting a path refills the list, after which
 * sub-folders are addressed from index 0 up, the current folder as -1 and its parent as -2.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "platform/base/velkin_error.h"
#include "platform/forms/dir_list_box.h"
#include "platform/forms/drive_list_box.h"
#include "tests/support/temp_home.h"

namespace velkin::forms {
namespace {

namespace fs = std::filesystem;

TEST(DriveListBox, ListsVolumesThatHoldFilesRootFirst) {
  // Root comes late and /home twice, so the expected result proves both the ordering and the
  // dropping of duplicates. \040 is the octal escape for a space in a mount point. /boot/efi is
  // left out although it sits on a disk device, and the last line has too few fields to name a
  // volume.
  const char* table =
      "sysfs /sys sysfs rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/ann/Music\\040Drive vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdc1 /run/media/ann/STICK exfat rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "/dev/sda3 /boot/efi vfat rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "short line\n";
  EXPECT_EQ(
      DriveListBox::MountedVolumes(table),
      (std::vector<std::string>{"/", "/home", "/media/ann/Music Drive", "/run/media/ann/STICK"}));
  EXPECT_EQ(DriveListBox::MountedVolumes(""), std::vector<std::string>{"/"});
}

TEST(DriveListBox, TheVolumeOfAPathIsItsLongestMountPoint) {
  // A volume matches only at a whole path component: "/home/ann/musicals" starts with the text
  // "/home/ann/music" yet belongs to "/home", and "/homework" falls back to "/".
  const std::vector<std::string> volumes{"/", "/home", "/home/ann/music"};
  struct Case {
    const char* path;
    const char* volume;
  } cases[] = {
      {"/home/ann/music/rock", "/home/ann/music"},
      {"/home/ann/music", "/home/ann/music"},
      {"/home/ann/musicals", "/home"},
      {"/homework", "/"},
      {"/etc", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriveListBox::VolumeOf(c.path, volumes), c.volume) << c.path;
  }
}

TEST(DriveListBox, ChoosingTheDriveOfAPathRaisesChangeOnce) {
  QWidget parent;
  DriveListBox drive(&parent);
  ASSERT_GE(drive.ListCount(), 1);
  EXPECT_EQ(drive.List(0), "/");
  EXPECT_EQ(drive.Drive(), "/");
  int changes = 0;
  drive.Change.Connect([&] { ++changes; });
  drive.set_Drive("/no/such/volume/here");
  EXPECT_EQ(drive.Drive(), "/");
  EXPECT_EQ(changes, 0) << "the root was chosen already";
}

class DirListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = velkin::test::FreshDir("dirlist");
    // "gamma/inner" creates two levels at once, which gives the click test a folder to descend
    // into.
    for (const char* d : {"beta", "Alpha", "gamma/inner", ".hidden"}) {
      fs::create_directories(root_ / d);
    }
    // The temporary stream closes at the end of the statement, so the file is on disk before a
    // test body runs.
    std::ofstream(root_ / "file.wav") << "x";
  }
  fs::path root_;
};

TEST_F(DirListBoxTest, ListsSubFoldersByNameBelowItsAncestors) {
  QWidget parent;
  DirListBox dir(&parent);
  int changes = 0;
  dir.Change.Connect([&] { ++changes; });
  dir.set_Path(root_.string());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dir.Path(), root_.string());
  ASSERT_EQ(dir.ListCount(), 3) << "folders only, the hidden one left out";
  EXPECT_EQ(dir.List(0), (root_ / "Alpha").string());
  EXPECT_EQ(dir.List(1), (root_ / "beta").string());
  EXPECT_EQ(dir.List(2), (root_ / "gamma").string());
  EXPECT_EQ(dir.List(-1), root_.string());
  EXPECT_EQ(dir.List(-2), root_.parent_path().string());
  EXPECT_EQ(dir.ListIndex(), -1);

  // The list shows the ancestors, then the sub-folders.
  auto* list = static_cast<QListWidget*>(dir.widget());
  // Row of the first sub-folder: the rows before it are the ancestors and the current folder. For
  // /tmp/x they are "/", "tmp" and "x", so depth is 3.
  const int depth = list->count() - 3;
  EXPECT_EQ(list->item(0)->text().trimmed(), "/");
  EXPECT_EQ(list->item(depth)->text().trimmed(), "Alpha");

  // Setting the same path again is no change; a trailing slash is the same folder.
  dir.set_Path(root_.string() + "/");
  EXPECT_EQ(changes, 1);
}

TEST_F(DirListBoxTest, PickingARowMovesIntoThatFolderAndUp) {
  QWidget parent;
  parent.resize(300, 600);
  DirListBox dir(&parent);
  // Twips, 15 to a pixel: 300 x 600 pixels, filling the parent so that the clicked rows have room
  // to show.
  dir.Move(0, 0, 4500, 9000);
  parent.show();
  dir.set_Path(root_.string());
  auto* list = static_cast<QListWidget*>(dir.widget());
  const int depth = list->count() - dir.ListCount();

  auto click_row = [&](int row) {
    // Looked up at each click, because moving into a folder changes the rows. The rectangle is in
    // viewport coordinates, so the click goes to the viewport.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  };
  click_row(depth + 2);  // gamma
  EXPECT_EQ(dir.Path(), (root_ / "gamma").string());
  ASSERT_EQ(dir.ListCount(), 1);
  EXPECT_EQ(dir.List(0), (root_ / "gamma" / "inner").string());

  // Count less sub-folders is the first sub-folder's row; one row above it is gamma itself, two
  // above is its parent.
  const int parent_row = list->count() - dir.ListCount() - 2;
  click_row(parent_row);
  EXPECT_EQ(dir.Path(), root_.string());
}

TEST_F(DirListBoxTest, AMissingFolderIsPathNotFoundAndKeepsTheList) {
  QWidget parent;
  DirListBox dir(&parent);
  dir.set_Path(root_.string());
  for (const fs::path& bad : {root_ / "missing", root_ / "file.wav"}) {
    try {
      dir.set_Path(bad.string());
      ADD_FAILURE() << bad;
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), 76);
    }
    // Checked after each failure: neither the path nor the rows may change when the new path is
    // refused.
    EXPECT_EQ(dir.Path(), root_.string());
    EXPECT_EQ(dir.ListCount(), 3);
  }
}

}  // namespace
}  // namespace velkin::forms
