/*
 * Reads an Ostrel show out of a parsed XML tree. Parse builds the tree, and the object keeps it
 * for as long as it lives, since the other methods search it anew on each call. Walk carries the
 * reading of controllers, channels and intervals; ForEachChannel and ReadControllers are thin
 * layers over it, and CountChannels repeats its selection without reading the channels. Elements
 * are found by name at any depth, with rules that keep nested controllers and channels apart. A
 * missing element or a bad number throws and ends the reading, as no default is put in its place.
 */
#include "importers/ostrel/ostrel_show.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <pugixml.hpp>

#include "importers/shared/xml_document.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace OstrelIntake {
namespace {

constexpr char kSource[] = "OstrelIntake";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text and lives no longer than that. Text of blanks alone
// becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The elements named `name` below `scope` that belong to it: the walk does not enter an element
// named `name` (its own nested ones are its own) nor one named `stop` (another owner below).
// Each node is visited once per owner above it of a different kind, never once per ancestor.
std::vector<pugi::xml_node> OwnedElements(pugi::xml_node scope, const char* name,
                                          const char* stop) {
  std::vector<pugi::xml_node> found;
  // The walk follows child, sibling and parent links instead of recursing, so deep nesting costs
  // no stack.
  pugi::xml_node n = scope.first_child();
  while (n) {
    bool enter = true;
    if (n.type() == pugi::node_element) {
      const std::string_view element = n.name();
      if (element == name) {
        found.push_back(n);
        enter = false;
      } else if (stop != nullptr && element == stop) {
        // For the intervals of a channel, name is TimeInterval and stop is Channel: an interval
        // inside a nested channel is not credited to the outer one.
        enter = false;
      }
    }
    if (enter && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != scope && !n.next_sibling()) n = n.parent();
    // Climbing ends at scope itself. Going on to its next sibling would collect elements that
    // belong to somebody else.
    if (!n || n == scope) break;
    n = n.next_sibling();
  }
  return found;
}

// Every element named `name` in the document, outermost first, nested ones after their owner.
std::vector<pugi::xml_node> AllElements(pugi::xml_node scope, const char* name) {
  std::vector<pugi::xml_node> found;
  struct Walker : pugi::xml_tree_walker {
    const char* name;
    std::vector<pugi::xml_node>* found;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element && std::string_view(node.name()) == name) {
        found->push_back(node);
      }
      // Returning false would end the whole traversal, not just this branch.
      return true;
    }
  } walker;
  walker.name = name;
  walker.found = &found;
  scope.traverse(walker);
  return found;
}

// The first element named `name` within `scope`, not looking inside elements of the scope's own
// kind (a nested controller's fields are not its owner's).
pugi::xml_node FirstByName(pugi::xml_node scope, const char* name) {
  // The scope counts as a match for its own name. Otherwise the result is the first match in
  // document order at any depth, so an element deeper down wins over a direct child that comes
  // later.
  if (scope.type() == pugi::node_element && std::string_view(scope.name()) == name) return scope;
  // The document node is not an element and has no kind of its own, so a search from there enters
  // everything.
  const char* own = scope.type() == pugi::node_element ? scope.name() : nullptr;
  pugi::xml_node n = scope.first_child();
  while (n) {
    bool enter = true;
    if (n.type() == pugi::node_element) {
      const std::string_view element = n.name();
      if (element == name) return n;
      if (own != nullptr && element == own) enter = false;
    }
    if (enter && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != scope && !n.next_sibling()) n = n.parent();
    if (!n || n == scope) break;
    n = n.next_sibling();
  }
  return {};
}

// Turns an absent element into an error that names it. An element that is present but empty
// passes: it reads as empty text, and fails only where a number is wanted.
pugi::xml_node Required(pugi::xml_node scope, const char* name) {
  pugi::xml_node node = FirstByName(scope, name);
  if (!node) {
    throw velkin::VelkinError(kObjectNotSet, kSource,
                              std::string("The element '") + name + "' is missing");
  }
  return node;
}

// The element's text: all text below it joined, blanks at both ends dropped.
std::string TextOf(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node n = element.first_child(); n;) {
    // Pieces are joined in document order with nothing between them, so 12, a comment and 34 read
    // as 1234.
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != element && !n.next_sibling()) n = n.parent();
    if (!n || n == element) break;
    n = n.next_sibling();
  }
  // Trim returns a view into the local text, so a copy has to be made before text goes away.
  return std::string(Trim(text));
}

std::string ReadText(pugi::xml_node scope, const char* name) {
  return TextOf(Required(scope, name));
}

double ReadNumber(pugi::xml_node scope, const char* name) {
  const std::string text = ReadText(scope, name);
  const std::optional<double> value = ParseNumber(text);
  if (!value) {
    throw velkin::VelkinError(velkin::err::kTypeMismatch, kSource,
                              std::string("The element '") + name + "' is not a number: '" +
                                  std::string(velkin::text::Utf8Prefix(text, 40)) + "'");
  }
  return *value;
}

int32_t ToLong(double value, const char* name) {
  const double r = std::nearbyint(value);  // halves to even
  // The range is tested after rounding, on the value that is cast: 2147483647.4 becomes 2147483647
  // and passes, 2147483647.5 becomes 2147483648 and throws. Casting a double outside the range
  // would be undefined behaviour. NaN would slip through both comparisons, but ParseNumber lets
  // none out.
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    throw velkin::VelkinError(velkin::err::kOverflow, kSource,
                              std::string("The element '") + name + "' is out of range");
  }
  return static_cast<int32_t>(r);
}

