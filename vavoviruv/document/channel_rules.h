#pragma once

// Channel operations of the channel bar on a document, free of the window.

#include <cstdint>
#include <string_view>

#include "data_model/file.h"

namespace vavoviruv::document {

// An off event: command 33 at full intensity 240 to 240.
void MakeOffEvent(VelkinData3::Events& events, int32_t index);

// Snap points are made sure of at 0 and at the document's length; then every channel starts
// with an event at -1 and ends with one at the last snap point. Missing events are added as off
// events; events already there stay as they are. A second check changes nothing. Runs with
// AutoRefresh off and rebuilds the bookmark once.
void CheckFixChannels(VelkinData3::File& file);
// The same check for one channel, without the snap points and the bookmark rebuild.
void CheckFixChannel(VelkinData3::File& file, int32_t index);

// The destination row of a channel dragged from `source` and dropped on `pointer_row`: one
// further down when dragging downwards, so the channel lands below the row it was dropped on.
int32_t DragDestination(int32_t source, int32_t pointer_row);

// Moves channel `source` before the channel at `destination`; false (nothing moved) when either
// lies outside 1..the channel count.
bool MoveChannel(VelkinData3::File& file, int32_t source, int32_t destination);

// Removes channel `index` with its events and drawings; false when there is no such channel.
bool DeleteChannel(VelkinData3::File& file, int32_t index);

// The channel row a right click below the last channel stands for: at most the count plus one.
int32_t ContextChannelFor(const VelkinData3::File& file, int32_t pointer_row);

inline constexpr const char* kNewChannelName = "New Channel";

// "New Channel", or "New Channel" with a blank and a number: the names Add New Channel gives.
bool IsNewChannelName(std::string_view name);

// The row of the channel added by Add New Channel and not named yet: a new-channel name at an
// unassigned -1/0/n address. -1 when there is none.
int32_t PendingNewChannel(const VelkinData3::File& file);

// Adds "New Channel" ("New Channel 2", 3, ... while that name is taken) before `position`
// (appended past the end) with its two off events at -1 and at the document's length, at
// -1/0/0 or, when that is taken, the first free -1/0/n; -1 when it cannot be added.
int32_t AddNewChannel(VelkinData3::File& file, int32_t position);

}  // namespace vavoviruv::document
