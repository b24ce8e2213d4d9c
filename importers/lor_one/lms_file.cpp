/*
 * Decodes the version 1 byte format into plain values without touching the document. CutParts
 * splits the file at the markers, SplitFields splits a part into fields and decodes their names,
 * and ChannelFromField and ReadRecords give meaning to the raw bytes. Only SplitFields rejects
 * damaged input by throwing; the others leave out or default what is too short. ParseLms runs the
 * whole chain in one call.
 */
#include "importers/lor_one/lms_file.h"

#include "data_model/event_command.h"
#include "platform/base/le_bytes.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace LorOneIntake {
namespace {

constexpr char kMarker[] = {'g', 0, 'o', 0, 'o', 0, 'p', 0, 'b', 0,
                            'l', 0, 'i', 0, 'p', 0, '3', 0, '7', 0};
constexpr char kSeparator[] = {0x11, 0x20, 0x01, 0x00};
constexpr size_t kDroppedHead = 24;    // marker and the 4 bytes after it
constexpr size_t kFieldHeadBytes = 8;  // name length and 6 unread bytes
constexpr char kSource[] = "LorOneIntake";

// Gives the byte readers an unsigned pointer into the viewed data; nothing is copied, so it is
// valid only as long as that data.
const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// The length comes from the array, as the zero bytes would end a C string after the first letter.
std::string_view PartMarker() { return std::string_view(kMarker, sizeof kMarker); }
std::string_view FieldSeparator() { return std::string_view(kSeparator, sizeof kSeparator); }

std::array<std::string, kPartCount> CutParts(std::string_view file) {
  std::array<std::string, kPartCount> parts;
  // Positions count from 1 and 0 means "none", as the format's own cutting rule is written.
  size_t start = 1;
  // Take markers at offsets 100 and 300. Part 0 is bytes 0-99, and part 1 is the 200 bytes from
  // 100, less 24. Part 2 finds no marker and sets `start` to 0, so part 3 stays empty too but
  // finds the marker at 100 again; part 4 then repeats part 1.
  for (size_t index = 0; index < kPartCount; ++index) {
    // The search starts one byte after `start`: position start + 1, offset `start`.
    const size_t found = start <= file.size() ? file.find(PartMarker(), start) : file.npos;
    const size_t pos = found == file.npos ? 0 : found + 1;
    // A part needs a real start and an end marker; otherwise it stays empty.
    if (start >= 1 && pos > start) {
      std::string_view part = file.substr(start - 1, pos - start);
      // Two adjacent markers give a part of only 20 bytes; the limit empties it, since removing
      // more than the view holds is undefined.
      if (index > 0) part.remove_prefix(std::min(kDroppedHead, part.size()));
      parts[index] = std::string(part);
    }
    start = pos;
  }
  return parts;
}

std::string DecodeName(std::string_view bytes) {
  // The even length means the loop never meets half a unit. 41 00 42 00 gives "AB"; zero units are
  // dropped, and an empty name stays empty.
  if (bytes.size() % 2 == 0) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(velkin::le::GetU16(Bytes(bytes.substr(i, 2))));
      if (unit != 0) units.push_back(unit);
    }
    return velkin::text::Utf16ToUtf8(units);
  }
  std::string narrow;
  for (char c : bytes) {
    if (c != 0) narrow.push_back(c);
  }
  return velkin::text::Cp1252ToUtf8(narrow);
}

