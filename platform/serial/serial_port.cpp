#include "platform/serial/serial_port.h"

// termios2 (any rate) comes from the kernel's headers, which clash with <termios.h>; only ioctls
// are used here.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

namespace velkin::serial {
namespace {

int OpenNonBlocking(const std::filesystem::path& device) {
  int fd;
  do {
    fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool Configure(int fd, int32_t rate) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(rate);
  tio.c_ospeed = static_cast<speed_t>(rate);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace

bool DeviceExists(const std::filesystem::path& device) {
  if (device.empty()) return false;
  const int fd = OpenNonBlocking(device);
  if (fd < 0) return errno == EBUSY;  // held exclusively by another program
  struct termios2 tio {};
  const bool terminal = ::ioctl(fd, TCGETS2, &tio) == 0;
  ::close(fd);
  return terminal;
}

bool SerialPort::Open(const std::filesystem::path& device, int32_t rate) {
  Close();
  if (device.empty() || rate <= 0) return false;
  const int fd = OpenNonBlocking(device);
  if (fd < 0) return false;
  // Not shared: a second opener (another show, a terminal program) is refused with EBUSY. The
  // kernel lets privileged programs past that, so the suite's own programs also take a lock.
  if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !Configure(fd, rate)) {
    ::close(fd);
    return false;
  }
  // Controllers read DTR and RTS as nothing; ports without modem lines (pseudo-terminals) refuse
  // the request, which is harmless.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIC, &lines);
  fd_ = fd;
  return true;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool SerialPort::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return false;
  (void)::ioctl(fd_, TCFLSH, TCIFLUSH);
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

int32_t SerialPort::DeviceRate() const {
  if (fd_ < 0) return -1;
  struct termios2 tio {};
  if (::ioctl(fd_, TCGETS2, &tio) != 0) return -1;
  return static_cast<int32_t>(tio.c_ospeed);
}

}  // namespace velkin::serial
