#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data_model/events.h"

namespace VelkinData3 {

class Channels;

// Per channel row and per second of the sequence, an event row to start a short scan from:
// the left entry never lies after the event in force during that second, the right entry never
// before the first event after it. Covers seconds 0 to 2000 only; beyond them every find gives
// -1 and callers search the channel's own events (Events::FindLeft/FindRight) instead.
class Bookmark {
 public:
  static constexpr int32_t kSeconds = 2001;
  static constexpr int32_t kSamplesPerSecond = 88200;

  Bookmark() = default;
  Bookmark(const Bookmark&) = delete;
  Bookmark& operator=(const Bookmark&) = delete;

  // The second a sample lies in, truncated toward zero (so -1 is in second 0).
  static int32_t SecondOf(int32_t sample_number) { return sample_number / kSamplesPerSecond; }
  // True when the index has entries for this sample's second.
  static bool Covers(int32_t sample_number) {
    const int32_t k = SecondOf(sample_number);
    return k >= 0 && k < kSeconds;
  }

  // The first and last event rows of channel row `index` as the last Refresh found them (as
  // Events::FindBegin and FindEnd give them); false when it has none or is not indexed.
  bool ChannelRows(int32_t index, int32_t& first, int32_t& last) const;
  int32_t FindLeft(int32_t index, int32_t sample_number) const;
  int32_t FindRight(int32_t index, int32_t sample_number) const;
  void Refresh(const Channels& channels, const Events& events);
  // The same from the rows' layout as the loader that wrote them knows it, without reading the
  // rows again; an incomplete layout, or one of another table, refreshes from the rows.
  void Refresh(const Channels& channels, const Events& events, const Events::RowLayout& layout);
  std::shared_ptr<Bookmark> Clone() const;
  bool operator==(const Bookmark& other) const = default;

 private:
  // Where a row's entries come from. A row of few events keeps its events' seconds and scans
  // them (as cheap as a table entry, and a show of many short channels then needs no table);
  // a row of many events has a row of the tables.
  enum class Kind : uint8_t { kSame, kScan, kTable };
  struct RowEntries {
    Kind kind = Kind::kSame;
    int32_t first = -1;  // kSame: every entry; else the row's first event
    int32_t last = -1;
    int32_t at = 0;  // kScan: its seconds in seconds_; kTable: its row of left_ and right_
    bool operator==(const RowEntries& other) const = default;
  };
  static constexpr int32_t kMostScanned = 16;  // events of a row that scans

  int32_t Entry(bool left, int32_t index, int32_t sample_number) const;
  // `by_address` holds each address's run of rows when `events` gave them (else each channel's
  // run is sought); `sample_of(row)` gives a row's sample.
  template <typename SampleOf>
  void Build(const Channels& channels, const Events& events, bool one_pass,
             const std::vector<Events::ChannelRun>& by_address, const SampleOf& sample_of);
  template <typename SampleOf>
  bool Fill(const std::vector<int32_t>& runs, const SampleOf& sample_of, int32_t width);
  void IndexChannel(int32_t slot, int32_t first, int32_t last, const std::vector<int32_t>& seconds);

  int32_t rows_ = 0;  // channel rows indexed: 0 until the first Refresh
  std::vector<RowEntries> entries_;  // [row]
  std::vector<int32_t> seconds_;     // the seconds of the scanning rows' events, row by row
  // Seconds stored per table row: up to the show's last event, not the whole 2001. From the
  // second after a row's last event on, both entries are that event's row, so storing them would
  // only cost memory: a 10,000-channel show of a minute would otherwise fill 160 MB.
  int32_t width_ = 0;
  std::vector<int32_t> left_;  // [slot * width_ + second]
  std::vector<int32_t> right_;
};

}  // namespace VelkinData3
