// The self-check run over all slots and field devices and the offline-module
// list: what is listed for clients, radio links, field devices, island modules
// and robot modules, when the countdown must stop, and how ignoring works.
#include "RobotSelfCheck.h"
#include "ContextTranslator.h"

#include <QtTest>

#include <utility>

namespace {

const QString kDevice[7] = {
    QStringLiteral("红方大符"), QStringLiteral("蓝方大符"), QStringLiteral("红方神符立柱"),
    QStringLiteral("蓝方神符立柱"), QStringLiteral("红方加弹机构"), QStringLiteral("蓝方加弹机构"),
    QStringLiteral("资源岛主控"),
};

// Everybody logged in, on the air and present.
SelfCheckInputs allWell()
{
    SelfCheckInputs in;
    for (bool &b : in.clientOnline)
        b = true;
    for (bool &b : in.deviceOnline)
        b = true;
    for (bool &b : in.islandModulePresent)
        b = true;
    return in;
}

// Nobody connected at all.
SelfCheckInputs nobody()
{
    SelfCheckInputs in;
    for (int &s : in.robotOfflineSeconds)
        s = 100;
    in.baseOfflineSeconds[0] = in.baseOfflineSeconds[1] = 100;
    return in;
}

SelfCheckOptions everything()
{
    SelfCheckOptions o;
    o.enabled = true;
    return o;
}

SelfCheckOptions nothingChecked()
{
    SelfCheckOptions o;
    o.enabled = true;
    o.client = o.wifi = o.peripheral = false;
    RobotSelfCheck::Items &i = o.items;
    i.striker = i.speed = i.video = i.uwb = i.rfid = i.blood = false;
    return o;
}

module_status_t word(uint32_t bits, uint32_t extra = 0)
{
    module_status_t m;
    m.module_bits = bits;
    m.extra_bits = extra;
    return m;
}

// Every slot has a type and reports all its modules well.
void everySlotReportsWell(SelfCheckBoard &board)
{
    for (int s = 0; s < SLOT_COUNT; ++s) {
        board.robot(s).setRobotType(s >= 10 ? 0x80 : 1);
        board.robot(s).decodeStatusWord(word(0));
    }
}

bool allEmpty(const SelfCheckTexts &t)
{
    for (const QString &s : t.slotCheckText)
        if (!s.isEmpty())
            return false;
    for (const QString &s : t.deviceCheckText)
        if (!s.isEmpty())
            return false;
    return true;
}

} // namespace

class TestSelfCheckBoard : public QObject
{
    Q_OBJECT

private slots:
    void offGroupDoesNothing();
    void nothingCheckedFindsNothing();
    void allWellFindsNothing();
    void slotOutsideTheBoardChangesNothing();
    void itemsOfASlot_data();
    void itemsOfASlot();
    void offlineUnitIsListedAsWifiOnly();
    void devicesAndIslandModules();
    void ignoreSilencesEverythingUntilReset();
    void resetClearsRobotTypes();
    void offlineModuleList();
    void windowTextsTranslateInTheMainWindowContext();
};

void TestSelfCheckBoard::offGroupDoesNothing()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    SelfCheckOptions o = everything();
    o.enabled = false;
    const SelfCheckTexts t = board.runSelfCheck(o, nobody());
    QVERIFY(!t.ran);
    QVERIFY(!t.problemFound);
    QVERIFY(allEmpty(t));
    for (int c : board.clientReportCount)
        QCOMPARE(c, RobotSelfCheck::COUNTER_ARMED);
}

void TestSelfCheckBoard::nothingCheckedFindsNothing()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    const SelfCheckTexts t = board.runSelfCheck(nothingChecked(), nobody());
    QVERIFY(t.ran);
    QVERIFY(!t.problemFound);
    QVERIFY(allEmpty(t));
}

void TestSelfCheckBoard::allWellFindsNothing()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    everySlotReportsWell(board);
    const SelfCheckTexts t = board.runSelfCheck(everything(), allWell());
    QVERIFY(t.ran);
    QVERIFY(!t.problemFound);
    QVERIFY(allEmpty(t));
}

