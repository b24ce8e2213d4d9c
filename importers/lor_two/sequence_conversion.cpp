#include "importers/lor_two/sequence_conversion.h"

#include <algorithm>

#include "data_model/device_type.h"
#include "data_model/file.h"
#include "importers/lor_two/lor_two_conversions.h"
#include "importers/shared/channel_addresses.h"
#include "importers/shared/channel_names.h"
#include "importers/shared/intensity.h"
#include "importers/shared/try_step.h"
#include "importers/shared/xml_values.h"
#include "importers/shared/xml_walk.h"
#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace LorTwoIntake {
namespace imp = velkin::importers;
using imp::TryStep;

namespace {
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kStandardDeviceType = VelkinData3::DeviceType::kGenericLor1;
constexpr int32_t kSortSetting = 255;
constexpr int32_t kOpeningSample = -1;
// An effect gives at most a start and an end, and the channel an opening and a closing event;
// the room asked for is bounded, as effects that give nothing take none.
constexpr size_t kMostReserved = size_t{1} << 20;
size_t EventsToReserve(size_t effects) { return std::min(2 * effects + 2, kMostReserved); }

void SetOff(imp::StagedEvents::Event& e, int32_t command) {
  e.Command = command;
  e.StartIntensity = imp::kOff;
  e.EndIntensity = imp::kOff;
}

}  // namespace

SequenceConversion::SequenceConversion(VelkinData3::File& file, Messenger messenger)
    : file_(file),
      channels_(*file.Channels()),
      messenger_(std::move(messenger)),
      staged_(*file.Events(), *file.Timeline()) {}

