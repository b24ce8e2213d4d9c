// A composed show played against its media, through the real output servers, to virtual
// adapters: what the adapters record is what the encoders make of the show.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <map>
#include <thread>

#include "data_model/file.h"
#include "data_model/sequence_format.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/ftdi/adapter_record.h"
#include "platform/ftdi/virtual_backend.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "servers/lor_server/unit_command_handler.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace {

using namespace modPlayback;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;
namespace cmd = VelkinData3::EventCommand;

constexpr int32_t kShowSamples = 20 * kSamplesPerSecond;
const Bytes kBeatBody = {0xFF, 0x81, 0x56};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The scheduler's way of playing: lights only, no window, the media engine as the clock.
class ShowRunnerHost : public test::FakeHost {
 public:
  explicit ShowRunnerHost(MediaClock& media) : clock_(media) {
    window = false;
    editor = false;
  }
  MediaClock& Media() override { return clock_; }
  void DoEvents() override {
    QCoreApplication::processEvents();
    const double position = clock_.CurrentPosition();
    if (position > 0.1) offsets.push_back(NowNs() - static_cast<int64_t>(position * 1e9));
  }
  void Sleep(int32_t ms) override { velkin::app::SleepMs(ms); }

  // When the media was at 0, by the monotonic clock (the median of every pass's reading).
  int64_t MediaZeroNs() {
    std::sort(offsets.begin(), offsets.end());
    return offsets.empty() ? 0 : offsets[offsets.size() / 2];
  }
  std::vector<int64_t> offsets;

 private:
  MediaClock& clock_;
};

// Packet bodies between the 0 bytes that frame them.
std::vector<Bytes> Bodies(std::span<const uint8_t> stream) {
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
  void Identify(int32_t, int32_t, const std::string&) override {}
  void SetBaud(int32_t) override {}
  void Stop() override {}
};

// What the server makes of the show on one network, fed one event at a time after the set-up.
PerUnit ExpectedPackets(int32_t network, std::span<const ChannelSetup> channels,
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

PerUnit ActualPackets(const std::vector<velkin::ftdi::RecordEntry>& record, int64_t from_ns) {
  PerUnit actual;
  for (const auto& entry : record) {
    if (entry.call != "Write" || entry.monotonic_ns < from_ns) continue;
    for (Bytes& b : Bodies(entry.bytes)) {
      if (b != kBeatBody) actual[b[0]].push_back({b, entry.monotonic_ns});
    }
  }
  return actual;
}

// Slot values in the order they change, with when.
using SlotChanges = std::map<int, std::vector<std::pair<int, int64_t>>>;

SlotChanges ExpectedDmx(std::span<const VelkinData3::EventRecord> events) {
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
SlotChanges ActualDmx(const std::vector<velkin::ftdi::RecordEntry>& record, int64_t from_ns) {
  SlotChanges changes;
  std::vector<uint8_t> last(513, 0);
  bool started = false;
  for (const auto& entry : record) {
    if (entry.call != "Write" || entry.monotonic_ns < from_ns || entry.bytes.size() != 513) {
      continue;
    }
    const bool dark = std::all_of(entry.bytes.begin() + 1, entry.bytes.end(),
                                  [](uint8_t b) { return b == 0; });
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

int64_t MediaTimeNs(int64_t zero_ns, int64_t sample) {
  return zero_ns + sample * 1'000'000'000 / kSamplesPerSecond;
}

constexpr int64_t kHalfSecond = 500'000'000;

void ComparePackets(const char* what, const PerUnit& expected, const PerUnit& actual,
                    int64_t zero_ns) {
  ASSERT_FALSE(expected.empty()) << what;
  for (const auto& [unit, packets] : expected) {
    const auto it = actual.find(unit);
    ASSERT_NE(it, actual.end()) << what << " unit " << unit;
    const auto& got = it->second;
    ASSERT_EQ(got.size(), packets.size()) << what << " unit " << unit;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].body, packets[i].body) << what << " unit " << unit << " packet " << i;
      const int64_t due = MediaTimeNs(zero_ns, packets[i].at);
      EXPECT_LT(std::llabs(got[i].at - due), kHalfSecond) << what << " unit " << unit << " " << i;
    }
  }
  for (const auto& [unit, packets] : actual) {
    EXPECT_TRUE(expected.count(unit)) << what << ": packets for unit " << unit;
  }
}

void CompareDmx(const SlotChanges& expected, const SlotChanges& actual, int64_t zero_ns) {
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [slot, changes] : expected) {
    const auto it = actual.find(slot);
    ASSERT_NE(it, actual.end()) << "slot " << slot;
    ASSERT_EQ(it->second.size(), changes.size()) << "slot " << slot;
    for (size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(it->second[i].first, changes[i].first) << "slot " << slot << " change " << i;
      const int64_t due = MediaTimeNs(zero_ns, changes[i].second);
      EXPECT_LT(std::llabs(it->second[i].second - due), kHalfSecond) << "slot " << slot;
    }
  }
}

