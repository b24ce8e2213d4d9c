#include "platform/app/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/velkin_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace velkin::app {
namespace {
namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  const auto b = ReadFileBytes(p);
  return std::string(b.begin(), b.end());
}

// Every writer, stopped part-way by a file-size limit, leaves the old file byte for byte and no
// temporary behind, and says so with an error.
TEST(FileReplacement, AWriteThatFailsPartWayKeepsTheOldFile) {
  const std::string big(256 * 1024, 'n');
  const struct {
    const char* what;
    std::function<void(const fs::path&)> write;
  } writers[] = {
      {"WriteFileAtomic", [&](const fs::path& p) { WriteFileAtomic(p, big); }},
      {"FileReplacer in pieces",
       [&](const fs::path& p) {
         FileReplacer out(p);
         for (int i = 0; i < 64; ++i) out.Write(big.substr(0, 4096));
         out.Commit();
       }},
      {"FileReplacer without replacing",
       [&](const fs::path& p) {
         FileReplacer out(p.parent_path() / "new.bin");
         out.Write(big);
         out.CommitNoReplace();
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    const fs::path dir = test::FreshDir("replace");
    const fs::path target = dir / "data.bin";
    WriteFileAtomic(target, std::string("old contents"));
    {
      test::FileSizeLimit limit(64 * 1024);
      try {
        w.write(target);
        ADD_FAILURE() << "no error";
      } catch (const VelkinError& e) {
        EXPECT_EQ(e.number(), err::kPathFileAccess) << e.what();
      }
    }
    EXPECT_EQ(Read(target), "old contents");
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_EQ(entry.path().filename(), "data.bin") << "left behind";
    }
  }
}

TEST(FileReplacement, ReplacesWholeAndRefusesWhatItMustNotTouch) {
  const fs::path dir = test::FreshDir("replace_ok");
  const fs::path target = dir / "data.bin";
  WriteFileAtomic(target, std::string("one"));
  WriteFileAtomic(target, std::string("two"));
  EXPECT_EQ(Read(target), "two");
  {
    FileReplacer out(target);
    out.Write(std::string_view("abandoned"));
  }  // never committed: the old file stays, the temporary goes
  EXPECT_EQ(Read(target), "two");
  // Without replacing, an existing target is refused.
  {
    FileReplacer out(target);
    out.Write(std::string_view("three"));
    try {
      out.CommitNoReplace();
      ADD_FAILURE() << "replaced";
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), err::kFileAlreadyExists);
    }
  }
  EXPECT_EQ(Read(target), "two");
  // A folder in the way is an error, and a folder is never read as a file.
  fs::create_directory(dir / "folder");
  EXPECT_THROW(WriteFileAtomic(dir / "folder", std::string("x")), VelkinError);
  EXPECT_THROW(ReadFileBytes(dir / "folder"), VelkinError);
  // A temporary name of another writer's, planted as a link, is never followed: names are fresh.
  const fs::path a = TempPathBeside(target), b = TempPathBeside(target);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir);
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    ++entries;
    EXPECT_TRUE(entry.path().filename() == "data.bin" || entry.path().filename() == "folder");
  }
  EXPECT_EQ(entries, 2u);
}

