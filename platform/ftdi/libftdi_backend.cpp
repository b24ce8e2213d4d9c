#include "platform/ftdi/libftdi_backend.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velkin::ftdi {
namespace {

constexpr int kFtdiVendor = 0x0403;
constexpr int kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};
// Per bulk transfer of at most one 4 KB chunk: long enough for a chunk at 115200 baud, short
// enough that an unplugged or stuck adapter is noticed quickly.
constexpr int kWriteTimeoutMs = 500;

using Context = std::unique_ptr<ftdi_context, decltype(&ftdi_free)>;

Context NewContext() { return Context(ftdi_new(), &ftdi_free); }

class LibftdiAdapter : public Adapter {
 public:
  LibftdiAdapter(Context ctx, int32_t handle) : ctx_(std::move(ctx)), handle_(handle) {
    ctx_->usb_write_timeout = kWriteTimeoutMs;
  }
  ~LibftdiAdapter() override { Close(); }

  Status SetBaudRate(uint32_t baud) override {
    if (!ctx_) return Status::kInvalidHandle;
    return ftdi_set_baudrate(ctx_.get(), static_cast<int>(baud)) == 0 ? Status::kOk
                                                                      : Status::kInvalidBaudRate;
  }
  Status SetDivisor(uint16_t divisor) override {
    if (divisor == 0) return Status::kInvalidParameter;
    // libftdi has no divisor call; the rate from the 3 MHz base gives the same divisor.
    return SetBaudRate(3000000u / divisor);
  }
  Status SetDataCharacteristics(uint8_t word_length, uint8_t stop_bits, uint8_t parity) override {
    bits_ = word_length == 7 ? BITS_7 : BITS_8;
    stop_ = stop_bits == kStopBits2 ? STOP_BIT_2 : (stop_bits == 1 ? STOP_BIT_15 : STOP_BIT_1);
    parity_ = static_cast<ftdi_parity_type>(parity <= 4 ? parity : 0);
    return Line(BREAK_OFF);
  }
  Status SetFlowControl(uint16_t flow, uint8_t, uint8_t) override {
    if (!ctx_) return Status::kInvalidHandle;
    return Result(ftdi_setflowctrl(ctx_.get(), flow));
  }
  Status SetDtr(bool on) override {
    if (!ctx_) return Status::kInvalidHandle;
    return Result(ftdi_setdtr(ctx_.get(), on ? 1 : 0));
  }
  Status SetRts(bool on) override {
    if (!ctx_) return Status::kInvalidHandle;
    return Result(ftdi_setrts(ctx_.get(), on ? 1 : 0));
  }
  Status SetTimeouts(uint32_t, uint32_t) override {
    // Short libusb time-outs would fail writes outright; keep the sane one set at open.
    return ctx_ ? Status::kOk : Status::kInvalidHandle;
  }
  Status Purge(uint32_t mask) override {
    if (!ctx_) return Status::kInvalidHandle;
    int rc = 0;
    if (mask & kPurgeTx) rc = ftdi_tcoflush(ctx_.get());
    if (rc == 0 && (mask & kPurgeRx)) rc = ftdi_tciflush(ctx_.get());
    return Result(rc);
  }
  Status ResetDevice() override {
    if (!ctx_) return Status::kInvalidHandle;
    return Result(ftdi_usb_reset(ctx_.get()));
  }
  Status SetBreakOn() override { return Line(BREAK_ON); }
  Status SetBreakOff() override { return Line(BREAK_OFF); }
  Status Write(std::span<const uint8_t> bytes, uint32_t* written) override {
    if (written) *written = 0;
    if (!ctx_) return Status::kInvalidHandle;
    if (bytes.empty()) return Status::kOk;
    const int n = ftdi_write_data(ctx_.get(), bytes.data(), static_cast<int>(bytes.size()));
    if (n < 0) return n == -666 ? Status::kDeviceNotFound : Status::kIoError;
    if (written) *written = static_cast<uint32_t>(n);
    return Status::kOk;
  }
  Status Close() override {
    if (!ctx_) return Status::kInvalidHandle;
    ftdi_usb_close(ctx_.get());
    ctx_.reset();
    return Status::kOk;
  }
  int32_t HandleNumber() const override { return handle_; }

 private:
  Status Line(ftdi_break_type brk) {
    if (!ctx_) return Status::kInvalidHandle;
    // The break is a line property: restate the data characteristics with it.
    return Result(ftdi_set_line_property2(ctx_.get(), bits_, stop_, parity_, brk));
  }
  static Status Result(int rc) { return rc == 0 ? Status::kOk : Status::kIoError; }

  Context ctx_;
  int32_t handle_;
  ftdi_bits_type bits_ = BITS_8;
  ftdi_stopbits_type stop_ = STOP_BIT_1;
  ftdi_parity_type parity_ = NONE;
};

// The real calls. Devices found stay referenced until the next Find; an open hands the context
// to its adapter and takes a fresh one.
class LibftdiBus : public FtdiBus {
 public:
  ~LibftdiBus() override { FreeList(); }

