#pragma once

// A show for the whole playback road, and the readers that turn what virtual adapters recorded
// back into packets and DMX slot changes: shared by the end-to-end test and the benchmark.

#include <stdlib.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "data_model/event_command.h"
#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/media/media_player.h"
#include "servers/lor_server/unit_command_handler.h"
#include "tests/data_model/document/composed_records.h"
#include "transport/adapter_assignment_file.h"
#include "transport/mm_comm_array.h"
#include "vavoviruv/playback/dmx_frame.h"
#include "vavoviruv/playback/lights_state.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/playback_host.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace modPlayback::show_test {

using Bytes = std::vector<uint8_t>;
namespace cmd = VelkinData3::EventCommand;

inline const Bytes kBeatBody = {0xFF, 0x81, 0x56};

// A virtual adapter behind network `network` (32: the DMX universe), at `baud` (0: the default).
struct AdapterSpec {
  const char* name;
  const char* serial;
  int32_t network;
  int32_t baud = 0;
};

// Stores which adapter serves which network, as Adapter Networks saves it.
inline void AssignNetworks(std::initializer_list<AdapterSpec> adapters) {
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  for (const AdapterSpec& a : adapters) {
    nets[static_cast<size_t>(a.network - 1)] = {a.serial, a.baud};
  }
  velkin::transport::AdapterAssignmentFile::WriteAssignments(
      velkin::transport::AdapterAssignmentFile::DefaultPath(), nets);
}

// Declares `adapters` in `dir`, points VELKIN_VIRTUAL_ADAPTERS at it and assigns each to its
// network. Returns the declarations, in the order given.
inline std::vector<std::filesystem::path> DeclareAdapters(
    const std::filesystem::path& dir, std::initializer_list<AdapterSpec> adapters) {
  setenv("VELKIN_VIRTUAL_ADAPTERS", dir.c_str(), 1);
  std::vector<std::filesystem::path> declared;
  for (const AdapterSpec& a : adapters) {
    declared.push_back(velkin::ftdi::VirtualBackend::Declare(
        dir, a.name, a.serial, a.network == 32 ? "DMX USB PRO" : "Kestro USB-485"));
  }
  AssignNetworks(adapters);
  return declared;
}

// What the virtual adapter declared at `declaration` recorded so far.
inline std::vector<velkin::ftdi::RecordEntry> RecordOf(const std::filesystem::path& declaration) {
  return velkin::ftdi::ReadAdapterRecord(
      std::filesystem::path(declaration).replace_extension(".record"));
}

// Whether the adapter's last call was its Close.
inline bool AdapterClosed(const std::filesystem::path& declaration) {
  const auto record = RecordOf(declaration);
  return !record.empty() && record.back().call == "Close";
}

// Composes the show and reads back the records the compose made.
inline std::vector<VelkinData3::EventRecord> Composed(VelkinData3::File& show) {
  show.Compose();
  return velkin::test::ComposedRecords();
}

inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The scheduler's way of playing: lights only, no window, the media engine as the clock.
class ShowRunnerHost : public PlaybackHost {
 public:
  explicit ShowRunnerHost(MediaClock& media) : media_(media) {}
  PlaybackState& Playback() override { return state; }
  MediaClock& Media() override { return media_; }
  velkin::transport::MMCommArray& oSerialCOM() override { return controls; }
  bool HandsInWindow() const override { return false; }
  bool SpaceMayStop() const override { return false; }
  int16_t SpaceKeyState() override { return 0; }
  bool IsForeground() const override { return false; }
  bool HeartbeatTimerEnabled() const override { return heartbeat_timer; }
  void SetHeartbeatTimerEnabled(bool on) override { heartbeat_timer = on; }
  int32_t Width() const override { return 0; }
  int32_t Height() const override { return 0; }
  void SetFocus() override {}
  void SetTimeLabel(std::string_view) override {}
  void SetVideoVisible(bool) override {}
  void RestoreSavedView() override {}
  void ResetApp() override {}
  void SetSubStatus(std::string_view) override {}
  void SetDocumentAutoRefresh(bool) override {}
  int32_t UndoCount() const override { return 0; }
  void Undo() override {}
  void DoEvents() override {
    QCoreApplication::processEvents();
    const double position = media_.CurrentPosition();
    if (position > 0.1) offsets.push_back(NowNs() - static_cast<int64_t>(position * 1e9));
  }
  void Sleep(int32_t ms) override { velkin::app::SleepMs(ms); }

