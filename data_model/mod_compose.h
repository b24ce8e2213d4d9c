#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/event_record.h"

namespace VelkinData3 {
class Channels;
class Events;
}  // namespace VelkinData3

// The compiler: editing events to the sorted, channel-masked playback records of "composed.tmp".
// It works on a copy of the events, so the document is never left holding derived rows.
namespace VelkinData3::modCompose {

// Sample rate steps of the compiled data.
inline constexpr int32_t kShortFade = 15000;      // fades shorter than this get the 10000 offset
inline constexpr int32_t kHoldStep = 3840;        // spacing of a short fade's hold rows
inline constexpr int32_t kFirstRefresh = 8820;    // first refresh point
inline constexpr int32_t kRefreshStep = 2940;     // between refresh points
inline constexpr int32_t kRefreshBefore = 88200;  // a channel left alone this long before...
inline constexpr int32_t kRefreshAfter = 176400;  // ...and this long after a point is refreshed

// Red, green and blue intensities (1 full to 240 off) of a 0x00BBGGRR colour.
void ColorToIntensities(int32_t color, int32_t& red, int32_t& green, int32_t& blue);

struct Hooks {
  std::function<void(const std::string&)> status;
  std::function<void(double)> progress;
};

// Receives the compiled records' bytes (as modSequenceFile::RecordsToBytes gives them) in
// order, a piece at a time. `begin`, when set, first learns at most how many bytes follow.
struct RecordSink {
  std::function<void(size_t max_bytes)> begin;
  std::function<void(std::string_view piece)> put;
};

struct Compiled {
  // Editing events on channels outside 1 to 16: no mask bit can carry them, so playback never
  // sees them. Hosts warn about these.
  int32_t unplayable_events = 0;
  int32_t unplayable_channels = 0;  // the addresses those events lie on
  // Events holds negative-command rows, which a finished compile removes.
  bool has_negative = false;
};

// Events on circuits outside 1 to 16, which no record can hold, and the channels they lie on.
struct Unplayable {
  int32_t events = 0;
  int32_t channels = 0;
};
Unplayable CountUnplayable(const Events& events);
// The warning a host shows for them: "1,173 events on 423 channels use circuits above 16: they
// cannot be played or saved".
std::string UnplayableWarning(const Unplayable& count);

// How the colour components and rows reach their order: the compiler's own way (components
// made per channel and merged, rows through windows of samples), or the plain way that it must
// agree with (each made all at once and sorted whole).
enum class RowOrder { kWindows, kWholeSort };

// Runs the RGB split, refresh points, row building and mask merge, raising the phase texts and
// progress values of each, and hands the records to `put`. `events` and `channels` are only
// read. `threads` share the work, the calling thread among them (0: as many as the processors
// this process may use allow, for a show big enough to gain). Hooks and `put` are only called
// on the calling thread, and the bytes do not depend on the thread count.
Compiled CompileEvents(const Channels& channels, const Events& events, int32_t length,
                       const Hooks& hooks, const RecordSink& put,
                       RowOrder order = RowOrder::kWindows, int threads = 0);

}  // namespace VelkinData3::modCompose
