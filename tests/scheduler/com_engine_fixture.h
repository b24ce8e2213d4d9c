#pragma once

// The scheduler's playback engine as the program binds it, on the COM engine: a pseudo-terminal
// stands in for COM3, and the port's bytes tell what the show sent.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "data_model/event_command.h"
#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/media/audio_output.h"
#include "platform/media/wav_file_writer.h"
#include "platform/process/stop_signal.h"
#include "scheduler/frm_main.h"
#include "tests/platform/media/media_fixtures.h"
#include "tests/scheduler/editor_window_fixture.h"
#include "tests/scheduler/schedule_fixture.h"
#include "tests/support/pty.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_stacking.h"
#include "transport/adapter_assignment_file.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/mod_audio_cache.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/playback/serial_event_encoder.h"
#include "vavoviruv/transport_forms/frm_network_configuration.h"

namespace velkin::scheduler {
namespace fs = std::filesystem;
using namespace std::chrono;
using Bytes = std::vector<uint8_t>;

inline const Bytes kGreeting = {0x00, 0xFF, 0x81, 0x00};
inline const Bytes kBeat = {0x00, 0xFF, 0x81, 0x56, 0x00};

inline size_t Count(const Bytes& hay, const Bytes& needle) {
  size_t n = 0;
  for (auto it = hay.begin();
       (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end();
       it += static_cast<std::ptrdiff_t>(needle.size())) {
    ++n;
  }
  return n;
}

// The show's own packets: each starts with byte 0 and unit 1.
inline size_t UnitOnePackets(const Bytes& bytes) { return Count(bytes, {0x00, 0x01}); }

// The bodies of unit 1's packets (between the zero bytes that frame each packet), in order.
inline std::vector<Bytes> UnitOneBodies(const Bytes& bytes) {
  std::vector<Bytes> out;
  for (auto it = bytes.begin(); it != bytes.end();) {
    const auto end = std::find(it, bytes.end(), uint8_t{0});
    if (it != end && *it == 0x01) out.emplace_back(it, end);
    it = end == bytes.end() ? end : end + 1;
  }
  return out;
}

// Circuit 1 of unit 1 off, as the port hears it.
inline Bytes UnitOneOffBody() {
  VelkinData3::EventRecord r;
  r.Network = r.Device = r.Channel = 1;
  r.Command = VelkinData3::EventCommand::kSetIntensity;
  r.StartIntensity = r.EndIntensity = 240;
  modPlayback::DeviceTypeMap types;
  types.Set(1, 1, 6);
  modPlayback::NetStrings net;
  modPlayback::EncodeSerialEvent(r, types, false, net);
  const auto encoded = net.Bytes(1);
  return UnitOneBodies(Bytes(encoded.begin(), encoded.end())).at(0);
}

// `seconds` of silence and circuit 1 of unit 1 on network 1 switched on and off every 0.1 s,
// or, not `blink`, set on every 0.1 s. Its media is `film` when given.
inline std::string MakeSequence(const fs::path& dir, const std::string& name, int seconds,
                                bool blink = true, const fs::path& film = {}) {
  fs::path media = film;
  if (media.empty()) {
    media = dir / (name + ".wav");
    media::WavFileWriter wav(media);
    wav.WriteSilence(static_cast<size_t>(seconds) * 44100);
    wav.Finish();
  }
  VelkinData3::File f;
  const int32_t r = f.Channels()->Add(1, 1, 1, name, 1);
  f.Channels()->SetDeviceType(r, 6);
  auto& ev = *f.Events();
  for (int k = 0; k < seconds * 10; ++k) {
    const int32_t e = ev.Add(1, 1, 1, k * 8820 + 4410, true);
    ev.SetCommand(e, VelkinData3::EventCommand::kSetIntensity);
    const int32_t level = blink && k % 2 ? 240 : 1;
    ev.SetStartIntensity(e, level);
    ev.SetEndIntensity(e, level);
  }
  f.Length = seconds * 88200;
  f.Title = name;
  f.AVFile = media.string();
  const fs::path path = dir / (name + ".qvs");
  f.Save(path.string(), VelkinData3::FileTypeQVS);
  return path.string();
}

// The COM engine ("ftdinets.dat" says so) with network 1 stored on COM3, a pseudo-terminal.
class ComEngineScheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(com3.ok());
    setenv("VELKIN_AUDIO_OUTPUT", "null", 1);
    test::MapComPorts(test::FreshDir("config"), {{3, com3.path()}});
    const fs::path home = app::ProgramFolder();
    transport::AdapterAssignmentFile::WriteEngineFlag(home / "ftdinets.dat", 0);
    transport::MMCommArray controls;
    modCOMPorts::ComPorts ports(&controls);
    ports.AssignNetworkPort(1, 3, 56000);
    modParameters::SettingsStore store(home / modParameters::kFileName, home, {&ports, {}, {}});
    vavoviruv::AppParameters p;
    modParameters::SetFirstStartDefaults(p, home);
    store.Save(p);
    songs = test::FreshDir("songs");
  }

