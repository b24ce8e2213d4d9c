#include "vavoviruv/graphics/cls_backbuffer_dib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_home.h"

namespace {

using velkin::VelkinError;
using velkin::gdi::Picture;
using velkin::gdi::PicturePtr;

// A picture whose every pixel differs: red = x + 10 * y + salt, green = 2 * x, blue = 3 * y.
PicturePtr Distinct(int w, int h, int salt = 0) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x + 10 * y + salt) & 255, 2 * x, 3 * y));
  }
  return Picture::FromImage(image);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A memory store and a disk store, its page file in a fresh folder of `name`.
struct BothModes {
  explicit BothModes(const char* name) : dir(velkin::test::FreshDir(name)) {
    disk.RenderDisk(dir / "PAGES.BBP");
  }
  const std::filesystem::path dir;
  clsBackbufferDIB memory;
  clsBackbufferDIB disk;
};

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator()));
}

TEST(BackbufferDIB, NewStoreIsEmptyInMemoryMode) {
  clsBackbufferDIB store;
  EXPECT_EQ(store.RenderMethod(), 0);
  EXPECT_EQ(store.UpperBounds(), -1);
  EXPECT_EQ(store.BackBufferPicture(0), nullptr);
  EXPECT_THROW(store.BackBufferPicture(-1), VelkinError);
  EXPECT_THROW(store.BinaryBytes(0), VelkinError);
  EXPECT_THROW(store.SetBackBufferPicture(0, nullptr), VelkinError);
  EXPECT_EQ(store.UpperBounds(), -1);
}

TEST(BackbufferDIB, DiskPageLiesAtItsIndexTimesPageSizeInDibOrder) {
  const auto file = velkin::test::FreshDir("bbp") / "ANIFRAME.BBP";
  clsBackbufferDIB store;
  store.RenderDisk(file);
  EXPECT_EQ(store.RenderMethod(), 1);
  PicturePtr picture = Distinct(10, 5);
  const QImage expected = picture->image();
  store.SetBackBufferPicture(2, std::move(picture));
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(store.BinaryBytes(2), 200);
  EXPECT_EQ(store.UpperBounds(), 2);

  const auto bytes = FileBytes(file);
  ASSERT_EQ(bytes.size(), 600u);
  for (size_t i = 0; i < 400; ++i) ASSERT_EQ(bytes[i], 0) << i;  // pages 0 and 1 never stored
  // Bottom row first, left to right, each pixel B, G, R, 0.
  for (int row = 0; row < 5; ++row) {
    const int y = 4 - row;
    for (int x = 0; x < 10; ++x) {
      const size_t at = 400 + static_cast<size_t>(row * 10 + x) * 4;
      const QRgb p = expected.pixel(x, y);
      EXPECT_EQ(bytes[at], qBlue(p));
      EXPECT_EQ(bytes[at + 1], qGreen(p));
      EXPECT_EQ(bytes[at + 2], qRed(p));
      EXPECT_EQ(bytes[at + 3], 0);
    }
  }
  EXPECT_EQ(store.ResidentBytes(), 0);
}

TEST(BackbufferDIB, MemoryAndDiskGiveTheSamePages) {
  BothModes stores("bbp_modes");
  clsBackbufferDIB& memory = stores.memory;
  clsBackbufferDIB& disk = stores.disk;
  for (int page = 0; page < 3; ++page) {
    memory.SetBackBufferPicture(page, Distinct(7, 3, page));
    disk.SetBackBufferPicture(page, Distinct(7, 3, page));
  }
  for (int round = 0; round < 2; ++round) {  // fetching twice gives the same again
    for (int page = 0; page < 3; ++page) {
      const auto from_memory = memory.BackBufferPicture(page);
      const auto from_disk = disk.BackBufferPicture(page);
      ASSERT_TRUE(from_memory && from_disk);
      EXPECT_EQ(from_memory->image(), Distinct(7, 3, page)->image());
      EXPECT_EQ(from_disk->image(), from_memory->image());
    }
  }
  // Fetched disk pages are not kept: the whole point of disk mode.
  EXPECT_EQ(disk.ResidentBytes(), 0);
  EXPECT_EQ(memory.ResidentBytes(), 3 * 7 * 3 * 4);
}