  // When the media was at 0, by the monotonic clock (the median of every pass's reading).
  int64_t MediaZeroNs() {
    std::sort(offsets.begin(), offsets.end());
    return offsets.empty() ? 0 : offsets[offsets.size() / 2];
  }

  PlaybackState state;
  velkin::transport::MMCommArray controls;
  bool heartbeat_timer = true;
  std::vector<int64_t> offsets;

 private:
  MediaClock& media_;
};

// The host of the scheduler's way of playing, which can press Stop part way.
class StoppingHost : public ShowRunnerHost {
 public:
  StoppingHost(MediaClock& media, velkin::media::MediaPlayer& player)
      : ShowRunnerHost(media), player_(player) {}
  void DoEvents() override {
    ShowRunnerHost::DoEvents();
    if (stop_at > 0 && player_.CurrentPosition() >= stop_at) {
      stopped_at_ns = NowNs();
      player_.Stop();
      stop_at = 0;
    }
    if (stall) stall(player_.CurrentPosition());
  }
  double stop_at = 0;  // seconds; 0: play to the end
  int64_t stopped_at_ns = 0;
  // Called with the media position at the end of every pump: a starved machine's wait.
  std::function<void(double seconds)> stall;

 private:
  velkin::media::MediaPlayer& player_;
};

// Packet bodies between the 0 bytes that frame them.
inline std::vector<Bytes> Bodies(std::span<const uint8_t> stream) {
  std::vector<Bytes> out;
  Bytes cur;
  for (uint8_t b : stream) {
    if (b == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(b);
    }
  }
  return out;
}

struct Packet {
  Bytes body;
  int64_t at;  // ns: when written (actual) or the event's media time (expected, samples)
};
using PerUnit = std::map<int, std::vector<Packet>>;

class NullSink : public velkin::lor_server::ControlSink {
 public:
  void Identify(int32_t, int32_t, const std::string&) override {}
  void SetBaud(int32_t) override {}
  void Stop() override {}
};

// What the server makes of the show on one network, fed one event at a time after the set-up.
inline PerUnit ExpectedPackets(int32_t network, std::span<const ChannelSetup> channels,
                               std::span<const VelkinData3::EventRecord> events) {
  velkin::lor_server::OutputBuffer out;
  NullSink sink;
  velkin::lor_server::UnitCommandHandler handler(out, sink);
  UnitTable units([&](int32_t n, std::span<const uint8_t> d) {
    if (n == network) handler.HandleDatagram(d, "127.0.0.1");
  });
  QueueUnitSetup(channels, units);
  handler.EncodingPass();
  out.Clear();
  // The types as the channel table gives them, every addressed channel counting.
  DeviceTypeMap map;
  for (const ChannelSetup& c : channels) {
    if (c.Network >= 0) map.Set(c.Network, c.Device, c.DeviceType);
  }
  PerUnit expected;
  for (const auto& e : events) {
    if (e.Network != network) continue;
    const auto record = EncodeUnitRecord(e, map.Get(e.Network, e.Device));
    if (!record) continue;
    handler.HandleRecord(*record, "127.0.0.1");
    handler.EncodingPass();
    for (Bytes& b : Bodies(out.Bytes())) expected[b[0]].push_back({b, e.SampleNumber});
    out.Clear();
  }
  return expected;
}

// The bodies of `unit`'s packets, in order; none when it has none.
inline std::vector<Bytes> BodiesOf(const PerUnit& packets, int unit) {
  std::vector<Bytes> out;
  if (const auto it = packets.find(unit); it != packets.end()) {
    for (const Packet& p : it->second) out.push_back(p.body);
  }
  return out;
}

// What a run sends to put a network 1 unit's circuits in `mask` off.
inline VelkinData3::EventRecord Off(int32_t device, int32_t mask) {
  VelkinData3::EventRecord r;
  r.Network = 1;
  r.Device = device;
  r.Channel = mask;
  r.Command = VelkinData3::EventCommand::kSetIntensity;
  r.StartIntensity = r.EndIntensity = 240;
  return r;
}

