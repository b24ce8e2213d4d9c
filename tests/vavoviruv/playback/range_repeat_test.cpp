// The editor's repeat of a range (Shift+Space): each repetition that plays to the range's end
// hands its lights to the next, which sets every circuit as the show has it at the range's start;
// nothing goes dark between the two. Every circuit goes off, and the universe dark, only when
// the looped run stops (in a repetition's set-up too) or plays to its end without the repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "data_model/channels.h"
#include "tests/vavoviruv/playback/event_builder.h"
#include "tests/vavoviruv/playback/fake_playback_host.h"
#include "transport/adapter_assignment_file.h"
#include "transport/unit_command_record.h"
#include "vavoviruv/playback/lights_state.h"

namespace {

using namespace modPlayback;
using modPlayback::test::Datagram;
using modPlayback::test::EngineFixture;
using modPlayback::test::Ev;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kDmx = 15005;
constexpr int32_t kNet1 = 5506;
constexpr int32_t kRangeEnd = 88200 * 60;
constexpr int32_t kFull = 1;

// How a repetition ends.
enum class End {
  kPlayed,           // the media reaches the range's end
  kRepeatOff,        // Play clicked part way switches the repeat off; it plays to the end
  kStopped,          // the Stop button part way
  kSpace,            // the Space key part way
  kStoppedInSetUp,   // a command ends the run while it starts its media
  kMediaNeverRuns,   // the media does not start
  kEndsUnderWindow,  // the range's end comes while a dialog opened from the pump is up
};

class RangeRepeat : public ::testing::Test, public EngineFixture {
 protected:
  void SetUp() override {
    std::array<velkin::transport::AdapterAssignment, 32> nets{};
    nets[0] = {"A1B2C3D4", 0};
    velkin::transport::AdapterAssignmentFile::WriteAssignments(adapter_file, nets);
    for (int32_t unit = 1; unit <= 2; ++unit) {
      channels.SetDeviceType(channels.Add(1, unit, 1, "Arch", unit), DeviceType::kKestroPl16);
    }
    // The servers run and take what they are sent, the stop's offs among them.
    launcher->live = [](int32_t) { return true; };
    host.state.Channels = &channels;
    host.state.UseD2XXEngine = true;
    host.state.OutputMode = kLightsOnly;
    host.state.CPURelief = false;
    // A range of the show, well short of its end.
    host.state.PlayFromSample = 0;
    host.state.PlayToSample = kRangeEnd;
    host.state.ShowEndSample = kRangeEnd * 2;
    // Unit 1 and DMX slot 2 lit from the start; unit 2 lit in the range's last frame, which
    // leaves only with the range's close.
    events = {
        Ev{.Device = 1, .Channel = 0b0011, .Start = kFull, .End = kFull, .Sample = -1}.Record(),
        Ev{.Device = 2, .Channel = 1, .Start = kFull, .Network = 32, .Sample = -1}.Record(),
        Ev{.Device = 2, .Channel = 0b0001, .Start = kFull, .End = kFull, .Sample = kRangeEnd - 200}
            .Record(),
        Ev{.Device = 2, .Channel = 0b0001, .Start = 240, .End = 240, .Sample = kRangeEnd + 100}
            .Record(),
    };
    host.state.ComposedEvents = MakeComposedShow(events);
  }

  // One repetition, as the editor starts each while the repeat is on. What it sent.
  std::vector<Datagram> Repetition(End end) {
    const size_t before = transport->sent.size();
    host.state.LoopPlayback = true;
    host.media.starts = end != End::kMediaNeverRuns;
    int passes = 0;
    host.on_pump = [&] {
      if (!host.media.running) return;
      if (end == End::kStoppedInSetUp && passes == 0) {
        engine->EndRun("the Open command");
        return;
      }
      ++passes;
      host.media.SetSample(int64_t{passes} * 640);
      if (passes == 3 && end == End::kRepeatOff) host.state.LoopPlayback = false;
      if (passes == 4 && end == End::kSpace) host.space = -32767;
      if (passes == 4 && end == End::kStopped) {
        host.state.LoopPlayback = false;
        engine->NameStop("the Stop button");
        host.media.Stop();
      }
      if (passes == 6 && end == End::kEndsUnderWindow) {
        ASSERT_TRUE(host.under_windows);
        host.media.SetSample(kRangeEnd - 1);
        host.under_windows();
        EXPECT_EQ(host.ended_under_window.size(), 1u);
      }
      if (passes == 8) host.media.End();
    };
    engine->PlaybackLoop(host, false);
    host.on_pump = nullptr;
    host.ended_under_window.clear();
    return {transport->sent.begin() + static_cast<std::ptrdiff_t>(before), transport->sent.end()};
  }

