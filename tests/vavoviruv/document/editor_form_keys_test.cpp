// Esc and Return on the editor's own forms, opened as the main window opens them: Esc closes a
// form as its close box does, Return presses its default button from the box being typed in.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/forms/scripted_dialog_service.h"
#include "platform/forms/window_helpers.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/playback/playback_engine.h"
#include "vavoviruv/transport_forms/frm_ftdi_nets.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::WhenReady;

// No adapter attached, no program started: the adapter form alone.
class NoAdapters : public velkin::ftdi::AdapterBackend {
 public:
  velkin::ftdi::Status List(std::vector<velkin::ftdi::AdapterInfo>* out) override {
    out->clear();
    return velkin::ftdi::Status::kOk;
  }
  velkin::ftdi::Status Open(const std::string&, std::unique_ptr<velkin::ftdi::Adapter>*) override {
    return velkin::ftdi::Status::kDeviceNotFound;
  }
};
class NoPrograms : public vavoviruv::NetworkProcesses {
 public:
  void StopServersQuickly() override {}
  void StopServers() override {}
  bool Start(const vavoviruv::ProgramStart&) override { return true; }
};

QWidget* ModalTitled(const std::string& title) {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->windowTitle().startsWith(QString::fromStdString(title))) return nullptr;
  return w->windowHandle() && w->windowHandle()->isExposed() ? w : nullptr;
}

// A press and its release, as the window system delivers them: a form that waits for the keys to
// come up before it closes sees the release while it waits.
void PostKeyStroke(QWidget* to, Qt::Key key) {
  static quint64 time = 1000;
  for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    auto* e = new QKeyEvent(type, key, Qt::NoModifier);
    e->setTimestamp(time += 100);
    QCoreApplication::postEvent(to, e);
  }
}

TEST(EditorFormKeys, EscClosesAndReturnPressesTheDefaultButton) {
  const fs::path dir = velkin::test::FreshDir("editor_form_keys");
  struct Case {
    const char* name;
    const char* title;
    std::function<void(frmMain&)> open;  // shows the form modally
    const char* in_box;  // the key goes to the box holding this text, typed over; else the focus
    const char* typed;
    Qt::Key key;
    bool edits;  // the form's button ran and changed the show
  } cases[] = {
      {"Serial Network Configuration (COM ports), Esc", "Serial Network Configuration",
       [](frmMain& m) { m.ShowComNetworks(m.Playback().Ports(), nullptr); }, nullptr, nullptr,
       Qt::Key_Escape, false},
      {"Serial Network Configuration (adapters), Esc", "Serial Network Configuration",
       [&dir](frmMain& m) {
         NoAdapters backend;
         NoPrograms programs;
         vavoviruv::frmFTDINets form(backend, programs, dir / "ftdinets.dat", &m);
         form.Show(forms::vbModal, &m);
       },
       nullptr, nullptr, Qt::Key_Escape, false},
      {"Event Options (Shift+I), Esc", "Event Options",
       [](frmMain& m) { m.ShowToolOptions(33, true); }, nullptr, nullptr, Qt::Key_Escape, false},
      {"Event Options (Shift+R), Esc", "Event Options",
       [](frmMain& m) { m.ShowToolOptions(34, true); }, nullptr, nullptr, Qt::Key_Escape, false},
      {"Waveform To Event Copy Properties, Esc", "Waveform To Event Copy Properties",
       [](frmMain& m) { m.ShowToolOptions(16, true); }, nullptr, nullptr, Qt::Key_Escape, false},
      {"Channel Properties, Return in the name", "Channel Properties",
       [](frmMain& m) {
         m.CurrentFile()->Channels()->SetDeviceType(1, 6);
         m.State.ChannelOptionsIndex = 1;
         m.ShowChannelOptions(true);
       },
       "Arch", "Renamed", Qt::Key_Return, true},
      {"Shift Timing, Return in the amount", "Shift Timing",
       [](frmMain& m) { m.ShowShiftTiming(); }, "", "500", Qt::Key_Return, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dialogs = std::make_shared<forms::ScriptedDialogService>();
    forms::ScopedDialogService scoped(dialogs);
    auto w = velkin::test::WindowWithUnnamedShow();
    ASSERT_NE(w, nullptr);
    const int32_t edits = w->State.EditCounter;

    // A key that does nothing leaves the form standing: the watchdog ends it.
    bool stood = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      stood = true;
      forms::CloseWindowsOver(nullptr);
    });
    watchdog.start(20'000);
    bool reached = false;
    WhenReady([&] { return ModalTitled(c.title) != nullptr; },
              [&] {
                reached = true;
                QWidget* form = ModalTitled(c.title);
                QWidget* to = form->focusWidget() ? form->focusWidget() : form;
                if (c.in_box) {
                  for (auto* box : form->findChildren<QLineEdit*>()) {
                    if (box->isVisible() && box->text() == c.in_box) to = box;
                  }
                  ASSERT_NE(qobject_cast<QLineEdit*>(to), nullptr);
                  to->setFocus();
                  qobject_cast<QLineEdit*>(to)->selectAll();
                  QTest::keyClicks(to, c.typed);
                }
                PostKeyStroke(to, c.key);
              });
    c.open(*w);
    watchdog.stop();
    EXPECT_TRUE(reached);
    EXPECT_FALSE(stood) << "the key left the form standing";
    EXPECT_EQ(w->State.EditCounter > edits, c.edits);
    if (c.in_box && std::string(c.in_box) == "Arch") {
      EXPECT_EQ(w->CurrentFile()->Channels()->Name(1), "Renamed");
    }
    EXPECT_FALSE(fs::exists(dir / "ftdinets.dat")) << "Esc wrote the adapter assignments";
    w->State.EditCounter = w->CurrentFile()->EditCount;
  }
}

}  // namespace
