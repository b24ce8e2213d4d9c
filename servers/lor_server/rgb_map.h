#pragma once

// Where the red, green and blue components of a colour command for (unit, circuit) go.

#include <array>
#include <cstdint>

namespace velkin::lor_server {

class RgbMap {
 public:
  static constexpr int kUnits = 240;
  static constexpr int kCircuits = 16;

  struct Entry {
    int32_t red_unit = 0, red_circuit = 0;
    int32_t green_unit = 0, green_circuit = 0;
    int32_t blue_unit = 0, blue_circuit = 0;
  };

  RgbMap() { Reset(); }

  // The default map: red (u, c), green (u + 1, c), blue (u + 2, c); a green unit past 240
  // wraps to 1 and a blue one to 2.
  void Reset();
  // Valid for unit 0..240, circuit 0..16.
  const Entry& At(int unit, int circuit) const { return entries_[unit][circuit]; }
  void Set(int unit, int circuit, const Entry& e) { entries_[unit][circuit] = e; }

 private:
  std::array<std::array<Entry, kCircuits + 1>, kUnits + 1> entries_{};
};

}  // namespace velkin::lor_server
