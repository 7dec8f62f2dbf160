// Draws every picture of the referee server: log and status icons, anchor
// marks, the mini-map field and markers, the winner emblem and the program
// icon. The pictures are drawn from shapes only (no fonts), so a run gives the
// same files on every machine. The PNG/ICO files it writes are committed; run
// it again after changing a drawing:
//
//   cmake --build build --target skirmix_draw_images
//   QT_QPA_PLATFORM=offscreen build/server/resources/skirmix_draw_images server/resources
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <QVector>
#include <cmath>
#include <cstdio>

namespace {

// Set once by main from the first argument, before any picture is saved. save, saveIco and
// writeContactSheet all put it in front of their relative paths.
QString g_outDir;

QImage canvas(int w, int h)
{
    // A new QImage has undefined pixels, so the fill is needed: whatever a drawing leaves
    // uncovered must end up transparent, not random.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void begin(QPainter &p, QImage &img)
{
    // The image must outlive the painting. The drawing functions that start here call p.end()
    // before they return the image, so the painter has let go of the pixels by then.
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

bool save(const QImage &img, const QString &relPath)
{
    const QString path = g_outDir + QLatin1Char('/') + relPath;
    // Creates missing folders on the way, such as Resources/map for the robot pictures.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The drawings hold premultiplied colours while PNG stores straight alpha, so the
    // half-transparent edges are converted before writing.
    const QImage out = img.convertToFormat(QImage::Format_ARGB32);
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%-40s %dx%d\n", qPrintable(relPath), img.width(), img.height());
    return true;
}

// A white tick inside a box of side s starting at (x, y).
void tick(QPainter &p, qreal x, qreal y, qreal s, qreal width)
{
    // The points are fractions of s, so one shape serves okIcon at full size and the small screen
    // of clientIcon. With x = 8, y = 5, s = 16 the tick starts at (11.52, 13.32), turns at (14.72,
    // 16.52) and ends at (20.48, 9.8).
    QPainterPath path;
    path.moveTo(x + s * 0.22, y + s * 0.52);
    path.lineTo(x + s * 0.42, y + s * 0.72);
    path.lineTo(x + s * 0.78, y + s * 0.30);
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath would also fill an open path, closing it with a straight line. Without this, the
    // gradient brush okIcon has just set would fill the bend of the tick. Pen and brush stay
    // changed for the caller.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Green disc with a white tick.
QImage okIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    // The margin keeps the outline on the canvas, since half the pen lies outside the ellipse: at
    // 25 pixels 1.0 against 0.6, at 16 pixels 0.5 against 0.4.
    const qreal m = size >= 20 ? 1.0 : 0.5;
    // The centre of the gradient sits up and to the left for a highlight. The far rim of the disc
    // is about 0.72 * size away, so the dark colour at 0.75 is nearly reached there.
    QRadialGradient g(size * 0.38, size * 0.32, size * 0.75);
    g.setColorAt(0.0, QColor(120, 220, 110));
    g.setColorAt(1.0, QColor(20, 140, 40));
    p.setPen(QPen(QColor(15, 100, 30), size >= 20 ? 1.2 : 0.8));
    p.setBrush(g);
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    tick(p, 0, 0, size, size * 0.13);
    p.end();
    return img;
}

// Red warning triangle with a white exclamation mark.
QImage alertIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    QPainterPath tri;
    tri.moveTo(s * 0.5, s * 0.06);
    tri.lineTo(s * 0.96, s * 0.90);
    tri.lineTo(s * 0.04, s * 0.90);
    tri.closeSubpath();
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0.0, QColor(255, 90, 70));
    g.setColorAt(1.0, QColor(190, 20, 20));
    // Round joins keep the outline within half a pen width of the corners; mitred ones would stick
    // out further at the sharp tips.
    p.setPen(QPen(QColor(140, 10, 10), s >= 20 ? 1.2 : 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(tri);
    // the mark: a tapered bar and a dot
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPainterPath bar;
    // The bar narrows from 0.13 to 0.06 of the size, which at 16 pixels is from about 2 pixels
    // down to 1.
    bar.moveTo(s * 0.435, s * 0.34);
    bar.lineTo(s * 0.565, s * 0.34);
    bar.lineTo(s * 0.53, s * 0.64);
    bar.lineTo(s * 0.47, s * 0.64);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(s * 0.5, s * 0.76), s * 0.065, s * 0.065);
    p.end();
    return img;
}

// Red disc with a white cross: a failed login or request.
QImage failureIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    const qreal s = size;
    QRadialGradient g(s * 0.38, s * 0.32, s * 0.75);
    g.setColorAt(0.0, QColor(255, 110, 100));
    g.setColorAt(1.0, QColor(180, 20, 20));
    // Rim width and margin are fixed here and do not follow the size as they do in okIcon, so a
    // much smaller disc would get a relatively heavy rim.
    p.setPen(QPen(QColor(130, 10, 10), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    p.setPen(QPen(Qt::white, s * 0.13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
    p.end();
    return img;
}

// Blue speech bubble with three dots: a plain message line.
QImage messagesIcon()
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 4, 28, 19), 6, 6);
    QPainterPath tail;
    tail.moveTo(8, 21);
    tail.lineTo(7, 29);
    tail.lineTo(15, 22);
    tail.closeSubpath();
    // Joining the two shapes gives one outline around both. The upper ends of the tail, at y = 21
    // and 22, lie inside the bubble, which ends at y = 23; drawn separately, the outline would cut
    // across the joint.
    bubble = bubble.united(tail);
    QLinearGradient g(0, 4, 0, 29);
    g.setColorAt(0.0, QColor(110, 170, 255));
    g.setColorAt(1.0, QColor(25, 90, 210));
    p.setPen(QPen(QColor(20, 60, 150), 1.2));
    p.setBrush(g);
    p.drawPath(bubble);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Dots at x = 10, 16 and 22, on the middle line of the bubble (4 + 19 / 2 = 13.5).
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(10 + 6 * i, 13.5), 2.1, 2.1);
    p.end();
    return img;
}

// Head and shoulders in magenta: a line about a user or a team client.
QImage userIcon()
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    // The gradient is laid over the whole picture, not over each shape, so the head gets the light
    // end and the shoulders the dark one although both use the same brush.
    QLinearGradient g(0, 2, 0, 30);
    g.setColorAt(0.0, QColor(215, 110, 215));
    g.setColorAt(1.0, QColor(120, 20, 130));
    p.setPen(QPen(QColor(90, 10, 100), 1.2));
    p.setBrush(g);
    QPainterPath body;
    body.moveTo(4, 30);
    body.cubicTo(4, 19, 10, 17.5, 16, 17.5);
    body.cubicTo(22, 17.5, 28, 19, 28, 30);
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(16, 10), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QPointF(14, 8), 2.5, 2);
    p.end();
    return img;
}

