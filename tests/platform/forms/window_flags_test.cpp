#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"

namespace velkin::forms {
namespace {

class ButtonForm : public Form {
 public:
  ButtonForm() : cmdOk(widget(), "Ok") {
    Move(1500, 1200, 4500, 3000);
    cmdOk.Click.Connect([this] { Unload(); });
  }
  CommandButton cmdOk;
  int query_unloads = 0;

 protected:
  void Form_QueryUnload(int16_t&, int16_t) override { ++query_unloads; }
};

// What the window manager sends when the user presses the close box or Alt+F4.
void CloseFromWindowSystem(Form& form) {
  ASSERT_NE(form.widget()->windowHandle(), nullptr);
  QCloseEvent close;
  QCoreApplication::sendEvent(form.widget()->windowHandle(), &close);
  DoEvents();
}

TEST(FormWindow, WithoutSystemMenuItemsOnlyTheFormsOwnButtonsCloseIt) {
  ButtonForm form;
  form.Show();
  ASSERT_TRUE(form.Visible());
  ASSERT_TRUE(form.widget()->windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
              !form.widget()->windowFlags().testFlag(Qt::CustomizeWindowHint));

  EXPECT_TRUE(RemoveSystemMenuItems(form));
  EXPECT_FALSE(form.widget()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(form.widget()->windowFlags().testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(form.Visible()) << "the window stays shown while its flags change";

  CloseFromWindowSystem(form);
  EXPECT_TRUE(form.Loaded());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.query_unloads, 0) << "the request is refused before the form is asked";

  form.cmdOk.set_Value(true);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(form.Visible());
}

TEST(FormWindow, AnOrdinaryFormClosesFromTheWindowSystem) {
  ButtonForm form;
  form.Show();
  CloseFromWindowSystem(form);
  EXPECT_EQ(form.query_unloads, 1);
  EXPECT_FALSE(form.Loaded());
}

TEST(FormWindow, TopMostOnAndOffKeepsPlaceSizeAndVisibility) {
  ButtonForm form;
  form.set_BorderStyle(vbFixedDialog);
  form.Show();
  DoEvents();
  const int32_t left = form.Left(), top = form.Top(), width = form.Width(), height = form.Height();

  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    SetTopMost(form, on);
    DoEvents();
    EXPECT_EQ(form.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    EXPECT_EQ(form.TopMost(), on);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Left(), left);
    EXPECT_EQ(form.Top(), top);
    EXPECT_EQ(form.Width(), width);
    EXPECT_EQ(form.Height(), height);
  }
  // A later change of the border keeps the window on top and without its minimise box.
  form.set_ShowInTaskbar(false);
  EXPECT_TRUE(form.widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Hidden and shown again at once, a window may be mapped before the window manager has seen it
// go, and the manager then forgets its stay-on-top state: a shown form changes in place.
TEST(FormWindow, AShownFormChangesItsFlagsWithoutBeingHidden) {
  ButtonForm form;
  form.set_BorderStyle(vbFixedDialog);
  form.Show();
  DoEvents();
  struct HideCounter : QObject {
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++hides;
      return false;
    }
  } counter;
  form.widget()->installEventFilter(&counter);
  form.set_TopMost(true);
  form.set_BorderStyle(vbBSNone);
  form.set_BorderStyle(vbFixedDialog);
  DoEvents();
  form.widget()->removeEventFilter(&counter);
  EXPECT_EQ(counter.hides, 0);
  EXPECT_TRUE(form.Visible());
  const Qt::WindowFlags f = form.widget()->windowFlags();
  EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(f.testFlag(Qt::FramelessWindowHint));
  // The native window carries the same flags as the widget.
  ASSERT_NE(form.widget()->windowHandle(), nullptr);
  EXPECT_EQ(form.widget()->windowHandle()->flags(), f);
}

// A fixed dialog asks for a title bar with a close box only, shown modal over its owner as
// alone; a window manager that minimises or maximises it all the same (openbox offers both
// whatever the hints say, and its minimise took the whole program off the screen) gets it back.
TEST(FormWindow, AFixedDialogIsNeverMinimisedOrMaximised) {
  ButtonForm owner;
  owner.Show();
  for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
    for (bool modal : {false, true}) {
      SCOPED_TRACE(std::to_string(state) + (modal ? " modal" : " modeless"));
      ButtonForm form;
      form.set_BorderStyle(vbFixedDialog);
      form.set_ShowInTaskbar(false);
      bool back = false;
      auto act = [&] {
        const Qt::WindowFlags f = form.widget()->windowFlags();
        EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
        const int32_t width = form.Width(), height = form.Height();
        form.widget()->setWindowState(state);  // as the window manager's button does
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (form.widget()->windowState() != Qt::WindowNoState &&
               std::chrono::steady_clock::now() < end) {
          DoEvents();
        }
        back = form.widget()->windowState() == Qt::WindowNoState && form.Visible() &&
               form.Width() == width && form.Height() == height;
        form.Unload();
      };
      if (modal) {
        QTimer::singleShot(0, act);
        form.Show(vbModal, &owner);
      } else {
        form.Show();
        act();
      }
      EXPECT_TRUE(back);
    }
  }
}

TEST(FormWindow, SetTopMostShowsAHiddenForm) {
  ButtonForm form;
  form.Load();
  ASSERT_FALSE(form.Visible());
  SetTopMost(form, true);
  EXPECT_TRUE(form.Visible());
}

}  // namespace
}  // namespace velkin::forms
