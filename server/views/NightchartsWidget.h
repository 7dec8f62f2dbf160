// A robot panel's HP-loss pie chart: a child widget that paints the slices it
// is given, with a legend to the right. Paints nothing while it has no slice.
#pragma once

#include "NightchartsPainter.h"

#include <QWidget>

class NightchartsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NightchartsWidget(QWidget *parent = nullptr);
    ~NightchartsWidget() override;

    // Neither schedules a repaint: the caller shows or repaints the widget.
    void addItem(const QString &name, const QColor &colour, float percent);
    void clearItems();

    const NightchartsPainter &chartPainter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reset();

    NightchartsPainter m_painter;
    int m_leftMargin = 16;
    int m_topMargin = 16;
};
