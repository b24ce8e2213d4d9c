#include "servers/lor_server/protocol.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "platform/process/process.h"
#include "servers/lor_server/command_line.h"
#include "servers/lor_server/ending_mark.h"
#include "servers/lor_server/ip_text.h"
#include "servers/lor_server/log_text.h"
#include "transport/uni_sock.h"

#ifndef VELKIN_VERSION_TEXT
#define VELKIN_VERSION_TEXT "0.0.0"
#endif

namespace velkin::lor_server {
namespace {

// Driver answers that mean the adapter is gone; the libusb "no device" answer included.
bool IsAdapterGone(ftdi::Status s) {
  return s == ftdi::Status::kInvalidHandle || s == ftdi::Status::kIoError ||
         s == ftdi::Status::kDeviceNotFound;
}

// The driver fills a 256-character blank area and ends the text with a NUL.
std::string RawBuffer(const std::string& text) {
  std::string raw = text.substr(0, 255);
  raw.push_back('\0');
  raw.resize(256, ' ');
  return raw;
}

std::string TrimBuffer(const std::string& raw) {
  std::string s;
  for (const char c : raw) {
    if (c != '\0') s.push_back(c);
  }
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

Protocol::Protocol(Environment env)
    : env_(std::move(env)),
      log_(env_.folder / "adapters_log.txt", kProgramName, env_.timestamp),
      db_(env_.folder / "adapters.dat",
          [this] { Log(log_text::DatabaseMissing((env_.folder / "adapters.dat").string())); }),
      encoder_(output_, nullptr),
      handler_(output_, *this) {}

Protocol::~Protocol() = default;

int Protocol::Main(const std::vector<std::string>& args) {
  bool loop_ran = false;
  try {
    const CommandLine cl = ParseCommandLine(args, [this](const std::string& serial_so_far) {
      Log(log_text::DebugMode(serial_so_far));
    });
    adapter_serial_ = cl.adapter_serial;
    network_ = cl.network;
    baud_rate_ = cl.baud;
    debug_ = cl.debug;
    if (!cl.error.empty()) {
      std::cerr << kProgramName << ": " << cl.error << std::endl;
      throw std::runtime_error(cl.error);
    }
    if (baud_rate_ == 0) baud_rate_ = kDefaultBaud;
    if (!OpenAdapter()) {
      const std::string why = WhyNotOpened();
      process::AnnounceFailure(why);
      std::cerr << kProgramName << ": " << why << " (see adapters_log.txt)" << std::endl;
    } else {
      server_ = std::make_unique<transport::UniSock>();
      handler_.SetLocalAddress(IpToLong(server_->LocalIP()));
      server_->SetProtocol(transport::kProtocolUdp);
      server_->SetLocalPort(kFirstPort + network_);  // throws for a port that cannot exist
      server_->events.DataArrival.Connect([this](int32_t n) { OnDataArrival(n); });
      std::string any_address;
      if (server_->Bind(0, any_address)) {
        if (owns_row_) db_.SetAdapterStatus(adapter_serial_, 3);
        Log(log_text::Started(adapter_serial_));
        // The player that started us waits for this before it sends the unit set-up.
        process::AnnounceReady();
        loop_ran = true;
        MainLoop();
      } else {
        process::AnnounceFailure("UDP port " + std::to_string(kFirstPort + network_) +
                                 " is held by another program");
        std::cerr << kProgramName << ": UDP port " << kFirstPort + network_
                  << " is in use (is a server for network " << network_ << " running?)"
                  << std::endl;
      }
    }
  } catch (const std::exception&) {
    // A failed start goes straight to the shutdown.
  }
  Shutdown();
  if (!loop_ran) return 1;
  return went_dark_ ? process::kDarkStopExit : 0;
}

bool Protocol::IsAcceptableAdapter(const std::string& description) {
  if (description.find("Kestro") != std::string::npos) return true;
  return db_.IsKestroProvider(description);
}

bool Protocol::OpenAdapter() {
  adapter_index_ = -1;
  adapter_listed_ = false;
  listing_.clear();
  listed_description_.clear();
  open_status_ = ftdi::Status::kDeviceNotFound;
  Log(log_text::Checking(adapter_serial_));
  try {
    std::vector<ftdi::AdapterInfo> adapters;
    Debug(log_text::ListDevicesCall());
    const ftdi::Status listed = env_.backend->List(&adapters);
    const auto count = static_cast<int32_t>(adapters.size());
    if (listed == ftdi::Status::kOk) {
      Debug(log_text::ListDevicesOk());
      Debug(log_text::DeviceCount(count));
    }
    adapter_description_.clear();
    for (int32_t i = 0; listed == ftdi::Status::kOk && i < count; ++i) {
      Debug(log_text::Scanning(i, count, adapter_serial_));
      Debug(log_text::ReadDescription(i));
      const std::string raw_description = RawBuffer(adapters[i].description);
      Debug(log_text::RawDescription(raw_description.substr(0, 40)));
      Debug(log_text::TrimmingDescription());
      const std::string description = TrimBuffer(raw_description);
      Debug(log_text::TrimmedDescription(description));
      Debug(log_text::CheckingAcceptable());
      if (!adapter_listed_ && TrimBuffer(RawBuffer(adapters[i].serial)) == adapter_serial_) {
        adapter_listed_ = true;
        listed_description_ = description;
      }
      if (!IsAcceptableAdapter(description)) {
        Debug(description.empty() ? log_text::EmptyDescription() : log_text::NotAcceptable());
        Debug(log_text::NextDevice());
        continue;
      }
      Debug(log_text::Acceptable());
      Debug(log_text::ReadSerial(i));
      const std::string raw_serial = RawBuffer(adapters[i].serial);
      Debug(log_text::RawSerial(raw_serial.substr(0, 40)));
      Debug(log_text::TrimmingSerial());
      const std::string serial = TrimBuffer(raw_serial);
      Debug(log_text::TrimmedSerial(serial));
      Debug(log_text::CompareSerial(serial, adapter_serial_));
      if (serial == adapter_serial_) {
        Debug(log_text::Found());
        Debug(log_text::Taken(description, i));
        adapter_description_ = description;
        adapter_index_ = i;
        break;
      }
      Debug(log_text::NotThisOne());
      Debug(log_text::NextDevice());
    }
    listing_ = std::move(adapters);
  } catch (const std::exception&) {
    Log(log_text::ConfigurationError());
  }
  Log(log_text::ScanResult(adapter_serial_, adapter_description_, adapter_index_));
  if (adapter_index_ == -1) return false;

  std::unique_ptr<ftdi::Adapter> opened;
  open_status_ = env_.backend->Open(adapter_serial_, &opened);
  // This network's server that is ending (its port already free, so a player may have started
  // this one) frees the adapter in a moment: wait for it rather than leave the network unserved.
  // A holder that is not ending is another program's, or a running server: refused at once.
  const int64_t give_up = env_.clock->NowMs() + kEndingWaitMs;
  while (open_status_ == ftdi::Status::kDeviceNotOpened && env_.clock->NowMs() < give_up) {
    // Looked at before the next try: the mark goes only after the adapter closed.
    if (!EndingMark(env_.folder, network_).HeldElsewhere()) {
      open_status_ = env_.backend->Open(adapter_serial_, &opened);
      break;
    }
    env_.clock->SleepMs(1);
    open_status_ = env_.backend->Open(adapter_serial_, &opened);
  }
  if (open_status_ == ftdi::Status::kOk && !opened) open_status_ = ftdi::Status::kDeviceNotOpened;
  if (open_status_ != ftdi::Status::kOk) return false;
  adapter_ = std::move(opened);
  owns_row_ = true;
  bool result = false;
  try {
    Log(log_text::SettingBaud(baud_rate_));
    adapter_->SetBaudRate(static_cast<uint32_t>(baud_rate_));
    Log(log_text::SettingData());
    adapter_->SetDataCharacteristics(ftdi::kBits8, ftdi::kStopBits1, ftdi::kParityNone);
    adapter_->SetFlowControl(ftdi::kFlowNone, 0, 0);
    Log(log_text::SettingDtr());
    adapter_->SetDtr(false);
    Log(log_text::LowLatency());
    // The libftdi back end keeps its own longer write time-out: a 1 ms USB time-out would fail
    // writes instead of shortening them.
    adapter_->SetTimeouts(1, 1);
    result = true;
    Log(log_text::StoringHandle());
    db_.SetAdapterHandle(adapter_serial_, adapter_->HandleNumber());
  } catch (const std::exception&) {
    Log(log_text::ConfigurationError());
  }
  return result;
}

std::string Protocol::WhyNotOpened() const {
  if (adapter_listed_ && adapter_index_ == -1) {
    return "adapter " + adapter_serial_ + " is not an adapter of an accepted kind ('" +
           listed_description_ + "')";
  }
  return ftdi::WhyNotOpened(adapter_serial_, listing_, open_status_);
}

void Protocol::CloseAdapter() {
  if (adapter_) adapter_->Close();
  adapter_.reset();
}

void Protocol::MainLoop() {
  for (int i = 0; i < 4; ++i) QueueHeartbeat();
  FlushOutput();
  int64_t heartbeat_time = env_.clock->NowMs();
  int64_t flush_time = heartbeat_time - kFlushMs;  // the first pass may flush at once
  for (;;) {
    try {
      if (env_.pump) env_.pump();
    } catch (const std::exception&) {
    }
    // Whatever is still queued or buffered is dropped: the stop wins.
    if (stop_requested_) return;
    try {
      handler_.EncodingPass();
    } catch (const std::exception&) {
    }
    const int64_t now = env_.clock->NowMs();
    if (now - heartbeat_time >= kHeartbeatMs) {
      QueueHeartbeat();
      heartbeat_time = now;
    }
    if (now - flush_time >= kFlushMs) {
      flush_time = now;
      try {
        FlushOutput();
      } catch (const std::exception&) {
        output_.Clear();
      }
    }
    env_.clock->SleepMs(1);
  }
}

std::string Protocol::DebugFileName(const std::string& serial, int32_t network) {
  std::string safe;
  for (const char c : serial) {
    if (std::isalnum(static_cast<unsigned char>(c))) safe.push_back(c);
  }
  return safe + "_Network_" + std::to_string(network) + "_debug.txt";
}

bool Protocol::FlushOutput() {
  if (output_.Length() == 0) return true;
  const auto bytes = output_.Bytes();
  if (debug_) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = env_.timestamp() + ": ";
    line.reserve(line.size() + bytes.size() * 3);
    for (const uint8_t b : bytes) {
      line.push_back(' ');
      line.push_back(kHex[b >> 4]);
      line.push_back(kHex[b & 15]);
    }
    AppendLine(env_.folder / DebugFileName(adapter_serial_, network_), line);
  }
  uint32_t written = 0;
  const ftdi::Status s = adapter_ ? adapter_->Write(bytes, &written) : ftdi::Status::kInvalidHandle;
  if (s != ftdi::Status::kOk) stop_requested_ = true;
  output_.Clear();
  return s == ftdi::Status::kOk;
}

void Protocol::Shutdown() {
  // Marked ending before the port goes: a successor started as it frees waits for the adapter.
  EndingMark ending(env_.folder, network_);
  if (adapter_) ending.Hold();
  // The port goes with the loop: a player that finds it still held a moment after its datagrams
  // left counts on them having been taken, which nothing does from here on.
  if (server_) server_->CloseSocket();
  if (go_dark_ && adapter_) {
    // What was still buffered is dropped, as at any stop; the offs go alone.
    output_.Clear();
    try {
      handler_.EncodeAllOff();
      went_dark_ = FlushOutput();
    } catch (const std::exception&) {
      output_.Clear();
    }
  }
  if (owns_row_) db_.SetAdapterStatus(adapter_serial_, 4);
  // Is the adapter still there? One 0 byte: harmless between packets on the bus.
  ftdi::Status status = ftdi::Status::kInvalidHandle;
  if (adapter_) {
    static constexpr uint8_t kZero[] = {0};
    uint32_t written = 0;
    status = adapter_->Write(kZero, &written);
  }
  // Never opened: the adapter log says why, as the starter is told.
  if (!adapter_ && open_status_ == ftdi::Status::kDeviceNotOpened) {
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(open_status_),
                          log_text::StopKind::kInUse));
  } else if (!adapter_ && open_status_ == ftdi::Status::kOtherError) {
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(open_status_),
                          log_text::StopKind::kNoPermission));
  } else if (!adapter_ && adapter_listed_ && adapter_index_ == -1) {
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(status),
                          log_text::StopKind::kNotAccepted));
  } else if (!adapter_ && !adapter_listed_ && ftdi::FirstUnreadable(listing_)) {
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(status),
                          log_text::StopKind::kUnreadableDevice));
  } else if (IsAdapterGone(status)) {
    if (owns_row_) db_.SetAdapterAttached(adapter_serial_, 0);
    adapter_.reset();
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(status),
                          log_text::StopKind::kUnplugged));
  } else {
    CloseAdapter();
    Log(log_text::Stopped(adapter_serial_, static_cast<int32_t>(status),
                          log_text::StopKind::kNormal));
  }
  server_.reset();
  if (owns_row_) db_.SetAdapterStatus(adapter_serial_, 1);
  Log(log_text::Terminated(adapter_serial_));
}

