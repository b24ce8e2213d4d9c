#include "platform/ftdi/libftdi_backend.h"

#include <libftdi1/ftdi.h>
#include <libusb.h>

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

}  // namespace

LibftdiBackend::LibftdiBackend(const std::string& extra_ids) {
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
  Context ctx = NewContext();
  if (!ctx) return Status::kInsufficientResources;
  for (const auto& [vid, pid] : ids_) {
    ftdi_device_list* list = nullptr;
    // No USB access or no device is "nothing attached", not a failure.
    if (ftdi_usb_find_all(ctx.get(), &list, vid, pid) <= 0) {
      ftdi_list_free(&list);
      continue;
    }
    for (ftdi_device_list* d = list; d; d = d->next) {
      char desc[256] = {};
      char serial[256] = {};
      if (ftdi_usb_get_strings2(ctx.get(), d->dev, nullptr, 0, desc, sizeof desc - 1, serial,
                                sizeof serial - 1) < 0) {
        // Strings unreadable (no permission): still attached, listed without them.
        desc[0] = serial[0] = '\0';
      }
      out->push_back({serial, desc});
    }
    ftdi_list_free(&list);
  }
  return Status::kOk;
}

Status LibftdiBackend::Open(const std::string& serial, std::unique_ptr<Adapter>* out) {
  out->reset();
  if (!IsValidSerial(serial)) return Status::kInvalidParameter;
  Status result = Status::kDeviceNotFound;
  for (const auto& [vid, pid] : ids_) {
    Context ctx = NewContext();
    if (!ctx) return Status::kInsufficientResources;
    const int rc = ftdi_usb_open_desc(ctx.get(), vid, pid, nullptr, serial.c_str());
    if (rc == 0) {
      // Bus and address stand in for the driver's handle value.
      libusb_device* dev = ctx->usb_dev ? libusb_get_device(ctx->usb_dev) : nullptr;
      const int32_t handle =
          dev ? libusb_get_bus_number(dev) * 1000 + libusb_get_device_address(dev) : 0;
      *out = std::make_unique<LibftdiAdapter>(std::move(ctx), handle);
      return Status::kOk;
    }
    // -3: not found; -4: found but not opened (most often the device's permissions); later
    // (claim, reset): another program (or the kernel's driver) holds it.
    if (rc == -4) {
      result = Status::kOtherError;
    } else if (rc != -3) {
      result = Status::kDeviceNotOpened;
    }
  }
  return result;
}

}  // namespace velkin::ftdi
