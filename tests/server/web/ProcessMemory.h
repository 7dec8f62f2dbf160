// The resident memory of this process, for the tests and benchmarks that
// show a peer cannot make the client hold more than it should.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <malloc.h>

// A line of /proc/self/status in KiB ("VmRSS:" the resident memory now,
// "VmHWM:" its peak so far), or -1 when it cannot be read.
inline long residentKiB(const QByteArray &field = QByteArrayLiteral("VmRSS:"))
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Gives the memory freed so far back to the system and starts the peak
// ("VmHWM:") afresh from what is resident then, so that neither a peak
// reached earlier nor freed memory kept for reuse can hide growth from here
// on. False where the kernel cannot reset the peak.
inline bool resetPeakResident()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5", 1) == 1 && f.flush();
}