std::vector<LmsField> SplitFields(std::string_view part, std::string_view part_name) {
  std::vector<std::string_view> pieces;
  for (size_t from = 0;;) {
    const size_t at = part.find(FieldSeparator(), from);
    if (at == part.npos) {
      // The piece after the last separator is always added, so three separators give four pieces
      // and two fields, pieces 1 and 2.
      pieces.push_back(part.substr(from));
      break;
    }
    pieces.push_back(part.substr(from, at - from));
    from = at + FieldSeparator().size();
  }
  std::vector<LmsField> fields;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    // Bytes 1-2: name length L; 3-8 unread; 9..8+L the name; then the rest; then one last byte.
    const size_t length = piece.size() >= 2 ? velkin::le::GetU16(Bytes(piece)) : 0;
    // For a 20-byte piece with a name of 6 bytes, 8 + 6 + 1 = 15 fits: the name is at offsets
    // 8-13, the rest at 14-18, and offset 19 is dropped. Passing this check also keeps the
    // subtraction below from going under zero.
    if (kFieldHeadBytes + length + 1 > piece.size()) {
      throw velkin::VelkinError(
          velkin::err::kBadFileFormat, kSource,
          std::string(part_name) + ": field " + std::to_string(i) + " is " +
              std::to_string(piece.size()) + " bytes long, too short for " +
              (piece.size() >= 2 ? "its name of " + std::to_string(length) + " bytes"
                                 : std::string("its header")) +
              ".");
    }
    LmsField field;
    field.name = DecodeName(piece.substr(kFieldHeadBytes, length));
    field.rest =
        piece.substr(kFieldHeadBytes + length, piece.size() - kFieldHeadBytes - length - 1);
    fields.push_back(std::move(field));
  }
  return fields;
}

LmsChannel ChannelFromField(const LmsField& field) {
  LmsChannel channel;
  channel.name = field.name;
  // Each byte is checked by itself: a rest of 5 bytes gives a unit but leaves the circuit 0, and
  // Import::Build then picks a free address.
  if (field.rest.size() >= 5) channel.unit = static_cast<uint8_t>(field.rest[4]);
  if (field.rest.size() >= 6) channel.circuit = static_cast<uint8_t>(field.rest[5]);
  return channel;
}

std::vector<LmsRecord> ReadRecords(std::string_view part,
                                   const std::function<void(size_t done)>& progress) {
  const size_t count = part.size() / kRecordBytes;
  std::vector<LmsRecord> records;
  records.reserve(count);
  for (size_t n = 0; n < count; ++n) {
    const uint8_t* r = Bytes(part.substr(n * kRecordBytes, kRecordBytes));
    LmsRecord record;
    // The last read ends at byte 32, the record's size. Values stay signed and unchecked here;
    // ConvertRecords drops negative times and indexes.
    record.type = velkin::le::GetI16(r);
    record.time = velkin::le::GetI32(r + 16);
    record.channel_index = velkin::le::GetI32(r + 24);
    record.start_level = velkin::le::GetI16(r + 28);
    record.end_level = velkin::le::GetI16(r + 30);
    records.push_back(record);
    if (progress && (n + 1) % 1000 == 0) progress(n + 1);
  }
  return records;
}

// Uses the same parts and field numbers as Import::Build, so a layout change belongs in both.
// Unlike there, a damaged information part throws and loses the whole result.
LmsSequence ParseLms(std::string_view file) {
  const std::array<std::string, kPartCount> parts = CutParts(file);
  LmsSequence sequence;
  const std::vector<LmsField> media = SplitFields(parts[1], "The media part");
  if (!media.empty()) sequence.media = media[0].name;
  for (const LmsField& field : SplitFields(parts[2], "The channel part")) {
    sequence.channels.push_back(ChannelFromField(field));
  }
  sequence.records = ReadRecords(parts[4]);
  const std::vector<LmsField> info = SplitFields(parts[7], "The information part");
  if (info.size() >= 3) sequence.author = info[2].name;
  if (info.size() >= 7) sequence.title = info[6].name + "; " + info[5].name;
  return sequence;
}

int32_t CommandForEventType(int32_t type) {
  switch (type) {
    case 4:
      return VelkinData3::EventCommand::kTwinkle;
    case 5:
      return VelkinData3::EventCommand::kSetIntensity;
    case 6:
      return VelkinData3::EventCommand::kFade;
    case 7:
      return VelkinData3::EventCommand::kShimmer;
    default:
      // ConvertRecords skips a record whose command is 0.
      return 0;
  }
}

}  // namespace LorOneIntake
