#pragma once

// The editor's main window as its tests open it.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_main.h"

namespace velkin::test {

// The main window without the keyboard hook or the start-up wizard, its program folder the
// test's own unless `startup` names one, its File > Import menu made of `importers` ("ProgID,
// caption,mask" lines), and shown.
inline std::unique_ptr<::frmMain> ShownMainWindow(::frmMain::Startup startup = {},
                                                  std::string importers = {}) {
  startup.command_line = "-nohook";
  if (startup.program_folder.empty()) startup.program_folder = app::ProgramFolder();
  auto w = std::make_unique<::frmMain>(std::move(startup));
  w->ImporterList = std::move(importers);
  w->show_wizard = [](::frmMain&) {};
  w->Show();
  return w;
}

// The main window once its start-up is over (the wizard offered and let be), with an unnamed
// show of one channel, four seconds long, as its document; null when the start-up never ended.
inline std::unique_ptr<::frmMain> WindowWithUnnamedShow() {
  ::frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = app::ProgramFolder();
  auto w = std::make_unique<::frmMain>(std::move(s));
  auto offered = std::make_shared<bool>(false);
  w->show_wizard = [offered](::frmMain&) { *offered = true; };
  w->Show();
  if (!PumpUntil([&] { return *offered && !w->State.RedrawBlocked; })) return nullptr;
  auto f = std::make_shared<VelkinData3::File>();
  f->Version = 1.1;
  f->Length = 88200 * 4;
  f->Channels()->Add(1, 1, 1, "Arch", 1);
  vavoviruv::document::CheckFixChannels(*f);
  w->SetCurrentFile(f);
  return w;
}

// A show of `seconds` on `song` with a channel of a virtual adapter that it lights `switches`
// times, half a second apart, set as the window's document and ready to play.
inline void LoadArchShow(::frmMain& w, const std::filesystem::path& song, double seconds,
                         int switches) {
  auto file = std::make_shared<VelkinData3::File>();
  file->AVFile = song.string();
  file->Length = static_cast<int32_t>(seconds * 88200);
  const int32_t row = file->Channels()->Add(1, 5, 1, "Arch", 1);
  file->Channels()->SetDeviceType(row, 6);
  for (int k = 0; k < switches; ++k) {
    const int32_t e = file->Events()->Add(1, 5, 1, 20000 + k * 44100, true);
    file->Events()->SetCommand(e, 33);
    file->Events()->SetStartIntensity(e, k % 2 ? 240 : 1);
    file->Events()->SetEndIntensity(e, k % 2 ? 240 : 1);
  }
  w.SetCurrentFile(file);
  w.State.VavoviruVeady = true;
  w.State.UseD2XXEngine = -1;
}

}  // namespace velkin::test