int32_t ReadLong(pugi::xml_node scope, const char* name) {
  return ToLong(ReadNumber(scope, name), name);
}

}  // namespace

struct OstrelShow::Doc {
  pugi::xml_document xml;
};

OstrelShow::OstrelShow(std::unique_ptr<Doc> doc) : doc_(std::move(doc)) {}
// Defined here because destroying the unique_ptr needs the complete Doc type.
OstrelShow::~OstrelShow() = default;

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Looks past a minus sign, so -5 is judged by its 5 and -inf by its i. A lone minus is judged by
  // itself and refused.
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  // from_chars also takes "inf" and "nan", which are no numbers here.
  if (!(first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: 12px and 1,5 are refused, while 1e3 gives 1000. A value too
  // large for a double, such as 1e999, sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::unique_ptr<OstrelShow> OstrelShow::Parse(std::string_view xml) {
  auto doc = std::make_unique<Doc>();
  // The shared loader's checks: the tree-size cap, text that is XML, no DOCTYPE processing and
  // no entity beyond the predefined ones; nothing outside the buffer is ever read.
  std::string problem;
  if (!velkin::importers::ParseXmlDocument(doc->xml, xml, problem)) return nullptr;
  return std::unique_ptr<OstrelShow>(new OstrelShow(std::move(doc)));
}

OstrelAudio OstrelShow::ReadAudio() const {
  const pugi::xml_node audio = Required(doc_->xml, "AudioFile");
  OstrelAudio result;
  result.title = ReadText(audio, "Title");
  result.artist = ReadText(audio, "Artist");
  result.file_path = ReadText(audio, "FilePath");
  return result;
}

int32_t OstrelShow::CountChannels() const {
  // Summed in 64 bits, so the range check below sees the true total and not a wrapped one.
  int64_t total = 0;
  for (pugi::xml_node controller : AllElements(doc_->xml, "Controller")) {
    // The same test as in Walk. The two must stay alike, because the importer divides its progress
    // by this count.
    if (ReadLong(controller, "ControllerID") > 0) {
      total += static_cast<int64_t>(OwnedElements(controller, "Channel", "Controller").size());
    }
  }
  if (total > std::numeric_limits<int32_t>::max()) {
    throw velkin::VelkinError(velkin::err::kOverflow, kSource, "Too many channels");
  }
  return static_cast<int32_t>(total);
}

void OstrelShow::Walk(
    const std::function<void(const OstrelController&)>& on_controller,
    const std::function<void(const OstrelController&, const OstrelChannel&)>& on_channel) const {
  // Nested controllers appear in this list in their own right, and OwnedElements stops at them, so
  // a channel is visited for its nearest controller only.
  for (pugi::xml_node controller_node : AllElements(doc_->xml, "Controller")) {
    OstrelController controller;
    // Both are read for every controller, skipped ones included.
    controller.id = ReadLong(controller_node, "ControllerID");
    controller.name = ReadText(controller_node, "ControllerName");
    // Called before the controller's channels and also for ids of 0 or less, whose channels are
    // then skipped.
    if (on_controller) on_controller(controller);
    if (controller.id <= 0) continue;
    for (pugi::xml_node channel_node : OwnedElements(controller_node, "Channel", "Controller")) {
      OstrelChannel channel;
      channel.number = ReadLong(channel_node, "ChannelNumber");
      channel.name = ReadText(channel_node, "Name");
      channel.color_name = ReadText(channel_node, "TrackColorName");
      for (pugi::xml_node interval_node :
           OwnedElements(channel_node, "TimeInterval", "Channel")) {
        OstrelInterval interval;
        // Positions are rounded down where the other numbers go to the nearest: 100.9 gives 100,
        // while ReadLong would give 101. After floor, the rounding in ToLong changes nothing.
        interval.position =
            ToLong(std::floor(ReadNumber(interval_node, "PositionInSamples")), "PositionInSamples");
        interval.effect = ReadLong(interval_node, "Effect");
        interval.intensity_in = ReadLong(interval_node, "IntensityIn");
        interval.intensity_out = ReadLong(interval_node, "IntensityOut");
        channel.intervals.push_back(interval);
      }
      // The channel is handed over once all its intervals are read, so an unreadable interval
      // stops the walk before its channel is visited. Channels visited earlier are not taken back.
      on_channel(controller, channel);
    }
  }
}

void OstrelShow::ForEachChannel(
    const std::function<void(const OstrelController&, const OstrelChannel&)>& visit) const {
  // The nullptr becomes an empty function, which Walk tests for before calling.
  Walk(nullptr, visit);
}

std::vector<OstrelController> OstrelShow::ReadControllers() const {
  std::vector<OstrelController> controllers;
  Walk([&](const OstrelController& c) { controllers.push_back(c); },
       [&](const OstrelController&, const OstrelChannel& channel) {
         // back() is the controller this channel belongs to, because Walk announces a controller
         // just before its channels. Controllers with skipped ids stay in the result with no
         // channels.
         controllers.back().channels.push_back(channel);
       });
  return controllers;
}

}  // namespace OstrelIntake
