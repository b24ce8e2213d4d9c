// Where a dialog opens: over the window that opened it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include "platform/forms/form.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"

namespace velkin::forms {
namespace {

// A dialog of 3000 x 1500 twips (200 x 100 pixels).
class Dialog : public Form {
 public:
  explicit Dialog(int32_t start_up) {
    set_BorderStyle(vbFixedDialog);
    Move(0, 0, 3000, 1500);
    set_StartUpPosition(start_up);
  }
};

class Owner : public Form {
 public:
  explicit Owner(QRect px) { Move(px.x() * 15, px.y() * 15, px.width() * 15, px.height() * 15); }
};

QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(FormPlacement, AnOwnedDialogOpensCentredOverItsOwnerInsideTheScreen) {
  const QRect screen = ScreenArea();
  struct Case {
    const char* name;
    QRect owner;
    bool centred;  // else pushed inside the screen
  } cases[] = {
      {"owner inside the screen", {100, 80, 400, 300}, true},
      {"owner hanging off the right and bottom",
       {screen.right() - 100, screen.bottom() - 40, 400, 300},
       false},
      {"owner hanging off the left and top", {-300, -250, 400, 300}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner(c.owner);
    owner.Show();
    DoEvents();
    Dialog dialog(vbStartUpOwner);
    dialog.Show(vbModeless, &owner);
    DoEvents();
    const QRect inside = dialog.widget()->geometry();
    if (c.centred) {
      const QRect o = owner.widget()->geometry();
      EXPECT_NEAR(inside.x() + inside.width() / 2, o.x() + o.width() / 2, 1);
      EXPECT_NEAR(inside.y() + inside.height() / 2, o.y() + o.height() / 2, 1);
    }
    EXPECT_TRUE(screen.contains(dialog.widget()->frameGeometry()));
    // Shown again without a new load it stays where the user may have moved it.
    dialog.Move(450, 450);
    dialog.Hide();
    dialog.Show(vbModeless, &owner);
    EXPECT_EQ(dialog.widget()->pos(), QPoint(30, 30));
  }
}

// A box raised while no window of the program is active (from a timer, at start-up, after a
// reset) opens over the program's main, largest, window, not in the screen's centre or corner.
TEST(FormPlacement, AMessageBoxWithoutAnActiveWindowOpensOverTheLargestShownWindow) {
  Owner main({20, 20, 500, 400});
  Owner palette({560, 300, 120, 100});
  main.Show();
  palette.Show();
  DoEvents();
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(DialogParent(), main.widget());
  QWidget* parent = nullptr;
  QPoint centre;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    parent = box->parentWidget();
    centre = box->frameGeometry().center();
    box->button(QMessageBox::Ok)->click();
  });
  QtDialogService qt;
  EXPECT_EQ(qt.MsgBox("Saved.", vbOKOnly, "Velkin"), vbOK);
  EXPECT_EQ(parent, main.widget());
  const QPoint owner = main.widget()->frameGeometry().center();
  EXPECT_NEAR(centre.x(), owner.x(), 4);
  EXPECT_NEAR(centre.y(), owner.y(), 12);
}

// Centred on the screen, the whole window is centred, frame included, whether shown yet or not.
TEST(FormPlacement, ADialogCentredOnTheScreenIsCentredWithItsFrame) {
  Owner main({0, 0, 300, 200});
  main.Show();
  DoEvents();
  for (bool shown_before : {false, true}) {
    SCOPED_TRACE(shown_before);
    Dialog dialog(vbStartUpManual);
    if (shown_before) {
      dialog.Show();
      DoEvents();
    }
    dialog.CentreOnScreen();
    dialog.Show();
    DoEvents();
    const QPoint centre = dialog.widget()->frameGeometry().center();
    EXPECT_NEAR(centre.x(), ScreenArea().center().x(), 1);
    EXPECT_NEAR(centre.y(), ScreenArea().center().y(), 1);
  }
}

}  // namespace
}  // namespace velkin::forms
