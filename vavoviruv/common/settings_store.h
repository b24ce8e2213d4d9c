#pragma once

// "config.dat": the settings as one persisted recordset row whose field names are the keys.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_model/recordset.h"
#include "vavoviruv/common/app_parameters.h"
#include "vavoviruv/common/network_port_table.h"

namespace modParameters {

inline constexpr char kFileName[] = "config.dat";
inline constexpr int32_t kTextSize = 1024;
inline constexpr int32_t kDefaultPortSpeed = 56000;
// Linux counts as a system newer than major version 5, whose default engine is 2.
inline constexpr int32_t kDefaultPlaybackEngine = 2;

enum class LoadResult {
  kRead,             // the file was read
  kFirstStart,       // no file: licence accepted, first-start defaults set and saved
  kUnreadable,       // the file could not be read: defaults in use, the file left alone
  kLicenceDeclined,  // the licence was refused: the caller ends the program, nothing was saved
};

// True when the recordset has a field of that name, ignoring case.
bool FieldExists(const VelkinData3::Recordset& rs, std::string_view name);
// Deletes a file, ignoring every error.
void DeleteFileQuiet(const std::filesystem::path& path);

// The licence counts as accepted when the settings hold "EULA" = 1.
bool LicenceAccepted(const VelkinData3::Recordset& rs);

// The empty recordset with every field; network fields for the networks that have a port.
VelkinData3::Recordset NewParametersRecordset(const vavoviruv::NetworkPortTable* ports);

// The values the reader starts from (keys the reader "keeps" are left as they are).
void ResetBeforeRead(vavoviruv::AppParameters& p);
// The values of a first start without any file.
void SetFirstStartDefaults(vavoviruv::AppParameters& p,
                           const std::filesystem::path& program_folder);
// Zero frame and preview sizes become their working values.
void FixZeroValues(vavoviruv::AppParameters& p);

// One network's port as stored: its number and data rate.
struct NetworkPortSetting {
  int32_t network = 0;
  int32_t port = 0;
  int32_t rate = 0;

  bool operator==(const NetworkPortSetting&) const = default;
};

// The keys read from one row, each only when present; throws VelkinError when a value does not
// convert. `networks` receives the ports to assign, with the data rate carried from network to
// network when a network stores none.
void ReadParameters(const VelkinData3::Recordset& rs, vavoviruv::AppParameters& p,
                    std::vector<NetworkPortSetting>& networks);
// One row from the values, the network ports taken from `ports`. Every field of `stored` (the
// row on disk) that this row does not own is carried over unchanged: another program's keys,
// and the network ports when no port table is given.
VelkinData3::Recordset BuildParameters(const vavoviruv::AppParameters& p,
                                       const vavoviruv::NetworkPortTable* ports,
                                       const VelkinData3::Recordset* stored = nullptr);

class SettingsStore {
 public:
  struct Hooks {
    vavoviruv::NetworkPortTable* ports = nullptr;
    // The modal licence dialog; true when the user agrees. Unset: agreed.
    std::function<bool()> show_licence;
    // Told once per store when the file cannot be read.
    std::function<void(const std::string&)> report_unreadable;
  };

  SettingsStore(std::filesystem::path file, std::filesystem::path program_folder, Hooks hooks)
      : file_(std::move(file)),
        program_folder_(std::move(program_folder)),
        hooks_(std::move(hooks)) {}

  // Fills `p` from the file. Failures to save a first start or an acceptance throw VelkinError.
  LoadResult Load(vavoviruv::AppParameters& p);
  // Rewrites the file whole: a temporary beside it renamed over it, so a failure keeps the old.
  // The keys of the file that this store does not own stay as they are.
  void Save(const vavoviruv::AppParameters& p);
  // The values as last read or written; null before the first load or save.
  const vavoviruv::AppParameters* LastStored() const {
    return last_stored_ ? &*last_stored_ : nullptr;
  }

  const std::filesystem::path& file() const { return file_; }
  Hooks& hooks() { return hooks_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path program_folder_;
  Hooks hooks_;
  bool unreadable_reported_ = false;
  std::optional<vavoviruv::AppParameters> last_stored_;
};

}  // namespace modParameters
