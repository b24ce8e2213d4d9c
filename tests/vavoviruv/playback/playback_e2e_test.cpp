// A composed show played against its media, through the real output servers, to virtual
// adapters: what the adapters record is what the encoders make of the show.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <map>
#include <thread>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/media/media_player.h"
#include "platform/media/null_audio_output.h"
#include "servers/lor_server/unit_command_handler.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/service_ports.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/playback/show_fixture.h"
#include "vavoviruv/playback/output_setup.h"
#include "vavoviruv/playback/unit_record_encoder.h"

namespace {

using namespace modPlayback;
using namespace modPlayback::show_test;
namespace fs = std::filesystem;
using velkin::test::WaitFor;

// Twenty seconds of media, the same length as the tone and the show built below. The three have to
// change together, and the 19 s floor on each run's duration with them.
constexpr int32_t kShowSamples = 20 * kSamplesPerSecond;

// Nanoseconds a packet may be early or late against its media time; a difference of exactly this
// much already fails.
constexpr int64_t kHalfSecond = 500'000'000;

// Checks bodies, order, counts and times per unit, in both directions. A failed ASSERT returns
// from this helper only, so the caller still compares the other adapters.
void ComparePackets(const char* what, const PerUnit& expected, const PerUnit& actual,
                    int64_t zero_ns) {
  ASSERT_FALSE(expected.empty()) << what;
  for (const auto& [unit, packets] : expected) {
    const auto it = actual.find(unit);
    ASSERT_NE(it, actual.end()) << what << " unit " << unit;
    const auto& got = it->second;
    // Equal counts make a dropped or repeated packet fail here, and keep the index into both lists
    // in range below.
    ASSERT_EQ(got.size(), packets.size()) << what << " unit " << unit;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].body, packets[i].body) << what << " unit " << unit << " packet " << i;
      // The expected time is a media position; adding the run's media zero puts it on the clock
      // the adapter's record uses.
      const int64_t due = MediaTimeNs(zero_ns, packets[i].at);
      EXPECT_LT(std::llabs(got[i].at - due), kHalfSecond) << what << " unit " << unit << " " << i;
    }
  }
  // The loop above looks only at expected units, so traffic for a unit the show never addresses
  // has to be caught from this side.
  for (const auto& [unit, packets] : actual) {
    EXPECT_TRUE(expected.count(unit)) << what << ": packets for unit " << unit;
  }
}

void CompareDmx(const SlotChanges& expected, const SlotChanges& actual, int64_t zero_ns) {
  ASSERT_FALSE(expected.empty());
  // Every expected slot is looked up below, so equal sizes also rule out a slot that changed
  // without being expected.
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

TEST(PlaybackEndToEnd, ComposedShowReachesVirtualAdaptersThroughTheServersTwice) {
  velkin::test::OwnedServers servers;
  if (!servers.Free()) GTEST_SKIP() << servers.Why();
  const fs::path home = velkin::app::ProgramFolder();
  const auto adapters =
      DeclareAdapters(velkin::test::FreshDir("adapters"), {{"lor1", "VKLOR001", 1},
                                                           {"lor2", "VKLOR002", 2, 57600},
                                                           {"dmx", "VKDMX001", 32}});
  // These references point into the returned list, in the order declared above, so that list must
  // stay unchanged for the rest of the test.
  const fs::path& lor1 = adapters[0];
  const fs::path& lor2 = adapters[1];
  const fs::path& dmx = adapters[2];
  lor_test::MakeAdapterDatabase(home / "adapters.dat", {"VKLOR001", "VKLOR002"});

  const fs::path tone = home / "tone.wav";
  velkin::media::test::WriteWav(tone, velkin::media::test::ToneSamples(20.0));

  VelkinData3::File show;
  BuildShow(show, 20);
  // The same records feed the engine and the expectations, so both sides start from one show.
  const std::vector<VelkinData3::EventRecord> composed = Composed(show);
  // A show that composed to almost nothing would make the comparisons below prove little.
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
  host.state.ComposedEvents = modPlayback::MakeComposedShow(composed);
  host.state.Channels = show.Channels().get();

  // Worked out once, before either run: the second must reproduce the same packets, so state
  // carried over from the first shows up as a difference.
  const auto channels = ReadChannelSetups(*show.Channels());
  const PerUnit expected1 = ExpectedPackets(1, channels, composed);
  const PerUnit expected2 = ExpectedPackets(2, channels, composed);
  const SlotChanges expected_dmx = ExpectedDmx(composed);

  // Ports are kept after each run, so the second meets what the first left open.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    host.offsets.clear();
    // Nothing here empties the adapters' records between runs, so this start time goes along with
    // each record to mark where the run begins.
    const int64_t started = NowNs();
    engine.PlaybackLoop(host, true);
    const int64_t ended = NowNs();
    // One second below the show's 20 s, to tell a full run from one cut short.
    EXPECT_GE(ended - started, 19'000'000'000) << "the run played the show to its end";
    // The servers flush within milliseconds; give them a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const int64_t zero = host.MediaZeroNs();
    ComparePackets("network 1", expected1, ActualPackets(RecordOf(lor1), started), zero);
    ComparePackets("network 2", expected2, ActualPackets(RecordOf(lor2), started), zero);
    CompareDmx(expected_dmx, ActualDmx(RecordOf(dmx), started), zero);
  }
  // The message is evaluated only on failure, when the log has a line, so front() is never called
  // on an empty log.
  EXPECT_TRUE(log.empty()) << log.front();

  // The stopper ends both servers: each closes its adapter.
  ASSERT_TRUE(engine.Launcher().StartStopper({"-silent"}));
  // Applies to each wait separately, so the two together may take up to 30 s.
  const std::chrono::seconds bound(15);
  EXPECT_TRUE(WaitFor(
      [&] { return AdapterClosed(lor1) && AdapterClosed(lor2) && AdapterClosed(dmx); }, bound));
  EXPECT_TRUE(WaitFor([&] { return !engine.Launcher().StopperRunning(); }, bound));
}

}  // namespace
