#pragma once

// USB-RS485 / DMX adapters, listed and opened the way the output servers expect of the FTDI
// driver. Back end choice:
//   VELKIN_VIRTUAL_ADAPTERS=<folder>  virtual adapters declared by files in that folder (see
//                                     virtual_backend.h); nothing touches USB.
//   otherwise                         libftdi1; FTDI's usual IDs (0403:6001/6010/6011/6014/6015)
//                                     plus any listed in VELKIN_FTDI_IDS="vvvv:pppp,...".

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin::ftdi {

// Status codes numbered as the FTDI driver numbers them; 0 is success.
enum class Status : int32_t {
  kOk = 0,
  kInvalidHandle = 1,
  kDeviceNotFound = 2,
  kDeviceNotOpened = 3,
  kIoError = 4,
  kInsufficientResources = 5,
  kInvalidParameter = 6,
  kInvalidBaudRate = 7,
  kOtherError = 18,
};

inline constexpr uint8_t kBits8 = 8;
inline constexpr uint8_t kStopBits1 = 0;
inline constexpr uint8_t kStopBits2 = 2;
inline constexpr uint8_t kParityNone = 0;
inline constexpr uint16_t kFlowNone = 0;
inline constexpr uint32_t kPurgeRx = 1;
inline constexpr uint32_t kPurgeTx = 2;

struct AdapterInfo {
  AdapterInfo() = default;
  AdapterInfo(std::string serial_text, std::string description_text, bool is_readable = true,
              std::string location_text = {})
      : serial(std::move(serial_text)),
        description(std::move(description_text)),
        readable(is_readable),
        location(std::move(location_text)) {}

  std::string serial;
  std::string description;
  // False for a device that is there but cannot be opened to read its strings (its device
  // permissions, most often): serial and description are then empty.
  bool readable = true;
  // Where it is attached, for people ("0403:6001 on USB bus 1, device 7"); may be empty.
  std::string location;
};

// An adapter's serial number is used in file names, database rows and process arguments, so it
// must be 1..16 printable ASCII characters without blanks before it goes anywhere.
bool IsValidSerial(std::string_view serial);

// An open adapter. Calls after Close() give kInvalidHandle.
class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual Status SetBaudRate(uint32_t baud) = 0;
  // Divisor of the 3 MHz base clock (12 gives 250000 baud for DMX).
  virtual Status SetDivisor(uint16_t divisor) = 0;
  virtual Status SetDataCharacteristics(uint8_t word_length, uint8_t stop_bits, uint8_t parity) = 0;
  virtual Status SetFlowControl(uint16_t flow, uint8_t xon, uint8_t xoff) = 0;
  virtual Status SetDtr(bool on) = 0;
  virtual Status SetRts(bool on) = 0;
  virtual Status SetTimeouts(uint32_t read_ms, uint32_t write_ms) = 0;
  virtual Status Purge(uint32_t mask) = 0;
  virtual Status ResetDevice() = 0;
  virtual Status SetBreakOn() = 0;
  virtual Status SetBreakOff() = 0;
  virtual Status Write(std::span<const uint8_t> bytes, uint32_t* written) = 0;
  virtual Status Close() = 0;
  // A stable number standing for the driver handle (for the adapter database).
  virtual int32_t HandleNumber() const = 0;
};

class AdapterBackend {
 public:
  virtual ~AdapterBackend() = default;
  // Attached adapters in a stable order. No adapter attached is an empty list and kOk.
  virtual Status List(std::vector<AdapterInfo>* out) = 0;
  // Opens the adapter with this serial exclusively; kDeviceNotOpened when another program
  // holds it, kDeviceNotFound when no such adapter is attached, kOtherError when it is there
  // but this program may not open it (its device permissions).
  virtual Status Open(const std::string& serial, std::unique_ptr<Adapter>* out) = 0;
};

// Why a server could not open the adapter with this serial, in a few words for whoever started
// it: `listing` is what List gave, `open_status` what Open answered (kDeviceNotFound when the
// adapter was not listed and so never tried).
std::string WhyNotOpened(const std::string& serial, const std::vector<AdapterInfo>& listing,
                         Status open_status);

// The first listed device that cannot be opened to be read; null when there is none.
const AdapterInfo* FirstUnreadable(const std::vector<AdapterInfo>& listing);

// The back end chosen by the environment (see the top of this file).
std::unique_ptr<AdapterBackend> MakeAdapterBackend();

}  // namespace velkin::ftdi