// A report from an identity without a slot (SLOT_NONE) or any slot out of
// range lands on one spare record, never beside the board's twelve, and
// shows in no run.
void TestSelfCheckBoard::slotOutsideTheBoardChangesNothing()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    everySlotReportsWell(board);
    RobotSelfCheck *spare = &board.robot(SLOT_NONE);
    for (int slot : {-1, SLOT_COUNT, int(SLOT_NONE), 1000}) {
        QCOMPARE(&board.robot(slot), spare);
        QCOMPARE(&std::as_const(board).robot(slot), static_cast<const RobotSelfCheck *>(spare));
        board.robot(slot).setRobotType(1);
        board.robot(slot).decodeStatusWord(word(0xFFFFFFFFu, 0xFFFF));
    }
    for (int s = 0; s < SLOT_COUNT; ++s)
        QVERIFY(&board.robot(s) != spare);
    const SelfCheckTexts t = board.runSelfCheck(everything(), allWell());
    QVERIFY(!t.problemFound);
    QVERIFY(allEmpty(t));
}

// One slot with one problem; the text of that slot and whether the run stops
// the countdown.
void TestSelfCheckBoard::itemsOfASlot_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("clientOnline");
    QTest::addColumn<int>("offlineSeconds");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<QString>("text");

    QTest::newRow("client not logged in") << 3 << false << 0 << 1 << 0u << "Client ";
    QTest::newRow("client and wifi") << 7 << false << 5 << 1 << 0u << "Client Wifi ";
    QTest::newRow("robot 4 s silent still checked") << 2 << true << 4 << 2 << 0x4u << "Camera ";
    QTest::newRow("robot module faults in check order") << 0 << true << 0 << 2 << 0x00010384u
        << "Striker0  ShooterDetect0 ShooterDetect1 Camera UWB ";
    QTest::newRow("red base offline") << 10 << true << 5 << 0x80 << 0x2u << "Wifi ";
    QTest::newRow("blue base modules") << 11 << true << 0 << 0x80 << 0x2u << "RFID ";
    QTest::newRow("client item has no bases") << 10 << false << 0 << 0x80 << 0u << "";
}

void TestSelfCheckBoard::itemsOfASlot()
{
    QFETCH(int, slot);
    QFETCH(bool, clientOnline);
    QFETCH(int, offlineSeconds);
    QFETCH(int, type);
    QFETCH(uint, bits);
    QFETCH(QString, text);

    SelfCheckBoard board;
    board.resetSelfCheck();
    board.robot(slot).setRobotType(type);
    board.robot(slot).decodeStatusWord(word(bits));
    SelfCheckInputs in = allWell();
    if (slot < 10) {
        in.clientOnline[slot] = clientOnline;
        in.robotOfflineSeconds[slot] = offlineSeconds;
    } else {
        in.baseOfflineSeconds[slot - 10] = offlineSeconds;
    }
    const SelfCheckTexts t = board.runSelfCheck(everything(), in);
    for (int s = 0; s < SLOT_COUNT; ++s)
        QCOMPARE(t.slotCheckText[s], s == slot ? text : QString());
    QCOMPARE(t.problemFound, !text.isEmpty());
    // A listed problem is listed again on the next run.
    const SelfCheckTexts again = board.runSelfCheck(everything(), in);
    QCOMPARE(again.slotCheckText[slot], text);
}

void TestSelfCheckBoard::offlineUnitIsListedAsWifiOnly()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    board.robot(4).setRobotType(1);
    board.robot(4).decodeStatusWord(word(0x38)); // HP modules faulty
    SelfCheckInputs in = allWell();
    in.robotOfflineSeconds[4] = 6;
    SelfCheckTexts t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.slotCheckText[4], QStringLiteral("Wifi "));
    // With the radio item off, an offline robot is not listed at all.
    SelfCheckOptions noWifi = everything();
    noWifi.wifi = false;
    t = board.runSelfCheck(noWifi, in);
    QCOMPARE(t.slotCheckText[4], QString());
    QVERIFY(!t.problemFound);
    // Back on the air, its modules are checked.
    in.robotOfflineSeconds[4] = 0;
    t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.slotCheckText[4], QStringLiteral("Blood0 Blood1 Blood2 "));
}

