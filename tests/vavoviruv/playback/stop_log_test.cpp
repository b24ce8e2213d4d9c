// The log's one line for each stop of a run: what stopped it, where the show stood and when; a
// start refused as the program stops is no failure, and the all-off goes only to networks the
// run reached.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>

#include "data_model/channels.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"

namespace {

using namespace modPlayback;
using modPlayback::test::EngineFixture;
using modPlayback::test::Ev;

constexpr int32_t kNet1 = 5506;

// "HH:MM:SS".
bool IsTimeOfDay(const std::string& text) {
  if (text.size() != 8) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool colon = i == 2 || i == 5;
    if (colon ? text[i] != ':' : !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

class StopLog : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    host.editor = true;
    host.foreground = true;
    host.state.OutputMode = kLightsOnly;
    host.state.PlayToSample = 88200 * 10;
    host.state.ComposedEvents = MakeComposedShow(
        {Ev{.Device = 1, .Channel = 1, .Start = 1, .End = 1, .Sample = -1}.Record()});
  }
  // Plays to 2.5 s, then `stop` from the pump; the show ends by itself at its stop time.
  void PlayAndStop(const std::function<void()>& stop) {
    int passes = 0;
    host.on_pump = [&] {
      if (!host.media.running) return;
      host.media.SetSample(88200 * 5 / 2 * std::min(++passes, 2) / 2);
      if (passes == 3 && stop) stop();
      if (passes == 6) host.media.End();
    };
    engine->PlaybackLoop(host, false);
  }
  std::vector<std::string> StopLines() const {
    std::vector<std::string> out;
    for (const std::string& l : log) {
      if (l.find("stopped") != std::string::npos) out.push_back(l);
    }
    return out;
  }
};

TEST_F(StopLog, EachStopIsLoggedOnceNamingWhatStoppedItAndWhen) {
  struct Case {
    const char* name;
    std::function<void()> stop;
    std::string line;  // without its time of day; empty: no stop line
  };
  const Case cases[] = {
      {"a command that ends the run",
       [&] {
         engine->EndRun("File > Open");
         engine->EndRun("closing the window (File > Exit)");  // the second is the same stop
       },
       "Playback: The run was stopped by File > Open at 0:02.50 into the show, at "},
      {"the Stop button, which stops the media",
       [&] {
         engine->NameStop("the Stop button");
         host.media.Stop();
       },
       "Playback: The run was stopped by the Stop button at 0:02.50 into the show, at "},
      {"the Space key", [&] { host.space = -32767; },
       "Playback: The run was stopped by the Space key at 0:02.50 into the show, at "},
      {"played to its end", nullptr, ""},
      // The media has just reached its end as the signal lands: the scheduler leaves the line
      // to the run, which must still write it.
      {"a signal in the show's last moments",
       [&] {
         host.media.End();
         engine->EndRun("SIGTERM");
       },
       "Playback: The run was stopped by SIGTERM at 0:10.00 into the show, at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    PlayAndStop(c.stop);
    const auto lines = StopLines();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].rfind(c.line, 0) == 0 && IsTimeOfDay(lines[0].substr(c.line.size())))
        << lines[0];
  }
}

// A run that is one sequence of a show counts its position into that sequence, and says so: "into
// the show" read like the whole show's time.
TEST_F(StopLog, AStopsPositionNamesTheSequenceItCountsIn) {
  host.state.PositionIn = "the sequence \"/shows/b.qvs\"";
  PlayAndStop([&] { engine->EndRun("SIGTERM"); });
  const auto lines = StopLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string line =
      "Playback: The run was stopped by SIGTERM at 0:02.50 into the sequence \"/shows/b.qvs\", at ";
  EXPECT_TRUE(lines[0].rfind(line, 0) == 0 && IsTimeOfDay(lines[0].substr(line.size()))) << lines[0];
}

// A stop signal lands as network 1's server is started, while the DMX server starts: the
// launcher refuses network 1's start. The run says it was stopped during its set-up and by what,
// never that the server could not start, and sends network 1 no all-off, as it reached nothing
// there: a server an earlier show left would take it.
TEST_F(StopLog, AStartRefusedAsTheProgramStopsIsNoFailureAndGetsNoOffs) {
  std::array<velkin::transport::AdapterAssignment, 32> nets{};
  nets[0] = {"A1B2C3D4", 0};
  nets[31] = {"D1D2D3D4", 0};
  velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
  host.state.UseD2XXEngine = true;
  VelkinData3::Channels channels;
  channels.Add(1, 1, 1, "Arch", 1);
  host.state.Channels = &channels;
  int silent[2];
  ASSERT_EQ(pipe2(silent, O_CLOEXEC | O_NONBLOCK), 0);
  launcher->give_notice = [&](velkin::process::ReadyNotice& n) {
    n = velkin::process::ReadyNotice(silent[0]);  // the DMX server: never announces
  };
  launcher->launches = [&](const std::string& program) {
    if (program == kDmxServerProgram) return true;
    launcher->stopping = true;
    return false;
  };
  bool stopped = false;
  host.on_pump = [&] {
    if (!std::exchange(stopped, true)) engine->EndRun("SIGTERM");
  };
  engine->PlaybackLoop(host, false);
  close(silent[1]);
  ASSERT_TRUE(stopped);
  ASSERT_EQ(launcher->started.size(), 2u);

  for (const std::string& line : log) {
    EXPECT_EQ(line.find("abandoned"), std::string::npos) << line;
    EXPECT_EQ(line.find("Could not start"), std::string::npos) << line;
  }
  const auto lines = StopLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Playback: The run was stopped during its set-up by SIGTERM at ", 0), 0u)
      << lines[0];
  EXPECT_TRUE(transport->To(kNet1).empty());
}

}  // namespace