// Gear path centred at c with the given radii.
QPainterPath gearPath(QPointF c, qreal outer, qreal inner, int teeth)
{
    QPainterPath path;
    // Four steps make one tooth: two points on the outer radius, then two on the inner. Ten teeth
    // give 40 steps of 9 degrees, so a tooth is flat from 0 to 9, falls until 18, stays low until
    // 27 and rises until 36. The last step repeats the first point. teeth must be at least 1,
    // because the angle is divided by steps.
    const int steps = teeth * 4;
    for (int i = 0; i <= steps; ++i) {
        const qreal a = 2 * M_PI * i / steps;
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Grey gear: a line of the system itself.
QImage systemIcon()
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    QPainterPath gear = gearPath(QPointF(16, 16), 14.5, 11, 10);
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 16), 4.5, 4.5);
    // Cutting the hole out of the path leaves it transparent, so the background shows through the
    // gear, and the outline also runs around the hole.
    gear = gear.subtracted(hole);
    QLinearGradient g(0, 2, 0, 30);
    g.setColorAt(0.0, QColor(200, 200, 205));
    g.setColorAt(1.0, QColor(105, 105, 115));
    p.setPen(QPen(QColor(70, 70, 78), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(g);
    p.drawPath(gear);
    // Only a light ring, halfway over the body of the gear: radius 7.5 lies between the hole at
    // 4.5 and the foot of the teeth at 11. A brush would fill the hole again.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(240, 240, 245, 160), 1.2));
    p.drawEllipse(QPointF(16, 16), 7.5, 7.5);
    p.end();
    return img;
}

// Monitor picture of a team client: green screen when logged in, grey with a
// red slash when not.
QImage clientIcon(bool online)
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    p.setPen(QPen(QColor(50, 50, 55), 1.2));
    p.setBrush(QColor(80, 80, 88));
    p.drawRoundedRect(QRectF(3, 4, 26, 18), 2.5, 2.5);
    QLinearGradient screen(0, 6, 0, 20);
    if (online) {
        screen.setColorAt(0.0, QColor(140, 240, 140));
        screen.setColorAt(1.0, QColor(30, 160, 60));
    } else {
        screen.setColorAt(0.0, QColor(190, 190, 195));
        screen.setColorAt(1.0, QColor(120, 120, 128));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRect(QRectF(5.5, 6.5, 21, 13));
    p.setBrush(QColor(80, 80, 88));
    p.drawRect(QRectF(13, 22, 6, 4));
    p.drawRoundedRect(QRectF(8, 26, 16, 3), 1.5, 1.5);
    if (online) {
        tick(p, 8, 5, 16, 2.2);
    } else {
        p.setPen(QPen(QColor(210, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 8), QPointF(23, 19));
    }
    p.end();
    return img;
}

// Red power symbol: shut a robot down.
QImage shutdownIcon()
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    QRadialGradient g(12, 10, 22);
    g.setColorAt(0.0, QColor(255, 120, 110));
    g.setColorAt(1.0, QColor(185, 25, 25));
    p.setPen(QPen(QColor(130, 10, 10), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 125 and running 290 degrees it ends at 415, which is 55, so a gap of 70 degrees is left
    // around the top, where the upright line stands.
    p.setBrush(Qt::NoBrush);
    // arc open at the top, from 120 to 60 degrees going the long way round
    p.drawArc(QRectF(8.5, 9, 15, 15), 125 * 16, 290 * 16);
    p.drawLine(QPointF(16, 6.5), QPointF(16, 15));
    p.end();
    return img;
}

// Gold medal on a red/blue ribbon: the winner emblem (50 x 72).
QImage winnerLogo()
{
    QImage img = canvas(50, 72);
    QPainter p;
    begin(p, img);
    // ribbon: two bands crossing down to the medal
    p.setPen(Qt::NoPen);
    // The ribbon has to be drawn before the medal: both bands end at y = 30 to 32, and the medal,
    // whose top is at 27, covers those ends. The blue band is painted second and so crosses over
    // the red one.
    QPainterPath left;
    left.moveTo(6, 0);
    left.lineTo(20, 0);
    left.lineTo(30, 30);
    left.lineTo(18, 32);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(30, 0);
    right.lineTo(44, 0);
    right.lineTo(32, 32);
    right.lineTo(20, 30);
    right.closeSubpath();
    p.setBrush(QColor(200, 30, 40));
    p.drawPath(left);
    p.setBrush(QColor(30, 70, 190));
    p.drawPath(right);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRect(QRectF(0, 0, 50, 2));
    // medal
    QRadialGradient gold(20, 40, 26);
    gold.setColorAt(0.0, QColor(255, 240, 150));
    gold.setColorAt(0.6, QColor(240, 185, 40));
    gold.setColorAt(1.0, QColor(170, 110, 10));
    p.setPen(QPen(QColor(140, 90, 5), 1.5));
    p.setBrush(gold);
    p.drawEllipse(QPointF(25, 48), 21, 21);
    p.setPen(QPen(QColor(255, 245, 190, 200), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(25, 48), 16.5, 16.5);
    // five-pointed star
    QPainterPath star;
    // Ten points 36 degrees apart, alternating between the tips at 12.5 and the notches at 5.2.
    // The start at -90 degrees puts the first tip straight up, at (25, 36), as y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? 12.5 : 5.2;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(25 + r * std::cos(a), 48.5 + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.setPen(QPen(QColor(150, 95, 0), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 250, 210));
    p.drawPath(star);
    p.end();
    return img;
}

// Track of the thin vertical scroll bar of the log viewer (10 x 19).
QImage scrollbarBg()
{
    // No transparent fill is needed, as fillRect covers every pixel. Antialiasing stays off so
    // that the two side lines fill exactly columns 0 and 9. All rows are alike, so the picture can
    // be repeated downwards without a seam.
    QImage img(10, 19, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, 10, 0);
    g.setColorAt(0.0, QColor(226, 226, 226));
    g.setColorAt(0.5, QColor(242, 242, 242));
    g.setColorAt(1.0, QColor(226, 226, 226));
    p.fillRect(img.rect(), g);
    p.setPen(QColor(210, 210, 210));
    p.drawLine(0, 0, 0, 18);
    p.drawLine(9, 0, 9, 18);
    p.end();
    return img;
}

// The active big rune: a glowing orange ring with a bolt (44 x 44).
QImage bigBuff()
{
    QImage img = canvas(44, 44);
    QPainter p;
    begin(p, img);
    // The glow fades to alpha 0 at radius 22, which is half the canvas, so the disc has no visible
    // edge.
    QRadialGradient glow(22, 22, 22);
    glow.setColorAt(0.0, QColor(255, 240, 120, 240));
    glow.setColorAt(0.55, QColor(255, 170, 30, 200));
    glow.setColorAt(0.85, QColor(255, 110, 0, 90));
    glow.setColorAt(1.0, QColor(255, 90, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0, 0, 44, 44));
    p.setPen(QPen(QColor(200, 80, 0), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(22, 22), 15, 15);
    // Eight short rays, 45 degrees apart, from the ring at radius 15 out to 19.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(22 + 15 * std::cos(a), 22 + 15 * std::sin(a)),
                   QPointF(22 + 19 * std::cos(a), 22 + 19 * std::sin(a)));
    }
    QPainterPath bolt;
    bolt.moveTo(25, 9);
    bolt.lineTo(14, 24);
    bolt.lineTo(21, 24);
    bolt.lineTo(18, 35);
    bolt.lineTo(30, 19);
    bolt.lineTo(23, 19);
    bolt.closeSubpath();
    p.setPen(QPen(QColor(150, 50, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 255, 235));
    p.drawPath(bolt);
    p.end();
    return img;
}

// A robot seen from above, barrel pointing up at no rotation (48 x 48).
QImage robotIcon(QColor body, QColor dark, bool dead)
{
    QImage img = canvas(48, 48);
    QPainter p;
    begin(p, img);
    // Both colours are copies, so changing them leaves the caller's values alone. This must come
    // before the hull and turret are painted, since their shades are derived from body. Only the
    // hue is kept, so a dead robot still shows its team.
    if (dead) {
        // a washed-out hull of the team's hue, crossed out
        body = QColor::fromHsv(body.hsvHue(), 60, 190);
        dark = QColor(90, 90, 90);
    }
    // tracks
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(6, 10, 8, 32), 2, 2);
    p.drawRoundedRect(QRectF(34, 10, 8, 32), 2, 2);
    p.setPen(QPen(QColor(110, 110, 110), 1));
    // Tread lines at y = 13, 17 and so on to 41, just inside the tracks, which end at 42.
    for (int y = 13; y < 42; y += 4) {
        p.drawLine(QPointF(7, y), QPointF(13, y));
        p.drawLine(QPointF(35, y), QPointF(41, y));
    }
    // hull
    QLinearGradient hull(0, 12, 0, 40);
    hull.setColorAt(0.0, body.lighter(130));
    hull.setColorAt(1.0, body);
    p.setPen(QPen(dark, 1.5));
    p.setBrush(hull);
    // The hull spans x = 12 to 36 and overlaps each track by 2 pixels, so it goes on top of them.
    p.drawRoundedRect(QRectF(12, 13, 24, 28), 4, 4);
    // barrel and turret
    p.setBrush(QColor(70, 70, 70));
    p.setPen(QPen(QColor(30, 30, 30), 1));
    // The barrel reaches down to y = 21.5 and the turret begins at 18, so the turret, drawn next,
    // hides the root of the barrel.
    p.drawRoundedRect(QRectF(21.5, 1.5, 5, 20), 1.5, 1.5);
    p.setPen(QPen(dark, 1.5));
    p.setBrush(body.darker(115));
    p.drawEllipse(QPointF(24, 26), 8, 8);
    if (dead) {
        p.setPen(QPen(QColor(40, 40, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 14), QPointF(36, 40));
        p.drawLine(QPointF(36, 14), QPointF(12, 40));
    }
    p.end();
    return img;
}

// The field seen from above, 28 m x 15 m on 800 x 428 pixels: red base area
// on the left, blue on the right, the resource island in the middle.
QImage minimapBackground()
{
    const int w = 800, h = 428;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient floor(0, 0, 0, h);
    floor.setColorAt(0.0, QColor(72, 78, 84));
    floor.setColorAt(1.0, QColor(52, 56, 62));
    p.fillRect(img.rect(), floor);
    // Pixels per metre: about 28.57 across and 28.53 down, so squares on the field look square.
    // The positions below are mostly in metres times these factors, while pen widths, the base
    // hexagons and the pillars are sized in pixels.
    const qreal sx = w / 28.0, sy = h / 15.0;
    // one-metre grid
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    for (int m = 1; m < 28; ++m)
        p.drawLine(QPointF(m * sx, 0), QPointF(m * sx, h));
    for (int m = 1; m < 15; ++m)
        p.drawLine(QPointF(0, m * sy), QPointF(w, m * sy));
    // starting zones and bases
    auto zone = [&](QRectF r, QColor c) {
        QColor fill = c;
        fill.setAlpha(60);
        p.setPen(QPen(c, 2));
        p.setBrush(fill);
        p.drawRect(r);
    };
    // The two halves of the field are the same under a half turn about the centre. The red zone
    // covers x = 4 to 89.7 and y = 4 to 118.1, the blue one x = 710.3 to 796 and y = 309.9 to 424.
    // Anything moved on one side has to be moved on the other too.
    zone(QRectF(4, 4, 3 * sx, 4 * sy), QColor(230, 50, 50));
    zone(QRectF(w - 4 - 3 * sx, h - 4 - 4 * sy, 3 * sx, 4 * sy), QColor(60, 110, 240));
    auto base = [&](QPointF c, QColor col) {
        p.setPen(QPen(col.darker(140), 2));
        p.setBrush(col);
        QPainterPath hex;
        for (int i = 0; i < 6; ++i) {
            // Starting at 30 degrees puts one corner at the top and one at the bottom, with
            // upright sides left and right.
            const qreal a = M_PI / 6 + i * M_PI / 3;
            const QPointF pt(c.x() + 26 * std::cos(a), c.y() + 26 * std::sin(a));
            if (i == 0)
                hex.moveTo(pt);
            else
                hex.lineTo(pt);
        }
        hex.closeSubpath();
        p.drawPath(hex);
    };
    // Half-turn partners again: 1.5 m from the left and 11.5 m down against 1.5 m from the right
    // and 3.5 m down, as 15 - 11.5 = 3.5.
    base(QPointF(1.5 * sx, 11.5 * sy), QColor(210, 50, 50));
    base(QPointF(w - 1.5 * sx, 3.5 * sy), QColor(50, 90, 220));
    // resource island with its pillars
    const QPointF centre(w / 2.0, h / 2.0);
    p.setPen(QPen(QColor(230, 200, 90), 2));
    p.setBrush(QColor(200, 170, 70, 70));
    p.drawEllipse(centre, 3.2 * sx, 3.2 * sy);
    p.setPen(QPen(QColor(240, 220, 120), 1.5));
    p.setBrush(QColor(120, 110, 80));
    // Six pillars 60 degrees apart at 2.2 m from the centre, well inside the 3.2 m edge of the
    // island.
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        p.drawEllipse(QPointF(centre.x() + 2.2 * sx * std::cos(a), centre.y() + 2.2 * sy * std::sin(a)), 7, 7);
    }
    // obstacles
    p.setPen(QPen(QColor(30, 30, 34), 1));
    p.setBrush(QColor(95, 100, 108));
    // Each wall is followed by its partner, whose corner is measured from the far edge of the
    // first: this one ends at 7.6 m and 6 m, hence w - 7.6 * sx and h - 6 * sy. Likewise 10.5 +
    // 0.6 = 11.1 m gives 15 - 11.1 = 3.9 m for the last one.
    p.drawRect(QRectF(7 * sx, 2 * sy, 0.6 * sx, 4 * sy));
    p.drawRect(QRectF(w - 7.6 * sx, h - 6 * sy, 0.6 * sx, 4 * sy));
    p.drawRect(QRectF(9 * sx, 10.5 * sy, 3 * sx, 0.6 * sy));
    p.drawRect(QRectF(w - 12 * sx, 3.9 * sy, 3 * sx, 0.6 * sy));
    // centre line and border
    p.setPen(QPen(QColor(255, 255, 255, 70), 1, Qt::DashLine));
    p.drawLine(QPointF(w / 2.0, 0), QPointF(w / 2.0, h));
    p.setPen(QPen(QColor(200, 200, 200), 3));
    p.setBrush(Qt::NoBrush);
    // An inset of half the pen width makes the 3-pixel border fill exactly the outermost three
    // pixels instead of being half cut off.
    p.drawRect(QRectF(1.5, 1.5, w - 3, h - 3));
    p.end();
    return img;
}

// Program icon: a shield split red and blue with a white whistle stripe.
QImage programIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    // All coordinates below are on a 48 x 48 grid. The pens shrink with it: the 2.5 outline is
    // about 0.83 pixels wide in the 16-pixel icon.
    p.scale(size / 48.0, size / 48.0);
    QPainterPath shield;
    shield.moveTo(24, 2);
    shield.lineTo(43, 8);
    shield.cubicTo(43, 28, 36, 38, 24, 46);
    shield.cubicTo(12, 38, 5, 28, 5, 8);
    shield.closeSubpath();
    // The clip may hold only for the two colour halves. Without the restore, the outer half of the
    // shield's outline would be clipped away as well.
    p.save();
    p.setClipPath(shield);
    p.fillRect(QRectF(0, 0, 24, 48), QColor(210, 40, 45));
    p.fillRect(QRectF(24, 0, 24, 48), QColor(40, 80, 200));
    p.restore();
    p.setPen(QPen(QColor(30, 30, 35), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    // crossed sabres of the referee
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 14), QPointF(34, 34));
    p.drawLine(QPointF(34, 14), QPointF(14, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 215, 60));
    p.drawEllipse(QPointF(24, 24), 5, 5);
    p.end();
    return img;
}

// ICO fields are little-endian whatever the machine, so the bytes are written one by one, lowest
// first. Only the low 16 bits of v are kept.
void putLe16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// Also used for pixels: a QRgb is 0xAARRGGBB, so lowest byte first gives blue, green, red, alpha,
// the order a 32-bit bitmap needs.
void putLe32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// One ICO file holding 32-bit bitmaps of several sizes (with their AND masks).
bool saveIco(const QVector<QImage> &images, const QString &relPath)
{
    // The directory and the bitmaps grow side by side, because each entry must state where its
    // bitmap starts; they are written one after the other at the end.
    QByteArray dir, data;
    putLe16(dir, 0);
    // Type 1 marks an icon file, as opposed to a cursor.
    putLe16(dir, 1);
    putLe16(dir, images.size());
    // The first bitmap follows the 6-byte header and one 16-byte entry per image: 54 for three
    // images.
    int offset = 6 + 16 * images.size();
    for (const QImage &src : images) {
        const QImage img = src.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        // Mask rows have one bit per pixel and are padded to a multiple of 4 bytes: 4 bytes for
        // widths 16 and 32, 8 bytes for 48.
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray bmp;
        putLe32(bmp, 40);
        putLe32(bmp, quint32(w));
        // The height in an icon's bitmap header counts the colour rows and the mask rows together,
        // so a 48-pixel image states 96.
        putLe32(bmp, quint32(2 * h));
        putLe16(bmp, 1);
        putLe16(bmp, 32);
        putLe32(bmp, 0);
        putLe32(bmp, quint32(w * h * 4 + maskStride * h));
        putLe32(bmp, 0);
        putLe32(bmp, 0);
        putLe32(bmp, 0);
        putLe32(bmp, 0);
        // Bitmap rows are stored from the bottom up, and the mask below must follow the same
        // order.
        for (int y = h - 1; y >= 0; --y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                putLe32(bmp, line[x]);
        }
        // A set mask bit means transparent, with the leftmost pixel in the highest bit: x = 10
        // sets 0x20 in byte 1. Only fully transparent pixels are masked; partly transparent ones
        // rely on their alpha.
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, 0);
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            bmp.append(row);
        }
        // The size has a single byte here, and the format writes 256 as 0.
        dir.append(char(w >= 256 ? 0 : w));
        dir.append(char(h >= 256 ? 0 : h));
        dir.append(char(0));
        dir.append(char(0));
        putLe16(dir, 1);
        putLe16(dir, 32);
        putLe32(dir, quint32(bmp.size()));
        putLe32(dir, quint32(offset));
        // Moves on to where the next bitmap will start. A 48-pixel image takes 40 + 9216 + 384 =
        // 9640 bytes, so the second one starts at 54 + 9640 = 9694.
        offset += bmp.size();
        data.append(bmp);
    }
    // No folder is created here, unlike in save; main saves the PNG files first, which makes sure
    // the output directory exists.
    QFile f(g_outDir + QLatin1Char('/') + relPath);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    f.write(dir);
    f.write(data);
    std::printf("%-40s %d sizes\n", qPrintable(relPath), int(images.size()));
    return true;
}

