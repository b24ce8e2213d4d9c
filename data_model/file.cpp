#include "data_model/file.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/event_command.h"
#include "data_model/mod_compose.h"
#include "data_model/mod_decompose.h"
#include "data_model/mod_ramp_calc.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"
#include "platform/base/large_block.h"
#include "platform/base/velkin_error.h"

namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;
namespace fs = std::filesystem;
namespace sf = modSequenceFile;

namespace {
constexpr char kSource[] = "VelkinData3.File";

// One record per event as stored in a backup (RecordsToBytes' layout): rate bytes only for
// fades. Written straight into the bytes, with no list of records in between.
// `ready` hears, a stretch at a time, how many leading bytes are complete; the block never moves.
std::string EventsToBackupBytes(const Events& events,
                                const std::function<void(const char*, size_t)>& ready) {
  const auto count = static_cast<size_t>(events.GetBounds() + 1);
  // Each record is appended to the reserve, which then never moves: resizing first would
  // zero-fill every byte only for it to be written over.
  std::string bytes;
  velkin::memory::ReserveLarge(bytes, count * EventRecord::kSize);
  const int32_t bound = events.GetBounds();
  EventRecord next = events.Record(0);
  constexpr int32_t kStretch = 32768;  // records between reports
  // A channel's fades mostly repeat one length: its rate bytes are worked out once.
  int32_t last_length = 0, last_short = 0, last_long = 0;
  bool have_last = false;
  for (int32_t i = 0; i <= bound; ++i) {
    if (i % kStretch == 0 && i > 0) ready(bytes.data(), bytes.size());
    EventRecord r = next;
    if (i < bound) next = events.Record(i + 1);
    r.ShortInterval = r.LongInterval = 0;
    if (r.Command == EventCommand::kFade) {
      // Events.EventLength, from the rows already read.
      const bool same_channel = i < bound && next.Network == r.Network &&
                                next.Device == r.Device && next.Channel == r.Channel;
      const int32_t length = same_channel ? next.SampleNumber - r.SampleNumber : 1;
      if (!have_last || length != last_length) {
        modRampCalc::LengthToIntervals(length, last_short, last_long);
        last_length = length;
        have_last = true;
      }
      r.ShortInterval = last_short;
      r.LongInterval = last_long;
    }
    uint8_t record[EventRecord::kSize];
    r.WriteTo(record);
    bytes.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  ready(bytes.data(), bytes.size());
  return bytes;
}

// The header row's "data" cell, in place.
std::string_view DataCell(const Recordset& header) {
  const RecordValue& cell = header.Cell(0, static_cast<size_t>(header.FieldIndex("data")));
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  return {};
}

// Where the file of `header` has its data cell's bytes, when they come as a piece of their own
// (as long data does); 0 when not.
uint64_t DataOffset(const Recordset& header) {
  struct Finder : adtg::AdtgWriter::Sink {
    std::string_view data;
    uint64_t at = 0, found = 0;
    void Begin(uint64_t) override {}
    void Put(std::span<const uint8_t> piece) override {
      if (found == 0 && !data.empty() && reinterpret_cast<const char*>(piece.data()) == data.data() &&
          piece.size() == data.size()) {
        found = at;
      }
      at += piece.size();
    }
  } finder;
  finder.data = DataCell(header);
  adtg::AdtgWriter::Write(header, finder);
  return finder.found;
}

// Writes the file of `header` into `out`, each piece at its place, except the data cell's bytes
// when `streamed` (the very block in the cell) already lies at `data_at`, written there while
// it was compiled. Whatever else the temporary held is overwritten or cut off, so the file is
// the same as one written whole.
void WriteAround(const Recordset& header, velkin::app::FileReplacer& out, uint64_t data_at,
                 std::string_view streamed, const fs::path& target) {
  struct Placed : adtg::AdtgWriter::Sink {
    velkin::app::FileReplacer& out;
    uint64_t data_at;
    std::string_view in_place;
    uint64_t at = 0;
    Placed(velkin::app::FileReplacer& o, uint64_t d, std::string_view s)
        : out(o), data_at(d), in_place(s) {}
    void Begin(uint64_t) override {}
    void Put(std::span<const uint8_t> piece) override {
      const bool written = data_at != 0 && at == data_at && !in_place.empty() &&
                           reinterpret_cast<const char*>(piece.data()) == in_place.data() &&
                           piece.size() == in_place.size();
      if (!written) out.WriteAt(at, piece);
      at += piece.size();
    }
  } sink(out, data_at, DataCell(header).data() == streamed.data() ? streamed : std::string_view{});
  try {
    adtg::AdtgWriter::Write(header, sink);
  } catch (const std::bad_alloc&) {
    throw VelkinError(err::kOutOfMemory, kSource, "Out of memory saving " + target.string());
  }
  // Only the data written while compiling can lie past the end.
  if (data_at != 0 && data_at + streamed.size() > sink.at) out.Resize(sink.at);
}

using InPlace = std::vector<std::span<const uint8_t>>;

// The header row's long fields, left in the file's bytes when it is read.
constexpr std::string_view kLongFields[] = {"toolconfig", "toolhistory",    "events",
                                            "channels",   "vectorgraphics", "data"};

// Opens the file's table as Recordset::Open does, errors alike, but with the long fields of the
// first row left in `file` (their bytes in `in_place`) instead of copied: the compiled data is
// most of a large file.
void OpenSequenceTable(const fs::path& path, velkin::app::FileBytes& file, Recordset& rs,
                       InPlace& in_place) {
  adtg::AdtgTable table;
  try {
    file = velkin::app::ReadWholeFile(path);
    table = adtg::AdtgReader::Read(file.bytes(), kLongFields);
  } catch (const std::bad_alloc&) {
    throw VelkinError(err::kOutOfMemory, "VelkinData3.Recordset",
                      "Out of memory opening " + path.string());
  } catch (const VelkinError& e) {
    if (e.description().find(path.string()) != std::string::npos) throw;
    throw VelkinError(e.number(), e.source(), path.string() + ": " + e.description());
  }
  if (!table.in_place.empty()) in_place = std::move(table.in_place.front());
  rs.Assign(std::move(table.fields), std::move(table.rows));
}

// A long field of the header row read in place: those are tens of megabytes. Values that are
// not stored as text are converted into `owned`.
std::string_view LongText(const Recordset& rs, const InPlace& in_place, const char* field,
                          std::deque<std::string>& owned, bool optional = false) {
  const int32_t c = rs.FieldIndex(field);
  if (c >= 0) {
    if (static_cast<size_t>(c) < in_place.size() && !in_place[static_cast<size_t>(c)].empty()) {
      const auto bytes = in_place[static_cast<size_t>(c)];
      return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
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
  // The file's bytes, which hold the long fields (released last).
  velkin::app::FileBytes file;
  InPlace in_place;
  std::string name, title, author, avfile, picture, alternate;
  int32_t editcount = 0, height = 0, width = 0, top = 0, left = 0, length = 0;
  int32_t image_brightness = 100;
  std::optional<double> version;
  std::shared_ptr<VelkinData3::Timeline> timeline;
  std::shared_ptr<VelkinData3::Channels> channels;
  std::shared_ptr<VelkinData3::DrawObjects> draw_objects;
  std::shared_ptr<VelkinData3::Events> events;
  Events::RowLayout layout;  // the events' rows, for the bookmark
  std::vector<sf::ToolRow> tools, history;
  std::vector<double> decompose_progress;
  int32_t renamed_channels = 0;
  // The file's one row, which holds the long fields written out as the cache files.
  Recordset header;
  std::deque<std::string> owned;
  std::string_view marks_text, channels_text, data_text, tools_text, history_text, vectors_text;
  // Writes the data caches from a thread of its own while the events are built; they are put
  // in place only once the whole file has been read.
  std::optional<sf::CacheWriter> data_cache;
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
  if (AutoRefresh) {
    RefreshBookmark();
  } else {
    bookmark_current_ = false;
  }
}

void File::RefreshBookmark() {
  bookmark_current_ = false;  // until the refresh is complete
  bookmark_->Refresh(*channels_.object, *events_.object);
  bookmark_current_ = true;
}

void File::UpdateBookmark() {
  if (!bookmark_current_) RefreshBookmark();
}

void File::UpdateBookmark(const Events::RowLayout& layout) {
  if (bookmark_current_) return;
  bookmark_->Refresh(*channels_.object, *events_.object, layout);
  bookmark_current_ = true;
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
  bookmark_current_ = false;
}
void File::SetTimeline(std::shared_ptr<VelkinData3::Timeline> value) {
  if (!value) RefuseNone("Timeline");
  Listen(timeline_, std::move(value), false);
}
void File::SetChannels(std::shared_ptr<VelkinData3::Channels> value) {
  if (!value) RefuseNone("Channels");
  Listen(channels_, std::move(value), true);
  bookmark_current_ = false;
}
void File::SetDrawObjects(std::shared_ptr<VelkinData3::DrawObjects> value) {
  Listen(draw_objects_, std::move(value), false);
}
void File::SetEvents(std::shared_ptr<VelkinData3::Events> value) {
  if (!value) RefuseNone("Events");
  Listen(events_, std::move(value), true);
  bookmark_current_ = false;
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
  copy->renamed_channels_ = renamed_channels_;
  copy->RefreshBookmark();
  return copy;
}

// ---- Compose ----

std::string File::ComposeData(bool data_cache_too, velkin::app::FileReplacer* also,
                              uint64_t also_at) {
  modCompose::Hooks hooks{[this](const std::string& s) { RaiseStatus(s); },
                          [this](double v) { RaiseProgress(v); }};
  // A plain compile wants only the file, written as it is made. Save wants the bytes too, and
  // the same bytes as the data cache: the caches are written from a thread of their own while
  // the compile runs. Either way the files are put in place once the compile is complete.
  std::string bytes;
  std::optional<velkin::app::FileReplacer> composed;
  std::optional<sf::CacheWriter> caches;
  modCompose::RecordSink sink;
  // Either way the bytes are kept too, for the handlers of ComposeComplete.
  sink.begin = [&](size_t max_bytes) { bytes.reserve(max_bytes); };
  if (!data_cache_too) {
    composed.emplace(sf::CachePath(sf::kComposedFile), velkin::app::Durability::kCache);
    sink.put = [&](std::string_view piece) {
      composed->Write(piece);
      bytes.append(piece);
    };
  } else {
    caches.emplace(std::initializer_list<std::string_view>{sf::kComposedFile, sf::kDataCache},
                   also, also_at);
    // Pages of the reserve that no record reaches are never touched.
    sink.put = [&](std::string_view piece) {
      if (bytes.size() + piece.size() > bytes.capacity()) caches->Drain();  // the block moves
      bytes.append(piece);
      caches->Ready(bytes.data(), bytes.size());
    };
  }
  const modCompose::Compiled compiled =
      modCompose::CompileEvents(*channels_.object, *events_.object, Length, hooks, sink);
  RaiseStatus("Completing Compilation");
  RaiseProgress(0);
  if (composed) {
    composed->Commit();
  } else {
    caches->Commit(bytes);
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
  RefreshBookmark();
  RaiseComposeComplete(bytes);
  return bytes;
}

void File::Compose() { ComposeData(false); }

void File::RaiseComposeComplete(std::string_view data) {
  struct Clear {
    std::string_view& data;
    ~Clear() { data = {}; }
  } clear{composed_data_};
  composed_data_ = data;
  ComposeComplete.Raise();
}

// ---- Load ----

void File::ReadSequence(const std::string& file_name, FileType file_type, LoadedSequence& s) const {
  Recordset& rs = s.header;
  OpenSequenceTable(fs::path(file_name), s.file, rs, s.in_place);
  rs.MoveFirst();
  if (rs.Eof()) throw VelkinError(err::kBadFileFormat, kSource, "The file holds no sequence");
  const int32_t extensions = rs.GetLong("extensions");

  sf::SequenceHeader header = sf::ReadHeader(rs);
  s.name = file_type == FileTypeBAK ? std::move(header.name) : file_name;
  s.title = std::move(header.title);
  s.author = std::move(header.author);
  s.avfile = std::move(header.avfile);
  s.picture = std::move(header.picture);
  s.version = header.version;
  s.editcount = header.editcount;
  s.height = header.height;
  s.width = header.width;
  s.top = header.top;
  s.left = header.left;
  s.length = header.length;
  s.alternate = std::move(header.alternate);
  s.image_brightness = header.image_brightness;

  s.marks_text = LongText(rs, s.in_place, "events", s.owned);
  s.channels_text = LongText(rs, s.in_place, "channels", s.owned);
  s.data_text = LongText(rs, s.in_place, "data", s.owned);
  s.tools_text = LongText(rs, s.in_place, "toolconfig", s.owned);
  s.history_text = LongText(rs, s.in_place, "toolhistory", s.owned);
  s.vectors_text = LongText(rs, s.in_place, "vectorgraphics", s.owned, true);
  try {
    if (file_type != FileTypeBAK) {
      s.data_cache.emplace(std::initializer_list<std::string_view>{sf::kDataCache, sf::kComposedFile});
    } else {
      s.data_cache.emplace(std::initializer_list<std::string_view>{sf::kDataCache});
    }
    s.data_cache->Ready(s.data_text.data(), s.data_text.size());
  } catch (const VelkinError&) {
    s.data_cache.reset();  // written after reading, which then says what went wrong
  }

  s.timeline = std::make_shared<VelkinData3::Timeline>();
  s.timeline->Load(sf::BytesToMarks(s.marks_text));

  s.channels = std::make_shared<VelkinData3::Channels>();
  const std::vector<sf::StoredAddress> stored =
      sf::TableToChannels(sf::BytesToTable(s.channels_text), *s.channels, &s.renamed_channels);

  if (file_type != FileTypeFastQVS) {
    s.draw_objects = std::make_shared<VelkinData3::DrawObjects>();
    if (!s.vectors_text.empty()) {
      sf::TableToDrawings(sf::BytesToTable(s.vectors_text), stored, *s.channels,
                          *s.draw_objects);
    }
    s.tools = sf::BytesToToolRows(s.tools_text);
    s.history = sf::BytesToToolRows(s.history_text);
  }

  s.events = std::make_shared<VelkinData3::Events>();
  const size_t record_size = sf::RecordSize(s.data_text, extensions);
  if (file_type == FileTypeBAK) {
    s.events->BulkCreate(sf::BytesToRecords(s.data_text, extensions));
  } else if (file_type == FileTypeQVS) {
    const auto progress = [&s](double v) { s.decompose_progress.push_back(v); };
    if (!modDecompose::CompiledToTable(s.data_text, record_size, *s.events, progress, &s.layout)) {
      s.decompose_progress.clear();
      s.events->BulkCreate(modDecompose::CompiledToEvents(s.data_text, record_size, progress));
    }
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
  renamed_channels_ = s.renamed_channels;
  Listen(channels_, s.channels, true);
  Listen(draw_objects_, s.draw_objects, false);
  Listen(events_, s.events, true);
  Listen(timeline_, s.timeline, false);
  if (file_type == FileTypeBAK) AutoRefresh = true;  // backup restore always ends with it on
  bookmark_current_ = false;
  if (AutoRefresh) {
    bookmark_->Refresh(*channels_.object, *events_.object, s.layout);
    bookmark_current_ = true;
  }

  RaiseStatus("Opening Table: Timeline");
  RaiseStatus("Opening Table: Channels");
  if (file_type != FileTypeFastQVS) {
    RaiseStatus("Opening Table: Vector Graphics");
    RaiseStatus("Opening Table: Tool Settings");
    for (sf::ToolRow& t : s.tools) ToolInitialize.Raise(t.command, t.start, t.end, t.parameters);
    RaiseStatus("Opening Table: History");
    for (sf::ToolRow& t : s.history) {
      HistoryInitialize.Raise(t.command, t.start, t.end, t.parameters);
    }
  }
  RaiseStatus("Opening Table: Events");
  if (file_type != FileTypeBAK) {
    RaiseComposeComplete(s.data_text);
    if (file_type == FileTypeQVS) {
      RaiseStatus("Decompiling Data For Editing");
      for (const double v : s.decompose_progress) RaiseProgress(v);
    }
  }
}

bool File::Load(const std::string& file_name, FileType file_type, std::vector<uint8_t>* compiled,
                const std::function<bool(double version)>& accept) {
  RaiseStatus("Opening File: " + file_name);
  auto loaded = std::make_unique<LoadedSequence>();
  LoadedSequence& s = *loaded;
  try {
    ReadSequence(file_name, file_type, s);
    // Refused, the data cache's writer is dropped uncommitted: no cache file changes.
    if (accept && !accept(s.version.value_or(Version))) return false;
    sf::WriteCache(sf::kEventCache, s.marks_text);
    sf::WriteCache(sf::kChannelCache, s.channels_text);
    if (file_type != FileTypeFastQVS) {
      sf::WriteCache(sf::kToolCache, s.tools_text);
      sf::WriteCache(sf::kHistoryCache, s.history_text);
      if (!s.vectors_text.empty()) sf::WriteCache(sf::kVectorCache, s.vectors_text);
    }
    // "composed.tmp" last: the playback data changes only once everything else is written.
    if (s.data_cache) {
      s.data_cache->Commit(s.data_text);
    } else if (file_type != FileTypeBAK) {
      sf::WriteCaches({sf::kDataCache, sf::kComposedFile}, s.data_text);
    } else {
      sf::WriteCache(sf::kDataCache, s.data_text);
    }
  } catch (const VelkinError& e) {
    throw VelkinError(e.number(), kSource,
                      "Cannot open the sequence " + file_name + ": " + e.description());
  }
  if (compiled) {
    compiled->clear();
    if (file_type != FileTypeBAK) compiled->assign(s.data_text.begin(), s.data_text.end());
  }
  CommitSequence(s, file_type);
  return true;
}

// ---- Save ----

void File::Save(const std::string& file_name, FileType file_type) {
  int32_t major = 0, minor = 0;
  sf::SplitVersion(Version, major, minor);  // refused before anything is written
  const std::string text =
      file_type == FileTypeBAK ? std::string("Backing Up Workspace") : "Saving File " + file_name;

  auto channels_bytes = [&] {
    return sf::TableToBytes(sf::ChannelsToTable(*channels_.object, *events_.object));
  };
  auto vectors_bytes = [&] {
    return sf::TableToBytes(draw_objects_.object
                                ? sf::DrawingsToTable(*draw_objects_.object, *channels_.object)
                                : sf::NewVectorRecordset());
  };
  auto header_fields = [&] {
    sf::SequenceHeader h;
    h.name = file_type == FileTypeBAK ? Name : file_name;
    h.title = Title;
    h.author = Author;
    h.avfile = AVFile;
    h.picture = Picture;
    h.alternate = AlternateMediaFile;
    h.editcount = EditCount;
    h.height = Height;
    h.width = Width;
    h.top = Top;
    h.left = Left;
    h.length = Length;
    h.image_brightness = ImageBrightness;
    return h;
  };
  sf::CheckTexts(header_fields(), *channels_.object);  // refused before anything is written
  RaiseStatus(text);

  // Written beside the target and renamed over it, so the old file survives any failure. The
  // file is begun first: its data cell's bytes go into it as they are made, at the place the
  // file as it stands now gives them, and the rest is written around them once they are
  // complete (over them, if that place moved meanwhile).
  const fs::path target(file_name);
  velkin::app::FileReplacer out(target);
  uint64_t data_at = 0;
  // Finding the place costs a second making of the tables, the channel table above all, so
  // only a show whose data outweighs its channel table is written this way.
  constexpr int64_t kEventsPerChannel = 16;
  if (int64_t{events_.object->GetBounds()} + 1 >=
      kEventsPerChannel * (int64_t{channels_.object->GetBounds()} + 1)) {
    std::string tools[2];
    int tool = 0;
    for (const char* tool_cache : {sf::kToolCache, sf::kHistoryCache}) {
      const fs::path path = sf::CachePath(tool_cache);
      tools[tool++] = sf::FileExists(path) ? sf::ReadFileToString(path)
                                           : sf::TableToBytes(sf::NewToolRecordset());
    }
    data_at = DataOffset(sf::HeaderToTable(
        header_fields(), major, minor,
        {std::move(tools[0]), std::move(tools[1]), sf::MarksToBytes(*timeline_.object),
         channels_bytes(), vectors_bytes(), std::string(1 << 20, '\0')}));
  }
  velkin::app::FileReplacer* also = data_at != 0 ? &out : nullptr;
  std::string data;
  // A backup's data cache is written from a thread of its own, with the file's data cell.
  std::optional<sf::CacheWriter> data_cache;
  if (file_type == FileTypeBAK) {
    data_cache.emplace(std::initializer_list<std::string_view>{sf::kDataCache}, also, data_at);
    data = EventsToBackupBytes(*events_.object,
                               [&](const char* bytes, size_t size) { data_cache->Ready(bytes, size); });
  } else {
    data = ComposeData(true, also, data_at);
    if (unplayable_events_ > 0) UnplayableEventsFound.Raise(unplayable_events_, unplayable_channels_);
  }
  RaiseStatus(text);

  // The editor writes its tool tables before saving; other hosts leave them out.
  for (const char* tool_cache : {sf::kToolCache, sf::kHistoryCache}) {
    if (!sf::FileExists(sf::CachePath(tool_cache))) {
      sf::WriteCache(tool_cache, sf::TableToBytes(sf::NewToolRecordset()));
    }
  }

  std::string channels_text = channels_bytes();
  sf::WriteCache(sf::kChannelCache, channels_text);

  std::string vectors_text = vectors_bytes();
  sf::WriteCache(sf::kVectorCache, vectors_text);

  std::string marks_text = sf::MarksToBytes(*timeline_.object);
  sf::WriteCache(sf::kEventCache, marks_text);

  const std::string_view streamed = data;  // the block stays the same through the moves
  Recordset header = sf::HeaderToTable(
      header_fields(), major, minor,
      {sf::ReadFileToString(sf::CachePath(sf::kToolCache)),
       sf::ReadFileToString(sf::CachePath(sf::kHistoryCache)), std::move(marks_text),
       std::move(channels_text), std::move(vectors_text), std::move(data)});

  if (data_cache) data_cache->Wait();  // the file is written by one thread at a time
  WriteAround(header, out, data_at, streamed, target);
  out.Finish();
  // The backup's cache goes in place just before the file.
  if (data_cache) data_cache->Commit(DataCell(header));
  out.Commit();
}

}  // namespace VelkinData3
