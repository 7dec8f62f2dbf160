// The end of one timed field rule on the monotonic clock. A rule starts its
// time at the event that begins it (whatever the phase of the 100 ms tick) and
// ends it when the clock reaches the deadline: a precise single-shot timer
// fires then, and the owner may also poll (the tick does), so the end comes
// no earlier than the rule's time and within a few milliseconds after it.
//
// The time may be paused and resumed (an airport cools only while its
// platform is empty): while paused the time left stands still. A deadline is
// idle (never started, or stopped), running, paused, or reached; it reaches
// once and then stays reached until it is started or stopped again.
//
// The clock is a function, so tests step it; polling is what the timer does
// when it fires, so tests call poll() instead of waiting.
#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QTimer;

class RuleDeadline {
public:
    using Clock = std::function<qint64()>;
    using Action = std::function<void()>;

    enum class State { Idle, Running, Paused, Reached };

    // clock: milliseconds of a monotonic clock (steadyMilliseconds when
    // empty); onReached runs once when the time is up. The timer is a child
    // of parent.
    RuleDeadline(QObject *parent, Clock clock, Action onReached);
    ~RuleDeadline();
    RuleDeadline(const RuleDeadline &) = delete;
    RuleDeadline &operator=(const RuleDeadline &) = delete;

    // Starts (or restarts) the time: ms from now, running. A time of 0 or
    // less is reached at the next poll or timer event.
    void start(qint64 ms);
    // Back to idle; onReached will not run.
    void stop();
    // Running -> paused keeping the time left; paused -> running from now.
    // Other states are left as they are, and so is a running deadline whose
    // time is already up (a time of 0 needs no running time).
    void setRunning(bool running);

    State state() const { return st; }
    bool isIdle() const { return st == State::Idle; }
    bool isReached() const { return st == State::Reached; }
    // Started and not reached nor stopped (running or paused).
    bool isPending() const { return st == State::Running || st == State::Paused; }
    // Milliseconds left while pending (never below 0), else 0.
    qint64 remainingMs() const;

    // Runs onReached when the time is up; true when it did.
    bool poll();

    // Changes the clock keeping the time left of a pending deadline.
    void setClock(Clock clock);

private:
    qint64 now() const;
    // Running, ending ms (0 or more) from now.
    void runFor(qint64 ms);
    void arm();

    Clock clock;
    Action onReached;
    QTimer *timer = nullptr;
    State st = State::Idle;
    qint64 deadline = 0; // clock value of the end while running
    qint64 left = 0;     // time left while paused
};
