/*
 * Keeps one map entry per key: its first line passes at once, and later ones are measured from the
 * last line that passed, so held-back lines do not prolong the wait.
 */
#include "LogThrottle.h"

#include <QElapsedTimer>

#include <climits>
#include <memory>

LogThrottle::LogThrottle(qint64 periodMs) : m_periodMs(periodMs)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
}

void LogThrottle::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

bool LogThrottle::admit(const QByteArray &key, int *heldBack)
{
    const qint64 now = m_clock();
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        m_entries.insert(key, Entry{now, 0});
        if (heldBack)
            *heldBack = 0;
        return true;
    }
    // With a period of 1000 and a pass at 5000, a line at 5999 is held back and one at 6000
    // passes.
    if (now - it->lastPassed < m_periodMs) {
        if (it->heldBack < INT_MAX)
            ++it->heldBack;
        return false;
    }
    if (heldBack)
        *heldBack = it->heldBack;
    it->lastPassed = now;
    it->heldBack = 0;
    return true;
}
