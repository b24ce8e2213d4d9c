#include "data_model/bookmark.h"

#include <algorithm>
#include <tuple>

#include "data_model/channels.h"
#include "data_model/events.h"

namespace VelkinData3 {

int32_t Bookmark::Entry(bool left, int32_t index, int32_t sample_number) const {
  if (index < 0 || index >= rows_ || !Covers(sample_number)) return -1;
  const RowEntries& e = entries_[static_cast<size_t>(index)];
  const int32_t k = SecondOf(sample_number);
  switch (e.kind) {
    case Kind::kSame:
      return e.first;
    case Kind::kTable:
      if (k >= width_) return e.last;
      return (left ? left_ : right_)[static_cast<size_t>(e.at) * static_cast<size_t>(width_) +
                                     static_cast<size_t>(k)];
    case Kind::kScan:
      break;
  }
  // The entries by their definition over the row's event seconds s[0..m]: left is the event
  // before the first later one reaching the second (else the last), right the event after the
  // last earlier one not past it (else the first).
  const int32_t* s = seconds_.data() + e.at;
  const int32_t m = e.last - e.first;
  if (left) {
    for (int32_t j = 1; j <= m; ++j) {
      if (s[j] >= k) return e.first + j - 1;
    }
    return e.last;
  }
  for (int32_t j = m - 1; j >= 0; --j) {
    if (s[j] <= k) return e.first + j + 1;
  }
  return e.first;
}

bool Bookmark::ChannelRows(int32_t index, int32_t& first, int32_t& last) const {
  if (index < 1 || index >= rows_) return false;
  const RowEntries& e = entries_[static_cast<size_t>(index)];
  first = e.first;
  last = e.last;
  return first >= 0;
}

int32_t Bookmark::FindLeft(int32_t index, int32_t sample_number) const {
  return Entry(true, index, sample_number);
}

int32_t Bookmark::FindRight(int32_t index, int32_t sample_number) const {
  return Entry(false, index, sample_number);
}

// `seconds` holds the second of each of the channel's rows, first to last. Every second lies
// below width_ unless width_ is the whole index.
void Bookmark::IndexChannel(int32_t slot, int32_t first, int32_t last,
                            const std::vector<int32_t>& seconds) {
  const size_t at = static_cast<size_t>(slot) * static_cast<size_t>(width_);
  int32_t* left = left_.data() + at;
  int32_t* right = right_.data() + at;
  const int32_t end = width_ - 1;
  auto second_of_row = [&](int32_t j) { return seconds[static_cast<size_t>(j - first)]; };
  // Left: each second points at the last row of an earlier second.
  int32_t p = -1;
  for (int32_t j = first + 1; j <= last; ++j) {
    const int32_t c = second_of_row(j);
    if (c > p) {
      for (int32_t k = p + 1; k <= std::min(c, end); ++k) left[k] = j - 1;
      p = c;
    }
  }
  for (int32_t k = p + 1; k <= end; ++k) left[k] = last;
  // Right: each second points at the first row of a later second.
  p = width_;
  for (int32_t j = last - 1; j >= first; --j) {
    const int32_t c = second_of_row(j);
    if (c < p) {
      for (int32_t k = p - 1; k >= std::max(c, 0); --k) right[k] = j + 1;
      p = c;
    }
  }
  for (int32_t k = p - 1; k >= 0; --k) right[k] = first;
  // Past every second of the channel's rows both fills end on `last`: the right one through its
  // first step (from last - 1), or `first` when that is the only row. Entry answers so there.
}

// Indexes each channel row's run of events (runs[2 * row], runs[2 * row + 1]); rows of many
// events over `width` seconds. False when such a row's event lies at or beyond `width` seconds,
// which sorted events never do; the caller then indexes the whole span.
template <typename SampleOf>
bool Bookmark::Fill(const std::vector<int32_t>& runs, const SampleOf& sample_of, int32_t width) {
  width_ = width;
  entries_.assign(static_cast<size_t>(rows_), RowEntries{});
  entries_[0].first = entries_[0].last = 0;  // the reserved channel: 0 everywhere
  size_t tables = 0, scanned = 0;
  for (int32_t i = 1; i < rows_; ++i) {
    const int32_t first = runs[2 * static_cast<size_t>(i)];
    if (first < 0) continue;
    const int32_t count = runs[2 * static_cast<size_t>(i) + 1] - first + 1;
    if (count <= kMostScanned) {
      scanned += static_cast<size_t>(std::max(count, 0));
    } else {
      ++tables;
    }
  }
  seconds_.clear();
  seconds_.reserve(scanned);
  left_.assign(tables * static_cast<size_t>(width_), 0);
  right_.assign(tables * static_cast<size_t>(width_), 0);
  std::vector<int32_t> seconds;
  int32_t slot = 0;
  for (int32_t i = 1; i < rows_; ++i) {
    const int32_t first = runs[2 * static_cast<size_t>(i)];
    const int32_t last = runs[2 * static_cast<size_t>(i) + 1];
    RowEntries& e = entries_[static_cast<size_t>(i)];
    if (first < 0) continue;  // no events: -1 everywhere
    e.first = first;
    e.last = last;
    if (last - first + 1 <= kMostScanned) {
      e.kind = Kind::kScan;
      e.at = static_cast<int32_t>(seconds_.size());
      for (int32_t j = first; j <= last; ++j) seconds_.push_back(SecondOf(sample_of(j)));
      continue;
    }
    // One pass over the channel's rows (they are wide and far apart); both fills use the copy.
    seconds.clear();
    for (int32_t j = first; j <= last; ++j) {
      const int32_t c = SecondOf(sample_of(j));
      if (c >= width_ && width_ < kSeconds) return false;
      seconds.push_back(c);
    }
    e.kind = Kind::kTable;
    e.at = slot++;
    IndexChannel(e.at, first, last, seconds);
  }
  return true;
}

void Bookmark::Refresh(const Channels& channels, const Events& events) {
  std::vector<Events::ChannelRun> by_address;
  const bool one_pass = events.ChannelRuns(by_address);
  Build(channels, events, one_pass, by_address,
        [&events](int32_t row) { return events.SampleNumber(row); });
}

void Bookmark::Refresh(const Channels& channels, const Events& events,
                       const Events::RowLayout& layout) {
  if (!layout.complete || layout.samples.size() != static_cast<size_t>(events.GetBounds() + 1)) {
    Refresh(channels, events);
    return;
  }
  const int32_t* samples = layout.samples.data();
  Build(channels, events, true, layout.runs, [samples](int32_t row) { return samples[row]; });
}

template <typename SampleOf>
void Bookmark::Build(const Channels& channels, const Events& events, bool one_pass,
                     const std::vector<Events::ChannelRun>& by_address, const SampleOf& sample_of) {
  const int32_t n = channels.GetBounds();
  rows_ = 0;
  width_ = 0;
  entries_.clear();
  seconds_.clear();
  left_.clear();
  right_.clear();
  if (n < 0) return;
  std::vector<int32_t> runs(2 * (static_cast<size_t>(n) + 1), -1);
  // Each address's rows from one pass over the events when their keys allow it; else a seek
  // for each end of each channel's run.
  int32_t top = 0;  // the latest second of any event of a row with a table
  for (int32_t i = 1; i <= n; ++i) {
    // A failing lookup (a corrupt key) skips the channel rather than the whole index; its
    // entries then say "no events" instead of pointing into another channel.
    int32_t first = -1, last = -1;
    const int32_t network = channels.Network(i), device = channels.Device(i);
    const int32_t channel = channels.Channel(i);
    if (one_pass) {
      const auto address = std::tie(network, device, channel);
      const auto it = std::lower_bound(
          by_address.begin(), by_address.end(), address,
          [](const Events::ChannelRun& r, const auto& a) {
            return std::tie(r.network, r.device, r.channel) < a;
          });
      if (it != by_address.end() && std::tie(it->network, it->device, it->channel) == address) {
        first = it->first;
        last = it->last;
      }
    } else {
      try {
        first = events.FindBegin(network, device, channel);
        last = events.FindEnd(network, device, channel);
      } catch (...) {
        first = last = -1;
      }
    }
    if (first < 0 || last < 0) continue;
    runs[2 * static_cast<size_t>(i)] = first;
    runs[2 * static_cast<size_t>(i) + 1] = last;
    if (last - first + 1 > kMostScanned) {
      top = std::max(top, SecondOf(sample_of(last)));  // a run ends on its latest event
    }
  }
  rows_ = n + 1;
  if (!Fill(runs, sample_of, std::min(top + 1, kSeconds))) Fill(runs, sample_of, kSeconds);
}

std::shared_ptr<Bookmark> Bookmark::Clone() const {
  auto copy = std::make_shared<Bookmark>();
  copy->rows_ = rows_;
  copy->entries_ = entries_;
  copy->seconds_ = seconds_;
  copy->width_ = width_;
  copy->left_ = left_;
  copy->right_ = right_;
  return copy;
}

}  // namespace VelkinData3
