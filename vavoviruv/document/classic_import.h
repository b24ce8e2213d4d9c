#pragma once

// The classic (".wcq") sequence import and the channel table of a sequence-layout record set,
// over documents and record sets only.

#include <cstdint>
#include <string>

namespace VelkinData3 {
class File;
class Recordset;
}  // namespace VelkinData3

namespace vavoviruv::document {

inline constexpr int32_t kClassicChannelColour = 0x87D3FF;

// Builds a new document's events, snap points and channels from an open classic record set:
// every record an event on network 1, snap points at 0, every distinct positive event time and
// the length, one channel "ID d CH c" per distinct address, off events at the length and at 0.
// The length is the media's, or the last event time when that is later. Throws VelkinError,
// naming the field, when the record set lacks one of the eight classic fields.
void BuildClassicSequence(VelkinData3::File& file, VelkinData3::Recordset& classic,
                          int32_t media_length);

// "Imported E events; S snap points; C channels." of what the document holds.
std::string ClassicSummary(const VelkinData3::File& file);

// Replaces the document's channels and drawings with those of a sequence-layout record set (its
// first record's nested "channels" and optional "vectorgraphics" tables, read in memory) and
// takes its "picture". Every channel record's address gets off events at -1 and the length. A
// drawing follows its own channel record; a refused record's drawings are skipped. A record
// whose name an earlier one has keeps its channel under a unique name; returns how many were
// renamed so. Nothing of the document changes when the record set cannot be read.
int32_t ImportChannelsFromRecordset(VelkinData3::File& file, VelkinData3::Recordset& layout);

}  // namespace vavoviruv::document
