// The look at the adapter list for a network in trouble, with the installed launcher over a back
// end whose listing takes a second (a misbehaving USB device holds a string read that long): the
// run's frames go on at their pace while it lists, and what the list says still reaches the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "data_model/channels.h"
#include "platform/ftdi/adapter_backend.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/playback/output_setup.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::Ev;
using std::chrono::milliseconds;

constexpr int32_t kDmx = 15005;
constexpr int32_t kNet1 = 5506;

// What the slow back end lists: network 1's adapter once plugged in.
struct Bus {
  std::atomic<bool> plugged{false};
  std::atomic<int> lists{0};
};

class SlowListing : public velkin::ftdi::AdapterBackend {
 public:
  explicit SlowListing(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  velkin::ftdi::Status List(std::vector<velkin::ftdi::AdapterInfo>* out) override {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    out->clear();
    if (bus_->plugged) out->push_back({"A1B2C3D4", "Kestro USB-485"});
    ++bus_->lists;
    return velkin::ftdi::Status::kOk;
  }
  velkin::ftdi::Status Open(const std::string&, std::unique_ptr<velkin::ftdi::Adapter>*) override {
    return velkin::ftdi::Status::kDeviceNotFound;
  }

 private:
  std::shared_ptr<Bus> bus_;
};

// Servers as the recording launcher fakes them; the adapter look is the installed launcher's.
class LookingLauncher : public test::RecordingLauncher {
 public:
  explicit LookingLauncher(std::shared_ptr<Bus> bus)
      : installed([bus] { return std::make_unique<SlowListing>(bus); }) {}
  std::optional<AdapterSeen> AdapterAttached(const std::string& serial) const override {
    return installed.AdapterAttached(serial);
  }
  InstalledProgramLauncher installed;
};

TEST(AdapterLook, AListingThatTakesASecondHoldsUpNoFramesAndItsAnswerStillCounts) {
  const auto bus = std::make_shared<Bus>();
  const auto launcher = std::make_shared<LookingLauncher>(bus);
  const auto transport = std::make_shared<test::CapturingTransport>();
  const auto clock = std::make_shared<velkin::timing::ManualClock>();
  const auto adapter_file = velkin::test::FreshDir("adapters") / "ftdinets.dat";
  std::vector<std::string> log;
  PlaybackServices services;
  services.transport = transport;
  services.launcher = launcher;
  services.clock = clock;
  services.log = [&](const std::string& line) { log.push_back(line); };
  services.adapter_file = adapter_file;
  PlaybackEngine engine(services);
  test::FakeHost host;
  engine.Ports().SetControls(&host.controls);
  host.clock = clock.get();
  host.media.clock = clock.get();

  // Network 1 (one lit unit) on an adapter not plugged in; the DMX universe's frames go on.
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
  VelkinData3::Channels channels;
  channels.SetDeviceType(channels.Add(1, 1, 1, "Arch", 1), DeviceType::kKestroPl16);
  host.state.Channels = &channels;
  host.state.OutputMode = kLightsOnly;
  host.state.PlayFromSample = 0;
  host.state.PlayToSample = kSamplesPerSecond * 600;
  host.state.CPURelief = false;
  const std::vector<VelkinData3::EventRecord> events = {
      Ev{.Device = 1, .Start = 1, .End = 1, .Sample = -1}.Record()};
  host.state.ComposedEvents = modPlayback::MakeComposedShow(events);

  std::set<int32_t> live;
  launcher->live = [&](int32_t port) { return live.count(port) > 0; };
  // A start serves once the adapter is plugged in, and otherwise ends at once saying why.
  launcher->give_notice = [&](velkin::process::ReadyNotice& notice) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    const std::string line =
        bus->plugged ? "ready\n" : "failed: adapter A1B2C3D4 is not plugged in\n";
    if (bus->plugged) live.insert(kNet1);
    ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(ends[1]);
    notice = velkin::process::ReadyNotice(ends[0]);
  };
  const auto said = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };

  // Each pass takes at least 10 ms and moves the run's clock and media 20 ms on. The adapter is
  // plugged in after the third failed start (about 15 s in), with the fourth 20 s away: only a
  // look at the list brings it back meanwhile.
  constexpr int64_t kPassNs = 20'000'000;
  int64_t elapsed = 0;
  int64_t served_at = 0;
  host.on_pump = [&] {
    if (!host.media.running) return;
    clock->AdvanceNs(kPassNs);
    elapsed += kPassNs;
    host.media.SetSample(elapsed / 1'000'000 * kSamplesPerSecond / 1000);
    std::this_thread::sleep_for(milliseconds(10));
    if (!bus->plugged && elapsed >= 16'000'000'000) bus->plugged = true;
    if (served_at == 0 && said("Network 1 is served again")) served_at = elapsed;
    if ((served_at > 0 && elapsed > served_at + 1'000'000'000) || elapsed > 60'000'000'000) {
      host.media.End();
    }
  };
  engine.PlaybackLoop(host, true);

  EXPECT_GE(bus->lists.load(), 2) << "the list was looked at while the network was in trouble";
  ASSERT_GT(served_at, 0) << "never served again";
  EXPECT_TRUE(said("its adapter A1B2C3D4 is plugged in again")) << "back by the look";
  EXPECT_LT(served_at, 35'000'000'000) << "back by the fourth try, not by the look";

  // The DMX universe's frames left at their pace throughout: a pause of anything near the
  // listing's second means the run waited for it.
  const auto frames = transport->To(kDmx);
  ASSERT_GT(frames.size(), 100u);
  auto longest = std::chrono::steady_clock::duration::zero();
  for (size_t k = 1; k < frames.size(); ++k) {
    longest = std::max(longest, frames[k].at - frames[k - 1].at);
  }
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(longest).count(), 700);
}

}  // namespace
