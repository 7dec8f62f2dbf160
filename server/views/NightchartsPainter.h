// Draws a flat pie with a drop shadow and a list legend from an ordered list
// of slices (name, colour, percent of the full circle). A plain value class:
// NightchartsWidget holds one and decides where and when it draws.
#pragma once

#include <QColor>
#include <QString>
#include <QVector>

class QPainter;

struct ChartPiece {
    QString name;
    QColor colour;
    float percent = 0.0f;
};

class NightchartsPainter
{
public:
    NightchartsPainter() = default;

    // Chart square at (x, y); the legend starts 20 pixels right of it.
    void setArea(double x, double y, double width, double height);
    // Appends a slice; drawing and legend follow insertion order. Returns 0.
    int addSlice(const QString &name, const QColor &colour, float percent);
    void clearSlices();
    int sliceCount() const;

    // Both draw with a painter already open on the target. paintChart starts
    // at the current start angle and leaves it advanced by every slice drawn,
    // so the next paint continues from there. Slices whose percent is not a
    // finite number are left out of the pie and the legend.
    void paintChart(QPainter *painter);
    void paintLegend(QPainter *painter);

    double startAngle() const { return m_startAngle; }
    double legendX() const { return m_legendX; }
    double legendY() const { return m_legendY; }
    const QVector<ChartPiece> &slices() const { return m_slices; }

private:
    double m_startAngle = 0.0; // degrees, 0 at three o'clock, counter-clockwise
    double m_x = 0.0;
    double m_y = 0.0;
    double m_width = 100.0;
    double m_height = 100.0;
    double m_legendX = 120.0;
    double m_legendY = 0.0;
    QVector<ChartPiece> m_slices;
};