SequenceConversion::ChannelElements SequenceConversion::FindChannelElements(
    pugi::xml_node document, pugi::xml_node channels) {
  ChannelElements found;
  // Where the walk is, by depth below the document: pugixml compares nodes out of line, and this
  // walk passes every node of the file.
  bool list_seen = false, in_list = false;  // `channels` reached, and not yet left
  int depth = 1, list_depth = 0;
  int nested_depth = 0;  // of the outermost channels list nested in `channels` being walked
  // The definitions whose subtrees the walk is in: their depths and numbers.
  std::vector<std::pair<int, size_t>> open;
  // The node visited last is an effect without children that joined a run, so its next
  // sibling, when an effect, extends the run.
  bool run_goes_on = false, follows_run = false;
  // Document order without recursion, as the other walks (xml_walk.h).
  pugi::xml_node node = document.first_child();
  while (node) {
    run_goes_on = false;
    if (node.type() == pugi::node_element) {
      const char* const name = node.name();
      if (!list_seen && node == channels) {
        list_seen = in_list = true;
        list_depth = depth;
      } else if (imp::NameIs(name, "channel")) {
        ++found.count;
        if (in_list && nested_depth == 0) {
          open.emplace_back(depth, found.definitions.size());
          found.definitions.push_back(node);
          found.effect_ranges.emplace_back(found.effect_runs.size(), found.effect_runs.size());
        }
      } else if (!open.empty() && imp::NameIs(name, "effect")) {
        if (follows_run) {
          ++found.effect_runs.back().count;
        } else {
          found.effect_runs.push_back({node, 1});
        }
        run_goes_on = true;
      } else if (in_list && nested_depth == 0 && imp::NameIs(name, "channels")) {
        nested_depth = depth;
      }
    }
    follows_run = false;
    if (const pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    // Leave the node, and every ancestor it ends.
    for (;;) {
      if (!open.empty() && open.back().first == depth) {
        found.effect_ranges[open.back().second].second = found.effect_runs.size();
        open.pop_back();
      }
      if (depth == nested_depth) nested_depth = 0;
      if (in_list && depth == list_depth) in_list = false;
      if (const pugi::xml_node next = node.next_sibling()) {
        follows_run = run_goes_on;
        node = next;
        break;
      }
      run_goes_on = false;  // only the node itself, not an ancestor, can be followed by a run
      node = node.parent();
      if (--depth == 0) {
        node = pugi::xml_node();
        break;
      }
    }
  }
  return found;
}

void SequenceConversion::Read(pugi::xml_node sequence, const ChannelElements& elements,
                              pugi::xml_node tracks) {
  channel_elements_ = static_cast<double>(elements.count);
  messenger_("Status", std::string("Reading File Information"));
  messenger_("Progress", int16_t{0});
  ReadHeader(sequence);

  const std::vector<pugi::xml_node>& definitions = elements.definitions;
  // Every definition makes at most one row: the table grows once instead of row by row.
  channels_.Reserve(channels_.GetBounds() + 1 + static_cast<int32_t>(definitions.size()));
  size_t events = 0;
  for (size_t p = 0; p < definitions.size(); ++p) {
    events += EventsToReserve(elements.EffectCount(p));
  }
  staged_.Reserve(definitions.size(), events);
  saved_index_rows_.reserve(definitions.size());
  for (size_t p = 0; p < definitions.size(); ++p) ReadDefinition(elements, p);
  // The track order names rows by saved index and needs no event.
  ReadTrackOrder(tracks);
}

void SequenceConversion::Finish() {
  staged_.Commit();

  // The sequence ends at its last snap point.
  const auto timeline = file_.Timeline();
  file_.Length = timeline->GetBounds() >= 0 ? timeline->SampleNumber(timeline->GetBounds()) : 0;

  messenger_("Status", std::string("Sorting Channels"));
  messenger_("Progress", int16_t{0});
  SortChannels();
  for (int32_t r = 1; r <= channels_.GetBounds(); ++r) channels_.SetSetting(r, kSortSetting, 0);

  messenger_("Status", std::string("Bookmarking"));
  messenger_("Progress", int16_t{0});
  file_.AutoRefresh = true;
  file_.Bookmark()->Refresh(channels_, *file_.Events());
}

void SequenceConversion::ReadHeader(pugi::xml_node sequence) {
  TryStep([&] {
    if (imp::HasAttribute(sequence, "musicFilename")) {
      file_.AVFile = imp::AttributeText(sequence, "musicFilename");
    }
  });
  TryStep([&] {
    if (imp::HasAttribute(sequence, "musicTitle") && imp::HasAttribute(sequence, "musicAlbum")) {
      file_.Title = imp::AttributeText(sequence, "musicTitle") + " - " +
                    imp::AttributeText(sequence, "musicAlbum");
    } else if (imp::HasAttribute(sequence, "musicTitle")) {
      file_.Title = imp::AttributeText(sequence, "musicTitle");
    }
  });
}

SequenceConversion::DefinitionAttributes::DefinitionAttributes(pugi::xml_node definition) {
  for (pugi::xml_attribute a = definition.first_attribute(); a; a = a.next_attribute()) {
    const char* const name = a.name();
    const char** slot = nullptr;
    if (imp::NameIs(name, "centiseconds")) {
      slot = &centiseconds;
    } else if (imp::NameIs(name, "name")) {
      slot = &this->name;
    } else if (imp::NameIs(name, "color")) {
      slot = &color;
    } else if (imp::NameIs(name, "unit")) {
      slot = &unit;
    } else if (imp::NameIs(name, "circuit")) {
      slot = &circuit;
    } else if (imp::NameIs(name, "savedIndex")) {
      slot = &saved_index;
    }
    if (slot && !*slot) *slot = a.value();
  }
}

namespace {
// An attribute's text as a signed 32-bit number, as AttributeLong reads it.
int32_t ToLong(const char* text) { return velkin::vb::CLng(imp::ParseDecimal(text)); }
}  // namespace

void SequenceConversion::ReadDefinition(const ChannelElements& elements, size_t p) {
  const pugi::xml_node definition = elements.definitions[p];
  const auto position = static_cast<int32_t>(p);
  ++i_;
  name_.clear();
  const DefinitionAttributes attributes(definition);
  TryStep([&] {
    if (attributes.centiseconds) length_ = ToLong(attributes.centiseconds);
  });
  TryStep([&] {
    if (attributes.name) name_ = attributes.name;
    name_ = imp::UniqueChannelName(channels_, name_, &name_suffixes_);
  });
  TryStep([&] { colour_ = attributes.color ? ToLong(attributes.color) : kWhite; });
  PlaceAddress(attributes);

  int32_t row = -1;
  TryStep([&] {
    row = channels_.Add(imp::kImportNetwork, device_, channel_, name_, channels_.GetBounds() + 1);
  });
  if (row > -1) {
    channels_.SetColor(row, colour_);
    channels_.SetDeviceType(row, kStandardDeviceType);
    // Its settings are 0 already: a row added at the end starts with every setting 0.
    // Track entries name a definition by its saved index: its own when it has one, else its
    // position in the list.
    int32_t saved_index = position;
    TryStep([&] {
      if (attributes.saved_index) saved_index = ToLong(attributes.saved_index);
    });
    saved_index_rows_.emplace_back(saved_index, row);

    previous_ = Triple{};
    const int32_t device = channels_.Device(row);
    const int32_t channel = channels_.Channel(row);
    staged_.Reserve(imp::kImportNetwork, device, channel, EventsToReserve(elements.EffectCount(p)));
    elements.ForEachEffect(p, [&](pugi::xml_node effect) { ReadEffect(effect, device, channel); });

    TryStep([&] {
      if (auto* e = staged_.Add(imp::kImportNetwork, device, channel, kOpeningSample, false)) {
        SetOff(*e, kCommandSetIntensity);
      }
    });
    TryStep([&] {
      if (length_ && *length_ >= 0) {
        const int32_t s = CentisecondsToSamples(*length_);
        if (auto* e = staged_.Add(imp::kImportNetwork, device, channel, s, false)) {
          SetOff(*e, kCommandSetIntensity);
          staged_.AddSnapPoint(s);
        }
      }
    });
  }
  // A refused definition (no free address left) gets neither effects nor off-events: they would
  // land on an address no channel shows.
  length_.reset();
  Progress(i_, 100);
}

void SequenceConversion::PlaceAddress(const DefinitionAttributes& attributes) {
  bool explicit_address = false;
  int32_t unit = 0, circuit = 0;
  // An unreadable unit or circuit counts as missing: the channel then gets a free address
  // instead of the previous channel's.
  TryStep([&] {
    if (attributes.unit && attributes.circuit) {
      unit = ToLong(attributes.unit);
      circuit = ToLong(attributes.circuit);
      explicit_address = true;
    }
  });
  if (!explicit_address) {
    TryStep([&] { imp::NextFreeAddress(channels_, device_, channel_, &free_scan_); });
    return;
  }
  device_ = unit;
  channel_ = circuit;
  TryStep([&] {
    const int32_t holder = channels_.Find(imp::kImportNetwork, device_, channel_);
    if (holder < 0) return;
    // The earlier channel moves to the first free address and takes its events with it, so
    // each channel keeps its own events.
    int32_t device = device_, channel = channel_;
    if (!imp::NextFreeAddress(channels_, device, channel, &free_scan_)) return;
    channels_.MoveGroup(imp::kImportNetwork, device_, channel_, imp::kImportNetwork, device,
                        channel);
    if (channels_.Find(imp::kImportNetwork, device, channel) == holder) {
      staged_.MoveAddress(imp::kImportNetwork, device_, channel_, imp::kImportNetwork, device,
                          channel);
      free_scan_ = 0;  // the old address is free until this definition takes it
    }
  });
}

void SequenceConversion::ReadEffect(pugi::xml_node effect, int32_t device, int32_t channel) {
  // One pass over the attributes instead of a search for each name: effects are most of a
  // file. The first attribute of a name counts, as in a search; nullptr when there is none.
  const char *type = nullptr, *start = nullptr, *end = nullptr, *intensity = nullptr,
             *start_intensity = nullptr, *end_intensity = nullptr;
  for (pugi::xml_attribute a = effect.first_attribute(); a; a = a.next_attribute()) {
    const char* const name = a.name();
    const char** slot = nullptr;
    switch (name[0]) {  // one comparison per attribute, not one per name
      case 't':
        if (imp::NameIs(name, "type")) slot = &type;
        break;
      case 's':
        if (imp::NameIs(name, "startCentisecond")) {
          slot = &start;
        } else if (imp::NameIs(name, "startIntensity")) {
          slot = &start_intensity;
        }
        break;
      case 'e':
        if (imp::NameIs(name, "endCentisecond")) {
          slot = &end;
        } else if (imp::NameIs(name, "endIntensity")) {
          slot = &end_intensity;
        }
        break;
      case 'i':
        if (imp::NameIs(name, "intensity")) slot = &intensity;
        break;
      default:
        break;
    }
    if (slot && !*slot) *slot = a.value();
  }
  // A missing attribute skips its step, like text that is not a number.
  auto to_long = [](const char* text) { return imp::ParseLong(text); };
  TryStep([&] {
    if (type && !imp::NameIs(type, type_)) {  // most effects repeat the type before
      type_ = type;
      type_is_intensity_ = TypeIs(type_, "intensity");
      type_steady_ = CommandForEffectType(type_, false);
      type_fading_ = CommandForEffectType(type_, true);
    }
  });
  TryStep([&] {
    if (start) start_ = to_long(start);
  });
  TryStep([&] {
    end_ = -1;
    if (end) end_ = to_long(end);
  });
  auto text = [](const char* value) { return std::string_view(value ? value : ""); };

  if (start_intensity && *start_intensity) {
    TryStep([&] { a_ = imp::PercentToClampedIntensity(imp::ParseDecimal(text(start_intensity))); });
    TryStep([&] { b_ = imp::PercentToClampedIntensity(imp::ParseDecimal(text(end_intensity))); });
  } else if (type_is_intensity_) {
    TryStep([&] { a_ = imp::PercentToClampedIntensity(imp::ParseDecimal(text(intensity))); });
    b_ = a_;
  } else {
    a_ = imp::kFullOn;
    b_ = imp::kFullOn;
  }

  const int32_t command = a_ != b_ ? type_fading_ : type_steady_;
  if (command == 0 || Triple{command, a_, b_} == previous_) return;

  TryStep([&] {
    // Effects start at or after the sequence start; a negative time would put an event before
    // the channel's opening event.
    if (start_ < 0) {
      throw velkin::VelkinError(velkin::err::kInvalidCall, "LorTwoIntake",
                                "An effect time before the sequence start");
    }
    const int32_t s = EffectSamples(start_);
    if (auto* e = staged_.Add(imp::kImportNetwork, device, channel, s, true)) {
      e->Command = command;
      e->StartIntensity = a_;
      e->EndIntensity = b_;
      staged_.AddSnapPoint(s);
    }
  });
  TryStep([&] {
    if (end_ > -1) {
      const int32_t s = EffectSamples(end_);
      if (auto* e = staged_.Add(imp::kImportNetwork, device, channel, s, false)) {
        SetOff(*e, kCommandFade);
        staged_.AddSnapPoint(s);
      }
    }
  });
  previous_ = end_ == -1 ? Triple{command, a_, b_} : Triple{command, imp::kOff, imp::kOff};
  if (previous_.command == kCommandFade) previous_.command = -1;  // a fade is never a repeat
}

int32_t SequenceConversion::EffectSamples(int32_t centiseconds) {
  if (centiseconds != last_centiseconds_) {
    last_samples_ = CentisecondsToSamples(centiseconds);  // throws beyond 32 bits
    last_centiseconds_ = centiseconds;
  }
  return last_samples_;
}

void SequenceConversion::ReadTrackOrder(pugi::xml_node tracks) {
  std::stable_sort(saved_index_rows_.begin(), saved_index_rows_.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  int32_t j = 1;
  imp::ForEachDescendant(tracks, "channel", [&](pugi::xml_node entry) {
    TryStep([&] {
      if (!imp::HasAttribute(entry, "savedIndex")) return;
      const int32_t saved_index = imp::AttributeLong(entry, "savedIndex");
      const auto it = std::lower_bound(
          saved_index_rows_.begin(), saved_index_rows_.end(), saved_index,
          [](const std::pair<int32_t, int32_t>& e, int32_t s) { return e.first < s; });
      if (it != saved_index_rows_.end() && it->first == saved_index) {
        if (sort_key_.size() <= static_cast<size_t>(it->second)) {
          sort_key_.resize(static_cast<size_t>(channels_.GetBounds()) + 1, 0);
        }
        sort_key_[static_cast<size_t>(it->second)] = j;
      }
    });
    Progress(i_, 100);
    ++j;
    ++i_;
  });
}

void SequenceConversion::SortChannels() {
  // Rows the track list names come first, in its order; the others follow in their own order.
  // Row 0, the reserved channel, never moves.
  const int32_t last = channels_.GetBounds();
  sort_key_.resize(static_cast<size_t>(std::max(last, 0)) + 1, 0);
  auto key = [&](int32_t r) { return sort_key_[static_cast<size_t>(r)]; };
  std::vector<int32_t> keyed, others;
  for (int32_t r = 1; r <= last; ++r) (key(r) > 0 ? keyed : others).push_back(r);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](int32_t x, int32_t y) { return key(x) < key(y); });
  std::vector<int32_t> wanted = keyed;
  wanted.insert(wanted.end(), others.begin(), others.end());
  channels_.Reorder(wanted);  // in one pass: moving rows one by one costs a pass each
  Progress(last, 200);
}

void SequenceConversion::Progress(double done, double scale) {
  if (channel_elements_ <= 0) return;
  messenger_("Progress", velkin::vb::Int(done / channel_elements_ * scale));
}

}  // namespace LorTwoIntake
