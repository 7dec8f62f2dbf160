// The big-rune state machine: available, being hit, the idle fallback,
// activation by the device's round count, the other rune switched off, the
// active countdown, the configuration and the always-able runes.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

#include "ConsoleLog.h"

#include <QTemporaryFile>

#include <cstdio>

using namespace periphtest;

namespace {

// Rune frames among the sent ones, as (index, first data byte).
QList<QPair<int, int>> runePushes(const QList<Sent> &sent)
{
    QList<QPair<int, int>> out;
    for (const Sent &s : sent) {
        // Only status frames with four data bytes count. The first byte holds the owner in its
        // upper four bits and the status in the lower four, so owner 7 with status 3 reads 0x73.
        // Frames of other devices are left out, which lets a test ask for silence from the runes
        // alone.
        if (s.type == PERI_TYPE_RUNE && s.cmd == PERI_CMD_STATUS && s.data.size() == 4)
            out.append({s.index, static_cast<uint8_t>(s.data.at(0))});
    }
    return out;
}

// A device report with the round count 5 in its top byte; the lower 24 bits are free for other
// data.
constexpr uint32_t kRoundFive = 0x05000000;

// The phases of the tick at which the events of the timing tables happen:
// on a tick, just after one, in the middle, just before the next.
constexpr int kPhases[] = {0, 1, 30, 70, 99};

void addPhases()
{
    // Shared by the tables that vary only the phase. Each row is named after its offset, so a
    // failure tells at which point of the tick it happened.
    QTest::addColumn<int>("phase");
    for (int phase : kPhases)
        QTest::newRow(qPrintable(QStringLiteral("%1 ms after a tick").arg(phase))) << phase;
}

} // namespace

// Time is moved by ticks() and advance() on the rig, so minutes pass without waiting. The rune
// start timers do not follow that clock: a test calls startMainBuff1() or startMainBuff2() where
// the timer would have fired.
class TestPeriphRunes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setNetEnv(); }

    void becomesAvailable_data();
    void becomesAvailable();
    void hit_data();
    void hit();
    void hitKeepsFirstOwner();
    void hitOnOtherIndexIgnored();
    void idleFallbackOnTheTwentySecondTick();
    void idleFallbackOnTime_data();
    void idleFallbackOnTime();
    void activation_data();
    void activation();
    void noActivation_data();
    void noActivation();
    void activeCountdown();
    void activeTimeOnTime_data();
    void activeTimeOnTime();
    void restartBeforeTheEndLeavesData_data();
    void restartBeforeTheEndLeavesData();
    void activeTicksClampedAt16Bits();
    void refreshIntervalClamped_data();
    void refreshIntervalClamped();
    void configurationSwitchesOffOrMakesAvailable();
    void configurationKeepsAnActiveRune();
    void alwaysAbleSurvivesThePhases();
    void resetRuneKeepsReportAndData();
    void availabilityConsoleLine_data();
    void availabilityConsoleLine();
};

void TestPeriphRunes::becomesAvailable_data()
{
    QTest::addColumn<int>("rune");
    QTest::addColumn<QString>("text");
    QTest::newRow("rune 0") << 0 << QStringLiteral("Symbol 0 available now !");
    QTest::newRow("rune 1") << 1 << QStringLiteral("Symbol 1 available now !");
}

void TestPeriphRunes::becomesAvailable()
{
    QFETCH(int, rune);
    QFETCH(QString, text);
    Rig rig;
    rig.m->startGame();
    // Both start timers have to run first, or the later check that just one of them was ended
    // would prove nothing.
    QVERIFY(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, rune) == 180000);
    // An owner left over on a rune that is off shows that becoming available clears it.
    rig.rec.big_rune[rune].status_owner = runeStatusOwner(RUNE_STATUS_OFF, 9);
    rig.takeSent();
    QSignalSpy msg(rig.m.get(), &PeripheralManager::showMessage);
    QSignalSpy all(rig.m.get(), &PeripheralManager::showMessagetoAll);
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);

    if (rune == 0)
        rig.m->startMainBuff1();
    else
        rig.m->startMainBuff2();

    QCOMPARE(rig.runeStatus(rune), uint8_t(RUNE_STATUS_AVAILABLE));
    QCOMPARE(rig.runeOwner(rune), uint8_t(0));
    QCOMPARE(int(rig.rec.big_rune[rune].refresh_interval), 15);
    // Making the rune available ends its own start timer, which would otherwise do so a second
    // time later. The timer of the other rune goes on.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, rune), -1);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, 1 - rune), 180000);
    QCOMPARE(msg.size(), 1);
    QCOMPARE(msg.at(0).at(0).toString(), text);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.at(0).at(0).toString(), text);
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{rune, 1}}));
    // One frame, for this rune only: owner 0 and status 1 give 0x01.
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{rune, 0x01}}));
}