// Pixels already in the store's layout (pages read back from a cache file) are kept as given,
// in both modes; bytes that do not fit the size are refused and change nothing.
TEST(BackbufferDIB, RawPagesAreStoredAsGivenAndWrongSizesRefused) {
  BothModes stores("bbp_raw");
  for (clsBackbufferDIB* store : {&stores.memory, &stores.disk}) {
    SCOPED_TRACE(store == &stores.memory ? "memory" : "disk");
    store->SetBackBufferDib(2, 7, 3, Distinct(7, 3, 5)->ToDib());
    const auto page = store->BackBufferPicture(2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->image(), Distinct(7, 3, 5)->image());
    EXPECT_EQ(store->BinaryBytes(2), 7 * 3 * 4);
    EXPECT_EQ(store->BackBufferPicture(1), nullptr);
    EXPECT_THROW(store->SetBackBufferDib(1, 7, 3, std::vector<uint8_t>(7 * 3 * 4 - 1)),
                 VelkinError);
    EXPECT_THROW(store->SetBackBufferDib(-1, 7, 3, Distinct(7, 3)->ToDib()), VelkinError);
    EXPECT_EQ(store->UpperBounds(), 2);
    EXPECT_EQ(store->BackBufferPicture(2)->image(), Distinct(7, 3, 5)->image());
  }
}

TEST(BackbufferDIB, ClsKeepsModeAndFileAndPagesOverwriteInPlace) {
  const auto file = velkin::test::FreshDir("bbp_cls") / "ANIFRAME.BBP";
  clsBackbufferDIB store;
  store.RenderDisk(file);
  store.SetBackBufferPicture(0, Distinct(4, 2, 1));
  store.SetBackBufferPicture(1, Distinct(4, 2, 2));
  const auto before = FileBytes(file);
  store.Cls();
  EXPECT_EQ(store.UpperBounds(), -1);
  EXPECT_EQ(store.RenderMethod(), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(store.BackBufferPicture(1), nullptr);
  store.SetBackBufferPicture(1, Distinct(4, 2, 9));
  const auto after = FileBytes(file);
  ASSERT_EQ(after.size(), 64u);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 32, after.begin()));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + 32, after.end()), Distinct(4, 2, 9)->ToDib());
  EXPECT_EQ(store.BackBufferPicture(1)->image(), Distinct(4, 2, 9)->image());
  EXPECT_EQ(store.BackBufferPicture(0), nullptr);
}

TEST(BackbufferDIB, SparseStoreFetchesEmptySlotsAsNull) {
  clsBackbufferDIB store;
  store.SetBackBufferPicture(3, Distinct(2, 2));
  EXPECT_EQ(store.UpperBounds(), 3);
  for (int page : {0, 1, 2, 4, 100}) EXPECT_EQ(store.BackBufferPicture(page), nullptr) << page;
  EXPECT_EQ(store.BinaryBytes(1), 0);
  EXPECT_EQ(store.BinaryBytes(3), 16);
  EXPECT_THROW(store.BinaryBytes(4), VelkinError);
  ASSERT_NE(store.BackBufferPicture(3), nullptr);
}

TEST(BackbufferDIB, EndingADiskStoreDeletesItsFileAndRenderMemoryKeepsPages) {
  const auto dir = velkin::test::FreshDir("bbp_life");
  const int open_before = OpenDescriptors();
  {
    clsBackbufferDIB store;
    std::ofstream(dir / "a.bbp") << "stale contents from a previous run";
    store.RenderDisk(dir / "a.bbp");
    EXPECT_EQ(std::filesystem::file_size(dir / "a.bbp"), 0u);  // recreated
    store.SetBackBufferPicture(0, Distinct(3, 3));
    store.RenderMemory();
    EXPECT_FALSE(std::filesystem::exists(dir / "a.bbp"));
    EXPECT_EQ(store.BackBufferPicture(0)->image(), Distinct(3, 3)->image());
    store.RenderDisk(dir / "b.bbp");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "b.bbp"));
  EXPECT_EQ(OpenDescriptors(), open_before);
  clsBackbufferDIB bad;
  EXPECT_THROW(bad.RenderDisk(dir / "no_such_folder" / "c.bbp"), VelkinError);
  EXPECT_EQ(bad.RenderMethod(), 0);
}

TEST(BackbufferDIB, BinaryWriteAndReadCopyRawPagesAtAPosition) {
  const auto dir = velkin::test::FreshDir("bbp_binary");
  const auto cache = dir / "song.ffc";
  std::ofstream(cache, std::ios::binary) << std::string(10, 'h');  // a header to keep
  clsBackbufferDIB disk;
  disk.RenderDisk(dir / "pages.bbp");
  disk.SetBackBufferPicture(0, Distinct(5, 4, 3));
  const auto page_file = FileBytes(dir / "pages.bbp");
  const int open_before = OpenDescriptors();

  disk.BinaryWrite(cache, 11, 0);  // 1-based: right after the header
  auto bytes = FileBytes(cache);
  ASSERT_EQ(bytes.size(), 90u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), std::string(10, 'h'));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), Distinct(5, 4, 3)->ToDib());

  // The audio view's way back: store a page to size the buffer, then fill it from the cache.
  clsBackbufferDIB memory;
  memory.SetBackBufferPicture(0, Distinct(5, 4, 0));
  memory.BinaryRead(cache, 11, 0);
  EXPECT_EQ(memory.BackBufferPicture(0)->image(), Distinct(5, 4, 3)->image());

  EXPECT_EQ(FileBytes(dir / "pages.bbp"), page_file);
  EXPECT_EQ(OpenDescriptors(), open_before);

  // A cache too short for the page is an error and leaves the page as it was.
  EXPECT_THROW(memory.BinaryRead(cache, 12, 0), VelkinError);
  EXPECT_EQ(memory.BackBufferPicture(0)->image(), Distinct(5, 4, 3)->image());
  EXPECT_THROW(memory.BinaryRead(dir / "missing.ffc", 1, 0), VelkinError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.ffc"));
  EXPECT_THROW(memory.BinaryWrite(cache, 0, 0), VelkinError);
  EXPECT_THROW(memory.BinaryWrite(cache, 1, 1), VelkinError);
  EXPECT_EQ(OpenDescriptors(), open_before);
}

