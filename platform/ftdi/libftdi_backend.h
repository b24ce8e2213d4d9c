#pragma once

// Real adapters through libftdi1. Non-root use needs a udev rule giving the user access to the
// adapters' USB devices. Write time-outs are libusb transfer time-outs (1 s): unlike the vendor
// driver, an expired write fails instead of returning a partial count.

#include <string>
#include <utility>
#include <vector>

#include "platform/ftdi/adapter_backend.h"

namespace velkin::ftdi {

class LibftdiBackend : public AdapterBackend {
 public:
  // extra_ids: "vvvv:pppp,vvvv:pppp" in hexadecimal, added to FTDI's usual IDs.
  explicit LibftdiBackend(const std::string& extra_ids);

  Status List(std::vector<AdapterInfo>* out) override;
  Status Open(const std::string& serial, std::unique_ptr<Adapter>* out) override;

  const std::vector<std::pair<int, int>>& ids() const { return ids_; }

 private:
  std::vector<std::pair<int, int>> ids_;
};

}  // namespace velkin::ftdi
