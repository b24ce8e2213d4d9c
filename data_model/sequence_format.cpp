/*
 * Converts a sequence between its in-memory objects and the tables and byte strings a sequence
 * file holds, and writes cache files in the program folder. Channels and drawings become tables,
 * event records and snap points become packed bytes, and the resulting strings end up as text
 * fields of a one-row header table. Loading goes the other way, and there channels must come
 * before drawings, because a drawing names its channel by saved row. CacheWriter writes a growing
 * block to disk on its own threads while the caller is still filling it.
 */
#include "data_model/sequence_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/channel_names.h"
#include "data_model/channels.h"
#include "data_model/draw_objects.h"
#include "data_model/events.h"
#include "data_model/mod_recordset_handler.h"
#include "data_model/timeline.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/base/large_block.h"
#include "platform/base/le_bytes.h"
#include "platform/base/number_text.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3::modSequenceFile {
using velkin::VelkinError;
namespace err = velkin::err;

namespace {
constexpr char kSource[] = "VelkinData3.File";
constexpr int32_t kPathSize = 1024;
// Must agree with the size of the name field in NewChannelsRecordset; StoredName measures against
// this value, and AppendRow then checks the same text against the field.
constexpr int32_t kChannelNameSize = 100;

// The header's text fields and how a message names them.
struct TextField {
  const char* field;
  const char* label;
};
// CheckTexts pairs these entries by position with its own array of header members, so both must
// keep the same order. The static_assert there compares only their lengths.
constexpr TextField kHeaderTexts[] = {
    {"name", "sequence file name"}, {"title", "title"},
    {"author", "author"},           {"avfile", "AV media file path"},
    {"picture", "picture path"},    {"alternatemediafile", "alternate video file path"}};

std::string LabelOf(std::string_view field) {
  for (const TextField& t : kHeaderTexts) {
    if (velkin::text::EqualsIgnoreCase(field, t.field)) return t.label;
  }
  return "field " + std::string(field);
}

// A channel's name as its table stores it; throws, naming the channel, when it cannot be.
std::string StoredName(const Channels& channels, int32_t row) {
  const std::string name = channels.Name(row);
  std::optional<std::string> stored = velkin::text::EncodeStoredText(name);
  // The label is put together only for a name that fails. StoredText then repeats the same
  // encoding and length test, so the second return ends in its exception.
  if (stored && stored->size() <= static_cast<size_t>(kChannelNameSize)) return std::move(*stored);
  return StoredText(name, kChannelNameSize,
                    "name of channel " + std::to_string(row) + " (" + name + ")");  // throws
}
// The cache files are rebuilt from the sequence, which is flushed; they are only renamed in.
constexpr auto kCacheDurability = velkin::app::Durability::kCache;

// Narrows a byte count to the int32_t that field sizes use; anything above 2147483647 throws
// instead of wrapping to a negative size.
int32_t TextSize(size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw VelkinError(err::kOverflow, kSource, "A table of the sequence is too large to be saved");
  }
  return static_cast<int32_t>(size);
}
}  // namespace

// The size arguments are the byte lengths of the strings about to be stored. They matter most for
// toolconfig and toolhistory, which are adVarChar: a text longer than the size given here is
// refused when it is set.
Recordset NewFileRecordset(int32_t toolconfig_size, int32_t toolhistory_size, int32_t events_size,
                           int32_t channels_size, int32_t vectors_size, int32_t data_size) {
  Recordset rs;
  rs.AppendField("name", adVarChar, kPathSize);
  rs.AppendField("title", adVarChar, kPathSize);
  rs.AppendField("author", adVarChar, kPathSize);
  rs.AppendField("avfile", adVarChar, kPathSize);
  rs.AppendField("picture", adVarChar, kPathSize);
  rs.AppendField("toolconfig", adVarChar, toolconfig_size);
  rs.AppendField("toolhistory", adVarChar, toolhistory_size);
  for (const char* f : {"editcount", "height", "width", "top", "left", "length", "extensions"}) {
    rs.AppendField(f, adInteger, 4);
  }
  rs.AppendField("events", adLongVarChar, events_size);
  rs.AppendField("channels", adLongVarChar, channels_size);
  rs.AppendField("vectorgraphics", adLongVarChar, vectors_size);
  rs.AppendField("data", adLongVarChar, data_size);
  rs.AppendField("alternatemediafile", adVarChar, kPathSize);
  rs.AppendField("imagebrightness", adInteger, 4);
  rs.AppendField("filemajorversion", adInteger, 4);
  rs.AppendField("fileminorversion", adInteger, 4);
  rs.Open();
  return rs;
}

