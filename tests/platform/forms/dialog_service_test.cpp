#include "platform/forms/dialog_service.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "platform/base/velkin_error.h"
#include "platform/forms/common_dialog.h"
#include "platform/forms/scripted_dialog_service.h"

namespace velkin::forms {
namespace {

// A caller as the program writes them: ask, then act on the answer.
bool ConfirmRemove() {
  return MsgBox("Remove the event?", vbYesNo + vbQuestion, "Remove Event") == vbYes;
}

TEST(DialogService, ScriptedAnswersReachTheCaller) {
  auto script = std::make_shared<ScriptedDialogService>();
  ScopedDialogService use(script);
  script->AnswerMsgBox(vbYes);
  script->AnswerMsgBox(vbNo);
  EXPECT_TRUE(ConfirmRemove());
  EXPECT_FALSE(ConfirmRemove());
  ASSERT_EQ(script->asked().size(), 2u);
  EXPECT_EQ(script->asked()[0].text, "Remove the event?");
  EXPECT_EQ(script->asked()[0].buttons, vbYesNo + vbQuestion);
  EXPECT_EQ(script->asked()[0].title, "Remove Event");
  // Nothing scripted: an error, never a box waiting for a user.
  EXPECT_THROW(ConfirmRemove(), VelkinError);
}

TEST(DialogService, CancelledFileDialogLeavesFileNameUnchanged) {
  auto script = std::make_shared<ScriptedDialogService>();
  ScopedDialogService use(script);
  CommonDialog dlg;
  dlg.FileName = "/music/";
  dlg.Filter = "Sequences (*.qvs)|*.qvs";
  dlg.DialogTitle = "Open Sequence";
  script->AnswerFileDialog(std::nullopt);
  script->AnswerFileDialog("/music/show.qvs");
  EXPECT_FALSE(dlg.ShowOpen());
  EXPECT_EQ(dlg.FileName, "/music/");
  EXPECT_TRUE(dlg.ShowSave());
  EXPECT_EQ(dlg.FileName, "/music/show.qvs");
  EXPECT_EQ(script->asked()[0].request.filter, "Sequences (*.qvs)|*.qvs");
  EXPECT_EQ(script->asked()[1].kind, "ShowSave");
}

TEST(DialogService, ScopeRestoresThePreviousService) {
  DialogService* before = &Dialogs();
  {
    ScopedDialogService use(std::make_shared<ScriptedDialogService>());
    EXPECT_NE(&Dialogs(), before);
  }
  EXPECT_EQ(&Dialogs(), before);
}

// A one-word prompt under a longer title: the box is wide enough that a window manager need
// not cut the title to fit its buttons beside it.
TEST(DialogService, MessageBoxIsWideEnoughForItsTitle) {
  for (const char* title : {"Quintara", "Velkin Sequence Editor Confirmation"}) {
    int width = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      box->button(QMessageBox::Ok)->click();
    });
    QtDialogService qt;
    EXPECT_EQ(qt.MsgBox("No", vbOKOnly, title), vbOK);
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 120) << title;
  }
}

// A box given no title carries the program's title, not the name of its executable file.
TEST(DialogService, ABoxWithoutATitleCarriesTheProgramsTitle) {
  SetProgramTitle("Velkin Vavoviruv");
  QString title;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  QtDialogService qt;
  qt.MsgBox("File Saved.", vbOKOnly, "");
  SetProgramTitle("");
  EXPECT_EQ(title, "Velkin Vavoviruv");
}

TEST(DialogService, VbFiltersBecomeQtNameFilters) {
  struct Case {
    const char* vb;
    const char* qt;
  } cases[] = {
      // A description that shows its patterns already keeps them once.
      {"Text (*.txt)|*.txt|All|*.*", "Text (*.txt);;All (*.*)"},
      {"*.wav (*.wav) | *.wav|*.mp3 (*.mp3) | *.mp3", "*.wav (*.wav);;*.mp3 (*.mp3)"},
      {"JPEG Files (*.jpg) |*.jpg", "JPEG Files (*.jpg)"},
      // Other patterns or another note in brackets: the real patterns follow, as Qt reads the last.
      {"Old (*.txt)|*.log", "Old (*.txt) (*.log)"},
      {"Sequences (new)|*.qvs", "Sequences (new) (*.qvs)"},
      {"Media|*.wav;*.mp3", "Media (*.wav *.mp3)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.vb), c.qt) << c.vb;
}

}  // namespace
}  // namespace velkin::forms
