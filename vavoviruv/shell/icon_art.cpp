/*
 * Paints small pictures and a banner in code with QPainter. An icon call makes a fresh 32 x 32
 * image, and one large switch on the index adds the drawing in coordinates that run from 0 to 32.
 * The logo scales its wire and texts with the size asked for. Both share a helper for glowing
 * bulbs that leaves the painter without an outline pen, so code that strokes lines after it has to
 * set a pen again. Painting must end before the finished image is moved into the returned picture.
 */
#include "vavoviruv/shell/icon_art.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace vavoviruv::shell {

namespace {

const QColor kFace(236, 236, 236);
const QColor kInk(40, 40, 48);
const QColor kRed(200, 40, 40);
const QColor kGreen(30, 150, 60);
const QColor kBlue(40, 80, 200);
const QColor kAmber(240, 180, 20);
constexpr double kPi = std::numbers::pi;

// Paints a halo out to 1.8 r, then a solid core of radius r over it. The gradient holds the full
// colour at half its reach, 0.9 r, and fades from there, so only the fading part shows around the
// core. On return the pen is NoPen and the brush is c, which callers must allow for before their
// next stroke or fill.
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

// Draws one icon with the y axis pointing down. The cases change pen, brush, transform and
// composition mode without restoring them, so a painter serves for one icon only. Indexes 2, 7 and
// 45, and those outside 0..45, match no case and draw nothing.
void Draw(QPainter& p, int32_t index) {
  const QPen ink(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // Cases that stroke an open path, such as the wave or the rope, rely on the empty brush; with
  // one set, QPainter would fill the area between the path and its chord.
  p.setPen(ink);
  p.setBrush(Qt::NoBrush);
  switch (index) {
    case 0:    // pan pointers: the view moves left, right, up or down
    case 1:
    case 3:
    case 4: {
      // One arrow drawn pointing right, turned for the others.
      const double turn[] = {180, 0, 0, -90, 90};
      // Moving the origin to the centre makes the turn pivot there. Positive angles turn clockwise
      // on screen, so 90 sends the tip from (13, 0) to (0, 13), which is down, and -90 sends it
      // up. Entry 2 of the table only keeps the others at their index.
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
      // The two indexes differ in the sign at lower right: 15 gets a red minus, 16 a green one
      // that the upright stroke turns into a plus.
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
      // The bulb left no pen behind, so the ink comes back for the outline of the base.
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
      // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock. Starting at 60
      // and running 300 leaves a gap from 0 to 60 at the upper right; the arrowhead sits at the
      // arc's start near (22, 5.6) and points clockwise into that gap.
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
      // The curve's middle is (16, 19), as (10 + 3 x 22 + 3 x 22 + 10) / 8 = 19, which is where
      // the green bulb goes. If the wire changes, the bulbs must be moved by hand.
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
      // Both factors stay within -1..1, so y keeps between 7 and 25.
      for (int x = 3; x <= 29; ++x) wave.lineTo(x, 16 + 9 * std::sin(x * 0.7) * std::cos(x * 0.13));
      p.drawPath(wave);
      break;
    }
    case 44: {  // RGB: additive circles on a dark disc
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(20, 20, 28));
      p.drawEllipse(QPointF(16, 16), 14, 14);
      // Plus adds the channels and stops at 255, so overlaps brighten like mixed light. Red over
      // green on the disc gives (20 + 220, 20 + 200, 28), a yellow, and where all three meet blue
      // reaches 255, close to white.
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      for (auto [c, at] : {std::pair{QColor(220, 0, 0), QPointF(12, 12)},
                           std::pair{QColor(0, 200, 0), QPointF(20, 12)},
                           std::pair{QColor(0, 0, 230), QPointF(16, 19)}}) {
        p.setBrush(c);
        p.drawEllipse(at, 7.5, 7.5);
      }
      break;
    }
    // The light-layout drawing buttons: each shows the light it draws or the edit it makes.
    case 23: {  // mini lights: a wire of small bulbs
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(3, 25), QPointF(29, 7));
      const QColor c[] = {kRed, kGreen, kBlue, kAmber, kRed, kGreen};
      // The steps keep the bulbs on the wire, whose slope is -18 / 26: 4.4 across means about 3.05
      // up. The sixth lands at (27, 8.35), just short of the wire's end.
      for (int i = 0; i < 6; ++i) Bulb(p, QPointF(5 + i * 4.4, 23.6 - i * 3.05), 1.6, c[i]);
      break;
    }
    case 24: {  // C7/C9 lights: a wire with a few large pointed bulbs hanging from it
      p.drawLine(QPointF(2, 8), QPointF(30, 8));
      const QColor c[] = {kRed, kGreen, kBlue};
      for (int i = 0; i < 3; ++i) {
        const double x = 7 + i * 9;
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(x - 2, 8, 4, 4));
        p.setBrush(c[i]);
        QPainterPath bulb(QPointF(x - 3.2, 13));
        bulb.cubicTo(QPointF(x - 4, 19), QPointF(x - 1, 23), QPointF(x, 27));
        bulb.cubicTo(QPointF(x + 1, 23), QPointF(x + 4, 19), QPointF(x + 3.2, 13));
        bulb.closeSubpath();
        p.drawPath(bulb);
      }
      break;
    }
    case 25: {  // flood lights: a lamp throwing a wide beam
      QLinearGradient beam(QPointF(10, 16), QPointF(30, 16));
      beam.setColorAt(0, QColor(255, 220, 60, 230));
      beam.setColorAt(1, QColor(255, 220, 60, 40));
      p.setPen(Qt::NoPen);
      p.setBrush(beam);
      p.drawPolygon(QPolygonF({QPointF(11, 11), QPointF(30, 3), QPointF(30, 29), QPointF(11, 21)}));
      // The lamp is painted after the beam and covers its near edge, so the light seems to leave
      // the front of the housing.
      p.setPen(ink);
      p.setBrush(QColor(70, 70, 80));
      p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(12, 9), QPointF(12, 23), QPointF(3, 20)}));
      p.drawLine(QPointF(6, 21), QPointF(6, 28));
      p.drawLine(QPointF(2, 28), QPointF(11, 28));
      break;
    }
    case 26: {  // rope light: a lit tube with its bulbs showing through
      QPainterPath rope(QPointF(3, 24));
      rope.cubicTo(QPointF(10, 4), QPointF(20, 30), QPointF(29, 9));
      // One path is stroked three times, each thinner than the last: 7 wide for the dark edge, 4.5
      // for the tube, which leaves 1.25 of edge on either side, and 2 for the dots. In another
      // order the wider strokes would hide the narrower ones.
      p.setPen(QPen(QColor(120, 60, 0), 7, Qt::SolidLine, Qt::RoundCap));
      p.drawPath(rope);
      p.setPen(QPen(QColor(255, 190, 40), 4.5, Qt::SolidLine, Qt::RoundCap));
      p.drawPath(rope);
      p.setPen(QPen(QColor(255, 250, 210), 2, Qt::DotLine, Qt::RoundCap));
      p.drawPath(rope);
      break;
    }
    case 27: {  // mini-tree: strands fanned out from the top of a pole
      const QColor c[] = {kRed, kGreen, kBlue, kAmber, kRed};
      for (int i = 0; i < 5; ++i) {
        const QPointF foot(5 + i * 5.5, 28);
        p.setPen(QPen(QColor(20, 110, 40), 1.4));
        p.drawLine(QPointF(16, 4), foot);
        // The bulbs sit 45 and 80 percent of the way down the strand, at y = 14.8 and 23.2.
        // Shifting the colour index by two gives a strand two different colours: strand 0 gets
        // blue above red.
        Bulb(p, QPointF(16 + (foot.x() - 16) * 0.45, 4 + 24 * 0.45), 1.3, c[(i + 2) % 5]);
        Bulb(p, QPointF(16 + (foot.x() - 16) * 0.8, 4 + 24 * 0.8), 1.4, c[i]);
      }
      Bulb(p, QPointF(16, 4), 2.4, kAmber);
      break;
    }
    case 28: {  // reset the channel's drawing: an eraser wiping a line of lights away
      p.setPen(QPen(kInk, 1.2, Qt::DotLine));
      p.drawLine(QPointF(3, 27), QPointF(13, 27));
      Bulb(p, QPointF(4, 27), 1.3, kRed);
      Bulb(p, QPointF(9, 27), 1.3, kGreen);
      // From here the axes are moved and tilted for the eraser, so anything in plain icon
      // coordinates has to be drawn before this.
      p.translate(19, 15);
      p.rotate(-35);
      p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(240, 130, 150));
      p.drawRoundedRect(QRectF(-11, -6, 14, 12), 2, 2);
      p.setBrush(QColor(70, 110, 200));
      p.drawRoundedRect(QRectF(3, -6, 9, 12), 2, 2);
      break;
    }
    case 34: {  // curtain strobe: white flashes in the night
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(25, 30, 70));
      p.drawRoundedRect(QRectF(2, 2, 28, 28), 4, 4);
      for (auto [at, r] : {std::pair{QPointF(12, 13), 8.5}, std::pair{QPointF(23, 22), 5.5},
                           std::pair{QPointF(23, 8), 3.5}, std::pair{QPointF(8, 25), 3.0}}) {
        QPolygonF flash;
        for (int k = 0; k < 8; ++k) {
          // Corners alternate between r and 0.28 r at steps of 45 degrees, which makes a star with
          // four long points: for r = 8.5 the inner corners lie 2.38 from the centre.
          const double a = k * kPi / 4, len = k % 2 == 0 ? r : r * 0.28;
          flash << at + QPointF(len * std::cos(a), len * std::sin(a));
        }
        p.setBrush(QColor(255, 255, 230));
        p.drawPolygon(flash);
        Bulb(p, at, r * 0.22, Qt::white);
      }
      break;
    }
    case 35: {  // leaping arch: arcs of lights jumping one after another
      p.setPen(QPen(kInk, 1.2));
      p.setBrush(Qt::NoBrush);
      const QColor c[] = {kRed, kGreen, kBlue};
      for (int i = 0; i < 3; ++i) {
        const QRectF box(1 + i * 10, 10, 10, 28);
        p.setPen(QPen(kInk, 1.2));
        p.drawArc(box, 0, 180 * 16);
        for (double t : {0.15, 0.5, 0.85}) {
          const double a = kPi * t;
          // A point on the ellipse the arc was cut from, with half axes 5 and 14 around y = 24.
          // The sine is subtracted because y grows downwards; t = 0.5 puts the bulb at the crown,
          // y = 10.
          Bulb(p, QPointF(box.center().x() + 5 * std::cos(a), 24 - 14 * std::sin(a)), 1.3, c[i]);
        }
      }
      p.setPen(QPen(kInk, 1.6));
      p.drawLine(QPointF(1, 27), QPointF(31, 27));
      break;
    }
    case 36: {  // done: a tick
      p.setPen(QPen(kGreen, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(13, 24), QPointF(26, 8)}));
      break;
    }
    case 37: {  // image brightness: a sun, half lit
      p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
      for (int a = 0; a < 8; ++a) {
        const double r = a * kPi / 4;
        p.drawLine(QPointF(16 + 9.5 * std::cos(r), 16 + 9.5 * std::sin(r)),
                   QPointF(16 + 13.5 * std::cos(r), 16 + 13.5 * std::sin(r)));
      }
      p.setPen(QPen(kInk, 1.8));
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(16, 16), 6.5, 6.5);
      p.setBrush(kInk);
      // Starting at twelve o'clock and going 180 degrees counter-clockwise fills the left half.
      p.drawPie(QRectF(9.5, 9.5, 13, 13), 90 * 16, 180 * 16);
      break;
    }
    case 38: {  // snowflake: six arms with their branches
      p.setPen(QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap));
      p.translate(16, 16);
      for (int a = 0; a < 6; ++a) {
        p.drawLine(QPointF(0, 0), QPointF(0, -13));
        p.drawLine(QPointF(0, -8), QPointF(-4, -11.5));
        p.drawLine(QPointF(0, -8), QPointF(4, -11.5));
        // The turns add up, so the same upright arm is drawn at 0, 60 and so on to 300 degrees.
        p.rotate(60);
      }
      break;
    }
    case 39: {  // icicle lights: drops of two lengths hanging from a gutter line
      p.drawLine(QPointF(2, 6), QPointF(30, 6));
      p.setPen(QPen(QColor(60, 150, 230), 1.6, Qt::SolidLine, Qt::RoundCap));
      for (int i = 0; i < 6; ++i) {
        const double x = 4.5 + i * 4.6;
        const double end = i % 2 == 0 ? 16 : 27;
        p.drawLine(QPointF(x, 7), QPointF(x, end));
        Bulb(p, QPointF(x, end), 1.4, QColor(200, 230, 255));
        // The bulb has just cleared the pen; without this the next drop would have no line.
        p.setPen(QPen(QColor(60, 150, 230), 1.6, Qt::SolidLine, Qt::RoundCap));
      }
      break;
    }
    case 40: {  // circle or wreath: a ring of lights
      p.setPen(QPen(QColor(20, 110, 40), 4));
      p.drawEllipse(QPointF(16, 16), 10.5, 10.5);
      const QColor c[] = {kRed, kAmber, kBlue, kRed, kAmber, kBlue, kRed, kAmber};
      for (int a = 0; a < 8; ++a) {
        // The extra 22.5 degrees keeps the bulbs off the axes. The colours are ordered so that
        // neighbours differ, also where the last meets the first.
        const double r = a * kPi / 4 + kPi / 8;
        Bulb(p, QPointF(16 + 10.5 * std::cos(r), 16 + 10.5 * std::sin(r)), 1.5, c[a]);
      }
      break;
    }
    case 41: {  // star: the five lines the star is drawn with
      p.setPen(QPen(kAmber.darker(130), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(250, 210, 60));
      QPolygonF star;
      for (int i = 0; i < 5; ++i) {
        // Starting straight up and stepping 144 degrees joins each tip to the second next one, so
        // the outline crosses itself.
        const double a = -kPi / 2 + i * 4 * kPi / 5;
        star << QPointF(16 + 13 * std::cos(a), 17 + 13 * std::sin(a));
      }
      // Winding fill colours the inner pentagon too; the default odd-even rule would leave it
      // empty.
      p.drawPolygon(star, Qt::WindingFill);
      break;
    }
    case 42: {  // delete a drawn object: a waste bin
      p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(QColor(200, 200, 210));
      p.drawPolygon(QPolygonF({QPointF(8, 10), QPointF(24, 10), QPointF(22, 28), QPointF(10, 28)}));
      p.drawLine(QPointF(5, 8), QPointF(27, 8));
      p.drawLine(QPointF(13, 8), QPointF(14, 4));
      p.drawLine(QPointF(14, 4), QPointF(18, 4));
      p.drawLine(QPointF(18, 4), QPointF(19, 8));
      for (double x : {12.5, 16.0, 19.5}) p.drawLine(QPointF(x, 13), QPointF(x, 25));
      break;
    }
    case 43: {  // resize or move a drawn object: a box with its handles and a move arrow
      p.setPen(QPen(kInk, 1.4, Qt::DashLine));
      p.drawRect(QRectF(4, 4, 18, 18));
      p.setPen(QPen(kInk, 1));
      p.setBrush(kBlue);
      for (QPointF c : {QPointF(4, 4), QPointF(22, 4), QPointF(4, 22), QPointF(22, 22)}) {
        // Handles are centred on the box's corners, so the one at (4, 4) covers 1.5 to 6.5 both
        // ways.
        p.drawRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
      }
      p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14, 14), QPointF(27, 27));
      p.setBrush(kInk);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(30, 30), QPointF(21, 28), QPointF(28, 21)}));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Gives the icon its own image and painter, so what a drawing leaves in the painter cannot reach