void TestSelfCheckBoard::devicesAndIslandModules()
{
    SelfCheckBoard board;
    board.resetSelfCheck();

    // Central controller offline: its name, no island modules.
    SelfCheckInputs in = allWell();
    in.deviceOnline[6] = false;
    in.islandModulePresent[14] = false;
    SelfCheckTexts t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.deviceCheckText[6], kDevice[6]);
    QVERIFY(t.problemFound);
    QCOMPARE(board.deviceReportCount[6], RobotSelfCheck::COUNTER_LISTED);
    // Still offline on the next run: listed again, and the countdown stops again.
    t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.deviceCheckText[6], kDevice[6]);
    QVERIFY(t.problemFound);

    // Online with lift 2 missing: listed, but no reason to stop.
    in.deviceOnline[6] = true;
    t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.deviceCheckText[6], QStringLiteral("LIFT_2 "));
    QVERIFY(!t.problemFound);

    // Every island module missing, in their order.
    for (bool &b : in.islandModulePresent)
        b = false;
    t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.deviceCheckText[6],
             QStringLiteral("PILLAR_RFID_0 PILLAR_RFID_1 PILLAR_RFID_2 PILLAR_RFID_3 PILLAR_RFID_4 "
                            "PILLAR_RFID_5 PILLAR_LED_0 PILLAR_LED_1 PILLAR_LED_2 PILLAR_LED_3 "
                            "PILLAR_LED_4 PILLAR_LED_5 LIFT_0 LIFT_1 LIFT_2 LIFT_3 "));
    QVERIFY(!t.problemFound);

    // Each other device offline by its name.
    for (int d = 0; d < 6; ++d) {
        SelfCheckInputs one = allWell();
        one.deviceOnline[d] = false;
        t = board.runSelfCheck(everything(), one);
        for (int e = 0; e < 7; ++e)
            QCOMPARE(t.deviceCheckText[e], e == d ? kDevice[d] : QString());
        QVERIFY(t.problemFound);
    }

    // The field-device item off: devices are not looked at.
    SelfCheckOptions noDevices = everything();
    noDevices.peripheral = false;
    SelfCheckInputs dark = allWell();
    for (bool &b : dark.deviceOnline)
        b = false;
    t = board.runSelfCheck(noDevices, dark);
    QVERIFY(allEmpty(t));
    QVERIFY(!t.problemFound);
}

void TestSelfCheckBoard::ignoreSilencesEverythingUntilReset()
{
    SelfCheckBoard board;
    board.resetSelfCheck();
    board.robot(0).setRobotType(1);
    board.robot(0).decodeStatusWord(word(0x4));
    SelfCheckInputs in = allWell();
    in.clientOnline[1] = false;
    in.robotOfflineSeconds[2] = 9;
    in.deviceOnline[3] = false;
    in.islandModulePresent[0] = false;
    SelfCheckTexts t = board.runSelfCheck(everything(), in);
    QVERIFY(t.problemFound);
    QCOMPARE(t.slotCheckText[0], QStringLiteral("Camera "));
    QCOMPARE(t.slotCheckText[1], QStringLiteral("Client "));
    QCOMPARE(t.slotCheckText[2], QStringLiteral("Wifi "));
    QCOMPARE(t.deviceCheckText[3], kDevice[3]);
    QCOMPARE(t.deviceCheckText[6], QStringLiteral("PILLAR_RFID_0 "));

    board.ignoreCurrentItems();
    // New problems after the ignore are not listed either.
    board.robot(5).setRobotType(2);
    board.robot(5).decodeStatusWord(word(0x180));
    in.clientOnline[8] = false;
    in.baseOfflineSeconds[1] = 30;
    in.deviceOnline[0] = false;
    t = board.runSelfCheck(everything(), in);
    QVERIFY(!t.problemFound);
    QVERIFY(allEmpty(t));

    // The next preparation lists them all again.
    board.resetSelfCheck();
    board.robot(5).setRobotType(2); // registers again
    t = board.runSelfCheck(everything(), in);
    QVERIFY(t.problemFound);
    QCOMPARE(t.slotCheckText[5], QStringLiteral("ShooterDetect0 ShooterDetect1 "));
    QCOMPARE(t.slotCheckText[8], QStringLiteral("Client "));
    QCOMPARE(t.slotCheckText[11], QStringLiteral("Wifi "));
    QCOMPARE(t.deviceCheckText[0], kDevice[0]);
    // Slot 0 has type 0 after the reset: its camera is not listed.
    QCOMPARE(t.slotCheckText[0], QString());
}