void TestPeriphRunes::hit_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("robotId");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("owner");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("available -> being hit") << 1 << 3 << 2 << 3 << true;
    // The owner field has four bits: 18 is 0x12, so 2 remains.
    QTest::newRow("id 18 keeps low bits") << 1 << 18 << 2 << 2 << true;
    QTest::newRow("blue robot 10") << 1 << 10 << 2 << 10 << true;
    // A rune that is off or active takes neither the new status nor the owner, and nothing is sent
    // or signalled.
    QTest::newRow("off stays off") << 0 << 3 << 0 << 0 << false;
    QTest::newRow("active stays active") << 3 << 3 << 3 << 0 << false;
}

void TestPeriphRunes::hit()
{
    QFETCH(int, from);
    QFETCH(int, robotId);
    QFETCH(int, to);
    QFETCH(int, owner);
    QFETCH(bool, signalled);
    Rig rig;
    rig.rec.big_rune[1].status_owner = runeStatusOwner(uint8_t(from), 0);
    // Lets some idle time pass for both runes. Without it, a restarted time could not be told from
    // an untouched one.
    rig.ticks(5);
    // Taken after the ticks, as the value that a hit on rune 1 must leave alone.
    const qint64 otherLeft = rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::RuneIdle, 0);
    rig.takeSent();
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);

    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, uint8_t(robotId)}, 1);

    QCOMPARE(int(rig.runeStatus(1)), to);
    QCOMPARE(int(rig.runeOwner(1)), owner);
    // Every hit restarts the idle time, whatever the status.
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::RuneIdle, 1),
             qint64(PeripheralManager::RUNE_IDLE_MS));
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::RuneIdle, 0), otherLeft);
    if (signalled) {
        QCOMPARE(intArgs(changed), (QList<QList<int>>{{1, 2}}));
        // For robot 10 this is (10 << 4) | 2, that is 0xA2.
        QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{1, (owner << 4) | 2}}));
    } else {
        QVERIFY(changed.isEmpty());
        QVERIFY(rig.takeSent().isEmpty());
    }
}

void TestPeriphRunes::hitKeepsFirstOwner()
{
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 0);
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    // The rune is already being hit, so the second robot changes neither owner nor status, and no
    // signal follows.
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 7}, 0);
    QCOMPARE(rig.runeOwner(0), uint8_t(2));
    QVERIFY(changed.isEmpty());
}

void TestPeriphRunes::hitOnOtherIndexIgnored()
{
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->startMainBuff2();
    // After three ticks the idle time is below its full length, so a restart caused by a bad index
    // would be noticed.
    rig.ticks(3);
    const QByteArray before = rig.rec.toByteArray();
    const qint64 idleLeft = rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::RuneIdle, 0);
    rig.takeSent();
    // Index 2 is the first one past the two runes, and 255 is the largest the parameter can carry.
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 2);
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 255);
    QCOMPARE(rig.rec.toByteArray(), before);
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::RuneIdle, 0), idleLeft);
    QVERIFY(rig.takeSent().isEmpty());
}

void TestPeriphRunes::idleFallbackOnTheTwentySecondTick()
{
    Rig rig;
    rig.m->startMainBuff2();
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 8}, 1);
    rig.takeSent();
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    // The idle time is 2.2 s, or 22 ticks of 100 ms. After 21 the rune must still be held by its
    // robot, and no rune frame may have gone out.
    rig.ticks(21);
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_BEING_HIT));
    QVERIFY(runePushes(rig.takeSent()).isEmpty());
    rig.ticks(1);
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_AVAILABLE));
    QCOMPARE(rig.runeOwner(1), uint8_t(0));
    // The fallback clears the owner and sends the rune at once, but it gives no status signal.
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{1, 0x01}}));
    QVERIFY(changed.isEmpty());

    // A hit in between restarts the count.
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 8}, 1);
    rig.ticks(15);
    // The hit at tick 15 comes from another robot. It restarts the time but does not take over the
    // rune, so 36 ticks after the first hit robot 8 still owns it.
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 9}, 1);
    rig.ticks(21);
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_BEING_HIT));
    QCOMPARE(rig.runeOwner(1), uint8_t(8));
    rig.ticks(1);
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_AVAILABLE));
}

