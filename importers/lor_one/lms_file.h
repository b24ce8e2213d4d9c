#pragma once
// The version 1 sequence file (".lms"): a byte string cut into eight parts at a UTF-16 marker,
// with field lists (media, channels, information) and 32-byte event records. Every read is
// checked against what the part holds; nothing here can read past the end of the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LorOneIntake {

// Larger files are refused before they are read.
inline constexpr size_t kMaxFileBytes = size_t{256} << 20;
inline constexpr size_t kRecordBytes = 32;
inline constexpr size_t kPartCount = 8;

// "goopblip37" in UTF-16LE.
std::string_view PartMarker();
// The field separator 11 20 01 00.
std::string_view FieldSeparator();

// One field of a field list.
struct LmsField {
  std::string name;  // UTF-8
  std::string rest;  // raw bytes after the name, less the field's last byte
};

struct LmsChannel {
  std::string name;
  uint8_t unit = 0;     // the rest's 5th byte, 0 when the rest is shorter
  uint8_t circuit = 0;  // the rest's 6th byte
};

struct LmsRecord {
  int16_t type = 0;
  int32_t time = 0;  // hundredths of a second
  int32_t channel_index = 0;
  int16_t start_level = 0;  // percent
  int16_t end_level = 0;
};

// Cuts the file into its eight parts. The search for each marker starts one byte after the
// start of the previous part, so a marker at the very first byte is not found; every part but
// the first loses its first 24 bytes (marker and 4 more); bytes after the eighth marker are
// ignored. With fewer markers the parts run out, two stay empty and the cutting begins again at
// the start of the file, so later parts repeat parts 1, 2, ...
std::array<std::string, kPartCount> CutParts(std::string_view file);

// Fields 1 to n-1 of a part cut at every separator (piece 0 and the last piece are no fields),
// so fields[0] is field 1. A part with fewer than two separators has no fields. A field too
// short for its header, or whose name length runs past its end, is a damaged file: VelkinError
// (bad file format) naming `part_name` and the field.
std::vector<LmsField> SplitFields(std::string_view part, std::string_view part_name = "A part");

// The name stored in a field: 16-bit characters, decoded as UTF-16LE; a name of an odd number of
// bytes is taken byte by byte (Windows-1252) with its zero bytes dropped.
std::string DecodeName(std::string_view bytes);

// The channel of a channel field.
LmsChannel ChannelFromField(const LmsField& field);

// The whole records of the events part (bytes after the last whole record are ignored).
// `progress` is called after every 1000th record with the number read so far.
std::vector<LmsRecord> ReadRecords(std::string_view part,
                                   const std::function<void(size_t done)>& progress = nullptr);

// Everything the import takes from a file, as plain values. Throws as SplitFields does.
struct LmsSequence {
  std::optional<std::string> media;   // field 1 of part 1
  std::vector<LmsChannel> channels;   // part 2, in the file's order
  std::vector<LmsRecord> records;     // part 4
  std::optional<std::string> author;  // field 3 of part 7
  std::optional<std::string> title;   // field 7 & "; " & field 6 of part 7
};
LmsSequence ParseLms(std::string_view file);

// Event type to command: 4 twinkle (36), 5 set intensity (33), 6 fade (34), 7 shimmer (37);
// 0 (no event) for any other type.
int32_t CommandForEventType(int32_t type);

}  // namespace LorOneIntake
