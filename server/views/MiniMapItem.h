// One marker of the referee's mini map (800 x 428.5 scene units for the
// 28 m x 15 m field): a robot as a numbered disc or a turned icon, with its
// position in metres on demand, or a big buff's picture while it is lit.
#pragma once

#include "RobotProtocol.h"

#include <QGraphicsItem>
#include <QString>

class MiniMapItem : public QGraphicsItem
{
public:
    enum Kind { RedRobot = 0, BlueRobot = 1, BigBuff = 3 };

    static constexpr qreal kFieldLength = 28.0; // metres along scene x
    static constexpr qreal kFieldWidth = 15.0;  // metres along scene y (pointing up)
    static constexpr qreal kSceneWidth = 800.0;
    static constexpr qreal kSceneHeight = 428.5;

    MiniMapItem(int kind, int number);

    // Keeps the record and moves the marker to the scene position of its x and
    // y (metres). A position that is not a finite number keeps the previous one.
    void setGpsData(const gps_data_t &gps);
    // Heading of the icon, truncated to whole degrees; not a number counts as 0.
    void setYaw(float degrees);
    void setIconMode(bool iconMode);
    // Robots: remaining HP (0 or less: drawn as dead). Big buffs: state, the
    // picture shows for 1 and 2.
    void setHp(int hp);
    void setShowPosValue(bool show);

    int kind() const { return m_kind; }
    int number() const { return m_number; }
    int yaw() const { return m_yaw; }
    bool iconMode() const { return m_iconMode; }
    int hp() const { return m_hp; }
    bool showPosValue() const { return m_showPosValue; }
    gps_data_t gps() const { return m_gps; }

    // Scene position of a field position in metres (before the clamp).
    static QPointF fieldToScene(qreal x, qreal y);
    // The text shown beside a robot when positions are on.
    QString positionText() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    bool isRobot() const { return m_kind == RedRobot || m_kind == BlueRobot; }
    qreal positionTextX() const;
    QRectF positionTextRect() const;
    void paintDisc(QPainter *painter, const QStyleOptionGraphicsItem *option);
    void paintIcon(QPainter *painter);
    void paintPosition(QPainter *painter, bool bold, qreal baseline);

    int m_yaw = 0;
    bool m_iconMode = false;
    int m_kind;
    int m_number;
    int m_hp = 0;
    bool m_showPosValue = false;
    gps_data_t m_gps;
};
