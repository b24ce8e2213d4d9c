/*
 * Translates the stored playback settings into list texts and back. ListTextsFromSettings makes
 * one text per list, SelectListEntry finds its position, and StoreListTexts parses the chosen
 * entries with LeadingNumber. No state is kept here: settings and texts come in as arguments.
 */
#include "vavoviruv/shell_forms/playback_settings.h"

#include <cctype>
#include <limits>

namespace vavoviruv {

std::vector<std::string> FrameSizeEntries() {
  std::vector<std::string> out;
  for (int32_t size = 512; size <= 3072; size += 256) out.push_back(std::to_string(size));
  return out;
}

std::vector<std::string> FrameOffsetEntries() {
  std::vector<std::string> out;
  for (int32_t offset = -15; offset <= 15; ++offset) out.push_back(std::to_string(offset));
  return out;
}

std::vector<std::string> ResolutionEntries() {
  return {"320x240 (4:3)",    "384x240 (16:10)", "640x480 (4:3)",    "768x480 (16:10)",
          "800x600 (4:3)",    "960x600 (16:10)", "960x720 (4:3)",    "1024x768 (4:3)",
          "1152x720 (16:10)", "1280x720 (16:9)", "1280x768 (15:9)",  "1280x960 (4:3)",
          "1536x960 (16:10)", "1600x1200 (4:3)", "1920x1200 (16:10)"};
}

std::vector<std::string> FpsEntries() { return {"15", "20", "25", "30", "40", "50", "60"}; }

int32_t SelectListEntry(const std::vector<std::string>& entries, std::string_view value) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string_view e = entries[i];
    if (e == value) return static_cast<int32_t>(i);
    // The blank must follow at once: "640x480" finds "640x480 (4:3)", but "1280x7" does not find
    // "1280x720 (16:9)". The size test comes first so that the index stays inside the entry.
    if (e.size() > value.size() && e.substr(0, value.size()) == value && e[value.size()] == ' ') {
      return static_cast<int32_t>(i);
    }
  }
  return static_cast<int32_t>(entries.size()) - 1;
}

ListTexts ListTextsFromSettings(const AppParameters& p) {
  // Replacing 0 also keeps the division below from failing. A stored 3528 gives 88200 / 3528 = 25.
  const int32_t frame = p.MonitorFrameSize == 0 ? kDefaultMonitorFrameSize : p.MonitorFrameSize;
  return {std::to_string(p.LightsFrameSize), std::to_string(p.LightsFrameComp),
          std::to_string(p.MonitorPlaybackWidth) + "x" + std::to_string(p.MonitorPlaybackHeight),
          std::to_string(kSamplesPerSecond / frame)};
}

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping at the first value beyond the range keeps the 64-bit sum from overflowing, however
    // many digits follow. "99999999999" ends as 2147483647, and with a minus sign as -2147483647.
    if (value > std::numeric_limits<int32_t>::max()) break;
  }
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(negative ? -value : value);
}

void StoreListTexts(const ListTexts& texts, AppParameters& p) {
  p.LightsFrameSize = LeadingNumber(texts.frame_size);
  p.LightsFrameComp = LeadingNumber(texts.frame_offset);
  // The offered rates all divide 88200 exactly, so a choice survives storing and loading: 25
  // becomes 3528 and reads back as 25.
  const int32_t fps = LeadingNumber(texts.fps);
  // Every entry is a positive rate; a foreign text keeps the setting rather than divide by 0.
  if (fps > 0) p.MonitorFrameSize = kSamplesPerSecond / fps;

  // "1280x720 (16:9)" is cut to "1280x720" and split into 1280 and 720.
  std::string resolution = texts.resolution;
  for (const std::string_view tag : {" (4:3)", " (16:9)", " (16:10)", " (15:9)"}) {
    for (size_t at; (at = resolution.find(tag)) != std::string::npos;)
      resolution.erase(at, tag.size());
  }
  const size_t x = resolution.find('x');
  // Without an "x" the stored width and height stay, though the other settings above have already
  // been taken over.
  if (x == std::string::npos) return;
  p.MonitorPlaybackWidth = LeadingNumber(std::string_view(resolution).substr(0, x));
  p.MonitorPlaybackHeight = LeadingNumber(std::string_view(resolution).substr(x + 1));
}

}  // namespace vavoviruv