// Networks 1 and 2 behind serial-network adapters, the DMX universe behind a DMX adapter.
void BuildShow(VelkinData3::File& f) {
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
      {1, 1, 4, 6, 0.30, false},  {1, 2, 1, 11, 0.05, true},   {2, 1, 1, 8, 0.00, false},
      {2, 1, 2, 8, 0.25, false},  {2, 5, 1, 12, 0.15, true},   {32, 1, 1, 0, 0.00, false},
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
    for (int k = 0; k < 38; ++k) {
      const int32_t sample =
          static_cast<int32_t>((0.25 + l.offset + 0.5 * k) * kSamplesPerSecond);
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
        const int32_t level = k == 37 ? 1 : levels[k % 6];
        ev.SetStartIntensity(e, level);
        ev.SetEndIntensity(e, level);
      }
    }
  }
  f.Length = kShowSamples;
}

bool WaitFor(const std::function<bool()>& done, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(PlaybackEndToEnd, ComposedShowReachesVirtualAdaptersThroughTheServersTwice) {
  const fs::path home = velkin::app::ProgramFolder();
  const fs::path adapters = velkin::test::FreshDir("adapters");
  setenv("VELKIN_VIRTUAL_ADAPTERS", adapters.c_str(), 1);
  using velkin::ftdi::VirtualBackend;
  const fs::path lor1 = VirtualBackend::Declare(adapters, "lor1", "VKLOR001", "Kestro USB-485");
  const fs::path lor2 = VirtualBackend::Declare(adapters, "lor2", "VKLOR002", "Kestro USB-485");
  const fs::path dmx = VirtualBackend::Declare(adapters, "dmx", "VKDMX001", "DMX USB PRO");
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001", "VKLOR002"});
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"VKLOR001", 0};
  nets[1] = {"VKLOR002", 57600};
  nets[31] = {"VKDMX001", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(
      velkin::transport::AdapterAssignmentFile::DefaultPath(), nets);

  const fs::path tone = home / "tone.wav";
  velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(20.0));

  VelkinData3::File show;
  BuildShow(show);
  show.Compose();
  const auto bytes = velkin::app::ReadFileBytes(VelkinData3::modSequenceFile::CachePath(
      VelkinData3::modSequenceFile::kComposedFile));
  const std::vector<VelkinData3::EventRecord> composed = VelkinData3::modSequenceFile::BytesToRecords(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1);
  ASSERT_GT(composed.size(), 400u);

  velkin::media::MediaPlayer player(std::make_unique<velkin::media::NullAudioOutput>());
  player.RenderFile(tone);
  MediaPlayerClock media(player);
  ShowRunnerHost host(media);
  std::vector<std::string> log;
  PlaybackServices services;
  services.log = [&](const std::string& line) { log.push_back(line); };
  PlaybackEngine engine(services);
  engine.Ports().SetControls(&host.controls);
  host.state.OutputMode = kLightsOnly;
  host.state.UseD2XXEngine = true;
  host.state.PlayFromSample = 0;
  host.state.PlayToSample = kShowSamples;
  host.state.ComposedEvents = composed;
  host.state.Channels = show.Channels().get();

  const auto channels = ReadChannelSetups(*show.Channels());
  const PerUnit expected1 = ExpectedPackets(1, channels, composed);
  const PerUnit expected2 = ExpectedPackets(2, channels, composed);
  const SlotChanges expected_dmx = ExpectedDmx(composed);

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    host.offsets.clear();
    const int64_t started = NowNs();
    engine.PlaybackLoop(host, true);
    const int64_t ended = NowNs();
    EXPECT_GE(ended - started, 19'000'000'000) << "the run played the show to its end";
    // The servers flush within milliseconds; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t zero = host.MediaZeroNs();
    using velkin::ftdi::ReadAdapterRecord;
    const auto rec = [](const fs::path& decl) {
      return ReadAdapterRecord(fs::path(decl).replace_extension(".record"));
    };
    ComparePackets("network 1", expected1, ActualPackets(rec(lor1), started), zero);
    ComparePackets("network 2", expected2, ActualPackets(rec(lor2), started), zero);
    CompareDmx(expected_dmx, ActualDmx(rec(dmx), started), zero);
  }
  EXPECT_TRUE(log.empty()) << log.front();

  // The stopper ends both servers: each closes its adapter.
  ASSERT_TRUE(engine.Launcher().StartStopper({"-silent"}));
  const auto closed = [](const fs::path& decl) {
    const auto r = velkin::ftdi::ReadAdapterRecord(fs::path(decl).replace_extension(".record"));
    return !r.empty() && r.back().call == "Close";
  };
  EXPECT_TRUE(WaitFor([&] { return closed(lor1) && closed(lor2) && closed(dmx); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return !engine.Launcher().StopperRunning(); }, 15000));
}

}  // namespace
