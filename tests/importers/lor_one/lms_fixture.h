#pragma once
// Version 1 sequence files built byte by byte: field lists, 32-byte records, and parts joined by
// the UTF-16 marker.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lms_test {

// One field: name length (bytes), 6 unread bytes, the name in UTF-16LE, the rest, a last byte.
std::string Field(std::u16string_view name, std::string_view rest = "");
// A channel field whose rest holds unit and circuit as its 5th and 6th bytes.
std::string ChannelField(std::u16string_view name, uint8_t unit, uint8_t circuit);
// A part's field list: a head piece, each field after a separator, then a closing separator and
// tail piece (so every given field is a field).
std::string FieldList(const std::vector<std::string>& fields);

struct Record {
  int16_t type;
  int32_t time;
  int32_t channel_index;
  int16_t start_level;
  int16_t end_level;
};
std::string Records(const std::vector<Record>& records);

// A file: `head` (part 0), then each part after a marker and 4 filler bytes.
std::string File(std::string_view head, const std::vector<std::string>& parts);
// The usual eight-part layout: media, channels, events and information in their places.
std::string Sequence(const std::string& media, const std::string& channels,
                     const std::string& events, const std::string& info);

std::string Marker();

}  // namespace lms_test
