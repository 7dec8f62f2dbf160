// The match phases as the main window drives them: the reset, the start of
// the fight, stop all, the pre-match device pulse and the pre-start marks,
// with the frames each sends and the timers each starts or stops.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

#include "ConsoleLog.h"

#include <QTemporaryFile>
#include <QTranslator>

#include <cstdio>

using namespace periphtest;

namespace {

// (kind, index, data as hex) of each frame, kind: R rune, A airport, B bullet
// station, C central controller.
QStringList frameList(const QList<Sent> &sent)
{
    // Frames keep their sending order and repeats are not merged, so a comparison with an expected
    // list checks order and count as well as content. A rune frame for index 1 with bytes 00 0f 00
    // 00 becomes "R1 000f0000".
    QStringList out;
    for (const Sent &s : sent) {
        QString kind;
        switch (s.type) {
        case PERI_TYPE_RUNE: kind = QStringLiteral("R"); break;
        case PERI_TYPE_AIRPORT: kind = QStringLiteral("A"); break;
        case PERI_TYPE_BULLET: kind = QStringLiteral("B"); break;
        case PERI_TYPE_CENTRAL: kind = QStringLiteral("C"); break;
        // A type outside the four stays in the list as "?", so an unexpected frame makes a
        // comparison fail instead of vanishing.
        default: kind = QStringLiteral("?"); break;
        }
        out << QStringLiteral("%1%2 %3").arg(kind).arg(s.index).arg(QString::fromLatin1(s.data.toHex()));
    }
    return out;
}

// Snapshot of the phase timers as intervals in milliseconds, with -1 for one that is not running.
// The expected lists below rely on this order: rune starts 0 and 1, airports start, occupation 0
// and 1, heal 0 and 1, capture 0 and 5, pillar start, magazine start, automatic grant. The
// captures of pillars 1 to 4 are not sampled.
QList<int> runningTimers(PeripheralManager &m)
{
    using T = PeripheralManagerTestAccess;
    const T seams(m);
    return {seams.phaseTimerInterval(T::RuneStartTimer, 0),  seams.phaseTimerInterval(T::RuneStartTimer, 1),
            seams.phaseTimerInterval(T::AirportsStartTimer), seams.phaseTimerInterval(T::OccupationTimer, 0),
            seams.phaseTimerInterval(T::OccupationTimer, 1), seams.phaseTimerInterval(T::HealTimer, 0),
            seams.phaseTimerInterval(T::HealTimer, 1),       seams.phaseTimerInterval(T::CaptureTimer, 0),
            seams.phaseTimerInterval(T::CaptureTimer, 5),    seams.phaseTimerInterval(T::PillarStartTimer),
            seams.phaseTimerInterval(T::MagazineStartTimer), seams.phaseTimerInterval(T::AutoAppendTimer)};
}

// Sets every phase timer running through the manager's own events.
void startEverything(Rig &rig)
{
    rig.rec.game_state = 4;
    rig.m->startGame();
    // Granting by hand ends the magazine start timer that the game start set and starts the
    // automatic grants. That is why a caller sees -1 for the first and an interval for the second.
    rig.m->startMagazine();
    rig.m->startAirPort(0);
    rig.m->startAirPort(1);
    // Airport 0 has to be open before it can be reported occupied, which starts its occupation
    // timer. Airport 1 goes straight to achieved, which starts its heal timer, so the two sides
    // end up with different timers running.
    rig.airportReport(0, AIRPORT_OCCUPIED, 0);
    rig.m->AirPortAchieved_1();
    // A fixed random value makes the pillar pair the same on every run; otherwise the reports
    // below could name a pillar that is not on offer.
    rig.seams().setRandomSource([] { return quint32(0); });
    rig.m->startPillar();
    // The all-zero report comes first so that the next one is a change on pillar 0, which starts
    // its capture.
    rig.centralReport({0, 0, 0, 0, 0, 0});
    rig.centralReport({1, 0, 0, 0, 0, 0});
    rig.m->onPillarWon(1, 1);
    rig.m->onPillarWon(1, 4);
    // Pillar 5 is made available directly in the record, then goes from 0 to 2 in the reports. Its
    // capture timer now runs beside that of pillar 0.
    rig.rec.pillar_status[5] = PILLAR_AVAILABLE;
    rig.centralReport({1, 0, 0, 0, 0, 0});
    rig.centralReport({1, 0, 0, 0, 0, 2});
}

} // namespace

