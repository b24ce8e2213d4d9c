/*
 * Turns three kinds of archive text and numbers into the program's own values: effect codes into
 * event commands, controller names into device types and colour names into colour numbers. The
 * three lookups are independent of one another, keep no state and need no order of calls. None of
 * them reports an error: input that matches nothing gets a fallback value, so a caller that must
 * tell a miss from a hit has to compare with that fallback. The colour table is built at compile
 * time, and its order is checked there as well, because the colour search depends on it.
 */
#include "importers/ostrel/ostrel_tables.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "data_model/device_type.h"
#include "data_model/event_command.h"

namespace OstrelIntake {
namespace {

// Red sits in the lowest byte and blue in the third, the reverse of the web's #RRGGBB order.
// Orange (255, 165, 0) becomes 255 + 165 * 256 = 42495. The parts are added without masking, so
// each must stay within 0 to 255 or it spills into the next one.
constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b) { return r + g * 256 + b * 65536; }

// The name is a view of a string literal, which lives as long as the program, so the table owns no
// memory and can be constexpr.
struct NamedColor {
  std::string_view name;
  int32_t value;
};

// The web colour names in their gray spellings only, sorted by byte value for a binary search.
// DarkSeaGreen is #8FBC8B and Transparent is white, as the archives expect.
constexpr NamedColor kColors[] = {
    {"AliceBlue", Rgb(240, 248, 255)},
    {"AntiqueWhite", Rgb(250, 235, 215)},
    {"Aqua", Rgb(0, 255, 255)},
    {"Aquamarine", Rgb(127, 255, 212)},
    {"Azure", Rgb(240, 255, 255)},
    {"Beige", Rgb(245, 245, 220)},
    {"Bisque", Rgb(255, 228, 196)},
    {"Black", Rgb(0, 0, 0)},
    {"BlanchedAlmond", Rgb(255, 235, 205)},
    {"Blue", Rgb(0, 0, 255)},
    {"BlueViolet", Rgb(138, 43, 226)},
    {"Brown", Rgb(165, 42, 42)},
    {"BurlyWood", Rgb(222, 184, 135)},
    {"CadetBlue", Rgb(95, 158, 160)},
    {"Chartreuse", Rgb(127, 255, 0)},
    {"Chocolate", Rgb(210, 105, 30)},
    {"Coral", Rgb(255, 127, 80)},
    {"CornflowerBlue", Rgb(100, 149, 237)},
    {"Cornsilk", Rgb(255, 248, 220)},
    {"Crimson", Rgb(220, 20, 60)},
    {"Cyan", Rgb(0, 255, 255)},
    {"DarkBlue", Rgb(0, 0, 139)},
    {"DarkCyan", Rgb(0, 139, 139)},
    {"DarkGoldenrod", Rgb(184, 134, 11)},
    {"DarkGray", Rgb(169, 169, 169)},
    {"DarkGreen", Rgb(0, 100, 0)},
    {"DarkKhaki", Rgb(189, 183, 107)},
    {"DarkMagenta", Rgb(139, 0, 139)},
    {"DarkOliveGreen", Rgb(85, 107, 47)},
    {"DarkOrange", Rgb(255, 140, 0)},
    {"DarkOrchid", Rgb(153, 50, 204)},
    {"DarkRed", Rgb(139, 0, 0)},
    {"DarkSalmon", Rgb(233, 150, 122)},
    {"DarkSeaGreen", Rgb(143, 188, 139)},
    {"DarkSlateBlue", Rgb(72, 61, 139)},
    {"DarkSlateGray", Rgb(47, 79, 79)},
    {"DarkTurquoise", Rgb(0, 206, 209)},
    {"DarkViolet", Rgb(148, 0, 211)},
    {"DeepPink", Rgb(255, 20, 147)},
    {"DeepSkyBlue", Rgb(0, 191, 255)},
    {"DimGray", Rgb(105, 105, 105)},
    {"DodgerBlue", Rgb(30, 144, 255)},
    {"Firebrick", Rgb(178, 34, 34)},
    {"FloralWhite", Rgb(255, 250, 240)},
    {"ForestGreen", Rgb(34, 139, 34)},
    {"Fuchsia", Rgb(255, 0, 255)},
    {"Gainsboro", Rgb(220, 220, 220)},
    {"GhostWhite", Rgb(248, 248, 255)},
    {"Gold", Rgb(255, 215, 0)},
    {"Goldenrod", Rgb(218, 165, 32)},
    {"Gray", Rgb(128, 128, 128)},
    {"Green", Rgb(0, 128, 0)},
    {"GreenYellow", Rgb(173, 255, 47)},
    {"Honeydew", Rgb(240, 255, 240)},
    {"HotPink", Rgb(255, 105, 180)},
    {"IndianRed", Rgb(205, 92, 92)},
    {"Indigo", Rgb(75, 0, 130)},
    {"Ivory", Rgb(255, 255, 240)},
    {"Khaki", Rgb(240, 230, 140)},
    {"Lavender", Rgb(230, 230, 250)},
    {"LavenderBlush", Rgb(255, 240, 245)},
    {"LawnGreen", Rgb(124, 252, 0)},
    {"LemonChiffon", Rgb(255, 250, 205)},
    {"LightBlue", Rgb(173, 216, 230)},
    {"LightCoral", Rgb(240, 128, 128)},
    {"LightCyan", Rgb(224, 255, 255)},
    {"LightGoldenrodYellow", Rgb(250, 250, 210)},
    {"LightGray", Rgb(211, 211, 211)},
    {"LightGreen", Rgb(144, 238, 144)},
    {"LightPink", Rgb(255, 182, 193)},
    {"LightSalmon", Rgb(255, 160, 122)},
    {"LightSeaGreen", Rgb(32, 178, 170)},
    {"LightSkyBlue", Rgb(135, 206, 250)},
    {"LightSlateGray", Rgb(119, 136, 153)},
    {"LightSteelBlue", Rgb(176, 196, 222)},
    {"LightYellow", Rgb(255, 255, 224)},
    {"Lime", Rgb(0, 255, 0)},
    {"LimeGreen", Rgb(50, 205, 50)},
    {"Linen", Rgb(250, 240, 230)},
    {"Magenta", Rgb(255, 0, 255)},
    {"Maroon", Rgb(128, 0, 0)},
    {"MediumAquamarine", Rgb(102, 205, 170)},
    {"MediumBlue", Rgb(0, 0, 205)},
    {"MediumOrchid", Rgb(186, 85, 211)},
    {"MediumPurple", Rgb(147, 112, 219)},
    {"MediumSeaGreen", Rgb(60, 179, 113)},
    {"MediumSlateBlue", Rgb(123, 104, 238)},
    {"MediumSpringGreen", Rgb(0, 250, 154)},
    {"MediumTurquoise", Rgb(72, 209, 204)},
    {"MediumVioletRed", Rgb(199, 21, 133)},
    {"MidnightBlue", Rgb(25, 25, 112)},
    {"MintCream", Rgb(245, 255, 250)},
    {"MistyRose", Rgb(255, 228, 225)},
    {"Moccasin", Rgb(255, 228, 181)},
    {"NavajoWhite", Rgb(255, 222, 173)},
    {"Navy", Rgb(0, 0, 128)},
    {"OldLace", Rgb(253, 245, 230)},
    {"Olive", Rgb(128, 128, 0)},
    {"OliveDrab", Rgb(107, 142, 35)},
    {"Orange", Rgb(255, 165, 0)},
    {"OrangeRed", Rgb(255, 69, 0)},
    {"Orchid", Rgb(218, 112, 214)},
    {"PaleGoldenrod", Rgb(238, 232, 170)},
    {"PaleGreen", Rgb(152, 251, 152)},
    {"PaleTurquoise", Rgb(175, 238, 238)},
    {"PaleVioletRed", Rgb(219, 112, 147)},
    {"PapayaWhip", Rgb(255, 239, 213)},
    {"PeachPuff", Rgb(255, 218, 185)},
    {"Peru", Rgb(205, 133, 63)},
    {"Pink", Rgb(255, 192, 203)},
    {"Plum", Rgb(221, 160, 221)},
    {"PowderBlue", Rgb(176, 224, 230)},
    {"Purple", Rgb(128, 0, 128)},
    {"Red", Rgb(255, 0, 0)},
    {"RosyBrown", Rgb(188, 143, 143)},
    {"RoyalBlue", Rgb(65, 105, 225)},
    {"SaddleBrown", Rgb(139, 69, 19)},
    {"Salmon", Rgb(250, 128, 114)},
    {"SandyBrown", Rgb(244, 164, 96)},
    {"SeaGreen", Rgb(46, 139, 87)},
    {"SeaShell", Rgb(255, 245, 238)},
    {"Sienna", Rgb(160, 82, 45)},
    {"Silver", Rgb(192, 192, 192)},
    {"SkyBlue", Rgb(135, 206, 235)},
    {"SlateBlue", Rgb(106, 90, 205)},
    {"SlateGray", Rgb(112, 128, 144)},
    {"Snow", Rgb(255, 250, 250)},
    {"SpringGreen", Rgb(0, 255, 127)},
    {"SteelBlue", Rgb(70, 130, 180)},
    {"Tan", Rgb(210, 180, 140)},
    {"Teal", Rgb(0, 128, 128)},
    {"Thistle", Rgb(216, 191, 216)},
    {"Tomato", Rgb(255, 99, 71)},
    {"Transparent", Rgb(255, 255, 255)},
    {"Turquoise", Rgb(64, 224, 208)},
    {"Violet", Rgb(238, 130, 238)},
    {"Wheat", Rgb(245, 222, 179)},
    {"White", Rgb(255, 255, 255)},
    {"WhiteSmoke", Rgb(245, 245, 245)},
    {"Yellow", Rgb(255, 255, 0)},
    {"YellowGreen", Rgb(154, 205, 50)},
};
// An entry added out of order stops the build here instead of making the search miss names at run
// time. A name that begins another one comes first, as Gold before Goldenrod, and capitals sort
// before small letters. Two equal names side by side would still pass, and the search would then
// return the first of them.
static_assert(std::is_sorted(std::begin(kColors), std::end(kColors),
                             [](const NamedColor& a, const NamedColor& b) {
                               return a.name < b.name;
                             }));

}  // namespace