// A page given as a source is drawn at its first fetch, once, and then held like any other;
// a disk store draws it at once, and a source that gives the wrong size shows black.
TEST(BackbufferDIB, PagesFromASourceAreDrawnOnceWhenFirstFetched) {
  BothModes stores("bbp_source");
  const std::filesystem::path& dir = stores.dir;
  for (clsBackbufferDIB* store : {&stores.memory, &stores.disk}) {
    const bool in_memory = store == &stores.memory;
    SCOPED_TRACE(in_memory ? "memory" : "disk");
    int drawn = 0;
    store->SetBackBufferSource(1, 6, 2, [&] {
      ++drawn;
      return Distinct(6, 2, 4)->ToDib();
    });
    EXPECT_EQ(drawn, in_memory ? 0 : 1);
    EXPECT_EQ(store->ResidentBytes(), 0);
    EXPECT_EQ(store->UpperBounds(), 1);
    EXPECT_EQ(store->BinaryBytes(1), 6 * 2 * 4);
    for (int fetch = 0; fetch < 3; ++fetch) {
      const auto page = store->BackBufferPicture(1);
      ASSERT_TRUE(page);
      EXPECT_EQ(page->image(), Distinct(6, 2, 4)->image());
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(store->ResidentBytes(), in_memory ? 6 * 2 * 4 : 0);

    store->SetBackBufferSource(2, 3, 1, [] { return std::vector<uint8_t>(5, 0xFF); });
    const auto black = store->BackBufferPicture(2);
    ASSERT_TRUE(black);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(black->image().pixel(x, 0), 0xFF000000u) << x;
    EXPECT_THROW(store->SetBackBufferSource(3, 3, 1, nullptr), VelkinError);
    EXPECT_EQ(store->UpperBounds(), 2);
  }

  // Undrawn pages outlive a change of page file, are copied out as drawn, and a page read over
  // one replaces it.
  clsBackbufferDIB store;
  int drawn = 0;
  store.SetBackBufferSource(0, 5, 4, [&] {
    ++drawn;
    return Distinct(5, 4, 7)->ToDib();
  });
  store.RenderDisk(dir / "LATER.BBP");
  store.RenderMemory();
  EXPECT_EQ(drawn, 0);
  clsBackbufferDIB later;
  later.SetBackBufferSource(0, 5, 4, [] { return Distinct(5, 4, 7)->ToDib(); });
  later.RenderDisk(dir / "LATER2.BBP");
  EXPECT_EQ(later.BackBufferPicture(0)->image(), Distinct(5, 4, 7)->image());
  EXPECT_EQ(later.ResidentBytes(), 0) << "drawn into the page file";
  EXPECT_EQ(FileBytes(dir / "LATER2.BBP"), Distinct(5, 4, 7)->ToDib());
  store.BinaryWrite(dir / "copy.bin", 1, 0);
  EXPECT_EQ(FileBytes(dir / "copy.bin"), Distinct(5, 4, 7)->ToDib());
  std::ofstream(dir / "other.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(Distinct(5, 4, 1)->ToDib().data()), 5 * 4 * 4);
  store.BinaryRead(dir / "other.bin", 1, 0);
  EXPECT_EQ(store.BackBufferPicture(0)->image(), Distinct(5, 4, 1)->image());
  EXPECT_EQ(drawn, 1);
}

TEST(BackbufferDIB, DiskPagesPastTwoGibibytes) {
  // 1000 x 1000 pages are 4,000,000 bytes, so page 600 starts at 2,400,000,000 (a sparse file).
  const auto file = velkin::test::FreshDir("bbp_big") / "ANIFRAME.BBP";
  clsBackbufferDIB store;
  store.RenderDisk(file);
  store.SetBackBufferPicture(600, Distinct(1000, 1000, 5));
  EXPECT_EQ(std::filesystem::file_size(file), 2404000000u);
  EXPECT_EQ(store.BackBufferPicture(600)->image(), Distinct(1000, 1000, 5)->image());
}

}  // namespace
