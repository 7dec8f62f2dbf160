// The airport state machine: opening, occupation by a device report,
// forced occupation, achievement with its heals, waiting for load, cooling
// and the return to open.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

using namespace periphtest;

Q_DECLARE_METATYPE(QList<int>)

namespace {

// One HealRobot emission in comparable form; the equality operator lets QCOMPARE check whole
// lists.
struct Heal {
    int type;
    int id;
    int percent;
    int reason;
    bool operator==(const Heal &o) const
    {
        return type == o.type && id == o.id && percent == o.percent && reason == o.reason;
    }
};

// Keeps the order of the emissions, so a comparison with the expected list checks the order of the
// heals as well as their content.
QList<Heal> heals(const QSignalSpy &spy)
{
    QList<Heal> out;
    for (const QList<QVariant> &args : spy) {
        const auto r = args.at(0).value<robot_property_t>();
        out.append({r.robot_type, r.robot_id, args.at(1).toInt(), args.at(2).toInt()});
    }
    return out;
}

// The heals expected for one airport, in ascending id: airport 0 gives ids 1 to 5, airport 1 gives
// 6 to 10.
QList<Heal> sideHeals(int airport, int percent)
{
    QList<Heal> out;
    for (int id = airport * 5 + 1; id <= airport * 5 + 5; ++id)
        out.append({0xFE, id, percent, 9});
    return out;
}

// Drives airport a into a state by the events that lead there.
// state: 0 off, 1 open, 2 occupying, 3 achieved (no load yet),
// 31 achieved after a report with load, 4 cooling, 5 pre-start.
void driveTo(Rig &rig, int a, int state, bool forced)
{
    // This call takes no airport, so a and forced have no effect for state 5.
    if (state == 5) {
        rig.m->setCountdownStates();
        return;
    }
    if (state == 0)
        return;
    // The game is not started here, so the airport keeps the locked flag it has after the reset.
    // The full flag comparison in coolingStopsHealsAndClearsForced relies on that.
    rig.m->startAirPort(a);
    // Set while the airport is open, so that occupying and achieved carry it too. Cooling clears
    // it again, so it is gone in state 4.
    if (forced)
        rig.m->setAirportForced(a, true);
    if (state == 1)
        return;
    rig.airportReport(a, AIRPORT_OCCUPIED, 0);
    if (state == 2)
        return;
    // Calls the slot of the occupation timer instead of letting its 10 seconds pass.
    if (a == 0)
        rig.m->AirPortAchieved_0();
    else
        rig.m->AirPortAchieved_1();
    // The load of 7 ends the wait for load. From then on a report with load 0 leads to cooling,
    // which it does not do in state 3.
    if (state == 31)
        rig.airportReport(a, AIRPORT_OCCUPIED, 7);
    if (state == 3 || state == 31)
        return;
    // The last report still says occupied, so the cooling time does not count down until a test
    // reports the platform empty.
    rig.m->startAirportCooling(a);
}

} // namespace

// Holds no state of its own: every test builds its own Rig, so the tests do not depend on each
// other's order.
class TestPeriphAirports : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, so the device net is set before the first Rig
    // builds its manager.
    void initTestCase() { setNetEnv(); }

    void opening();
    void startAirPortIgnoresOtherIndexes();
    void report_data();
    void report();
    void occupyingSignalComesBeforeTheStatus();
    void achievementHeals_data();
    void achievementHeals();
    void coolingStopsHealsAndClearsForced();
    void coolingCountsEmptyTicks();
    void coolingEndsOnTime_data();
    void coolingEndsOnTime();
    void zeroCoolingTimeDoesNotStick();
    void locksAndPrestart();
    void gameStartFrames();
};

void TestPeriphAirports::opening()
{
    Rig rig;
    rig.m->startGame();
    // The airports open two minutes after the game starts. Until then the flags are 0: off, and no
    // longer locked.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AirportsStartTimer), 120000);
    QCOMPARE(int(rig.rec.airport[0].status_flags), 0);
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);
    rig.m->startAllAirPort();
    // The slot was called by hand, so this shows that it stops its own timer; otherwise the
    // airports would be opened a second time.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AirportsStartTimer), -1);
    QCOMPARE(intArgs(change), (QList<QList<int>>{{0, 1}, {1, 1}}));
    for (int a = 0; a < 2; ++a) {
        QCOMPARE(rig.airportStatus(a), uint8_t(AIRPORT_STATUS_OPEN));
        QCOMPARE(int(rig.rec.airport[a].airport_param), 500);
    }
}

