// The resident memory of this process, for the tests and benchmarks that
// show a peer cannot make the client hold more than it should.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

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
