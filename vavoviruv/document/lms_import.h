#pragma once

// The editor's own reader of Light-O-Rama version 1 sequences (".lms"): a byte string cut into
// eight parts at a UTF-16 marker, record lists, and 32-byte event records. Everything is read
// and checked before any document is touched, so a damaged file costs nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VelkinData3 {
class Channels;
class File;
}  // namespace VelkinData3

namespace modImportLMS {

// Larger files are refused before they are read.
inline constexpr size_t kMaxFileBytes = size_t{256} << 20;

// A file this reader cannot take; what() says what is wrong with it.
class LmsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Positions count from 1. A byte that is not there reads as 0; ReadInt32 is 0 unless all four
// bytes are there.
int32_t ByteAt(std::string_view text, size_t position);
int16_t ReadInt16(std::string_view text, size_t position);
int32_t ReadInt32(std::string_view text, size_t position);

struct LmsRecordText {
  std::string text;  // UTF-8
  std::string data;  // the bytes after the text, less the record's last byte
};
// Element i is record i (element 0 stays empty): the pieces between the separators 11 20 01 00.
// A record whose length field does not fit it gives an empty text and data.
std::vector<LmsRecordText> SplitRecords(std::string_view part);

// The eight parts; LmsFormatError with fewer than eight markers or a part shorter than the 24
// bytes its marker takes.
std::vector<std::string_view> CutParts(std::string_view file);

struct LmsChannelRecord {
  std::string name;
  int32_t device = 0;   // data byte 5
  int32_t channel = 0;  // data byte 6
};
struct LmsEvent {
  int32_t type = 0;
  int32_t sample = 0;  // start time x 882
  int32_t ordinal = 0;  // the channel record, from 0
  int32_t start_percent = 0;
  int32_t end_percent = 0;
};
struct LmsContent {
  std::string media;
  std::vector<LmsChannelRecord> channels;
  std::vector<LmsEvent> events;
  std::string author;
  std::string title;
};
// Reads and checks the whole file: LmsFormatError for a part 4 without a whole event record, an
// event of a type outside 0..255, of a channel the file does not have, or of a time no sample
// number can hold.
LmsContent ParseFile(std::string_view file);

// The first free device and channel from device 160, channel 1 upward, over every network's
// channel rows; nothing once device 240 is full.
struct Address {
  int32_t device = 0;
  int32_t channel = 0;
};
std::optional<Address> FindFreeAddress(const VelkinData3::Channels& channels);
// The same over the (device, channel) pairs in use.
std::optional<Address> FindFreeAddress(const std::set<std::pair<int32_t, int32_t>>& used);

// Channels (network 1, colour &H80FF, type 1), events and the title and author into an empty
// document. Events follow their own channel record: those of a refused record are dropped.
// Returns the distinct event times of 0 and up, in order, for the snap points.
std::vector<int32_t> BuildSequence(VelkinData3::File& file, const LmsContent& content);

}  // namespace modImportLMS
