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
// A server lets go of its port as its loop ends, then writes its offs, its database row and its
// log and closes its adapter: one whose process outlives that by this much is stuck, and is taken
// for crashed.
constexpr auto kEndingWait = std::chrono::milliseconds(1000);
}  // namespace

bool OutputSession::EndedWithTheProgram(const Server& s) const {
  // Only its own dark end at a stop signal, and only for what its process was sent: a server
  // restarted and not yet told the show puts out nothing, one ended in order otherwise (a stop
  // record, even just before a service stop) leaves its lights, and a process started since
  // (by another run of the show, or for offs) says nothing of this one's end.
  return Knows(s) && launcher_.Stopping() && LatestProcess(s) == s.process &&
         launcher_.LastEnd(s.program, s.args) == ServerEnd::kDark;
}

bool OutputSession::Ending(const Server& s) const {
  return s.process != 0 && LatestProcess(s) == s.process &&
         launcher_.LastEnd(s.program, s.args) == ServerEnd::kRunning;
}

std::string OutputSession::NotServing(const Server& s, bool starting) const {
  // One this stop started: however it ended (the stop's own signal, a crash), it is no server that
  // was serving the run.
  if (s.offs_handle >= 0 && LatestProcess(s) == s.process) {
    return "started for the offs ended before it was seen to take them";
  }
  // A start under way as the stop came: the stop's own signal may end it before it could go dark.
  if (starting) {
    return s.restarted ? "had just started again and had not been sent the show"
                       : "had just started and had not been sent the show";
  }
  if (s.process != 0 && LatestProcess(s) == s.process) {
    switch (launcher_.LastEnd(s.program, s.args)) {
      case ServerEnd::kDark:
        // Ended by the stop's own signal: it was running, but not with what is to go off.
        if (!s.adopted) {
          return s.restarted ? "had just started again and had not been sent the show"
                             : "had just started and had not been sent the show";
        }
        return show_processes_.count(s.network) > 0
                   ? "had been started again since the show's sequences lit its network, and had"
                     " not been sent what they left lit"
                   : "had not been sent all that the show's sequences left lit on its network";
      case ServerEnd::kRunning:
        return "had let go of its port and had not ended";
      case ServerEnd::kUnknown:
      case ServerEnd::kInOrder:
      case ServerEnd::kOtherwise:
        break;
    }
  }
  return "was not running at the stop";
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

OutputSession::Offs OutputSession::TakeOffs(const std::set<int32_t>& driven, int32_t limit_ms,
                                            const std::function<void(int32_t network)>& send_offs) {
  using State = velkin::process::ReadyNotice::State;
  Offs offs;
  // This program's stopper has the servers, and has put the lights out itself.
  if (StoppedHere()) return offs;
  struct Pending {
    Server* server;
    std::optional<Clock::time_point> sent;  // when its offs left
    std::optional<Clock::time_point> gone;  // when its port was first seen free
    bool starting;                          // its start was under way as the stop came
  };
  std::vector<Pending> pending;
  for (Server& s : servers_) {
    const bool reached = s.port == kDmxPort ? dmx_sent_ : driven.count(s.network) > 0;
    if (!reached || s.stage == Server::Stage::kGone) continue;
    // One that knew the show had the all-off as it left, if it still lives: a port held is no
    // proof of that, as a killed server holds it for a while.
    const bool had_offs = s.stage == Server::Stage::kServing && Knows(s);
    pending.push_back({&s, had_offs ? std::optional(Clock::now()) : std::nullopt, std::nullopt,
                       s.stage == Server::Stage::kStarting});
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (!pending.empty() && Clock::now() < deadline) {
    for (auto it = pending.begin(); it != pending.end();) {
      Server& s = *it->server;
      bool done = false;
      bool taken = false;
      bool dark = false;  // it put out what it was sent by its own end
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
        if (Ending(s) && Knows(s) && launcher_.Stopping() &&
            Clock::now() - *it->gone < kEndingWait) {
          // Still ending: how it ends tells whether it went dark.
        } else if (EndedWithTheProgram(s)) {
          done = dark = true;
        } else {
          // Gone before its offs, or right after them (killed, or not dark): one more.
          it->sent.reset();
          it->gone.reset();
          done = !StartForOffs(s, NotServing(s, it->starting));
          it->starting = false;
        }
      } else if (!it->sent) {
        SendOffs(s, send_offs);
        it->sent = Clock::now();
      } else {
        taken = Clock::now() - *it->sent >= kOffsTaken;
        done = taken;
      }
      if (done && !taken) offs.untaken.insert(s.network);
      if (done && !taken && !dark) offs.unreached.insert(s.network);
      it = done ? pending.erase(it) : std::next(it);
    }
    if (!pending.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const Pending& p : pending) {
    offs.untaken.insert(p.server->network);
    offs.unreached.insert(p.server->network);
  }
  for (Server& s : servers_) {
    if (s.offs_handle < 0) continue;
    launcher_.EndServer(s.offs_handle);
    s.offs_handle = -1;
    s.stage = Server::Stage::kGone;
  }
  return offs;
}

bool OutputSession::StartForOffs(Server& s, const std::string& why) {
  if (s.offs_handle >= 0) {
    launcher_.EndServer(s.offs_handle);  // ended already; its id is forgotten
    s.offs_handle = -1;
  }
  // Each start is a line of its own: a second one follows a first that ended before its offs.
  const std::string kind = "offs: " + s.name + " " + std::to_string(s.offs_starts);
  if (s.offs_starts >= kOffsStarts) {
    if (note_) note_(kind, s.name + " " + why);
    return false;
  }
  ++s.offs_starts;
  s.notice = velkin::process::ReadyNotice();
  s.sent = s.knows_show = false;
  const int64_t handle = launcher_.StartServerForOffs(s.program, s.args, s.notice);
  if (handle < 0) {
    s.stage = Server::Stage::kFailed;
    return false;
  }
  s.offs_handle = handle;
  s.process = LatestProcess(s);
  s.stage = Server::Stage::kStarting;
  if (note_) {
    note_(kind, s.name + " " + why + (s.offs_starts > 1 ? "; another" : "; one") +
                    " was started for the offs");
  }
  return true;
}

}  // namespace modPlayback
