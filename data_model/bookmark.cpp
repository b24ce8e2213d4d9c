#include "data_model/bookmark.h"

#include <algorithm>

#include "data_model/channels.h"
#include "data_model/events.h"

namespace VelkinData3 {

int32_t Bookmark::Entry(const std::vector<int32_t>& table, int32_t index,
                        int32_t sample_number) const {
  if (index < 0 || index >= rows_ || !Covers(sample_number)) return -1;
  const int32_t k = SecondOf(sample_number);
  if (k >= width_) return tail_[static_cast<size_t>(index)];
  return table[static_cast<size_t>(index) * static_cast<size_t>(width_) + static_cast<size_t>(k)];
}

int32_t Bookmark::FindLeft(int32_t index, int32_t sample_number) const {
  return Entry(left_, index, sample_number);
}

int32_t Bookmark::FindRight(int32_t index, int32_t sample_number) const {
  return Entry(right_, index, sample_number);
}

// `seconds` holds the second of each of the channel's rows, first to last (empty when it has
// none). Every second lies below width_ unless width_ is the whole index.
void Bookmark::IndexChannel(int32_t row, int32_t first, int32_t last,
                            const std::vector<int32_t>& seconds) {
  const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width_);
  int32_t* left = left_.data() + at;
  int32_t* right = right_.data() + at;
  const int32_t end = width_ - 1;
  auto second_of_row = [&](int32_t j) { return seconds[static_cast<size_t>(j - first)]; };
  // Left: each second points at the last row of an earlier second.
  int32_t p = -1;
  if (first >= 0) {
    for (int32_t j = first + 1; j <= last; ++j) {
      const int32_t c = second_of_row(j);
      if (c > p) {
        for (int32_t k = p + 1; k <= std::min(c, end); ++k) left[k] = j - 1;
        p = c;
      }
    }
  }
  for (int32_t k = p + 1; k <= end; ++k) left[k] = last;
  // Right: each second points at the first row of a later second.
  p = width_;
  if (first >= 0) {
    for (int32_t j = last - 1; j >= first; --j) {
      const int32_t c = second_of_row(j);
      if (c < p) {
        for (int32_t k = p - 1; k >= std::max(c, 0); --k) right[k] = j + 1;
        p = c;
      }
    }
  }
  for (int32_t k = p - 1; k >= 0; --k) right[k] = first;
  // Past every second of the channel's rows both fills end on `last`: the right one through its
  // first step (from last - 1), or `first` when that is the only row.
  tail_[static_cast<size_t>(row)] = last;
}

// Indexes each channel row's run of events (runs[2 * row], runs[2 * row + 1]) over `width`
// seconds. False when a row's event lies at or beyond `width` seconds, which sorted events
// never do; the caller then indexes the whole span.
bool Bookmark::Fill(const std::vector<int32_t>& runs, const Events& events, int32_t width) {
  width_ = width;
  const size_t size = static_cast<size_t>(rows_) * static_cast<size_t>(width_);
  left_.assign(size, 0);
  right_.assign(size, 0);
  tail_.assign(static_cast<size_t>(rows_), 0);
  std::vector<int32_t> seconds;
  // Row 0, the reserved channel, is not indexed; its entries stay 0.
  for (int32_t i = 1; i < rows_; ++i) {
    const int32_t first = runs[2 * static_cast<size_t>(i)];
    const int32_t last = runs[2 * static_cast<size_t>(i) + 1];
    // One pass over the channel's rows (they are wide and far apart); both fills use the copy.
    seconds.clear();
    if (first >= 0) {
      for (int32_t j = first; j <= last; ++j) {
        const int32_t c = SecondOf(events.SampleNumber(j));
        if (c >= width_ && width_ < kSeconds) return false;
        seconds.push_back(c);
      }
    }
    IndexChannel(i, first, last, seconds);
  }
  return true;
}

void Bookmark::Refresh(const Channels& channels, const Events& events) {
  const int32_t n = channels.GetBounds();
  rows_ = 0;
  width_ = 0;
  left_.clear();
  right_.clear();
  tail_.clear();
  if (n < 0) return;
  std::vector<int32_t> runs(2 * (static_cast<size_t>(n) + 1), -1);
  int32_t top = 0;  // the latest second of any indexed event
  for (int32_t i = 1; i <= n; ++i) {
    // A failing lookup (a corrupt key) skips the channel rather than the whole index; its
    // entries then say "no events" instead of pointing into another channel.
    int32_t first = -1, last = -1;
    try {
      const int32_t network = channels.Network(i), device = channels.Device(i);
      const int32_t channel = channels.Channel(i);
      first = events.FindBegin(network, device, channel);
      last = events.FindEnd(network, device, channel);
    } catch (...) {
      first = last = -1;
    }
    if (first < 0 || last < 0) continue;
    runs[2 * static_cast<size_t>(i)] = first;
    runs[2 * static_cast<size_t>(i) + 1] = last;
    top = std::max(top, SecondOf(events.SampleNumber(last)));  // a run ends on its latest event
  }
  rows_ = n + 1;
  if (!Fill(runs, events, std::min(top + 1, kSeconds))) Fill(runs, events, kSeconds);
}

std::shared_ptr<Bookmark> Bookmark::Clone() const {
  auto copy = std::make_shared<Bookmark>();
  copy->rows_ = rows_;
  copy->width_ = width_;
  copy->left_ = left_;
  copy->right_ = right_;
  copy->tail_ = tail_;
  return copy;
}

}  // namespace VelkinData3
