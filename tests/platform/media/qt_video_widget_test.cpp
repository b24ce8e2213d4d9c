/*
 * Checks a video widget from the outside: a frame handed over by another thread is painted once
 * the main thread pumps events, and the result is read back from the grabbed pixels. A second test
 * sends the widget a mouse press, counts it in a stand-by receiver, and switches the cursor off
 * and on.
 */
#include "platform/media/qt_video_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <thread>

#include "tests/platform/media/media_fixtures.h"

namespace velkin::media {
namespace {

class DrainWidget : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(QtVideoWidgetTest, FramesFromAnotherThreadArePaintedScaledToTheWidget) {
  QtVideoWidget widget;
  widget.resize(320, 240);
  widget.show();
  // Frame 1: only the first bar is white.
  auto frame = std::make_shared<VideoFrame>(test::CounterFrame(1));
  // join() returns before events are pumped, so the hand-over is complete by then and the paint
  // can only come from processEvents.
  std::thread([&] { widget.Present(frame); }).join();
  QApplication::processEvents();
  const QImage shot = widget.grab().toImage();
  ASSERT_EQ(shot.width(), 320);
  EXPECT_EQ(QColor(shot.pixel(20, 120)), QColor(Qt::white));  // inside bar 0, scaled x2
  EXPECT_EQ(QColor(shot.pixel(60, 120)), QColor(Qt::black));  // bar 1
  EXPECT_EQ(test::ReadCounter(*frame), 1);

  widget.Clear();
  QApplication::processEvents();
  EXPECT_EQ(QColor(widget.grab().toImage().pixel(20, 120)), QColor(Qt::black));
}

TEST(QtVideoWidgetTest, MousePressesGoToTheDrainAndTheCursorCanBeHidden) {
  DrainWidget drain;
  QtVideoWidget widget;
  widget.resize(100, 100);
  widget.SetMessageDrain(&drain);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), widget.mapToGlobal(QPointF(10, 10)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the count can be checked without pumping.
  QApplication::sendEvent(&widget, &press);
  EXPECT_EQ(drain.presses, 1);
  widget.SetHideCursor(true);
  EXPECT_EQ(widget.cursor().shape(), Qt::BlankCursor);
  widget.SetHideCursor(false);
  EXPECT_NE(widget.cursor().shape(), Qt::BlankCursor);
}

}  // namespace
}  // namespace velkin::media