// The field order is a contract with ChannelsToTable, which appends rows by position: the name,
// seven numbers, then settings 0 to 255, 264 columns in all. AppendRow rejects a row of another
// width but cannot notice two integer columns that changed places.
Recordset NewChannelsRecordset() {
  Recordset rs;
  rs.AppendField("name", adVarChar, 100);
  for (const char* f :
       {"devicetype", "deviceid", "channel", "com", "color", "startindex", "endindex"}) {
    rs.AppendField(f, adInteger, 4);
  }
  for (int s = 0; s < 256; ++s) rs.AppendField(std::to_string(s), adInteger, 4);
  rs.Open();
  return rs;
}

// TableToDrawings asks for these fields in lower case, which works because field names match
// without regard to case.
Recordset NewVectorRecordset() {
  Recordset rs;
  for (const char* f :
       {"Channel", "Style", "X1", "Y1", "X2", "Y2", "ArcStart", "ArcEnd", "Radius", "Aspect"}) {
    rs.AppendField(f, adInteger, 4);
  }
  rs.Open();
  return rs;
}

// One row per tool, with columns Setting0 up to Setting followed by Events::MaxSetting.
// BytesToToolRows builds the same names in lower case when it reads them back.
Recordset NewToolRecordset() {
  Recordset rs;
  rs.AppendField("Command", adInteger, 4);
  rs.AppendField("StartIntensity", adInteger, 4);
  rs.AppendField("EndIntensity", adInteger, 4);
  rs.AppendField("Caption", adVarChar, 256);
  for (int s = 0; s <= Events::MaxSetting; ++s) {
    rs.AppendField("Setting" + std::to_string(s), adInteger, 4);
  }
  rs.Open();
  return rs;
}

// Splits a version at its decimal point into two integers: 2.15 gives major 2 and minor 15, and 3
// gives 3 and 0. Versions that JoinVersion could not restore from such a pair are refused with an
// exception.
void SplitVersion(double version, int32_t& major, int32_t& minor) {
  // Shortest form, 15 significant digits, with a '.' whatever the locale.
  const std::string text = velkin::text::FormatDouble(version, 15);
  auto refuse = [&] {
    throw VelkinError(err::kInvalidCall, kSource,
                      "Version " + text + " cannot be stored in a sequence file");
  };
  // From 2147483648 on, the whole part would not fit an int32_t.
  if (!std::isfinite(version) || version < 0 || version >= 2147483648.0) refuse();
  // An exponent form such as 1e-05 has no plain digits after a point that could be taken as the
  // minor part.
  if (text.find_first_of("eE") != std::string::npos) refuse();
  const size_t dot = text.find('.');
  const std::string_view whole = std::string_view(text).substr(0, dot);
  std::from_chars(whole.data(), whole.data() + whole.size(), major);
  if (dot == std::string::npos) {
    minor = 0;
    return;
  }
  const std::string_view digits = std::string_view(text).substr(dot + 1);
  // A fraction starting with 0 would lose that zero (1.05 would read back as 1.5).
  if (digits.empty() || digits[0] == '0' || digits.size() > 9) refuse();
  // At most nine digits get this far, so the largest minor is 999999999, which fits an int32_t.
  std::from_chars(digits.data(), digits.data() + digits.size(), minor);
}

// Undoes SplitVersion by joining the parts as text: 2 and 15 give 2.15. Trailing zeros carry no
// weight, so minors 1 and 10 both read as .1. A negative minor is refused because its sign would
// land behind the point.
double JoinVersion(int32_t major, int32_t minor) {
  if (minor < 0) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      "The file's minor version " + std::to_string(minor) + " is not valid");
  }
  const std::string text = std::to_string(major) + "." + std::to_string(minor);
  double version = 0;
  velkin::text::ParseDouble(text, version);
  return version;
}

// Packs the records back to back, each taking EventRecord::kSize bytes, with no count or
// separator; a reader derives the count from the length. No records give an empty string.
std::string RecordsToBytes(std::span<const EventRecord> records) {
  std::string bytes;
  velkin::memory::ReserveLarge(bytes, records.size() * EventRecord::kSize);
  bytes.resize(records.size() * EventRecord::kSize);
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  for (const EventRecord& r : records) {
    r.WriteTo(out);
    out += EventRecord::kSize;
  }
  return bytes;
}