// Each test builds its own manager, so no timer, record or configuration carries over from one to
// the next. A slot ending in _data fills the table for the slot of the same name, which Qt Test
// then runs once for each row.
class TestPeriphPhases : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the environment is set before a manager is
    // constructed.
    void initTestCase() { setNetEnv(); }

    void resetAllClearsTheField();
    void resetAllStopsThePhaseTimers();
    void startGame();
    void stopAll();
    void pulseDevices();
    void countdownStates();
    void configurationIsKept();
    void withoutARecordOfItsOwn();
    void textsTranslateInTheManagerContext();
    void periodicTimersRun();
    void runeStartTimersReachTheirRune_data();
    void runeStartTimersReachTheirRune();
    void airportTimersReachTheirAirport_data();
    void airportTimersReachTheirAirport();
    void healTimerReachesItsSide();
    void pillarAndMagazineTimersFire();
};

namespace {
// Settings that keep every phase timer of a started game far away, so a
// test can bring forward just the one it looks at.
PeripheralConfig farConfig()
{
    // Start times are in seconds (11 becomes a timer of 11000 ms), so 3600 is an hour, far beyond
    // the few seconds a test waits. Fields not named here keep their defaults.
    PeripheralConfig c;
    c.airport_start_time = 3600;
    c.pillar_start_time = 3600;
    c.pillar_mazagine_start = 3600;
    c.auto_append_interval = 3600;
    return c;
}
BigBuffConfig farBigBuffConfig()
{
    // The rune start times live in a configuration of their own, so a test that isolates one timer
    // has to set this one as well as farConfig().
    BigBuffConfig b;
    b.bigbuff1_starttime = 3600;
    b.bigbuff2_starttime = 3600;
    return b;
}
} // namespace

void TestPeriphPhases::resetAllClearsTheField()
{
    Rig rig;
    // Filling the whole 172-byte record with one odd value shows which bytes the reset writes and
    // which it leaves. The slices checked below join without a gap from offset 0 to 172.
    rig.rec = peripheral_status_t::fromBytes(QByteArray(172, '\xAB'));
    rig.m->clearArrowLightOverride();
    // Drops the frames sent so far, so that the list compared later holds only what the reset
    // sends.
    rig.takeSent();
    rig.m->resetAll();
    const QByteArray w = rig.rec.toByteArray();
    // Clock and light fields are the main window's: untouched.
    QCOMPARE(w.mid(0, 3), QByteArray(3, '\xAB'));
    QCOMPARE(w.mid(167, 5), QByteArray(5, '\xAB'));
    // Runes: first four bytes reset, report and active ticks kept.
    QCOMPARE(w.mid(3, 10).toHex(), QByteArray("000f0000abababababab"));
    // The 0f in the second byte is the default refresh interval of 15, written again by the reset
    // rather than zeroed.
    QCOMPARE(w.mid(13, 10).toHex(), QByteArray("000f0000abababababab"));
    // Airports: off and locked, parameter 500, reports cleared.
    QCOMPARE(w.mid(23, 8).toHex(), QByteArray("20f4010000000000"));
    // The parameter is stored low byte first: f4 01 is 0x01F4, which is 500.
    QCOMPARE(w.mid(31, 8).toHex(), QByteArray("20f4010000000000"));
    // Island, magazines and buffs zero.
    QCOMPARE(w.mid(39, 30), QByteArray(30, '\0'));
    QCOMPARE(w.mid(69, 26), QByteArray(26, '\0'));
    QCOMPARE(w.mid(95, 72), QByteArray(72, '\0'));
    // The airports change in the record but no airport frame goes out with the reset; their new
    // bytes travel with a later push.
    QCOMPARE(frameList(rig.takeSent()),
             (QStringList{"B0 00000000", "B1 00000000", "R0 000f0000", "R1 000f0000"}));
    QCOMPARE(rig.seams().awaitingLoadOf(0), 0);
    QCOMPARE(rig.seams().pillarsWonOf(1), 0);
}

