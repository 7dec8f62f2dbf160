/*
 * Each press logs its line first, then reads the key's environment variable afresh, so the log
 * shows the key even when no program is configured.
 */
#include "ScreenRecorderKeys.h"

#include <QProcess>
#include <QStringList>

DefaultScreenRecorderKeys::DefaultScreenRecorderKeys(LogFn logFn)
    : log(std::move(logFn))
{
}

void DefaultScreenRecorderKeys::press(Key key)
{
    const bool start = key == StartKey;
    if (log)
        log(start ? QStringLiteral("Screen recorder: start key (F7)") : QStringLiteral("Screen recorder: stop key (F8)"));
    const QString command =
        qEnvironmentVariable(start ? "SKIRMIX_RECORDER_START" : "SKIRMIX_RECORDER_STOP").trimmed();
    if (command.isEmpty())
        return;
    // A command that is not empty after trimming has at least one part, which takeFirst()
    // requires.
    QStringList args = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString program = args.takeFirst();
    if (!QProcess::startDetached(program, args) && log)
        log(QStringLiteral("Screen recorder: %1 could not be started").arg(program));
}
