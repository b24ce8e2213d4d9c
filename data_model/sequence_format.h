#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/recordset.h"

namespace velkin::app {
class FileReplacer;
}

namespace VelkinData3 {
class Channels;
class DrawObjects;
class Events;
class Timeline;
}

// The pieces of a sequence file: the one-row header table, the tables packed into its long
// fields, and the raw record and mark blocks. A long field carries a file's bytes as text, one
// character per byte.
namespace VelkinData3::modSequenceFile {

// The cache files a Load or Save leaves in the program folder, and the compiled data.
inline constexpr char kEventCache[] = "evcache.tmp";
inline constexpr char kChannelCache[] = "chcache.tmp";
inline constexpr char kVectorCache[] = "vgcache.tmp";
inline constexpr char kToolCache[] = "tccache.tmp";
inline constexpr char kHistoryCache[] = "hscache.tmp";
inline constexpr char kDataCache[] = "dtcache.tmp";
inline constexpr char kComposedFile[] = "composed.tmp";

// The newest file major version this reader understands.
inline constexpr int32_t kNewestMajorVersion = 1;

// Empty, open tables with the fields of each kind of table.
Recordset NewFileRecordset(int32_t toolconfig_size, int32_t toolhistory_size, int32_t events_size,
                           int32_t channels_size, int32_t vectors_size, int32_t data_size);
Recordset NewChannelsRecordset();
Recordset NewVectorRecordset();
Recordset NewToolRecordset();

// Version as stored: the whole part and the digits of the fraction read as one integer (1.12 is
// 1 and 12). Throws when the fraction starts with a zero or has too many digits, since it would
// read back as another version.
void SplitVersion(double version, int32_t& major, int32_t& minor);
// "major.minor" read as a number; the minor's digits are the fraction.
double JoinVersion(int32_t major, int32_t minor);

// Records of 36 + 4 x `extensions` bytes; settings past the first are dropped on reading and
// written as 0. A block that is not a whole number of records is refused.
std::string RecordsToBytes(std::span<const EventRecord> records);
std::vector<EventRecord> BytesToRecords(std::string_view bytes, int32_t extensions);
// The size of one such record, after checking the layout and that the block is whole records.
size_t RecordSize(std::string_view bytes, int32_t extensions);

// Snap points as little-endian 32-bit samples.
std::string MarksToBytes(const Timeline& timeline);
std::vector<int32_t> BytesToMarks(std::string_view bytes);

// A text field as a sequence file stores it (velkin::text::EncodeStoredText: Windows-1252 where
// that holds the text, else UTF-8), checked against the field's `size` bytes. Throws, naming the
// field as `label`, when the text is too long for it or is not valid UTF-8 text.
std::string StoredText(std::string_view text, int32_t size, std::string_view label);
// A stored text field as UTF-8 (velkin::text::DecodeStoredText).
std::string TextOf(std::string_view stored);
// A text field of the row at the cursor, as TextOf reads it, and setting one as StoredText
// stores it. Every reader and writer of the header's texts outside File goes through these.
std::string GetText(const Recordset& rs, std::string_view field);
void SetText(Recordset& rs, std::string_view field, std::string_view text);

// The header row's fields other than its long ones, as the document holds them (UTF-8 text;
// the file holds them as StoredText does).
struct SequenceHeader {
  std::string name, title, author, avfile, picture, alternate;
  int32_t editcount = 0, height = 0, width = 0, top = 0, left = 0, length = 0;
  int32_t image_brightness = 100;
  std::optional<double> version;  // none in a file that stores no version
};
// The header row's long fields: the packed tables and blocks.
struct SequenceLongFields {
  std::string tools, history, marks, channels, vectors, data;
};

// Reads the header row at the cursor. Throws for a file saved by a newer major version.
SequenceHeader ReadHeader(const Recordset& rs);
// The header table with its one row, the version stored as `major` and `minor` (SplitVersion).
// Throws when a long field is too large to be stored, or a text does not fit its field.
Recordset HeaderToTable(const SequenceHeader& header, int32_t major, int32_t minor,
                        SequenceLongFields long_fields);

// A channel's address as a channel table stores it.
struct StoredAddress {
  int32_t network = 0, device = 0, channel = 0;
};

// Throws, as HeaderToTable and ChannelsToTable would, when a text of the header or a channel
// name cannot be stored: a save checks this before it writes anything.
void CheckTexts(const SequenceHeader& header, const Channels& channels);

// The channel table of a sequence: every channel in list order with its settings and the rows
// of its first and last event. Names are stored as StoredText stores them.
Recordset ChannelsToTable(const Channels& channels, const Events& events);
// Appends the table's channels in stored order. A row whose address is refused (the reserved
// row, a repeated address) is dropped with its values; a row whose name is taken keeps its
// channel under a unique name (UniqueChannelName), counted in `renamed`. The address of every
// stored row, refused or not: drawings name their channel by its stored row.
std::vector<StoredAddress> TableToChannels(Recordset table, Channels& channels,
                                           int32_t* renamed = nullptr);

// The drawing table: each drawing whose channel exists, naming that channel's row.
Recordset DrawingsToTable(const DrawObjects& drawings, const Channels& channels);
// Adds the table's drawings back to the channels they were saved with; a drawing whose
// channel did not load, or whose row never existed, is dropped.
void TableToDrawings(Recordset table, std::span<const StoredAddress> stored,
                     const Channels& channels, DrawObjects& drawings);

// A row of a tool table (the editor's tool settings and history).
struct ToolRow {
  int32_t command = 0, start = 0, end = 0;
  std::vector<int32_t> parameters;
};
// The rows of a saved tool table; a setting field that is missing keeps the value of the row
// before. None for no bytes.
std::vector<ToolRow> BytesToToolRows(std::string_view bytes);

// A table as the bytes of its saved file, and back. Reading checks every length.
std::string TableToBytes(const Recordset& rs);
Recordset BytesToTable(std::string_view bytes);

// The cache file of this name in the program folder.
std::filesystem::path CachePath(std::string_view name);
// Replaces a cache file whole: readers see the old or the new bytes, never a part.
void WriteCache(std::string_view name, std::string_view bytes);
// Replaces a cache file whole with records as RecordsToBytes gives them, written a piece at a
// time instead of from one block of the whole size.
void WriteRecordsCache(std::string_view name, std::span<const EventRecord> records);
// The same bytes as several cache files, written once: the further names are hard links to
// the first file (separate copies where the folder cannot link). Each name is replaced whole.
void WriteCaches(std::initializer_list<std::string_view> names, std::string_view bytes);
// Writes cache files, as WriteCaches does, from a thread of its own while their bytes are still
// being made, so the disk need not wait for the maker. The bytes stay where they are, in one
// block that only grows, until the next Ready, Commit or the writer's end. Dropped without a
// Commit, the writer leaves every cache as it was.
class CacheWriter {
 public:
  // With `also`, the bytes go into that file as well, from its offset `also_at` (a sequence
  // file whose data is being compiled, so its pages reach the disk early), from a second
  // thread: filling fresh pages of the file cache is much of the cost of the write. Its
  // failure fails the writer; it is left to its owner to commit.
  explicit CacheWriter(std::initializer_list<std::string_view> names,
                       velkin::app::FileReplacer* also = nullptr, uint64_t also_at = 0);
  ~CacheWriter();
  CacheWriter(const CacheWriter&) = delete;
  CacheWriter& operator=(const CacheWriter&) = delete;

  // The first `size` bytes at `data` are ready to be written.
  void Ready(const char* data, size_t size);
  // Waits until the bytes handed over so far are written (or a write failed): the block may
  // then move.
  void Drain();
  // The same, then throws the error of a failed write.
  void Wait();
  // Writes the rest of `bytes` (all of them, the ones handed over first) and puts every file
  // in place. Throws the error of any failed write, leaving the caches as they were.
  void Commit(std::string_view bytes);

 private:
  struct Shared;
  void Run(int lane);
  void Stop();
  std::vector<std::string> names_;
  std::unique_ptr<velkin::app::FileReplacer> first_;
  velkin::app::FileReplacer* also_;
  uint64_t also_at_;
  std::unique_ptr<Shared> shared_;
  std::vector<std::thread> threads_;  // one a file: the caches, then `also`
};

// True when the path is an existing file that is not a folder; any error gives false.
bool FileExists(const std::filesystem::path& path);
// The whole file, one character per byte; empty when it does not exist.
std::string ReadFileToString(const std::filesystem::path& path);

}  // namespace VelkinData3::modSequenceFile
