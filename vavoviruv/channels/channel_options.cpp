/*
 * Carries one channel edit from opening to unload. Open fixes the row and the document and must
 * run first. Save checks the name and type, takes an undo snapshot and passes the entries to
 * SaveDevice or SaveRgb; these refuse missing or occupied addresses, then let Rebuild replace the
 * channel and move its events. The error mode is shared state: it is in undo mode while the
 * channel is rewritten, so that Failed can roll back, and Refuse, Failed and Finish reset it.
 */
#include "vavoviruv/channels/channel_options.h"

#include <algorithm>
#include <exception>

#include "data_model/file.h"
#include "platform/base/velkin_error.h"
#include "vavoviruv/channels/channel_moves.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::channels {

namespace {

constexpr char kSource[] = "frmChannelOptions.cmdChannlOptionsOK_Click";
constexpr char kCrLf[] = "\r\n";

struct Pair {
  int32_t device, channel;
  bool operator==(const Pair&) const = default;
};

// RGB and HSV channels keep their own type when a whole device changes type, and they do not
// trigger the mixed type warning.
bool IsUntouchedType(int32_t type) { return type == kRgbType || type == kHsvType; }

}  // namespace

ChannelOptions::ChannelOptions(EditorState& state, ChannelConfigHost& host, DialogService& dialogs)
    : s_(state), host_(host), dialogs_(dialogs) {}

// The row is fixed here, so a later move of the pointer does not change which channel is edited.
void ChannelOptions::Open(bool opened_as_new) {
  s_.InputEnabled = false;
  index_ = s_.ChannelOptionsIndex != 0 ? s_.ChannelOptionsIndex : s_.PointerRow;
  is_new_ = opened_as_new;
  file_ = &host_.CurrentFile();
  host_.SetGridEnabled(false);
}

bool ChannelOptions::Valid() const {
  // The stored file pointer is only compared, never followed. The lower bound also rejects 0, the
  // value index_ has before Open.
  return file_ == &host_.CurrentFile() && index_ >= 1 &&
         index_ <= host_.CurrentFile().Channels()->GetBounds();
}

std::string ChannelOptions::Caption() const {
  return "Channel Properties (" + std::to_string(index_) +
         "): " + host_.CurrentFile().Channels()->Name(index_);
}

ChannelEntries ChannelOptions::Stored() const {
  const auto& ch = *host_.CurrentFile().Channels();
  ChannelEntries e;
  e.name = Trimmed(ch.Name(index_));
  const int32_t type = ch.DeviceType(index_);
  // A type outside the list, such as 13, leaves device_type at kNone, so Save refuses until the
  // user picks one.
  if (std::find(kOptionTypes.begin(), kOptionTypes.end(), type) != kOptionTypes.end()) {
    e.device_type = type;
  }
  // One stored address fills both the plain fields and the red ones, because an RGB channel's own
  // address is its red output.
  e.network = e.rgb_network = ch.Network(index_);
  e.device = e.red_device = ch.Device(index_);
  e.channel = e.red_channel = ch.Channel(index_);
  e.green_device = ch.Setting(index_, 16);
  e.blue_device = ch.Setting(index_, 17);
  e.green_channel = ch.Setting(index_, 18);
  e.blue_channel = ch.Setting(index_, 19);
  e.color = ch.Color(index_);
  return e;
}

void ChannelOptions::ClampRgbSettings() {
  auto& ch = *host_.CurrentFile().Channels();
  for (const int32_t setting : {16, 17}) {
    const int32_t v = ch.Setting(index_, setting);
    if (v > 240 || v < 1) ch.SetSetting(index_, setting, 1);
  }
  for (const int32_t setting : {18, 19}) {
    const int32_t v = ch.Setting(index_, setting);
    if (v > 16 || v < 1) ch.SetSetting(index_, setting, 1);
  }
}

std::vector<int32_t> ChannelOptions::UserColors() const {
  const auto& ch = *host_.CurrentFile().Channels();
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= ch.GetBounds() && out.size() < 13; ++i) {
    const int32_t c = ch.Color(i);
    if (std::find(kPresetColors.begin(), kPresetColors.end(), c) != kPresetColors.end()) continue;
    if (std::find(out.begin(), out.end(), c) != out.end()) continue;
    out.push_back(c);
  }
  return out;
}

int32_t ChannelOptions::FirstEventRow() const {
  const auto& f = host_.CurrentFile();
  const auto& ch = *f.Channels();
  return f.Events()->FindBegin(ch.Network(index_), ch.Device(index_), ch.Channel(index_));
}

