#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importers/shared/importer_host.h"
#include "importers/shared/staged_events.h"

namespace VelkinData3 {
class File;
class Channels;
}  // namespace VelkinData3

namespace LorTwoIntake {

// Turns a loaded version 2 sequence document into a File. Every step that fails (a missing or
// unreadable attribute, a time beyond 32 bits of samples) is skipped on its own and the import
// goes on; a working value that step should have set keeps its earlier value, also from an
// earlier effect or channel, as the file format's own editor did.
class SequenceConversion {
 public:
  using Messenger =
      std::function<void(std::string_view method, const velkin::importers::ImporterValue&)>;

  SequenceConversion(VelkinData3::File& file, Messenger messenger);

  // The channel elements of a document, found in one walk over it: a large file is mostly
  // effects, and each walk passes them all.
  struct ChannelElements {
    // The channel definitions of the channels list: its channel elements, not those of lists
    // nested inside it (an RGB channel lists the channels it is made of by reference).
    std::vector<pugi::xml_node> definitions;
    // The effect elements below the definitions, in document order, as runs of effects that
    // follow each other as siblings (a channel's effects are mostly one run): those below
    // definition p are the runs effect_runs[effect_ranges[p].first .. .second). A subtree is
    // one stretch of document order, so a definition inside another shares its stretch.
    struct EffectRun {
      pugi::xml_node first;
      size_t count = 0;
    };
    std::vector<EffectRun> effect_runs;
    std::vector<std::pair<size_t, size_t>> effect_ranges;
    int64_t count = 0;  // every channel element of the document (the progress denominator)

    // The number of effects below definition p.
    size_t EffectCount(size_t p) const {
      size_t n = 0;
      for (size_t r = effect_ranges[p].first; r < effect_ranges[p].second; ++r) {
        n += effect_runs[r].count;
      }
      return n;
    }
    // Calls visit(effect) for the effects below definition p, in document order.
    template <typename Visit>
    void ForEachEffect(size_t p, Visit&& visit) const {
      const auto [first, last] = effect_ranges[p];
      for (size_t r = first; r < last; ++r) {
        pugi::xml_node effect = effect_runs[r].first;
        for (size_t k = 0; k < effect_runs[r].count; ++k, effect = effect.next_sibling()) {
          visit(effect);
        }
      }
    }
  };
  static ChannelElements FindChannelElements(pugi::xml_node document, pugi::xml_node channels);

  // `sequence` is the first sequence element, `tracks` the first tracks element (may be empty)
  // and `elements` what FindChannelElements found for the first channels element below it.
  // Reads all the conversion needs of the document; Finish then builds the tables without it,
  // so the document's memory can be freed first and the event table reuse it.
  void Read(pugi::xml_node sequence, const ChannelElements& elements, pugi::xml_node tracks);
  void Finish();

 private:
  struct Triple {
    int32_t command = -1, start = -1, end = -1;
    bool operator==(const Triple&) const = default;
  };

  // The attributes a channel definition is read from, found in one pass over its attributes:
  // the first of each name, nullptr when it has none.
  struct DefinitionAttributes {
    const char *centiseconds = nullptr, *name = nullptr, *color = nullptr, *unit = nullptr,
               *circuit = nullptr, *saved_index = nullptr;
    explicit DefinitionAttributes(pugi::xml_node definition);
  };

  void ReadHeader(pugi::xml_node sequence);
  void ReadDefinition(const ChannelElements& elements, size_t position);
  void PlaceAddress(const DefinitionAttributes& attributes);
  void ReadEffect(pugi::xml_node effect, int32_t device, int32_t channel);
  // CentisecondsToSamples of an effect time; an effect mostly starts where the one before ended.
  int32_t EffectSamples(int32_t centiseconds);
  void ReadTrackOrder(pugi::xml_node tracks);
  void SortChannels();
  void Progress(double done, double scale);

  VelkinData3::File& file_;
  VelkinData3::Channels& channels_;
  Messenger messenger_;
  velkin::importers::StagedEvents staged_;
  std::unordered_map<std::string, int32_t> name_suffixes_;
  int32_t free_scan_ = 0;  // address number below which network 1 is known to be full
  double channel_elements_ = 0;

  // Working values of the file's own editor, kept across failed steps.
  int32_t i_ = 0;
  std::string name_;
  int32_t colour_ = 0;
  int32_t device_ = 0;
  int32_t channel_ = 0;
  std::optional<int32_t> length_;
  std::string type_;
  // Of type_: worked out when it changes, not for every effect.
  bool type_is_intensity_ = false;
  int32_t type_steady_ = 0, type_fading_ = 0;  // its commands at one level and fading
  int32_t start_ = 0;
  int32_t end_ = -1;
  int32_t a_ = 0;
  int32_t b_ = 0;
  Triple previous_;
  int32_t last_centiseconds_ = 0, last_samples_ = 0;  // CentisecondsToSamples(0) is 0

  // Each definition's saved index and row, in the order read; sorted by saved index before the
  // track list is read. The first definition of a saved index counts.
  std::vector<std::pair<int32_t, int32_t>> saved_index_rows_;
  std::vector<int32_t> sort_key_;  // [row]: position in the track list, 0 when not listed
};

}  // namespace LorTwoIntake
