/*
 * One map from object to index lets a single filter serve several bars; registering a bar again
 * overwrites its index.
 */
#include "ProgressBarDBClickFilter.h"

#include <QEvent>

void ProgressBarDBClickFilter::registerProgressBar(QObject *bar, int index)
{
    bars[bar] = index;
    bar->installEventFilter(this);
}

bool ProgressBarDBClickFilter::eventFilter(QObject *obj, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit toggled(bars.value(obj));
        return true;
    }
    return QObject::eventFilter(obj, event);
}
