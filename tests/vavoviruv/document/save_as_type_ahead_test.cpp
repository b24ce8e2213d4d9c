// Save As onto another file that exists, with the program's real question: a Space typed just
// after the Return that chose the name, as a user about to play types it, is no answer to
// "File already exists.  Overwrite?".

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/forms/window_helpers.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::WhenReady;

// The real boxes; the Save As dialog answered with the other file's name, and the Space typed
// after its Return queued for whatever window has the focus next.
class TypedAfterReturn : public forms::QtDialogService {
 public:
  explicit TypedAfterReturn(std::string chosen) : chosen_(std::move(chosen)) {}
  std::optional<std::string> ShowSave(const forms::FileDialogRequest&) override {
    qApp->installEventFilter(&queue_space_);
    return chosen_;
  }

 private:
  // The window system hands the Space to the question once it has the focus: here, the
  // moment the question is shown, before it is on screen.
  struct QueueSpace : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* box = qobject_cast<QMessageBox*>(watched);
      if (event->type() != QEvent::Show || !box) return false;
      qApp->removeEventFilter(this);
      QWidget* yes = box->button(QMessageBox::Yes);
      QCoreApplication::postEvent(yes, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, " "));
      QCoreApplication::postEvent(yes, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, {}, " "));
      return false;
    }
  } queue_space_;
  std::string chosen_;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveAsTypeAhead, ASpaceTypedAfterTheReturnNeverAnswersTheOverwriteQuestion) {
  struct Case {
    const char* name;
    QMessageBox::StandardButton clicked;  // once the question is read
    bool replaced;
  } cases[] = {{"No", QMessageBox::No, false}, {"Yes", QMessageBox::Yes, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = velkin::app::ProgramFolder() / "other.qvs";
    { std::ofstream(other, std::ios::binary) << "another show"; }
    auto service = std::make_shared<TypedAfterReturn>(other.string());
    forms::ScopedDialogService use(service);
    auto w = velkin::test::WindowWithUnnamedShow();
    ASSERT_NE(w, nullptr);

    QTimer watchdog;  // a question left waiting ends the test instead of hanging it
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { forms::CloseWindowsOver(nullptr); });
    watchdog.start(20'000);
    const auto modal_box = [](const char* text) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      return box && box->text().startsWith(text) && box->windowHandle()->isExposed() ? box
                                                                                      : nullptr;
    };
    bool asked = false;
    WhenReady([&] { return modal_box("File already exists.  Overwrite?"); },
              [&] {
                asked = true;
                modal_box("File already exists.")->button(c.clicked)->click();
                if (!c.replaced) return;
                WhenReady([&] { return modal_box("File Saved"); },
                          [&] { modal_box("File Saved")->button(QMessageBox::Ok)->click(); });
              });
    w->mnuSaveAs_Click();
    EXPECT_TRUE(asked) << "the question was answered before it was read";
    EXPECT_EQ(ReadAll(other) == "another show", !c.replaced);
    w->State.EditCounter = w->CurrentFile()->EditCount;
    w.reset();
  }
}

// The Space typed in the rhythm of the Return before it, 0.3 to 0.45 s after the question came
// up: it answers nothing, or No, never Yes.
TEST(SaveAsTypeAhead, ASpaceInTheRhythmOfTypingKeepsTheOtherFile) {
  for (const int after_ms : {300, 350, 450}) {
    SCOPED_TRACE(after_ms);
    const fs::path other = velkin::app::ProgramFolder() / "other.qvs";
    { std::ofstream(other, std::ios::binary) << "another show"; }
    struct ChooseOther : forms::QtDialogService {
      std::string chosen;
      std::optional<std::string> ShowSave(const forms::FileDialogRequest&) override {
        return chosen;
      }
    };
    auto service = std::make_shared<ChooseOther>();
    service->chosen = other.string();
    forms::ScopedDialogService use(service);
    auto w = velkin::test::WindowWithUnnamedShow();
    ASSERT_NE(w, nullptr);

    const auto modal_box = [](const char* text) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      return box && box->text().startsWith(text) && box->windowHandle()->isExposed() ? box
                                                                                     : nullptr;
    };
    // Whatever answers the question, the boxes after it are closed.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* saved = modal_box("File Saved")) saved->button(QMessageBox::Ok)->click();
    });
    closer.start();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { forms::CloseWindowsOver(nullptr); });
    watchdog.start(20'000);
    QPointer<QMessageBox> question;
    QObject iteration;  // the timers below end with this case
    WhenReady([&] { return modal_box("File already exists.  Overwrite?"); },
              [&] {
                question = modal_box("File already exists.");
                QTimer::singleShot(after_ms, &iteration, [&] {
                  if (!question) return;
                  QWidget* to = question->focusWidget() ? question->focusWidget() : question.data();
                  QTest::keyClick(to, Qt::Key_Space);
                });
                // Left standing, it is answered No with the mouse.
                QTimer::singleShot(after_ms + 1500, &iteration, [&] {
                  if (question) question->button(QMessageBox::No)->click();
                });
              });
    w->mnuSaveAs_Click();
    EXPECT_TRUE(ReadAll(other) == "another show") << "the other file was replaced";
    EXPECT_EQ(w->CurrentFile()->Name, "");
    w->State.EditCounter = w->CurrentFile()->EditCount;
    w.reset();
  }
}

}  // namespace