void TestPeriphPhases::resetAllStopsThePhaseTimers()
{
    Rig rig;
    startEverything(rig);
    const QList<int> before = runningTimers(*rig.m);
    // Proves that the timers really ran before the reset; without it the -1 values afterwards
    // would show nothing. Only occupation 1, heal 0 and the magazine start are idle here.
    QCOMPARE(before, (QList<int>{180000, 180000, 120000, 10000, -1, -1, 2000, 20000, 20000, 80000, -1, 150000}));
    rig.m->resetAll();
    // The rune start timers are not phase timers of the reset.
    QCOMPARE(runningTimers(*rig.m), (QList<int>{180000, 180000, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    for (int p = 0; p < PILLAR_COUNT; ++p)
        QVERIFY(!rig.seams().pillarReleasedOf(p));
    // No cards after the reset: the close time starts again from it.
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::ShortcutClose, 0),
             qint64(PeripheralManager::SHORTCUT_CLOSE_MS));
}

void TestPeriphPhases::startGame()
{
    Rig rig;
    BigBuffConfig b;
    // Each setting gets a different value, so a timer fed from the wrong one shows up in the list
    // of intervals.
    b.bigbuff1_starttime = 30;
    b.bigbuff2_starttime = 45;
    rig.m->setBigBuffConfig(b);
    PeripheralConfig c;
    c.airport_start_time = 11;
    c.pillar_start_time = 12;
    c.pillar_mazagine_start = 13;
    rig.m->setConfig(c);
    rig.rec.game_state = 4;
    rig.takeSent();
    rig.m->startGame();
    // The first four frames are those of a full reset, then the runes are sent once more and the
    // airports follow.
    QCOMPARE(frameList(rig.takeSent()),
             (QStringList{"B0 00000000", "B1 00000000", "R0 000f0000", "R1 000f0000", "R0 000f0000",
                          "R1 000f0000", "A0 30f40100", "A1 30f40100"}));
    QCOMPARE(runningTimers(*rig.m), (QList<int>{30000, 45000, 11000, -1, -1, -1, -1, -1, -1, 12000, 13000, -1}));
    // The airport frames carried 30, yet the record holds 0 afterwards. That value exists just for
    // the frames of the start, and a later push sends the cleared one.
    QCOMPARE(int(rig.rec.airport[0].status_flags), 0);
    // Only the upper four bits are compared; the lower ones are masked out.
    QCOMPARE(int(rig.rec.light_flags & 0xF0), 0x50);
}

void TestPeriphPhases::stopAll()
{
    Rig rig;
    startEverything(rig);
    // Rune 0 is brought to being hit, so that the stop has a running rune to switch off as well as
    // the timers.
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 0);
    rig.takeSent();
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);

    const QByteArray line = consoleOutputOf([&] { rig.m->stopAll(); });
    QVERIFY2(line.endsWith("Stop all...\n"), line.constData());
    QVERIFY2(line.contains("Peripheral"), line.constData());
    QCOMPARE(line.count('\n'), 1);

    // Both runes are signalled off, although rune 1 was off already.
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{0, 0}, {1, 0}}));
    // The runes are sent first, then the same four frames as a full reset, so each rune goes out
    // twice.
    QCOMPARE(frameList(rig.takeSent()),
             (QStringList{"R0 000f0000", "R1 000f0000", "B0 00000000", "B1 00000000", "R0 000f0000",
                          "R1 000f0000"}));
    // Unlike the reset, the stop also ends the two rune start timers.
    QCOMPARE(runningTimers(*rig.m), (QList<int>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_OFF));
    // These 56 bytes are the island and the magazines, offsets 39 to 94.
    QCOMPARE(rig.rec.toByteArray().mid(39, 56), QByteArray(56, '\0'));
}

