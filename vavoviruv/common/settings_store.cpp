/*
 * Moves the settings between AppParameters and a single recordset row on disk. Loading resets the
 * values, reads the row into a copy and applies it only when the whole row converted; a missing or
 * unreadable file leads to first-start defaults instead. Saving builds a complete new row, merges
 * in the fields of the old file that it does not own, and replaces the file through a temporary.
 * Each completed load or save also records the values as last stored, which callers can use to
 * undo a failed change. The port table is optional, and without it network fields are only carried
 * along.
 */
#include "vavoviruv/common/settings_store.h"

#include <system_error>

#include "platform/app/file_io.h"
#include "platform/base/text_codec.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/common/mod_types.h"

namespace modParameters {
using vavoviruv::AppParameters;
using vavoviruv::NetworkPortTable;
using VelkinData3::adInteger;
using VelkinData3::adVarChar;
using VelkinData3::Recordset;
namespace fs = std::filesystem;

namespace {

// The network number comes first in the key: network 3 uses "3NetworkPort" and "3PortSpeed".
// Changing the form would orphan the ports in existing files.
std::string PortKey(int32_t network) { return std::to_string(network) + "NetworkPort"; }
std::string SpeedKey(int32_t network) { return std::to_string(network) + "PortSpeed"; }

// This and the two readers below leave `out` untouched when the key is absent, so the value set
// before the read acts as the default.
void ReadText(const Recordset& rs, const char* key, std::string& out) {
  if (FieldExists(rs, key)) out = rs.GetString(key);  // a stored empty text reads as empty
}
void ReadLong(const Recordset& rs, const char* key, int32_t& out) {
  if (FieldExists(rs, key)) out = rs.GetLong(key);
}
void ReadBool(const Recordset& rs, const char* key, bool& out) {
  if (FieldExists(rs, key)) out = rs.GetLong(key) != 0;
}

// ReadBool accepts every nonzero number as true, so it does not depend on which constant is
// written here.
int32_t Stored(bool b) { return b ? velkin::vb::kTrue : velkin::vb::kFalse; }

std::string WithoutPadding(std::string s) {
  const size_t end = s.find_last_not_of(' ');
  // A text of blanks only has no last non-blank character and becomes empty.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

bool IsNetworkKey(std::string_view name) {
  for (int32_t n = 1; n <= NetworkPortTable::kNetworkCount; ++n) {
    if (velkin::text::EqualsIgnoreCase(name, PortKey(n)) ||
        velkin::text::EqualsIgnoreCase(name, SpeedKey(n))) {
      return true;
    }
  }
  return false;
}

// Appends the fields of the stored row that `rs` does not own, with their values.
void CarryOver(Recordset& rs, const Recordset& stored, bool owns_networks) {
  // A stored recordset without a row has no values to carry. Of one with rows, only row 0 is used.
  if (stored.RowCount() == 0) return;
  // Assign replaces fields and rows together, so both are copied out, extended in step and handed
  // back. The two lists must stay the same length and order.
  std::vector<VelkinData3::FieldInfo> fields = rs.Fields();
  std::vector<VelkinData3::RecordValue> row;
  for (size_t c = 0; c < fields.size(); ++c) row.push_back(rs.Cell(0, c));
  for (size_t c = 0; c < stored.Fields().size(); ++c) {
    const VelkinData3::FieldInfo& f = stored.Fields()[c];
    // A field already in the new row wins over the stored one. With a port table, network keys are
    // dropped as well, or a network that has lost its port would get it back from the old file.
    if (rs.FieldExists(f.name) || (owns_networks && IsNetworkKey(f.name))) continue;
    fields.push_back(f);
    row.push_back(stored.Cell(0, c));
  }
  std::vector<std::vector<VelkinData3::RecordValue>> rows;
  rows.push_back(std::move(row));
  rs.Assign(std::move(fields), std::move(rows));
}

std::string FolderText(const fs::path& program_folder, const char* sub) {
  return (program_folder / sub).string() + "/";
}

}  // namespace

bool FieldExists(const Recordset& rs, std::string_view name) { return rs.FieldExists(name); }

void DeleteFileQuiet(const fs::path& path) {
  std::error_code ec;
  // The error-code form reports a failure in `ec` instead of throwing, which lets Save call this
  // while it handles another exception.
  fs::remove(path, ec);
}

bool LicenceAccepted(const Recordset& rs) {
  return FieldExists(rs, "EULA") && rs.GetLong("EULA") == 1;
}

Recordset NewParametersRecordset(const NetworkPortTable* ports) {
  Recordset rs;
  for (const char* key :
       {"OpenLocation", "SaveLocation", "ImportLocation", "AudioLocation", "PictureLocation"}) {
    rs.AppendField(key, adVarChar, kTextSize);
  }
  for (const char* key :
       {"AlternateMediaLeft", "AlternateMediaTop", "LightsFrameSize", "LightsFrameComp",
        "MonitorPlaybackWidth", "MonitorPlaybackHeight", "MonitorFrameSize", "MonitorFrameComp",
        "PlaybackEngine", "GridMemoryManagement"}) {
    rs.AppendField(key, adInteger, 4);
  }
  if (ports) {
    for (int32_t n = 1; n <= NetworkPortTable::kNetworkCount; ++n) {
      // BuildParameters tests the same condition before it sets these fields. The two must agree,
      // or it would set a field that was never appended.
      if (ports->NetworkPortIndex(n) > 0) {
        rs.AppendField(PortKey(n), adInteger, 4);
        rs.AppendField(SpeedKey(n), adInteger, 4);
      }
    }
  }
  for (const char* key : {"WavCopyFPS", "WavCopyRenderStyle", "WavCopyGate", "WavCopyGain",
                          "WavCopyGamma", "EULA", "QuintaraAutoStart", "EmberletHaven"}) {
    rs.AppendField(key, adInteger, 4);
  }
  rs.AppendField("StandbyPlaylist", adVarChar, kTextSize);
  rs.AppendField("QuintaraShowAsGroup", adInteger, 4);
  rs.AppendField("EnablePreviewFromTimeline", adInteger, 4);
  rs.AppendField("VideoLogoImage", adVarChar, kTextSize);
  rs.AppendField("CPURelief", adInteger, 4);
  rs.Open();
  return rs;
}

// These values stand for keys an existing file lacks, and they are not the same as the first-start
// defaults: WavCopyFPS is 25 here but 30 on a first start. Fields not listed, such as
// PictureLocation and the frame sizes, keep what they held.
void ResetBeforeRead(AppParameters& p) {
  p.OpenLocation.clear();
  p.SaveLocation.clear();
  p.ImportLocation.clear();
  p.AudioLocation.clear();
  p.StandbyPlaylist.clear();
  p.QuintaraAutoStart = false;
  p.QuintaraShowAsGroup = false;
  p.AlternateMediaLeft = 1000;
  p.AlternateMediaTop = 1000;
  p.WavCopyFPS = 25;
  p.EnablePreviewFromTimeline = true;
  p.CPURelief = true;
  p.WavCopyRenderStyle = 0;
  p.WavCopyGate = -96;
  p.WavCopyGain = 0;
  p.WavCopyGamma = 1.0;
  p.EmberletHaven = false;
}

// Does not set every field. AlternateMediaLeft and AlternateMediaTop, for instance, keep the 1000
// that Load gave them through ResetBeforeRead.
void SetFirstStartDefaults(AppParameters& p, const fs::path& program_folder) {
  p.AudioLocation = FolderText(program_folder, "Audio");
  p.ImportLocation = FolderText(program_folder, "Sequences");
  p.OpenLocation = p.ImportLocation;
  p.PictureLocation = p.ImportLocation;
  p.SaveLocation = p.ImportLocation;
  p.QuintaraAutoStart = false;
  p.StandbyPlaylist.clear();
  p.QuintaraShowAsGroup = false;
  p.LightsFrameSize = 1280;
  p.LightsFrameComp = 2;
  p.MonitorPlaybackWidth = 640;
  p.MonitorPlaybackHeight = 480;
  p.MonitorFrameSize = 2940;
  p.PlaybackEngine = kDefaultPlaybackEngine;
  p.WavCopyFPS = 30;
  p.WavCopyRenderStyle = 0;
  p.WavCopyGate = -96;
  p.WavCopyGain = 0;
  p.WavCopyGamma = 1.0;
  p.EmberletHaven = false;
  p.EnablePreviewFromTimeline = true;
  p.VideoLogoImage.clear();
  p.CPURelief = true;
}

// Only an exact 0 is replaced; negative sizes pass through unchanged.
void FixZeroValues(AppParameters& p) {
  if (p.LightsFrameSize == 0) p.LightsFrameSize = 1280;
  if (p.MonitorFrameSize == 0) p.MonitorFrameSize = 2940;
  if (p.MonitorPlaybackWidth == 0) p.MonitorPlaybackWidth = 640;
  if (p.MonitorPlaybackHeight == 0) p.MonitorPlaybackHeight = 480;
}

void ReadParameters(const Recordset& rs, AppParameters& p,
                    std::vector<NetworkPortSetting>& networks) {
  ReadText(rs, "AudioLocation", p.AudioLocation);
  ReadText(rs, "ImportLocation", p.ImportLocation);
  ReadText(rs, "OpenLocation", p.OpenLocation);
  ReadText(rs, "SaveLocation", p.SaveLocation);
  ReadText(rs, "PictureLocation", p.PictureLocation);
  ReadLong(rs, "AlternateMediaLeft", p.AlternateMediaLeft);
  ReadLong(rs, "AlternateMediaTop", p.AlternateMediaTop);
  ReadLong(rs, "LightsFrameSize", p.LightsFrameSize);
  ReadLong(rs, "LightsFrameComp", p.LightsFrameComp);
  ReadLong(rs, "MonitorPlaybackWidth", p.MonitorPlaybackWidth);
  ReadLong(rs, "MonitorPlaybackHeight", p.MonitorPlaybackHeight);
  ReadLong(rs, "MonitorFrameSize", p.MonitorFrameSize);
  ReadLong(rs, "GridMemoryManagement", p.GridMemoryManagement);

  // One rate carried across networks: a port stored without its rate takes the previous one.
  int32_t rate = 0;
  for (int32_t n = 1; n <= NetworkPortTable::kNetworkCount; ++n) {
    // If network 1 stores port 3 with rate 115200 and network 2 stores port 4 alone, the results
    // are {1, 3, 115200} and {2, 4, 115200}. A rate counts even when its network has no port. A
    // stored 0 turns into 56000, which is then carried on.
    if (FieldExists(rs, SpeedKey(n))) rate = rs.GetLong(SpeedKey(n));
    if (rate == 0) rate = kDefaultPortSpeed;
    if (FieldExists(rs, PortKey(n))) networks.push_back({n, rs.GetLong(PortKey(n)), rate});
  }

  ReadLong(rs, "PlaybackEngine", p.PlaybackEngine);
  ReadLong(rs, "WavCopyFPS", p.WavCopyFPS);
  ReadLong(rs, "WavCopyRenderStyle", p.WavCopyRenderStyle);
  ReadLong(rs, "WavCopyGate", p.WavCopyGate);
  ReadLong(rs, "WavCopyGain", p.WavCopyGain);
  // Gamma is kept in tenths because its field is an integer: 1.0 is written as 10 and read back as
  // 10 / 10.0.
  if (FieldExists(rs, "WavCopyGamma")) p.WavCopyGamma = rs.GetLong("WavCopyGamma") / 10.0;
  ReadBool(rs, "QuintaraAutoStart", p.QuintaraAutoStart);
  ReadBool(rs, "EmberletHaven", p.EmberletHaven);
  ReadText(rs, "StandbyPlaylist", p.StandbyPlaylist);
  ReadBool(rs, "QuintaraShowAsGroup", p.QuintaraShowAsGroup);
  ReadBool(rs, "EnablePreviewFromTimeline", p.EnablePreviewFromTimeline);
  // Takes off the blanks BuildParameters adds. Blanks that ended the original text are lost too.
  if (FieldExists(rs, "VideoLogoImage"))
    p.VideoLogoImage = WithoutPadding(rs.GetString("VideoLogoImage"));
  ReadBool(rs, "CPURelief", p.CPURelief);
}

Recordset BuildParameters(const AppParameters& p, const NetworkPortTable* ports,
                          const Recordset* stored) {
  Recordset rs = NewParametersRecordset(ports);
  rs.AddNew();
  rs.SetValue("OpenLocation", p.OpenLocation);
  rs.SetValue("SaveLocation", p.SaveLocation);
  rs.SetValue("ImportLocation", p.ImportLocation);
  rs.SetValue("AudioLocation", p.AudioLocation);
  rs.SetValue("PictureLocation", p.PictureLocation);
  rs.SetValue("AlternateMediaLeft", p.AlternateMediaLeft);
  rs.SetValue("AlternateMediaTop", p.AlternateMediaTop);
  rs.SetValue("LightsFrameSize", p.LightsFrameSize);
  rs.SetValue("LightsFrameComp", p.LightsFrameComp);
  rs.SetValue("MonitorPlaybackWidth", p.MonitorPlaybackWidth);
  rs.SetValue("MonitorPlaybackHeight", p.MonitorPlaybackHeight);
  rs.SetValue("MonitorFrameSize", p.MonitorFrameSize);
  rs.SetValue("PlaybackEngine", p.PlaybackEngine);
  rs.SetValue("GridMemoryManagement", p.GridMemoryManagement);
  if (ports) {
    for (int32_t n = 1; n <= NetworkPortTable::kNetworkCount; ++n) {
      // The lookup goes from network to control index, to port number, to rate. The rate belongs
      // to the port, so two networks on the same port store the same rate.
      const int32_t index = ports->NetworkPortIndex(n);
      if (index <= 0) continue;
      const int32_t port = ports->CommPort(index);
      rs.SetValue(PortKey(n), port);
      rs.SetValue(SpeedKey(n), ports->CommPortSpeed(port));
    }
  }
  rs.SetValue("WavCopyFPS", p.WavCopyFPS);
  rs.SetValue("WavCopyRenderStyle", p.WavCopyRenderStyle);
  rs.SetValue("WavCopyGate", p.WavCopyGate);
  rs.SetValue("WavCopyGain", p.WavCopyGain);
  rs.SetValue("WavCopyGamma", velkin::vb::IntL(p.WavCopyGamma * 10));
  // Every saved row marks the licence as accepted, so Load must ask the user before it calls Save.
  rs.SetValue("EULA", 1);
  rs.SetValue("QuintaraAutoStart", Stored(p.QuintaraAutoStart));
  rs.SetValue("EmberletHaven", Stored(p.EmberletHaven));
  rs.SetValue("StandbyPlaylist", p.StandbyPlaylist);
  rs.SetValue("QuintaraShowAsGroup", Stored(p.QuintaraShowAsGroup));
  rs.SetValue("EnablePreviewFromTimeline", Stored(p.EnablePreviewFromTimeline));
  std::string logo = p.VideoLogoImage;
  // A 20-character path gets 1004 blanks to reach 1024. A longer text is not shortened here.
  if (logo.size() < static_cast<size_t>(kTextSize)) logo.resize(kTextSize, ' ');
  rs.SetValue("VideoLogoImage", logo);
  rs.SetValue("CPURelief", Stored(p.CPURelief));
  // Comes last because the merge copies the values already in row 0. Given a port table, this row
  // owns all network keys, even those of networks without a port.
  if (stored) CarryOver(rs, *stored, ports != nullptr);
  return rs;
}

LoadResult SettingsStore::Load(AppParameters& p) {
  // Runs before anything can fail or return, so `p` is changed even when the licence is then
  // declined.
  ResetBeforeRead(p);

  if (!modTypes::FileExists(file_)) {
    // Asked before the defaults are set and saved, so a refusal creates no file and the dialog
    // comes up again on the next start.
    if (hooks_.show_licence && !hooks_.show_licence()) return LoadResult::kLicenceDeclined;
    SetFirstStartDefaults(p, program_folder_);
    Save(p);
    FixZeroValues(p);
    last_stored_ = p;
    return LoadResult::kFirstStart;
  }

  // Read into a copy, so a file that fails half-way leaves nothing half-applied.
  AppParameters read = p;
  std::vector<NetworkPortSetting> networks;
  bool accepted = false;
  try {
    Recordset rs;
    rs.Open(file_);
    ReadParameters(rs, read, networks);
    accepted = LicenceAccepted(rs);
  } catch (const std::exception& e) {
    // Works on `p`, not on the partly filled `read`. Nothing is saved here, so the unreadable file
    // stays on disk until a later Save.
    SetFirstStartDefaults(p, program_folder_);
    FixZeroValues(p);
    if (!unreadable_reported_ && hooks_.report_unreadable) {
      // Set before the hook is called, so the report is not repeated even if the hook throws or
      // loads again.
      unreadable_reported_ = true;
      const auto* ve = dynamic_cast<const velkin::VelkinError*>(&e);
      hooks_.report_unreadable(ve ? ve->description() : std::string(e.what()));
    }
    last_stored_ = p;
    return LoadResult::kUnreadable;
  }

  p = std::move(read);
  // Ports are assigned only after the whole row was read, so a damaged file cannot leave some
  // networks bound and others not.
  if (hooks_.ports) {
    for (const NetworkPortSetting& n : networks) {
      hooks_.ports->AssignNetworkPort(n.network, n.port, n.rate);
    }
  }
  // Runs before the possible Save below, so that save writes the working sizes and not the zeros.
  FixZeroValues(p);
  if (!accepted) {
    if (hooks_.show_licence && !hooks_.show_licence()) return LoadResult::kLicenceDeclined;
    Save(p);  // records the acceptance
  }
  last_stored_ = p;
  return LoadResult::kRead;
}

void SettingsStore::Save(const AppParameters& p) {
  // What another program (or another version) keeps in the file is not this save's to drop.
  std::optional<Recordset> stored;
  if (modTypes::FileExists(file_)) {
    try {
      stored.emplace();
      stored->Open(file_);
    } catch (const std::exception&) {
      // Open may have failed after emplace made the recordset, so it is discarded and CarryOver
      // gets no half-read row.
      stored.reset();  // an unreadable file has nothing to keep
    }
  }
  const Recordset rs = BuildParameters(p, hooks_.ports, stored ? &*stored : nullptr);
  const fs::path temp = velkin::app::TempPathBeside(file_);
  try {
    rs.Save(temp);
  } catch (...) {
    // Removes a partly written temporary; the settings file itself has not been touched yet.
    DeleteFileQuiet(temp);
    throw;
  }
  velkin::app::CommitTempFile(temp, file_);
  // Updated only after the new file is in place. If a step above throws, the previous values
  // remain for the caller to return to.
  last_stored_ = p;
}

}  // namespace modParameters