void TestPeriphAirports::startAirPortIgnoresOtherIndexes()
{
    Rig rig;
    // The whole record is compared as bytes, so a write to any field through a bad index shows up,
    // not just one to the airports.
    const QByteArray before = rig.rec.toByteArray();
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);
    QSignalSpy heal(rig.m.get(), &PeripheralManager::HealRobot);
    rig.m->startAirPort(2);
    rig.m->startAirPort(-1);
    rig.m->airportHealRobot(2);
    rig.m->startAirportOccupying(3);
    rig.m->startAirportCooling(-1);
    QCOMPARE(rig.rec.toByteArray(), before);
    QVERIFY(change.isEmpty());
    QVERIFY(heal.isEmpty());
}

void TestPeriphAirports::report_data()
{
    // The state column takes the codes of driveTo, the after column the status in the record. They
    // differ for 31, which driveTo uses for achieved with load already seen.
    QTest::addColumn<int>("airport");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("occupancy");
    QTest::addColumn<int>("load");
    QTest::addColumn<int>("after");
    QTest::addColumn<QList<int>>("changes"); // statuses announced by airportChange
    QTest::addColumn<int>("occupationMs");   // occupation timer afterwards, -1 stopped

    const QList<int> none;
    QTest::newRow("open, occupied: occupying") << 0 << 1 << false << 1 << 0 << 2 << QList<int>{2} << 10000;
    QTest::newRow("open, empty") << 1 << 1 << false << 0 << 0 << 1 << none << -1;
    QTest::newRow("open, other") << 0 << 1 << false << 2 << 9 << 1 << none << -1;
    QTest::newRow("occupying, empty: back to open") << 1 << 2 << false << 0 << 0 << 1 << QList<int>{1} << -1;
    // An occupancy of 2 is neither empty nor occupied, and it ends the occupation just as an empty
    // report does.
    QTest::newRow("occupying, other: back to open") << 0 << 2 << false << 2 << 0 << 1 << QList<int>{1} << -1;
    QTest::newRow("occupying, still occupied") << 0 << 2 << false << 1 << 3 << 2 << none << 10000;
    QTest::newRow("occupying forced, empty: kept") << 1 << 2 << true << 0 << 0 << 2 << none << 10000;
    // Right after the achievement a load of 0 is still accepted, because no load has arrived yet.
    // The next row sends the same report after a load was seen, and there it means cooling.
    QTest::newRow("achieved, no load seen, load 0") << 0 << 3 << false << 1 << 0 << 3 << none << -1;
    QTest::newRow("achieved, load seen, load 0: cooling") << 1 << 31 << false << 1 << 0 << 4 << QList<int>{4} << -1;
    QTest::newRow("achieved, empty: cooling") << 0 << 3 << false << 0 << 5 << 4 << QList<int>{4} << -1;
    QTest::newRow("achieved, other: cooling") << 1 << 3 << false << 2 << 5 << 4 << QList<int>{4} << -1;
    QTest::newRow("achieved forced, empty: kept") << 0 << 3 << true << 0 << 5 << 3 << none << -1;
    // Forcing makes the airport ignore the occupancy but not the load: it stays achieved on an
    // empty platform until a load that was seen is gone.
    QTest::newRow("achieved forced, load gone: cooling") << 0 << 31 << true << 0 << 0 << 4 << QList<int>{4} << -1;
    // Both reasons for cooling come in one report, and the change must still be announced once.
    QTest::newRow("achieved, load gone and empty: one change") << 1 << 31 << false << 0 << 0 << 4 << QList<int>{4} << -1;
    QTest::newRow("off, occupied: values only") << 0 << 0 << false << 1 << 12 << 0 << none << -1;
    QTest::newRow("pre-start, occupied: values only") << 1 << 5 << false << 1 << 12 << 5 << none << -1;
    QTest::newRow("cooling, occupied: values only") << 0 << 4 << false << 1 << 12 << 4 << none << -1;
    // The high nibble is dropped: 0xF1 & 0x0F is 1, so this counts as occupied.
    QTest::newRow("occupancy nibble only") << 0 << 1 << false << 0xF1 << 0 << 2 << QList<int>{2} << 10000;
}

