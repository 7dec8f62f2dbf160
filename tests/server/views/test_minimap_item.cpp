// The mini-map marker: field metres to scene position with the clamp, what
// each kind and state paints, that its bounding rectangle holds everything
// it paints, and that every change that alters the picture repaints it.
#include "MiniMapItem.h"
#include "ReviewShots.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The scene stands for a field of 28 x 15 metres: one metre is 800 / 28, about 28.57 units, across
// and 428.5 / 15, about the same, down.
const QRectF kSceneRect(0, 0, 800, 428.5);

gps_data_t gps(float x, float y, uint8_t anchors = 0)
{
    gps_data_t g;
    g.x = x;
    g.y = y;
    g.anchor_mask = anchors;
    return g;
}

// Paints the item alone on a transparent 300 x 300 image with its origin
// at the centre.
QImage paintAlone(MiniMapItem &item, QStyle::State state = QStyle::State_None)
{
    // On a transparent ground a pixel with alpha above 0 is one the item painted, which is what
    // paintedPixels() and strayPixels() rely on. The null widget passed to paint() stands for a
    // call without a view.
    QImage img(300, 300, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true); // as the mini-map view draws
    p.translate(150, 150);
    QStyleOptionGraphicsItem option;
    option.state = state;
    item.paint(&p, &option, nullptr);
    p.end();
    return img;
}

// Takes item coordinates and adds the origin at 150. The cast cuts towards zero, which picks the
// right pixel as long as the sum is not negative: x = -9 reads column 141.
QColor at(const QImage &img, qreal x, qreal y)
{
    return QColor::fromRgba(img.pixel(int(150 + x), int(150 + y)));
}

int paintedPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                ++n;
    return n;
}

// Every painted pixel lies inside the item's bounding rectangle.
QString strayPixels(MiniMapItem &item, const QImage &img)
{
    // The rectangle is moved by the same 150 as the painter in paintAlone(). A pixel counts as
    // stray unless its whole unit square lies inside, so an antialiased edge that reaches into the
    // next pixel is caught.
    const QRectF bounds = item.boundingRect().translated(150, 150);
    int stray = 0;
    QPoint first;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0 && !bounds.contains(QRectF(x, y, 1, 1))) {
                if (!stray)
                    first = QPoint(x - 150, y - 150);
                ++stray;
            }
    if (!stray)
        return QString();
    return QStringLiteral("%1 pixels outside %2,%3 %4x%5, first at %6,%7")
        .arg(stray).arg(item.boundingRect().x()).arg(item.boundingRect().y())
        .arg(item.boundingRect().width()).arg(item.boundingRect().height()).arg(first.x()).arg(first.y());
}

QRectF unite(const QList<QVariant> &args)
{
    QRectF all;
    for (const QRectF &r : args.at(0).value<QList<QRectF>>())
        all = all.united(r);
    return all;
}

// Collects the scene's repaint regions until the event loop is idle.
struct Repaints {
    QGraphicsScene &scene;
    QSignalSpy spy;
    explicit Repaints(QGraphicsScene &s) : scene(s), spy(&s, &QGraphicsScene::changed) {}
    // The scene collects changes and emits changed() from a queued call, so the spy has nothing to
    // show until events are processed.
    void settle() { QCoreApplication::processEvents(); }
    // Gives the joined region since the last call and empties the spy, so a call answers for the
    // steps just before it. A null result means nothing was repainted. Tests call it once after
    // their setup and drop the result, or the setup's repaints would be credited to the first
    // step.
    QRectF take()
    {
        settle();
        QRectF all;
        for (const QList<QVariant> &args : qAsConst(spy))
            all = all.united(unite(args));
        spy.clear();
        return all;
    }
};

} // namespace

