// The match clock and the state transitions it drives: preparation,
// module self-check, start countdown and fight, with pause, resume and reset.
// It works on the match status record (state, remain_time, pause flags) and
// on a monotonic millisecond clock that tests can replace, so a whole match
// can be stepped without waiting. Wall-clock time is kept only for the start
// times that are shown and stored.
//
// MatchFlow drives it (the window's steps and its 100 ms tick) and carries
// out what it reports; the window keeps no rule of its own about the clock.
#pragma once

#include "GameStatus.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class MatchClock {
public:
    // Milliseconds of a monotonic clock; only differences matter.
    using MonotonicMs = std::function<qint64()>;

    // Default: a steady clock of the process.
    MatchClock();
    explicit MatchClock(MonotonicMs now);

    void setClock(MonotonicMs now);
    qint64 nowMs() const;
    // Source of the wall-clock time of the start (default: the system's).
    using WallClock = std::function<QDateTime()>;
    void setWallClock(WallClock wall);

    // Whole seconds from now to the end of the current phase, truncated
    // toward zero.
    int secondsLeft() const;

    // Preparation of P seconds before a fight of D seconds with a self-check
    // of S seconds (0: none). Returns false, changing nothing, when P <= 0.
    // R becomes D + P + S + F + 1 so the first tick shows P.
    bool startPreparation(game_status_t &status, int P, int D, int S);
    // Self-check phase: state SelfChecking, R = D + S + F; the end of the
    // phase is not moved.
    void startSelfCheck(game_status_t &status, int D, int S);
    // Start arms the start countdown, which begins START_DELAY_MS later
    // (the window's timer, or a test stepping it) only while still armed:
    // Reset and game over disarm it. Start's button stays disabled while the
    // countdown is armed.
    static constexpr int START_DELAY_MS = 10;
    void armStart() { startIsArmed = true; }
    bool startArmed() const { return startIsArmed; }
    // Start countdown: state Freezed, R = D + F; the fight begins F seconds
    // from now.
    void startCountdown(game_status_t &status, int D);
    // Back to Ready with R = 0, not paused, Start disarmed, and the last
    // fight forgotten (forgetLastFight).
    void reset(game_status_t &status);
    // What happened in the last match's fight (fight start, airport lock,
    // time up) is forgotten, so the next fight fires each of them once
    // again. Runs wherever the match data are cleared.
    void forgetLastFight();
    // Pause: allowed in Preparing and SelfChecking only (pause flags set);
    // returns false when refused.
    bool pause(game_status_t &status);
    // Resume: pause flags cleared, the phase ends R + 1 seconds from now.
    // Returns true in SelfChecking, where the self-check start runs again.
    bool resume(game_status_t &status);

    enum class Transition {
        None,
        SelfCheck, // the preparation ran out: start the self-check
        Start,     // one second before the start countdown: press Start
        Fight,     // the countdown reached 0: the state is now Fighting
    };

    // What a countdown tick asks of the window, in this order: the
    // transition, then the thirty-seconds warning, then the label.
    struct CountdownStep {
        bool handled = false;  // false: paused or the same second as before
        int remain = 0;        // R (never below D)
        int beforeFight = 0;   // X = R - D
        Transition transition = Transition::None;
        // Y = X - S - F reached 30 in Preparing: the 30-seconds sound and the
        // field devices' countdown states.
        bool thirtySecondsLeft = false;
        // The preparation label: Y as minutes:seconds (negative past the end
        // of the preparation) while the match stays in Preparing, otherwise
        // X % 60. Every transition leaves Preparing (the self-check enters
        // SelfChecking, Start resets to Ready, the end of the countdown enters
        // Fighting), so a second with a transition shows X % 60.
        QString prepareLabel;
    };

    struct FightStep {
        bool handled = false;      // false: the same second as before, nothing due
        int remain = 0;            // R, never below 0
        bool showClock = false;    // R <= D: the fight clock label shows R
        bool fightStarts = false;  // first tick at or below D of this match
        bool lockAirports = false; // first tick at or below D - 60 of this match
        bool timeUp = false;       // first tick at or below 0 of this match
    };

    // The 100 ms tick: the countdown tick in Preparing, SelfChecking and
    // Freezed, the fight tick in Fighting, nothing in the other states.
    // paused: the pause button is down.
    struct Tick {
        CountdownStep countdown;
        FightStep fight;
    };
    Tick tick(game_status_t &status, bool paused, bool autoStartOnTime, int D, int S);

    // Start of the fight on the monotonic clock and on the wall clock (set
    // by the start countdown, F seconds ahead, and by the preparation; a
    // fight reached from the preparation without a countdown, after a
    // stall, starts where the countdown would have ended).
    qint64 gameStartMs() const { return startMs; }
    QDateTime gameStartWallTime() const { return startWall; }
    // Milliseconds since the start of the fight (negative before it).
    qint64 elapsedMs() const { return nowMs() - startMs; }
    // End of the phase.
    qint64 gameEndMs() const { return endMs; }
    // Game over: the phase ends now, and Start is no longer armed.
    void gameOver()
    {
        endMs = nowMs();
        startIsArmed = false;
    }

    bool fightHasStarted() const { return fightStarted; }

private:
    QDateTime wallNow() const;
    CountdownStep countdownTick(game_status_t &status, bool paused, bool autoStartOnTime, int D, int S);
    FightStep fightTick(game_status_t &status, int D);

    MonotonicMs clock;
    WallClock wallClock;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QDateTime startWall;
    int lastCountdownValue = 0;
    int lastFightValue = 0;
    bool fightStarted = false;
    bool airportsLocked = false;
    bool timeUpFired = false;
    bool startIsArmed = false;
};
