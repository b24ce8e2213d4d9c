/*
 * Feeds hand-built datagrams to UnitCommandHandler in process, with no socket or adapter, and
 * compares the exact bytes it encodes. Level and colour records wait in the handler until an
 * encoding pass turns them into packets in the OutputBuffer, while control records reach the sink
 * as soon as the datagram is handled. Colour map entries and unit types outlive a pass, so later
 * sends in a test build on earlier ones. Each test gets a new fixture, so nothing carries over
 * between tests.
 */
#include "servers/lor_server/unit_command_handler.h"

#include <gtest/gtest.h>

#include "tests/servers/lor_server/lor_test_support.h"

namespace {

using namespace modPlayback;
using lor_test::Bytes;
using lor_test::Datagram;
using lor_test::Hex;
using lor_test::Rec;
using velkin::lor_server::ControlSink;
using velkin::lor_server::OutputBuffer;
using velkin::lor_server::RgbMap;
using velkin::lor_server::UnitCommandHandler;

// With this flag set, Circuit is a circuit number from 1 to 16. Intensity runs backwards on the
// wire: 1 is full and 240 is off.
constexpr int32_t kSetI = UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY;
// The same command with Circuit read as a 16-bit mask, bit 0 being circuit 1, so 0x0003 means
// circuits 1 and 2.
constexpr int32_t kMaskSetI = kSetI | UNIT_FLAG_MASK;

struct RecordingSink : ControlSink {
  void Identify(int32_t address, int32_t port, const std::string& sender) override {
    identify.push_back({address, port, sender});
  }
  void SetBaud(int32_t baud) override { bauds.push_back(baud); }
  void Stop() override { ++stops; }

  struct IdentifyCall {
    int32_t address, port;
    std::string sender;
  };
  std::vector<IdentifyCall> identify;
  std::vector<int32_t> bauds;
  int stops = 0;
};

class Handler : public ::testing::Test {
 protected:
  // Puts all the records in one datagram; two calls make two datagrams that the next Pass() still
  // encodes together.
  void Send(const std::vector<UnitCommandRecord>& records) {
    const Bytes d = Datagram(records);
    handler.HandleDatagram(d, "127.0.0.1");
  }
  // Runs one encoding pass and returns what it wrote.
  std::string Pass() {
    // Without this the returned text would also hold the packets of earlier passes.
    out.Clear();
    handler.EncodingPass();
    return Hex(Bytes(out.Bytes().begin(), out.Bytes().end()));
  }

