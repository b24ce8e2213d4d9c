#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "data_model/data_table.h"
#include "platform/object/event.h"

namespace VelkinData3 {

// The snap points of a sequence: sample positions in time order, at most one per sample. The
// first and the last point bound the sequence.
class Timeline {
 public:
  Timeline();
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  int32_t SampleNumber(int32_t index) const;
  // Moves an interior point strictly between its neighbours; anything else is ignored.
  void SetSampleNumber(int32_t index, int32_t value);
  int32_t Add(int32_t sample_number);
  // Replaces every point by these, in any order: the same points as adding each in turn to an
  // empty timeline, at the cost of one sort.
  void Load(std::span<const int32_t> sample_numbers);
  int32_t GetBounds() const;
  void Remove(int32_t index);
  int32_t FindLeft(int32_t sample_number) const;
  int32_t FindRight(int32_t sample_number) const;
  std::shared_ptr<Timeline> Clone() const;

  std::string UndoData() const;
  void SetUndoData(std::string_view data);

  velkin::object::Event<std::string> StatusChange;  // declared for hosts; never raised
  velkin::object::Event<> Refresh;
  velkin::object::Event<double> Progress;  // declared for hosts; never raised

 private:
  enum Column : int32_t { kKey = 0, kSampleNumber = 1 };

  std::unique_ptr<DataTable> table_;
};

}  // namespace VelkinData3