int32_t ChannelOptions::LastEventRow() const {
  const auto& f = host_.CurrentFile();
  const auto& ch = *f.Channels();
  return f.Events()->FindEnd(ch.Network(index_), ch.Device(index_), ch.Channel(index_));
}

// First lists the addresses the entries would occupy, each with its message, then walks the other
// channels of the same network in row order and returns at the first match. Both save paths call
// it before they change the channel.
std::optional<std::string> ChannelOptions::AddressConflict(const ChannelEntries& e) const {
  struct Chosen {
    Pair at;
    const char* prefix;
  };
  std::vector<Chosen> chosen;
  int32_t network = e.network;
  if (e.device_type == kRgbType) {
    network = e.rgb_network;
    chosen = {{{e.red_device, e.red_channel},
               "Velkin can not set the RED channel to this N/D/C combination because it is "
               "already occupied by the channel '"},
              {{e.green_device, e.green_channel},
               "Velkin can not set the GREEN channel to this N/D/C combination because it is "
               "already occupied by the channel '"},
              {{e.blue_device, e.blue_channel},
               "Velkin can not set the BLUE channel to this N/D/C combination because it is "
               "already occupied by the channel '"}};
  } else if (e.device_type == kEmberletType) {
    // Not capped at 240: an Emberlet at 239 reaches device 241.
    const char* prefix =
        "Velkin can not set the Emberlet channel to this N/D/C combination because it is "
        "already occupied by the channel '";
    // Device 10, channel 1 claims 10/1, 11/1 and 12/1: one channel number on three consecutive
    // devices.
    for (int32_t k = 0; k < 3; ++k) chosen.push_back({{e.device + k, e.channel}, prefix});
  } else {
    chosen = {{{e.device, e.channel},
               "Velkin can not set this channel to the desired N/D/C combination because it is "
               "already occupied by the channel '"}};
  }

  const auto& ch = *host_.CurrentFile().Channels();
  for (int32_t i = 1; i <= ch.GetBounds(); ++i) {
    // The channel being edited is left out, or saving it at its present address would conflict
    // with itself.
    if (i == index_ || ch.Network(i) != network) continue;
    // An existing channel can occupy three addresses as well: an Emberlet its device and the next
    // two, an RGB channel its own address plus green from settings 16 and 18 and blue from 17 and
    // 19.
    std::vector<Pair> occupied = {{ch.Device(i), ch.Channel(i)}};
    const int32_t type = ch.DeviceType(i);
    if (type == kEmberletType) {
      occupied.push_back({ch.Device(i) + 1, ch.Channel(i)});
      occupied.push_back({ch.Device(i) + 2, ch.Channel(i)});
    } else if (type == kRgbType) {
      occupied.push_back({ch.Setting(i, 16), ch.Setting(i, 18)});
      occupied.push_back({ch.Setting(i, 17), ch.Setting(i, 19)});
    }
    for (const Pair& o : occupied) {
      // A device of 0 or less counts as no output and blocks nothing.
      if (o.device <= 0) continue;
      for (const Chosen& c : chosen) {
        if (c.at == o) {
          return std::string(c.prefix) + ch.Name(i) + "'." + kCrLf +
                 "Please use a different Network/Device/Channel combination and try again.";
        }
      }
    }
  }
  return std::nullopt;
}

bool ChannelOptions::Refuse(const std::string& message) {
  // Left at 1, a later unrelated error would undo the user's work.
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  if (!message.empty()) dialogs_.MsgBox(message, vbOKOnly, "");
  return false;
}

bool ChannelOptions::Save(const ChannelEntries& e) {
  ++s_.EditCounter;
  const auto& ch = *host_.CurrentFile().Channels();
  const std::string name = Trimmed(e.name);
  // Blanks at the ends and ASCII case do not count, so " ROOF " and "Roof" are the same name;
  // accented letters that differ in case stay different.
  const std::string lowered = Lowered(name);
  if (lowered == "new channel") {
    return Refuse("The channel must be specified.  Please name this channel and try again.");
  }
  for (int32_t i = 1; i <= ch.GetBounds(); ++i) {
    if (i != index_ && Lowered(Trimmed(ch.Name(i))) == lowered) {
      return Refuse("The channel name must be unique.  There is already another channel named '" +
                    name + "'.  Please edit the channel name and try again.");
    }
  }
  if (e.device_type == kNone) {
    return Refuse("You must select a device type.  Please select a device type and try again.");
  }
  modErrorHandler::SetErrorMode(modErrorHandler::kModeUndo);
  // The snapshot is taken while the channel is still as stored, because Failed relies on it to
  // bring the channel back.
  host_.SaveUndo(true);
  if (e.device_type >= 1 && e.device_type <= kEmberletType) return SaveDevice(e, e.device_type);
  if (e.device_type == kRgbType) return SaveRgb(e);
  return Refuse("");
}

