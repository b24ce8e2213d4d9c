/*
 * Shows the latest decoded frame in a widget. Present and Clear change a shared pointer under the
 * mutex and queue an update; paintEvent later draws whatever frame is held by then, so frames that
 * arrive faster than painting are skipped. Mouse events go through Forward to the drain widget, if
 * one is set.
 */
#include "platform/media/qt_video_widget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace velkin::media {

QtVideoWidget::QtVideoWidget(QWidget* parent) : QWidget(parent) {
  // Qt need not erase the background first, because paintEvent covers the whole rectangle; a new
  // paint path must cover it too.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMouseTracking(true);
}

void QtVideoWidget::Configure(int, int) { Clear(); }

void QtVideoWidget::Present(std::shared_ptr<const VideoFrame> frame) {
  {
    std::lock_guard lock(mutex_);
    frame_ = std::move(frame);
  }
  // Painting belongs to the widget's thread.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void QtVideoWidget::Clear() {
  {
    std::lock_guard lock(mutex_);
    frame_.reset();
  }
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void QtVideoWidget::SetMessageDrain(QWidget* drain) { drain_ = drain; }

void QtVideoWidget::SetHideCursor(bool hide) {
  if (hide) {
    setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
  }
}

QImage QtVideoWidget::CurrentImage() const {
  std::shared_ptr<const VideoFrame> frame;
  {
    std::lock_guard lock(mutex_);
    // Copying the pointer keeps the frame alive after the lock is released, even if Present
    // replaces it meanwhile.
    frame = frame_;
  }
  if (!frame || frame->width <= 0 || frame->height <= 0) return {};
  // B, G, R, A bytes in memory are Qt's 32-bit RGB on a little-endian machine.
  QImage view(frame->bgra.data(), frame->width, frame->height, frame->width * 4,
              QImage::Format_RGB32);
  // The view only borrows the frame's bytes; the deep copy lets the image outlive the frame.
  return view.copy();
}

void QtVideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage image = CurrentImage();
  if (image.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), image);
}

void QtVideoWidget::Forward(QMouseEvent* event) {
  if (!drain_) {
    event->ignore();
    return;
  }
  // The local position is worked out anew from the screen position, since the drain has its own
  // origin.
  QMouseEvent copy(event->type(), drain_->mapFromGlobal(event->globalPosition()),
                   event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  QCoreApplication::sendEvent(drain_, &copy);
}

void QtVideoWidget::mousePressEvent(QMouseEvent* event) { Forward(event); }
void QtVideoWidget::mouseReleaseEvent(QMouseEvent* event) { Forward(event); }
void QtVideoWidget::mouseDoubleClickEvent(QMouseEvent* event) { Forward(event); }
void QtVideoWidget::mouseMoveEvent(QMouseEvent* event) { Forward(event); }

}  // namespace velkin::media
