#include "vavoviruv/shell/icon_art.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vavoviruv::shell {

namespace {

const QColor kFace(236, 236, 236);
const QColor kInk(40, 40, 48);
const QColor kRed(200, 40, 40);
const QColor kGreen(30, 150, 60);
const QColor kBlue(40, 80, 200);
const QColor kAmber(240, 180, 20);

void Bulb(QPainter& p, QPointF at, double r, const QColor& c) {
  QRadialGradient g(at, r * 1.8);
  g.setColorAt(0, c.lighter(160));
  g.setColorAt(0.5, c);
  g.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(at, r * 1.8, r * 1.8);
  p.setBrush(c);
  p.drawEllipse(at, r, r);
}

void Draw(QPainter& p, int32_t index) {
  const QPen ink(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(ink);
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0:    // pan pointers: the view moves left, right, up or down
    case 1:
    case 3:
    case 4: {
      // One arrow drawn pointing right, turned for the others.
      const double turn[] = {180, 0, 0, -90, 90};
      p.translate(16, 16);
      p.rotate(turn[index]);
      p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(-11, 0), QPointF(6, 0));
      p.setPen(QPen(kFace.darker(400), 1));
      p.setBrush(kBlue);
      p.drawPolygon(QPolygonF({QPointF(13, 0), QPointF(3, -8), QPointF(3, 8)}));
      p.setBrush(kInk);
      p.drawEllipse(QPointF(-11, 0), 3, 3);
      break;
    }
    case 9: {  // event markers over a snap point: the line moves left or right
      p.setPen(QPen(kRed, 2));
      p.drawLine(QPointF(16, 4), QPointF(16, 28));
      p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 16), QPointF(27, 16));
      p.setBrush(kInk);
      p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(9, 11), QPointF(9, 21)}));
      p.drawPolygon(QPolygonF({QPointF(29, 16), QPointF(23, 11), QPointF(23, 21)}));
      break;
    }
    case 5: {  // zoom
      p.drawEllipse(QPointF(13, 13), 7.5, 7.5);
      p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(19, 19), QPointF(27, 27));
      break;
    }
    case 6: {  // pan: four arrows
      p.drawLine(QPointF(16, 5), QPointF(16, 27));
      p.drawLine(QPointF(5, 16), QPointF(27, 16));
      for (auto [a, b, c] : {std::tuple{QPointF(16, 4), QPointF(12, 9), QPointF(20, 9)},
                             std::tuple{QPointF(16, 28), QPointF(12, 23), QPointF(20, 23)},
                             std::tuple{QPointF(4, 16), QPointF(9, 12), QPointF(9, 20)},
                             std::tuple{QPointF(28, 16), QPointF(23, 12), QPointF(23, 20)}}) {
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({a, b, c}));
      }
      break;
    }
    case 8: {  // event markers: time lines
      for (int x : {8, 16, 24}) p.drawLine(QPointF(x, 5), QPointF(x, 27));
      p.setBrush(kRed);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(20, 4), QPointF(16, 10)}));
      break;
    }
    case 10: {  // remove event
      p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 8), QPointF(24, 24));
      p.drawLine(QPointF(24, 8), QPointF(8, 24));
      break;
    }
    case 11: {  // set intensity: a level bar
      p.setBrush(kAmber);
      p.drawRect(QRectF(6, 12, 20, 10));
      break;
    }
    case 12: {  // ramp
      p.setBrush(kAmber);
      p.drawPolygon(QPolygonF({QPointF(5, 26), QPointF(27, 26), QPointF(27, 6)}));
      break;
    }
    case 13: {  // shimmer: vertical strokes
      for (int x = 6; x <= 26; x += 4) p.drawLine(QPointF(x, 7), QPointF(x, 25));
      break;
    }
    case 14: {  // twinkle: slanted strokes
      for (int x = 2; x <= 22; x += 5) p.drawLine(QPointF(x, 7), QPointF(x + 8, 25));
      break;
    }
    case 15:  // fewer channels
    case 16: {  // more channels
      for (int y : {8, 14, 20}) p.drawLine(QPointF(5, y), QPointF(17, y));
      p.setPen(QPen(index == 16 ? kGreen : kRed, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(19, 22), QPointF(29, 22));
      if (index == 16) p.drawLine(QPointF(24, 17), QPointF(24, 27));
      break;
    }
    case 17: {  // event information
      p.setBrush(kBlue);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(16, 16), 12, 12);
      p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawPoint(QPointF(16, 9.5));
      p.drawLine(QPointF(16, 15), QPointF(16, 23));
      break;
    }
    case 18: {  // selection: dashed box
      p.setPen(QPen(kInk, 2, Qt::DashLine));
      p.drawRect(QRectF(6, 8, 20, 16));
      break;
    }
    case 19: {  // play
      p.setBrush(kGreen);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(26, 16), QPointF(10, 26)}));
      break;
    }
    case 20: {  // stop
      p.setBrush(kRed);
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(8, 8, 16, 16));
      break;
    }
    case 21: {  // lights on or off
      Bulb(p, QPointF(16, 13), 6.5, kAmber);
      p.setPen(ink);
      p.setBrush(QColor(150, 150, 150));
      p.drawRect(QRectF(12.5, 21, 7, 6));
      break;
    }
    case 22: {  // visualizer: a house strung with lights
      p.setBrush(QColor(30, 30, 60));
      p.drawPolygon(QPolygonF({QPointF(4, 15), QPointF(16, 5), QPointF(28, 15)}));
      p.drawRect(QRectF(7, 15, 18, 12));
      Bulb(p, QPointF(8, 14), 1.8, kRed);
      Bulb(p, QPointF(12, 10.5), 1.8, kGreen);
      Bulb(p, QPointF(16, 7), 1.8, kAmber);
      Bulb(p, QPointF(20, 10.5), 1.8, kBlue);
      Bulb(p, QPointF(24, 14), 1.8, kRed);
      break;
    }
    case 30: {  // play, looping: the play triangle inside a turning arrow
      p.setPen(QPen(kGreen, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(4, 4, 24, 24), 60 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(kGreen);
      p.drawPolygon(QPolygonF({QPointF(19, 1), QPointF(26, 6), QPointF(18, 9)}));
      p.drawPolygon(QPolygonF({QPointF(12, 10), QPointF(22, 16), QPointF(12, 22)}));
      break;
    }
    case 29: {  // preview monitor
      p.setBrush(QColor(30, 30, 60));
      p.drawRoundedRect(QRectF(4, 6, 24, 16), 2, 2);
      p.drawLine(QPointF(16, 22), QPointF(16, 26));
      p.drawLine(QPointF(10, 27), QPointF(22, 27));
      Bulb(p, QPointF(11, 14), 2, kRed);
      Bulb(p, QPointF(16, 14), 2, kGreen);
      Bulb(p, QPointF(21, 14), 2, kBlue);
      break;
    }
    case 31: {  // draw lights: a string of bulbs
      QPainterPath wire(QPointF(3, 10));
      wire.cubicTo(QPointF(12, 22), QPointF(20, 22), QPointF(29, 10));
      p.drawPath(wire);
      Bulb(p, QPointF(8, 16), 2.6, kRed);
      Bulb(p, QPointF(16, 19), 2.6, kGreen);
      Bulb(p, QPointF(24, 16), 2.6, kBlue);
      break;
    }
    case 32: {  // grabber: a hand-like grip
      p.setBrush(QColor(250, 210, 170));
      p.drawRoundedRect(QRectF(8, 12, 16, 14), 4, 4);
      for (int x : {9, 13, 17, 21}) p.drawRoundedRect(QRectF(x, 5, 3.5, 10), 1.5, 1.5);
      break;
    }
    case 33: {  // waveform to events
      QPainterPath wave(QPointF(3, 16));
      for (int x = 3; x <= 29; ++x) wave.lineTo(x, 16 + 9 * std::sin(x * 0.7) * std::cos(x * 0.13));
      p.drawPath(wave);
      break;
    }
    case 44: {  // RGB: additive circles on a dark disc
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(20, 20, 28));
      p.drawEllipse(QPointF(16, 16), 14, 14);
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      for (auto [c, at] : {std::pair{QColor(220, 0, 0), QPointF(12, 12)},
                           std::pair{QColor(0, 200, 0), QPointF(20, 12)},
                           std::pair{QColor(0, 0, 230), QPointF(16, 19)}}) {
        p.setBrush(c);
        p.drawEllipse(at, 7.5, 7.5);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

velkin::gdi::PicturePtr DrawIcon(int32_t index) {
  QImage image(kIconPixels, kIconPixels, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Draw(p, index);
  p.end();
  return velkin::gdi::Picture::FromImage(std::move(image));
}

velkin::gdi::PicturePtr DrawLogo(int32_t width, int32_t height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(5, 8, 30));
  sky.setColorAt(1, QColor(20, 30, 80));
  p.fillRect(image.rect(), sky);
  // A roof line strung with lights.
  const QColor colours[] = {QColor(230, 40, 40), QColor(40, 210, 70), QColor(60, 110, 255),
                            QColor(250, 200, 30)};
  QPainterPath wire(QPointF(0, height * 0.2));
  for (int i = 0; i <= 8; ++i) {
    const double x = width * i / 8.0;
    wire.quadTo(QPointF(x - width / 16.0, height * 0.32), QPointF(x, height * 0.2));
  }
  p.setPen(QPen(QColor(30, 50, 30), 2));
  p.drawPath(wire);
  for (int i = 0; i < 24; ++i) {
    const double t = (i + 0.5) / 24.0;
    const QPointF at = wire.pointAtPercent(t);
    Bulb(p, at + QPointF(0, 5), 4, colours[i % 4]);
  }
  QFont f("Sans Serif");
  f.setPixelSize(height / 4);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(245, 245, 255));
  p.drawText(QRectF(0, height * 0.34, width, height * 0.3), Qt::AlignCenter, "Velkin");
  f.setPixelSize(height / 11);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(190, 200, 235));
  p.drawText(QRectF(0, height * 0.62, width, height * 0.12), Qt::AlignCenter,
             "Light shows in step with the music");
  p.end();
  return velkin::gdi::Picture::FromImage(std::move(image));
}

}  // namespace vavoviruv::shell
