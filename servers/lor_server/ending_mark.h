#pragma once

// Marks a serial server that is ending: it has let go of its UDP port (so a player may start
// its successor at once) but still holds its adapter while it sends its offs and writes its
// database row and log. A successor for the same network that finds the adapter in use waits
// for the mark to go instead of giving up: its own predecessor will free the adapter in a moment,
// while a server of another program holds it for good.
//
// The mark is a lock on byte `network` of one file in the program folder, held by the open file
// description, so the kernel drops it when the process ends however it ends.

#include <cstdint>
#include <filesystem>

namespace velkin::lor_server {

class EndingMark {
 public:
  static constexpr const char* kFileName = "lor_servers_ending.lock";

  EndingMark(std::filesystem::path folder, int32_t network)
      : path_(std::move(folder) / kFileName), network_(network) {}
  ~EndingMark() { Release(); }
  EndingMark(const EndingMark&) = delete;
  EndingMark& operator=(const EndingMark&) = delete;

  // Sets the mark; false when it could not be set (the folder cannot be written).
  bool Hold();
  void Release();
  // Whether a server (of another process) holds the mark of this network now.
  bool HeldElsewhere() const;

 private:
  std::filesystem::path path_;
  int32_t network_;
  int fd_ = -1;
};

}  // namespace velkin::lor_server