// the next icon. The fill is needed because a new QImage holds undefined pixels, and RGB32 has no
// transparency to fall back on.
velkin::gdi::PicturePtr DrawIcon(int32_t index) {
  QImage image(kIconPixels, kIconPixels, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Draw(p, index);
  // The painter still points at the image, so it has to let go before the move.
  p.end();
  return velkin::gdi::Picture::FromImage(std::move(image));
}

// Builds the picture back to front: sky, wire, bulbs, texts. Width must be positive and height at
// least 11, because the smaller font size is height / 11 in whole numbers and setPixelSize needs
// more than 0.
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
    // The control point hangs at 0.32 of the height, halfway along the span; a quadratic curve
    // goes halfway towards it, so the wire dips from 0.2 to 0.26 of the height.
    wire.quadTo(QPointF(x - width / 16.0, height * 0.32), QPointF(x, height * 0.2));
  }
  p.setPen(QPen(QColor(30, 50, 30), 2));
  p.drawPath(wire);
  for (int i = 0; i < 24; ++i) {
    const double t = (i + 0.5) / 24.0;
    // The half step puts the first bulb at 1/48 of the path's length and the last at 47/48, away
    // from the ends.
    const QPointF at = wire.pointAtPercent(t);
    Bulb(p, at + QPointF(0, 5), 4, colours[i % 4]);
  }
  QFont f("Sans Serif");
  f.setPixelSize(height / 4);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(245, 245, 255));
  p.drawText(QRectF(0, height * 0.34, width, height * 0.3), Qt::AlignCenter, "Velkin");
  // The painter holds its own copy of the font, so the new size counts only after setFont is
  // called again.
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