bool ChannelOptions::SaveDevice(const ChannelEntries& e, int32_t type) {
  // Undo mode is off during the checks and the question, while the channel is still unchanged; it
  // comes back on just before Rebuild.
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  if (e.network == kNone) {
    return Refuse("You must select a network.  Please select a network segment and try again.");
  }
  if (e.device == kNone) {
    return Refuse("You must specify a device ID.  Please specify a device ID and try again.");
  }
  if (e.channel == kNone) {
    return Refuse(
        "You must specify a channel number.  Please specify a channel number and try again.");
  }
  if (auto conflict = AddressConflict(e)) return Refuse(*conflict);

  auto& file = host_.CurrentFile();
  auto& ch = *file.Channels();
  // Looks for another channel of the same device with a different type, since the loop further
  // down will overwrite that type. RGB and HSV channels do not count. One Yes covers the whole
  // device, hence the break; No returns before the channel is touched.
  for (int32_t i = 1; i <= ch.GetBounds(); ++i) {
    if (i == index_ || ch.Network(i) != e.network || ch.Device(i) != e.device ||
        ch.Channel(i) == e.channel) {
      continue;
    }
    const int32_t other = ch.DeviceType(i);
    if (other == type || IsUntouchedType(other)) continue;
    if (dialogs_.MsgBox("WARNING: This network/device/channel is being set to a device type "
                        "different than another channel on the same device.  Continuing will "
                        "result in all channels of the device acquiring the new device type.  "
                        "Continue?",
                        vbYesNo, "Edit Channel Properties") != vbYes) {
      return false;
    }
    break;
  }

  modErrorHandler::SetErrorMode(modErrorHandler::kModeUndo);
  host_.SetStatusText("Updating Channels", "Channel Properties");
  host_.SetStatusProgress(1);
  host_.ShowStatus(true);
  host_.DoEvents();
  try {
    // Rebuild comes first because it removes the row and adds it again; colour and type have to go
    // onto the new row.
    Rebuild(e.name, e.network, e.device, e.channel);
    ch.SetColor(index_, type == kEmberletType ? kWhite : e.color);
    auto& events = *file.Events();
    for (const int32_t sample : {-1, 0, file.Length}) {
      const int32_t r = events.Add(e.network, e.device, e.channel, sample, false);
      if (r < 0) continue;
      events.SetCommand(r, 33);
      events.SetStartIntensity(r, 240);
      events.SetEndIntensity(r, 240);
    }
    // Every channel of the device takes the type; RGB and HSV channels keep theirs.
    const int32_t last = ch.GetBounds();
    for (int32_t i = 1; i <= last; ++i) {
      if (ch.Network(i) == e.network && ch.Device(i) == e.device) {
        if (!IsUntouchedType(ch.DeviceType(i))) ch.SetDeviceType(i, type);
        if (type == kEmberletType) ch.SetColor(i, kWhite);
      }
      // Widened to 64 bits because i * 100 would overflow 32 bits above row 21,474,836. Row 37 of
      // 148 gives 25.
      const int32_t percent = static_cast<int32_t>(int64_t{i} * 100 / last);
      host_.SetStatusProgress(percent);
      if (percent % 10 == 0) host_.DoEvents();
    }
    // The loop passes over a row marked RGB or HSV, so the edited channel gets its type
    // explicitly.
    ch.SetDeviceType(index_, type);
    // A channel that was RGB until now would otherwise keep the green and blue outputs Rebuild
    // carried over.
    for (int32_t s = 16; s <= 19; ++s) ch.SetSetting(index_, s, 0);
  } catch (const velkin::VelkinError& err) {
    return Failed(err.number(), err.description());
  } catch (const std::exception& err) {
    return Failed(5, err.what());
  }
  Finish();
  return true;
}

