/*
 * Reads one timer, started on the first call, in milliseconds.
 */
#include "SteadyClock.h"

#include <QElapsedTimer>

qint64 steadyMilliseconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
