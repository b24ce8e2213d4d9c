/*
 * Fills a document from record sets along two paths. A classic sequence goes into a working event
 * table, sorted once by time for the snap points and once by address for the events and channels.
 * A channel import reads its nested tables into local objects, then swaps them into the document.
 * Both paths switch AutoRefresh off before touching the document, and refresh the bookmarks before
 * switching it on again.
 */
#include "vavoviruv/document/classic_import.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data_model/bookmark.h"
#include "data_model/channel_names.h"
#include "data_model/channels.h"
#include "data_model/draw_objects.h"
#include "data_model/events.h"
#include "data_model/file.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "data_model/timeline.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_types.h"

namespace vavoviruv::document {

namespace {

constexpr int32_t kOffCommand = 33;
constexpr int32_t kOff = 240;
constexpr int32_t kViewWidth = 705600;
// Both the list of required fields and the list of fields copied: a name added here becomes
// mandatory in the source too.
constexpr const char* kClassicFields[] = {"SampleNumber",   "Device",       "Channel",
                                          "Command",        "StartIntensity", "EndIntensity",
                                          "ShortInterval", "LongInterval"};

// A negative index from Add means no row was made, so the setters are skipped; callers get no sign
// of it.
void AddOffEvent(VelkinData3::Events& events, int32_t n, int32_t d, int32_t c, int32_t sample) {
  const int32_t i = events.Add(n, d, c, sample, false);
  if (i < 0) return;
  events.SetCommand(i, kOffCommand);
  events.SetStartIntensity(i, kOff);
  events.SetEndIntensity(i, kOff);
}

}  // namespace

void BuildClassicSequence(VelkinData3::File& file, VelkinData3::Recordset& classic,
                          int32_t media_length) {
  // Checked before the document is touched, so a record set of the wrong kind leaves it as it was.
  for (const char* field : kClassicFields) {
    if (!classic.FieldExists(field)) {
      throw velkin::VelkinError(velkin::err::kBadFileFormat, "Classic Import",
                                std::string("The file has no field ") + field +
                                    ": it is not a classic sequence");
    }
  }
  VelkinData3::Recordset events = modTypes::NewEventRecordset();
  for (classic.MoveFirst(); !classic.Eof(); classic.MoveNext()) {
    events.AddNew();
    for (const char* field : kClassicFields) events.SetValue(field, classic.GetLong(field));
    events.SetValue("Network", 1);
  }

  file.AutoRefresh = false;
  auto& timeline = *file.Timeline();
  events.SetSort("SampleNumber, Network, Device, Channel");
  // Ascending times let one running maximum drop repeats: samples 0, 50, 50, 120 give snap points
  // 0, 50 and 120. The 0 is added by hand, and times at or below it add nothing more.
  timeline.Add(0);
  int32_t last = 0;
  for (events.MoveFirst(); !events.Eof(); events.MoveNext()) {
    const int32_t sample = events.GetLong("SampleNumber");
    if (sample > last) {
      timeline.Add(sample);
      last = sample;
    }
  }
  file.EditCount = 0;
  file.Height = 32;
  file.Width = kViewWidth;
  file.Name = "";
  // The channel pass below depends on this order: an address split into two runs would be offered
  // to Channels twice.
  events.SetSort("Network, Device, Channel, SampleNumber");
  auto& table = *file.Events();
  table.BulkCreate(events);

  // Sorted by address, so each address's rows follow each other; the first row counts too.
  auto& channels = *file.Channels();
  int32_t prev_d = -1, prev_c = -1;
  for (int32_t i = 0; i <= table.GetBounds(); ++i) {
    const int32_t d = table.Device(i), c = table.Channel(i);
    // The network is left out of the comparison because each row was given network 1 above.
    if (d == prev_d && c == prev_c) continue;
    prev_d = d;
    prev_c = c;
    const int32_t r = channels.Add(table.Network(i), d, c,
                                   "ID " + std::to_string(d) + " CH " + std::to_string(c),
                                   channels.GetBounds() + 1);
    // A refused channel keeps its events but gets no colour or type.
    if (r < 0) continue;
    channels.SetColor(r, kClassicChannelColour);
    channels.SetDeviceType(r, 1);
  }

  const int32_t last_snap = timeline.SampleNumber(timeline.GetBounds());
  // With the last event at 1200, media of 1000 gives length 1200 and no extra snap point; media of
  // 1500 gives 1500, added as the final one.
  file.Length = media_length < last_snap ? last_snap : media_length;
  if (last_snap < file.Length) timeline.Add(file.Length);
  for (int32_t sample : {file.Length, 0}) {
    for (int32_t row = 1; row <= channels.GetBounds(); ++row) {
      AddOffEvent(table, channels.Network(row), channels.Device(row), channels.Channel(row),
                  sample);
    }
  }
  file.Bookmark()->Refresh(channels, table);
  file.AutoRefresh = true;
}

std::string ClassicSummary(const VelkinData3::File& file) {
  // GetBounds is the last index, so events and snap points need one added: a last event row of 11
  // reads as 12 events, off events included. Channels are counted from row 1, so theirs is already
  // the count.
  return "Imported " + std::to_string(file.Events()->GetBounds() + 1) + " events; " +
         std::to_string(file.Timeline()->GetBounds() + 1) + " snap points; " +
         std::to_string(file.Channels()->GetBounds()) + " channels.";
}

int32_t ImportChannelsFromRecordset(VelkinData3::File& file, VelkinData3::Recordset& layout) {
  namespace sf = VelkinData3::modSequenceFile;
  layout.MoveFirst();
  if (layout.Eof()) {
    throw velkin::VelkinError(velkin::err::kBadFileFormat, "Import Channels",
                              "The file holds no sequence layout");
  }
  // The nested tables are read from memory: no cache file is written or shared.
  VelkinData3::Recordset table = sf::BytesToTable(layout.GetString("channels"));
  const std::string drawings_text =
      layout.FieldExists("vectorgraphics") ? layout.GetString("vectorgraphics") : std::string();
  const std::string picture = sf::GetText(layout, "picture");

  struct Address {
    int32_t n, d, c;
    bool added;
  };
  std::vector<Address> records;
  auto channels = std::make_shared<VelkinData3::Channels>();
  std::unordered_map<std::string, int32_t> suffixes;
  int32_t renamed = 0;
  for (table.MoveFirst(); !table.Eof(); table.MoveNext()) {
    Address a{table.GetLong("com"), table.GetLong("DeviceID"), table.GetLong("Channel"), false};
    const std::string name = table.IsNull("Name") ? std::string() : sf::GetText(table, "Name");
    // A refusal can come from the address or from the name, and Find tells which: a second "Tree"
    // on a free address is renamed, while a repeated address stays in the records with added
    // false.
    int32_t r = channels->Add(a.n, a.d, a.c, name, channels->GetBounds() + 1);
    if (r < 0 && channels->Find(a.n, a.d, a.c) < 0) {
      // The address is free, so the name is taken: the channel stays, under a name of its own.
      r = channels->Add(a.n, a.d, a.c, VelkinData3::UniqueChannelName(*channels, name, &suffixes),
                        channels->GetBounds() + 1);
      if (r >= 0) ++renamed;
    }
    if (r >= 0) {
      a.added = true;
      channels->SetDeviceType(r, table.GetLong("DeviceType"));
      channels->SetColor(r, table.GetLong("Color"));
      for (int32_t s = 0; s < VelkinData3::Channels::kSettingCount; ++s) {
        const std::string field = std::to_string(s);
        if (table.FieldExists(field)) channels->SetSetting(r, s, table.GetLong(field));
      }
    }
    // Refused channels are recorded too, because drawings refer to channel records by position.
    records.push_back(a);
  }

  auto drawings = std::make_shared<VelkinData3::DrawObjects>();
  if (!drawings_text.empty()) {
    VelkinData3::Recordset vg = sf::BytesToTable(drawings_text);
    const bool arc_start = vg.FieldExists("arcstart"), arc_end = vg.FieldExists("arcend");
    const bool radius = vg.FieldExists("radius"), aspect = vg.FieldExists("aspect");
    for (vg.MoveFirst(); !vg.Eof(); vg.MoveNext()) {
      // A zero-based position among the channel records: 3 means the fourth.
      const int32_t row = vg.GetLong("channel");
      if (row < 0 || static_cast<size_t>(row) >= records.size() || !records[row].added) continue;
      const Address& a = records[row];
      const int32_t d = drawings->Add(a.n, a.d, a.c);
      if (d < 0) continue;
      drawings->SetX1(d, vg.GetLong("x1"));
      drawings->SetX2(d, vg.GetLong("x2"));
      drawings->SetY1(d, vg.GetLong("y1"));
      drawings->SetY2(d, vg.GetLong("y2"));
      drawings->SetStyle(d, vg.GetLong("style"));
      // Stored as thousandths: the same values the sequence file keeps.
      if (arc_start) drawings->SetArcStartThousandths(d, vg.GetLong("arcstart"));
      if (arc_end) drawings->SetArcEndThousandths(d, vg.GetLong("arcend"));
      if (radius) drawings->SetRadius(d, vg.GetLong("radius"));
      if (aspect) drawings->SetAspectThousandths(d, vg.GetLong("aspect"));
    }
  }

  // Everything read: only now does the document change.
  file.AutoRefresh = false;
  file.Picture = picture;
  file.SetChannels(channels);
  file.SetDrawObjects(drawings);
  auto& events = *file.Events();
  for (const Address& a : records) {
    AddOffEvent(events, a.n, a.d, a.c, -1);
    AddOffEvent(events, a.n, a.d, a.c, file.Length);
  }
  file.Bookmark()->Refresh(*file.Channels(), events);
  file.AutoRefresh = true;
  return renamed;
}

}  // namespace vavoviruv::document
