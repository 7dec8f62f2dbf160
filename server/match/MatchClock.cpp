/*
 * Turns a monotonic end time into the match's remaining seconds and decides on each tick whether a
 * phase change or fight event is due. Preparation, start countdown and resume set endMs; tick()
 * then picks the countdown or the fight step by the record's state and reports what MatchFlow has
 * to carry out. The tick itself changes the state only when it enters Fighting. End times lie one
 * second past the nominal length, because truncation would otherwise drop the first second at
 * once. The fight's events fire once until forgetLastFight() runs, so that call has to come
 * between two fights.
 */
#include "MatchClock.h"

#include "ClockTexts.h"
#include "SteadyClock.h"

namespace {

constexpr int F = GAME_START_COUNTDOWN_SECONDS;

// The record holds unsigned 16-bit seconds: without the clamp, -1 would be stored as 65535 and
// 65536 as 0.
uint16_t clampU16(qint64 v)
{
    if (v < 0)
        return 0;
    if (v > 0xFFFF)
        return 0xFFFF;
    return static_cast<uint16_t>(v);
}

} // namespace

MatchClock::MatchClock()
    : MatchClock(MonotonicMs())
{
}

MatchClock::MatchClock(MonotonicMs now)
{
    setClock(std::move(now));
}

void MatchClock::setClock(MonotonicMs now)
{
    // Calling an empty function would throw, so the steady clock takes its place; the default
    // constructor relies on this. Start and end times already stored are not converted to the new
    // clock.
    clock = now ? std::move(now) : MonotonicMs(steadyMilliseconds);
}

void MatchClock::setWallClock(WallClock wall)
{
    wallClock = std::move(wall);
}

QDateTime MatchClock::wallNow() const
{
    return wallClock ? wallClock() : QDateTime::currentDateTime();
}

qint64 MatchClock::nowMs() const
{
    return clock();
}

int MatchClock::secondsLeft() const
{
    // Integer division truncates toward zero, as the clock's seconds must.
    return static_cast<int>((endMs - nowMs()) / 1000);
}

bool MatchClock::startPreparation(game_status_t &status, int P, int D, int S)
{
    if (P <= 0)
        return false;
    startMs = nowMs();
    startWall = wallNow();
    const qint64 R = static_cast<qint64>(D) + P + S + F + 1;
    status.remain_time = clampU16(R);
    status.game_duration = static_cast<uint16_t>(D);
    status.prepare_time = static_cast<uint16_t>(P);
    status.selfcheck_time = static_cast<uint16_t>(S);
    endMs = startMs + R * 1000;
    status.result = static_cast<uint8_t>(status.result & 0x0F); // winner nibble cleared
    status.pause_flags = 0;
    status.winner_team_id = 0;
    status.game_state = GAME_STATE_PREPARING;
    return true;
}

void MatchClock::startSelfCheck(game_status_t &status, int D, int S)
{
    status.game_state = GAME_STATE_SELFCHECKING;
    // This value only lasts until the next unpaused tick, which computes R from the unchanged
    // endMs.
    status.remain_time = clampU16(static_cast<qint64>(D) + S + F);
}

void MatchClock::startCountdown(game_status_t &status, int D)
{
    status.game_state = GAME_STATE_FREEZED;
    status.remain_time = clampU16(static_cast<qint64>(D) + F);
    startMs = nowMs() + F * 1000;
    startWall = wallNow().addSecs(F);
    // With D = 420, 421 seconds remain at startMs; a millisecond later truncation gives 420 and
    // the countdown is over.
    endMs = startMs + (static_cast<qint64>(D) + 1) * 1000;
}

void MatchClock::reset(game_status_t &status)
{
    status.game_state = GAME_STATE_READY;
    status.remain_time = 0;
    status.pause_flags = 0;
    startIsArmed = false;
    forgetLastFight();
}

void MatchClock::forgetLastFight()
{
    fightStarted = false;
    airportsLocked = false;
    timeUpFired = false;
}

bool MatchClock::pause(game_status_t &status)
{
    if (status.game_state != GAME_STATE_PREPARING && status.game_state != GAME_STATE_SELFCHECKING)
        return false;
    // endMs is not moved here. Ticks are held off by the button state passed to tick(), not by
    // these flags, so remain_time stays as it was for resume().
    status.pause_flags = GAME_PAUSE_FLAGS;
    return true;
}

