#include "MiniMapItem.h"

#include "SkirmixResources.h"

#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

// Robot marker: the marker's own box, widened to hold the icon turned to any
// angle (a 24 x 24 square about the centre reaches 12 * sqrt(2)).
const QRectF kRobotBaseRect(-15, -15, 25, 25);
const QRectF kRobotIconReach(-17.5, -17.5, 35, 35);
const QRectF kBigBuffRect(0, 0, 44, 44);

// The marker pictures, loaded once through Qt's pixmap cache (which the
// application empties when it goes away, unlike a static of our own).
QPixmap picture(const QString &name)
{
    QPixmap pixmap;
    if (!QPixmapCache::find(name, &pixmap)) {
        skirmixInitResources();
        if (pixmap.load(name))
            QPixmapCache::insert(name, pixmap);
    }
    return pixmap;
}

// The font of the position text, complete in itself: the bounding rectangle
// is measured with it before any view is known, so it must not take family,
// spacing or style from the view it is finally drawn on.
QFont positionFont(bool bold)
{
    QFont font = QGuiApplication::font();
    font.setBold(bold);
    font.setPixelSize(12);
    font.resolve(QFont::AllPropertiesResolved);
    return font;
}

} // namespace

MiniMapItem::MiniMapItem(int kind, int number)
    : m_kind(kind)
    , m_number(number)
{
    if (isRobot()) {
        setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
        setAcceptHoverEvents(true);
        setCursor(Qt::OpenHandCursor);
        setAcceptedMouseButtons(Qt::LeftButton);
    }
}

QPointF MiniMapItem::fieldToScene(qreal x, qreal y)
{
    return QPointF(x * kSceneWidth / kFieldLength, kSceneHeight - y * kSceneHeight / kFieldWidth);
}

void MiniMapItem::setGpsData(const gps_data_t &gps)
{
    const float x = gps.x;
    const float y = gps.y;
    const bool finite = std::isfinite(x) && std::isfinite(y);
    const float oldX = m_gps.x;
    const float oldY = m_gps.y;
    if (m_showPosValue)
        prepareGeometryChange(); // the position text changes its width
    m_gps = gps;
    if (!finite) {
        m_gps.x = oldX;
        m_gps.y = oldY;
        update();
        return;
    }
    setPos(fieldToScene(x, y));
    update();
}

void MiniMapItem::setYaw(float degrees)
{
    const int yaw = std::isfinite(degrees) && std::fabs(degrees) < 2.0e9f ? int(degrees) : 0;
    if (yaw == m_yaw)
        return;
    m_yaw = yaw;
    update();
}

void MiniMapItem::setIconMode(bool iconMode)
{
    if (iconMode == m_iconMode)
        return;
    prepareGeometryChange();
    m_iconMode = iconMode;
    update();
}

void MiniMapItem::setHp(int hp)
{
    if (hp == m_hp)
        return;
    m_hp = hp;
    update();
}

void MiniMapItem::setShowPosValue(bool show)
{
    if (show == m_showPosValue)
        return;
    prepareGeometryChange();
    m_showPosValue = show;
    update();
}

QString MiniMapItem::positionText() const
{
    return QStringLiteral("(%1,%2)").arg(double(m_gps.x)).arg(double(m_gps.y));
}

qreal MiniMapItem::positionTextX() const
{
    return m_gps.x > 25 ? -75 : 5;
}

QRectF MiniMapItem::positionTextRect() const
{
    // Both drawings of the text (bold at baseline 0, normal at baseline 1)
    // fit into the bold one moved down by a pixel. The glyphs' ink can reach
    // a little past the advance: take the larger of both and a margin.
    const QFontMetricsF metrics(positionFont(true));
    const QString text = positionText();
    QRectF r = metrics.boundingRect(text);
    r = r.united(QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.height()));
    r.translate(positionTextX(), 0);
    r.setBottom(r.bottom() + 1);
    return r.adjusted(-3, -3, 3, 3);
}

