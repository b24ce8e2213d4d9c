#pragma once

// The video output into a Qt widget: frames arrive from the player's thread and are painted on
// the widget's own thread, scaled to fill it (the host window sizes it, windowed or full screen).
// Mouse presses can be handed to a "drain" widget, and the cursor hidden over the video.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <mutex>

#include "platform/media/video_output.h"

namespace velkin::media {

class QtVideoWidget : public QWidget, public VideoOutput {
  Q_OBJECT

 public:
  explicit QtVideoWidget(QWidget* parent = nullptr);

  void Configure(int width, int height) override;
  void Present(std::shared_ptr<const VideoFrame> frame) override;
  void Clear() override;

  void SetMessageDrain(QWidget* drain);
  void SetHideCursor(bool hide);

  // The picture as last painted, for tests and snapshots.
  QImage CurrentImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void Forward(QMouseEvent* event);

  mutable std::mutex mutex_;
  std::shared_ptr<const VideoFrame> frame_;
  QPointer<QWidget> drain_;
};

}  // namespace velkin::media
