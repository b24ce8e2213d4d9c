// Esc and Return on a form, as in a desktop dialog: the cancel and default buttons, a form that
// Esc closes, and the controls and windows that keep these keys for themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <string>

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/text_box.h"

namespace velkin::forms {
namespace {

class DialogForm : public Form {
 public:
  DialogForm()
      : txtName(widget()),
        chkOn(widget()),
        cmdOk(widget(), "OK"),
        cmdCancel(widget(), "Cancel"),
        cmdApply(widget(), "Apply") {
    Move(1500, 1200, 6000, 3000);
    txtName.Move(120, 120, 3000, 315);
    chkOn.Move(120, 600, 3000, 315);
    cmdApply.Move(120, 2000, 1200, 420);
    cmdOk.Move(1500, 2000, 1200, 420);
    cmdCancel.Move(2900, 2000, 1200, 420);
    // A box that reads its own keys and refuses all but digits, as the date boxes do.
    txtName.KeyPress.Connect([this](int16_t& k) {
      typed += static_cast<char>(k);
      if (k < '0' || k > '9') k = 0;
    });
    cmdOk.Click.Connect([this] { pressed += "OK "; });
    cmdCancel.Click.Connect([this] { pressed += "Cancel "; });
    cmdApply.Click.Connect([this] { pressed += "Apply "; });
  }
  TextBox txtName;
  CheckBox chkOn;
  CommandButton cmdOk, cmdCancel, cmdApply;
  std::string pressed, typed;
  int unload_asked = 0;
  int16_t unload_mode = -1;
  bool refuse_unload = false;

 protected:
  void Form_QueryUnload(int16_t& cancel, int16_t mode) override {
    ++unload_asked;
    unload_mode = mode;
    if (refuse_unload) cancel = 1;
  }
};

QWidget* Focus(DialogForm& f, const char* where) {
  const std::string w = where;
  if (w == "text box") return f.txtName.widget();
  if (w == "check box") return f.chkOn.widget();
  if (w == "Apply") return f.cmdApply.widget();
  if (w == "OK") return f.cmdOk.widget();
  return f.widget();
}

void Type(QWidget* to, int key, bool repeat = false) {
  to->setFocus();
  const QString text = key >= Qt::Key_0 && key <= Qt::Key_9 ? QString(QChar(key)) : QString();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, repeat);
  QApplication::sendEvent(to, &release);
}

// Esc presses Cancel and Return the default button, from any control that does not take the
// key itself; Return on another button presses that button.
TEST(FormKeys, EscAndReturnPressTheFormsCancelAndDefaultButtons) {
  struct Case {
    const char* focus;
    int key;
    const char* pressed;
  } cases[] = {
      {"text box", Qt::Key_Escape, "Cancel "}, {"check box", Qt::Key_Escape, "Cancel "},
      {"Apply", Qt::Key_Escape, "Cancel "},    {"form", Qt::Key_Escape, "Cancel "},
      {"text box", Qt::Key_Return, "OK "},     {"check box", Qt::Key_Enter, "OK "},
      {"OK", Qt::Key_Return, "OK "},           {"Apply", Qt::Key_Return, "Apply "},
  };
  DialogForm f;
  f.cmdOk.set_Default(true);
  f.cmdCancel.set_Cancel(true);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
    f.pressed.clear();
    f.typed.clear();
    Type(Focus(f, c.focus), c.key);
    EXPECT_EQ(f.pressed, c.pressed);
    EXPECT_EQ(f.typed, "") << "the box's own reading of the key is skipped";
  }
  EXPECT_TRUE(f.cmdOk.widget()->property("default").toBool()) << "drawn as the default";
  f.pressed.clear();
  Type(f.txtName.widget(), Qt::Key_5);
  EXPECT_EQ(f.typed, "5") << "other keys still reach the box";
  EXPECT_EQ(f.pressed, "");
}

// Held keys, hidden or disabled buttons and forms without the part press nothing; one button
// holds each part.
TEST(FormKeys, KeysPressOnlyAButtonThatCouldBeClicked) {
  DialogForm f;
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  // A form with no such buttons (a main window) leaves both keys to its controls.
  Type(f.txtName.widget(), Qt::Key_Escape);
  Type(f.txtName.widget(), Qt::Key_Return);
  EXPECT_EQ(f.pressed, "");
  EXPECT_EQ(f.typed, std::string("\x1b\r"));
  EXPECT_TRUE(f.Visible());

  f.cmdApply.set_Cancel(true);
  f.cmdCancel.set_Cancel(true);
  EXPECT_FALSE(f.cmdApply.Cancel());
  Type(f.widget(), Qt::Key_Escape, /*repeat=*/true);
  EXPECT_EQ(f.pressed, "") << "a repeat of a key held since another window";
  f.cmdCancel.set_Enabled(false);
  Type(f.widget(), Qt::Key_Escape);
  f.cmdCancel.set_Enabled(true);
  f.cmdCancel.set_Visible(false);
  Type(f.widget(), Qt::Key_Escape);
  EXPECT_EQ(f.pressed, "");
  f.cmdCancel.set_Visible(true);
  Type(f.widget(), Qt::Key_Escape);
  EXPECT_EQ(f.pressed, "Cancel ");
  f.Unload();
}

// A form without a Cancel button that Esc closes asks QueryUnload as its close box does.
TEST(FormKeys, EscClosesAFormSetToAsItsCloseBoxDoes) {
  DialogForm f;
  f.set_EscapeCloses(true);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  f.refuse_unload = true;
  Type(f.txtName.widget(), Qt::Key_Escape);
  EXPECT_EQ(f.unload_asked, 1);
  EXPECT_EQ(f.unload_mode, vbFormControlMenu);
  EXPECT_TRUE(f.Loaded());
  EXPECT_EQ(f.typed, "");
  Type(f.txtName.widget(), Qt::Key_Return);
  EXPECT_EQ(f.typed, "\r") << "no default button: Return stays the box's";
  f.refuse_unload = false;
  Type(f.chkOn.widget(), Qt::Key_Escape);
  EXPECT_EQ(f.unload_asked, 2);
  EXPECT_FALSE(f.Loaded());
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.pressed, "");

  // Without a control box the form is left only through its own buttons.
  DialogForm fixed;
  fixed.set_EscapeCloses(true);
  fixed.set_ControlBox(false);
  fixed.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fixed.widget()));
  Type(fixed.widget(), Qt::Key_Escape);
  EXPECT_TRUE(fixed.Visible());
  EXPECT_EQ(fixed.unload_asked, 0);
  fixed.Unload();
}

}  // namespace
}  // namespace velkin::forms