// Returns the bytes per event for a layout with the given number of settings, 36 fixed bytes plus
// 4 for each setting. With 2 settings a record takes 44 bytes, so 88 bytes pass as two records and
// 90 are refused. Empty data passes as zero records.
size_t RecordSize(std::string_view bytes, int32_t extensions) {
  if (extensions < 1 || extensions > 256) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      "The file's record layout (" + std::to_string(extensions) +
                          " settings per event) is not valid");
  }
  const size_t size = 36 + 4 * static_cast<size_t>(extensions);
  if (bytes.size() % size != 0) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      "The event data is cut short: " + std::to_string(bytes.size()) +
                          " bytes is not a whole number of " + std::to_string(size) +
                          "-byte records");
  }
  return size;
}

std::vector<EventRecord> BytesToRecords(std::string_view bytes, int32_t extensions) {
  // The input advances by the file's record size, not by EventRecord::kSize, so a file saved with
  // another number of settings still yields each record from its own start.
  const size_t size = RecordSize(bytes, extensions);
  std::vector<EventRecord> records;
  velkin::memory::ReserveLarge(records, bytes.size() / size);
  records.resize(bytes.size() / size);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  for (EventRecord& r : records) {
    r = EventRecord::ReadFrom(in);  // the first setting is at byte 36 whatever the layout
    in += size;
  }
  return records;
}

// GetBounds gives the last index, not a count, hence the + 1: a bound of 2 makes three marks and
// 12 bytes, and a bound of -1 makes an empty string. BytesToMarks reads the same layout back.
std::string MarksToBytes(const Timeline& timeline) {
  const int32_t last = timeline.GetBounds();
  std::string bytes(static_cast<size_t>(last + 1) * 4, '\0');
  auto* out = reinterpret_cast<uint8_t*>(bytes.data());
  for (int32_t i = 0; i <= last; ++i) velkin::le::PutI32(out + 4 * i, timeline.SampleNumber(i));
  return bytes;
}

// A length that is not a multiple of 4 is refused before decoding, so the loop cannot read beyond
// the last whole mark.
std::vector<int32_t> BytesToMarks(std::string_view bytes) {
  if (bytes.size() % 4 != 0) {
    throw VelkinError(err::kBadFileFormat, kSource,
                      "The snap points are cut short: " + std::to_string(bytes.size()) +
                          " bytes is not a whole number of marks");
  }
  std::vector<int32_t> marks(bytes.size() / 4);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < marks.size(); ++i) marks[i] = velkin::le::GetI32(in + 4 * i);
  return marks;
}

// Encodes text for storage and throws when it cannot be encoded or does not fit. The limit applies
// to the encoded bytes, not to the length of the text passed in. A negative size counts as 0, so
// only text that encodes to nothing would fit. The label goes into the message to tell the user
// which text to change.
std::string StoredText(std::string_view text, int32_t size, std::string_view label) {
  std::optional<std::string> stored = velkin::text::EncodeStoredText(text);
  if (!stored) {
    throw VelkinError(err::kDataValueOutOfRange, kSource,
                      "The " + std::string(label) +
                          " holds bytes that are not UTF-8 text, so it cannot be saved as it is");
  }
  if (stored->size() > static_cast<size_t>(std::max(size, 0))) {
    throw VelkinError(err::kDataValueOutOfRange, kSource,
                      "The " + std::string(label) + " is too long to be saved: it takes " +
                          std::to_string(stored->size()) + " bytes and its field holds " +
                          std::to_string(size));
  }
  return std::move(*stored);
}

std::string TextOf(std::string_view stored) { return velkin::text::DecodeStoredText(stored); }

std::string GetText(const Recordset& rs, std::string_view field) {
  return TextOf(rs.GetString(field));
}

// Stores text in the current row after encoding it, so that a text that does not fit is reported
// under its readable label and not by the plain field name CheckFits would use.
void SetText(Recordset& rs, std::string_view field, std::string_view text) {
  const int32_t c = rs.FieldIndex(field);
  if (c < 0) {
    rs.SetValue(field, text);  // throws for the missing field
    return;
  }
  const FieldInfo& f = rs.Fields()[static_cast<size_t>(c)];
  // Long text fields take any length.
  const int32_t size = f.type == adVarChar ? f.defined_size : std::numeric_limits<int32_t>::max();
  rs.SetValue(field, StoredText(text, size, LabelOf(field)));
}