void TestPeriphAirports::report()
{
    QFETCH(int, airport);
    QFETCH(int, state);
    QFETCH(bool, forced);
    QFETCH(int, occupancy);
    QFETCH(int, load);
    QFETCH(int, after);
    QFETCH(QList<int>, changes);
    QFETCH(int, occupationMs);
    Rig rig;
    driveTo(rig, airport, state, forced);
    // Read after driveTo, since the way into the state may touch both airports; the report itself
    // must leave the other one alone.
    const uint8_t otherBefore = rig.rec.airport[1 - airport].status_flags;
    // Created after driveTo, so the changes on the way into the state are not counted.
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);

    rig.airportReport(airport, occupancy, uint16_t(load));

    // The values of the report are stored in every state, also in those where it changes no
    // status.
    QCOMPARE(int(rig.rec.airport[airport].occupancy), occupancy & 0x0F);
    QCOMPARE(int(rig.rec.airport[airport].load), load);
    QCOMPARE(int(rig.airportStatus(airport)), after);
    QList<int> announced;
    for (const QList<int> &row : intArgs(change)) {
        QCOMPARE(row.at(0), airport);
        announced.append(row.at(1));
    }
    QCOMPARE(announced, changes);
    // This is the interval set on the timer, not the time left; -1 means that it is stopped.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::OccupationTimer, airport), occupationMs);
    QCOMPARE(rig.rec.airport[1 - airport].status_flags, otherBefore);
    if (after == AIRPORT_STATUS_COOLING)
        QCOMPARE(int(rig.rec.airport[airport].status_flags & AIRPORT_FLAG_FORCED), 0);
}

void TestPeriphAirports::occupyingSignalComesBeforeTheStatus()
{
    Rig rig;
    rig.m->startAirPort(0);
    // No status has the value -1, so the test also fails if the signal never comes.
    int statusAtSignal = -1;
    // The connection is direct, so the lambda reads the record during the emit, before the report
    // is fully handled.
    connect(rig.m.get(), &PeripheralManager::airportChange, this,
            [&](int, int) { statusAtSignal = rig.airportStatus(0); });
    rig.airportReport(0, AIRPORT_OCCUPIED, 0);
    QCOMPARE(statusAtSignal, int(AIRPORT_STATUS_OPEN));
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_OCCUPYING));
}

void TestPeriphAirports::achievementHeals_data()
{
    QTest::addColumn<int>("airport");
    QTest::newRow("red airport") << 0;
    QTest::newRow("blue airport") << 1;
}

void TestPeriphAirports::achievementHeals()
{
    QFETCH(int, airport);
    Rig rig;
    PeripheralConfig cfg;
    // The two percentages differ, so the heal at the achievement can't be mistaken for the
    // repeated one.
    cfg.airport_start_recover = 7;
    cfg.airport_recover_per_second = 2;
    rig.m->setConfig(cfg);
    driveTo(rig, airport, 2, false);
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);
    QSignalSpy heal(rig.m.get(), &PeripheralManager::HealRobot);
    if (airport == 0)
        rig.m->AirPortAchieved_0();
    else
        rig.m->AirPortAchieved_1();
    QCOMPARE(rig.airportStatus(airport), uint8_t(AIRPORT_STATUS_ACHIEVED));
    QCOMPARE(intArgs(change), (QList<QList<int>>{{airport, 3}}));
    QCOMPARE(heals(heal), sideHeals(airport, 7));
    QCOMPARE(rig.seams().awaitingLoadOf(airport), 1);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::OccupationTimer, airport), -1);
    // The repeated heal comes every 2000 ms, and it runs for the achieved airport alone.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::HealTimer, airport), 2000);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::HealTimer, 1 - airport), -1);
    // Drops the five heals of the achievement, so the next comparison sees those of the timer slot
    // alone.
    heal.clear();
    if (airport == 0)
        rig.m->airportHealRobotPerSecond_0();
    else
        rig.m->airportHealRobotPerSecond_1();
    QCOMPARE(heals(heal), sideHeals(airport, 2));
    // A report with load clears the wait for load.
    rig.airportReport(airport, AIRPORT_OCCUPIED, 1);
    QCOMPARE(rig.seams().awaitingLoadOf(airport), 0);
}