  static std::vector<UnitCommandRecord> Records(const std::vector<Datagram>& sent, int32_t port) {
    std::vector<UnitCommandRecord> out;
    for (const Datagram& d : sent) {
      if (d.port != port) continue;
      for (size_t at = 0; at + UnitCommandRecord::kSize <= d.bytes.size();
           at += UnitCommandRecord::kSize) {
        out.push_back(UnitCommandRecord::ReadFrom(d.bytes.data() + at));
      }
    }
    return out;
  }
  static std::vector<Bytes> Dmx(const std::vector<Datagram>& sent) {
    std::vector<Bytes> out;
    for (const Datagram& d : sent) {
      if (d.port == kDmx) out.push_back(d.bytes);
    }
    return out;
  }
  // The records of the offs of every circuit the show drives on network 1.
  std::vector<UnitCommandRecord> Offs() const {
    DeviceTypeMap types;
    BuildDeviceTypeMap(ReadChannelSetups(channels), types);
    FrameBuffers buffers;
    std::vector<UnitCommandRecord> out;
    buffers.Units.SetSender([&](int32_t, std::span<const uint8_t> d) {
      for (size_t at = 0; at + UnitCommandRecord::kSize <= d.size(); at += UnitCommandRecord::kSize) {
        out.push_back(UnitCommandRecord::ReadFrom(d.data() + at));
      }
    });
    EncodeStateRows(OffRows(events, true), types, EncodeOptions{true, false}, buffers);
    buffers.Units.Send(1);
    std::erase_if(out, [](const UnitCommandRecord& r) { return r.Flags == 0; });
    return out;
  }
  // Every circuit went off once, and the universe dark, after everything else.
  void ExpectEndedDark(const std::vector<Datagram>& sent) {
    const auto records = Records(sent, kNet1);
    const auto offs = Offs();
    ASSERT_FALSE(offs.empty());
    for (const UnitCommandRecord& off : offs) {
      EXPECT_EQ(std::count(records.begin(), records.end(), off), 1) << "unit " << off.Unit;
    }
    const auto dmx = Dmx(sent);
    ASSERT_FALSE(dmx.empty());
    EXPECT_EQ(dmx.back(), Bytes(513, 0));
  }
  // Not one off, and the universe as the show has it.
  void ExpectNothingDark(const std::vector<Datagram>& sent) {
    const auto records = Records(sent, kNet1);
    for (const UnitCommandRecord& off : Offs()) {
      EXPECT_EQ(std::count(records.begin(), records.end(), off), 0) << "unit " << off.Unit;
    }
    for (const Bytes& frame : Dmx(sent)) EXPECT_NE(frame, Bytes(513, 0));
  }
  // Unit 2's set in the range's last frame went.
  static bool ClosedTheRange(const std::vector<Datagram>& sent) {
    const auto records = Records(sent, kNet1);
    return std::any_of(records.begin(), records.end(), [](const UnitCommandRecord& r) {
      return r.Unit == 2 && r.Flags != 0 && r.Value1 == kFull;
    });
  }

  VelkinData3::Channels channels;
  std::vector<VelkinData3::EventRecord> events;
};

TEST_F(RangeRepeat, RepetitionsFollowEachOtherLitAndTheLoopEndsDark) {
  struct Case {
    const char* name;
    End second;  // how the second repetition ends; the first plays to the range's end
    bool second_dark;
  };
  const Case cases[] = {
      {"played to the range's end again", End::kPlayed, false},
      {"the repeat switched off, then played to the range's end", End::kRepeatOff, true},
      {"the Stop button", End::kStopped, true},
      {"the Space key", End::kSpace, true},
      {"ended by a command while it starts its media", End::kStoppedInSetUp, true},
      {"its media never starts", End::kMediaNeverRuns, true},
      // The next repetition waits for the window: nothing stays lit meanwhile.
      {"its end under a dialog", End::kEndsUnderWindow, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = Repetition(End::kPlayed);
    EXPECT_TRUE(host.state.LoopPlayback) << "the editor plays the next";
    EXPECT_TRUE(ClosedTheRange(first));
    ExpectNothingDark(first);

    const auto second = Repetition(c.second);
    if (c.second_dark) {
      ExpectEndedDark(second);
      EXPECT_FALSE(engine->TurnOffLastRun(host)) << "nothing left lit for later";
      continue;
    }
    ExpectNothingDark(second);
    EXPECT_TRUE(ClosedTheRange(second));
    // The third stopped: what the two before it lit goes off once.
    ExpectEndedDark(Repetition(End::kStopped));
    EXPECT_FALSE(engine->TurnOffLastRun(host));
  }
}

// Played to the range's end without the repeat, a range ends dark as before; played to the
// show's own end, the looped run leaves the lights as the show closes them, and nothing for a
// later stop of another run.
TEST_F(RangeRepeat, WithoutTheRepeatOnlyARangeEndsDark) {
  struct Case {
    const char* name;
    int32_t show_end;
    bool dark;
  };
  const Case cases[] = {
      {"a range", kRangeEnd * 2, true},
      {"the whole show", kRangeEnd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.state.ShowEndSample = c.show_end;
    Repetition(End::kPlayed);
    const auto last = Repetition(End::kRepeatOff);
    EXPECT_FALSE(host.state.LoopPlayback);
    if (c.dark) {
      ExpectEndedDark(last);
    } else {
      ExpectNothingDark(last);
      EXPECT_TRUE(ClosedTheRange(last));
    }
    EXPECT_FALSE(engine->TurnOffLastRun(host));
  }
}

}  // namespace
