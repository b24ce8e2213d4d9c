/*
 * Turns the bytes of a sequence file into a filled document in two stages. ParseFile cuts the file
 * with CutParts, reads the text lists with SplitRecords and checks each event, throwing
 * LmsFormatError before any document is involved. BuildSequence then writes the resulting
 * LmsContent into a VelkinData3::File and relies on those checks. The two stages share only
 * LmsContent, which owns its strings and so may outlive the file's bytes.
 */
#include "vavoviruv/document/lms_import.h"

#include <algorithm>
#include <limits>

#include "data_model/channels.h"
#include "data_model/events.h"
#include "data_model/file.h"
#include "importers/lor_one/lms_file.h"
#include "vavoviruv/common/mod_math.h"

namespace modImportLMS {

namespace {

// The length is given because the last byte is zero; without it the view would end after three
// bytes.
constexpr std::string_view kSeparator("\x11\x20\x01\x00", 4);
constexpr size_t kMarkerBytes = 19;  // "goopblip37" in UTF-16LE without its last zero byte
// Counted from the first byte of the marker, so it takes in the 19 marker bytes and the 5 that
// follow.
constexpr size_t kDroppedBytes = 24;
constexpr size_t kRecordBytes = 32;
constexpr int32_t kSamplesPerHundredth = 882;
constexpr int32_t kImportedColour = 0x80FF;
constexpr int32_t kFirstFreeDevice = 160;
constexpr int32_t kLastDevice = 240;

std::string_view Marker() { return LorOneIntake::PartMarker().substr(0, kMarkerBytes); }

int32_t ClampPercent(int32_t p) { return std::clamp(p, 0, 100); }

}  // namespace

// The cast to unsigned char keeps bytes from 0x80 up positive: 0xFF reads as 255, not -1.
int32_t ByteAt(std::string_view text, size_t position) {
  if (position < 1 || position > text.size()) return 0;
  return static_cast<unsigned char>(text[position - 1]);
}

// Low byte first: 34 12 gives 0x1234. The result is signed, so FF FF gives -1, which SplitRecords
// refuses as a length.
int16_t ReadInt16(std::string_view text, size_t position) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(ByteAt(text, position) | (ByteAt(text, position + 1) << 8)));
}

int32_t ReadInt32(std::string_view text, size_t position) {
  // The size is tested before 3 is subtracted, since the unsigned difference would wrap for a
  // shorter text.
  if (position < 1 || text.size() < 4 || position > text.size() - 3) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ByteAt(text, position + i)) << (8 * i);
  return static_cast<int32_t>(v);
}

std::vector<LmsRecordText> SplitRecords(std::string_view part) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = part.find(kSeparator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(part.substr(start));
      break;
    }
    pieces.push_back(part.substr(start, at - start));
    start = at + kSeparator.size();
  }
  // The piece before the first separator and the one after the last are no records.
  std::vector<LmsRecordText> records(pieces.size() >= 2 ? pieces.size() - 1 : 1);
  // Four pieces give records 1 and 2; the vector then has three elements, with element 0 left
  // empty.
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::string_view r = pieces[i];
    const int32_t length = ReadInt16(r, 1);
    // The sign is tested before the cast, which would turn a negative length into a huge one. A
    // refused record keeps its empty element, so the numbers of later records do not shift.
    if (r.size() < 2 || length < 0 || 8 + static_cast<size_t>(length) > r.size()) continue;
    records[i].text = LorOneIntake::DecodeName(r.substr(8, length));
    const size_t data_start = 8 + length;
    // With 20 bytes and a length of 6, the text is bytes 8 to 13, the data bytes 14 to 18, and
    // byte 19 is dropped.
    if (r.size() >= data_start + 1) records[i].data = std::string(r.substr(data_start, r.size() - 1 - data_start));
  }
  return records;
}

// The parts are views into the given bytes, which must outlive them. Part 0 is what precedes the
// first marker; whatever follows the eighth marker belongs to no part.
std::vector<std::string_view> CutParts(std::string_view file) {
  std::vector<size_t> markers;
  size_t from = 1;  // a marker at the very first byte does not count
  while (markers.size() < 8) {
    const size_t at = file.find(Marker(), from);
    if (at == std::string_view::npos) break;
    markers.push_back(at);
    from = at + 1;
  }
  if (markers.size() < 8) {
    throw LmsFormatError("it holds " + std::to_string(markers.size()) +
                         " of the 8 part markers of a sequence file");
  }
  std::vector<std::string_view> parts;
  parts.push_back(file.substr(0, markers[0]));
  for (size_t k = 0; k + 1 < markers.size(); ++k) {
    if (markers[k + 1] - markers[k] < kDroppedBytes) {
      throw LmsFormatError("part " + std::to_string(k + 1) + " is shorter than its marker");
    }
    // Markers at 100 and 200 give a part from 124 to 199, 76 bytes long.
    parts.push_back(file.substr(markers[k] + kDroppedBytes, markers[k + 1] - markers[k] - kDroppedBytes));
  }
  return parts;
}

