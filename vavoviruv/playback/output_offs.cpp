// The offs of a stopping run for a network whose server is between lives: killed or crashed and
// not yet noticed, or being started again when the stop lands.

#include <chrono>
#include <thread>

#include "vavoviruv/playback/output_setup.h"

namespace modPlayback {

namespace {
// A server still listening this long after its offs left has taken them: its loop reads the
// socket every millisecond or so.
constexpr auto kOffsTaken = std::chrono::milliseconds(200);
constexpr int32_t kOffsStarts = 2;
}  // namespace

void OutputSession::TakeOffs(const std::set<int32_t>& driven, int32_t limit_ms,
                             const std::function<void(int32_t network)>& send_offs) {
  using Clock = std::chrono::steady_clock;
  using State = velkin::process::ReadyNotice::State;
  // This program's stopper has the servers, and has put the lights out itself.
  if (StoppedHere()) return;
  struct Pending {
    Server* server;
    std::optional<Clock::time_point> sent;  // when its offs left
  };
  std::vector<Pending> pending;
  for (Server& s : servers_) {
    if (s.port == kDmxPort || driven.count(s.network) == 0) continue;
    const bool between = s.stage == Server::Stage::kStarting ||
                         (s.stage == Server::Stage::kServing && !launcher_.ServerLive(s.port));
    if (between) pending.push_back({&s, std::nullopt});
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
          send_offs(s.network);
          it->sent = Clock::now();
        } else if (state == State::kEnded) {
          s.stage = Server::Stage::kFailed;
        }
      } else if (!launcher_.ServerLive(s.port)) {
        // Gone before its offs, or right after them (a service stop signals it too): one more.
        it->sent.reset();
        done = !StartForOffs(s);
      } else if (!it->sent) {
        send_offs(s.network);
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
