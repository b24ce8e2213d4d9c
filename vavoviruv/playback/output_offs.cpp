// The offs of a stopping run for a network whose server is between lives: killed or crashed and
// not yet noticed (its port perhaps still held), being started again, or whose start again failed
// or was refused as the stop landed, or ended by a stop record; the DMX universe too.

#include <array>
#include <chrono>
#include <thread>

#include "vavoviruv/playback/dmx_frame.h"
#include "vavoviruv/playback/output_setup.h"

namespace modPlayback {

namespace {
using Clock = std::chrono::steady_clock;
// A server still listening this long after its offs left has taken them: its loop reads the
// socket every millisecond or so, and a killed one lets go of its port within some tens of
// milliseconds on a busy machine.
constexpr auto kOffsTaken = std::chrono::milliseconds(200);
constexpr int32_t kOffsStarts = 2;
// A server lets go of its port only as it ends: one whose process outlives that by this much is
// stuck, and is taken for crashed.
constexpr auto kEndingWait = std::chrono::milliseconds(300);
}  // namespace

std::optional<bool> OutputSession::EndedWithTheProgram(const Server& s) const {
  // Only a process that knew the show, and only its own dark end at a stop signal: its offs
  // cover what it drove. A server restarted and not yet told the show puts out nothing, and one
  // ended in order otherwise (a stop record, even just before a service stop) leaves its lights.
  if (!s.knows_show || !launcher_.Stopping()) return false;
  switch (launcher_.LastEnd(s.program, s.args)) {
    case ServerEnd::kRunning:
      return std::nullopt;
    case ServerEnd::kDark:
      return true;
    case ServerEnd::kUnknown:
    case ServerEnd::kInOrder:
    case ServerEnd::kOtherwise:
      break;
  }
  return false;
}

void OutputSession::SendOffs(const Server& s,
                             const std::function<void(int32_t network)>& send_offs) {
  if (s.port == kDmxPort) {
    const std::array<uint8_t, DmxFrame::kSize> dark{};
    SendDmx(dark);
  } else {
    send_offs(s.network);
  }
}

void OutputSession::TakeOffs(const std::set<int32_t>& driven, int32_t limit_ms,
                             const std::function<void(int32_t network)>& send_offs) {
  using State = velkin::process::ReadyNotice::State;
  // This program's stopper has the servers, and has put the lights out itself.
  if (StoppedHere()) return;
  struct Pending {
    Server* server;
    std::optional<Clock::time_point> sent;  // when its offs left
    std::optional<Clock::time_point> gone;  // when its port was first seen free
  };
  std::vector<Pending> pending;
  for (Server& s : servers_) {
    const bool reached = s.port == kDmxPort ? dmx_sent_ : driven.count(s.network) > 0;
    if (!reached || s.stage == Server::Stage::kGone) continue;
    // One that knew the show had the all-off as it left, if it still lives: a port held is no
    // proof of that, as a killed server holds it for a while.
    const bool had_offs = s.stage == Server::Stage::kServing && s.knows_show;
    pending.push_back({&s, had_offs ? std::optional(Clock::now()) : std::nullopt, std::nullopt});
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (!pending.empty() && Clock::now() < deadline) {
    for (auto it = pending.begin(); it != pending.end();) {
      Server& s = *it->server;
      bool done = false;
      if (s.stage == Server::Stage::kStarting) {
        const State state = s.notice.Poll();
        if (state == State::kReady || (state == State::kEnded && launcher_.ServerLive(s.port))) {
          s.stage = Server::Stage::kServing;
          SendOffs(s, send_offs);
          it->sent = Clock::now();
        } else if (state == State::kEnded) {
          s.stage = Server::Stage::kFailed;
        }
      } else if (!launcher_.ServerLive(s.port)) {
        if (!it->gone) it->gone = Clock::now();
        const std::optional<bool> dark = EndedWithTheProgram(s);
        if (dark.value_or(false)) {
          done = true;  // it put its network out itself
        } else if (!dark && Clock::now() - *it->gone < kEndingWait) {
          // Still ending: how it ends tells whether it went dark.
        } else {
          // Gone before its offs, or right after them (killed, or not dark): one more.
          it->sent.reset();
          it->gone.reset();
          done = !StartForOffs(s);
        }
      } else if (!it->sent) {
        SendOffs(s, send_offs);
        it->sent = Clock::now();
      } else {
        done = Clock::now() - *it->sent >= kOffsTaken;
      }
      it = done ? pending.erase(it) : std::next(it);
    }
    if (!pending.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (Server& s : servers_) {
    if (s.offs_handle < 0) continue;
    launcher_.EndServer(s.offs_handle);
    s.offs_handle = -1;
    s.stage = Server::Stage::kGone;
  }
}

bool OutputSession::StartForOffs(Server& s) {
  if (s.offs_handle >= 0) {
    launcher_.EndServer(s.offs_handle);  // ended already; its id is forgotten
    s.offs_handle = -1;
  }
  if (s.offs_starts >= kOffsStarts) return false;
  ++s.offs_starts;
  s.notice = velkin::process::ReadyNotice();
  s.sent = s.knows_show = false;
  const int64_t handle = launcher_.StartServerForOffs(s.program, s.args, s.notice);
  if (handle < 0) {
    s.stage = Server::Stage::kFailed;
    return false;
  }
  s.offs_handle = handle;
  s.stage = Server::Stage::kStarting;
  if (note_) {
    note_("offs: " + s.name, s.name + " was not running at the stop; one was started for the offs");
  }
  return true;
}

}  // namespace modPlayback