class TestMiniMapItem : public QObject
{
    Q_OBJECT

private slots:
    void fieldToScene_data();
    void fieldToScene();
    void nonFinitePositionKept();
    void yawTruncated_data();
    void yawTruncated();
    void constructionByKind();
    void discColours_data();
    void discColours();
    void selectionAndHoverShades();
    void iconsByHp();
    void bigBuffByState_data();
    void bigBuffByState();
    void boundsHoldThePicture_data();
    void boundsHoldThePicture();
    void positionTextSide();
    void boundsHoldThePictureInAnyView();
    void changesRepaint();
    void movingRepaintsOldAndNewPlace();
    void reviewShot();
};

// "raw" is the unclamped result of fieldToScene(), "placed" the position after setGpsData(). The
// field's y points up and the scene's down, so (0,0) lands at y = 428.5. The clamp keeps the
// origin 12 from the left and top and 8 from the right and bottom, the reach of the disc from
// (-12,-12) to (8,8): 800 - 8 = 792 and 428.5 - 8 = 420.5.
void TestMiniMapItem::fieldToScene_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<QPointF>("raw");
    QTest::addColumn<QPointF>("placed");
    QTest::newRow("corner (0,0)") << 0.f << 0.f << QPointF(0, 428.5) << QPointF(12, 420.5);
    QTest::newRow("centre") << 14.f << 7.5f << QPointF(400, 214.25) << QPointF(400, 214.25);
    QTest::newRow("far corner") << 28.f << 15.f << QPointF(800, 0) << QPointF(792, 12);
    QTest::newRow("off the field") << -3.f << 40.f << QPointF(-3 * 800 / 28.0, 428.5 - 40 * 428.5 / 15) << QPointF(12, 12);
    QTest::newRow("inside") << 7.f << 3.f << QPointF(200, 342.8) << QPointF(200, 342.8);
}