// Reads the current row of a header table. The fields read without a presence test are required,
// and a missing one throws; the others keep an empty text or the header's default when the table
// lacks them.
SequenceHeader ReadHeader(const Recordset& rs) {
  using modRecordsetHandler::RecordsetHasField;
  auto text = [&](const char* field) { return GetText(rs, field); };
  auto optional_text = [&](const char* field) {
    return RecordsetHasField(rs, field) ? text(field) : std::string();
  };
  SequenceHeader h;
  h.name = text("name");
  h.title = text("title");
  h.author = text("author");
  h.avfile = text("avfile");
  h.picture = optional_text("picture");
  if (RecordsetHasField(rs, "version")) h.version = rs.GetDouble("version");
  // Read after the single version field, so the major and minor pair wins where a table has both.
  // The major part is tested before joining, so a file of a newer major version is refused
  // whatever its minor part is.
  if (RecordsetHasField(rs, "filemajorversion") && RecordsetHasField(rs, "fileminorversion")) {
    const int32_t major = rs.GetLong("filemajorversion");
    if (major > kNewestMajorVersion) {
      throw VelkinError(err::kBadFileFormat, kSource,
                        "The file was saved by a newer version (file version " +
                            std::to_string(major) + "." +
                            std::to_string(rs.GetLong("fileminorversion")) + ")");
    }
    h.version = JoinVersion(major, rs.GetLong("fileminorversion"));
  }
  h.editcount = rs.GetLong("editcount");
  h.height = rs.GetLong("height");
  h.width = rs.GetLong("width");
  h.top = rs.GetLong("top");
  h.left = rs.GetLong("left");
  h.length = rs.GetLong("length");
  h.alternate = optional_text("alternatemediafile");
  if (RecordsetHasField(rs, "imagebrightness")) h.image_brightness = rs.GetLong("imagebrightness");
  return h;
}

Recordset HeaderToTable(const SequenceHeader& h, int32_t major, int32_t minor,
                        SequenceLongFields long_fields) {
  auto size = [](const std::string& t) {
    if (t.size() > static_cast<size_t>(INT32_MAX)) {
      throw VelkinError(err::kOverflow, kSource, "The sequence is too large to be saved");
    }
    return static_cast<int32_t>(t.size());
  };
  // The long fields were passed by value and are moved into the table below, which avoids a second
  // copy of large strings. Their sizes must therefore be taken first, in the NewFileRecordset
  // call, while the strings are still whole.
  SequenceLongFields& f = long_fields;
  Recordset header = NewFileRecordset(size(f.tools), size(f.history), size(f.marks),
                                      size(f.channels), size(f.vectors), size(f.data));
  header.AddNew();
  SetText(header, "name", h.name);
  SetText(header, "title", h.title);
  SetText(header, "author", h.author);
  SetText(header, "avfile", h.avfile);
  SetText(header, "picture", h.picture);
  header.SetValue("toolconfig", std::move(f.tools));
  header.SetValue("toolhistory", std::move(f.history));
  header.SetValue("editcount", h.editcount);
  header.SetValue("height", h.height);
  header.SetValue("width", h.width);
  header.SetValue("top", h.top);
  header.SetValue("left", h.left);
  header.SetValue("length", h.length);
  // Readers pass this number to RecordSize to find the length of one event record, so it must
  // match the layout in which the event data was packed.
  header.SetValue("extensions", Events::MaxSetting + 1);
  // The field named events receives the marks, while the field named data takes f.data.
  header.SetValue("events", std::move(f.marks));
  header.SetValue("channels", std::move(f.channels));
  header.SetValue("vectorgraphics", std::move(f.vectors));
  header.SetValue("data", std::move(f.data));
  SetText(header, "alternatemediafile", h.alternate);
  header.SetValue("imagebrightness", h.image_brightness);
  header.SetValue("filemajorversion", major);
  header.SetValue("fileminorversion", minor);
  return header;
}

