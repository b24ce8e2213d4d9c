#pragma once

// A main window ready to play a short lit show, and a listener standing in for network 1's
// server, for the tests of runs in the editor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/wav_file_writer.h"
#include "tests/support/play_script.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "transport/unit_command_record.h"
#include "vavoviruv/document/frm_main.h"

namespace velkin::test {

inline void WriteSilence(const std::filesystem::path& path, double seconds) {
  velkin::media::WavFileWriter wav(path);
  wav.WriteSilence(static_cast<size_t>(seconds * 44100));
  wav.Finish();
}

// A window with a loaded sequence: one channel on network 1, a set every half second.
struct PlayWindow {
  explicit PlayWindow(std::function<velkin::gdi::PicturePtr(int32_t)> icon = {},
                      std::string importers = {}) {
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    dialogs = std::make_shared<velkin::forms::ScriptedDialogService>();
    scope = std::make_unique<velkin::forms::ScopedDialogService>(dialogs);
    frmMain::Startup s;
    s.icon = std::move(icon);
    w = ShownMainWindow(std::move(s), std::move(importers));
    LoadShow();
  }
  void LoadShow() {
    const auto media = FreshDir("media") / "song.wav";
    WriteSilence(media, 2.0);
    LoadArchShow(*w, media, 2.0, 4);
  }
  // Steps timed from the moment the run plays.
  PlayScript Script() {
    return PlayScript([this] { return w->State.PlayState >= 2; });
  }

  std::shared_ptr<velkin::forms::ScriptedDialogService> dialogs;
  std::unique_ptr<velkin::forms::ScopedDialogService> scope;
  std::unique_ptr<frmMain> w;
};

// A listener on a server's port: network 1's unless told.
struct Listener {
  explicit Listener(uint16_t port = 5506) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server of some other program may hold the port for a while.
    for (int i = 0; i < 200 && !bound; ++i) {
      bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (!bound) usleep(100000);
    }
  }
  ~Listener() { close(fd); }
  std::vector<std::vector<uint8_t>> Drain() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buf[2048];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.emplace_back(buf, buf + n);
    return out;
  }
  int fd;
  bool bound = false;
};

// The records of every datagram, in order; a datagram carries whole records and one byte more.
inline std::vector<modPlayback::UnitCommandRecord> RecordsOf(
    const std::vector<std::vector<uint8_t>>& datagrams) {
  std::vector<modPlayback::UnitCommandRecord> out;
  for (const auto& d : datagrams) {
    for (size_t at = 0; at + modPlayback::UnitCommandRecord::kSize <= d.size();
         at += modPlayback::UnitCommandRecord::kSize) {
      out.push_back(modPlayback::UnitCommandRecord::ReadFrom(d.data() + at));
    }
  }
  return out;
}

// The level of a circuit switched off, as the servers take it.
inline constexpr int32_t kOffLevel = 240;

// The levels the records set, in order, the unit set-up and padding left out.
inline std::vector<int32_t> SentLevels(const std::vector<std::vector<uint8_t>>& datagrams) {
  std::vector<int32_t> out;
  for (const auto& r : RecordsOf(datagrams)) {
    if (r.Flags != 0 && r.Flags != modPlayback::UDP_CMD_SET_UNIT_TYPE) out.push_back(r.Value1);
  }
  return out;
}

// A shortcut pressed on the window; the release comes from the window system while the command
// runs, as a hand lets go.
inline void PressShortcut(frmMain& w, Qt::Key key,
                          Qt::KeyboardModifier modifier = Qt::ControlModifier) {
  QWindow* window = w.widget()->windowHandle();
  const Qt::Key modifier_key = modifier == Qt::ControlModifier ? Qt::Key_Control : Qt::Key_unknown;
  QTimer::singleShot(80, window, [window, key, modifier, modifier_key] {
    QTest::keyRelease(window, key, modifier);
    if (modifier_key != Qt::Key_unknown) QTest::keyRelease(window, modifier_key);
  });
  if (modifier_key != Qt::Key_unknown) QTest::keyPress(window, modifier_key);
  QTest::keyPress(window, key, modifier);
}

}  // namespace velkin::test