void TestMiniMapItem::fieldToScene()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(QPointF, raw);
    QFETCH(QPointF, placed);
    const QPointF mapped = MiniMapItem::fieldToScene(x, y);
    QVERIFY(qAbs(mapped.x() - raw.x()) < 1e-3 && qAbs(mapped.y() - raw.y()) < 1e-3);

    QGraphicsScene scene(kSceneRect);
    for (int kind : {0, 1}) {
        auto *item = new MiniMapItem(kind, 3);
        scene.addItem(item);
        item->setGpsData(gps(x, y, 0x21));
        QVERIFY2(qAbs(item->pos().x() - placed.x()) < 1e-3 && qAbs(item->pos().y() - placed.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1,%2").arg(item->pos().x()).arg(item->pos().y())));
        // Clamping moves the marker and leaves the record alone: for x = -3 the item sits at 12
        // and gps().x is still -3.
        QCOMPARE(item->gps().x, x); // the record is kept as reported
        QCOMPARE(item->gps().anchor_mask, uint8_t(0x21));
    }
}

void TestMiniMapItem::nonFinitePositionKept()
{
    QGraphicsScene scene(kSceneRect);
    auto *item = new MiniMapItem(0, 1);
    scene.addItem(item);
    item->setGpsData(gps(14, 7.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each record has one bad coordinate and one good one. The good half must not be taken over
    // either: after gps(nan, 3) y is still 7.5.
    for (const gps_data_t &bad : {gps(nan, 3), gps(3, nan), gps(inf, 1), gps(2, -inf)}) {
        item->setGpsData(bad);
        QCOMPARE(item->pos(), QPointF(400, 214.25));
        QCOMPARE(item->gps().x, 14.f);
        QCOMPARE(item->gps().y, 7.5f);
    }
    item->setShowPosValue(true);
    QCOMPARE(item->positionText(), QStringLiteral("(14,7.5)"));
}

void TestMiniMapItem::yawTruncated_data()
{
    QTest::addColumn<float>("degrees");
    QTest::addColumn<int>("yaw");
    // Fractions are cut towards zero, so -0.5 becomes 0 where rounding down would give -1. Values
    // that are not finite become 0.
    QTest::newRow("89.9") << 89.9f << 89;
    QTest::newRow("-0.5") << -0.5f << 0;
    QTest::newRow("-89.9") << -89.9f << -89;
    QTest::newRow("359.99") << 359.99f << 359;
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("inf") << std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0;
}

void TestMiniMapItem::yawTruncated()
{
    QFETCH(float, degrees);
    QFETCH(int, yaw);
    MiniMapItem item(1, 2);
    // A yaw of 45 comes first so that the expected 0 for nan and the infinities has to be set by
    // the call; a new item starts at 0 anyway. Unlike a bad position, a bad yaw does not keep the
    // old value.
    item.setYaw(45.f);
    item.setYaw(degrees);
    QCOMPARE(item.yaw(), yaw);
}

// Kinds 0 and 1 are red and blue robots, drawn around the item's origin, and kind 3 is the big
// buff, drawn from its top left corner at (0, 0). The robot reacts to hovering and has a cursor of
// its own, the buff has neither.
void TestMiniMapItem::constructionByKind()
{
    MiniMapItem robot(0, 4);
    QCOMPARE(robot.hp(), 0);
    QCOMPARE(robot.yaw(), 0);
    QVERIFY(!robot.iconMode());
    QVERIFY(!robot.showPosValue());
    QVERIFY(robot.flags() & QGraphicsItem::ItemSendsGeometryChanges);
    QVERIFY(!(robot.flags() & QGraphicsItem::ItemIsMovable));
    QVERIFY(robot.acceptHoverEvents());
    QCOMPARE(robot.cursor().shape(), Qt::OpenHandCursor);
    QCOMPARE(robot.acceptedMouseButtons(), Qt::LeftButton);
    QVERIFY(robot.boundingRect().contains(QRectF(-15, -15, 25, 25)));
    QCOMPARE(robot.shape().boundingRect(), QRectF(-12, -12, 20, 20));

    MiniMapItem buff(3, 2);
    QCOMPARE(buff.boundingRect(), QRectF(0, 0, 44, 44));
    QCOMPARE(buff.shape().boundingRect(), QRectF(0, 0, 44, 44));
    QVERIFY(!(buff.flags() & QGraphicsItem::ItemSendsGeometryChanges));
    QVERIFY(!buff.acceptHoverEvents());
    QVERIFY(!buff.hasCursor());
}

// A robot counts as alive from 1 HP; 0 and negative values give the pale fill. Dead discs also
// swap the white outline for the team colour.
void TestMiniMapItem::discColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hp");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("outline");
    QTest::newRow("red alive") << 0 << 1500 << QColor(255, 0, 0) << QColor(Qt::white);
    QTest::newRow("red at 1") << 0 << 1 << QColor(255, 0, 0) << QColor(Qt::white);
    QTest::newRow("red dead") << 0 << 0 << QColor(255, 200, 200) << QColor(255, 0, 0);
    QTest::newRow("red negative") << 0 << -5 << QColor(255, 200, 200) << QColor(255, 0, 0);
    QTest::newRow("blue alive") << 1 << 300 << QColor(0, 0, 255) << QColor(Qt::white);
    QTest::newRow("blue dead") << 1 << 0 << QColor(200, 200, 255) << QColor(0, 0, 255);
}

void TestMiniMapItem::discColours()
{
    QFETCH(int, kind);
    QFETCH(int, hp);
    QFETCH(QColor, fill);
    QFETCH(QColor, outline);
    MiniMapItem item(kind, 1);
    item.setHp(hp);
    const QImage img = paintAlone(item);
    // disc (-12,-12) to (8,8): the fill left of the number, the outline
    // (half a pixel outside the disc) at the top
    QCOMPARE(at(img, -9, -2), fill);
    // Walks down the column x = -2, the middle of a disc from -12 to 8, until it meets the first
    // painted pixel. That pixel can be partly transparent, so its colour is compared with a
    // tolerance of 3 for rounding.
    int y = -16;
    while (y < 0 && at(img, -2, y).alpha() == 0)
        ++y;
    const QColor edge = at(img, -2, y);
    QVERIFY2(qAbs(edge.red() - outline.red()) <= 3 && qAbs(edge.green() - outline.green()) <= 3
                 && qAbs(edge.blue() - outline.blue()) <= 3,
             qPrintable(edge.name()));
    QCOMPARE(qAlpha(img.pixel(150 + 12, 150 - 12)), 0);
}

void TestMiniMapItem::selectionAndHoverShades()
{
    MiniMapItem item(0, 1);
    item.setHp(100);
    // Compared through rgb() because QColor holds finer components after darker() or lighter()
    // than an image pixel can. In the combined case darkening comes first; the other order would
    // give another colour, as lighter() on full red has to take away saturation instead of adding
    // brightness.
    QCOMPARE(at(paintAlone(item, QStyle::State_Selected), -9, -2).rgb(), QColor(255, 0, 0).darker(200).rgb());
    QCOMPARE(at(paintAlone(item, QStyle::State_MouseOver), -9, -2).rgb(), QColor(255, 0, 0).lighter(125).rgb());
    QCOMPARE(at(paintAlone(item, QStyle::State_Selected | QStyle::State_MouseOver), -9, -2).rgb(),
             QColor(255, 0, 0).darker(200).lighter(125).rgb());
}

void TestMiniMapItem::iconsByHp()
{
    const struct { int kind; int hp; const char *icon; } cases[] = {
        {0, 100, ":/Resources/map/robot_red.png"}, {0, 0, ":/Resources/map/robot_red_dead.png"},
        {1, 100, ":/Resources/map/robot_blue.png"}, {1, -1, ":/Resources/map/robot_blue_dead.png"}};
    for (const auto &c : cases) {
        MiniMapItem item(c.kind, 5);
        item.setIconMode(true);
        item.setHp(c.hp);
        const QImage img = paintAlone(item);
        // the icon scaled to 24 x 24 at (-12, -12); the number sits at the centre,
        // so compare a corner of the icon
        const QImage icon = QImage(QLatin1String(c.icon)).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!icon.isNull());
        int same = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (qAbs(qRed(img.pixel(138 + x, 138 + y)) - qRed(icon.pixel(x, y))) <= 2
                    && qAbs(qBlue(img.pixel(138 + x, 138 + y)) - qBlue(icon.pixel(x, y))) <= 2)
                    ++same;
        QVERIFY2(same >= 60, c.icon);
    }
    // turning: a yaw of 180 puts the barrel (at the top of the icon) below
    MiniMapItem item(0, 1);
    item.setIconMode(true);
    item.setHp(100);
    const QImage up = paintAlone(item);
    item.setYaw(180);
    const QImage down = paintAlone(item);
    QVERIFY(qAlpha(up.pixel(150, 150 - 11)) > 0);
    // Turning by 180 degrees about the origin takes the unit square at (0, -11) to the one at (-1,
    // 10), because a pixel is named by its top left corner.
    QVERIFY(qAlpha(down.pixel(150 - 1, 150 + 10)) > 0);
    QVERIFY(up != down);
}

void TestMiniMapItem::bigBuffByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("drawn");
    // For kind 3 the HP setter carries a state, and of these rows 1 and 2 are drawn. State 3
    // paints nothing, so being above 0 is not the condition.
    QTest::newRow("off") << 0 << false;
    QTest::newRow("available") << 1 << true;
    QTest::newRow("hit") << 2 << true;
    QTest::newRow("active") << 3 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestMiniMapItem::bigBuffByState()
{
    QFETCH(int, state);
    QFETCH(bool, drawn);
    MiniMapItem item(3, 1);
    item.setHp(state);
    const QImage img = paintAlone(item);
    if (!drawn) {
        QCOMPARE(paintedPixels(img), 0);
        return;
    }
    const QImage buff = QImage(QStringLiteral(":/Resources/big_buff.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(buff.size(), QSize(44, 44));
    // the picture at (0, 0), pixel for pixel (up to rounding)
    int differing = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 44; ++x) {
            const QRgb a = img.pixel(150 + x, 150 + y);
            const QRgb b = buff.pixel(x, y);
            // Colours are compared just where alpha is above 20: with little alpha the stored
            // colour is a coarse division result and may be far off without being visible.
            if (qAbs(qAlpha(a) - qAlpha(b)) > 2 || (qAlpha(b) > 20 && (qAbs(qRed(a) - qRed(b)) > 3 || qAbs(qGreen(a) - qGreen(b)) > 3 || qAbs(qBlue(a) - qBlue(b)) > 3)))
                ++differing;
        }
    QCOMPARE(differing, 0);
    // Equal counts show that nothing was painted outside the 44 x 44 square the loop looked at.
    QCOMPARE(paintedPixels(img), paintedPixels(buff));
}

// The rows look for large pictures: coordinates with many digits make long texts, and x above 25
// puts them on the left. Turning the icon matters because at 45 degrees a corner of the 24 x 24
// square reaches 12 x 1.414, about 17, from the origin along an axis, more than the 12 of the
// unturned icon.
void TestMiniMapItem::boundsHoldThePicture_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hp");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<float>("yaw");
    QTest::addColumn<bool>("showPos");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::newRow("disc") << 0 << 100 << false << 0.f << false << 3.f << 4.f;
    QTest::newRow("dead disc") << 1 << 0 << false << 0.f << false << 3.f << 4.f;
    QTest::newRow("disc with position") << 0 << 100 << false << 0.f << true << 12.3456f << 7.65432f;
    QTest::newRow("disc with position on the left") << 1 << 100 << false << 0.f << true << 27.9876f << 14.9876f;
    QTest::newRow("icon") << 0 << 100 << true << 0.f << false << 3.f << 4.f;
    QTest::newRow("icon at 45") << 0 << 100 << true << 45.f << false << 3.f << 4.f;
    QTest::newRow("icon at 137") << 1 << 0 << true << 137.f << false << 3.f << 4.f;
    QTest::newRow("icon at -90 with position") << 1 << 100 << true << -90.f << true << 0.123456f << 0.654321f;
    QTest::newRow("icon at 225 with position left") << 0 << 0 << true << 225.f << true << 26.5432f << 11.1111f;
    QTest::newRow("big buff") << 3 << 2 << false << 0.f << false << 0.f << 0.f;
}

void TestMiniMapItem::boundsHoldThePicture()
{
    QFETCH(int, kind);
    QFETCH(int, hp);
    QFETCH(bool, icon);
    QFETCH(float, yaw);
    QFETCH(bool, showPos);
    QFETCH(float, x);
    QFETCH(float, y);
    MiniMapItem item(kind, 4);
    item.setGpsData(gps(x, y));
    item.setHp(hp);
    item.setIconMode(icon);
    item.setYaw(yaw);
    item.setShowPosValue(showPos);
    const QImage img = paintAlone(item, QStyle::State_Selected | QStyle::State_MouseOver);
    QVERIFY(paintedPixels(img) > 0);
    const QString stray = strayPixels(item, img);
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
}

void TestMiniMapItem::positionTextSide()
{
    MiniMapItem item(0, 1);
    item.setHp(100);
    item.setShowPosValue(true);
    // The text changes side somewhere between x = 25 and 25.5. The scans stay clear of the disc,
    // which spans -12 to 8, so what they find is text.
    item.setGpsData(gps(25.f, 3.f));
    QCOMPARE(item.positionText(), QStringLiteral("(25,3)"));
    QImage img = paintAlone(item);
    // right of the marker (offset 5), nothing far left
    bool right = false;
    for (int x = 12; x < 60 && !right; ++x)
        for (int y = -12; y < 4 && !right; ++y)
            right = qAlpha(img.pixel(150 + x, 150 + y)) != 0;
    QVERIFY(right);
    for (int x = -75; x < -20; ++x)
        for (int y = -12; y < 4; ++y)
            QCOMPARE(qAlpha(img.pixel(150 + x, 150 + y)), 0);

    item.setGpsData(gps(25.5f, 3.f));
    QCOMPARE(item.positionText(), QStringLiteral("(25.5,3)"));
    img = paintAlone(item);
    bool left = false;
    for (int x = -75; x < -20 && !left; ++x)
        for (int y = -12; y < 4 && !left; ++y)
            left = qAlpha(img.pixel(150 + x, 150 + y)) != 0;
    QVERIFY(left);
    item.setGpsData(gps(12.3456789f, 1.f / 3.f));
    // Coordinates are written with up to six significant digits and no trailing zeros: 12.3456789
    // gives 12.3457, while 25 stays 25.
    QCOMPARE(item.positionText(), QStringLiteral("(12.3457,0.333333)"));
}

// A view of the mini map with a font of its own: the item paints on it as
// the view's viewport would.
class ItemCanvas : public QWidget
{
public:
    // Keeps a plain pointer, so the item has to outlive the canvas; the caller declares the item
    // first. The 300 x 300 size fits the origin at 150.
    explicit ItemCanvas(MiniMapItem *item) : m_item(item) { resize(300, 300); }
    bool drawItem = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!drawItem)
            return;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(150, 150);
        QStyleOptionGraphicsItem option;
        // Unlike paintAlone(), this passes a widget, and the painter opened on it starts with the
        // widget's font. An item that used the painter's font as it stands would draw the text
        // wider than it measured.
        m_item->paint(&p, &option, this);
    }

