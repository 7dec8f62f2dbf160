// The field-device manager: construction and its timers, the match phases,
// the configuration and the 100 ms tick. The mechanisms live beside it:
// PeripheralManager_link.cpp (frames and dispatch), _runes, _airports,
// _island (pillars and shortcuts) and _bullets (bullets and the arrow light).
#include "PeripheralManager.h"

#include "ConsoleLog.h"
#include "GameStatus.h"
#include "Overrides.h"
#include "PeripheralHelpers.h"
#include "RobotProtocol.h"
#include "le.h"

#include <QTimer>

#include <cstdlib>

using periph::msOfSeconds;
using periph::saturatingIncrement;

namespace {

// The timers measure the field's rule times (occupation, capture, the
// phases, the tick that counts rune, cooling and shortcut times). Qt's
// default coarse timers may fire up to 5 % early; precise ones never fire
// before their interval has passed.
QTimer *makeTimer(QObject *parent)
{
    auto *t = new QTimer(parent);
    // The timer repeats until it is stopped, so a slot meant to run once per start depends on a
    // stop() somewhere. The parent owns the timer and deletes it.
    t->setSingleShot(false);
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

} // namespace

PeripheralManager::PeripheralManager(QObject *parent, peripheral_status_t *status_)
    : QObject(parent), status(status_)
{
    // Without a record from the caller the manager keeps one of its own, so the rest of the code
    // can use status without a null check. A record passed in is not owned and has to outlive the
    // manager.
    if (!status) {
        ownRecord = std::make_unique<peripheral_status_t>();
        status = ownRecord.get();
    }
    // Registered by name so that signals with these argument types can also be delivered through
    // queued connections.
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<robot_property_t>("robot_property_t");

    deviceNet = skirmixDeviceNet();
    devicePort = skirmixDevicePort();
    random = [] { return static_cast<quint32>(std::rand()); };

    frameSeq = 0;

    tickTimer = makeTimer(this);
    connect(tickTimer, &QTimer::timeout, this, &PeripheralManager::onTick);
    pushTimer = makeTimer(this);
    connect(pushTimer, &QTimer::timeout, this, &PeripheralManager::sendNotifyInfo);
    // The timeout signal carries no index, so each side's timer is connected to a slot of its own;
    // the airport and pillar timers below follow the same pattern.
    for (int r = 0; r < 2; ++r)
        runeStartTimer[r] = makeTimer(this);
    connect(runeStartTimer[0], &QTimer::timeout, this, &PeripheralManager::startMainBuff1);
    connect(runeStartTimer[1], &QTimer::timeout, this, &PeripheralManager::startMainBuff2);
    airportsStartTimer = makeTimer(this);
    connect(airportsStartTimer, &QTimer::timeout, this, &PeripheralManager::startAllAirPort);
    for (int a = 0; a < 2; ++a) {
        occupationTimer[a] = makeTimer(this);
        healTimer[a] = makeTimer(this);
    }
    connect(occupationTimer[0], &QTimer::timeout, this, &PeripheralManager::AirPortAchieved_0);
    connect(occupationTimer[1], &QTimer::timeout, this, &PeripheralManager::AirPortAchieved_1);
    connect(healTimer[0], &QTimer::timeout, this, &PeripheralManager::airportHealRobotPerSecond_0);
    connect(healTimer[1], &QTimer::timeout, this, &PeripheralManager::airportHealRobotPerSecond_1);
    for (int i = 0; i < PILLAR_COUNT; ++i)
        captureTimer[i] = makeTimer(this);
    connect(captureTimer[0], &QTimer::timeout, this, &PeripheralManager::pillarActived_0);
    connect(captureTimer[1], &QTimer::timeout, this, &PeripheralManager::pillarActived_1);
    connect(captureTimer[2], &QTimer::timeout, this, &PeripheralManager::pillarActived_2);
    connect(captureTimer[3], &QTimer::timeout, this, &PeripheralManager::pillarActived_3);
    connect(captureTimer[4], &QTimer::timeout, this, &PeripheralManager::pillarActived_4);
    connect(captureTimer[5], &QTimer::timeout, this, &PeripheralManager::pillarActived_5);
    pillarStartTimer = makeTimer(this);
    connect(pillarStartTimer, &QTimer::timeout, this, &PeripheralManager::startPillar);
    magazineStartTimer = makeTimer(this);
    connect(magazineStartTimer, &QTimer::timeout, this, &PeripheralManager::startMagazine);
    autoAppendTimer = makeTimer(this);
    connect(autoAppendTimer, &QTimer::timeout, this, &PeripheralManager::onAutoAppendBullets);
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value: each deadline keeps its own side after the loop variable
        // is gone.
        runeIdleEnd[i] = std::make_unique<RuleDeadline>(this, nullptr, [this, i] { runeIdleEnded(i); });
        coolingEnd[i] = std::make_unique<RuleDeadline>(this, nullptr, [this, i] { coolingEnded(i); });
        // The idle time runs from construction as from a hit, so a rune
        // found being hit without one still falls back.
        runeIdleEnd[i]->start(RUNE_IDLE_MS);
    }
    shortcutCloseEnd[0] = std::make_unique<RuleDeadline>(this, nullptr, [this] { shortcutInactive_0(); });
    shortcutCloseEnd[1] = std::make_unique<RuleDeadline>(this, nullptr, [this] { shortcutInactive_1(); });