// A cache takes its target's place whatever stands there, touches nothing else, and leaves no
// temporary; a folder in the way stays and is an error. Both cache commits, by the replacer
// and of a finished temporary.
TEST(FileReplacement, ACacheReplacesWhatStandsAtItsNameAndNothingElse) {
  enum class Before { kNothing, kFile, kLinkedFile, kSymlink, kFolder };
  const struct {
    const char* what;
    Before before;
  } cases[] = {
      {"no file", Before::kNothing},          {"a file", Before::kFile},
      {"a hard-linked file", Before::kLinkedFile}, {"a symbolic link", Before::kSymlink},
      {"a folder", Before::kFolder},
  };
  const struct {
    const char* what;
    std::function<void(const fs::path&, std::string_view)> write;
  } writers[] = {
      {"replacer",
       [](const fs::path& p, std::string_view bytes) {
         WriteFileAtomic(p, bytes, Durability::kCache);
       }},
      {"finished temporary",
       [](const fs::path& p, std::string_view bytes) {
         const fs::path temp = TempPathBeside(p);
         {
           FileReplacer out(temp, Durability::kCache);
           out.Write(bytes);
           out.Commit();
         }
         CommitTempFile(temp, p, Durability::kCache);
       }},
  };
  for (const auto& w : writers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.what) + " over " + c.what);
      const fs::path dir = test::FreshDir("cache_replace");
      const fs::path target = dir / "cache.tmp", other = dir / "other.tmp";
      std::vector<std::string> expected = {"cache.tmp"};
      switch (c.before) {
        case Before::kNothing:
          break;
        case Before::kFile:
          WriteFileAtomic(target, std::string("old"));
          break;
        case Before::kLinkedFile:
          WriteFileAtomic(other, std::string("old"));
          fs::create_hard_link(other, target);
          expected.push_back("other.tmp");
          break;
        case Before::kSymlink:
          WriteFileAtomic(other, std::string("old"));
          fs::create_symlink(other, target);
          expected.push_back("other.tmp");
          break;
        case Before::kFolder:
          fs::create_directory(target);
          fs::create_directory(target / "inside");
          break;
      }
      if (c.before == Before::kFolder) {
        EXPECT_THROW(w.write(target, "new"), VelkinError);
        EXPECT_TRUE(fs::is_directory(target / "inside"));
      } else {
        w.write(target, "new");
        EXPECT_EQ(Read(target), "new");
        EXPECT_FALSE(fs::is_symlink(target));
      }
      if (c.before == Before::kLinkedFile || c.before == Before::kSymlink) {
        EXPECT_EQ(Read(other), "old");
      }
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    }
  }
}

size_t OpenFiles() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Large files are written in pieces sent on to the disk as they go and replace files whose
// freeing happens after the rename: the bytes must still come out whole, a second name of the
// old file must keep its bytes, and every old file must be let go in the end.
TEST(FileReplacement, LargeReplacementsKeepEveryByteAndLetTheOldFilesGo) {
  const fs::path dir = test::FreshDir("replace_large");
  const fs::path target = dir / "large.bin";
  std::string bytes(17 * 1024 * 1024 + 3, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  WriteFileAtomic(target, bytes.substr(0, 3 << 20));
  fs::create_hard_link(target, dir / "second.bin");
  const size_t open_before = OpenFiles();

  const struct {
    const char* what;
    std::function<void()> write;
  } writers[] = {
      {"one block", [&] { WriteFileAtomic(target, bytes); }},
      {"uneven pieces",
       [&] {
         FileReplacer out(target);
         const size_t pieces[] = {1, 9 << 20, 4096, 7 << 20, 3};
         size_t at = 0;
         for (const size_t n : pieces) {
           out.Write(std::string_view(bytes).substr(at, n));
           at += n;
         }
         out.Write(std::string_view(bytes).substr(at));
         out.Commit();
       }},
      {"a cache", [&] { WriteFileAtomic(target, bytes, Durability::kCache); }},
      {"a committed temporary",
       [&] {
         const fs::path temp = TempPathBeside(target);
         FileReplacer staged(temp);
         staged.Write(bytes);
         staged.CommitNoReplace();
         CommitTempFile(temp, target);
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.what);
    w.write();
    EXPECT_TRUE(Read(target) == bytes) << "the new file differs";
  }
  EXPECT_EQ(Read(dir / "second.bin"), bytes.substr(0, 3 << 20)) << "the old file's other name";
  // The old files are closed on threads of their own: wait a little for the last of them.
  size_t open_now = OpenFiles();
  for (int i = 0; i < 200 && open_now > open_before; ++i) {
    usleep(10000);
    open_now = OpenFiles();
  }
  EXPECT_EQ(open_now, open_before) << "an old file is still held";
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2u) << "a temporary was left behind";
}

}  // namespace
}  // namespace velkin::app
