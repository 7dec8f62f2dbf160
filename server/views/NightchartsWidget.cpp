/*
 * Holds the slices in m_painter and fits pie and legend to the widget's current size when
 * painting.
 */
#include "NightchartsWidget.h"

#include <QPainter>

#include <algorithm>

NightchartsWidget::NightchartsWidget(QWidget *parent)
    : QWidget(parent)
{
    reset();
}

NightchartsWidget::~NightchartsWidget() = default;

void NightchartsWidget::reset()
{
    // Also returns the start angle to 0, which clearItems leaves as it is.
    m_painter = NightchartsPainter();
    m_leftMargin = 16;
    m_topMargin = 16;
}

void NightchartsWidget::addItem(const QString &name, const QColor &colour, float percent)
{
    m_painter.addSlice(name, colour, percent);
}

void NightchartsWidget::clearItems()
{
    m_painter.clearSlices();
}

void NightchartsWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_painter.sliceCount() == 0)
        return;

    QPainter painter(this);
    // Room for the legend: 150 pixels to the right, 100 below.
    const int size = std::min(width() - m_leftMargin - 150, height() - m_topMargin - 100);
    // Must precede both draw calls, which take their positions from it; a 400 x 300 widget gives a
    // 184 pixel square.
    m_painter.setArea(m_leftMargin, m_topMargin, size, size);
    m_painter.paintChart(&painter);
    m_painter.paintLegend(&painter);
}