void TestPeriphRunes::activation_data()
{
    QTest::addColumn<int>("rune");
    QTest::addColumn<int>("effective");
    // restartA belongs to the activated rune and restartB to the other one. The rows with their
    // own times use different values, so mixing up the two runes or the two times is caught.
    QTest::addColumn<int>("restartA");
    QTest::addColumn<int>("restartB");
    QTest::newRow("rune 0, defaults") << 0 << 60 << 60 << 60;
    QTest::newRow("rune 1, defaults") << 1 << 60 << 60 << 60;
    QTest::newRow("rune 0, own times") << 0 << 30 << 45 << 90;
    QTest::newRow("rune 1, own times") << 1 << 20 << 70 << 15;
}

void TestPeriphRunes::activation()
{
    QFETCH(int, rune);
    QFETCH(int, effective);
    QFETCH(int, restartA);
    QFETCH(int, restartB);
    const int other = 1 - rune;
    Rig rig;
    BigBuffConfig cfg;
    if (rune == 0) {
        cfg.bigbuff1_effective_time = effective;
        cfg.bigbuff1_restart_time = restartA;
        cfg.bigbuff2_restart_time = restartB;
    } else {
        cfg.bigbuff2_effective_time = effective;
        cfg.bigbuff2_restart_time = restartA;
        cfg.bigbuff1_restart_time = restartB;
    }
    rig.m->setBigBuffConfig(cfg);
    rig.m->startMainBuff1();
    rig.m->startMainBuff2();
    // The other rune is being hit as well, by robot 4, so the test can see it lose its status and
    // keep its owner.
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 4}, uint8_t(other));
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 7}, uint8_t(rune));
    rig.takeSent();
    QSignalSpy activated(rig.m.get(), &PeripheralManager::bigBuffAtcivated);
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);

    // The lower 24 bits are filled with other data, which is stored with the report and must not
    // disturb the reading of the round count.
    rig.runeReport(rune, kRoundFive | 0x00ABCDEF);

    QCOMPARE(uint32_t(rig.rec.big_rune[rune].device_report), kRoundFive | 0x00ABCDEFu);
    QCOMPARE(rig.runeStatus(rune), uint8_t(RUNE_STATUS_ACTIVE));
    QCOMPARE(rig.runeOwner(rune), uint8_t(7));
    // The effective time becomes ticks of 100 ms plus five: 30 s gives 305, 20 s gives 205.
    QCOMPARE(int(rig.rec.big_rune[rune].data), effective * 10 + 5);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, rune), restartA * 1000);
    QCOMPARE(rig.runeStatus(other), uint8_t(RUNE_STATUS_OFF));
    QCOMPARE(rig.runeOwner(other), uint8_t(4));
    // Switching the other rune off also starts its timer, with its own restart time, so that it
    // comes back later.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, other), restartB * 1000);
    QCOMPARE(intArgs(activated), (QList<QList<int>>{{7, rune}}));
    // Only the activated rune is signalled; that the other one went off shows just in the record
    // and the frames.
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{rune, 3}}));
    // Active with owner 7 is 0x73, and off with owner 4 kept is 0x40. The frames go out in the
    // order of the runes, whichever of them was activated.
    const int a0 = rune == 0 ? 0x73 : 0x40;
    const int a1 = rune == 1 ? 0x73 : 0x40;
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{0, a0}, {1, a1}}));

    // When the restart time runs out the rune is available again.
    if (rune == 0)
        rig.m->startMainBuff1();
    else
        rig.m->startMainBuff2();
    QCOMPARE(rig.runeStatus(rune), uint8_t(RUNE_STATUS_AVAILABLE));
}