// Runs the checks of saving without building any table. The encoded results are thrown away; only
// the exception for the first text that cannot be stored matters.
void CheckTexts(const SequenceHeader& h, const Channels& channels) {
  const std::string* texts[] = {&h.name, &h.title, &h.author, &h.avfile, &h.picture, &h.alternate};
  static_assert(std::size(texts) == std::size(kHeaderTexts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    StoredText(*texts[i], kPathSize, kHeaderTexts[i].label);
  }
  for (int32_t r = 0; r <= channels.GetBounds(); ++r) {
    StoredName(channels, r);
  }
}

Recordset ChannelsToTable(const Channels& channels, const Events& events) {
  Recordset ch = NewChannelsRecordset();
  // Whole rows in field order: name, devicetype, deviceid, channel, com, color, startindex,
  // endindex, then the settings.
  for (int32_t r = 0; r <= channels.GetBounds(); ++r) {
    const int32_t n = channels.Network(r), d = channels.Device(r), c = channels.Channel(r);
    std::vector<RecordValue> row;
    row.reserve(ch.Fields().size());
    // The address goes in as device, channel, network, because the com column, which holds the
    // network, comes after the other two. Table rows follow channel rows one to one, which is what
    // lets DrawingsToTable store a channel's row number as its reference.
    row.insert(row.end(), {StoredName(channels, r), channels.DeviceType(r), d, c, n,
                           channels.Color(r), events.FindBegin(n, d, c), events.FindEnd(n, d, c)});
    for (int32_t k = 0; k < Channels::kSettingCount; ++k) row.emplace_back(channels.Setting(r, k));
    ch.AppendRow(std::move(row));
  }
  return ch;
}

// Adds the table's rows to the channels and returns the address of every row as it was saved,
// indexed by that row. The table is taken by value because reading moves its current row. If
// renamed is not null, it receives the number of channels that had to take another name.
std::vector<StoredAddress> TableToChannels(Recordset ch, Channels& channels, int32_t* renamed) {
  std::vector<StoredAddress> stored;
  std::unordered_map<std::string, int32_t> next_suffix;
  int32_t renamed_rows = 0;
  // The columns are looked up once, since each FieldIndex call walks the field list and would
  // otherwise run again for every setting of every row.
  std::vector<int32_t> setting_column(Channels::kSettingCount);
  for (int32_t k = 0; k < Channels::kSettingCount; ++k) {
    setting_column[static_cast<size_t>(k)] = ch.FieldIndex(std::to_string(k));
  }
  for (ch.MoveFirst(); !ch.Eof(); ch.MoveNext()) {
    const StoredAddress a{ch.GetLong("com"), ch.GetLong("deviceid"), ch.GetLong("channel")};
    // Recorded before the row can be skipped, so that the list keeps one entry per saved row.
    // Leaving out a failed row would shift the later entries and attach drawings to the wrong
    // channels.
    stored.push_back(a);
    const std::string name = GetText(ch, "name");
    int32_t r = channels.Add(a.network, a.device, a.channel, name, channels.GetBounds() + 1);
    if (r < 0 && channels.Find(a.network, a.device, a.channel) < 0) {
      // The address is free, so the name is taken already (an older save wrote two names
      // alike): the channel and its events stay, under a name of its own.
      r = channels.Add(a.network, a.device, a.channel,
                       UniqueChannelName(channels, name, &next_suffix), channels.GetBounds() + 1);
      if (r >= 0) ++renamed_rows;
    }
    // Still negative when the address was in use already or the second attempt failed as well;
    // such a row is passed over and the earlier channel keeps its settings.
    if (r < 0) continue;
    channels.SetColor(r, ch.GetLong("color"));
    channels.SetDeviceType(r, ch.GetLong("devicetype"));
    for (int32_t k = 0; k < Channels::kSettingCount; ++k) {
      const int32_t column = setting_column[static_cast<size_t>(k)];
      channels.SetSetting(r, k,
                          column >= 0 ? ch.GetLongAt(static_cast<size_t>(column))
                                      : ch.GetLong(std::to_string(k)));  // throws
    }
  }
  if (renamed) *renamed = renamed_rows;
  return stored;
}

Recordset DrawingsToTable(const DrawObjects& drawings, const Channels& channels) {
  Recordset vg = NewVectorRecordset();
  int32_t row = -1;
  for (int32_t i = 0; i <= drawings.GetBounds(); ++i) {
    const int32_t n = drawings.Network(i), d = drawings.Device(i), c = drawings.Channel(i);
    // The lookup is repeated only when the address differs from the previous drawing's, so a run
    // of drawings of one channel costs a single Find. A failed lookup leaves row at -1 for that
    // whole run.
    if (i == 0 || n != drawings.Network(i - 1) || d != drawings.Device(i - 1) ||
        c != drawings.Channel(i - 1)) {
      row = channels.Find(n, d, c);
    }
    if (row < 0) continue;  // a drawing without its channel is not kept
    vg.AddNew();
    vg.SetValue("Channel", row);
    vg.SetValue("Style", drawings.Style(i));
    vg.SetValue("X1", drawings.X1(i));
    vg.SetValue("Y1", drawings.Y1(i));
    vg.SetValue("X2", drawings.X2(i));
    vg.SetValue("Y2", drawings.Y2(i));
    vg.SetValue("ArcStart", drawings.ArcStartThousandths(i));
    vg.SetValue("ArcEnd", drawings.ArcEndThousandths(i));
    vg.SetValue("Radius", drawings.Radius(i));
    vg.SetValue("Aspect", drawings.AspectThousandths(i));
  }
  return vg;
}

void TableToDrawings(Recordset vg, std::span<const StoredAddress> stored,
                     const Channels& channels, DrawObjects& drawings) {
  using modRecordsetHandler::RecordsetHasField;
  // These fields are optional, and whether they exist is the same for every row, so it is asked
  // once. Where one is missing, the drawing keeps what Add gave it.
  const bool radius = RecordsetHasField(vg, "radius");
  const bool aspect = RecordsetHasField(vg, "aspect");
  const bool arc_start = RecordsetHasField(vg, "arcstart");
  const bool arc_end = RecordsetHasField(vg, "arcend");
  for (vg.MoveFirst(); !vg.Eof(); vg.MoveNext()) {
    // A drawing names the row its channel had when saved: it goes back to that channel's
    // address, and is dropped when that channel did not load or the row never existed.
    const int32_t c = vg.GetLong("channel");
    // With three saved channels only 0, 1 and 2 are valid references; a drawing that names row 3
    // is skipped.
    if (c < 0 || static_cast<size_t>(c) >= stored.size()) continue;
    const StoredAddress a = stored[static_cast<size_t>(c)];
    if (channels.Find(a.network, a.device, a.channel) < 0) continue;
    const int32_t d = drawings.Add(a.network, a.device, a.channel);
    if (d < 0) continue;
    drawings.SetStyle(d, vg.GetLong("style"));
    drawings.SetX1(d, vg.GetLong("x1"));
    drawings.SetY1(d, vg.GetLong("y1"));
    drawings.SetX2(d, vg.GetLong("x2"));
    drawings.SetY2(d, vg.GetLong("y2"));
    if (radius) drawings.SetRadius(d, vg.GetLong("radius"));
    if (aspect) drawings.SetAspectThousandths(d, vg.GetLong("aspect"));
    if (arc_start) drawings.SetArcStartThousandths(d, vg.GetLong("arcstart"));
    if (arc_end) drawings.SetArcEndThousandths(d, vg.GetLong("arcend"));
  }
}

std::vector<ToolRow> BytesToToolRows(std::string_view bytes) {
  using modRecordsetHandler::RecordsetHasField;
  std::vector<ToolRow> rows;
  if (bytes.empty()) return rows;
  Recordset rs = BytesToTable(bytes);
  // One vector serves all rows and each push_back copies it. Nothing carries over from row to row,
  // because a setting field either exists for the whole table and is overwritten each time, or is
  // missing and stays 0.
  std::vector<int32_t> parameters(Events::MaxSetting + 1, 0);
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
    for (int32_t i = 0; i <= Events::MaxSetting; ++i) {
      const std::string field = "setting" + std::to_string(i);
      if (RecordsetHasField(rs, field)) parameters[static_cast<size_t>(i)] = rs.GetLong(field);
    }
    rows.push_back({rs.GetLong("command"), rs.GetLong("startintensity"), rs.GetLong("endintensity"),
                    parameters});
  }
  return rows;
}