  std::vector<Device> Find(int vendor, int product) override {
    FreeList();
    std::vector<Device> found;
    if (!ctx_) ctx_ = NewContext();
    if (!ctx_) return found;
    if (ftdi_usb_find_all(ctx_.get(), &list_, vendor, product) <= 0) {
      FreeList();
      return found;
    }
    for (ftdi_device_list* d = list_; d; d = d->next) {
      devices_.push_back(d->dev);
      found.push_back(
          {vendor, product, libusb_get_bus_number(d->dev), libusb_get_device_address(d->dev)});
    }
    return found;
  }

  int ReadStrings(size_t i, std::string* description, std::string* serial) override {
    if (i >= devices_.size()) return -1;
    char desc[256] = {};
    char ser[256] = {};
    const int rc = ftdi_usb_get_strings2(ctx_.get(), devices_[i], nullptr, 0, desc, sizeof desc - 1,
                                         ser, sizeof ser - 1);
    // The description is read before the serial: it holds when only the serial failed.
    *description = rc == 0 || rc == -9 ? desc : "";
    *serial = rc == 0 ? ser : "";
    return rc;
  }

  int Open(size_t i, std::unique_ptr<Adapter>* out) override {
    if (i >= devices_.size()) return -3;
    libusb_device* dev = devices_[i];
    const int rc = ftdi_usb_open_dev(ctx_.get(), dev);
    if (rc != 0) return rc;
    // Bus and address stand in for the driver's handle value.
    const int32_t handle = libusb_get_bus_number(dev) * 1000 + libusb_get_device_address(dev);
    FreeList();
    *out = std::make_unique<LibftdiAdapter>(std::move(ctx_), handle);
    return 0;
  }

 private:
  void FreeList() {
    devices_.clear();
    if (list_) ftdi_list_free(&list_);
    list_ = nullptr;
  }

  Context ctx_{nullptr, &ftdi_free};
  ftdi_device_list* list_ = nullptr;
  std::vector<libusb_device*> devices_;
};

std::string Location(const FtdiBus::Device& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%04x on USB bus %d, device %d", d.vendor, d.product, d.bus,
                d.address);
  return text;
}

}  // namespace

LibftdiBackend::LibftdiBackend(const std::string& extra_ids, std::unique_ptr<FtdiBus> bus)
    : bus_(bus ? std::move(bus) : std::make_unique<LibftdiBus>()) {
  for (const int pid : kFtdiProducts) ids_.emplace_back(kFtdiVendor, pid);
  std::stringstream in(extra_ids);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    char* end1 = nullptr;
    char* end2 = nullptr;
    const std::string v = item.substr(0, colon);
    const std::string p = item.substr(colon + 1);
    const long vid = std::strtol(v.c_str(), &end1, 16);
    const long pid = std::strtol(p.c_str(), &end2, 16);
    if (v.empty() || p.empty() || *end1 || *end2 || vid <= 0 || vid > 0xFFFF || pid <= 0 ||
        pid > 0xFFFF) {
      continue;
    }
    const std::pair<int, int> id(static_cast<int>(vid), static_cast<int>(pid));
    bool known = false;
    for (const auto& k : ids_) known = known || k == id;
    if (!known) ids_.push_back(id);
  }
}

Status LibftdiBackend::List(std::vector<AdapterInfo>* out) {
  out->clear();
  for (const auto& [vid, pid] : ids_) {
    // No USB access or no device is "nothing attached", not a failure.
    const std::vector<FtdiBus::Device> found = bus_->Find(vid, pid);
    for (size_t i = 0; i < found.size(); ++i) {
      AdapterInfo info;
      // -4: it could not be opened to be read; still attached, listed as such.
      info.readable = bus_->ReadStrings(i, &info.description, &info.serial) != -4;
      info.location = Location(found[i]);
      out->push_back(std::move(info));
    }
  }
  return Status::kOk;
}

Status LibftdiBackend::Open(const std::string& serial, std::unique_ptr<Adapter>* out) {
  out->reset();
  if (!IsValidSerial(serial)) return Status::kInvalidParameter;
  for (const auto& [vid, pid] : ids_) {
    const std::vector<FtdiBus::Device> found = bus_->Find(vid, pid);
    for (size_t i = 0; i < found.size(); ++i) {
      std::string description, device_serial;
      // A device that cannot be read is not known to be this one: it is passed over.
      if (bus_->ReadStrings(i, &description, &device_serial) != 0 || device_serial != serial) {
        continue;
      }
      const int rc = bus_->Open(i, out);
      if (rc == 0 && *out) return Status::kOk;
      out->reset();
      switch (rc) {
        case -4:  // not opened: its permissions, most often
        case -8:  // the kernel's driver could not be detached for lack of permission
          return Status::kOtherError;
        case -3:  // its configuration could not be set, or
        case -5:  // it could not be claimed: another program (or the kernel's driver) holds it
          return Status::kDeviceNotOpened;
        default:  // opened, but it failed its reset or set-up
          return Status::kIoError;
      }
    }
  }
  return Status::kDeviceNotFound;
}

}  // namespace velkin::ftdi