    // onTick() ages only the entries already present, so every device key is entered here before
    // the first tick.
    for (int key = 0; key < PERI_DEVICE_KEY_COUNT; ++key)
        deviceAge[key] = PERI_INITIAL_AGE;
    status->magazine[0] = magazine_status_t();
    status->magazine[1] = magazine_status_t();
    tickTimer->start(TICK_MS);
    arrowOverride = false;
    // resetAll() stops timers and deadlines through their pointers, so it can run only after all
    // of them have been created. The tick timer started just before cannot fire in between,
    // because timeouts wait for the event loop.
    resetAll();
    pushTimer->start(PUSH_MS);
}

PeripheralManager::~PeripheralManager() = default;

// Lists the deadlines in the order rune idle, cooling, shortcut close. The pointers stay owned by
// the manager and must not be deleted or kept beyond it. The three arrays need the same type, or
// the brace list in the loop does not compile.
std::vector<RuleDeadline *> PeripheralManager::ruleDeadlines() const
{
    std::vector<RuleDeadline *> all;
    for (const auto *set : {&runeIdleEnd, &coolingEnd, &shortcutCloseEnd})
        for (const auto &d : *set)
            all.push_back(d.get());
    return all;
}

// ---------------------------------------------------------------------------
// Tick
//
// The rune active times count down on the tick. The other rule times (rune
// idle, airport cooling, shortcut close) end on their own deadlines at their
// time; the tick polls those deadlines as well.

void PeripheralManager::onTick()
{
    runeTick();
    // Ages count ticks, not milliseconds, and stop at INT_MAX, since a further increment would
    // overflow the signed counter.
    for (auto it = deviceAge.begin(); it != deviceAge.end(); ++it)
        it.value() = saturatingIncrement(it.value());
    airportTick();
    shortcutTick();
}

// ---------------------------------------------------------------------------
// Phases and configuration

void PeripheralManager::resetAll()
{
    // Timers are stopped before the states are cleared, so no earlier occupation, capture or
    // delayed start fires later on the fresh state. The tick and push timers keep running, and the
    // rune start timers are not stopped in this list; stopAll() does that itself.
    magazineStartTimer->stop();
    autoAppendTimer->stop();
    airportsStartTimer->stop();
    pillarStartTimer->stop();
    for (int a = 0; a < 2; ++a) {
        occupationTimer[a]->stop();
        healTimer[a]->stop();
    }
    for (QTimer *t : captureTimer)
        t->stop();

    for (int i = 0; i < PILLAR_COUNT; ++i)
        status->pillar_status[i] = PILLAR_IDLE;
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        status->shortcut_status[j] = SHORTCUT_CLOSED;
    for (uint8_t &b : status->reserved)
        b = 0;
    status->island_report = island_report_t();
    pairScheduled.fill(0);
    pillarReleased.fill(false);
    // The old deadlines have to stop before updateShortcutAbsence() runs; stopping them afterwards
    // would cancel the close times it has just started.
    for (auto &end : shortcutCloseEnd)
        end->stop();
    // No cards now: the close time of each shortcut starts again.
    updateShortcutAbsence();
    pillarsWon.fill(0);

    for (int a = 0; a < 2; ++a) {
        coolingEnd[a]->stop();
        status->airport[a] = airport_status_t();
        // Airports stay locked from here until startGame() unlocks them as its last step.
        status->airport[a].status_flags = AIRPORT_STATUS_OFF | AIRPORT_FLAG_LOCKED;
        status->airport[a].airport_param = AIRPORT_PARAM_DEFAULT;
    }

    for (int m = 0; m < 2; ++m) {
        status->magazine[m] = magazine_status_t();
        pushMagazine(m, magazine_status_t::RESET_PUSH_SIZE);
    }

    for (int b = 0; b < BUFF_COUNT; ++b) {
        status->buff[b].defence_flag = 0;
        status->buff[b].reserved = 0;
        status->buff[b].defense = 0;
        status->buff[b].rune_ticks = 0;
    }

    awaitingLoad.fill(0);

    // A rune set to be always able is left out here, in startGame() and in stopAll(), so it keeps
    // its state across the match phases.
    for (int r = 0; r < 2; ++r) {
        if (!runeAlwaysAble(r))
            resetRune(r);
    }
}

