/*
 * Turns a driver name, matched without regard to ASCII case, into a new driver that is handed the
 * clock pointer.
 */
#include "platform/media/audio_output.h"

#include <cstdlib>

#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"
#include "platform/media/null_audio_output.h"
#include "platform/media/sdl_audio_output.h"

namespace velkin::media {

std::unique_ptr<AudioOutput> CreateAudioOutput(std::string_view name,
                                               std::shared_ptr<timing::MonotonicClock> clock) {
  std::string chosen = text::ToLowerAscii(name);
  if (chosen == "auto") {
    // An empty variable counts as unset, and the device is probed only in that case. The value is
    // not resolved a second time, so "auto" in the variable ends in the throw below.
    const char* forced = std::getenv("VELKIN_AUDIO_OUTPUT");
    if (forced != nullptr && *forced != '\0') {
      chosen = text::ToLowerAscii(forced);
    } else {
      chosen = SdlAudioOutput::RealDeviceAvailable() ? "sdl" : "null";
    }
  }
  if (chosen == "sdl") return std::make_unique<SdlAudioOutput>(std::move(clock));
  if (chosen == "null") return std::make_unique<NullAudioOutput>(std::move(clock));
  throw VelkinError(err::kInvalidCall, "CreateAudioOutput",
                    "Unknown audio output: " + std::string(name));
}

}  // namespace velkin::media
