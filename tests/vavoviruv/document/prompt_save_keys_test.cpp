// "would you like to save it before continuing?" on the real box: Esc, or the window manager's
// close, on a changed show's New or Open never throws the change away nor carries the command on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/forms/type_ahead_guard.h"
#include "platform/forms/window_helpers.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
using velkin::test::WhenReady;

// The save question on the real box; the Save As its Yes leads to, and anything else, answered
// as a user who backs out: cancelled, OK.
class RealSaveQuestion : public forms::QtDialogService {
 public:
  forms::MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons,
                             std::string_view title) override {
    if (title == "Prompt Save") return QtDialogService::MsgBox(prompt, buttons, title);
    others.emplace_back(prompt);
    return forms::vbOK;
  }
  std::optional<std::string> ShowOpen(const forms::FileDialogRequest& r) override {
    others.push_back("ShowOpen " + r.title);
    return std::nullopt;
  }
  std::optional<std::string> ShowSave(const forms::FileDialogRequest& r) override {
    others.push_back("ShowSave " + r.title);
    return std::nullopt;
  }
  std::vector<std::string> others;
};

QMessageBox* SaveQuestion() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box && box->windowTitle() == "Prompt Save" && box->windowHandle()->isExposed() ? box
                                                                                        : nullptr;
}

TEST(PromptSaveKeys, EscOrTheCloseOnTheSaveQuestionKeepsTheChangedShow) {
  struct Case {
    const char* name;
    bool open;      // File > Open, else File > New
    bool by_close;  // the window manager's close, else Esc
  } cases[] = {{"New, Esc", false, false},
               {"New, close", false, true},
               {"Open, Esc", true, false},
               {"Open, close", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<RealSaveQuestion>();
    forms::ScopedDialogService use(service);
    auto w = velkin::test::WindowWithUnnamedShow();
    ASSERT_NE(w, nullptr);
    const auto f = w->CurrentFile();
    w->State.EditCounter = f->EditCount + 1;  // a change not yet saved

    QTimer watchdog;  // a command that goes on to a window nobody answers ends the test
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { forms::CloseWindowsOver(nullptr); });
    watchdog.start(30'000);
    bool standing = false;
    bool kept_while_asked = false;
    WhenReady([] { return SaveQuestion() != nullptr; },
              [&] {
                QMessageBox* box = SaveQuestion();
                // Once the question was read: a key sooner is taken for one typed ahead.
                QTest::qWait(static_cast<int>(forms::TypeAheadGuard::kQuestionReadMs) + 300);
                if (c.by_close) {
                  QCloseEvent close;
                  QCoreApplication::sendEvent(box->windowHandle(), &close);
                } else {
                  QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
                }
                QTest::qWait(300);
                standing = SaveQuestion() == box;
                kept_while_asked = w->CurrentFile() == f && service->others.empty();
                // Yes then: the save's own Save As is cancelled, so nothing is lost either.
                if (standing) box->button(QMessageBox::Yes)->click();
              });
    if (c.open) {
      w->mnuOpen_Click();
    } else {
      w->mnuNew_Click();
    }
    EXPECT_TRUE(standing) << "Esc or the close answered the question";
    EXPECT_TRUE(kept_while_asked);
    EXPECT_EQ(w->CurrentFile(), f) << "the changed show was replaced";
    EXPECT_GT(w->State.EditCounter, f->EditCount) << "the change is still unsaved, not lost";
    const std::vector<std::string> after_yes = {"ShowSave Save Sequence As",
                                                "Filename not specified... show was not saved!"};
    EXPECT_EQ(service->others, after_yes) << "the command went on past its question";
    w->State.EditCounter = f->EditCount;
    w.reset();
  }
}

}  // namespace