void PeripheralManager::startGame()
{
    // Comes first because it stops the airport, pillar and magazine start timers that are started
    // below; a later call would cancel them.
    resetAll();
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r))
            continue;
        resetRune(r);
        const int starttime = r == 0 ? bigBuffConfig.bigbuff1_starttime
                                     : bigBuffConfig.bigbuff2_starttime;
        // A start time of 60 becomes 60000 ms. A negative one becomes 0 and fires on the next pass
        // of the event loop, and 3000000 seconds is cut to INT_MAX milliseconds.
        runeStartTimer[r]->start(msOfSeconds(starttime));
    }
    airportsStartTimer->start(msOfSeconds(config.airport_start_time));
    pillarStartTimer->start(msOfSeconds(config.pillar_start_time));
    magazineStartTimer->start(msOfSeconds(config.pillar_mazagine_start));

    for (int a = 0; a < 2; ++a) {
        // Byte 0 holds the flags and bytes 1 and 2 the parameter, low byte first; the last byte
        // stays 0.
        uint8_t bytes[4] = {AIRPORT_STATUS_OFF | AIRPORT_FLAG_WEIGHT_RESET | AIRPORT_FLAG_LOCKED,
                            0, 0, 0};
        le_put_u16(bytes + 1, AIRPORT_PARAM_DEFAULT);
        pushAirport(a, bytes);
    }

    grantBoth(100);

    status->light_flags = withRedInvincible(status->light_flags, 1);
    status->light_flags = withBlueInvincible(status->light_flags, 1);

    // Has to stay after resetAll() and the frames above, which both set the lock bit; an earlier
    // unlock would be overwritten.
    setAirportsLocked(false);
}

void PeripheralManager::stopAll()
{
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r))
            continue;
        // resetAll() does not stop this timer in its own list, so without the stop here a rune
        // could still start after the match was stopped.
        runeStartTimer[r]->stop();
        resetRune(r);
        // Sent before resetAll(), so a directly connected slot still sees the airports, pillars
        // and shortcuts as they were.
        emit buffBigStatusChanged(r, RUNE_STATUS_OFF);
    }
    resetAll();
    consoleLog(CONSOLE_WARNING, "Peripheral", "Stop all...");
}

void PeripheralManager::pulseDevices()
{
    // The enable and test flags are raised in the record only around the pushes, and each push is
    // made twice. They are cleared at the end without another push, so the cleared values go out
    // with whatever is sent next. The pushed totals stay at 0 afterwards.
    for (int round = 0; round < 2; ++round) {
        for (int m = 0; m < 2; ++m) {
            status->magazine[m].enable = 1;
            status->magazine[m].pushed_total = 0;
            pushMagazine(m, magazine_status_t::RESET_PUSH_SIZE);
        }
    }
    status->big_rune[0].test = 1;
    status->big_rune[1].test = 1;
    for (int round = 0; round < 2; ++round) {
        pushRune(0);
        pushRune(1);
    }
    status->big_rune[0].test = 0;
    status->big_rune[1].test = 0;
    status->magazine[0].enable = 0;
    status->magazine[1].enable = 0;
}

void PeripheralManager::setCountdownStates()
{
    // Overwrites whatever state the pillars and shortcuts had, so calling this during a fight
    // would lose captured pillars and open shortcuts.
    for (int i = 0; i < PILLAR_COUNT; ++i)
        status->pillar_status[i] = PILLAR_PRESTART;
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        status->shortcut_status[j] = SHORTCUT_PRESTART;
    for (int a = 0; a < 2; ++a)
        setAirportStatus(a, AIRPORT_STATUS_PRESTART);
}

void PeripheralManager::setAirportsLocked(bool locked)
{
    for (int a = 0; a < 2; ++a)
        setAirportFlag(a, AIRPORT_FLAG_LOCKED, locked);
}

void PeripheralManager::setConfig(const PeripheralConfig &cfg)
{
    // Stored before the loop, since refreshIntervalByte() is not given cfg. Start timers that are
    // already running keep their interval; new start times apply from the next startGame().
    config = cfg;
    for (int r = 0; r < 2; ++r)
        status->big_rune[r].refresh_interval = refreshIntervalByte();
}

void PeripheralManager::setBigBuffConfig(const BigBuffConfig &cfg)
{
    // Stored first because the checks in the loop get only the rune's index, not cfg. A rune that
    // is always able becomes available at once, without waiting for a match start, while a start
    // timer already running for the other is not restarted here.
    bigBuffConfig = cfg;
    for (int r = 0; r < 2; ++r) {
        if (runeAlwaysAble(r)) {
            becomeAvailable(r);
        } else if (runeStatus(r) != RUNE_STATUS_ACTIVE) {
            // An active rune keeps running out its time; saving the settings
            // only switches off a rune that is not active.
            setRuneStatus(r, RUNE_STATUS_OFF);
            emit buffBigStatusChanged(r, RUNE_STATUS_OFF);
        }
    }
}