// What `unit` on network 1 hears from a server started again mid-show: the show's state at
// `resumed`, then the show's events at `close`.
inline std::vector<Bytes> StateThenCloseBodies(std::span<const ChannelSetup> channels,
                                               std::span<const VelkinData3::EventRecord> composed,
                                               int32_t resumed, int32_t close, int unit) {
  std::vector<VelkinData3::EventRecord> closing;
  for (const auto& e : composed) {
    if (e.SampleNumber == close && e.Network == 1) closing.push_back(e);
  }
  std::vector<Bytes> want =
      BodiesOf(ExpectedPackets(1, channels, StateRowsAt(composed, resumed, true)), unit);
  for (Bytes& b : BodiesOf(ExpectedPackets(1, channels, closing), unit))
    want.push_back(std::move(b));
  return want;
}

inline PerUnit ActualPackets(const std::vector<velkin::ftdi::RecordEntry>& record,
                             int64_t from_ns) {
  PerUnit actual;
  for (const auto& entry : record) {
    if (entry.call != "Write" || entry.monotonic_ns < from_ns) continue;
    for (Bytes& b : Bodies(entry.bytes)) {
      if (b != kBeatBody) actual[b[0]].push_back({b, entry.monotonic_ns});
    }
  }
  return actual;
}

// The circuits an adapter's record leaves lit, as "unit u circuit c", in order: each packet
// sets the circuits of its mask (unit 255: of every unit seen); a set or fade to intensity 240
// turns them off, a colour with every component at 1 (its 0) too, anything else leaves them lit.
inline std::vector<std::string> LitCircuits(const std::vector<velkin::ftdi::RecordEntry>& record) {
  std::map<int, std::array<bool, 16>> lit;
  const auto apply = [&](int unit, uint16_t mask, bool on) {
    const auto set = [&](std::array<bool, 16>& circuits) {
      for (int c = 0; c < 16; ++c) {
        if (mask & (1u << c)) circuits[static_cast<size_t>(c)] = on;
      }
    };
    if (unit != 0xFF) return set(lit[unit]);
    for (auto& [u, circuits] : lit) set(circuits);
    set(lit[0xFF]);
  };
  const auto mask_at = [](const Bytes& b, size_t i, uint8_t kind) -> uint16_t {
    if (kind == 0x10) return i + 1 < b.size() ? static_cast<uint16_t>(b[i] | b[i + 1] << 8) : 0;
    if (i >= b.size()) return 0;
    return kind == 0x20 ? static_cast<uint16_t>(b[i] << 8) : b[i];
  };
  for (const auto& entry : record) {
    if (entry.call != "Write") continue;
    for (const Bytes& b : Bodies(entry.bytes)) {
      if (b.size() < 3 || (b[0] == 0xFF && b[1] == 0x81)) continue;  // heartbeat, greeting
      const int unit = b[0];
      const uint8_t command = b[1];
      if (command >= 0x75 && command <= 0x77 && b.size() >= 6) {
        const uint8_t kind = command == 0x77 ? 0x10 : command == 0x76 ? 0x20 : 0x30;
        apply(unit, mask_at(b, 5, kind), b[2] > 1 || b[3] > 1 || b[4] > 1);
        continue;
      }
      const uint8_t kind = command & 0xF0;
      const uint8_t action = command & 0x0F;
      if (action == 3 && b.size() >= 4) {
        apply(unit, mask_at(b, 3, kind), b[2] < 240);
      } else if (action == 4 && b.size() >= 7) {
        apply(unit, mask_at(b, 6, kind), b[3] < 240);
      } else if (action == 6 || action == 7) {
        const size_t at = kind != 0x10 && b[2] == 0x58 ? 3 : 2;
        apply(unit, mask_at(b, at, kind), true);
      }
    }
  }
  std::vector<std::string> out;
  for (const auto& [unit, circuits] : lit) {
    for (int c = 0; c < 16; ++c) {
      if (circuits[static_cast<size_t>(c)]) {
        out.push_back("unit " + std::to_string(unit) + " circuit " + std::to_string(c + 1));
      }
    }
  }
  return out;
}