void TestPeriphPhases::pulseDevices()
{
    Rig rig;
    // The two counters of magazine 1 start out equal, so the checks can tell that the pulse clears
    // the pushed count and keeps the total.
    rig.rec.magazine[0].pushed_total = 500;
    rig.rec.magazine[1].pushed_total = 600;
    rig.rec.magazine[1].total_bullets = 600;
    rig.takeSent();
    rig.m->pulseDevices();
    // Each device gets its switched-on frame twice and no switched-off frame follows. The record
    // is already back to 0 when the call returns, so the end of the pulse reaches the devices with
    // the next push.
    QCOMPARE(frameList(rig.takeSent()),
             (QStringList{"B0 01000000", "B1 01000000", "B0 01000000", "B1 01000000", "R0 000f0100",
                          "R1 000f0100", "R0 000f0100", "R1 000f0100"}));
    QCOMPARE(int(rig.rec.magazine[0].enable), 0);
    QCOMPARE(int(rig.rec.magazine[1].enable), 0);
    QCOMPARE(int(rig.rec.magazine[1].pushed_total), 0);
    QCOMPARE(int(rig.rec.magazine[1].total_bullets), 600);
    QCOMPARE(int(rig.rec.big_rune[0].test), 0);
    QCOMPARE(int(rig.rec.big_rune[1].test), 0);
}

void TestPeriphPhases::countdownStates()
{
    Rig rig;
    // Opening the airports first shows that the marks replace an open status too.
    rig.m->startAllAirPort();
    rig.takeSent();
    rig.m->setCountdownStates();
    const QByteArray w = rig.rec.toByteArray();
    QCOMPARE(w.mid(39, 8).toHex(), QByteArray("0606060606060404"));
    QCOMPARE(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_PRESTART));
    QCOMPARE(int(rig.rec.airport[1].status_flags), int(AIRPORT_FLAG_LOCKED | AIRPORT_STATUS_PRESTART));
    QVERIFY(rig.takeSent().isEmpty());
    // The central controller gets the marks with the next push.
    rig.m->sendNotifyInfo();
    // A push sends both bullet stations, both airports and then the central controller, hence
    // position 4. Its 12 data bytes begin with the eight marks checked above.
    QCOMPARE(frameList(rig.takeSent()).at(4), QStringLiteral("C0 060606060606040400000000"));
}

void TestPeriphPhases::configurationIsKept()
{
    Rig rig;
    PeripheralConfig c;
    c.resource_value = 55;
    // The 33 differs from the fixed capture time, so a timer that followed the setting would show
    // 33000 and not 20000.
    c.pillar_occupation_time = 33;
    rig.m->setConfig(c);
    QCOMPARE(rig.m->getConfig().resource_value, 55);
    QCOMPARE(rig.m->getConfig().pillar_occupation_time, 33);
    BigBuffConfig b;
    b.bigbuff2_need_swipe_card = false;
    rig.m->setBigBuffConfig(b);
    QCOMPARE(rig.m->getBigBuffConfig().bigbuff2_need_swipe_card, false);
    // The capture time stays the fixed 20 s whatever the setting says.
    rig.m->onPillarWon(1, 0);
    rig.rec.pillar_status[2] = PILLAR_AVAILABLE;
    rig.centralReport({0, 0, 0, 0, 0, 0});
    rig.centralReport({0, 0, 2, 0, 0, 0});
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::CaptureTimer, 2), 20000);
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 55);
}

void TestPeriphPhases::withoutARecordOfItsOwn()
{
    // With no record passed in, the manager works on one it holds itself, reached through
    // record().
    PeripheralManager m(nullptr, nullptr);
    // With the periodic timers off, the tick and the push happen only where the test calls them.
    PeripheralManagerTestAccess(m).setPeriodicTimersEnabled(false);
    m.startGame();
    m.startMainBuff2();
    m.onTick();
    m.sendNotifyInfo();
    QCOMPARE(int(m.record().magazine[0].total_bullets), 100);
    QCOMPARE(runeStatusOf(m.record().big_rune[1].status_owner), uint8_t(RUNE_STATUS_AVAILABLE));
}