std::string TableToBytes(const Recordset& rs) {
  const std::vector<uint8_t> bytes = adtg::AdtgWriter::Write(rs);
  // Called only for its check: a table too large for an int32_t field size fails here.
  TextSize(bytes.size());
  return std::string(bytes.begin(), bytes.end());
}

Recordset BytesToTable(std::string_view bytes) {
  adtg::AdtgTable table = adtg::AdtgReader::Read(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  Recordset rs;
  rs.Assign(std::move(table.fields), std::move(table.rows));
  return rs;
}

std::filesystem::path CachePath(std::string_view name) {
  return velkin::app::ProgramFolder() / std::string(name);
}

void WriteCache(std::string_view name, std::string_view bytes) {
  velkin::app::WriteFileAtomic(CachePath(name), bytes, kCacheDurability);
}

// Writes the records in pieces, so that only one piece of packed bytes is in memory at a time.
// 40000 records go out as 16384, 16384 and 7232. With no records the loop does not run and the
// file is committed without content.
void WriteRecordsCache(std::string_view name, std::span<const EventRecord> records) {
  constexpr size_t kPieceRecords = 16384;
  velkin::app::FileReplacer out(CachePath(name), kCacheDurability);
  std::string piece;
  for (size_t at = 0; at < records.size(); at += kPieceRecords) {
    const auto part = records.subspan(at, std::min(kPieceRecords, records.size() - at));
    piece.resize(part.size() * EventRecord::kSize);
    auto* p = reinterpret_cast<uint8_t*>(piece.data());
    for (const EventRecord& r : part) {
      r.WriteTo(p);
      p += EventRecord::kSize;
    }
    out.Write(piece);
  }
  out.Commit();
}

namespace {
// Puts `first` (the first name's cache, its bytes written) and the further names in place:
// each further name is a hard link to the first file (a separate copy where the folder cannot
// link), and each name is replaced whole, in order.
void CommitCacheSet(velkin::app::FileReplacer& first, std::span<const std::string_view> names,
                    std::string_view bytes) {
  // Works in two phases: first a link or a full copy is prepared for each further name, then the
  // names are replaced one after another. A failure while preparing comes before the first commit,
  // so no cache has been replaced by then.
  std::vector<std::unique_ptr<velkin::app::FileReplacer>> copies;
  struct Linked {
    std::filesystem::path temp, target;
  };
  std::vector<Linked> linked;
  // The first file has to be finished before it is linked, because the links stand for that same
  // file and not for a copy of it.
  first.Finish();
  try {
    // Skips the first name, so names must not be empty; WriteCaches returns early for an empty
    // list and the CacheWriter constructor throws.
    for (auto it = names.begin() + 1; it != names.end(); ++it) {
      const std::filesystem::path target = CachePath(*it);
      std::filesystem::path temp = velkin::app::LinkTempBeside(first.temp_path(), target);
      if (!temp.empty()) {
        linked.push_back({std::move(temp), target});
      } else {
        auto copy = std::make_unique<velkin::app::FileReplacer>(target, kCacheDurability);
        copy->Write(bytes);
        copy->Finish();
        copies.push_back(std::move(copy));
      }
    }
    first.Commit();
    for (const Linked& l : linked) {
      velkin::app::CommitTempFile(l.temp, l.target, kCacheDurability);
    }
    // The link temporaries have all been moved into place, so a failure while committing the
    // copies leaves the handler nothing to remove.
    linked.clear();
    for (auto& copy : copies) copy->Commit();
  } catch (...) {
    std::error_code ec;
    // Links that were already committed are still in the list if a later one fails. Removing their
    // old temporary path finds nothing, and the error code overload does not throw for that.
    for (const Linked& l : linked) std::filesystem::remove(l.temp, ec);
    throw;
  }
}
}  // namespace

void WriteCaches(std::initializer_list<std::string_view> names, std::string_view bytes) {
  if (names.size() == 0) return;
  velkin::app::FileReplacer first(CachePath(*names.begin()), kCacheDurability);
  first.Write(bytes);
  CommitCacheSet(first, std::span<const std::string_view>(names.begin(), names.size()), bytes);
}

// State shared by the caller and the writing threads, guarded by mutex; each change that a waiter
// depends on is announced through changed. Lane 0 writes the first cache file and lane 1, if
// present, writes the same bytes into the also file. data and ready describe the block as the
// caller last published it, and written tells how far each lane has come.
struct CacheWriter::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  const char* data = nullptr;
  size_t ready = 0;
  size_t written[2] = {0, 0};  // by each lane
  int lanes = 1;
  int writing = 0;  // lanes writing from the block now
  bool closing = false, failed = false;
  bool abandoned = false;  // dropped without a Commit: what is left is never written
  std::exception_ptr error;

  // The caller must hold the mutex, as ready and written change together with the lanes' progress.
  bool AllWritten() const {
    for (int i = 0; i < lanes; ++i) {
      if (written[i] != ready) return false;
    }
    return true;
  }
};

