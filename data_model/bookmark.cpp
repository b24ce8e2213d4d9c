#include "data_model/bookmark.h"

#include <algorithm>

#include "data_model/channels.h"
#include "data_model/events.h"

namespace VelkinData3 {

int32_t Bookmark::Entry(const std::vector<int32_t>& table, int32_t index,
                        int32_t sample_number) const {
  if (index < 0 || index >= rows_ || !Covers(sample_number)) return -1;
  return table[static_cast<size_t>(index) * kSeconds + SecondOf(sample_number)];
}

int32_t Bookmark::FindLeft(int32_t index, int32_t sample_number) const {
  return Entry(left_, index, sample_number);
}

int32_t Bookmark::FindRight(int32_t index, int32_t sample_number) const {
  return Entry(right_, index, sample_number);
}

void Bookmark::IndexChannel(int32_t row, int32_t first, int32_t last, const Events& events,
                            std::vector<int32_t>& seconds) {
  int32_t* left = left_.data() + static_cast<size_t>(row) * kSeconds;
  int32_t* right = right_.data() + static_cast<size_t>(row) * kSeconds;
  constexpr int32_t kLast = kSeconds - 1;
  // One pass over the channel's rows (they are wide and far apart); both fills use the copy.
  seconds.clear();
  if (first >= 0) {
    for (int32_t j = first; j <= last; ++j) seconds.push_back(SecondOf(events.SampleNumber(j)));
  }
  auto second_of_row = [&](int32_t j) { return seconds[static_cast<size_t>(j - first)]; };
  // Left: each second points at the last row of an earlier second.
  int32_t p = -1;
  if (first >= 0) {
    for (int32_t j = first + 1; j <= last; ++j) {
      const int32_t c = second_of_row(j);
      if (c > p) {
        for (int32_t k = p + 1; k <= std::min(c, kLast); ++k) left[k] = j - 1;
        p = c;
      }
    }
  }
  for (int32_t k = p + 1; k <= kLast; ++k) left[k] = last;
  // Right: each second points at the first row of a later second.
  p = kSeconds;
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
}

void Bookmark::Refresh(const Channels& channels, const Events& events) {
  const int32_t n = channels.GetBounds();
  rows_ = 0;
  left_.clear();
  right_.clear();
  if (n < 0) return;
  const size_t size = static_cast<size_t>(n + 1) * kSeconds;
  left_.assign(size, 0);
  right_.assign(size, 0);
  rows_ = n + 1;
  std::vector<int32_t> seconds;
  // Row 0, the reserved channel, is not indexed; its entries stay 0.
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
    if (first < 0 || last < 0) first = last = -1;
    IndexChannel(i, first, last, events, seconds);
  }
}

std::shared_ptr<Bookmark> Bookmark::Clone() const {
  auto copy = std::make_shared<Bookmark>();
  copy->rows_ = rows_;
  copy->left_ = left_;
  copy->right_ = right_;
  return copy;
}

}  // namespace VelkinData3