private:
    MiniMapItem *m_item;
};

void TestMiniMapItem::boundsHoldThePictureInAnyView()
{
    // The position text is measured for the bounding rectangle before any
    // view is known; whatever font the view has, the text drawn must be the
    // text measured, or moving markers leave trails.
    for (bool icon : {false, true}) {
        MiniMapItem item(icon ? 1 : 0, 2);
        item.setHp(100);
        item.setIconMode(icon);
        item.setShowPosValue(true);
        item.setGpsData(gps(12.3456789f, 1.f / 3.f));
        ItemCanvas canvas(&item);
        // Wide spacing, italics and 20 points set this font clearly apart from a default one, so
        // text drawn with it would run out of the bounds. The spacing and size hold even if the
        // family is not installed and Qt picks another.
        QFont wide(QStringLiteral("DejaVu Sans Mono"));
        wide.setLetterSpacing(QFont::AbsoluteSpacing, 8);
        wide.setItalic(true);
        wide.setPointSize(20);
        canvas.setFont(wide);
        canvas.drawItem = false;
        // The background is opaque here, so alpha cannot tell what the item painted; the picture
        // without the item serves as reference.
        const QImage blank = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        canvas.drawItem = true;
        const QImage img = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(img != blank);
        const QRectF bounds = item.boundingRect().translated(150, 150);
        int stray = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != blank.pixel(x, y) && !bounds.contains(QRectF(x, y, 1, 1)))
                    ++stray;
        QVERIFY2(stray == 0, qPrintable(QStringLiteral("%1 pixels outside the bounds (icon mode %2)").arg(stray).arg(icon)));
    }
}

