#pragma once

// Virtual adapters: each is declared by a small text file "<name>.adapter" in one folder:
//   serial=A1B2C3D4
//   description=Kestro USB-485 Adapter
//   busy=1               (optional: opening fails as if another program held it)
//   unplug_at_write=N    (optional: the Nth write of an open, and every call after it, fails)
//   unreadable=1         (optional: listed as there but unreadable, as a device this user may
//                         not open lists; it cannot be found to be opened)
// Adapters list in file-name order. Every call on an open adapter, and every byte written, is
// appended to "<name>.record" beside the declaration, one line per call, each starting with a
// CLOCK_MONOTONIC timestamp in nanoseconds (see adapter_record.h). An open holds an exclusive
// lock on the declaration, so a second open (from any process) finds the adapter busy.

#include <filesystem>
#include <string>

#include "platform/ftdi/adapter_backend.h"

namespace velkin::ftdi {

struct VirtualAdapterOptions {
  bool busy = false;
  int32_t unplug_at_write = 0;  // 0: never
  bool unreadable = false;
};

class VirtualBackend : public AdapterBackend {
 public:
  explicit VirtualBackend(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Status List(std::vector<AdapterInfo>* out) override;
  Status Open(const std::string& serial, std::unique_ptr<Adapter>* out) override;

  // The record file of the adapter with this serial (empty when none is declared).
  std::filesystem::path RecordPath(const std::string& serial) const;

  // Writes a declaration file "<name>.adapter" into folder; returns its path.
  static std::filesystem::path Declare(const std::filesystem::path& folder, const std::string& name,
                                       const std::string& serial, const std::string& description,
                                       const VirtualAdapterOptions& options = {});

 private:
  struct Declared {
    std::filesystem::path file;
    AdapterInfo info;
    VirtualAdapterOptions options;
  };
  std::vector<Declared> Scan() const;

  std::filesystem::path folder_;
};

}  // namespace velkin::ftdi
