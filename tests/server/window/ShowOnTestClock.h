// Start-up of a window test that drives the match clock itself.
#pragma once

#include "WindowTestSupport.h"

#include <QTest>

#include <memory>

namespace windowtest {

// Fails the running test when warnings other than the missing sounds' came.
inline void expectOnlySoundWarnings(const QStringList &warnings)
{
    const QStringList unexpected = withoutSoundWarnings(warnings);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

// Shows a new window, waits until it is on screen and makes its test access,
// with the match clock on the test's clock. The warnings of the start-up,
// taken by takeWarnings, may only be about the missing sounds. A failure
// fails the running test: the caller checks QTest::currentTestFailed().
template <typename Window, typename Access, typename Clock, typename TakeWarnings>
void showOnTestClock(Window &window, std::unique_ptr<Access> &access, Clock clock, TakeWarnings takeWarnings)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    access.reset(new Access(window));
    access->runOnTestClock(clock);
    expectOnlySoundWarnings(takeWarnings());
}

} // namespace windowtest