void TestPeriphRunes::noActivation_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<uint>("word");
    // Activation needs both the status being hit and the round count 5. The first two rows break
    // the status, the others the count.
    QTest::newRow("round 5 while available") << 1 << uint(kRoundFive);
    QTest::newRow("round 5 while off") << 0 << uint(kRoundFive);
    QTest::newRow("round 4 while being hit") << 2 << 0x04FFFFFFu;
    // Here the top byte is 0x50 and not 0x05, so a 5 in its upper half does not count as the
    // round.
    QTest::newRow("round 5 only in bits 28-31") << 2 << 0x50000000u;
    QTest::newRow("round 5 in byte 2") << 2 << 0x00050000u;
}

void TestPeriphRunes::noActivation()
{
    QFETCH(int, status);
    QFETCH(uint, word);
    Rig rig;
    // The status is written straight into the record, so that each row starts from it without
    // passing through the other states.
    rig.rec.big_rune[0].status_owner = runeStatusOwner(uint8_t(status), 3);
    rig.takeSent();
    QSignalSpy activated(rig.m.get(), &PeripheralManager::bigBuffAtcivated);
    rig.runeReport(0, word);
    // The report is stored even when it activates nothing.
    QCOMPARE(uint32_t(rig.rec.big_rune[0].device_report), uint32_t(word));
    QCOMPARE(int(rig.runeStatus(0)), status);
    QVERIFY(activated.isEmpty());
    QVERIFY(rig.takeSent().isEmpty());
}

void TestPeriphRunes::activeCountdown()
{
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 0);
    rig.runeReport(0, kRoundFive);
    // 60 s by default: 60 * 10 + 5 ticks.
    QCOMPARE(int(rig.rec.big_rune[0].data), 605);
    rig.takeSent();
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    // One tick before the end the rune is still active with 1 left, and the countdown itself has
    // sent no rune frame.
    rig.ticks(604);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_ACTIVE));
    QCOMPARE(int(rig.rec.big_rune[0].data), 1);
    QVERIFY(runePushes(rig.takeSent()).isEmpty());
    rig.ticks(1);
    // The whole byte is 0: the end clears the owner together with the status, unlike the switching
    // off by another rune's activation.
    QCOMPARE(int(rig.rec.big_rune[0].status_owner), 0);
    QCOMPARE(int(rig.rec.big_rune[0].data), 0);
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{0, 0x00}}));
    // As with the idle fallback, the end is sent to the device but not signalled.
    QVERIFY(changed.isEmpty());
    // Past the end the rune stays off. It comes back only through its start timer, which does not
    // fire in this simulated time.
    rig.ticks(50);
    QCOMPARE(int(rig.rec.big_rune[0].status_owner), 0);
}

void TestPeriphRunes::restartBeforeTheEndLeavesData_data()
{
    addPhases();
}

void TestPeriphRunes::restartBeforeTheEndLeavesData()
{
    // With the defaults the restart (60 s after the activation) comes five
    // ticks before the 605 active ticks have run out, whatever the phase of
    // the activation: the countdown stops with 5 ticks left.
    QFETCH(int, phase);
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 0);
    rig.ticks(1);
    // Moves the activation off the tick by the phase of the row.
    rig.advance(phase);
    rig.runeReport(0, kRoundFive);
    // At any phase, 60000 ms contain exactly 600 ticks, so 605 - 600 = 5 remain.
    rig.advance(60000);
    rig.m->startMainBuff1();
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
    QCOMPARE(int(rig.rec.big_rune[0].data), 5);
    // An available rune is not counted down, so the leftover stays as it is.
    rig.ticks(10);
    QCOMPARE(int(rig.rec.big_rune[0].data), 5);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
}

void TestPeriphRunes::activeTicksClampedAt16Bits()
{
    Rig rig;
    BigBuffConfig cfg;
    cfg.bigbuff2_effective_time = 10000; // 100005 ticks
    rig.m->setBigBuffConfig(cfg);
    rig.m->startMainBuff2();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 9}, 1);
    rig.runeReport(1, kRoundFive);
    // The field has 16 bits. Cut off instead of limited, 100005 would become 34469 and end the
    // active time much too early.
    QCOMPARE(int(rig.rec.big_rune[1].data), 65535);
}

