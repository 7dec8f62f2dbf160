// What the field-device manager tests reach beyond its public interface: the
// random source of the pillar pairs, the real 100 ms and 200 ms timers, the
// next frame sequence number, the phase timers, the device ages and the
// clock of the rule times. A friend of PeripheralManager; only tests include it.
#pragma once

#include "PeripheralManager.h"

#include <QTimer>

#include <functional>
#include <utility>

class PeripheralManagerTestAccess
{
public:
    // The phase timers of the manager.
    enum PhaseTimer {
        RuneStartTimer,     // index 0/1
        AirportsStartTimer,
        OccupationTimer,    // index 0/1
        HealTimer,          // index 0/1
        CaptureTimer,       // index 0-5
        PillarStartTimer,
        MagazineStartTimer,
        AutoAppendTimer,
    };

    explicit PeripheralManagerTestAccess(PeripheralManager &manager) : m(manager) {}

    // Replaces the generator that picks the pillar pairs (an empty one is ignored).
    void setRandomSource(std::function<quint32()> source)
    {
        if (source)
            m.random = std::move(source);
    }
    // Starts or stops the real tick and push timers (tests call the slots).
    void setPeriodicTimersEnabled(bool enabled)
    {
        if (enabled) {
            m.tickTimer->start(PeripheralManager::TICK_MS);
            m.pushTimer->start(PeripheralManager::PUSH_MS);
        } else {
            m.tickTimer->stop();
            m.pushTimer->stop();
        }
    }
    void setFrameSeq(uint16_t seq) { m.frameSeq = seq; }
    uint16_t nextFrameSeq() const { return m.frameSeq; }
    // Sets the counters that grow with the tick (the device ages) to value,
    // so the behaviour after a very long run can be stepped without waiting.
    void setTickCounters(int value)
    {
        for (auto it = m.deviceAge.begin(); it != m.deviceAge.end(); ++it)
            it.value() = value;
    }

    // The rule times of the manager, each on its own deadline.
    enum RuleTime {
        RuneIdle,       // index 0/1
        AirportCooling, // index 0/1
        ShortcutClose,  // index 0/1
    };
    // Replaces the monotonic clock of every rule time, keeping the time left
    // of those that run; tests step it instead of waiting.
    void setClock(std::function<qint64()> clock)
    {
        for (RuleDeadline *d : m.ruleDeadlines())
            d->setClock(clock);
    }
    // What the deadline timers do when they fire: ends every rule whose time
    // is up on the clock.
    void fireDueDeadlines()
    {
        for (RuleDeadline *d : m.ruleDeadlines())
            d->poll();
    }
    // The deadline of a rule time, null for an index out of range.
    const RuleDeadline *ruleTime(RuleTime kind, int index) const
    {
        if (index < 0 || index >= 2)
            return nullptr;
        switch (kind) {
        case RuneIdle:
            return m.runeIdleEnd[index].get();
        case AirportCooling:
            return m.coolingEnd[index].get();
        case ShortcutClose:
            return m.shortcutCloseEnd[index].get();
        }
        return nullptr;
    }
    // Milliseconds left of a rule time that runs or is paused, -1 otherwise.
    qint64 ruleTimeLeft(RuleTime kind, int index) const
    {
        const RuleDeadline *d = ruleTime(kind, index);
        return d && d->isPending() ? d->remainingMs() : -1;
    }

    // Age in ticks of device key (peri_device_key_t), -1 when it has no entry.
    int deviceAgeOf(int key) const { return m.deviceAge.value(key, -1); }
    // Interval in ms of a running phase timer, -1 when it is stopped.
    int phaseTimerInterval(PhaseTimer timer, int index = 0) const
    {
        const QTimer *t = nullptr;
        switch (timer) {
        case RuneStartTimer:
            t = side(index) ? m.runeStartTimer[index] : nullptr;
            break;
        case AirportsStartTimer:
            t = m.airportsStartTimer;
            break;
        case OccupationTimer:
            t = side(index) ? m.occupationTimer[index] : nullptr;
            break;
        case HealTimer:
            t = side(index) ? m.healTimer[index] : nullptr;
            break;
        case CaptureTimer:
            t = index >= 0 && index < PILLAR_COUNT ? m.captureTimer[index] : nullptr;
            break;
        case PillarStartTimer:
            t = m.pillarStartTimer;
            break;
        case MagazineStartTimer:
            t = m.magazineStartTimer;
            break;
        case AutoAppendTimer:
            t = m.autoAppendTimer;
            break;
        }
        return t && t->isActive() ? t->interval() : -1;
    }
    int awaitingLoadOf(int airport) const { return side(airport) ? m.awaitingLoad[airport] : 0; }
    bool pillarReleasedOf(int pillar) const { return pillar >= 0 && pillar < PILLAR_COUNT && m.pillarReleased[pillar]; }
    // side 1 red, 2 blue
    int pillarsWonOf(int side) const { return side == 1 || side == 2 ? m.pillarsWon[side - 1] : 0; }

private:
    static bool side(int i) { return i == 0 || i == 1; }

    PeripheralManager &m;
};