void TestMiniMapItem::changesRepaint()
{
    QGraphicsScene scene(kSceneRect);
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    auto *item = new MiniMapItem(0, 2);
    scene.addItem(item);
    item->setGpsData(gps(14, 7.5f));
    item->setHp(100);
    Repaints repaints(scene);
    repaints.take();

    const auto covers = [&](const char *what) {
        // The item's rectangle is read after the change, so it includes a position text that has
        // just been switched on. A failing check leaves the lambda and not the test, so later
        // steps still run.
        const QRectF region = repaints.take();
        QVERIFY2(!region.isNull(), what);
        QVERIFY2(region.contains(item->sceneBoundingRect()), what);
    };
    const auto quiet = [&](const char *what) { QVERIFY2(repaints.take().isNull(), what); };

    item->setHp(0); // dies: pale colours
    covers("setHp");
    item->setHp(0);
    quiet("same hp");
    item->setIconMode(true);
    covers("setIconMode");
    item->setIconMode(true);
    quiet("same icon mode");
    item->setYaw(33.3f);
    covers("setYaw");
    item->setYaw(33.9f); // same whole degree
    quiet("same yaw");
    item->setShowPosValue(true);
    covers("setShowPosValue");
    // the repaint reaches the position text right of the marker
    item->setShowPosValue(false);
    item->setShowPosValue(true);
    const QRectF withText = repaints.take();
    QVERIFY(withText.contains(item->scenePos() + QPointF(40, -4)));
    item->setShowPosValue(true);
    quiet("same show flag");

    auto *buff = new MiniMapItem(3, 1);
    scene.addItem(buff);
    buff->setPos(285, 190);
    repaints.take();
    buff->setHp(1);
    const QRectF lit = repaints.take();
    QVERIFY(lit.contains(QRectF(285, 190, 44, 44)));
}

