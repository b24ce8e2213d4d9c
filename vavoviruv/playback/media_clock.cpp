/*
 * Forwards the run's clock calls to the media player it holds by reference, which must therefore
 * outlive the clock.
 */
#include "vavoviruv/playback/media_clock.h"

#include "platform/media/media_player.h"

namespace modPlayback {

void MediaPlayerClock::Run() { player_.Run(); }
void MediaPlayerClock::Stop() { player_.Stop(); }
int32_t MediaPlayerClock::GetState(int32_t timeout_ms) {
  // The state's number passes through as it is, so the player's running state must equal
  // kMediaRunning for callers that compare the two.
  return static_cast<int32_t>(player_.GetState(timeout_ms));
}
double MediaPlayerClock::CurrentPosition() { return player_.CurrentPosition(); }
void MediaPlayerClock::SetCurrentPosition(double seconds) { player_.SetCurrentPosition(seconds); }
void MediaPlayerClock::SetStopTime(double seconds) { player_.SetStopTime(seconds); }
bool MediaPlayerClock::EndedByItself() { return player_.EndedByItself(); }

}  // namespace modPlayback