  // The handler is constructed with the buffer and the sink, so both must stay declared before it.
  OutputBuffer out;
  RecordingSink sink;
  UnitCommandHandler handler{out, sink};
};

TEST_F(Handler, TakesWholeRecordsOnly) {
  // A record is 28 bytes: 1373 is 49 records and one byte over, 83 is two records and 27 bytes
  // over.
  const struct {
    size_t bytes;
    size_t records;
  } cases[] = {{1373, 49}, {28, 1}, {27, 0}, {0, 0}, {83, 2}};
  for (const auto& c : cases) {
    Bytes d;
    for (size_t i = 0; i < c.bytes / 28; ++i) {
      // Mask commands are used because each keeps its own queue entry; the modulo keeps the units
      // within 1 to 240.
      const auto b = Rec(static_cast<int>(i % 240) + 1, 1, kMaskSetI, 1, 1).ToBytes();
      d.insert(d.end(), b.begin(), b.end());
    }
    d.resize(c.bytes, 0x7F);  // trailing junk that is no record
    handler.HandleDatagram(d, "127.0.0.1");
    EXPECT_EQ(handler.command_queue().size(), c.records) << c.bytes;
    // Empties the queue, so the next case counts from zero.
    Pass();
  }
}

TEST_F(Handler, QueueHoldsAtMost2300CommandsPerPass) {
  // 2339 records of 28 bytes are 65492 bytes, the most whole records that fit the 65507-byte
  // payload of a UDP datagram over IPv4. The last 39 find the queue full.
  std::vector<UnitCommandRecord> many(2339, Rec(1, 1, kMaskSetI, 1, 1));
  Send(many);
  EXPECT_EQ(handler.command_queue().size(), UnitCommandHandler::kQueueSize);
}

TEST_F(Handler, SingleCircuitCommandsWithTheSameCommandShareOnePacket) {
  // Circuits 1, 2 and 9 give mask 0x0103, sent low byte first as 03 01. In the second send circuit
  // 2 has another intensity and needs its own packet; its mask fits the low byte, so command 33
  // carries one mask byte where 13 carries two.
  Send({Rec(7, 1, kSetI, 240, 240), Rec(7, 2, kSetI, 240, 240), Rec(7, 9, kSetI, 240, 240)});
  EXPECT_EQ(Pass(), "00 07 13 F0 03 01 00");
  Send({Rec(7, 1, kSetI, 240, 240), Rec(7, 2, kSetI, 1, 1), Rec(7, 9, kSetI, 240, 240)});
  EXPECT_EQ(Pass(), "00 07 13 F0 01 01 00 00 07 33 01 02 00");
  // Nothing is left over for the next pass.
  EXPECT_EQ(Pass(), "");
}

TEST_F(Handler, LatestSingleCircuitCommandOfAPassWins) {
  // Only 50 (hex 32) is sent, on mask 08 for circuit 4, although the two commands came in separate
  // datagrams.
  Send({Rec(3, 4, kSetI, 100, 100)});
  Send({Rec(3, 4, kSetI, 50, 50)});
  EXPECT_EQ(Pass(), "00 03 33 32 08 00");
}

TEST_F(Handler, MaskCommandsGoFirstInArrivalOrderThenMergedUnitsAscending) {
  // Units 5 and 6 come as masks and keep their arrival order. Units 9 and 2 come as circuit
  // numbers, so they follow, sorted by unit, though 9 arrived first.
  Send({Rec(9, 1, kSetI, 10, 10), Rec(5, 0x0003, 0x111, 1, 1), Rec(2, 1, kSetI, 20, 20),
        Rec(6, 0x0001, kMaskSetI, 30, 30)});
  EXPECT_EQ(Pass(),
            "00 05 33 01 03 00 "
            "00 06 33 1E 01 00 "
            "00 02 33 14 01 00 "
            "00 09 33 0A 01 00");
}

// Unit -1 turns into 255, and a circuit number becomes a mask bit counted modulo 16: 17 wraps to
// bit 0, and 0 wraps back to bit 15, the same as circuit 16.
TEST_F(Handler, AllUnitsRecordsBecomeUnit255WithAMask) {
  const struct {
    int circuit;
    int32_t flags;
    int16_t queued_circuit;
  } cases[] = {
      {16, kSetI, static_cast<int16_t>(0x8000)},
      {0, kSetI, static_cast<int16_t>(0x8000)},
      {17, kSetI, 0x0001},
      {0x0300, kMaskSetI, 0x0300},  // already a mask: kept as it is
  };
  for (const auto& c : cases) {
    Send({Rec(-1, c.circuit, c.flags, 1, 1)});
    ASSERT_EQ(handler.command_queue().size(), 1u) << c.circuit;
    EXPECT_EQ(handler.command_queue()[0].Unit, 255) << c.circuit;
    EXPECT_EQ(handler.command_queue()[0].Circuit, c.queued_circuit) << c.circuit;
    Pass();
  }
  // Mask 0x8000 has bits in the high byte alone, so command 23 sends just that byte, 80.
  Send({Rec(-1, 16, kSetI, 1, 1)});
  EXPECT_EQ(Pass(), "00 FF 23 01 80 00");
}

TEST_F(Handler, OutOfTableSingleCircuitCommandsAreDropped) {
  // Each record breaks one limit: units run from 1 to 240 and circuits from 1 to 16. Circuits 0
  // and 17 wrap only for unit -1, and -2 is not another way to say all units.
  Send({Rec(241, 1, kSetI, 1, 1), Rec(0, 1, kSetI, 1, 1), Rec(5, 0, kSetI, 1, 1),
        Rec(5, 17, kSetI, 1, 1), Rec(-2, 1, kSetI, 1, 1)});
  EXPECT_TRUE(handler.command_queue().empty());
  EXPECT_EQ(Pass(), "");
}

TEST_F(Handler, ColourCommandSplitsIntoComponentsAfterThePassOtherPackets) {
  // Red full on unit 10 circuit 1 with the default map, then a plain set on unit 20.
  Send({Rec(10, 0x0001, 0x121, 0x0000FF, 0x0000FF), Rec(20, 0x0001, kMaskSetI, 1, 1)});
  EXPECT_EQ(Pass(),
            "00 14 33 01 01 00 "   // unit 20 first
            "00 0A 33 01 01 00 "   // red 255 -> intensity 1 on (10, 1)
            "00 0B 33 F0 01 00 "   // green 0 -> 240 on (11, 1)
            "00 0C 33 F0 01 00");  // blue 0 -> 240 on (12, 1)
}

TEST_F(Handler, ColourComponentsOfSeveralCircuitsMerge) {
  // Both circuits share each component's value, so every component unit gets one packet with mask
  // 03.
  Send({Rec(10, 0x0003, 0x121, 0x00FF00, 0x00FF00)});
  EXPECT_EQ(Pass(), "00 0A 33 F0 03 00 00 0B 33 01 03 00 00 0C 33 F0 03 00");
}

TEST_F(Handler, DefaultMapWrapsGreenToUnit1AndBlueToUnit2) {
  // Green sits one unit above red and blue two above. Blue of 239 would be 241, past the last
  // unit, and lands on 2 as it does for 240.
  const RgbMap& map = handler.rgb_map();
  const auto e239 = map.At(239, 1);
  EXPECT_EQ((std::array{e239.red_unit, e239.green_unit, e239.blue_unit}),
            (std::array{239, 240, 2}));
  const auto e240 = map.At(240, 5);
  EXPECT_EQ((std::array{e240.red_unit, e240.green_unit, e240.blue_unit, e240.blue_circuit}),
            (std::array{240, 1, 2, 5}));
  // Unit 0 and circuit 0 are outside the map; At() answers with red unit 0.
  EXPECT_EQ(map.At(0, 3).red_unit, 0);
  EXPECT_EQ(map.At(5, 0).red_unit, 0);
}

TEST_F(Handler, RgbMapRecordsMoveComponentsAndTheResetRestoresTheDefault) {
  // Green to unit 30 circuit 2, blue to unit 40 circuit 3.
  Send({Rec(10, 1, UDP_CMD_SET_RGB_MAP, 30 | (40 << 16), 2 | (3 << 16))});
  Send({Rec(10, 0x0001, 0x121, 0x0000FF, 0x0000FF)});
  EXPECT_EQ(Pass(), "00 0A 33 01 01 00 00 1E 33 F0 02 00 00 28 33 F0 04 00");
  // Unit -1 with circuit -1 resets the map instead of setting an entry.
  Send({Rec(-1, -1, UDP_CMD_SET_RGB_MAP)});
  Send({Rec(10, 0x0001, 0x121, 0x0000FF, 0x0000FF)});
  EXPECT_EQ(Pass(), "00 0A 33 01 01 00 00 0B 33 F0 01 00 00 0C 33 F0 01 00");
}

TEST_F(Handler, MapEntryOutsideTheTablesStopsTheSplitKeepingEarlierComponents) {
  // Green unit 250 does not exist: red is kept, green and blue are dropped.
  Send({Rec(10, 1, UDP_CMD_SET_RGB_MAP, 250, 1)});
  Send({Rec(10, 0x0001, 0x121, 0x0000FF, 0x0000FF)});
  EXPECT_EQ(Pass(), "00 0A 33 01 01 00");
}

// The offs a stopping server sends: one per unit a command reached, colour components included,
// none for a unit only set up; queued commands are not touched.
TEST(HandlerAllOff, GoesToEveryUnitACommandReached) {
  const int32_t rgb_level = UNIT_FLAG_LEVEL | UNIT_FLAG_RGB;
  const struct {
    const char* name;
    std::vector<UnitCommandRecord> records;
    // Each off packet sets intensity F0 (240) on mask FF FF, all 16 circuits, even if a command
    // reached just one. A unit last set to 240 still counts as reached.
    std::string offs;
  } cases[] = {
      {"nothing sent", {}, ""},
      {"only set up", {Rec(7, 0, UDP_CMD_SET_UNIT_TYPE, 1)}, ""},
      {"units in ascending order",
       {Rec(3, 2, kSetI, 1, 1), Rec(1, 0x00F0, kMaskSetI, 240, 240)},
       "00 01 13 F0 FF FF 00 00 03 13 F0 FF FF 00"},
      {"every unit", {Rec(-1, 4, kSetI, 1, 1)}, "00 FF 13 F0 FF FF 00"},
      {"a colour fade reaches its component units",
       {Rec(5, 1, UDP_CMD_SET_RGB_MAP, 6 | (7 << 16), 2 | (3 << 16)),
        Rec(5, 0, UDP_CMD_SET_UNIT_TYPE, 4), Rec(5, 1, rgb_level, 0x0000FF, 0xFF0000, 44100)},
       "00 05 13 F0 FF FF 00 00 06 13 F0 FF FF 00 00 07 13 F0 FF FF 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputBuffer out;
    RecordingSink sink;
    // Reached units are remembered after the pass that encoded them, so each case needs a handler
    // of its own.
    UnitCommandHandler handler(out, sink);
    handler.HandleDatagram(Datagram(c.records), "127.0.0.1");
    handler.EncodingPass();
    out.Clear();
    // Arrived after the last pass: stays queued, reaches no unit.
    handler.HandleDatagram(Datagram({Rec(9, 1, kSetI, 1, 1)}), "127.0.0.1");
    handler.EncodeAllOff();
    EXPECT_EQ(Hex(Bytes(out.Bytes().begin(), out.Bytes().end())), c.offs);
  }
}

TEST_F(Handler, UnitTypeRecordsChooseTheEncoder) {
  // Type 4 also marks the units holding the other colour components: 11 and 12 for unit 10, and
  // 240 for 239. The record for unit 241 is outside the table and changes nothing.
  Send({Rec(10, 0, UDP_CMD_SET_UNIT_TYPE, 4), Rec(239, 0, UDP_CMD_SET_UNIT_TYPE, 4),
        Rec(241, 0, UDP_CMD_SET_UNIT_TYPE, 1), Rec(20, 0, UDP_CMD_SET_UNIT_TYPE, 2)});
  for (const int u : {10, 11, 12, 239, 240}) EXPECT_EQ(handler.UnitType(u), 4) << u;
  EXPECT_EQ(handler.UnitType(13), 0);
  EXPECT_EQ(handler.UnitType(20), 2);

  // A steady colour on a type-4 unit is one colour packet.
  Send({Rec(10, 0x0001, UNIT_FLAG_RGB | UNIT_FLAG_LEVEL | UNIT_FLAG_MASK, 0x0000FF, 0x0000FF)});
  EXPECT_EQ(Pass(), "00 0A 75 FF 01 01 01 00");
  // A colour fade is split and its components go to the type-1 encoder as level fades.
  Send({Rec(10, 0x0001, UNIT_FLAG_RGB | UNIT_FLAG_LEVEL | UNIT_FLAG_MASK, 0, 0x0000FF, 88200)});
  EXPECT_EQ(Pass(), "00 0A 34 F0 01 01 FA 01 00 00 0B 33 F0 01 00 00 0C 33 F0 01 00");
  // A type-2 unit gets the type-2 forms.
  Send({Rec(20, 10, UNIT_FLAG_SHIMMER | UNIT_FLAG_INTENSITY, 200, 1, 44100)});
  EXPECT_EQ(Pass(), "00 14 27 58 02 04 C8 01 03 F4 00");
  // A type with none of the encoder bits produces nothing.
  Send({Rec(30, 0, UDP_CMD_SET_UNIT_TYPE, 8), Rec(30, 1, kSetI, 1, 1)});
  EXPECT_EQ(Pass(), "");
}

TEST_F(Handler, ControlRecordsReachTheServer) {
  // A stop record's first value names the address it is meant for; 0 matches whatever the local
  // address is.
  handler.SetLocalAddress(0x7F000001);
  Send({Rec(0, 0, UDP_CMD_STOP, 0x0A000002)});  // another machine's address
  EXPECT_EQ(sink.stops, 0);
  Send({Rec(0, 0, UDP_CMD_STOP, 0x7F000001)});
  Send({Rec(0, 0, UDP_CMD_STOP, 0)});
  EXPECT_EQ(sink.stops, 2);

  // The last two records, an unknown control command and one with no flags, must not reach the
  // sink.
  Send({Rec(0, 0, UDP_CMD_SET_BAUD, 57600), Rec(0, 0, UDP_CMD_IDENTIFY, 0x7F000001, 9000),
        Rec(0, 0, static_cast<int32_t>(0x80000006u), 1, 2), Rec(0, 0, 0, 1, 2)});
  EXPECT_EQ(sink.bauds, std::vector<int32_t>{57600});
  ASSERT_EQ(sink.identify.size(), 1u);
  EXPECT_EQ(sink.identify[0].address, 0x7F000001);
  EXPECT_EQ(sink.identify[0].port, 9000);
  EXPECT_EQ(sink.identify[0].sender, "127.0.0.1");
}

TEST_F(Handler, RecordsAfterAStopInTheSameDatagramStillCount) {
  // A stop does not end the walk through the datagram, so the unit type after it is still stored.
  Send({Rec(0, 0, UDP_CMD_STOP, 0), Rec(12, 0, UDP_CMD_SET_UNIT_TYPE, 1)});
  EXPECT_EQ(sink.stops, 1);
  EXPECT_EQ(handler.UnitType(12), 1);
}

}  // namespace