void Protocol::OnDataArrival(int32_t bytes_total) {
  try {
    transport::SockValue value;
    int32_t type = transport::vt::kByteArray;
    if (!server_->GetData(value, type, bytes_total)) return;
    OnDatagram(value.raw(), server_->SenderIP());
  } catch (const std::exception&) {
    // A bad datagram is skipped; the loop goes on.
  }
}

void Protocol::OnDatagram(std::span<const uint8_t> bytes, const std::string& sender_ip) {
  handler_.HandleDatagram(bytes, sender_ip);
}

std::string Protocol::IdentifyReply(const std::string& local_ip) const {
  return "1," VELKIN_VERSION_TEXT "," + local_ip + "," + std::to_string(kFirstPort + network_) +
         "," + std::to_string(network_) + "," + AdapterDatabase::kKestroProtocol + "," +
         adapter_description_ + "," + adapter_serial_ + "," + std::to_string(baud_rate_);
}

void Protocol::Identify(int32_t address, int32_t port, const std::string& sender_ip) {
  // Answer only the asker: the reply must not become a way to send text anywhere.
  const std::string to = LongToIp(address);
  if (to != sender_ip || port < 1 || port > 65535) return;
  try {
    const std::string local_ip = server_ ? server_->LocalIP() : "127.0.0.1";
    transport::UniSock reply;
    reply.SetProtocol(transport::kProtocolUdp);
    if (!reply.Connect(to, port)) return;
    reply.SendData(transport::SockValue::Text(IdentifyReply(local_ip)));
    reply.CloseSocket();
  } catch (const std::exception&) {
  }
}

void Protocol::SetBaud(int32_t baud) {
  baud_rate_ = baud == 0 ? kDefaultBaud : baud;
  CloseAdapter();
  OpenAdapter();
}

}  // namespace velkin::lor_server