// Codes 1 and 2 give the same result, as do 3 and 4, so the command alone no longer tells which
// code the archive held. Zero and negative codes take the default branch too.
int32_t CommandForEffectCode(int32_t effect) {
  switch (effect) {
    case 1:
    case 2:
      return VelkinData3::EventCommand::kFade;
    case 3:
    case 4:
      return VelkinData3::EventCommand::kSetIntensity;
    case 5:
      return VelkinData3::EventCommand::kTwinkle;
    case 6:
      return VelkinData3::EventCommand::kShimmer;
    default:
      return 0;
  }
}

int32_t DeviceTypeFromControllerName(std::string_view name) {
  namespace type = VelkinData3::DeviceType;
  // Only the start is compared, so whatever follows the prefix is ignored: "PL16 Garage" gives
  // kKestroPl16, and "PL80" counts as PL8. No prefix here begins another, so the order of the
  // tests does not matter. A leading blank, small letters or an empty name end at the generic
  // type.
  if (name.starts_with("PL8")) return type::kKestroPl8;
  if (name.starts_with("PL16")) return type::kKestroPl16;
  if (name.starts_with("QB16")) return type::kKestroQb16;
  return type::kGenericLor1;
}

int32_t ColorFromName(std::string_view name) {
  // Finds the first entry that is not less than the name, which is the name itself only if the
  // table has it. "Grey" sorts after "GreenYellow", so the search stops at "Honeydew", and the
  // equality test below turns that into a miss.
  const auto it =
      std::lower_bound(std::begin(kColors), std::end(kColors), name,
                       [](const NamedColor& c, std::string_view n) { return c.name < n; });
  // The end test must come first, since there is no entry to read there: "red" sorts after
  // "YellowGreen" because small letters follow capitals, so the search runs off the table.
  if (it != std::end(kColors) && it->name == name) return it->value;
  return kUnknownColor;
}

}  // namespace OstrelIntake