namespace {
// Answers every lookup in the manager's context with "<context>|<source>".
class ContextEcho : public QTranslator
{
public:
    // A QTranslator without a loaded file reports itself empty. This one answers from code, so it
    // has to say otherwise to be taken as a usable translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char * = nullptr,
                      int = -1) const override
    {
        if (QByteArray(context) != "PeripheralManager")
            return QString();
        return QStringLiteral("PeripheralManager|") + QString::fromUtf8(source);
    }
};
} // namespace

void TestPeriphPhases::textsTranslateInTheManagerContext()
{
    ContextEcho echo;
    // Installed before the manager exists, so texts made during its construction would be
    // translated as well.
    QCoreApplication::installTranslator(&echo);
    Rig rig;
    rig.rec.game_state = 4;
    QStringList texts;
    connect(rig.m.get(), &PeripheralManager::showMessage, this, [&](const QString &t) { texts << t; });
    connect(rig.m.get(), &PeripheralManager::appendServerLog, this, [&](const QString &t, int) { texts << t; });
    rig.m->startMainBuff1();
    // The value 2 makes the offered pair pillars 2 and 5, which the expected text names.
    rig.seams().setRandomSource([] { return quint32(2); });
    rig.m->startPillar();
    for (int p = 0; p < 4; ++p)
        rig.m->onPillarWon(2, p);
    rig.m->startMagazine();
    // Removed before the checks, because a failing check returns from the function at once.
    QCoreApplication::removeTranslator(&echo);
    const QStringList expected = {
        "PeripheralManager|Symbol 0 available now !",
        "PeripheralManager|Pillar 2 and Pillar 5 is available",
        "PeripheralManager|Pillar 0 is achieved by blue team",
        "PeripheralManager|Pillar append resources.",
        "PeripheralManager|add_bullets 2: 100  total:100",
        "PeripheralManager|Pillar 3 is achieved by blue team",
        "PeripheralManager|Pillar recover blue base robot hp:3000",
        "PeripheralManager|Auto append resources.",
        "PeripheralManager|add_bullets 1: 200  total:200",
    };
    // The expected texts may come in any order and among others; the second loop then holds every
    // collected text to the prefix.
    for (const QString &e : expected)
        QVERIFY2(texts.contains(e), qPrintable(e + QStringLiteral(" not in: ") + texts.join(" / ")));
    for (const QString &t : texts)
        QVERIFY2(t.startsWith(QStringLiteral("PeripheralManager|")), qPrintable(t));
}

// The 100 ms tick and the 200 ms push run by themselves from construction.
void TestPeriphPhases::periodicTimersRun()
{
    Rig rig;
    rig.seams().setPeriodicTimersEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(rig.seams().deviceAgeOf(PERI_KEY_CENTRAL) > 100, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.sent->size() >= 7, 3000);
    // Seven frames make one whole push. Cutting the list there keeps the result the same if a
    // second push has already been sent.
    const QStringList pushed = frameList(rig.takeSent()).mid(0, 7);
    QStringList kinds;
    for (const QString &f : pushed)
        kinds << f.left(2);
    QCOMPARE(kinds, (QStringList{"B0", "B1", "A0", "A1", "C0", "R0", "R1"}));
}

void TestPeriphPhases::runeStartTimersReachTheirRune_data()
{
    QTest::addColumn<int>("rune");
    QTest::newRow("rune 0") << 0;
    QTest::newRow("rune 1") << 1;
}

// Each rune's start timer makes that rune, and only that one, available.
void TestPeriphPhases::runeStartTimersReachTheirRune()
{
    QFETCH(int, rune);
    Rig rig;
    rig.m->setConfig(farConfig());
    BigBuffConfig b = farBigBuffConfig();
    (rune == 0 ? b.bigbuff1_starttime : b.bigbuff2_starttime) = 0;
    rig.m->setBigBuffConfig(b);
    rig.m->startGame();
    QTRY_COMPARE_WITH_TIMEOUT(rig.runeStatus(rune), uint8_t(RUNE_STATUS_AVAILABLE), 3000);
    QCOMPARE(rig.runeStatus(1 - rune), uint8_t(RUNE_STATUS_OFF));
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, rune), -1);
}