void TestPeriphAirports::coolingStopsHealsAndClearsForced()
{
    Rig rig;
    // With the airport forced, an empty platform alone would not end the achieved state. It is the
    // load falling from 7 to 0 that starts the cooling below.
    driveTo(rig, 1, 31, true);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::HealTimer, 1), 2000);
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);
    rig.airportReport(1, AIRPORT_EMPTY, 0);
    QCOMPARE(intArgs(change), (QList<QList<int>>{{1, 4}}));
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::HealTimer, 1), -1);
    QCOMPARE(int(rig.rec.airport[1].status_flags), int(AIRPORT_FLAG_LOCKED | AIRPORT_STATUS_COOLING));
    // The whole cooling time is left, running on the empty platform.
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::AirportCooling, 1), qint64(60000));
    // The state is checked as well because a paused deadline also reports its time left.
    QCOMPARE(int(rig.seams().ruleTime(PeripheralManagerTestAccess::AirportCooling, 1)->state()),
             int(RuleDeadline::State::Running));
}

void TestPeriphAirports::coolingCountsEmptyTicks()
{
    Rig rig;
    driveTo(rig, 0, 4, false);
    // driveTo leaves the platform occupied, so the count starts with this report.
    rig.airportReport(0, AIRPORT_EMPTY, 0);
    QSignalSpy change(rig.m.get(), &PeripheralManager::airportChange);
    // 300 ticks of 100 ms are 30 s, half of the 60 s cooling time.
    rig.ticks(300);
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::AirportCooling, 0), qint64(30000));
    // Occupied time neither counts nor resets what was counted.
    rig.airportReport(0, AIRPORT_OCCUPIED, 4);
    // 100 s is longer than the whole cooling time, so the airport would open here if occupied time
    // counted.
    rig.ticks(1000);
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::AirportCooling, 0), qint64(30000));
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    rig.airportReport(0, AIRPORT_EMPTY, 0);
    // Together with the first 300 this makes 599 ticks, or 59.9 s; the one after it completes the
    // 60 s.
    rig.ticks(299);
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    rig.ticks(1);
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_OPEN));
    // The return to open is not announced.
    QVERIFY(change.isEmpty());
    // Open again: the next occupation starts a new round.
    rig.airportReport(0, AIRPORT_OCCUPIED, 0);
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_OCCUPYING));
}

void TestPeriphAirports::zeroCoolingTimeDoesNotStick()
{
    Rig rig;
    PeripheralConfig cfg;
    // With no time to wait the deadline is due at once, and the airport must still leave cooling
    // instead of staying there for good.
    cfg.airport_cooling_time = 0;
    rig.m->setConfig(cfg);
    driveTo(rig, 1, 4, false);
    rig.airportReport(1, AIRPORT_EMPTY, 0);
    rig.ticks(1);
    QCOMPARE(rig.airportStatus(1), uint8_t(AIRPORT_STATUS_OPEN));
}

void TestPeriphAirports::locksAndPrestart()
{
    Rig rig;
    // After the reset both airports are off and locked.
    QCOMPARE(int(rig.rec.airport[0].status_flags), int(AIRPORT_FLAG_LOCKED));
    rig.m->startGame();
    QCOMPARE(int(rig.rec.airport[0].status_flags & AIRPORT_FLAG_LOCKED), 0);
    QCOMPARE(int(rig.rec.airport[1].status_flags & AIRPORT_FLAG_LOCKED), 0);
    rig.m->startAllAirPort();
    rig.m->setAirportForced(1, true);
    rig.m->setAirportForced(2, true); // no such airport
    // Drops the frames sent so far, so that the check below concerns setAirportsLocked alone.
    rig.takeSent();
    // Locking adds its flag and leaves the status and the forced flag as they were. It also sends
    // no frame of its own.
    rig.m->setAirportsLocked(true);
    QCOMPARE(int(rig.rec.airport[0].status_flags), int(AIRPORT_FLAG_LOCKED | AIRPORT_STATUS_OPEN));
    QCOMPARE(int(rig.rec.airport[1].status_flags),
             int(AIRPORT_FLAG_LOCKED | AIRPORT_FLAG_FORCED | AIRPORT_STATUS_OPEN));
    QVERIFY(rig.takeSent().isEmpty());
    // The countdown replaces the status but keeps the forced flag; it takes the reset below to
    // clear that.
    rig.m->setCountdownStates();
    QCOMPARE(int(rig.rec.airport[1].status_flags),
             int(AIRPORT_FLAG_LOCKED | AIRPORT_FLAG_FORCED | AIRPORT_STATUS_PRESTART));
    rig.m->resetAll();
    QCOMPARE(int(rig.rec.airport[1].status_flags), int(AIRPORT_FLAG_LOCKED));
    QCOMPARE(int(rig.rec.airport[1].airport_param), 500);
}