CacheWriter::CacheWriter(std::initializer_list<std::string_view> names,
                         velkin::app::FileReplacer* also, uint64_t also_at)
    : names_(names.begin(), names.end()),
      also_(also),
      also_at_(also_at),
      shared_(std::make_unique<Shared>()) {
  if (names_.empty()) throw VelkinError(err::kInvalidCall, kSource, "A cache needs a name");
  first_ = std::make_unique<velkin::app::FileReplacer>(CachePath(names_.front()), kCacheDurability);
  // Set before any thread starts, since AllWritten counts on it.
  shared_->lanes = also_ ? 2 : 1;
  try {
    for (int lane = 0; lane < shared_->lanes; ++lane) {
      threads_.emplace_back([this, lane] { Run(lane); });
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so a thread already started has
    // to be joined here; destroying a joinable std::thread would end the program.
    Stop();
    throw;
  }
}

CacheWriter::~CacheWriter() {
  {
    std::lock_guard lock(shared_->mutex);
    // Must be set before Stop. With closing alone the lanes would first write out everything still
    // pending.
    shared_->abandoned = true;
  }
  Stop();  // the replacer then removes its temporary
}

// Body of one lane: waits until there are bytes it has not written, writes them without holding
// the lock, and repeats. If 100 bytes are ready and 60 written, it writes offsets 60 to 99.
void CacheWriter::Run(int lane) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return s.ready > s.written[lane] || s.closing || s.failed; });
    // closing does not end the lane while bytes are pending, which is what lets Commit publish the
    // last bytes and call Stop at once. Abandoning or a failure in either lane ends it
    // immediately.
    if (s.ready == s.written[lane] || s.abandoned || s.failed) return;
    const char* data = s.data;
    const size_t from = s.written[lane], to = s.ready;
    // Counted under the lock before it is released, so that Drain sees this lane as still reading
    // the block.
    ++s.writing;
    lock.unlock();
    try {
      const std::string_view bytes(data + from, to - from);
      if (lane == 0) {
        first_->Write(bytes);
      } else {
        also_->WriteAt(also_at_ + from, bytes);
      }
    } catch (...) {
      lock.lock();
      --s.writing;
      // Only the first error is kept; it is the one Wait and Commit rethrow.
      if (!s.error) s.error = std::current_exception();
      s.failed = true;
      s.changed.notify_all();
      return;
    }
    lock.lock();
    --s.writing;
    // Advances to the end that was copied before writing, not to s.ready, which may have grown in
    // the meantime.
    s.written[lane] = to;
    s.changed.notify_all();
  }
}