void TestPeriphPhases::airportTimersReachTheirAirport_data()
{
    QTest::addColumn<int>("airport");
    QTest::newRow("red airport") << 0;
    QTest::newRow("blue airport") << 1;
}

// The airports' start timer opens both; the occupation timer of the airport
// that is occupied achieves that airport only.
void TestPeriphPhases::airportTimersReachTheirAirport()
{
    QFETCH(int, airport);
    Rig rig;
    PeripheralConfig c = farConfig();
    c.airport_start_time = 0;
    c.airport_occupation_time = 0;
    rig.m->setConfig(c);
    rig.m->setBigBuffConfig(farBigBuffConfig());
    rig.m->startGame();
    QTRY_COMPARE_WITH_TIMEOUT(rig.airportStatus(0), uint8_t(AIRPORT_STATUS_OPEN), 3000);
    QCOMPARE(rig.airportStatus(1), uint8_t(AIRPORT_STATUS_OPEN));
    rig.airportReport(airport, AIRPORT_OCCUPIED, 0);
    // The occupation time is 0 as well, but its timer cannot fire before the event loop runs
    // again, so the intermediate status is still there to be read.
    QCOMPARE(rig.airportStatus(airport), uint8_t(AIRPORT_STATUS_OCCUPYING));
    QTRY_COMPARE_WITH_TIMEOUT(rig.airportStatus(airport), uint8_t(AIRPORT_STATUS_ACHIEVED), 3000);
    QCOMPARE(rig.airportStatus(1 - airport), uint8_t(AIRPORT_STATUS_OPEN));
}

// Once achieved, the airport heals its own side again every 2 s.
void TestPeriphPhases::healTimerReachesItsSide()
{
    Rig rig;
    PeripheralConfig c;
    c.airport_start_recover = 5;
    c.airport_recover_per_second = 1;
    rig.m->setConfig(c);
    QList<int> periodicIds;
    connect(rig.m.get(), &PeripheralManager::HealRobot, this,
            [&](robot_property_t r, int percent, int) {
                // The two configured percentages differ, 5 at the start and 1 for the repeats, so
                // this test leaves out the first heal.
                if (percent == 1)
                    periodicIds << r.robot_id;
            });
    rig.m->AirPortAchieved_1();
    // One round reaches five robots, so the 5 s limit leaves room for two rounds of 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(periodicIds.size() >= 5, 5000);
    QCOMPARE(periodicIds.mid(0, 5), (QList<int>{6, 7, 8, 9, 10}));
}

// The pillar start timer offers a pair; the magazine start timer grants at
// once and starts the automatic grants, which repeat.
void TestPeriphPhases::pillarAndMagazineTimersFire()
{
    Rig rig;
    PeripheralConfig c = farConfig();
    c.pillar_start_time = 0;
    c.pillar_mazagine_start = 0;
    c.auto_append_interval = 0;
    c.auto_append_count = 1;
    rig.m->setConfig(c);
    rig.m->setBigBuffConfig(farBigBuffConfig());
    rig.rec.game_state = 4;
    rig.m->startGame();
    // The event loop has not run yet, so these 100 come from the game start itself and not from a
    // timer.
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 100);
    // From 100 to 103 takes three grants of 1: one at the magazine start and two automatic, which
    // proves that the automatic timer repeats.
    QTRY_VERIFY_WITH_TIMEOUT(rig.rec.magazine[1].total_bullets >= 103, 3000);
    int available = 0;
    for (int p = 0; p < PILLAR_COUNT; ++p)
        available += rig.rec.pillar_status[p] == PILLAR_AVAILABLE ? 1 : 0;
    QCOMPARE(available, 2);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), -1);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::MagazineStartTimer), -1);
    // The interval 0 means running without delay; a stopped timer would give -1, as the two start
    // timers do.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AutoAppendTimer), 0);
    // Ends the timer of interval 0, which would otherwise fire on every pass of the event loop.
    rig.m->stopAll();
}

// Creates a QCoreApplication, which the timers and the translator need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestPeriphPhases)
#include "test_periph_phases.moc"