LmsContent ParseFile(std::string_view file) {
  const std::vector<std::string_view> parts = CutParts(file);
  LmsContent content;
  const auto media = SplitRecords(parts[1]);
  if (media.size() > 1) content.media = media[1].text;

  const auto channels = SplitRecords(parts[2]);
  for (size_t j = 1; j < channels.size(); ++j) {
    LmsChannelRecord c;
    c.name = channels[j].text;
    // Short data reads as 0 here, which BuildSequence takes as a channel without an address.
    c.device = ByteAt(channels[j].data, 5);
    c.channel = ByteAt(channels[j].data, 6);
    content.channels.push_back(std::move(c));
  }

  if (parts[4].size() < kRecordBytes) throw LmsFormatError("it holds no event record");
  const auto records = LorOneIntake::ReadRecords(parts[4]);
  content.events.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const LorOneIntake::LmsRecord& r = records[i];
    const std::string which = "event record " + std::to_string(i + 1);
    if (r.type < 0 || r.type > 255) {
      throw LmsFormatError(which + " has the unknown type " + std::to_string(r.type));
    }
    if (r.channel_index < 0 || static_cast<size_t>(r.channel_index) >= content.channels.size()) {
      throw LmsFormatError(which + " names channel " + std::to_string(r.channel_index) +
                           ", which the file does not have");
    }
    // Multiplied in 64 bits so that the range test sees the true product: time 2434788 still fits,
    // 2434789 does not.
    const int64_t sample = int64_t{r.time} * kSamplesPerHundredth;
    if (sample > std::numeric_limits<int32_t>::max() || sample < std::numeric_limits<int32_t>::min()) {
      throw LmsFormatError(which + " lies beyond the longest possible sequence");
    }
    content.events.push_back({r.type, static_cast<int32_t>(sample), r.channel_index, r.start_level,
                              r.end_level});
  }

  const auto info = SplitRecords(parts[7]);
  // A missing record gives an empty text instead of a read past the end.
  auto text = [&info](size_t i) { return i < info.size() ? info[i].text : std::string(); };
  content.author = text(3);
  content.title = text(7) + "; " + text(6);
  return content;
}

// Collects the pairs afresh on each call, so BuildSequence also sees the channels it has just
// added.
std::optional<Address> FindFreeAddress(const VelkinData3::Channels& channels) {
  std::set<std::pair<int32_t, int32_t>> used;
  for (int32_t i = 1; i <= channels.GetBounds(); ++i) {
    used.emplace(channels.Device(i), channels.Channel(i));
  }
  return FindFreeAddress(used);
}

std::optional<Address> FindFreeAddress(const std::set<std::pair<int32_t, int32_t>>& used) {
  // Devices 160 to 240 with 16 channels each offer 1296 addresses.
  for (int32_t d = kFirstFreeDevice; d <= kLastDevice; ++d) {
    for (int32_t c = 1; c <= 16; ++c) {
      if (!used.count({d, c})) return Address{d, c};
    }
  }
  return std::nullopt;
}

std::vector<int32_t> BuildSequence(VelkinData3::File& file, const LmsContent& content) {
  auto& channels = *file.Channels();
  std::vector<std::optional<Address>> placed;
  placed.reserve(content.channels.size());
  for (const LmsChannelRecord& record : content.channels) {
    std::optional<Address> address;
    if (record.device != 0 && record.channel != 0) {
      address = Address{record.device, record.channel};
    } else {
      address = FindFreeAddress(channels);
    }
    if (address) {
      const int32_t r = channels.Add(1, address->device, address->channel, record.name,
                                     channels.GetBounds() + 1);
      if (r >= 0) {
        channels.SetColor(r, kImportedColour);
        channels.SetDeviceType(r, 1);
      } else {
        address.reset();  // address or name taken: this record's events go nowhere
      }
    }
    // Pushed for refused records too, because events find their address by the record's position
    // in this list.
    placed.push_back(address);
  }

  auto& events = *file.Events();
  std::vector<int32_t> times;
  times.reserve(content.events.size());
  for (const LmsEvent& e : content.events) {
    // The index needs no test here: ParseFile has refused events whose channel is not in the list.
    const auto& address = placed[e.ordinal];
    if (!address) continue;
    const int32_t i = events.Add(1, address->device, address->channel, e.sample, false);
    if (i < 0) continue;  // the first record at a channel and time wins
    events.SetCommand(i, LorOneIntake::CommandForEventType(e.type));
    // Percentages outside 0..100 would give intensities no output can show.
    events.SetStartIntensity(i, modMath::PercentToIntensity(ClampPercent(e.start_percent)));
    events.SetEndIntensity(i, modMath::PercentToIntensity(ClampPercent(e.end_percent)));
    if (e.sample >= 0) times.push_back(e.sample);
  }
  // unique removes only neighbouring repeats, so the sort must come first: 1764, 882, 882 becomes
  // 882, 1764.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());

  file.Author = content.author;
  file.AlternateMediaFile = "";
  file.Title = content.title;
  return times;
}

}  // namespace modImportLMS
