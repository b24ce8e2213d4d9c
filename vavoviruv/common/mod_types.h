#pragma once

// Small shared helpers: device-type names, the bulk-event recordset, file, path and dialog-filter
// helpers, the music folder and which program is running.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data_model/recordset.h"

namespace modTypes {

// Settings per event record: Setting0 only.
inline constexpr int32_t MaxSetting = 0;

// The display name of a device-type code; no value for codes without a name.
std::optional<std::string> DeviceTypeName(int32_t code);

// A new open recordset for Events.BulkCreate: SampleNumber, Network, Device, Channel, Command,
// StartIntensity, EndIntensity, ShortInterval, LongInterval, Setting0 (all integers).
VelkinData3::Recordset NewEventRecordset();

// True when the path exists and is not a folder; never throws.
bool FileExists(const std::filesystem::path& path);

// Appends "*.ext (*.ext) | *.ext" to a file-dialog filter, after "|" when it is not empty.
void AddDialogFilter(std::string& filter, std::string_view extension);

// The text cut after the last `marker` (it and one character more are kept). With an empty
// marker: cut four characters after the last "." of the file-name part; a path whose file name
// has no dot, or only a leading one (a hidden file), is returned whole.
std::string CutPathAfter(std::string_view text, std::string_view marker);

// The current user's music folder: the XDG music folder, else ~/Music, else the home folder;
// the program folder when none of them is a folder.
std::filesystem::path MyMusicFolder();

// The text before its first character 0.
std::string CutAtNull(std::string_view text);

// The running program's product name, set once by each program's start-up.
void SetProductName(std::string name);
const std::string& ProductName();
// 1 for "Velkin Vavoviruv", 2 for "Velkin Scheduler", 0 otherwise.
int32_t ProgramKind(std::string_view product_name);
int32_t ProgramKind();

// Where a form placed at the mouse pointer goes, in twips: at the pointer (optionally centred on
// it), kept inside the screen's width and above the main window's bottom, never negative.
struct FormPlacement {
  int32_t left = 0;
  int32_t top = 0;
};
struct CursorPlacementInput {
  int32_t cursor_x = 0;  // pixels
  int32_t cursor_y = 0;
  int32_t twips_per_pixel_x = 15;
  int32_t twips_per_pixel_y = 15;
  int32_t form_width = 0;  // twips
  int32_t form_height = 0;
  bool centre = false;
  int32_t screen_width = 0;  // twips
  int32_t main_top = 0;      // twips
  int32_t main_height = 0;
};
FormPlacement FormPositionAtCursor(const CursorPlacementInput& in);

}  // namespace modTypes