void TestPeriphRunes::refreshIntervalClamped_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("byte");
    QTest::newRow("default") << 15 << 15;
    QTest::newRow("255") << 255 << 255;
    // The interval travels in one byte. Without the limits 300 would arrive as 44 and -4 as 252.
    QTest::newRow("300 clamped") << 300 << 255;
    QTest::newRow("negative") << -4 << 0;
}

void TestPeriphRunes::refreshIntervalClamped()
{
    QFETCH(int, interval);
    QFETCH(int, byte);
    Rig rig;
    PeripheralConfig cfg;
    cfg.big_interval = interval;
    rig.takeSent();
    // The setting takes effect in the record of both runes at once.
    rig.m->setConfig(cfg);
    QCOMPARE(int(rig.rec.big_rune[0].refresh_interval), byte);
    QCOMPARE(int(rig.rec.big_rune[1].refresh_interval), byte);
    // Not sent at once; the next push carries it.
    QVERIFY(rig.takeSent().isEmpty());
    rig.m->sendNotifyInfo();
    const QList<Sent> s = rig.takeSent();
    // Position 5 of a push is rune 0, after two bullet stations, two airports and the central
    // controller. The interval is the second data byte.
    QCOMPARE(int(uint8_t(s.at(5).data.at(1))), byte);
    // Becoming available and being reset both write the interval again, and each must come to the
    // same limited value.
    rig.m->startMainBuff1();
    QCOMPARE(int(rig.rec.big_rune[0].refresh_interval), byte);
    rig.m->resetRune(0);
    QCOMPARE(int(rig.rec.big_rune[0].refresh_interval), byte);
}

void TestPeriphRunes::configurationSwitchesOffOrMakesAvailable()
{
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->startMainBuff2();
    // Rune 0 is being hit, so the new configuration has a status to take away and an owner to
    // keep.
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 3}, 0);
    rig.takeSent();
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    QSignalSpy all(rig.m.get(), &PeripheralManager::showMessagetoAll);
    BigBuffConfig cfg;
    cfg.bigbuff2_always_able = true;
    rig.m->setBigBuffConfig(cfg);
    // Rune 0 goes off keeping its owner, unsent; rune 1 is made available.
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_OFF));
    QCOMPARE(rig.runeOwner(0), uint8_t(3));
    QCOMPARE(rig.runeStatus(1), uint8_t(RUNE_STATUS_AVAILABLE));
    // Rune 1 was available already, yet it passes through the whole step again, with signal,
    // message and frame.
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{0, 0}, {1, 1}}));
    QCOMPARE(all.size(), 1);
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{1, 0x01}}));
}

void TestPeriphRunes::configurationKeepsAnActiveRune()
{
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 3}, 0);
    rig.runeReport(0, kRoundFive);
    // Leaves 605 - 100 = 505 ticks, a value that a restarted countdown would not show.
    rig.ticks(100);
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    rig.m->setBigBuffConfig(BigBuffConfig());
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_ACTIVE));
    QCOMPARE(int(rig.rec.big_rune[0].data), 505);
    // The active rune is passed over; only rune 1 is set off and signalled.
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{1, 0}}));
    // The countdown runs on under the new configuration and ends when it would have without it.
    rig.ticks(505);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_OFF));
}

void TestPeriphRunes::alwaysAbleSurvivesThePhases()
{
    Rig rig;
    BigBuffConfig cfg;
    cfg.bigbuff1_always_able = true;
    rig.m->setBigBuffConfig(cfg);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));

    // The spy is attached after the configuration, whose own signal for rune 0 is therefore not
    // among those compared below.
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    rig.m->resetAll();
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
    rig.m->startGame();
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
    // A rune that is available all the time needs no start timer, so only the ordinary one gets
    // it.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, 0), -1);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, 1), 180000);
    rig.m->stopAll();
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
    // Only the ordinary rune is reported off by the stop.
    QCOMPARE(intArgs(changed), (QList<QList<int>>{{1, 0}}));

    // An activation of rune 1 still switches rune 0 off until its restart.
    rig.m->startMainBuff2();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 8}, 1);
    rig.runeReport(1, kRoundFive);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_OFF));
    // The restart timer is what brings the rune back, so it has to run for an always-able rune as
    // well once that has been switched off.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::RuneStartTimer, 0), 60000);
    rig.m->startMainBuff1();
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
}