void TestSelfCheckBoard::resetClearsRobotTypes()
{
    SelfCheckBoard board;
    for (int s = 0; s < SLOT_COUNT; ++s)
        board.robot(s).setRobotType(3);
    board.resetSelfCheck();
    for (int s = 0; s < SLOT_COUNT; ++s) {
        QCOMPARE(board.robot(s).robotType(), 0);
        QCOMPARE(board.robot(s).reportCount(0), RobotSelfCheck::COUNTER_ARMED);
        QCOMPARE(board.wifiReportCount[s], RobotSelfCheck::COUNTER_ARMED);
    }
    for (int c : board.clientReportCount)
        QCOMPARE(c, RobotSelfCheck::COUNTER_ARMED);
    for (int c : board.deviceReportCount)
        QCOMPARE(c, RobotSelfCheck::COUNTER_ARMED);
}

void TestSelfCheckBoard::offlineModuleList()
{
    SelfCheckBoard board;
    board.ignoreCurrentItems(); // the list ignores counters
    board.robot(3).setRobotType(3);
    board.robot(3).decodeStatusWord(word(0x10000000)); // engineer armour 3: not in the summary
    board.robot(6).setRobotType(2);
    board.robot(6).decodeStatusWord(word(0x184));
    board.robot(10).setRobotType(0x80);
    board.robot(10).decodeStatusWord(word(0, 0x10));

    SelfCheckInputs in = allWell();
    in.robotOfflineSeconds[6] = 4;  // still on the air: summary, no Wifi
    in.robotOfflineSeconds[7] = 5;  // exactly 5 s: Wifi
    in.clientOnline[7] = false;
    in.deviceOnline[6] = false;
    in.islandModulePresent[3] = false;
    SelfCheckTexts t = board.offlineModuleTexts(in);
    QCOMPARE(t.slotCheckText[3], QString());
    QCOMPARE(t.slotCheckText[6], QStringLiteral("Camera ShooterDetect0 ShooterDetect1 "));
    QCOMPARE(t.slotCheckText[7], QStringLiteral("Client Wifi "));
    QCOMPARE(t.slotCheckText[10], QStringLiteral("Striker5 "));
    QCOMPARE(t.deviceCheckText[6], kDevice[6]);

    // Central controller online with everything present: empty text.
    in.deviceOnline[6] = true;
    in.islandModulePresent[3] = true;
    t = board.offlineModuleTexts(in);
    QCOMPARE(t.deviceCheckText[6], QString());
    // The list does not touch the counters.
    QCOMPARE(board.robot(6).reportCount(RobotSelfCheck::CAMERA), RobotSelfCheck::COUNTER_IGNORED);
}

void TestSelfCheckBoard::windowTextsTranslateInTheMainWindowContext()
{
    ContextTranslator translator({QStringLiteral("SkirmixServer")});
    QVERIFY(QCoreApplication::installTranslator(&translator));
    SelfCheckBoard board;
    board.resetSelfCheck();
    SelfCheckInputs in = allWell();
    in.clientOnline[0] = false;
    in.robotOfflineSeconds[0] = 5;
    in.deviceOnline[2] = false;
    in.islandModulePresent[15] = false;
    const SelfCheckTexts t = board.runSelfCheck(everything(), in);
    QCOMPARE(t.slotCheckText[0], QStringLiteral("SkirmixServer|Client SkirmixServer|Wifi "));
    QCOMPARE(t.deviceCheckText[2], QStringLiteral("SkirmixServer|") + kDevice[2]);
    QCOMPARE(t.deviceCheckText[6], QStringLiteral("SkirmixServer|LIFT_3 "));
    QVERIFY(QCoreApplication::removeTranslator(&translator));
}

QTEST_GUILESS_MAIN(TestSelfCheckBoard)
#include "test_self_check_board.moc"
