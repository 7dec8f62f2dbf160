// The match's steps in their order: Preparation, Start and its delayed start
// countdown, Reset, pause and resume, the self-check start, what each 100 ms
// tick carries out, and the clock's part of game over. The decisions are made
// here, on the match clock and the match status record; what a step shows,
// plays, sends or switches on the field is asked of the owner (the main
// window) through Effects, at the point of the step where it belongs.
#pragma once

#include "GameStatus.h"
#include "MatchClock.h"

#include <QString>

class MatchFlow {
public:
    // What the steps ask of their owner. The hooks named "...Begins" run
    // before the clock changes, those named "...Begun"/"...Ends" after it.
    class Effects {
    public:
        virtual ~Effects() = default;

        // The operator's settings: D, S, P and auto start on time.
        virtual int fightSeconds() const = 0;
        virtual int selfCheckSeconds() const = 0;
        virtual int preparationSeconds() const = 0;
        virtual bool autoStartOnTime() const = 0;
        // The pause button (checkable): down while the countdown is paused.
        virtual bool pauseButtonDown() const = 0;
        virtual void setPauseButtonDown(bool down) = 0;
        // Start's button.
        virtual void setStartEnabled(bool enabled) = 0;
        // ROBOT_OP_RESET to every robot and base.
        virtual void resetRobots() = 0;

        // Reset: recorder stop key, field buttons and the preparation group
        // enabled, sounds stopped, clock labels cleared, RESET event, log.
        virtual void resetBegins() = 0;
        // Reset: result repeats ended, the match's rows dropped, field
        // devices stopped, match data cleared.
        virtual void resetEnds() = 0;

        // Preparation start: match data and self-check counters cleared.
        virtual void preparationClears() = 0;
        // Preparation start with P > 0: the fight label cleared.
        virtual void preparationBegins() = 0;
        // Preparation start: label P, log, ready flags, device pulse,
        // PREPARE event, HP-loss charts.
        virtual void preparationBegun(int seconds) = 0;

        // Start, after its Reset: recorder keys, link statistics, game model,
        // match data, robots reset, field devices stopped, preparation group
        // disabled.
        virtual void startBegins() = 0;
        // Start, once armed: field buttons disabled, countdown sound.
        virtual void startArmed() = 0;
        // Runs MatchFlow::runStartCountdown() MatchClock::START_DELAY_MS from now.
        virtual void armStartDelay() = 0;

        // Start countdown: clock labels, COUNTDOWN event, device pulse.
        virtual void countdownBegins() = 0;
        // Start countdown: label 5, log, the match's database transaction.
        virtual void countdownBegun() = 0;

        // Self-check start: the fight label shows D, the preparation label cleared.
        virtual void selfCheckBegins() = 0;
        // Self-check start: the preparation label shows S + F, log.
        virtual void selfCheckBegun() = 0;

        // Pause accepted / resume: their log lines.
        virtual void countdownPaused() = 0;
        virtual void countdownResumed() = 0;

        // Countdown tick: thirty seconds of preparation left (the sound and
        // the field devices' countdown states), and the preparation label.
        virtual void thirtySecondsLeft() = 0;
        virtual void showPreparationLabel(const QString &text) = 0;

        // Fight tick: the fight clock shows R (the preparation label
        // cleared), the fight starts, the airports lock, time is up.
        virtual void showFightClock(int remain) = 0;
        virtual void fightStarts() = 0;
        virtual void lockAirports() = 0;
        virtual void timeUp() = 0;
    };

    MatchFlow(MatchClock &clock, game_status_t &status, Effects &effects)
        : clock(clock), status(status), fx(effects)
    {
    }

    // Preparation: robots reset, Reset, then the preparation start.
    void prepare();
    // Preparation start: the match data cleared and the last fight
    // forgotten, then Ready to Preparing; false (the match stays in Ready)
    // when P <= 0.
    bool startPreparation();
    // Start: Reset, then the start countdown armed to begin after the delay.
    void start();
    // The delayed start countdown: enters Freezed, but only while Start's
    // arming holds; a Reset or game over in between disarmed it.
    void runStartCountdown();
    // Reset: back to Ready, R = 0, not paused, Start disarmed and enabled,
    // the last match's fight events forgotten.
    void reset();
    // The pause button went down (true) or up. Pause is refused outside
    // Preparing and SelfChecking: the button goes up again and false is
    // returned. Resume in SelfChecking runs the self-check start again.
    bool pauseClicked(bool down);
    // Self-check start: SelfChecking, R = D + S + F.
    void startSelfCheck();
    // The 100 ms tick: the clock's tick, then what it reports, in this
    // order: the transition, the thirty seconds, the preparation label; in
    // the fight the clock label, the fight start, the airport lock, time
    // up. Returns what the clock reported.
    MatchClock::Tick tick();
    // Game over: the clock stops and Start is enabled again.
    void gameOver();

private:
    void carryOut(const MatchClock::CountdownStep &step);
    void carryOut(const MatchClock::FightStep &step);
    void showStartArmed();

    MatchClock &clock;
    game_status_t &status;
    Effects &fx;
};