// Every small picture four times enlarged on a chequered ground, the field
// at its own size below: for looking the drawings over.
bool writeContactSheet(const QString &path)
{
    // The pictures are read back from the output directory, so this must run after they have been
    // written. A new picture appears on the sheet only once its name is added here.
    const QStringList small = {
        "alert", "alert_mini", "ok", "ok_mini", "failure", "messages", "user", "system",
        "online", "offline", "shutdown", "winner_logo", "scrollbar-vertical-bg", "big_buff",
        "map/robot_red", "map/robot_red_dead", "map/robot_blue", "map/robot_blue_dead"};
    QImage sheet(1000, 700 + 428 + 20, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int y = 0; y < 700; y += 10)
        for (int x = 0; x < 1000; x += 10)
            if (((x + y) / 10) % 2)
                p.fillRect(x, y, 10, 10, QColor(225, 225, 225));
    int x = 10, y = 10, rowH = 0;
    for (const QString &name : small) {
        const QImage img(g_outDir + "/Resources/" + name + ".png");
        // The fast transformation repeats pixels without smoothing, so each one shows as a clear 4
        // x 4 block.
        const QImage big = img.scaled(img.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Starts a new row when the picture would pass x = 990. The first eight bring x to 894;
        // the ninth, 128 wide, would end at 1022, so it goes to x = 10 and y = 10 + 128 + 10 =
        // 148, below the tallest of its row.
        if (x + big.width() > 990) {
            x = 10;
            y += rowH + 10;
            rowH = 0;
        }
        p.drawImage(x, y, big);
        x += big.width() + 10;
        rowH = qMax(rowH, big.height());
    }
    p.drawImage(10, 700, QImage(g_outDir + "/Resources/minimap_bg.png"));
    // The field ends at x = 810, which leaves room for the icon beside it. Asking for 48 and 16
    // pixels shows two of the sizes stored in the ICO file.
    p.drawImage(830, 710, QIcon(g_outDir + "/SkirmixServer.ico").pixmap(48, 48).toImage());
    p.drawImage(830, 770, QIcon(g_outDir + "/SkirmixServer.ico").pixmap(16, 16).toImage());
    p.end();
    return sheet.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the contact sheet is made, as QIcon and its pixmaps need a running
    // QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <server/resources directory> [contact-sheet.png]\n", argv[0]);
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    // The &= does not short-circuit, so one failed file does not stop the rest from being written;
    // the failure still reaches the exit code, which is 1 then and 2 for wrong arguments.
    bool ok = true;
    ok &= save(alertIcon(24), "Resources/alert.png");
    ok &= save(alertIcon(16), "Resources/alert_mini.png");
    ok &= save(okIcon(25), "Resources/ok.png");
    ok &= save(okIcon(16), "Resources/ok_mini.png");
    ok &= save(failureIcon(24), "Resources/failure.png");
    ok &= save(messagesIcon(), "Resources/messages.png");
    ok &= save(userIcon(), "Resources/user.png");
    ok &= save(systemIcon(), "Resources/system.png");
    ok &= save(clientIcon(true), "Resources/online.png");
    ok &= save(clientIcon(false), "Resources/offline.png");
    ok &= save(shutdownIcon(), "Resources/shutdown.png");
    ok &= save(winnerLogo(), "Resources/winner_logo.png");
    ok &= save(scrollbarBg(), "Resources/scrollbar-vertical-bg.png");
    ok &= save(bigBuff(), "Resources/big_buff.png");
    ok &= save(minimapBackground(), "Resources/minimap_bg.png");
    const QColor red(220, 40, 45), redDark(120, 10, 15);
    const QColor blue(40, 90, 220), blueDark(10, 35, 120);
    ok &= save(robotIcon(red, redDark, false), "Resources/map/robot_red.png");
    ok &= save(robotIcon(red, redDark, true), "Resources/map/robot_red_dead.png");
    ok &= save(robotIcon(blue, blueDark, false), "Resources/map/robot_blue.png");
    ok &= save(robotIcon(blue, blueDark, true), "Resources/map/robot_blue_dead.png");
    // Each size is drawn afresh from the shapes rather than scaled down from the largest, which
    // keeps the small ones sharper.
    ok &= saveIco({programIcon(48), programIcon(32), programIcon(16)}, "SkirmixServer.ico");
    if (argc == 3)
        ok &= writeContactSheet(QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}