void TestPeriphRunes::resetRuneKeepsReportAndData()
{
    Rig rig;
    // Owner 5 and status 3, so the reset has both halves of the byte to clear.
    rig.rec.big_rune[1].status_owner = 0x53;
    rig.rec.big_rune[1].test = 1;
    rig.rec.big_rune[1].device_report = 0x01020304;
    rig.rec.big_rune[1].data = 77;
    rig.takeSent();
    rig.m->resetRune(1);
    QCOMPARE(int(rig.rec.big_rune[1].status_owner), 0);
    QCOMPARE(int(rig.rec.big_rune[1].test), 0);
    QCOMPARE(int(rig.rec.big_rune[1].refresh_interval), 15);
    // The last report and the remaining ticks are not part of the reset, so both keep the values
    // set above.
    QCOMPARE(uint32_t(rig.rec.big_rune[1].device_report), 0x01020304u);
    QCOMPARE(int(rig.rec.big_rune[1].data), 77);
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{1, 0x00}}));
}

void TestPeriphRunes::availabilityConsoleLine_data()
{
    QTest::addColumn<int>("rune");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QByteArray>("line");
    // The texts are compared to the letter: they count the runes from 1, and the one for rune 0
    // has two spaces after "Big".
    QTest::newRow("rune 0") << 0 << 15 << QByteArray("[Big  Rune 1 @");
    QTest::newRow("rune 1") << 1 << 15 << QByteArray("[Big Rune 2 @");
    // The largest 32-bit int: times 100 it fits only in 64 bits, where it gives 214748364700.
    QTest::newRow("huge interval") << 0 << 2147483647 << QByteArray("[Big  Rune 1 @");
}

void TestPeriphRunes::availabilityConsoleLine()
{
    QFETCH(int, rune);
    QFETCH(int, interval);
    QFETCH(QByteArray, line);
    Rig rig;
    PeripheralConfig cfg;
    cfg.big_interval = interval;
    rig.m->setConfig(cfg);
    // Only the output of this call is captured, so the single line break counted below belongs to
    // it.
    const QByteArray text = consoleOutputOf([&] {
        if (rune == 0)
            rig.m->startMainBuff1();
        else
            rig.m->startMainBuff2();
    });
    QCOMPARE(text.count('\n'), 1);
    QVERIFY2(text.startsWith(line), text.constData());
    // The line shows the configured interval times 100, so 15 reads 1500ms. It is not the value
    // limited to one byte that the device gets.
    QVERIFY2(text.endsWith("Refresh interval:" + QByteArray::number(qint64(interval) * 100) + "ms\n"),
             text.constData());
}

void TestPeriphRunes::idleFallbackOnTime_data()
{
    addPhases();
}

void TestPeriphRunes::idleFallbackOnTime()
{
    // A rune being hit is available again 2.2 s after the last hit report,
    // whatever the phase of the tick at which the report came.
    QFETCH(int, phase);
    Rig rig;
    rig.m->startMainBuff1();
    rig.ticks(2);
    // Shifts both hits off the tick. With a phase of 30, they come 30 and 1030 ms after it, and
    // the rune falls back at 3230 ms.
    rig.advance(phase);
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 4}, 0);
    // A second report 1 s later: the time runs from the last one.
    rig.advance(1000);
    const qint64 last = rig.now();
    rig.m->hitBigRune({ROBOT_TYPE_INFANTRY, 5}, 0);
    const qint64 end = last + PeripheralManager::RUNE_IDLE_MS;
    rig.takeSent();
    // Stops 1 ms before the end, so the check that follows also catches a fallback rounded down to
    // an earlier tick.
    rig.advance(end - 1 - rig.now());
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_BEING_HIT));
    // The second hit moved the end but not the ownership, which stays with the first robot.
    QCOMPARE(rig.runeOwner(0), uint8_t(4));
    QVERIFY(runePushes(rig.takeSent()).isEmpty());
    // The single millisecond completes the time. The fallback must not wait for the next tick,
    // which at most phases is still to come.
    rig.advance(1);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_AVAILABLE));
    QCOMPARE(rig.runeOwner(0), uint8_t(0));
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{0, 0x01}}));
}