QRectF MiniMapItem::boundingRect() const
{
    if (!isRobot())
        return kBigBuffRect;
    QRectF r = kRobotBaseRect.united(kRobotIconReach);
    if (m_showPosValue)
        r = r.united(positionTextRect());
    return r;
}

QPainterPath MiniMapItem::shape() const
{
    QPainterPath path;
    if (isRobot())
        path.addEllipse(QRectF(-12, -12, 20, 20));
    else
        path.addEllipse(kBigBuffRect);
    return path;
}

void MiniMapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    Q_UNUSED(widget);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_kind == BigBuff) {
        if (m_hp == 1 || m_hp == 2) {
            // the resource is found by its name without suffix
            const QPixmap buff = picture(QStringLiteral(":/Resources/big_buff"));
            if (!buff.isNull())
                painter->drawPixmap(QPointF(0, 0), buff, QRectF(0, 0, 44, 44));
        }
        return;
    }
    if (!isRobot())
        return;
    if (m_iconMode)
        paintIcon(painter);
    else
        paintDisc(painter, option);
}

void MiniMapItem::paintDisc(QPainter *painter, const QStyleOptionGraphicsItem *option)
{
    const bool alive = m_hp > 0;
    QColor fill;
    QColor pen;
    if (m_kind == RedRobot) {
        fill = alive ? QColor(255, 0, 0) : QColor(255, 200, 200);
        pen = alive ? QColor(Qt::white) : QColor(255, 0, 0);
    } else {
        fill = alive ? QColor(0, 0, 255) : QColor(200, 200, 255);
        pen = alive ? QColor(Qt::white) : QColor(0, 0, 255);
    }
    if (option) {
        if (option->state & QStyle::State_Selected)
            fill = fill.darker(200);
        if (option->state & QStyle::State_MouseOver)
            fill = fill.lighter(125);
    }
    painter->setPen(pen);
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    painter->drawEllipse(QRectF(-12, -12, 20, 20));

    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(16);
    painter->setFont(font);
    painter->drawText(QPointF(-7, 3), QStringLiteral("%1").arg(m_number));

    if (m_showPosValue)
        paintPosition(painter, false, 1);
}

void MiniMapItem::paintIcon(QPainter *painter)
{
    const bool alive = m_hp > 0;
    QString name;
    if (m_kind == RedRobot)
        name = alive ? QStringLiteral(":/Resources/map/robot_red.png") : QStringLiteral(":/Resources/map/robot_red_dead.png");
    else
        name = alive ? QStringLiteral(":/Resources/map/robot_blue.png") : QStringLiteral(":/Resources/map/robot_blue_dead.png");
    const QPixmap icon = picture(name);
    painter->rotate(m_yaw);
    if (!icon.isNull())
        painter->drawPixmap(QPointF(-12, -12), icon.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    painter->rotate(-m_yaw);

    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(m_kind == RedRobot ? QColor(166, 36, 56) : QColor(3, 88, 155));
    painter->drawText(QPointF(-4, 3), QStringLiteral("%1").arg(m_number));

    if (m_showPosValue)
        paintPosition(painter, true, 0);
}

void MiniMapItem::paintPosition(QPainter *painter, bool bold, qreal baseline)
{
    painter->setFont(positionFont(bold));
    painter->setPen(Qt::black);
    painter->drawText(QPointF(positionTextX(), baseline), positionText());
}

void MiniMapItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    setCursor(Qt::ClosedHandCursor);
    QGraphicsItem::mousePressEvent(event);
}

void MiniMapItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    setCursor(Qt::OpenHandCursor);
    QGraphicsItem::mouseReleaseEvent(event);
}

QVariant MiniMapItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && scene()) {
        // keep the marker inside the map
        QPointF pos = value.toPointF();
        const QRectF area = scene()->sceneRect().adjusted(12, 12, -8, -8);
        if (!area.contains(pos)) {
            pos.setX(qMin(area.right(), qMax(pos.x(), area.left())));
            pos.setY(qMin(area.bottom(), qMax(pos.y(), area.top())));
            return pos;
        }
    }
    return QGraphicsItem::itemChange(change, value);
}
