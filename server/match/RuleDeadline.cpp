#include "RuleDeadline.h"

#include "SteadyClock.h"

#include <QTimer>

#include <algorithm>
#include <climits>

RuleDeadline::RuleDeadline(QObject *parent, Clock clock_, Action onReached_)
    : clock(std::move(clock_))
    , onReached(std::move(onReached_))
    , timer(new QTimer(parent))
{
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a precise one never fires
    // before its interval and poll() checks the clock anyway.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        if (!poll() && st == State::Running)
            arm(); // woke before the clock reached the deadline: wait the rest
    });
}

RuleDeadline::~RuleDeadline()
{
    // The timer belongs to the parent; it must not call back into a deadline
    // that is gone (the owner destroys its deadlines before its children).
    QObject::disconnect(timer, nullptr, timer, nullptr);
    timer->stop();
}

qint64 RuleDeadline::now() const
{
    return clock ? clock() : steadyMilliseconds();
}

void RuleDeadline::arm()
{
    const qint64 ms = std::clamp<qint64>(deadline - now(), 0, INT_MAX);
    timer->start(static_cast<int>(ms));
}

void RuleDeadline::runFor(qint64 ms)
{
    st = State::Running;
    const qint64 base = now();
    // Saturate rather than overflow for absurd settings.
    deadline = ms > LLONG_MAX - base ? LLONG_MAX : base + ms;
    arm();
}

void RuleDeadline::start(qint64 ms)
{
    runFor(std::max<qint64>(ms, 0));
}

void RuleDeadline::stop()
{
    st = State::Idle;
    timer->stop();
}

void RuleDeadline::setRunning(bool running)
{
    if (running && st == State::Paused) {
        runFor(left);
    } else if (!running && st == State::Running) {
        left = std::max<qint64>(deadline - now(), 0);
        if (left == 0)
            return; // already due: nothing is left to wait for
        st = State::Paused;
        timer->stop();
    }
}

qint64 RuleDeadline::remainingMs() const
{
    if (st == State::Running)
        return std::max<qint64>(deadline - now(), 0);
    if (st == State::Paused)
        return left;
    return 0;
}

bool RuleDeadline::poll()
{
    if (st != State::Running || now() < deadline)
        return false;
    st = State::Reached;
    timer->stop();
    if (onReached)
        onReached();
    return true;
}

void RuleDeadline::setClock(Clock clock_)
{
    const qint64 rest = remainingMs();
    clock = std::move(clock_);
    if (st == State::Running)
        runFor(rest);
}
