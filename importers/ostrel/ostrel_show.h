#pragma once
// The parts of an expanded Ostrel archive the import uses, read from its XML as plain values.
// Every read follows the archive's rules: a missing element or a value that is not a number is
// a failure (VelkinError), never a default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelIntake {

struct OstrelAudio {
  std::string title;
  std::string artist;
  std::string file_path;
};

struct OstrelInterval {
  int32_t position = 0;  // samples, rounded down
  int32_t effect = 0;
  int32_t intensity_in = 0;
  int32_t intensity_out = 0;
};

struct OstrelChannel {
  int32_t number = 0;
  std::string name;
  std::string color_name;
  std::vector<OstrelInterval> intervals;
};

struct OstrelController {
  int32_t id = 0;
  std::string name;
  std::vector<OstrelChannel> channels;  // left empty for controllers with an id of 0 or less
};

// The numbers the readers raise, as the original run time numbered them.
inline constexpr int32_t kObjectNotSet = 91;  // a required element is missing

class OstrelShow {
 public:
  // Parses the expanded text; nullopt when it is not a well-formed XML document with a root
  // element. No DTD is read and no entity is expanded.
  static std::unique_ptr<OstrelShow> Parse(std::string_view xml);
  ~OstrelShow();

  // Title, artist and media path of the first AudioFile.
  OstrelAudio ReadAudio() const;
  // The channels of all controllers whose ControllerID is above 0.
  int32_t CountChannels() const;
  // Reads the controllers in document order and hands over each channel of a controller with
  // an id above 0 as soon as it is read whole (its controller's id and name come with it).
  void ForEachChannel(
      const std::function<void(const OstrelController&, const OstrelChannel&)>& visit) const;
  // Every controller (skipped ones without channels) with its channels, read at once.
  std::vector<OstrelController> ReadControllers() const;

 private:
  struct Doc;
  void Walk(
      const std::function<void(const OstrelController&)>& on_controller,
      const std::function<void(const OstrelController&, const OstrelChannel&)>& on_channel) const;
  explicit OstrelShow(std::unique_ptr<Doc> doc);
  std::unique_ptr<Doc> doc_;
};

// Element text as a number the way the archive's integers are read: surrounding blanks ignored,
// a decimal number with optional sign, fraction and exponent. nullopt for anything else.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace OstrelIntake