// The slots the last DMX frame of an adapter's record leaves lit ("slot s = v"); none without a
// frame.
inline std::vector<std::string> LitSlots(const std::vector<velkin::ftdi::RecordEntry>& record) {
  const Bytes* last = nullptr;
  for (const auto& entry : record) {
    if (entry.call == "Write" && entry.bytes.size() == 513) last = &entry.bytes;
  }
  std::vector<std::string> out;
  for (size_t s = 1; last && s < last->size(); ++s) {
    if ((*last)[s] != 0) out.push_back("slot " + std::to_string(s) + " = " + std::to_string((*last)[s]));
  }
  return out;
}

// Slot values in the order they change, with when.
using SlotChanges = std::map<int, std::vector<std::pair<int, int64_t>>>;

inline SlotChanges ExpectedDmx(std::span<const VelkinData3::EventRecord> events) {
  DmxFrame frame;
  SlotChanges changes;
  for (const auto& e : events) {
    if (e.Network != DmxFrame::kNetwork) continue;
    const auto before = std::vector<uint8_t>(frame.Bytes().begin(), frame.Bytes().end());
    frame.Apply(e);
    for (int s = 1; s < 513; ++s) {
      if (frame.Slot(s) != before[static_cast<size_t>(s)]) {
        changes[s].push_back({frame.Slot(s), e.SampleNumber});
      }
    }
  }
  return changes;
}

// From the first all-dark frame at or after from_ns: each run opens with empty frames, while the
// server repeats the last frame of the run before until then.
inline SlotChanges ActualDmx(const std::vector<velkin::ftdi::RecordEntry>& record,
                             int64_t from_ns) {
  SlotChanges changes;
  std::vector<uint8_t> last(513, 0);
  bool started = false;
  for (const auto& entry : record) {
    if (entry.call != "Write" || entry.monotonic_ns < from_ns || entry.bytes.size() != 513) {
      continue;
    }
    const bool dark =
        std::all_of(entry.bytes.begin() + 1, entry.bytes.end(), [](uint8_t b) { return b == 0; });
    if (!started && !dark) continue;
    started = true;
    for (int s = 1; s < 513; ++s) {
      if (entry.bytes[static_cast<size_t>(s)] != last[static_cast<size_t>(s)]) {
        changes[s].push_back({entry.bytes[static_cast<size_t>(s)], entry.monotonic_ns});
      }
    }
    last = entry.bytes;
  }
  return changes;
}

inline int64_t MediaTimeNs(int64_t zero_ns, int64_t sample) {
  return zero_ns + sample * 1'000'000'000 / kSamplesPerSecond;
}

// Networks 1 and 2 behind serial-network adapters, the DMX universe behind a DMX adapter.
inline void BuildShow(VelkinData3::File& f, int seconds) {
  auto& ch = *f.Channels();
  auto& ev = *f.Events();
  int32_t row = 1;
  ch.Add(-1, 0, 0, "New Channel", row++);  // not yet addressed: must spoil nothing after it
  struct Line {
    int32_t n, d, c, type;
    double offset;  // seconds into each half-second cycle
    bool colour;
  };
  const Line lines[] = {
      {1, 1, 1, 6, 0.00, false},  {1, 1, 2, 6, 0.10, false},  {1, 1, 3, 6, 0.20, false},
      {1, 1, 4, 6, 0.30, false},  {1, 2, 1, 11, 0.05, true},  {2, 1, 1, 8, 0.00, false},
      {2, 1, 2, 8, 0.25, false},  {2, 5, 1, 12, 0.15, true},  {32, 1, 1, 0, 0.00, false},
      {32, 1, 2, 0, 0.20, false}, {32, 2, 3, 0, 0.35, false},
  };
  const int32_t levels[] = {1, 120, 240, 60, 200, 30};
  const int32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0xFFFFFF, 0x4080C0};
  for (const Line& l : lines) {
    const int32_t r = ch.Add(l.n, l.d, l.c, "Line " + std::to_string(row), row);
    ++row;
    ch.SetDeviceType(r, l.type);
    if (l.type == DeviceType::kRgbChannel) {
      ch.SetSetting(r, 16, 5);  // green and blue on circuits 2 and 3 of the same unit
      ch.SetSetting(r, 17, 5);
      ch.SetSetting(r, 18, 2);
      ch.SetSetting(r, 19, 3);
    }
    const int last = seconds * 2 - 2;
    for (int k = 0; k <= last; ++k) {
      const int32_t sample = static_cast<int32_t>((0.25 + l.offset + 0.5 * k) * kSamplesPerSecond);
      const int32_t e = ev.Add(l.n, l.d, l.c, sample, true);
      if (l.colour && k % 5 == 4) {
        // A plain set on a colour unit: the unit goes black.
        ev.SetCommand(e, cmd::kSetIntensity);
        ev.SetStartIntensity(e, 1);
        ev.SetEndIntensity(e, 1);
      } else if (l.colour) {
        ev.SetCommand(e, cmd::kRgb);
        ev.SetStartIntensity(e, colours[k % 6]);
        ev.SetEndIntensity(e, colours[k % 6]);
      } else if (k % 4 == 3 && l.n != 32) {
        ev.SetCommand(e, cmd::kFade);
        ev.SetStartIntensity(e, 1);
        ev.SetEndIntensity(e, 240);
        ev.SetEventLength(e, static_cast<int32_t>(0.3 * kSamplesPerSecond));
      } else {
        ev.SetCommand(e, cmd::kSetIntensity);
        // The last level of each line is full, so a run ends with the DMX slots lit.
        const int32_t level = k == last ? 1 : levels[k % 6];
        ev.SetStartIntensity(e, level);
        ev.SetEndIntensity(e, level);
      }
    }
  }
  f.Length = seconds * kSamplesPerSecond;
}

