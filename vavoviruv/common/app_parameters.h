#pragma once

// The user settings of the editor and the scheduler, each named like its key in "config.dat".

#include <cstdint>
#include <string>

namespace vavoviruv {

struct AppParameters {
  std::string OpenLocation;
  std::string SaveLocation;
  std::string ImportLocation;
  std::string AudioLocation;
  std::string PictureLocation;
  int32_t AlternateMediaLeft = 1000;
  int32_t AlternateMediaTop = 1000;
  int32_t LightsFrameSize = 0;  // 0 becomes 1280 when read
  int32_t LightsFrameComp = 0;
  int32_t MonitorPlaybackWidth = 0;   // 0 becomes 640
  int32_t MonitorPlaybackHeight = 0;  // 0 becomes 480
  int32_t MonitorFrameSize = 0;       // 0 becomes 2940
  int32_t PlaybackEngine = 0;
  int32_t GridMemoryManagement = 0;
  int32_t WavCopyFPS = 25;
  int32_t WavCopyRenderStyle = 0;
  int32_t WavCopyGate = -96;
  int32_t WavCopyGain = 0;
  double WavCopyGamma = 1.0;  // stored as Int(gamma x 10)
  bool QuintaraAutoStart = false;
  bool EmberletHaven = false;
  std::string StandbyPlaylist;
  bool QuintaraShowAsGroup = false;
  bool EnablePreviewFromTimeline = true;
  // Stored padded with blanks to its 1024-byte buffer; held here without the padding.
  std::string VideoLogoImage;
  bool CPURelief = true;

  bool operator==(const AppParameters&) const = default;
};

}  // namespace vavoviruv