bool MatchClock::resume(game_status_t &status)
{
    status.pause_flags = 0;
    // A stored 300 puts the end 301 seconds away, so the next tick reads 300 again instead of 299.
    endMs = nowMs() + (static_cast<qint64>(status.remain_time) + 1) * 1000;
    return status.game_state == GAME_STATE_SELFCHECKING;
}

MatchClock::CountdownStep MatchClock::countdownTick(game_status_t &status, bool paused,
                                                     bool autoStartOnTime, int D, int S)
{
    CountdownStep step;
    if (paused)
        return step;
    int s = secondsLeft();
    if (s < D)
        s = D;
    status.remain_time = clampU16(s);
    step.remain = s;
    step.beforeFight = s - D;

    // The end of the countdown always takes effect, even when a stalled
    // tick lands on a value already handled in an earlier match.
    const bool countdownOver = (s == D) && (autoStartOnTime || status.game_state == GAME_STATE_FREEZED);
    if (step.beforeFight == lastCountdownValue && !countdownOver)
        return step;
    step.handled = true;

    if (autoStartOnTime && s == D + S + F && S != 0) {
        if (status.game_state != GAME_STATE_SELFCHECKING)
            step.transition = Transition::SelfCheck;
    } else if (autoStartOnTime && s == D + F + 1) {
        // A tick in the same millisecond as startCountdown() still reads D + F + 1; this check
        // keeps it from pressing Start again.
        if (status.game_state != GAME_STATE_FREEZED)
            step.transition = Transition::Start;
    } else if (countdownOver) {
        step.transition = Transition::Fight;
        // A stall past the automatic Start leaves no start countdown to set
        // the fight's start: it lies where that countdown would have put it,
        // not at the preparation's start.
        if (status.game_state != GAME_STATE_FREEZED) {
            const qint64 fightStart = endMs - (static_cast<qint64>(D) + 1) * 1000;
            startWall = startWall.addMSecs(fightStart - startMs);
            startMs = fightStart;
        }
        status.game_state = GAME_STATE_FIGHTING;
    }

    const bool stillPreparing = status.game_state == GAME_STATE_PREPARING && step.transition == Transition::None;
    const int preparationLeft = step.beforeFight - S - F;
    step.thirtySecondsLeft = stillPreparing && preparationLeft == 30;
    step.prepareLabel = stillPreparing ? formatClock(preparationLeft) : QString::number(step.beforeFight % 60);
    lastCountdownValue = step.beforeFight;
    return step;
}

MatchClock::FightStep MatchClock::fightTick(game_status_t &status, int D)
{
    FightStep step;
    int R = secondsLeft();
    if (R < 0)
        R = 0; // after time up the clock stands at 0
    step.remain = R;
    status.remain_time = clampU16(R);

    // lastFightValue survives from match to match, so these two let a tick through even when R
    // equals the last value of an earlier fight.
    const bool startDue = !fightStarted && R <= D;
    const bool timeUpDue = !timeUpFired && R <= 0;
    if (R == lastFightValue && !startDue && !timeUpDue)
        return step;
    step.handled = true;

    step.showClock = R <= D;
    // With D = 420 the lock falls at R = 360. With D below 60 the threshold is negative and R
    // stops at 0, so the lock is never reported.
    if (!airportsLocked && R <= D - 60) {
        airportsLocked = true;
        step.lockAirports = true;
    }
    if (startDue) {
        fightStarted = true;
        step.fightStarts = true;
    }
    if (timeUpDue) {
        timeUpFired = true;
        step.timeUp = true;
    }
    lastFightValue = R;
    return step;
}

MatchClock::Tick MatchClock::tick(game_status_t &status, bool paused, bool autoStartOnTime, int D, int S)
{
    Tick t;
    switch (status.game_state) {
    case GAME_STATE_PREPARING:
    case GAME_STATE_SELFCHECKING:
    case GAME_STATE_FREEZED:
        // The tick that enters Fighting returns only this step; the fight's start is reported by
        // the next tick, after MatchFlow has reset the robots.
        t.countdown = countdownTick(status, paused, autoStartOnTime, D, S);
        break;
    case GAME_STATE_FIGHTING:
        t.fight = fightTick(status, D);
        break;
    default:
        break;
    }
    return t;
}
