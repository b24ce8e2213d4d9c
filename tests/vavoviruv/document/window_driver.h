#pragma once

// Driving the editor's windows from a test the way a person does: acting on a modal dialog once
// it is on screen, pumping until something happened, a short generated tone as the song.

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "data_model/event_record.h"
#include "platform/forms/message_pump.h"
#include "platform/media/wav_file_writer.h"

namespace velkin::test {

// Runs `act` once, from the event loop, as soon as `ready` holds (checked every 5 ms), for
// dialogs shown modally by the code under test.
inline void WhenReady(std::function<bool()> ready, std::function<void()> act) {
  auto* timer = new QTimer();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready),
                                             act = std::move(act)] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start();
}

// Pumps messages until `done` holds or `seconds` passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    forms::Sleep(2);
    forms::DoEvents();
  }
  return done();
}

// A copy of the main window's last compile; empty when there is none.
template <typename Window>
std::vector<VelkinData3::EventRecord> Composed(const Window& w) {
  const auto& show = w.State.ComposedEvents;
  return show ? *show : std::vector<VelkinData3::EventRecord>{};
}

// `seconds` of a 440 Hz tone, 44.1 kHz 16-bit stereo.
inline std::filesystem::path WriteTone(const std::filesystem::path& path, double seconds) {
  media::WavFileWriter writer(path);
  const size_t frames = static_cast<size_t>(seconds * 44100);
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(8000 * __builtin_sin(i * 2 * 3.14159265 * 440 / 44100));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  writer.Write(samples.data(), frames);
  writer.Finish();
  return path;
}

}  // namespace velkin::test
