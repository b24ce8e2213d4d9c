// The serial-network server must never be the bottleneck: a 115200-baud line carries about
// 11 KB/s, so each 49-record datagram of a playback frame should take the server well under
// 50 us to read, merge, encode and flush.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "platform/timing/monotonic_clock.h"
#include "servers/lor_server/protocol.h"
#include "servers/lor_server/unit_command_handler.h"

namespace {

using namespace modPlayback;
using velkin::lor_server::OutputBuffer;
using velkin::lor_server::UnitCommandHandler;

// Measures the server's work at two depths, with no serial hardware involved. RunHandler passes a
// prepared datagram straight to UnitCommandHandler, runs the encoding pass and empties the output
// buffer on every iteration. BM_ServerLoopPlayback runs Protocol::Main instead, with NullBackend
// supplying an adapter that accepts every write at once and FeedingClock replacing real time.
// There the clock drives the benchmark: each sleep the server asks for counts one iteration and
// sends the next datagram, until the iterations run out and the clock requests a stop.
constexpr int kRecords = 49;

std::vector<uint8_t> Datagram(const std::vector<UnitCommandRecord>& records) {
  std::vector<uint8_t> d;
  for (const auto& r : records) {
    const auto b = r.ToBytes();
    d.insert(d.end(), b.begin(), b.end());
  }
  // One zero byte follows the last record, so even an empty list gives a datagram of one byte.
  d.push_back(0);
  return d;
}

UnitCommandRecord Rec(int unit, int circuit, int32_t flags, int32_t v1, int32_t v2, int32_t dur) {
  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(unit);
  // A mask for the sixteenth circuit, 0x8000, does not fit a positive int16_t; the cast turns it
  // into -32768 with the same 16 bits.
  r.Circuit = static_cast<int16_t>(circuit);
  r.Flags = flags;
  r.Value1 = v1;
  r.Value2 = v2;
  r.Duration = dur;
  return r;
}

// What a player sends during a show: one mask command per unit and command, mostly fades.
std::vector<uint8_t> PlaybackDatagram() {
  std::vector<UnitCommandRecord> recs;
  for (int i = 0; i < kRecords; ++i) {
    const int32_t flags =
        UNIT_FLAG_MASK | UNIT_FLAG_INTENSITY | (i % 5 == 0 ? UNIT_FLAG_TWINKLE : UNIT_FLAG_LEVEL);
    // Units wrap after 30, so units 1 to 19 get two records each. For i = 0 and i = 30 both name
    // unit 1 with mask 0x00FF and twinkle, and differ only in the second value (1 and 31) and the
    // duration (4410 and 136710).
    recs.push_back(
        Rec(i % 30 + 1, (i % 3 == 0) ? 0x00FF : 0x0F0F, flags, 240, 1 + i, 4410 * (i + 1)));
  }
  return Datagram(recs);
}

// Single-circuit commands that the server merges per unit.
std::vector<uint8_t> SingleCircuitDatagram() {
  std::vector<UnitCommandRecord> recs;
  for (int i = 0; i < kRecords; ++i) {
    // Units 1 to 3 get all 16 circuits and i = 48 falls alone on unit 4, circuit 1. Odd circuits
    // get 240 and even ones 1, so a full unit holds two groups of eight equal commands.
    recs.push_back(Rec(i / 16 + 1, i % 16 + 1, UNIT_FLAG_LEVEL | UNIT_FLAG_INTENSITY,
                       i % 2 ? 1 : 240, i % 2 ? 1 : 240, 0));
  }
  return Datagram(recs);
}

// Colour fades on RGB units: every command splits into three component fades.
std::vector<uint8_t> ColourDatagram() {
  std::vector<UnitCommandRecord> recs;
  for (int i = 0; i < kRecords; ++i) {
    // Records 16 apart hit the same unit and circuit with another colour, since 16 % 7 shifts the
    // factor. The largest product, 0x102030 * 7 = 0x70E150, still fits in 24 bits.
    recs.push_back(Rec((i % 16) * 3 + 1, 1 << (i % 16),
                       UNIT_FLAG_MASK | UNIT_FLAG_RGB | UNIT_FLAG_LEVEL, 0x000000,
                       0x102030 * (i % 7 + 1), 8820));
  }
  return Datagram(recs);
}

struct NullSink : velkin::lor_server::ControlSink {
  void Identify(int32_t, int32_t, const std::string&) override {}
  void SetBaud(int32_t) override {}
  void Stop() override {}
};

void RunHandler(benchmark::State& state, const std::vector<uint8_t>& datagram, bool rgb_units) {
  OutputBuffer out;
  NullSink sink;
  UnitCommandHandler handler(out, sink);
  if (rgb_units) {
    // Sets the type of units 1, 4, ... 46, exactly those ColourDatagram addresses, before timing
    // starts.
    for (int u = 1; u <= 48; u += 3) {
      const auto d = Datagram({Rec(u, 0, UDP_CMD_SET_UNIT_TYPE, 4, 0, 0)});
      handler.HandleDatagram(d, "127.0.0.1");
    }
  }
  size_t bytes = 0;
  for (auto _ : state) {
    handler.HandleDatagram(datagram, "127.0.0.1");
    handler.EncodingPass();
    // Read before Clear, so each iteration adds only its own bytes to the total.
    bytes += out.Length();
    benchmark::DoNotOptimize(out.Bytes().data());
    out.Clear();
  }
  state.counters["packet_bytes_per_datagram"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_HandlerPlayback(benchmark::State& s) { RunHandler(s, PlaybackDatagram(), false); }
void BM_HandlerSingleCircuit(benchmark::State& s) { RunHandler(s, SingleCircuitDatagram(), false); }
void BM_HandlerColour(benchmark::State& s) { RunHandler(s, ColourDatagram(), true); }
BENCHMARK(BM_HandlerPlayback);
BENCHMARK(BM_HandlerSingleCircuit);
BENCHMARK(BM_HandlerColour);

// The whole server loop: each pass takes one loopback datagram through the socket, encodes it
// and writes it to an adapter that discards the bytes.
class NullAdapter : public velkin::ftdi::Adapter {
 public:
  using Status = velkin::ftdi::Status;
  Status SetBaudRate(uint32_t) override { return Status::kOk; }
  Status SetDivisor(uint16_t) override { return Status::kOk; }
  Status SetDataCharacteristics(uint8_t, uint8_t, uint8_t) override { return Status::kOk; }
  Status SetFlowControl(uint16_t, uint8_t, uint8_t) override { return Status::kOk; }
  Status SetDtr(bool) override { return Status::kOk; }
  Status SetRts(bool) override { return Status::kOk; }
  Status SetTimeouts(uint32_t, uint32_t) override { return Status::kOk; }
  Status Purge(uint32_t) override { return Status::kOk; }
  Status ResetDevice() override { return Status::kOk; }
  Status SetBreakOn() override { return Status::kOk; }
  Status SetBreakOff() override { return Status::kOk; }
  Status Write(std::span<const uint8_t> b, uint32_t* written) override {
    // Reporting the full size tells the caller that nothing is left to resend.
    if (written) *written = static_cast<uint32_t>(b.size());
    return Status::kOk;
  }
  Status Close() override { return Status::kOk; }
  int32_t HandleNumber() const override { return 1; }
};

class NullBackend : public velkin::ftdi::AdapterBackend {
 public:
  velkin::ftdi::Status List(std::vector<velkin::ftdi::AdapterInfo>* out) override {
    *out = {{"BENCH001", "Kestro bench"}};
    return velkin::ftdi::Status::kOk;
  }
  velkin::ftdi::Status Open(const std::string&,
                            std::unique_ptr<velkin::ftdi::Adapter>* out) override {
    *out = std::make_unique<NullAdapter>();
    return velkin::ftdi::Status::kOk;
  }
};

// Every sleep moves time on by a flush interval and hands the server the next datagram.
class FeedingClock : public velkin::timing::MonotonicClock {
 public:
  // The state and the datagram are held by reference, so both must outlive the clock.
  FeedingClock(benchmark::State& state, const std::vector<uint8_t>& datagram)
      : state_(state), datagram_(datagram) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(5536);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~FeedingClock() override { close(fd_); }
  // The server needs the clock in its environment before it can be built, so this is filled in
  // afterwards. It must be set before Main runs, because SleepUntilNs uses it to stop the server.
  velkin::lor_server::Protocol* server = nullptr;
  int64_t NowNs() const override { return now_ns_; }
  void SleepUntilNs(int64_t) override {
    // The requested wake time is ignored and the call returns without waiting: ten sleeps put the
    // clock at 70 ms, however little real time has passed.
    now_ns_ += 7'000'000;
    // The first call starts the benchmark's timer, so whatever the server does before its first
    // sleep is not timed. From then on an iteration spans one sleep to the next. Once this returns
    // false no further datagram is sent.
    if (!state_.KeepRunning()) {
      server->RequestStop();
      return;
    }
    sendto(fd_, datagram_.data(), datagram_.size(), 0, reinterpret_cast<sockaddr*>(&to_),
           sizeof to_);
  }

 private:
  benchmark::State& state_;
  const std::vector<uint8_t>& datagram_;
  int fd_;
  sockaddr_in to_{};
  int64_t now_ns_ = 0;
};

void BM_ServerLoopPlayback(benchmark::State& state) {
  const auto datagram = PlaybackDatagram();
  NullBackend backend;
  FeedingClock clock(state, datagram);
  velkin::lor_server::Protocol::Environment env;
  env.backend = &backend;
  env.clock = &clock;
  env.folder = getenv("VELKIN_HOME");
  env.pump = [] { QCoreApplication::processEvents(); };
  velkin::lor_server::Protocol server(env);
  clock.server = &server;
  // Runs the loop on this thread; the adapter name must match the serial that NullBackend lists.
  if (server.Main({"-adapter", "BENCH001", "-network", "31"}) != 0) {
    state.SkipWithError("UDP port 5536 is in use");
  }
}
// Judges the loop by wall-clock time, so time spent waiting on the socket counts as well as CPU
// time.
BENCHMARK(BM_ServerLoopPlayback)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char home[] = "/tmp/velkin-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  // Set before any benchmark runs, since BM_ServerLoopPlayback reads it back as the server's
  // folder.
  setenv("VELKIN_HOME", home, 1);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