void TestMiniMapItem::movingRepaintsOldAndNewPlace()
{
    QGraphicsScene scene(kSceneRect);
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    auto *item = new MiniMapItem(1, 3);
    scene.addItem(item);
    item->setIconMode(true);
    item->setHp(100);
    item->setShowPosValue(true);
    item->setGpsData(gps(5, 5));
    Repaints repaints(scene);
    repaints.take();
    // Field position (5, 5) lies at about (142.9, 285.7) in the scene and (20, 10) at about
    // (571.4, 142.8), so the two places are well apart. The old one must be repainted too, or a
    // copy of the marker stays behind.
    const QRectF before = item->sceneBoundingRect();
    item->setGpsData(gps(20, 10));
    const QRectF after = item->sceneBoundingRect();
    const QRectF region = repaints.take();
    QVERIFY(region.contains(before));
    QVERIFY(region.contains(after));
}

void TestMiniMapItem::reviewShot()
{
    QGraphicsScene scene(kSceneRect);
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    auto *buff1 = new MiniMapItem(3, 1);
    auto *buff2 = new MiniMapItem(3, 2);
    scene.addItem(buff1);
    scene.addItem(buff2);
    buff1->setPos(285, 190);
    buff2->setPos(470, 190);
    buff1->setHp(1);
    buff2->setHp(0);
    const float pos[10][2] = {{2, 2}, {6, 12}, {9, 4}, {12, 9}, {4, 7}, {26, 13}, {22, 3}, {18, 10}, {15, 2}, {27.5f, 7}};
    for (int i = 0; i < 10; ++i) {
        // The first five are red and the next five blue, numbered 1 to 5 in each team: i = 7 is
        // blue 3. Indices 3 and 8 are dead, odd ones use icons, and the last, at x = 27.5, has its
        // position text on the left.
        auto *robot = new MiniMapItem(i < 5 ? 0 : 1, i % 5 + 1);
        scene.addItem(robot);
        robot->setGpsData(gps(pos[i][0], pos[i][1]));
        robot->setHp(i == 3 || i == 8 ? 0 : 500);
        robot->setIconMode(i % 2 == 1);
        robot->setYaw(float(-40 * i));
        robot->setShowPosValue(i < 3 || i > 7);
    }
    QImage img(800, 428, QImage::Format_ARGB32);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.drawImage(0, 0, QImage(QStringLiteral(":/Resources/minimap_bg.png")));
    p.setRenderHint(QPainter::Antialiasing, true);
    scene.render(&p, QRectF(0, 0, 800, 428), QRectF(0, 0, 800, 428));
    p.end();
    takeReviewShot(img, QStringLiteral("minimap_scene"));
}

QTEST_MAIN(TestMiniMapItem)
#include "test_minimap_item.moc"
