#pragma once

// The lists of the playback settings dialog as plain data: their entries, which entry a stored
// setting selects, and the settings read back from the chosen entries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vavoviruv/common/app_parameters.h"

namespace vavoviruv {

inline constexpr int32_t kSamplesPerSecond = 88200;
// A stored preview frame size of 0 is read as 30 frames per second.
inline constexpr int32_t kDefaultMonitorFrameSize = 2940;

std::vector<std::string> FrameSizeEntries();    // "512" to "3072" in steps of 256
std::vector<std::string> FrameOffsetEntries();  // "-15" to "15"
std::vector<std::string> ResolutionEntries();   // "320x240 (4:3)" ... "1920x1200 (16:10)"
std::vector<std::string> FpsEntries();          // "15" ... "60"

// The entry for a stored value: the first whose text is the value, or the value followed by a
// blank; the last entry when none matches (-1 for an empty list).
int32_t SelectListEntry(const std::vector<std::string>& entries, std::string_view value);

// The texts the four lists look up for the stored settings.
struct ListTexts {
  std::string frame_size;
  std::string frame_offset;
  std::string resolution;
  std::string fps;
};
ListTexts ListTextsFromSettings(const AppParameters& p);

// Reads the chosen entries back into the settings: frame size and offset, the preview frame
// size 88200 \ fps, and the resolution without its aspect tag, split at the first "x".
void StoreListTexts(const ListTexts& texts, AppParameters& p);

// The whole number a text starts with (blanks and a sign allowed), 0 when there is none.
int32_t LeadingNumber(std::string_view text);

}  // namespace vavoviruv