void TestPeriphAirports::gameStartFrames()
{
    Rig rig;
    // A weight other than 0, so that the clearing at the game start can be seen at the end of the
    // test.
    rig.rec.airport[0].weight = 33;
    rig.takeSent();
    rig.m->startGame();
    QList<Sent> toAirports;
    for (const Sent &s : rig.takeSent()) {
        // Frames to other device types are passed over, so they don't affect the count of two.
        if (s.type == PERI_TYPE_AIRPORT)
            toAirports.append(s);
    }
    QCOMPARE(toAirports.size(), 2);
    for (int a = 0; a < 2; ++a) {
        QCOMPARE(int(toAirports.at(a).index), a);
        QCOMPARE(toAirports.at(a).ip, airportIp(a));
        // The bytes f4 01 are the airport parameter 500, which is 0x01F4, with the low byte first.
        QCOMPARE(toAirports.at(a).data.toHex(), QByteArray("30f40100"));
    }
    // The record itself never carries the weight-reset bit.
    QCOMPARE(int(rig.rec.airport[0].status_flags & AIRPORT_FLAG_WEIGHT_RESET), 0);
    QCOMPARE(int(rig.rec.airport[0].weight), 0);
}

void TestPeriphAirports::coolingEndsOnTime_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("occupiedAt");
    QTest::addColumn<int>("occupiedFor");
    // The phases lie on a tick, just after it, between two ticks and just before the next, so an
    // end rounded to the tick would be noticed.
    for (int phase : {0, 1, 30, 70, 99}) {
        QTest::newRow(qPrintable(QStringLiteral("empty throughout, %1 ms after a tick").arg(phase)))
            << phase << -1 << 0;
        // Neither 2345 nor 4370 is a multiple of 100, so the pause and the resumption fall between
        // ticks too.
        QTest::newRow(qPrintable(QStringLiteral("occupied 4.37 s, %1 ms after a tick").arg(phase)))
            << phase << 2345 << 4370;
    }
}

void TestPeriphAirports::coolingEndsOnTime()
{
    // The airport opens again once its platform has been reported empty for
    // airport_cooling_time seconds in total, counted from the reports at
    // whatever phase of the tick they come: no earlier, and at once then.
    QFETCH(int, phase);
    QFETCH(int, occupiedAt);
    QFETCH(int, occupiedFor);
    Rig rig;
    PeripheralConfig cfg;
    cfg.airport_cooling_time = 10;
    rig.m->setConfig(cfg);
    // State 31 is used so that the empty report below starts the cooling, as in a match, and not a
    // direct call.
    driveTo(rig, 0, 31, false);
    // Runs to a tick first, so that the advance by phase then puts the clock exactly that many ms
    // after it.
    rig.ticks(1);
    rig.advance(phase);
    const qint64 begun = rig.now();
    rig.airportReport(0, AIRPORT_EMPTY, 0); // leaves the platform: cooling
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    // With phase 30 the cooling begins at 1000130 and would end at 1010130. An occupation of 4370
    // ms moves the end to 1014500.
    qint64 end = begun + 10000;
    if (occupiedAt >= 0) {
        rig.advance(occupiedAt);
        rig.airportReport(0, AIRPORT_OCCUPIED, 3);
        rig.advance(occupiedFor);
        QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
        rig.airportReport(0, AIRPORT_EMPTY, 0);
        end += occupiedFor;
    }
    // Stops 1 ms before the end to show that the airport does not open early; the next millisecond
    // must open it, even between two ticks.
    rig.advance(end - 1 - rig.now());
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    rig.advance(1);
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_OPEN));
}

QTEST_GUILESS_MAIN(TestPeriphAirports)
#include "test_periph_airports.moc"
