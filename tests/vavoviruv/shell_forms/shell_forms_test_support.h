#pragma once

// Shared set-up of the shell dialog tests: a music folder of the test's own (the dialogs start
// their file dialogs there), a settings file, a recording SaveParams and a scripted dialog service.

#include <stdlib.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/forms/form.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/support/temp_home.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/common/settings_store.h"
#include "vavoviruv/shell_forms/shell_dialog_host.h"

namespace shell_forms_test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the window manager sends when the user presses the close box.
inline void CloseFromWindowSystem(velkin::forms::Form& form) {
  QCloseEvent close;
  QCoreApplication::sendEvent(form.widget()->windowHandle(), &close);
  velkin::forms::DoEvents();
}

class DialogTest {
 public:
  explicit DialogTest(const std::string& name)
      : dir(velkin::test::FreshDir(name)),
        dialogs(std::make_shared<velkin::forms::ScriptedDialogService>()),
        scope(dialogs),
        store(dir / "config.dat", dir, {}) {
    music = dir / "Music";
    fs::create_directories(music);
    fs::create_directories(dir / "xdg");
    std::ofstream(dir / "xdg" / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << music.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  }
  ~DialogTest() { unsetenv("XDG_CONFIG_HOME"); }

  vavoviruv::ShellDialogHost Host() {
    vavoviruv::ShellDialogHost host;
    host.params = &params;
    host.SaveParams = [this] {
      ++saves;
      store.Save(params);
    };
    return host;
  }

  fs::path dir;
  fs::path music;
  std::shared_ptr<velkin::forms::ScriptedDialogService> dialogs;
  velkin::forms::ScopedDialogService scope;
  modParameters::SettingsStore store;
  vavoviruv::AppParameters params;
  int saves = 0;
};

}  // namespace shell_forms_test
