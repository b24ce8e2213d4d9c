/*
 * Acts out adapters from text files in a folder, so that code written against Adapter can run
 * without hardware. List, Open and RecordPath each scan the folder afresh, so an edited
 * declaration counts from the next call. Open turns one declaration into a VirtualAdapter, which
 * owns two descriptors: one holds the lock on the declaration, the other appends to the record.
 * The setting calls go through Call, which logs them and picks their status, while Write and Close
 * do their own checks and logging. Closing the adapter frees the lock for the next open.
 */
#include "platform/ftdi/virtual_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <fstream>
#include <sstream>

namespace velkin::ftdi {
namespace fs = std::filesystem;
namespace {

// The monotonic clock does not jump when the wall clock is set, so differences between record
// lines are real elapsed times. Seconds are widened to 64 bits before the multiplication, which
// would overflow 32 bits after about two seconds.
int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string Trim(std::string s) {
  // isspace is defined for unsigned char values and EOF, so a plain char with a negative value
  // must be converted first.
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

// Text that does not start with a number, or a number too large for 32 bits, leaves v at 0, which
// turns the option off. Parsing stops at the first other character: "12x" gives 12.
int32_t ToInt(const std::string& s) {
  int32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

class VirtualAdapter : public Adapter {
 public:
  VirtualAdapter(int lock_fd, int record_fd, int32_t unplug_at_write, int32_t handle)
      : lock_fd_(lock_fd), record_fd_(record_fd), unplug_at_(unplug_at_write), handle_(handle) {
    Log("Open");
  }
  // Closing twice does no harm: after an explicit Close this one finds lock_fd_ at -1 and just
  // returns a status.
  ~VirtualAdapter() override { Close(); }

  Status SetBaudRate(uint32_t baud) override {
    // A baud rate of 0 is still logged before it is refused. On an unplugged adapter Call returns
    // kIoError instead of this status.
    return Call("SetBaudRate " + std::to_string(baud),
                baud == 0 ? Status::kInvalidBaudRate : Status::kOk);
  }
  Status SetDivisor(uint16_t divisor) override {
    return Call("SetDivisor " + std::to_string(divisor));
  }
  Status SetDataCharacteristics(uint8_t word_length, uint8_t stop_bits, uint8_t parity) override {
    return Call("SetDataCharacteristics " + std::to_string(word_length) + " " +
                std::to_string(stop_bits) + " " + std::to_string(parity));
  }
  Status SetFlowControl(uint16_t flow, uint8_t xon, uint8_t xoff) override {
    return Call("SetFlowControl " + std::to_string(flow) + " " + std::to_string(xon) + " " +
                std::to_string(xoff));
  }
  Status SetDtr(bool on) override { return Call(on ? "SetDtr" : "ClrDtr"); }
  Status SetRts(bool on) override { return Call(on ? "SetRts" : "ClrRts"); }
  Status SetTimeouts(uint32_t read_ms, uint32_t write_ms) override {
    return Call("SetTimeouts " + std::to_string(read_ms) + " " + std::to_string(write_ms));
  }
  Status Purge(uint32_t mask) override { return Call("Purge " + std::to_string(mask)); }
  Status ResetDevice() override { return Call("ResetDevice"); }
  Status SetBreakOn() override { return Call("SetBreakOn"); }
  Status SetBreakOff() override { return Call("SetBreakOff"); }

  Status Write(std::span<const uint8_t> bytes, uint32_t* written) override {
    // Cleared before the checks, so that a failed write reports 0 bytes.
    if (written) *written = 0;
    if (lock_fd_ < 0) return Status::kInvalidHandle;
    ++writes_;
    // Writes count from 1 within this open. With unplug_at_ = 3, writes 1 and 2 succeed and the
    // third sets unplugged_, which then also fails the calls that go through Call.
    if (unplugged_ || (unplug_at_ > 0 && writes_ >= unplug_at_)) {
      unplugged_ = true;
      Log("WriteFailed " + std::to_string(bytes.size()));
      return Status::kIoError;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "Write ";
    line.reserve(line.size() + bytes.size() * 2);
    for (const uint8_t b : bytes) {
      // High nibble first: byte 0x4F is recorded as "4F", with no separator between bytes.
      line.push_back(kHex[b >> 4]);
      line.push_back(kHex[b & 15]);
    }
    // An empty write still counts and gets a "-", so its line has a data field like the others.
    if (bytes.empty()) line += "-";
    Log(line);
    if (written) *written = static_cast<uint32_t>(bytes.size());
    return Status::kOk;
  }

  Status Close() override {
    if (lock_fd_ < 0) return Status::kInvalidHandle;
    // Must come before the descriptors are closed, as Log writes through record_fd_. An unplugged
    // adapter can still be closed.
    Log("Close");
    ::close(record_fd_);
    ::close(lock_fd_);  // releases the lock
    // -1 marks the adapter closed: later calls return kInvalidHandle, and descriptor numbers the
    // system may have reused are not closed again.
    lock_fd_ = record_fd_ = -1;
    return Status::kOk;
  }

  int32_t HandleNumber() const override { return handle_; }

 private:
  // The result applies only while the adapter is open and plugged in; a closed adapter logs
  // nothing, an unplugged one logs the call with " failed".
  Status Call(const std::string& what, Status result = Status::kOk) {
    if (lock_fd_ < 0) return Status::kInvalidHandle;
    if (unplugged_) {
      Log(what + " failed");
      return Status::kIoError;
    }
    Log(what);
    return result;
  }

  void Log(const std::string& what) {
    if (record_fd_ < 0) return;
    // One write() per line so records from several processes never interleave inside a line.
    const std::string line = std::to_string(MonotonicNs()) + " " + what + "\n";
    [[maybe_unused]] const ssize_t n = ::write(record_fd_, line.data(), line.size());
  }

  // Doubles as the open flag: a negative value means closed.
  int lock_fd_;
  int record_fd_;
  int32_t unplug_at_;
  int32_t handle_;
  int32_t writes_ = 0;
  bool unplugged_ = false;
};

}  // namespace

std::vector<VirtualBackend::Declared> VirtualBackend::Scan() const {
  std::vector<Declared> found;
  std::error_code ec;
  // The error_code overloads do not throw for a missing or unreadable folder; the loop ends and
  // the scan yields what it has found so far.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".adapter" || !it->is_regular_file(ec)) continue;
    Declared d;
    d.file = it->path();
    std::ifstream in(d.file);
    std::string line;
    while (std::getline(in, line)) {
      // Splits at the first '=', so a value may itself contain one. Unknown keys are ignored, and
      // a repeated key takes its last value.
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = Trim(line.substr(0, eq));
      const std::string value = Trim(line.substr(eq + 1));
      if (key == "serial") d.info.serial = value;
      if (key == "description") d.info.description = value;
      if (key == "busy") d.options.busy = ToInt(value) != 0;
      if (key == "unplug_at_write") d.options.unplug_at_write = ToInt(value);
      if (key == "unreadable") d.options.unreadable = ToInt(value) != 0;
    }
    found.push_back(std::move(d));
  }
  // Directory order is unspecified. Sorting keeps the listing stable, and with it the handle
  // numbers that Open derives from positions.
  std::sort(found.begin(), found.end(), [](const Declared& a, const Declared& b) {
    return a.file.filename() < b.file.filename();
  });
  return found;
}

Status VirtualBackend::List(std::vector<AdapterInfo>* out) {
  out->clear();
  for (auto& d : Scan()) {
    d.info.location = "virtual adapter " + d.file.stem().string();
    // Blanked here and not in Scan, since Scan's other callers still see the declared serial. A
    // busy adapter is listed as usual.
    if (d.options.unreadable) {
      d.info.serial.clear();
      d.info.description.clear();
      d.info.readable = false;
    }
    out->push_back(std::move(d.info));
  }
  return Status::kOk;
}

fs::path VirtualBackend::RecordPath(const std::string& serial) const {
  for (const auto& d : Scan()) {
    if (d.info.serial == serial) return fs::path(d.file).replace_extension(".record");
  }
  return {};
}

Status VirtualBackend::Open(const std::string& serial, std::unique_ptr<Adapter>* out) {
  out->reset();
  if (!IsValidSerial(serial)) return Status::kInvalidParameter;
  const auto all = Scan();
  for (size_t i = 0; i < all.size(); ++i) {
    const Declared& d = all[i];
    // If two declarations share a serial, the first readable one in file-name order decides, even
    // when it turns out busy.
    if (d.info.serial != serial || d.options.unreadable) continue;
    if (d.options.busy) return Status::kDeviceNotOpened;
    // Close-on-exec keeps a program started from this process from inheriting the descriptor and
    // holding the lock after Close.
    const int lock_fd = ::open(d.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_fd < 0) return Status::kDeviceNotFound;
    // flock locks belong to the open file description, so a second open within this same process
    // conflicts too. LOCK_NB makes it fail at once instead of waiting.
    if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(lock_fd);
      return Status::kDeviceNotOpened;
    }
    const fs::path record = fs::path(d.file).replace_extension(".record");
    // Opened after the lock is won, so a refused open neither creates nor touches the record.
    // O_APPEND adds later sessions after earlier ones.
    const int record_fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (record_fd < 0) {
      ::close(lock_fd);
      return Status::kInsufficientResources;
    }
    *out = std::make_unique<VirtualAdapter>(lock_fd, record_fd, d.options.unplug_at_write,
                                            static_cast<int32_t>(i + 1));
    return Status::kOk;
  }
  return Status::kDeviceNotFound;
}

fs::path VirtualBackend::Declare(const fs::path& folder, const std::string& name,
                                 const std::string& serial, const std::string& description,
                                 const VirtualAdapterOptions& options) {
  fs::create_directories(folder);
  const fs::path file = folder / (name + ".adapter");
  std::ofstream out(file, std::ios::trunc);
  out << "serial=" << serial << "\ndescription=" << description << "\n";
  // Options at their defaults are left out, and Scan reads a missing key back as that default.
  if (options.busy) out << "busy=1\n";
  if (options.unplug_at_write > 0) out << "unplug_at_write=" << options.unplug_at_write << "\n";
  if (options.unreadable) out << "unreadable=1\n";
  return file;
}

}  // namespace velkin::ftdi
