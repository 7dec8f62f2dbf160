/*
 * Chains a recording handler in front of Qt's current message handler, sharing a mutex-guarded
 * list with the reader.
 */
#include "WarningGuard.h"

#include <QMutex>
#include <QtGlobal>

namespace {

QtMessageHandler g_previous = nullptr;
QStringList g_warnings;
QMutex g_mutex;

void guard(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        QMutexLocker lock(&g_mutex);
        g_warnings.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void installWarningGuard()
{
    // Install once: a second call while guard is active would make it its own predecessor,
    // recursing endlessly.
    g_previous = qInstallMessageHandler(guard);
}

QStringList takeUnexpectedWarnings()
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    // Returns and clears in one locked step, so no warning is reported twice.
    out.swap(g_warnings);
    return out;
}
