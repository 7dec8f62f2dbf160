// The field-device manager's big runes: available, being hit, active, and
// their timing.
#include "PeripheralManager.h"

#include "ConsoleLog.h"
#include "PeripheralHelpers.h"

#include <QTimer>

using periph::msOfSeconds;
using periph::validSideIndex;

bool PeripheralManager::runeAlwaysAble(int rune) const
{
    return rune == 0 ? bigBuffConfig.bigbuff1_always_able : bigBuffConfig.bigbuff2_always_able;
}

uint8_t PeripheralManager::refreshIntervalByte() const
{
    if (config.big_interval < 0)
        return 0;
    if (config.big_interval > 255)
        return 255;
    return static_cast<uint8_t>(config.big_interval);
}

uint8_t PeripheralManager::runeStatus(int rune) const
{
    return runeStatusOf(status->big_rune[rune].status_owner);
}

void PeripheralManager::setRuneStatus(int rune, uint8_t s)
{
    const uint8_t owner = runeOwnerOf(status->big_rune[rune].status_owner);
    status->big_rune[rune].status_owner = runeStatusOwner(s, owner);
}

void PeripheralManager::resetRune(int rune)
{
    if (!validSideIndex(rune))
        return;
    status->big_rune[rune].status_owner = 0;
    status->big_rune[rune].test = 0;
    status->big_rune[rune].reserved = 0;
    status->big_rune[rune].refresh_interval = refreshIntervalByte();
    pushRune(rune);
}

void PeripheralManager::becomeAvailable(int rune)
{
    status->big_rune[rune].status_owner = runeStatusOwner(RUNE_STATUS_AVAILABLE, 0);
    status->big_rune[rune].refresh_interval = refreshIntervalByte();
    runeStartTimer[rune]->stop();
    const QString text = rune == 0 ? tr("Symbol 0 available now !") : tr("Symbol 1 available now !");
    emit showMessage(text);
    emit showMessagetoAll(text);
    consoleLog(CONSOLE_EVENT, rune == 0 ? "Big  Rune 1" : "Big Rune 2", "Refresh interval:%lldms",
               static_cast<long long>(config.big_interval) * 100);
    emit buffBigStatusChanged(rune, RUNE_STATUS_AVAILABLE);
    pushRune(rune);
}

void PeripheralManager::startMainBuff1()
{
    becomeAvailable(0);
}

void PeripheralManager::startMainBuff2()
{
    becomeAvailable(1);
}

void PeripheralManager::hitBigRune(robot_property_t robot, uint8_t rune)
{
    if (!validSideIndex(rune))
        return;
    // Every hit report starts the idle time again, whatever the status.
    runeIdleEnd[rune]->start(RUNE_IDLE_MS);
    if (runeStatus(rune) != RUNE_STATUS_AVAILABLE)
        return;
    status->big_rune[rune].status_owner =
        runeStatusOwner(RUNE_STATUS_BEING_HIT, robot.robot_id & 0x0F);
    emit buffBigStatusChanged(rune, RUNE_STATUS_BEING_HIT);
    pushRune(rune);
}

void PeripheralManager::checkRuneActivation(int a)
{
    if (runeStatus(a) != RUNE_STATUS_BEING_HIT)
        return;
    if (runeRoundOf(status->big_rune[a].device_report) != RUNE_ROUND_COMPLETE)
        return;
    const int b = 1 - a;
    const qint64 effective = a == 0 ? bigBuffConfig.bigbuff1_effective_time
                                    : bigBuffConfig.bigbuff2_effective_time;
    const qint64 restartA = a == 0 ? bigBuffConfig.bigbuff1_restart_time
                                   : bigBuffConfig.bigbuff2_restart_time;
    const qint64 restartB = b == 0 ? bigBuffConfig.bigbuff1_restart_time
                                   : bigBuffConfig.bigbuff2_restart_time;

    setRuneStatus(a, RUNE_STATUS_ACTIVE);
    // Active ticks: the effective time and five ticks more. The tick counts
    // them down from the next tick on, so whatever the phase of this report
    // the rune stays active at least 0.4 s past its effective time. A rune
    // activated with no ticks has no end (it stays active until switched off).
    status->big_rune[a].data = static_cast<uint16_t>(qBound<qint64>(0, effective * 10 + 5, 65535));
    runeStartTimer[a]->start(msOfSeconds(restartA));

    setRuneStatus(b, RUNE_STATUS_OFF);
    runeStartTimer[b]->start(msOfSeconds(restartB));

    emit bigBuffAtcivated(runeOwnerOf(status->big_rune[a].status_owner), static_cast<uint8_t>(a));
    emit buffBigStatusChanged(a, RUNE_STATUS_ACTIVE);
    pushRune(0);
    pushRune(1);
}

void PeripheralManager::runeIdleEnded(int r)
{
    if (runeStatus(r) != RUNE_STATUS_BEING_HIT)
        return;
    status->big_rune[r].status_owner = runeStatusOwner(RUNE_STATUS_AVAILABLE, 0);
    pushRune(r);
}

void PeripheralManager::runeTick()
{
    for (int r = 0; r < 2; ++r) {
        // An active rune counts its ticks down, however it became active, and
        // ends on the tick that takes the last one. Once it is no longer
        // active the count stops and the ticks left stay in the record.
        rune_status_t &rune = status->big_rune[r];
        if (runeStatus(r) == RUNE_STATUS_ACTIVE && rune.data > 0) {
            --rune.data;
            if (rune.data == 0) {
                rune.status_owner = 0;
                pushRune(r);
            }
        }

        RuleDeadline &idle = *runeIdleEnd[r];
        idle.poll();
        // A rune set being hit after its idle time was up falls back too.
        if (idle.isReached())
            runeIdleEnded(r);
    }
}
