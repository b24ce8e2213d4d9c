#pragma once

// The scheduler's window in process: sequences with real media, and steps taken in the modal
// schedule item editor.

#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/media/wav_file_writer.h"
#include "scheduler/frm_main.h"
#include "tests/scheduler/schedule_fixture.h"

namespace velkin::test {

// `title`.qvs in `dir`, whose media `title` + `extension` is a tenth of a second of silence in
// a WAV file (under any name: the media check converts it into the cache).
inline std::string SilentSequence(const std::filesystem::path& dir, const std::string& title,
                                  const std::string& extension = ".wav") {
  const std::filesystem::path media = dir / (title + extension);
  velkin::media::WavFileWriter wav(media);
  wav.WriteSilence(4410);
  wav.Finish();
  return WriteSequenceHeader(dir / (title + ".qvs"), title, media.string());
}

// Runs `act` once the modal item editor is up; a failed step leaves no window waiting.
inline void WhenEditorShown(scheduler::frmMain& f,
                            std::function<void(scheduler::frmScheduleItem&)> act) {
  QTimer::singleShot(50, [&f, act] {
    scheduler::frmScheduleItem* e = f.OpenEditor();
    if (!e) return;
    act(*e);
    if (f.OpenEditor() == e) e->Unload();
  });
}

}  // namespace velkin::test
