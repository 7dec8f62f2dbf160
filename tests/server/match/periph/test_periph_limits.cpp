// The field-device manager at the edges of its integers: device ages that
// grow with every tick stop at their limit instead of wrapping round (which
// would bring a long-silent device back "online"), rule times of absurd
// settings do not wrap, and bullet totals and defence
// values stay 16-bit wrapping sums whatever amounts the settings or the
// operator hand in. This test is built with the undefined-behaviour
// sanitizer, so an int overflow on the way aborts it.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

#include <climits>

using namespace periphtest;

class TestPeriphLimits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setNetEnv(); }

    void tickCountersSaturate();
    void grantsOfAnySizeWrapAt16Bits_data();
    void grantsOfAnySizeWrapAt16Bits();
    void configuredGrantsOfAnySize();
    void defenceOfAnySizeWrapsAt16Bits();
};

void TestPeriphLimits::tickCountersSaturate()
{
    Rig rig;
    PeripheralConfig cfg;
    cfg.airport_cooling_time = INT_MAX; // keeps the airport cooling throughout
    rig.m->setConfig(cfg);
    // Every device heard from once, long ago.
    rig.deliver(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {}), runeIp(0));
    rig.deliver(deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, islandReport({})), centralIp());
    // Rune 1 being hit, airport 0 cooling on an empty platform.
    rig.m->startMainBuff2();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 7}, 1);
    rig.m->startAirPort(0);
    rig.m->startAirportCooling(0);
    rig.airportReport(0, AIRPORT_EMPTY, 0);

    rig.seams().setTickCounters(INT_MAX - 2);
    rig.ticks(22); // also the idle time of the rune being hit

    for (int key = 0; key < PERI_DEVICE_KEY_COUNT; ++key) {
        QCOMPARE(rig.seams().deviceAgeOf(key), INT_MAX);
        QVERIFY(!rig.m->isOnline(key));
    }
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_AVAILABLE));
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    // A cooling time of INT_MAX seconds is kept in milliseconds unwrapped,
    // and a clock ten years on does not wrap the time left either.
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::AirportCooling, 0),
             qint64(INT_MAX) * 1000 - 22 * PeripheralManager::TICK_MS);
    rig.jump(qint64(10) * 365 * 24 * 3600 * 1000);
    rig.ticks(1);
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_COOLING));
    QVERIFY(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::AirportCooling, 0) > 0);

    // A sign of life still brings a device back at once.
    rig.deliver(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {}), runeIp(0));
    QVERIFY(rig.m->isOnline(PERI_KEY_RUNE_RED));
}

void TestPeriphLimits::grantsOfAnySizeWrapAt16Bits_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("bullets");
    QTest::addColumn<int>("after");
    QTest::newRow("red, int max") << 1 << 10 << INT_MAX << 9;          // + 0xFFFF
    QTest::newRow("blue, int max") << 2 << 65535 << INT_MAX << 65534;
    QTest::newRow("red, int min") << 1 << 5 << INT_MIN << 5;           // + 0x0000
    QTest::newRow("blue, minus one") << 2 << 0 << -1 << 65535;
    QTest::newRow("red, 70000") << 1 << 100 << 70000 << 4564;          // + 0x1170
}

void TestPeriphLimits::grantsOfAnySizeWrapAt16Bits()
{
    QFETCH(int, side);
    QFETCH(int, before);
    QFETCH(int, bullets);
    QFETCH(int, after);
    Rig rig;
    rig.rec.magazine[side - 1].total_bullets = uint16_t(before);
    QSignalSpy log(rig.m.get(), &PeripheralManager::appendServerLog);
    QSignalSpy notify(rig.m.get(), &PeripheralManager::notifyAppendBullets);
    rig.m->appendBullets(bullets, side);
    QCOMPARE(int(rig.rec.magazine[side - 1].total_bullets), after);
    QCOMPARE(int(rig.rec.magazine[side - 1].pushed_total), after);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.at(0).at(0).toString(),
             QStringLiteral("add_bullets %1: %2  total:%3").arg(side).arg(bullets).arg(after));
    QCOMPARE(intArgs(notify), (QList<QList<int>>{{bullets, side - 1}}));
}

void TestPeriphLimits::configuredGrantsOfAnySize()
{
    Rig rig;
    PeripheralConfig cfg;
    cfg.auto_append_count = INT_MAX;
    cfg.resource_value = INT_MAX;
    rig.m->setConfig(cfg);
    rig.rec.game_state = 4;
    rig.m->startGame(); // opening grant: 100 each
    rig.m->onAutoAppendBullets();
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 99);
    QCOMPARE(int(rig.rec.magazine[1].total_bullets), 99);
    rig.m->onPillarWon(2, 0);
    QCOMPARE(int(rig.rec.magazine[1].total_bullets), 98);
    QCOMPARE(int(rig.rec.magazine[1].pushed_total), 98);
}

void TestPeriphLimits::defenceOfAnySizeWrapsAt16Bits()
{
    Rig rig;
    rig.m->onPillarWon(1, 0); // +10 for red
    QSignalSpy buff(rig.m.get(), &PeripheralManager::notifyPillarDefenceBuff);
    rig.m->addTeamDefence(1, 1, INT_MAX);
    for (int b : {0, 1, 2, 3, 4, BUFF_RED_BASE})
        QCOMPARE(int(rig.rec.buff[b].defense), 9);
    QCOMPARE(int(rig.rec.buff[5].defense), 0);
    rig.m->addTeamDefence(2, 1, INT_MIN);
    QCOMPARE(int(rig.rec.buff[BUFF_BLUE_BASE].defense), 0);
    QCOMPARE(int(rig.rec.buff[BUFF_BLUE_BASE].defence_flag), 1);
    QCOMPARE(intArgs(buff), (QList<QList<int>>{{1, 9, INT_MAX}, {2, 9, INT_MIN}}));
}

QTEST_GUILESS_MAIN(TestPeriphLimits)
#include "test_periph_limits.moc"
