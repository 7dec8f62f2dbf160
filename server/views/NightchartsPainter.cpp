#include "NightchartsPainter.h"

#include <QBrush>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <climits>
#include <cmath>

namespace {

bool drawable(const ChartPiece &piece)
{
    return std::isfinite(piece.percent);
}

// Angles go to QPainter in sixteenths of a degree, truncated toward zero;
// absurdly large values are held to the int range instead of overflowing.
int sixteenths(double degrees)
{
    const double v = degrees * 16.0;
    if (!(v > double(INT_MIN)))
        return INT_MIN;
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(v);
}

// Where a slice starts, for QPainter: the carried-over start angle grows by
// every paint, so hand over its place on the circle (the same drawing)
// rather than a number that would one day leave the int range.
int startSixteenths(double degrees)
{
    return sixteenths(std::isfinite(degrees) ? std::fmod(degrees, 360.0) : 0.0);
}

} // namespace

void NightchartsPainter::setArea(double x, double y, double width, double height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_legendX = x + width + 20.0;
    m_legendY = y;
}

int NightchartsPainter::addSlice(const QString &name, const QColor &colour, float percent)
{
    m_slices.append(ChartPiece{name, colour, percent});
    return 0;
}

void NightchartsPainter::clearSlices()
{
    m_slices.clear();
}

int NightchartsPainter::sliceCount() const
{
    return m_slices.size();
}

void NightchartsPainter::paintChart(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);

    const int x = static_cast<int>(m_x);
    const int y = static_cast<int>(m_y);
    const int w = static_cast<int>(m_width);
    const int h = static_cast<int>(m_height);

    // Each slice fades from its colour at the top towards black.
    QLinearGradient gradient(m_x + m_width * 0.5, m_y, m_x + m_width * 0.5, m_y + m_height * 2.5);
    gradient.setColorAt(1, Qt::black);

    // Shadow: the whole pie in dark grey, five pixels lower.
    double total = 0.0;
    for (const ChartPiece &piece : m_slices)
        if (drawable(piece))
            total += double(piece.percent) * 3.6;
    painter->setBrush(QBrush(Qt::darkGray));
    painter->drawPie(x, static_cast<int>(m_y + 5), w, h, startSixteenths(m_startAngle), sixteenths(total));

    QPen pen;
    pen.setWidth(2);
    for (const ChartPiece &piece : m_slices) {
        if (!drawable(piece))
            continue;
        gradient.setColorAt(0, piece.colour);
        painter->setBrush(QBrush(gradient));
        pen.setColor(piece.colour);
        painter->setPen(pen);
        const double angle = double(piece.percent) * 3.6;
        painter->drawPie(x, y, w, h, startSixteenths(m_startAngle), sixteenths(angle));
        m_startAngle += angle;
    }
}

void NightchartsPainter::paintLegend(QPainter *painter)
{
    painter->setPen(Qt::SolidLine);

    // Rows of the drawable slices, first slice on top.
    QVector<int> rows;
    for (int i = 0; i < m_slices.size(); ++i)
        if (drawable(m_slices.at(i)))
            rows.append(i);

    for (int row = rows.size() - 1; row >= 0; --row) {
        const ChartPiece &piece = m_slices.at(rows.at(row));
        const int h = painter->fontMetrics().height();
        const int left = static_cast<int>(m_legendX + 5);
        const int top = static_cast<int>(m_legendY + 5 + row * (h + 10));
        painter->setBrush(QBrush(piece.colour, Qt::SolidPattern));
        painter->drawRect(left, top, h, h);
        const QString text = piece.name + QStringLiteral(" - ")
                             + QString::number(double(piece.percent), 'f', 1) + QStringLiteral("%");
        painter->drawText(left + h + 5, top + h / 2 + 5, text);
    }
}
