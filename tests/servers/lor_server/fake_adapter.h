/*
 * Stands in for the FTDI layer: FakeBackend opens FakeAdapters, and both write what is asked of
 * them into one FakeWorld, as text stamped with the world's time. A test sets the world's fields
 * to choose what is listed and what fails, runs the server, then compares the recorded calls.
 * FollowSleeps keeps the world's time in step with a ManualClock. The back end, the adapters and
 * the hook hold the world by reference, so it must outlive them.
 */
#pragma once

// A recording adapter back end on a driven clock, for running the server loop in-process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ftdi/adapter_backend.h"
#include "platform/timing/manual_clock.h"

namespace lor_test {

struct FakeWorld {
  struct Call {
    int64_t t;
    std::string what;
    std::vector<uint8_t> bytes;  // Write only
  };
  int64_t now = 0;
  std::vector<velkin::ftdi::AdapterInfo> adapters;
  // Looked at before refuse: while it is true an open answers kDeviceNotOpened, whatever refuse
  // says.
  bool busy = false;
  // Not kOk: every open answers this (kOtherError: this user may not open it).
  velkin::ftdi::Status refuse = velkin::ftdi::Status::kOk;
  int fail_from_write = 0;  // 0: never; else this write and all later ones fail
  // Counts failed writes too, but not writes on a closed adapter. With fail_from_write = 2 the
  // first is recorded as "Write" and the second as "WriteFailed".
  int writes = 0;
  std::vector<Call> calls;
  std::function<void()> on_call;  // after each call is recorded

  // The call is stored before on_call runs, so the callback finds it last in calls. It runs inside
  // the adapter's method, before the server gets its answer.
  void Record(std::string what, std::vector<uint8_t> bytes = {}) {
    calls.push_back({now, std::move(what), std::move(bytes)});
    if (on_call) on_call();
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.what);
    return names;
  }
  std::vector<Call> Writes() const {
    std::vector<Call> w;
    for (const auto& c : calls) {
      if (c.what == "Write") w.push_back(c);
    }
    return w;
  }
};

class FakeAdapter : public velkin::ftdi::Adapter {
 public:
  using Status = velkin::ftdi::Status;
  explicit FakeAdapter(FakeWorld& w) : w_(w) {}

  Status SetBaudRate(uint32_t baud) override { return Call("SetBaudRate " + std::to_string(baud)); }
  Status SetDivisor(uint16_t d) override { return Call("SetDivisor " + std::to_string(d)); }
  Status SetDataCharacteristics(uint8_t bits, uint8_t stop, uint8_t parity) override {
    return Call("SetDataCharacteristics " + std::to_string(bits) + " " + std::to_string(stop) +
                " " + std::to_string(parity));
  }
  // The two unnamed arguments are left out of the recorded text, so a test cannot tell them apart;
  // the same goes for Purge's mask.
  Status SetFlowControl(uint16_t flow, uint8_t, uint8_t) override {
    return Call("SetFlowControl " + std::to_string(flow));
  }
  Status SetDtr(bool on) override { return Call(on ? "SetDtr" : "ClrDtr"); }
  Status SetRts(bool on) override { return Call(on ? "SetRts" : "ClrRts"); }
  Status SetTimeouts(uint32_t r, uint32_t w) override {
    return Call("SetTimeouts " + std::to_string(r) + " " + std::to_string(w));
  }
  Status Purge(uint32_t) override { return Call("Purge"); }
  Status ResetDevice() override { return Call("ResetDevice"); }
  Status SetBreakOn() override { return Call("SetBreakOn"); }
  Status SetBreakOff() override { return Call("SetBreakOff"); }
  Status Write(std::span<const uint8_t> bytes, uint32_t* written) override {
    if (!open_) return Status::kInvalidHandle;
    ++w_.writes;
    if (w_.fail_from_write > 0 && w_.writes >= w_.fail_from_write) {
      w_.Record("WriteFailed");
      return Status::kIoError;
    }
    w_.Record("Write", {bytes.begin(), bytes.end()});
    if (written) *written = static_cast<uint32_t>(bytes.size());
    return Status::kOk;
  }
  // open_ is cleared first, so Call needs closing = true to get past its own check. A second Close
  // is answered with kInvalidHandle and leaves no record.
  Status Close() override {
    if (!open_) return Status::kInvalidHandle;
    open_ = false;
    return Call("Close", true);
  }
  int32_t HandleNumber() const override { return 42; }

 private:
  Status Call(const std::string& what, bool closing = false) {
    if (!open_ && !closing) return Status::kInvalidHandle;
    w_.Record(what);
    return Status::kOk;
  }
  FakeWorld& w_;
  bool open_ = true;
};

class FakeBackend : public velkin::ftdi::AdapterBackend {
 public:
  explicit FakeBackend(FakeWorld& w) : w_(w) {}
  // Not recorded, so the first entry in calls comes from an open and not from the scan.
  velkin::ftdi::Status List(std::vector<velkin::ftdi::AdapterInfo>* out) override {
    *out = w_.adapters;
    return velkin::ftdi::Status::kOk;
  }
  velkin::ftdi::Status Open(const std::string& serial,
                            std::unique_ptr<velkin::ftdi::Adapter>* out) override {
    if (w_.busy) {
      w_.Record("OpenBusy " + serial);
      return velkin::ftdi::Status::kDeviceNotOpened;
    }
    if (w_.refuse != velkin::ftdi::Status::kOk) {
      w_.Record("OpenRefused " + serial);
      return w_.refuse;
    }
    w_.Record("Open " + serial);
    *out = std::make_unique<FakeAdapter>(w_);
    return velkin::ftdi::Status::kOk;
  }

 private:
  FakeWorld& w_;
};

// For a manual clock started at 0: time moves only when the loop sleeps; each sleep sets the
// world's time in milliseconds and runs the test's script at the new millisecond.
inline velkin::timing::ManualClock::SleepHook FollowSleeps(
    FakeWorld& w, std::function<void(int64_t now)> script) {
  // The script sees just the times at which sleeps end: a test for now == 100 needs a sleep that
  // lands on that millisecond.
  return [&w, script = std::move(script)](int64_t, int64_t to_ns) {
    // Whole milliseconds, rounded down: 1,999,999 ns is still 1.
    w.now = to_ns / 1'000'000;
    if (script) script(w.now);
  };
}

}  // namespace lor_test
