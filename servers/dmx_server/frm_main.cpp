#include "servers/dmx_server/frm_main.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/process/process.h"

namespace velkin::dmx_server {
namespace {

// Break, mark-after-break and 513 bytes of 11 bits at 250000 baud take about 22.8 ms on the line.
constexpr std::chrono::milliseconds kLeastFrameGap{24};

}  // namespace

frmMain::frmMain(std::string command_line, ftdi::AdapterBackend& backend,
                 timing::MonotonicClock& clock, std::ostream& report)
    : command_line_(std::move(command_line)),
      clock_(clock),
      report_(report),
      open_dmx_(backend, clock),
      pacer_(kFramePeriod, kLeastFrameGap) {
  // The start runs on the first pass of the event loop, not a second later: a second instance
  // must leave at once, and a player waiting for a fresh server must not lose a second.
  tmrGoDMX.setInterval(0);
  tmrGoDMX.setSingleShot(true);
  QObject::connect(&tmrGoDMX, &QTimer::timeout, [this] { tmrGoDMX_Timer(); });
  tmrDMXFrame.setSingleShot(true);
  tmrDMXFrame.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tmrDMXFrame, &QTimer::timeout, [this] { tmrDMXFrame_Timer(); });
}

frmMain::~frmMain() {
  tmrGoDMX.stop();
  tmrDMXFrame.stop();
  open_dmx_.CloseAdapter();
}

void frmMain::Show() { tmrGoDMX.start(); }

void frmMain::tmrGoDMX_Timer() {
  tmrGoDMX.stop();
  try {
    StartServer();
  } catch (const VelkinError& e) {
    report_ << "Velkin DMX Hack: " << e.description() << "; the server ends." << std::endl;
    ShutDown(kExitPortBusy);
  }
}

void frmMain::StartServer() {
  std::error_code ec;
  std::filesystem::current_path(app::ProgramFolder(), ec);

  Server = std::make_unique<transport::UniSock>();
  Server->SetProtocol(transport::kProtocolUdp);
  Server->SetLocalPort(kDmxPort);
  std::string local_ip;
  if (!Server->Bind(0, local_ip)) {
    // Another instance holds the port; it owns the adapter too, so leave before touching it.
    report_ << "Velkin DMX Hack: UDP port " << kDmxPort
            << " is in use (another DMX server is running); the server ends." << std::endl;
    ShutDown(kExitPortBusy);
    return;
  }
  Server->events.DataArrival.Connect(
      [this](int32_t bytes_total) { Server_DataArrival(bytes_total); });

  if (!open_dmx_.FindAdapter(command_line_) || open_dmx_.OpenDmxAdapter() != ftdi::Status::kOk) {
    // A server without its adapter would leave the universe dark while its player believed it
    // served: it says why and ends, so the player can say so and try again. The port goes
    // first: a player that finds it still held on hearing this takes it for another server.
    const std::string why = open_dmx_.WhyNotOpen();
    Server->CloseSocket();
    report_ << "Velkin DMX Hack: " << why << "; the server ends." << std::endl;
    process::AnnounceFailure(why);
    ShutDown(kExitNoAdapter);
    return;
  }
  pacer_.Start(clock_.Now());
  ArmFrameTimer();
  // Listening now: a player that started us may send its first frames.
  process::AnnounceReady();
}

void frmMain::ArmFrameTimer() {
  tmrDMXFrame.start(static_cast<int>(pacer_.TimerWait(clock_.Now()).count()));
}

void frmMain::tmrDMXFrame_Timer() {
  if (stop_) return;
  clock_.SleepUntil(pacer_.due());
  const auto started = clock_.Now();
  open_dmx_.SetFrame(slots_);
  if (open_dmx_.SendFrame() == OpenDMX::FrameResult::kGone) {
    report_ << "Velkin DMX Hack: the adapter " << Quoted()
            << " stopped answering (unplugged?); the server ends." << std::endl;
    ShutDown(kExitAdapterGone);
    return;
  }
  pacer_.Advance(started);
  ArmFrameTimer();
}

void frmMain::Server_DataArrival(int32_t bytes_total) {
  if (stop_) return;
  if (bytes_total == kStopDatagramBytes) {
    ShutDown(kExitStopped);
    return;
  }
  transport::SockValue data;
  int32_t type = transport::vt::kByteArray;
  if (!Server->GetData(data, type) || data.type() != transport::vt::kByteArray) return;
  // Byte 0 carries the sender's start code; only slots 1..512 are taken, a short frame padded.
  const auto& bytes = data.raw();
  const size_t n = std::min(bytes.size(), slots_.size() + 1);
  std::fill(slots_.begin(), slots_.end(), uint8_t{0});
  if (n > 1)
    std::copy(bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(n), slots_.begin());
}

void frmMain::ShutDown(int exit_code) {
  if (stop_) return;
  stop_ = true;
  tmrGoDMX.stop();
  tmrDMXFrame.stop();
  open_dmx_.CloseAdapter();
  // Closed, not destroyed: this may run inside the socket's own event.
  if (Server) Server->CloseSocket();
  Ended.Raise(exit_code);
}

std::string frmMain::Quoted() const {
  std::string out = "\"";
  for (const char c : command_line_) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
  }
  return out + "\"";
}

}  // namespace velkin::dmx_server