bool ChannelOptions::SaveRgb(const ChannelEntries& e) {
  if (e.rgb_network == kNone) {
    return Refuse("You must select a network.  Please select a network segment and try again.");
  }
  if (e.red_device == kNone || e.green_device == kNone || e.blue_device == kNone) {
    return Refuse(
        "You must specify a device IDs for all color channels.  Please specify the missing "
        "device ID(s) and try again.");
  }
  if (e.red_channel == kNone || e.green_channel == kNone || e.blue_channel == kNone) {
    return Refuse(
        "You must specify a channel numbers for all color channels.  Please specify the missing "
        "channel number(s) and try again.");
  }
  const Pair red{e.red_device, e.red_channel}, green{e.green_device, e.green_channel},
      blue{e.blue_device, e.blue_channel};
  // Device and channel must both match to clash: 1/1, 1/2 and 1/3 pass, while two outputs at 1/1
  // are refused.
  if (red == green || red == blue || green == blue) {
    return Refuse(
        "Red, Green, and Blue can not be assigned to the same Device/Chanel settings.  Please use "
        "unique settings and try again.");
  }
  if (auto conflict = AddressConflict(e)) return Refuse(*conflict);

  try {
    Rebuild(e.name, e.rgb_network, e.red_device, e.red_channel);
    auto& ch = *host_.CurrentFile().Channels();
    ch.SetColor(index_, kWhite);
    // Written after Rebuild, which puts the old four outputs back. Red needs no setting, as it is
    // the channel's own address.
    ch.SetSetting(index_, 16, e.green_device);
    ch.SetSetting(index_, 17, e.blue_device);
    ch.SetSetting(index_, 18, e.green_channel);
    ch.SetSetting(index_, 19, e.blue_channel);
    ch.SetDeviceType(index_, kRgbType);
  } catch (const velkin::VelkinError& err) {
    return Failed(err.number(), err.description());
  } catch (const std::exception& err) {
    return Failed(5, err.what());
  }
  Finish();
  return true;
}

void ChannelOptions::Rebuild(const std::string& name, int32_t network, int32_t device,
                             int32_t channel) {
  auto& file = host_.CurrentFile();
  auto& ch = *file.Channels();
  // Read before Remove, after which the row no longer holds the old address.
  const Address from{ch.Network(index_), ch.Device(index_), ch.Channel(index_)};
  const Address to{network, device, channel};
  // Only the RGB outputs go along; the other settings start afresh.
  int32_t outputs[4];
  for (int32_t s = 0; s < 4; ++s) outputs[s] = ch.Setting(index_, 16 + s);
  ch.Remove(index_);
  if (ch.Add(network, device, channel, name, index_) != index_) {
    // Only a name the data model holds reserved gets here; the undo puts the channel back.
    throw velkin::VelkinError(5, kSource, "The channel could not be stored as '" + name + "'.");
  }
  for (int32_t s = 0; s < 4; ++s) ch.SetSetting(index_, 16 + s, outputs[s]);
  if (from != to) {
    // Refreshing is off while events and drawings are split between the old and the new address.
    // If the move throws, Failed turns it on again.
    file.AutoRefresh = false;
    MoveChannelData(file, from, to);
    file.AutoRefresh = true;
    file.Bookmark()->Refresh(ch, *file.Events());
  }
}

// Save passes the true on, so the dialog closes after a failure as it does after a save. The order
// matters: the error is reported while undo mode is still on, and only then is the mode reset.
bool ChannelOptions::Failed(int32_t number, const std::string& description) {
  host_.CurrentFile().AutoRefresh = true;
  // In undo mode the reporter puts the snapshot taken by this Save back.
  modErrorHandler::ReportError(number, kSource, description);
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  host_.ShowStatus(false);
  host_.SetGridEnabled(true);
  return true;
}

void ChannelOptions::Finish() {
  if (s_.ChannelOptionsIndex > 0) {
    const int32_t shown = std::max(s_.ChannelsShown, 1);
    // Scrolls just far enough to show the row: with 20 channels shown from row 1, row 50 makes 31
    // the first, so 31 to 50 are visible. The clamp keeps the first row at 1 or more.
    if (index_ > s_.FirstChannel + shown - 1) s_.FirstChannel = std::max(index_ - shown + 1, 1);
    if (index_ < s_.FirstChannel) s_.FirstChannel = index_;
    s_.ChannelOptionsIndex = 0;
  }
  host_.SetStatusProgress(0);
  host_.DoEvents();
  // Reset before CheckFixChannels, so that an error in that check does not undo the finished save.
  modErrorHandler::SetErrorMode(modErrorHandler::kModeReset);
  host_.SetSubStatus("Validating Default Events");
  host_.CheckFixChannels();
  host_.ShowStatus(false);
  host_.SetGridEnabled(true);
}

void ChannelOptions::Cancel() {
  host_.SetGridEnabled(true);
  // Valid guards the deletion: with another document open, the same row would be a different
  // channel.
  if (is_new_ && Valid()) host_.DeleteChannel(index_, false);
}

void ChannelOptions::Unloaded() {
  host_.RefreshGrid(-1, false);
  host_.SetGridEnabled(true);
  s_.InputEnabled = true;
  s_.ChannelOptionsIndex = 0;
  host_.ArmRedraw();
}

}  // namespace vavoviruv::channels
