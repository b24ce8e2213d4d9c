#pragma once

// The program-wide values a playback run reads and writes. The caller (the editor's Play button,
// the scheduler's show runner) sets the first group before each run; the run writes the second.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data_model/event_record.h"

namespace VelkinData3 {
class Channels;
}

namespace modPlayback {

inline constexpr int32_t kSamplesPerSecond = 88200;

// OutputMode values.
inline constexpr int32_t kLightsOnly = 1;
inline constexpr int32_t kVisualizerPreview = 2;
inline constexpr int32_t kGridPreview = 3;
inline constexpr int32_t kGridAndLights = 4;
inline constexpr int32_t kVisualizerAndLights = 5;

inline bool IsLightsMode(int32_t mode) {
  return mode == kLightsOnly || mode == kGridAndLights || mode == kVisualizerAndLights;
}
inline bool IsGridMode(int32_t mode) { return mode == kGridPreview || mode == kGridAndLights; }
inline bool IsVisualizerMode(int32_t mode) {
  return mode == kVisualizerPreview || mode == kVisualizerAndLights;
}

// A compile of the show, never changed once made. A run holds the one it started with, so a
// compile, an edit or a load while it plays (Save compiles) frees or changes nothing it reads.
using ComposedShow = std::shared_ptr<const std::vector<VelkinData3::EventRecord>>;
inline ComposedShow MakeComposedShow(std::vector<VelkinData3::EventRecord> events) {
  return std::make_shared<const std::vector<VelkinData3::EventRecord>>(std::move(events));
}

struct PlaybackState {
  // Set by the caller.
  ComposedShow ComposedEvents;  // ascending SampleNumber; null plays no events
  int32_t PlayFromSample = 0;
  int32_t PlayToSample = 0;
  // The show's own end: a run whose play-to position comes before it (a range) ends dark, as a
  // stop does. 0: the play-to position is the show's end.
  int32_t ShowEndSample = 0;
  int32_t OutputMode = kGridPreview;  // read afresh on every pass: the preview may switch
  bool UseD2XXEngine = true;          // USB engine (output servers) or COM engine (serial ports)
  int32_t LightsFrameSize = 1280;
  int32_t LightsFrameComp = 2;
  bool CPURelief = true;
  bool EmberletHaven = false;
  std::string AVFile;  // the sequence's media file name
  // What a stop's position in the log counts into ("the sequence \"...\""); empty: the show.
  std::string PositionIn;
  // The current document's channel table, read only as the run starts: the run plays from its
  // own copy of what it needs.
  const VelkinData3::Channels* Channels = nullptr;

  // Written by the run.
  size_t EventPointer = 0;
  bool LoopPlayback = false;  // the editor's repeat; Space clears it
  bool BackupSuspended = false;
  int32_t PlaybackWindowWidth = 0;
  int32_t PlaybackWindowHeight = 0;
};

}  // namespace modPlayback
