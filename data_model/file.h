#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/channels.h"
#include "data_model/draw_objects.h"
#include "data_model/events.h"
#include "data_model/timeline.h"
#include "platform/object/event.h"

namespace velkin::app {
class FileReplacer;
}

namespace VelkinData3 {

enum FileType : int32_t { FileTypeQVS = 0, FileTypeFastQVS = 1, FileTypeBAK = 2 };

// One sequence: header fields, its collections, and loading, saving and compiling it. The
// File listens to the collections it holds: a Refresh of Channels or Events rebuilds the
// Bookmark while AutoRefresh is on. Events are raised synchronously inside the member that
// causes them.
class File {
 public:
  static constexpr char kProgID[] = "VelkinData3.File";
  static constexpr char kClassID[] = "{FF083DCE-C01F-4437-B6AC-A3DA75914FF7}";

  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Header fields, read and written freely.
  std::string Name;
  std::string Title;
  std::string Author;
  std::string AVFile;
  std::string Picture;
  int32_t Width = 0;   // samples across the grid
  int32_t Height = 0;  // channel rows shown
  int32_t Top = 0;     // first channel row shown
  int32_t Left = 0;    // first sample shown
  double Version = 0;
  int32_t EditCount = 0;
  int32_t Length = 0;  // samples; bounds the refresh points of Compose
  std::string AlternateMediaFile;
  int32_t ImageBrightness = 100;
  bool AutoRefresh = true;

  // The collections. DrawObjects may hold none (after a playback-only Load); the others always
  // hold one, and setting them to none is refused.
  std::shared_ptr<VelkinData3::Bookmark> Bookmark() const { return bookmark_; }
  std::shared_ptr<VelkinData3::Timeline> Timeline() const { return timeline_.object; }
  std::shared_ptr<VelkinData3::Channels> Channels() const { return channels_.object; }
  std::shared_ptr<VelkinData3::DrawObjects> DrawObjects() const { return draw_objects_.object; }
  std::shared_ptr<VelkinData3::Events> Events() const { return events_.object; }
  void SetBookmark(std::shared_ptr<VelkinData3::Bookmark> value);
  void SetTimeline(std::shared_ptr<VelkinData3::Timeline> value);
  void SetChannels(std::shared_ptr<VelkinData3::Channels> value);
  void SetDrawObjects(std::shared_ptr<VelkinData3::DrawObjects> value);
  void SetEvents(std::shared_ptr<VelkinData3::Events> value);

  // A deep copy with its own Bookmark, refreshed over the copy's tables.
  std::shared_ptr<File> Clone() const;

  // Rebuilds the Bookmark over the tables, unless this File built it last and has heard of no
  // change to them since (a change while AutoRefresh is off, or another table or Bookmark).
  void UpdateBookmark();
  // The same after a change whose writer knows the events' rows (Events::RowLayout), without
  // reading the rows again; a layout that does not fit the rows is passed over.
  void UpdateBookmark(const Events::RowLayout& layout);

  // Replaces this sequence by a sequence file or backup. On any failure (missing file, corrupt
  // or newer file) the document is left exactly as it was and the error is thrown. `compiled`,
  // when given, receives the playback data this load wrote to "composed.tmp" (nothing for a
  // backup), so a player need not read back a file another program may rewrite meanwhile.
  // `accept`, when given, is asked about the file's version once the file is read and before
  // anything is written: a refusal returns false with the document and every cache file as
  // they were.
  bool Load(const std::string& file_name, FileType file_type,
            std::vector<uint8_t>* compiled = nullptr,
            const std::function<bool(double version)>& accept = {});
  // Writes the sequence (compiled) or a backup (one record per editing event). The old file
  // is replaced only by a complete new one. A text that does not fit its field refuses the
  // save, naming it, before anything is written.
  void Save(const std::string& file_name, FileType file_type);
  // Compiles the events into "composed.tmp" and raises ComposeComplete. Events is unchanged
  // afterwards (any negative-command rows are dropped); a failure leaves the document as it was.
  void Compose();
  // While ComposeComplete is raised: the playback data that compile, save or load wrote to
  // "composed.tmp", for a player, since another program sharing the folder may replace the
  // file at any moment. Empty at any other time.
  std::string_view ComposedData() const { return composed_data_; }

  // Channels the last Load kept under a new name, since an earlier channel of the file had
  // theirs: the host tells the user how many.
  int32_t RenamedChannels() const { return renamed_channels_; }

  // Editing events the last Compose could not place in a channel mask (channels outside 1 to
  // 16): they are missing from the compiled data, and the host should warn.
  int32_t UnplayableEvents() const { return unplayable_events_; }
  int32_t UnplayableChannels() const { return unplayable_channels_; }

  velkin::object::Event<std::string&> StatusChange;
  velkin::object::Event<> ComposeComplete;
  velkin::object::Event<int32_t&, int32_t&, int32_t&, std::vector<int32_t>&> ToolInitialize;
  velkin::object::Event<int32_t&, int32_t&, int32_t&, std::vector<int32_t>&> HistoryInitialize;
  velkin::object::Event<double&> Progress;
  // Raised by a sequence Save before it writes, when events lie on circuits the file cannot
  // hold (events, channels): they stay in the document but are not in the saved file.
  velkin::object::Event<int32_t, int32_t> UnplayableEventsFound;

 private:
  struct LoadedSequence;
  template <typename T>
  struct Listened {
    std::shared_ptr<T> object;
    uint64_t refresh = 0, status = 0, progress = 0;  // handler ids; 0 = not connected
  };

  template <typename T>
  void Listen(Listened<T>& slot, std::shared_ptr<T> value, bool refreshes);
  template <typename T>
  void Unlisten(Listened<T>& slot);
  void OnTableRefresh();
  void RefreshBookmark();
  void RaiseStatus(const std::string& text);
  void RaiseProgress(double value);

  void ReadSequence(const std::string& file_name, FileType file_type, LoadedSequence& s) const;
  void CommitSequence(LoadedSequence& loaded, FileType file_type);
  // Compose's work; the compiled bytes for Save, which also wants them as the data cache and,
  // with `also`, in its sequence file from offset `also_at` as they are made.
  std::string ComposeData(bool data_cache_too, velkin::app::FileReplacer* also = nullptr,
                          uint64_t also_at = 0);
  void RaiseComposeComplete(std::string_view data);

  std::shared_ptr<VelkinData3::Bookmark> bookmark_;
  Listened<VelkinData3::Timeline> timeline_;
  Listened<VelkinData3::Channels> channels_;
  Listened<VelkinData3::DrawObjects> draw_objects_;
  Listened<VelkinData3::Events> events_;
  int32_t unplayable_events_ = 0;
  int32_t unplayable_channels_ = 0;
  int32_t renamed_channels_ = 0;
  bool bookmark_current_ = false;  // see UpdateBookmark
  std::string_view composed_data_;
};

}  // namespace VelkinData3
