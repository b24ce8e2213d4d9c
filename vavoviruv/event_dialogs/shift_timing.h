#pragma once

// Moving the whole sequence earlier or later against its media.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace VelkinData3 {
class File;
}

namespace vavoviruv::events {

inline constexpr int32_t kShiftAmountDigits = 5;

// The amount in samples for a text of 1 to 5 digits (88.2 samples per ms, halves to even),
// negated for earlier; nothing for any other text.
std::optional<int32_t> ShiftSamples(const std::string& milliseconds, bool earlier);

// The key filter of the amount box: Backspace always, digits while fewer than five characters.
bool ShiftKeyAccepted(const std::string& text, int16_t key_ascii);

// Rebuilds the snap points and events `delta` samples later (earlier when negative). Marks and
// events landing at sample 1 or before are dropped, except that a channel's last such event
// (not its -1 default) moves to sample 0; the mark at Length stays, and a mark at 0 is added. `progress` (may be empty) gets each new whole percent. AutoRefresh is left off; the
// caller repairs the channels and rebuilds the index.
void ShiftDocument(VelkinData3::File& file, int32_t delta,
                   const std::function<void(int32_t)>& progress);

}  // namespace vavoviruv::events
