/*
 * Wraps one InstalledProgramLauncher held by value, so starts, stops and the queries about them
 * all concern the same object's state. Arguments and results pass through unchanged. An override
 * in a subclass keeps the real effect only if it passes the call on, to the base method or to real
 * itself.
 */
#pragma once

// The installed programs behind a launcher a test can watch: every call goes to `real`, and a
// test overrides only the calls it wants to see.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vavoviruv/playback/program_launcher.h"

namespace modPlayback::test {

class ForwardingLauncher : public ProgramLauncher {
 public:
  bool StartServer(const std::string& program, const std::vector<std::string>& args,
                   velkin::process::ReadyNotice& notice) override {
    return real.StartServer(program, args, notice);
  }
  int64_t StartServerForOffs(const std::string& program, const std::vector<std::string>& args,
                             velkin::process::ReadyNotice& notice) override {
    return real.StartServerForOffs(program, args, notice);
  }
  // A handle from StartServerForOffs on this same object reaches real with the number real gave
  // out, since neither direction translates it.
  void EndServer(int64_t handle) override { real.EndServer(handle); }
  bool StartStopper(const std::vector<std::string>& args,
                    std::function<void(int32_t)> on_exit) override {
    // The callback was taken by value, so it is moved on rather than copied; on_exit must not be
    // used after this.
    return real.StartStopper(args, std::move(on_exit));
  }
  bool StopperRunning() const override { return real.StopperRunning(); }
  bool Stopping() const override { return real.Stopping(); }
  ServerEnd LastEnd(const std::string& program,
                    const std::vector<std::string>& args) const override {
    return real.LastEnd(program, args);
  }
  uint64_t LastStart(const std::string& program,
                     const std::vector<std::string>& args) const override {
    return real.LastStart(program, args);
  }
  uint64_t StoppersStarted() const override { return real.StoppersStarted(); }
  bool ServerLive(int32_t port) const override { return real.ServerLive(port); }
  std::optional<AdapterSeen> AdapterAttached(const std::string& serial) const override {
    return real.AdapterAttached(serial);
  }
  // Public, so a test can also call it directly, past any override; it lives exactly as long as
  // the wrapper.
  InstalledProgramLauncher real;
};

}  // namespace modPlayback::test
