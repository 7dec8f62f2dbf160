// Holds back repeated log lines: per key, one line may pass per period; the
// lines held back in between are counted, so the next line that passes can
// say how many were not shown.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <functional>

class LogThrottle
{
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    explicit LogThrottle(qint64 periodMs = 1000);

    // Replaces the clock (tests step their own); an empty one is ignored.
    void setClock(Clock clock);

    // True when a line for key may be written now. Then *heldBack (when
    // given) gets the number of lines for key held back since the last one
    // that passed, and that count starts again from 0.
    bool admit(const QByteArray &key, int *heldBack = nullptr);

private:
    struct Entry {
        qint64 lastPassed = 0;
        int heldBack = 0;
    };

    qint64 m_periodMs;
    Clock m_clock;
    QHash<QByteArray, Entry> m_entries;
};