void TestPeriphRunes::activeTimeOnTime_data()
{
    // operatorData: 0 for a rune activated by its device; otherwise the rune
    // is set active by hand (the operator's test panel) over data ticks left.
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("effective");
    QTest::addColumn<int>("operatorData");
    // The data after the first, second and third tick. endTick equals the starting data, because
    // each tick takes one away.
    QTest::addColumn<QList<int>>("firstData");
    QTest::addColumn<int>("endTick");
    for (int phase : kPhases) {
        QTest::newRow(qPrintable(QStringLiteral("60 s, %1 ms after a tick").arg(phase)))
            << phase << 60 << 0 << QList<int>{604, 603, 602} << 605;
        QTest::newRow(qPrintable(QStringLiteral("1 s, %1 ms after a tick").arg(phase)))
            << phase << 1 << 0 << QList<int>{14, 13, 12} << 15;
    }
    // The effective time of 0 plays no part in this row, since no activation computes the data
    // from it.
    QTest::newRow("set active with 10 ticks, 30 ms after a tick")
        << 30 << 0 << 10 << QList<int>{9, 8, 7} << 10;
}

void TestPeriphRunes::activeTimeOnTime()
{
    // Activated at any phase of the tick, the rune counts its data down by
    // one on every tick and ends on the tick where it reaches 0; the five
    // ticks beyond the effective time keep it active at least that long.
    QFETCH(int, phase);
    QFETCH(int, effective);
    QFETCH(int, operatorData);
    QFETCH(QList<int>, firstData);
    QFETCH(int, endTick);
    Rig rig;
    BigBuffConfig cfg;
    cfg.bigbuff1_effective_time = effective;
    cfg.bigbuff1_restart_time = 1000; // no restart during the active time
    rig.m->setBigBuffConfig(cfg);
    rig.m->startMainBuff1();
    rig.m->hitBigRune({ROBOT_TYPE_HERO, 2}, 0);
    rig.ticks(1);
    rig.advance(phase);
    const qint64 activated = rig.now();
    if (operatorData > 0) {
        // Written past the activation, so the countdown has to work from the record alone and end
        // after the ticks given there.
        rig.rec.big_rune[0].status_owner = runeStatusOwner(RUNE_STATUS_ACTIVE, 1);
        rig.rec.big_rune[0].data = uint16_t(operatorData);
    } else {
        rig.runeReport(0, kRoundFive);
        QCOMPARE(int(rig.rec.big_rune[0].data), effective * 10 + 5);
    }
    rig.takeSent();

    QList<int> seen;
    for (int tick = 1; tick <= 3; ++tick) {
        rig.ticks(1);
        // Read after each single tick, so a tick that counts twice or not at all is caught at once
        // and not only at the end.
        seen.append(rig.rec.big_rune[0].data);
    }
    QCOMPARE(seen, firstData);
    // Three ticks are done and one is kept back. With an end tick of 605 that makes 601 more and
    // leaves 1.
    rig.ticks(endTick - 1 - 3);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_ACTIVE));
    QCOMPARE(int(rig.rec.big_rune[0].data), 1);
    // Almost a full tick passes without effect: the end belongs to the tick itself and must not
    // come early.
    rig.advance(PeripheralManager::TICK_MS - 1);
    QCOMPARE(rig.runeStatus(0), uint8_t(RUNE_STATUS_ACTIVE));
    QVERIFY(runePushes(rig.takeSent()).isEmpty());

    // Attached just before the last tick, to show that the end of the active time gives no signal.
    QSignalSpy changed(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    rig.ticks(1);
    QCOMPARE(int(rig.rec.big_rune[0].status_owner), 0);
    QCOMPARE(int(rig.rec.big_rune[0].data), 0);
    QCOMPARE(runePushes(rig.takeSent()), (QList<QPair<int, int>>{{0, 0x00}}));
    QVERIFY(changed.isEmpty());
    // At phase 99 the first tick comes after only 1 ms, so 605 ticks last 60401 ms, still above
    // the 60 s asked for. A rune set active by hand has no effective time to compare with.
    if (operatorData == 0)
        QVERIFY2(rig.now() - activated >= qint64(effective) * 1000,
                 qPrintable(QString::number(rig.now() - activated)));
}

QTEST_GUILESS_MAIN(TestPeriphRunes)
#include "test_periph_runes.moc"