inline constexpr int kLitShowSeconds = 3;
inline constexpr int32_t kLitShowColour = 0x4080C0;

// Circuits 1 to 4 of unit 1, an RGB channel on unit 5 (green and blue on its circuits 2 and 3)
// and DMX slot 1, all lit by opening events. Circuit 1 dims at 1 s, the DMX slot at 1.5 s;
// `close_ms` before the end network 1 closes off, while the DMX slot stays lit to the end.
inline void BuildLitShow(VelkinData3::File& f, int seconds = kLitShowSeconds, int close_ms = 400) {
  namespace cmd = VelkinData3::EventCommand;
  auto& ch = *f.Channels();
  auto& ev = *f.Events();
  int32_t row = 1;
  for (int32_t c = 1; c <= 4; ++c) {
    ch.SetDeviceType(ch.Add(1, 1, c, "Arch " + std::to_string(c), row++), DeviceType::kKestroPl16);
  }
  const int32_t rgb = ch.Add(1, 5, 1, "Star", row++);
  ch.SetDeviceType(rgb, DeviceType::kRgbChannel);
  ch.SetSetting(rgb, 16, 5);
  ch.SetSetting(rgb, 17, 5);
  ch.SetSetting(rgb, 18, 2);
  ch.SetSetting(rgb, 19, 3);
  ch.Add(32, 1, 1, "Flood", row++);
  const auto set = [&](int32_t n, int32_t d, int32_t c, int32_t sample, int32_t level) {
    const int32_t e = ev.Add(n, d, c, sample, true);
    ev.SetCommand(e, cmd::kSetIntensity);
    ev.SetStartIntensity(e, level);
    ev.SetEndIntensity(e, level);
  };
  const auto colour = [&](int32_t sample, int32_t value) {
    const int32_t e = ev.Add(1, 5, 1, sample, true);
    ev.SetCommand(e, cmd::kRgb);
    ev.SetStartIntensity(e, value);
    ev.SetEndIntensity(e, value);
  };
  for (int32_t c = 1; c <= 4; ++c) set(1, 1, c, -1, 1);
  colour(-1, kLitShowColour);
  set(32, 1, 1, -1, 1);
  set(1, 1, 1, kSamplesPerSecond, 120);
  set(32, 1, 1, kSamplesPerSecond * 3 / 2, 60);
  const int32_t close =
      static_cast<int32_t>(int64_t{seconds * 1000 - close_ms} * kSamplesPerSecond / 1000);
  for (int32_t c = 1; c <= 4; ++c) set(1, 1, c, close, 240);
  colour(close, 0);
  f.Length = seconds * kSamplesPerSecond;
}

}  // namespace modPlayback::show_test
