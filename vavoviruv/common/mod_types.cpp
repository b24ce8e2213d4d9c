/*
 * Gathers small stateless helpers for names, paths, dialog filters, event recordsets and form
 * placement, plus one piece of shared state, the product name. That name is empty until start-up
 * sets it, and the ProgramKind overload without arguments depends on it. The path helpers work on
 * plain text and do not touch the disk, while the music-folder search tries its candidates in turn
 * and takes the first that exists as a folder.
 */
#include "vavoviruv/common/mod_types.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "data_model/device_type.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/base/vb_math.h"
#include "platform/forms/placement.h"

namespace modTypes {
namespace fs = std::filesystem;

namespace {
std::string g_product_name;

// XDG_MUSIC_DIR from user-dirs.dirs: "$HOME/..." or an absolute path; "$HOME/" alone means unset.
fs::path XdgUserMusicDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  fs::path file;
  // An XDG_CONFIG_HOME that is set but empty counts as unset, so the search falls back to .config
  // under HOME. With neither variable there is no file to read and the result is empty.
  if (config && *config) {
    file = fs::path(config) / "user-dirs.dirs";
  } else if (home && *home) {
    file = fs::path(home) / ".config" / "user-dirs.dirs";
  } else {
    return {};
  }
  std::ifstream in(file);
  std::string line;
  fs::path found;
  // The whole file is read and a later usable line replaces an earlier one. Lines that are
  // commented out, indented or lack the closing quote are skipped.
  while (std::getline(in, line)) {
    constexpr std::string_view key = "XDG_MUSIC_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    const size_t close = line.find('"', key.size());
    if (close == std::string::npos) continue;
    std::string value = line.substr(key.size(), close - key.size());
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      if (rest.find_first_not_of('/') == std::string::npos || !home) continue;
      // The leading slashes must go: joining a path with "/Music" would drop the home folder and
      // give "/Music" itself.
      found = fs::path(home) / rest.substr(rest.find_first_not_of('/'));
    } else if (!value.empty() && value.front() == '/') {
      found = value;
    }
  }
  return found;
}
}  // namespace

std::optional<std::string> DeviceTypeName(int32_t code) {
  namespace DeviceType = VelkinData3::DeviceType;
  switch (code) {
    case DeviceType::kGenericLor1:
      return "Generic LOR1 Protocol";
    case DeviceType::kKestroPl8Pre113:
      return "Kestro PL8 (pre 1.13 firmware)";
    case DeviceType::kKestroPl16Pre113:
      return "Kestro PL16 (pre 1.13 firmware)";
    case DeviceType::kKestroQb16Pre113:
      return "Kestro QB16 (pre 1.13 firmware)";
    case DeviceType::kKestroPl8:
      return "Kestro PL8";
    case DeviceType::kKestroPl16:
      return "Kestro PL16";
    case DeviceType::kKestroQb16:
      return "Kestro QB16";
    case DeviceType::kLorCtb16:
      return "LOR CTB16 (firmware 4.3+)";
    case DeviceType::kLorCtb08:
      return "LOR CTB08  (firmware 4.3+)";
    case DeviceType::kLorCmb16:
      return "LOR CMB16  (firmware 4.3+)";
    case DeviceType::kEmberlet:
      return "Kestro Emberlet";
    case DeviceType::kRgbChannel:
      return "Kestro RGB (over PL16 or QB16)";
    case DeviceType::kHsv:
      return "HSV";
    case DeviceType::kAllOptions:
      return "Allopts";
    default:
      return std::nullopt;
  }
}

VelkinData3::Recordset NewEventRecordset() {
  VelkinData3::Recordset rs;
  for (const char* name : {"SampleNumber", "Network", "Device", "Channel", "Command",
                           "StartIntensity", "EndIntensity", "ShortInterval", "LongInterval"}) {
    rs.AppendField(name, VelkinData3::adInteger, 4);
  }
  for (int32_t s = 0; s <= MaxSetting; ++s) {
    rs.AppendField("Setting" + std::to_string(s), VelkinData3::adInteger, 4);
  }
  rs.Open();
  for (const char* name : {"SampleNumber", "Network", "Device", "Channel"}) {
    rs.SetOptimize(name, true);
  }
  return rs;
}

bool FileExists(const fs::path& path) { return velkin::app::FileExists(path); }

void AddDialogFilter(std::string& filter, std::string_view extension) {
  if (!filter.empty()) filter += "|";
  const std::string ext(extension);
  filter += "*." + ext + " (*." + ext + ") | *." + ext;
}

std::string CutPathAfter(std::string_view text, std::string_view marker) {
  if (!marker.empty()) {
    // With text "show.lms.tmp" and marker ".lms" the match is at 4, so 4 + 1 + 4 = 9 characters
    // stay: "show.lms.". When the marker ends the text, substr stops at the end and nothing is
    // cut.
    const size_t p = text.rfind(marker);
    if (p == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, p + 1 + marker.size()));
  }
  // Only the file-name part has an extension: dotted folders and hidden files stay whole.
  const size_t slash = text.rfind('/');
  const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) return std::string(text);
  // "show.backup" has its dot at 4 and keeps 9 characters, "show.back". A shorter extension such
  // as in "show.wav" stays whole.
  return std::string(text.substr(0, dot + 1 + 4));
}

fs::path MyMusicFolder() {
  // The error-code form of is_directory returns false for a missing or unreadable folder instead
  // of throwing, so the next candidate gets its turn.
  std::error_code ec;
  fs::path music = XdgUserMusicDir();
  if (!music.empty() && fs::is_directory(music, ec)) return music;
  music = velkin::app::MusicFolder();
  if (fs::is_directory(music, ec)) return music;
  return velkin::app::ProgramFolder();
}

std::string CutAtNull(std::string_view text) {
  // Without a character 0, find gives npos and substr returns the whole text.
  return std::string(text.substr(0, text.find('\0')));
}

void SetProductName(std::string name) { g_product_name = std::move(name); }

const std::string& ProductName() { return g_product_name; }

int32_t ProgramKind(std::string_view product_name) {
  if (product_name == "Velkin Vavoviruv") return 1;
  if (product_name == "Velkin Scheduler") return 2;
  return 0;
}

// Gives 0 while no product name has been set.
int32_t ProgramKind() { return ProgramKind(g_product_name); }

FormPlacement FormPositionAtCursor(const CursorPlacementInput& in) {
  // Pixels become twips here, for example 100 pixels * 15 = 1500 twips. The factors are widened to
  // 64 bits before multiplying and adding, so large coordinates cannot overflow.
  const velkin::forms::Placement p = velkin::forms::PlaceAtCursor(
      int64_t{in.cursor_x} * in.twips_per_pixel_x, int64_t{in.cursor_y} * in.twips_per_pixel_y,
      in.form_width, in.form_height, in.centre, in.screen_width,
      int64_t{in.main_top} + in.main_height);
  return {p.left, p.top};
}

}  // namespace modTypes
