// What the field-device manager tests reach beyond its public interface: the
// random source of the pillar pairs, the real 100 ms and 200 ms timers, the
// next frame sequence number, the phase timers and the counters that grow
// with the tick. A friend of PeripheralManager; only tests include it.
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
    // Sets every counter that grows with the tick (device ages, rune idle
    // ticks, airport cooling ticks, shortcut close ticks) to value, so the
    // behaviour after a very long run can be stepped without waiting for it.
    void setTickCounters(int value)
    {
        for (auto it = m.deviceAge.begin(); it != m.deviceAge.end(); ++it)
            it.value() = value;
        m.runeIdleTicks.fill(value);
        m.coolingEmptyTicks.fill(value);
        m.shortcutCloseTicks.fill(value);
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
    int runeIdleTicksOf(int rune) const { return side(rune) ? m.runeIdleTicks[rune] : 0; }
    int coolingEmptyTicksOf(int airport) const { return side(airport) ? m.coolingEmptyTicks[airport] : 0; }
    int awaitingLoadOf(int airport) const { return side(airport) ? m.awaitingLoad[airport] : 0; }
    int shortcutCloseTicksOf(int shortcut) const
    {
        return shortcut >= 0 && shortcut < SHORTCUT_COUNT ? m.shortcutCloseTicks[shortcut] : 0;
    }
    bool pillarReleasedOf(int pillar) const { return pillar >= 0 && pillar < PILLAR_COUNT && m.pillarReleased[pillar]; }
    // side 1 red, 2 blue
    int pillarsWonOf(int side) const { return side == 1 || side == 2 ? m.pillarsWon[side - 1] : 0; }

private:
    static bool side(int i) { return i == 0 || i == 1; }

    PeripheralManager &m;
};
