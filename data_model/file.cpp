#include "data_model/file.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "data_model/event_command.h"
#include "data_model/mod_compose.h"
#include "data_model/mod_decompose.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/mod_recordset_handler.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"
#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;
namespace fs = std::filesystem;
namespace sf = modSequenceFile;
using modRecordsetHandler::RecordsetHasField;

namespace {
constexpr char kSource[] = "VelkinData3.File";

// Stored text is Windows-1252; the document holds UTF-8.
std::string FromStored(const std::string& bytes) { return velkin::text::Cp1252ToUtf8(bytes); }
std::string ToStored(const std::string& utf8) { return velkin::text::Utf8ToCp1252(utf8); }

struct ToolRow {
  int32_t command = 0, start = 0, end = 0;
  std::vector<int32_t> parameters;
};

// Tool rows as Load hands them to the host: a setting field that is missing keeps the value
// of the row before.
std::vector<ToolRow> ReadToolRows(std::string_view bytes) {
  std::vector<ToolRow> rows;
  if (bytes.empty()) return rows;
  Recordset rs = sf::BytesToTable(bytes);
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

// One record per event as stored in a backup: rate bytes only for fades.
std::vector<EventRecord> EventsToBackupRecords(const Events& events) {
  std::vector<EventRecord> records(static_cast<size_t>(events.GetBounds() + 1));
  for (int32_t i = 0; i <= events.GetBounds(); ++i) {
    EventRecord& r = records[static_cast<size_t>(i)];
    r = events.Record(i);
    r.ShortInterval = r.LongInterval = 0;
    if (r.Command == EventCommand::kFade) {
      modRampCalc::LengthToIntervals(events.EventLength(i), r.ShortInterval, r.LongInterval);
    }
  }
  return records;
}

std::string OptionalText(const Recordset& rs, const char* field) {
  return RecordsetHasField(rs, field) ? rs.GetString(field) : std::string();
}

// A long field of the header row read in place: those are tens of megabytes. Values that are
// not stored as text are converted into `owned`.
std::string_view LongText(const Recordset& rs, const char* field, std::deque<std::string>& owned,
                          bool optional = false) {
  const int32_t c = rs.FieldIndex(field);
  if (c >= 0) {
    if (const auto* text = std::get_if<std::string>(&rs.Cell(0, static_cast<size_t>(c)))) {
      return *text;
    }
  } else if (optional) {
    return {};
  }
  return owned.emplace_back(rs.GetString(field));  // converts, or throws for a missing field
}
}  // namespace

// Everything a Load reads, checked and built before the document is touched.
struct File::LoadedSequence {
  std::string name, title, author, avfile, picture, alternate;
  int32_t editcount = 0, height = 0, width = 0, top = 0, left = 0, length = 0;
  int32_t image_brightness = 100;
  std::optional<double> version;
  std::shared_ptr<VelkinData3::Timeline> timeline;
  std::shared_ptr<VelkinData3::Channels> channels;
  std::shared_ptr<VelkinData3::DrawObjects> draw_objects;
  std::shared_ptr<VelkinData3::Events> events;
  std::vector<ToolRow> tools, history;
  std::vector<double> decompose_progress;
  // The file's one row, which holds the long fields written out as the cache files.
  Recordset header;
  std::deque<std::string> owned;
  std::string_view marks_text, channels_text, data_text, tools_text, history_text, vectors_text;
};

File::File() : bookmark_(std::make_shared<VelkinData3::Bookmark>()) {
  Listen(timeline_, std::make_shared<VelkinData3::Timeline>(), false);
  Listen(channels_, std::make_shared<VelkinData3::Channels>(), true);
  Listen(draw_objects_, std::make_shared<VelkinData3::DrawObjects>(), false);
  Listen(events_, std::make_shared<VelkinData3::Events>(), true);
}

File::~File() {
  Unlisten(timeline_);
  Unlisten(channels_);
  Unlisten(draw_objects_);
  Unlisten(events_);
}

template <typename T>
void File::Listen(Listened<T>& slot, std::shared_ptr<T> value, bool refreshes) {
  Unlisten(slot);
  slot.object = std::move(value);
  if (!slot.object) return;
  if (refreshes) slot.refresh = slot.object->Refresh.Connect([this] { OnTableRefresh(); });
  slot.status = slot.object->StatusChange.Connect([this](std::string s) { RaiseStatus(s); });
  slot.progress = slot.object->Progress.Connect([this](double v) { RaiseProgress(v); });
}

// A collection may outlive this File (a host keeps a reference), so the handlers, which
// point back here, must go.
template <typename T>
void File::Unlisten(Listened<T>& slot) {
  if (slot.object) {
    if (slot.refresh != 0) slot.object->Refresh.Disconnect(slot.refresh);
    slot.object->StatusChange.Disconnect(slot.status);
    slot.object->Progress.Disconnect(slot.progress);
  }
  slot = Listened<T>{};
}

void File::OnTableRefresh() {
  if (AutoRefresh) bookmark_->Refresh(*channels_.object, *events_.object);
}

void File::RaiseStatus(const std::string& text) {
  std::string s = text;
  StatusChange.Raise(s);
}

void File::RaiseProgress(double value) { Progress.Raise(value); }

namespace {
[[noreturn]] void RefuseNone(const char* what) {
  throw VelkinError(err::kInvalidCall, kSource, std::string("A sequence needs its ") + what);
}
}  // namespace

void File::SetBookmark(std::shared_ptr<VelkinData3::Bookmark> value) {
  if (!value) RefuseNone("Bookmark");
  bookmark_ = std::move(value);
}
void File::SetTimeline(std::shared_ptr<VelkinData3::Timeline> value) {
  if (!value) RefuseNone("Timeline");
  Listen(timeline_, std::move(value), false);
}
void File::SetChannels(std::shared_ptr<VelkinData3::Channels> value) {
  if (!value) RefuseNone("Channels");
  Listen(channels_, std::move(value), true);
}
void File::SetDrawObjects(std::shared_ptr<VelkinData3::DrawObjects> value) {
  Listen(draw_objects_, std::move(value), false);
}
void File::SetEvents(std::shared_ptr<VelkinData3::Events> value) {
  if (!value) RefuseNone("Events");
  Listen(events_, std::move(value), true);
}

std::shared_ptr<File> File::Clone() const {
  auto copy = std::make_shared<File>();
  copy->SetChannels(channels_.object->Clone());
  copy->SetDrawObjects(draw_objects_.object ? draw_objects_.object->Clone() : nullptr);
  copy->SetEvents(events_.object->Clone());
  copy->SetTimeline(timeline_.object->Clone());
  copy->Name = Name;
  copy->Title = Title;
  copy->Author = Author;
  copy->AVFile = AVFile;
  copy->Picture = Picture;
  copy->Width = Width;
  copy->Height = Height;
  copy->Top = Top;
  copy->Left = Left;
  copy->Version = Version;
  copy->EditCount = EditCount;
  copy->Length = Length;
  copy->AlternateMediaFile = AlternateMediaFile;
  copy->ImageBrightness = ImageBrightness;
  copy->AutoRefresh = AutoRefresh;
  copy->unplayable_events_ = unplayable_events_;
  copy->unplayable_channels_ = unplayable_channels_;
  copy->bookmark_->Refresh(*copy->channels_.object, *copy->events_.object);
  return copy;
}

// ---- Compose ----

std::string File::ComposeData(bool data_cache_too) {
  modCompose::Hooks hooks{[this](const std::string& s) { RaiseStatus(s); },
                          [this](double v) { RaiseProgress(v); }};
  modCompose::Compiled compiled =
      modCompose::CompileEvents(*channels_.object, *events_.object, Length, hooks);
  RaiseStatus("Completing Compilation");
  RaiseProgress(0);
  // Save wants the bytes themselves; a plain compile only the file.
  std::string bytes;
  if (data_cache_too) {
    bytes = sf::RecordsToBytes(compiled.records);
    compiled.records = {};
    sf::WriteCaches({sf::kComposedFile, sf::kDataCache}, bytes);
  } else {
    sf::WriteRecordsCache(sf::kComposedFile, compiled.records);
    compiled.records = {};
  }

  // Only now does the document change: negative-command rows never survive a compile.
  AutoRefresh = false;
  if (compiled.has_negative) {
    std::vector<EventRecord> kept;
    const VelkinData3::Events& ev = *events_.object;
    for (int32_t i = 0; i <= ev.GetBounds(); ++i) {
      if (ev.Command(i) < 0) continue;
      kept.push_back(ev.Record(i));
    }
    events_.object->BulkCreate(kept);
  }
  unplayable_events_ = compiled.unplayable_events;
  unplayable_channels_ = compiled.unplayable_channels;
  RaiseStatus("Updating Bookmarks");
  RaiseProgress(0);
  AutoRefresh = true;
  bookmark_->Refresh(*channels_.object, *events_.object);
  ComposeComplete.Raise();
  return bytes;
}

void File::Compose() { ComposeData(false); }

// ---- Load ----

void File::ReadSequence(const std::string& file_name, FileType file_type, LoadedSequence& s) const {
  Recordset& rs = s.header;
  rs.Open(fs::path(file_name));
  rs.MoveFirst();
  if (rs.Eof()) throw VelkinError(err::kBadFileFormat, kSource, "The file holds no sequence");
  const int32_t extensions = rs.GetLong("extensions");

  s.name = file_type == FileTypeBAK ? FromStored(rs.GetString("name")) : file_name;
  s.title = FromStored(rs.GetString("title"));
  s.author = FromStored(rs.GetString("author"));
  s.avfile = FromStored(rs.GetString("avfile"));
  s.picture = FromStored(OptionalText(rs, "picture"));
  if (RecordsetHasField(rs, "version")) s.version = rs.GetDouble("version");
  if (RecordsetHasField(rs, "filemajorversion") && RecordsetHasField(rs, "fileminorversion")) {
    const int32_t major = rs.GetLong("filemajorversion");
    if (major > sf::kNewestMajorVersion) {
      throw VelkinError(err::kBadFileFormat, kSource,
                        "The file was saved by a newer version (file version " +
                            std::to_string(major) + "." +
                            std::to_string(rs.GetLong("fileminorversion")) + ")");
    }
    s.version = sf::JoinVersion(major, rs.GetLong("fileminorversion"));
  }
  s.editcount = rs.GetLong("editcount");
  s.height = rs.GetLong("height");
  s.width = rs.GetLong("width");
  s.top = rs.GetLong("top");
  s.left = rs.GetLong("left");
  s.length = rs.GetLong("length");
  s.alternate = FromStored(OptionalText(rs, "alternatemediafile"));
  if (RecordsetHasField(rs, "imagebrightness")) s.image_brightness = rs.GetLong("imagebrightness");

  s.marks_text = LongText(rs, "events", s.owned);
  s.channels_text = LongText(rs, "channels", s.owned);
  s.data_text = LongText(rs, "data", s.owned);
  s.tools_text = LongText(rs, "toolconfig", s.owned);
  s.history_text = LongText(rs, "toolhistory", s.owned);
  s.vectors_text = LongText(rs, "vectorgraphics", s.owned, true);

  s.timeline = std::make_shared<VelkinData3::Timeline>();
  s.timeline->Load(sf::BytesToMarks(s.marks_text));

  // Channels append in stored order; a refused row (the reserved row, a repeated address or
  // name) is dropped with its values.
  struct Address {
    int32_t n, d, c;
  };
  std::vector<Address> stored;
  s.channels = std::make_shared<VelkinData3::Channels>();
  {
    Recordset ch = sf::BytesToTable(s.channels_text);
    std::vector<int32_t> setting_column(VelkinData3::Channels::kSettingCount);
    for (int32_t k = 0; k < VelkinData3::Channels::kSettingCount; ++k) {
      setting_column[static_cast<size_t>(k)] = ch.FieldIndex(std::to_string(k));
    }
    for (ch.MoveFirst(); !ch.Eof(); ch.MoveNext()) {
      const Address a{ch.GetLong("com"), ch.GetLong("deviceid"), ch.GetLong("channel")};
      stored.push_back(a);
      const int32_t r = s.channels->Add(a.n, a.d, a.c, FromStored(ch.GetString("name")),
                                        s.channels->GetBounds() + 1);
      if (r < 0) continue;
      s.channels->SetColor(r, ch.GetLong("color"));
      s.channels->SetDeviceType(r, ch.GetLong("devicetype"));
      for (int32_t k = 0; k < VelkinData3::Channels::kSettingCount; ++k) {
        const int32_t column = setting_column[static_cast<size_t>(k)];
        s.channels->SetSetting(r, k,
                               column >= 0 ? ch.GetLongAt(static_cast<size_t>(column))
                                           : ch.GetLong(std::to_string(k)));  // throws
      }
    }
  }

  if (file_type != FileTypeFastQVS) {
    s.draw_objects = std::make_shared<VelkinData3::DrawObjects>();
    if (!s.vectors_text.empty()) {
      Recordset vg = sf::BytesToTable(s.vectors_text);
      const bool radius = RecordsetHasField(vg, "radius");
      const bool aspect = RecordsetHasField(vg, "aspect");
      const bool arc_start = RecordsetHasField(vg, "arcstart");
      const bool arc_end = RecordsetHasField(vg, "arcend");
      for (vg.MoveFirst(); !vg.Eof(); vg.MoveNext()) {
        // A drawing names the row its channel had when saved: it goes back to that channel's
        // address, and is dropped when that channel did not load or the row never existed.
        const int32_t c = vg.GetLong("channel");
        if (c < 0 || static_cast<size_t>(c) >= stored.size()) continue;
        const Address a = stored[static_cast<size_t>(c)];
        if (s.channels->Find(a.n, a.d, a.c) < 0) continue;
        const int32_t d = s.draw_objects->Add(a.n, a.d, a.c);
        if (d < 0) continue;
        s.draw_objects->SetStyle(d, vg.GetLong("style"));
        s.draw_objects->SetX1(d, vg.GetLong("x1"));
        s.draw_objects->SetY1(d, vg.GetLong("y1"));
        s.draw_objects->SetX2(d, vg.GetLong("x2"));
        s.draw_objects->SetY2(d, vg.GetLong("y2"));
        if (radius) s.draw_objects->SetRadius(d, vg.GetLong("radius"));
        if (aspect) s.draw_objects->SetAspectThousandths(d, vg.GetLong("aspect"));
        if (arc_start) s.draw_objects->SetArcStartThousandths(d, vg.GetLong("arcstart"));
        if (arc_end) s.draw_objects->SetArcEndThousandths(d, vg.GetLong("arcend"));
      }
    }
    s.tools = ReadToolRows(s.tools_text);
    s.history = ReadToolRows(s.history_text);
  }

  s.events = std::make_shared<VelkinData3::Events>();
  const std::vector<EventRecord> records = sf::BytesToRecords(s.data_text, extensions);
  if (file_type == FileTypeBAK) {
    s.events->BulkCreate(records);
  } else if (file_type == FileTypeQVS) {
    s.events->BulkCreate(modDecompose::CompiledToEvents(
        records, [&s](double v) { s.decompose_progress.push_back(v); }));
  }
}

void File::CommitSequence(LoadedSequence& s, FileType file_type) {
  // The document changes here, all at once; everything below only reports.
  Name = s.name;
  Title = s.title;
  Author = s.author;
  AVFile = s.avfile;
  Picture = s.picture;
  if (s.version) Version = *s.version;
  EditCount = s.editcount;
  Height = s.height;
  Width = s.width;
  Top = s.top;
  Left = s.left;
  Length = s.length;
  AlternateMediaFile = s.alternate;
  ImageBrightness = s.image_brightness;
  Listen(channels_, s.channels, true);
  Listen(draw_objects_, s.draw_objects, false);
  Listen(events_, s.events, true);
  Listen(timeline_, s.timeline, false);
  if (file_type == FileTypeBAK) AutoRefresh = true;  // backup restore always ends with it on
  if (AutoRefresh) bookmark_->Refresh(*channels_.object, *events_.object);

  RaiseStatus("Opening Table: Timeline");
  RaiseStatus("Opening Table: Channels");
  if (file_type != FileTypeFastQVS) {
    RaiseStatus("Opening Table: Vector Graphics");
    RaiseStatus("Opening Table: Tool Settings");
    for (ToolRow& t : s.tools) ToolInitialize.Raise(t.command, t.start, t.end, t.parameters);
    RaiseStatus("Opening Table: History");
    for (ToolRow& t : s.history) HistoryInitialize.Raise(t.command, t.start, t.end, t.parameters);
  }
  RaiseStatus("Opening Table: Events");
  if (file_type != FileTypeBAK) {
    ComposeComplete.Raise();
    if (file_type == FileTypeQVS) {
      RaiseStatus("Decompiling Data For Editing");
      for (const double v : s.decompose_progress) RaiseProgress(v);
    }
  }
}

void File::Load(const std::string& file_name, FileType file_type) {
  RaiseStatus("Opening File: " + file_name);
  auto loaded = std::make_unique<LoadedSequence>();
  LoadedSequence& s = *loaded;
  try {
    ReadSequence(file_name, file_type, s);
    sf::WriteCache(sf::kEventCache, s.marks_text);
    sf::WriteCache(sf::kChannelCache, s.channels_text);
    if (file_type != FileTypeFastQVS) {
      sf::WriteCache(sf::kToolCache, s.tools_text);
      sf::WriteCache(sf::kHistoryCache, s.history_text);
      if (!s.vectors_text.empty()) sf::WriteCache(sf::kVectorCache, s.vectors_text);
    }
    // "composed.tmp" last: the playback data changes only once everything else is written.
    if (file_type != FileTypeBAK) {
      sf::WriteCaches({sf::kDataCache, sf::kComposedFile}, s.data_text);
    } else {
      sf::WriteCache(sf::kDataCache, s.data_text);
    }
  } catch (const VelkinError& e) {
    throw VelkinError(e.number(), kSource,
                      "Cannot open the sequence " + file_name + ": " + e.description());
  }
  CommitSequence(s, file_type);
}

// ---- Save ----

void File::Save(const std::string& file_name, FileType file_type) {
  int32_t major = 0, minor = 0;
  sf::SplitVersion(Version, major, minor);  // refused before anything is written
  const std::string text =
      file_type == FileTypeBAK ? std::string("Backing Up Workspace") : "Saving File " + file_name;
  RaiseStatus(text);

  std::string data;
  if (file_type == FileTypeBAK) {
    data = sf::RecordsToBytes(EventsToBackupRecords(*events_.object));
    sf::WriteCache(sf::kDataCache, data);
  } else {
    data = ComposeData(true);
    if (unplayable_events_ > 0) UnplayableEventsFound.Raise(unplayable_events_, unplayable_channels_);
  }
  RaiseStatus(text);

  // The editor writes its tool tables before saving; other hosts leave them out.
  for (const char* tool_cache : {sf::kToolCache, sf::kHistoryCache}) {
    if (!sf::FileExists(sf::CachePath(tool_cache))) {
      sf::WriteCache(tool_cache, sf::TableToBytes(sf::NewToolRecordset()));
    }
  }

  const VelkinData3::Channels& channels = *channels_.object;
  const VelkinData3::Events& events = *events_.object;
  Recordset ch = sf::NewChannelsRecordset();
  // Whole rows in field order: name, devicetype, deviceid, channel, com, color, startindex,
  // endindex, then the settings.
  for (int32_t r = 0; r <= channels.GetBounds(); ++r) {
    const int32_t n = channels.Network(r), d = channels.Device(r), c = channels.Channel(r);
    std::vector<RecordValue> row;
    row.reserve(ch.Fields().size());
    row.insert(row.end(), {ToStored(channels.Name(r)), channels.DeviceType(r), d, c, n,
                           channels.Color(r), events.FindBegin(n, d, c), events.FindEnd(n, d, c)});
    for (int32_t k = 0; k < VelkinData3::Channels::kSettingCount; ++k) {
      row.emplace_back(channels.Setting(r, k));
    }
    ch.AppendRow(std::move(row));
  }
  std::string channels_text = sf::TableToBytes(ch);
  sf::WriteCache(sf::kChannelCache, channels_text);

  Recordset vg = sf::NewVectorRecordset();
  if (const auto& drawings = draw_objects_.object) {
    int32_t row = -1;
    for (int32_t i = 0; i <= drawings->GetBounds(); ++i) {
      const int32_t n = drawings->Network(i), d = drawings->Device(i), c = drawings->Channel(i);
      if (i == 0 || n != drawings->Network(i - 1) || d != drawings->Device(i - 1) ||
          c != drawings->Channel(i - 1)) {
        row = channels.Find(n, d, c);
      }
      if (row < 0) continue;  // a drawing without its channel is not kept
      vg.AddNew();
      vg.SetValue("Channel", row);
      vg.SetValue("Style", drawings->Style(i));
      vg.SetValue("X1", drawings->X1(i));
      vg.SetValue("Y1", drawings->Y1(i));
      vg.SetValue("X2", drawings->X2(i));
      vg.SetValue("Y2", drawings->Y2(i));
      vg.SetValue("ArcStart", drawings->ArcStartThousandths(i));
      vg.SetValue("ArcEnd", drawings->ArcEndThousandths(i));
      vg.SetValue("Radius", drawings->Radius(i));
      vg.SetValue("Aspect", drawings->AspectThousandths(i));
    }
  }
  std::string vectors_text = sf::TableToBytes(vg);
  sf::WriteCache(sf::kVectorCache, vectors_text);

  std::string marks_text = sf::MarksToBytes(*timeline_.object);
  sf::WriteCache(sf::kEventCache, marks_text);

  std::string tools_text = sf::ReadFileToString(sf::CachePath(sf::kToolCache));
  std::string history_text = sf::ReadFileToString(sf::CachePath(sf::kHistoryCache));
  auto size = [](const std::string& t) {
    if (t.size() > static_cast<size_t>(INT32_MAX)) {
      throw VelkinError(err::kOverflow, kSource, "The sequence is too large to be saved");
    }
    return static_cast<int32_t>(t.size());
  };
  Recordset header = sf::NewFileRecordset(size(tools_text), size(history_text), size(marks_text),
                                          size(channels_text), size(vectors_text), size(data));
  header.AddNew();
  header.SetValue("name", ToStored(file_type == FileTypeBAK ? Name : file_name));
  header.SetValue("title", ToStored(Title));
  header.SetValue("author", ToStored(Author));
  header.SetValue("avfile", ToStored(AVFile));
  header.SetValue("picture", ToStored(Picture));
  header.SetValue("toolconfig", std::move(tools_text));
  header.SetValue("toolhistory", std::move(history_text));
  header.SetValue("editcount", EditCount);
  header.SetValue("height", Height);
  header.SetValue("width", Width);
  header.SetValue("top", Top);
  header.SetValue("left", Left);
  header.SetValue("length", Length);
  header.SetValue("extensions", VelkinData3::Events::MaxSetting + 1);
  header.SetValue("events", std::move(marks_text));
  header.SetValue("channels", std::move(channels_text));
  header.SetValue("vectorgraphics", std::move(vectors_text));
  header.SetValue("data", std::move(data));
  header.SetValue("alternatemediafile", ToStored(AlternateMediaFile));
  header.SetValue("imagebrightness", ImageBrightness);
  header.SetValue("filemajorversion", major);
  header.SetValue("fileminorversion", minor);

  // Written beside the target and renamed over it, so the old file survives any failure.
  const fs::path target(file_name);
  const fs::path temp = velkin::app::TempPathBeside(target);
  try {
    header.Save(temp);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
  velkin::app::CommitTempFile(temp, target);
}

}  // namespace VelkinData3
