#pragma once

// A store of numbered bitmap pages (pre-rendered preview frames, audio-view pages), kept in memory
// or in one headerless page file. Page n of a file lies at byte n * S, S = width * height * 4 of
// that page, as bottom-up B,G,R,0 rows; the audio view copies pages in this layout into its cache
// file, so the layout must not change.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/picture.h"

class clsBackbufferDIB {
 public:
  static constexpr int32_t kRenderMemory = 0;
  static constexpr int32_t kRenderDisk = 1;

  clsBackbufferDIB() = default;
  ~clsBackbufferDIB();  // closes and deletes the page file
  clsBackbufferDIB(const clsBackbufferDIB&) = delete;
  clsBackbufferDIB& operator=(const clsBackbufferDIB&) = delete;

  int32_t RenderMethod() const { return render_method_; }
  // Memory mode; pages that were on disk are read back first, then the page file is deleted.
  void RenderMemory();
  // Disk mode: deletes any file of that name and opens it anew as the page file. Later stores write
  // their pixels there and keep none in memory; a fetch reads the page and keeps nothing either.
  void RenderDisk(const std::filesystem::path& file_name);

  // The owning surface; kept for the owner, never used by the store.
  void set_Parent(std::shared_ptr<void> parent) { parent_ = parent; }

  // Stores the picture as page `index`, growing the table; the caller's reference is released.
  void SetBackBufferPicture(int32_t index, velkin::gdi::PicturePtr&& picture);
  // The same from pixels already in the store's layout (width * height * 4 bytes, else
  // VelkinError), taken without a conversion: pages read back from a cache file.
  void SetBackBufferDib(int32_t index, int32_t width, int32_t height,
                        std::vector<uint8_t>&& pixels);
  // A page drawn only when it is first fetched: `source` gives its pixels in the store's
  // layout. Until then it holds no memory; a disk-mode store draws it at once. Whatever the
  // source reads must stay as it is while the page is in the store.
  using PageSource = std::function<std::vector<uint8_t>()>;
  void SetBackBufferSource(int32_t index, int32_t width, int32_t height, PageSource source);
  // Page `index` as a new picture; null for a page above UpperBounds or never stored.
  velkin::gdi::PicturePtr BackBufferPicture(int32_t index);

  // Drops every page; the mode and the page file stay.
  void Cls();

  // Copy page `page`'s raw pixels to or from another file at 1-based byte `file_position`.
  // BinaryRead fills the page's existing size and needs the file to hold all of it.
  void BinaryWrite(const std::filesystem::path& file_name, int64_t file_position, int32_t page);
  void BinaryRead(const std::filesystem::path& file_name, int64_t file_position, int32_t page);

  int64_t BinaryBytes(int32_t index) const;
  int32_t UpperBounds() const { return static_cast<int32_t>(pages_.size()) - 1; }

  // Bytes of page pixels held in memory (0 for a disk-mode store between calls).
  int64_t ResidentBytes() const;

 private:
  struct Page {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // bottom-up B,G,R,0; empty while the page lives in the file
    PageSource source;            // set while the page is not drawn yet
  };

  const Page& PageAt(int32_t index, const char* source) const;
  Page& PageAt(int32_t index, const char* source);
  int64_t PageOffset(int32_t index) const;
  std::vector<uint8_t> PagePixels(int32_t index, const Page& page) const;
  void CloseAndDeleteFile();

  std::vector<Page> pages_;
  int fd_ = -1;
  std::filesystem::path file_name_;
  int32_t render_method_ = kRenderMemory;
  std::weak_ptr<void> parent_;
};
