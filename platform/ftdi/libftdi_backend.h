#pragma once

// Real adapters through libftdi1. Non-root use needs a udev rule giving the user access to the
// adapters' USB devices. Write time-outs are libusb transfer time-outs (1 s): unlike the vendor
// driver, an expired write fails instead of returning a partial count.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ftdi/adapter_backend.h"

namespace velkin::ftdi {

// The libusb and libftdi calls the back end makes, behind a seam so that what it makes of their
// answers can be tried without hardware.
class FtdiBus {
 public:
  struct Device {
    int vendor = 0;
    int product = 0;
    int bus = 0;
    int address = 0;
  };
  virtual ~FtdiBus() = default;
  // The attached devices with these IDs (ftdi_usb_find_all); none when USB cannot be looked at.
  virtual std::vector<Device> Find(int vendor, int product) = 0;
  // Reads the strings of device i of the last Find (ftdi_usb_get_strings2): 0, or libftdi's
  // negative code (-4: the device could not be opened to read them).
  virtual int ReadStrings(size_t i, std::string* description, std::string* serial) = 0;
  // Opens device i of the last Find (ftdi_usb_open_dev): 0 with the adapter, or libftdi's
  // negative code.
  virtual int Open(size_t i, std::unique_ptr<Adapter>* out) = 0;
};

class LibftdiBackend : public AdapterBackend {
 public:
  // extra_ids: "vvvv:pppp,vvvv:pppp" in hexadecimal, added to FTDI's usual IDs. bus: the calls
  // to make; null for the real libftdi1.
  explicit LibftdiBackend(const std::string& extra_ids, std::unique_ptr<FtdiBus> bus = nullptr);

  Status List(std::vector<AdapterInfo>* out) override;
  Status Open(const std::string& serial, std::unique_ptr<Adapter>* out) override;

  const std::vector<std::pair<int, int>>& ids() const { return ids_; }

 private:
  std::vector<std::pair<int, int>> ids_;
  std::unique_ptr<FtdiBus> bus_;
};

}  // namespace velkin::ftdi