  // The window on a show night at 18:14, its clock starting from that time.
  static std::unique_ptr<frmMain> ShowNightWindow() {
    setenv("VELKIN_TEST_LOCAL_TIME", "2026-11-20 18:14:00", 1);
    auto f = std::make_unique<frmMain>(StartOptions{});
    f->Show();
    unsetenv("VELKIN_TEST_LOCAL_TIME");
    return f;
  }

  // The season scheduled with one lit 20 s sequence as its list; that sequence.
  std::string ScheduleLitSeason(frmMain& f) {
    f.Store().Put(test::SeasonItem());
    const std::string lit = MakeSequence(songs, "lit", 20, false);
    f.Store().SaveList("SEASON", {lit});
    return lit;
  }

  // Runs `act` from the show's pump a second into the playing of `path`.
  void WhenPlaying(frmMain& f, const std::string& path, std::function<void()> act) {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(20);
    QObject::connect(poll_.get(), &QTimer::timeout, [this, &f, path, act] {
      if (f.lblSubStatus.Caption() != "Playing " + path) return;
      poll_->stop();
      QTimer::singleShot(1000, act);
    });
    poll_->start();
  }

  // What the port heard while a window of the program was up.
  struct UnderWindow {
    bool seen = false;  // the window opened
    Bytes heard;
  };
  // Once a window is up (the modal one: a dialog, or the item editor during a show), reads the
  // port until it has heard `packets` of the show's packets and two heartbeats, or for 30 s; then
  // closes the window and stops the show.
  void StopOnceFramesFlowUnderAWindow(frmMain& f, UnderWindow& under, size_t packets = 8) {
    look_ = std::make_unique<QTimer>();
    look_->setInterval(20);
    QObject::connect(look_.get(), &QTimer::timeout, [this, &f, &under, packets] {
      QWidget* window = QApplication::activeModalWidget();
      if (!under.seen) {
        if (!window) return;
        under.seen = true;
        give_up_ = steady_clock::now() + seconds{30};
        com3.Read(0);  // what came before the window
        return;
      }
      const Bytes got = com3.Read(0);
      under.heard.insert(under.heard.end(), got.begin(), got.end());
      const bool enough = UnitOnePackets(under.heard) >= packets && Count(under.heard, kBeat) >= 2;
      if (!enough && steady_clock::now() < give_up_) return;
      look_->stop();
      if (f.OpenEditor()) {
        f.OpenEditor()->Unload();
      } else if (window) {
        test::Decline(window);
      }
      f.cmdStop.set_Value(true);
    });
    look_->start();
  }

  // At every pump what the port heard goes into `heard`; the first time `now()` holds, watching
  // ends and `act` runs there.
  void AtPump(QTimer& watch, Bytes& heard, std::function<bool()> now, std::function<void()> act) {
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [this, &watch, &heard, now, act] {
      const Bytes got = com3.Read(0);
      heard.insert(heard.end(), got.begin(), got.end());
      if (!now()) return;
      watch.stop();
      act();
    });
    watch.start();
  }
  // "velkin.log": its size now, and what was written to it since a size.
  static fs::path LogPath() { return app::ProgramFolder() / "velkin.log"; }
  static uintmax_t LogSize() {
    std::error_code ec;
    return fs::exists(LogPath()) ? fs::file_size(LogPath(), ec) : 0;
  }
  static std::string LogSince(uintmax_t size) {
    std::ifstream in(LogPath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test::Pty com3;
  fs::path songs;
  std::unique_ptr<QTimer> poll_, look_;
  steady_clock::time_point give_up_{};
  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scope{dialogs};
};

inline void PumpFor(milliseconds span) {
  const auto end = steady_clock::now() + span;
  while (steady_clock::now() < end) {
    forms::DoEvents();
    forms::Sleep(5);
  }
}

}  // namespace velkin::scheduler
