/*
 * Finds a DMX adapter by its serial number, sets it up and writes frames to it through the FTDI
 * backend. FindAdapter records the match that OpenDmxAdapter then opens, and both leave behind the
 * statuses from which WhyNotOpen picks its words. SetFrame fills the one buffer that SendFrame
 * writes, so an unchanged frame can be sent again. A non-null adapter_ means open, and it is set
 * only after the whole set-up has succeeded.
 */
#include "servers/dmx_server/open_dmx.h"

#include <algorithm>
#include <vector>

namespace velkin::dmx_server {
namespace {

using ftdi::Status;

std::string DropNulsTrimBlanks(const std::string& raw) {
  std::string s;
  for (const char c : raw) {
    if (c != '\0') s.push_back(c);
  }
  // Only spaces are trimmed, and those between characters stay: " A1 " has first 1 and last 2, so
  // 2 characters are kept.
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool OpenDMX::FindAdapter(const std::string& wanted) {
  found_index_ = -1;
  wanted_ = wanted;
  found_serial_.clear();
  listing_.clear();
  open_status_ = Status::kDeviceNotFound;
  setup_status_ = Status::kOk;
  // An adapter whose serial cannot be read lists as empty; no serial given must not pick it.
  if (wanted.empty()) return false;
  std::vector<ftdi::AdapterInfo> adapters;
  if (backend_.List(&adapters) != Status::kOk) return false;
  listing_ = adapters;
  for (size_t i = 0; i < adapters.size(); ++i) {
    if (adapters[i].readable && DropNulsTrimBlanks(adapters[i].serial) == wanted) {
      found_index_ = static_cast<int32_t>(i);
      // The serial is kept as listed, not trimmed, because OpenDmxAdapter hands it back to the
      // backend.
      found_serial_ = adapters[i].serial;
      return true;
    }
  }
  return false;
}

ftdi::Status OpenDMX::OpenDmxAdapter() {
  // Closing comes before the index check, so a call that fails leaves no earlier adapter open.
  CloseAdapter();
  if (found_index_ < 0) return Status::kDeviceNotFound;
  std::unique_ptr<ftdi::Adapter> adapter;
  Status s = backend_.Open(found_serial_, &adapter);
  if (s == Status::kOk && !adapter) s = Status::kDeviceNotOpened;
  open_status_ = s;
  if (s != Status::kOk) return s;
  ftdi::Adapter& a = *adapter;
  // Each step runs only if those before it succeeded, so s ends up holding the first failure.
  s = a.ResetDevice();
  if (s == Status::kOk) s = a.SetBaudRate(kBaud);
  if (s == Status::kOk)
    s = a.SetDataCharacteristics(ftdi::kBits8, ftdi::kStopBits2, ftdi::kParityNone);
  if (s == Status::kOk) s = a.SetFlowControl(ftdi::kFlowNone, 0, 0);
  if (s == Status::kOk) s = a.SetRts(false);
  if (s == Status::kOk) s = a.Purge(ftdi::kPurgeTx);
  if (s == Status::kOk) s = a.Purge(ftdi::kPurgeRx);
  if (s != Status::kOk) {
    setup_status_ = s;
    a.Close();
    return s;
  }
  adapter_ = std::move(adapter);
  failed_frames_ = 0;
  return Status::kOk;
}

std::string OpenDMX::WhyNotOpen() const {
  if (wanted_.empty()) return "no adapter serial number was given";
  // The serial comes from a command line: no control character goes on into a report.
  std::string serial;
  for (const char c : wanted_) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    const auto u = static_cast<unsigned char>(c);
    serial.push_back(u < 0x20 || u == 0x7F ? '?' : c);
  }
  if (open_status_ == Status::kOk && setup_status_ != Status::kOk) {
    return "adapter " + serial + " could not be set up for DMX (code " +
           std::to_string(static_cast<int32_t>(setup_status_)) + ")";
  }
  return ftdi::WhyNotOpened(serial, listing_, open_status_);
}

void OpenDMX::SetFrame(std::span<const uint8_t> slots) {
  // With 3 slots given, frame_[1] to frame_[3] are copied and frame_[4] to frame_[512] become 0,
  // so nothing of a longer earlier frame remains.
  const size_t n = std::min(slots.size(), kSlots);
  std::copy_n(slots.begin(), n, frame_.begin() + 1);
  std::fill(frame_.begin() + 1 + static_cast<std::ptrdiff_t>(n), frame_.end(), uint8_t{0});
}

OpenDMX::FrameResult OpenDMX::SendFrame() {
  if (!adapter_) return FrameResult::kNotOpen;
  frame_[0] = 0;  // start code of dimmer data
  Status s = adapter_->SetBreakOn();
  if (s == Status::kOk) {
    // The time is read after the driver call returns, so the length of that call does not eat into
    // the break.
    clock_.SleepUntil(clock_.Now() + kBreak);
    s = adapter_->SetBreakOff();
  }
  if (s == Status::kOk) {
    clock_.SleepUntil(clock_.Now() + kMarkAfterBreak);
    uint32_t written = 0;
    s = adapter_->Write(frame_, &written);
  }
  if (s == Status::kOk) {
    failed_frames_ = 0;
    return FrameResult::kSent;
  }
  // A sent frame resets the count, so only an unbroken run of 33 failures closes the adapter; the
  // two statuses below close it at once.
  ++failed_frames_;
  if (s == Status::kDeviceNotFound || s == Status::kInvalidHandle ||
      failed_frames_ >= kFailedFramesUntilGone) {
    CloseAdapter();
    return FrameResult::kGone;
  }
  return FrameResult::kFailed;
}

void OpenDMX::CloseAdapter() {
  if (!adapter_) return;
  adapter_->Close();
  adapter_.reset();
}

}  // namespace velkin::dmx_server
