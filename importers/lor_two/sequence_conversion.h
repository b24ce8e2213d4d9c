#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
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

  // `sequence` is the first sequence element, `channels` the first channels element below it,
  // `tracks` the first tracks element (may be empty); `channel_elements` counts every channel
  // element of the document (the progress denominator).
  void Run(pugi::xml_node sequence, pugi::xml_node channels, pugi::xml_node tracks,
           int64_t channel_elements);

  // The channel definitions of a channels list: its channel elements, not those of lists
  // nested inside it (an RGB channel lists the channels it is made of by reference).
  static std::vector<pugi::xml_node> Definitions(pugi::xml_node channels);

 private:
  struct Triple {
    int32_t command = -1, start = -1, end = -1;
    bool operator==(const Triple&) const = default;
  };

  void ReadHeader(pugi::xml_node sequence);
  void ReadDefinition(pugi::xml_node definition, int32_t position);
  void PlaceAddress(pugi::xml_node definition);
  void ReadEffect(pugi::xml_node effect, int32_t device, int32_t channel);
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
  int32_t start_ = 0;
  int32_t end_ = -1;
  int32_t a_ = 0;
  int32_t b_ = 0;
  Triple previous_;

  std::map<int32_t, int32_t> row_of_saved_index_;  // a definition's saved index -> its row
  std::map<int32_t, int32_t> sort_key_;            // row -> position in the track list
};

}  // namespace LorTwoIntake
