/*
 * Splits times by integer division; minutes are not wrapped into hours, so 3600 s reads "60:00".
 */
#include "ClockTexts.h"

QString formatGameTime(qint64 ms)
{
    // 125007 ms gives "2:05,007".
    return QStringLiteral("%1:%2,%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString formatMinutes(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char(' '));
}

QString formatClock(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