// Publishes how much of the block is final. size is the total from the start of the block, not the
// increment. The bytes must stay unchanged at that address until the lanes have written them;
// Drain has to come before the block is moved, after which the new address is given here.
void CacheWriter::Ready(const char* data, size_t size) {
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    s.data = data;
    s.ready = size;
  }
  s.changed.notify_all();
}

void CacheWriter::Drain() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  // Once one lane fails the others stop, but the block may move only when none still reads it.
  s.changed.wait(lock, [&] { return (s.AllWritten() || s.failed) && s.writing == 0; });
}

// Drain alone ends quietly after a failure; this also rethrows the error that caused it.
void CacheWriter::Wait() {
  Drain();
  std::lock_guard lock(shared_->mutex);
  if (shared_->error) std::rethrow_exception(shared_->error);
}

// Lets the lanes finish and joins them. A repeated call does no harm, because joined threads are
// skipped, so the destructor can run it again after Commit. closing is not reset, so no lane is
// left to write bytes published later.
void CacheWriter::Stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

// Takes the complete contents, since lanes may still have to write the tail and CommitCacheSet
// needs all bytes where a link cannot be made. The also file only receives its bytes here;
// committing it is left to its owner.
void CacheWriter::Commit(std::string_view bytes) {
  Ready(bytes.data(), bytes.size());
  Stop();
  // Read without the lock, which is allowed because Stop has joined every lane.
  if (shared_->error) std::rethrow_exception(shared_->error);
  const std::vector<std::string_view> names(names_.begin(), names_.end());
  CommitCacheSet(*first_, names, bytes);
}

bool FileExists(const std::filesystem::path& path) { return velkin::app::FileExists(path); }

// A missing file gives an empty string, the same result as an empty file, so a caller that must
// tell them apart has to ask FileExists.
std::string ReadFileToString(const std::filesystem::path& path) {
  if (!FileExists(path)) return {};
  const std::vector<uint8_t> bytes = velkin::app::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace VelkinData3::modSequenceFile
