/*
 * Sets, drops and tests a one-byte lock in a shared file, where the network number picks the byte.
 * An open fd_ means this object holds the mark.
 */
#include "servers/lor_server/ending_mark.h"

#include <fcntl.h>
#include <unistd.h>

namespace velkin::lor_server {
namespace {

// Zeroing the struct matters: locks of an open file description require l_pid to be 0.
flock ByteOf(int32_t network, short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = network;
  lock.l_len = 1;
  return lock;
}

}  // namespace

bool EndingMark::Hold() {
  if (fd_ >= 0) return true;
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  flock lock = ByteOf(network_, F_WRLCK);
  // This call does not wait; if another holder has the byte, it fails at once.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void EndingMark::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // drops the lock
  fd_ = -1;
}

bool EndingMark::HeldElsewhere() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // no server has ever ended here
  flock lock = ByteOf(network_, F_WRLCK);
  // F_OFD_GETLK takes no lock: it sets l_type to F_UNLCK if the lock could be had. A failed query
  // counts as not held.
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace velkin::lor_server
