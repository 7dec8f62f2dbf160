// Robot module self-check: the module fault bits of a status report decode to
// module states per robot type, faulty modules are listed with their texts in
// the order the self-check and the offline window use, and the report counters
// decide what is listed again.
#include "RobotSelfCheck.h"
#include "ContextTranslator.h"

#include <QtTest>

namespace {

// Each test builds a RobotSelfCheck, sets a type, feeds it a status word and reads back states,
// texts or counters. The type has to be set before decoding, because it selects which bits are
// taken over; modules it does not cover keep what they had. States and report counters are
// separate: decoding changes the states, while arming, ignoring and listing change the counters.
// Listing calls read both and mark what they list, whereas the fault summary reads states and type
// and marks nothing. Tests that compare counters therefore depend on the order of these calls.
constexpr int INF = 1, HERO = 2, ENG = 3, BASE = 0x80;

// The extra bits default to 0 because only the base rows decode anything from them.
module_status_t word(uint32_t module_bits, uint32_t extra_bits = 0)
{
    module_status_t m;
    m.module_bits = module_bits;
    m.extra_bits = extra_bits;
    return m;
}

// The module text with every item of the check chosen.
QString everyItem(RobotSelfCheck &c)
{
    // A default-built Items has each group switched on. This call is not a pure read: it moves the
    // counter of each listed module to COUNTER_LISTED.
    return c.moduleCheckText(RobotSelfCheck::Items());
}

} // namespace

class TestRobotSelfCheck : public QObject
{
    Q_OBJECT

private slots:
    void decodeAndTexts_data();
    void decodeAndTexts();
    void moduleStates_data();
    void moduleStates();
    void undecodedModulesKeepTheirState();
    void freshCheckListsNothing();
    void listedFaultsAreListedAgainUntilFixed();
    void ignoreSilencesUntilReset();
    void counterLimit_data();
    void counterLimit();
    void resetTypeLeavesOnlyHpModules();
    void groupOperations();
    void chosenItemsAndTheirOrder();
    void textsTranslateInTheirOwnContext();
};

// One status word per row; `listed` is the self-check's module text with every
// item chosen (armour, shooter, camera, UWB, RFID, HP), `summary` the offline
// window's fault summary (armour, RFID, camera, HP, UWB, shooter).
void TestRobotSelfCheck::decodeAndTexts_data()
{
    // The bit columns are unsigned, so the rows need the u suffix: a plain 0 would be an int and
    // would not match the column type.
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<uint>("extra");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("summary");

    // The empty literal also matches a null QString, since Qt compares the two as equal.
    QTest::newRow("infantry healthy") << INF << 0u << 0u << "" << "";
    QTest::newRow("infantry bit 0 unused") << INF << 0x1u << 0u << "" << "";
    QTest::newRow("infantry RFID bit 1") << INF << 0x2u << 0u << "RFID " << "RFID ";
    QTest::newRow("infantry camera bit 2") << INF << 0x4u << 0u << "Camera " << "Camera ";
    // 0x38 is binary 111000, so bits 3, 4 and 5 map to Blood0, Blood1 and Blood2.
    QTest::newRow("infantry HP modules bits 3-5") << INF << 0x38u << 0u
        << "Blood0 Blood1 Blood2 " << "Blood0 Blood1 Blood2 ";
    QTest::newRow("infantry HP module 1 bit 4") << INF << 0x10u << 0u << "Blood1 " << "Blood1 ";
    QTest::newRow("infantry bit 6 unused") << INF << 0x40u << 0u << "" << "";
    QTest::newRow("infantry shooter 0 bit 7") << INF << 0x80u << 0u
        << "ShooterDetect0 " << "ShooterDetect0 ";
    QTest::newRow("infantry has no shooter 1") << INF << 0x100u << 0u << "" << "";
    QTest::newRow("infantry UWB bit 9") << INF << 0x200u << 0u << "UWB " << "UWB ";
    QTest::newRow("infantry bits 10-15 unused") << INF << 0xFC00u << 0u << "" << "";
    // Each armour module takes four bits, the low nibble first: byte 2 is 0x11, so armour 0 and
    // armour 1 both read 1. Armour texts end in two blanks here, the other modules in one.
    QTest::newRow("infantry armour 0,1 from byte 2") << INF << 0x00110000u << 0u
        << "Striker0  Striker1  " << "Striker0  Striker1  ";
    QTest::newRow("infantry armour 2,3 from byte 3") << INF << 0x11000000u << 0u
        << "Striker2  Striker3  " << "Striker2  Striker3  ";
    QTest::newRow("infantry armour 1 only (high nibble)") << INF << 0x00100000u << 0u
        << "Striker1  " << "Striker1  ";
    // An armour module is faulty only when its nibble is exactly 1. Testing for non-zero would
    // wrongly list states 2 and 15.
    QTest::newRow("infantry armour state 2 is not a fault") << INF << 0x22220000u << 0u << "" << "";
    QTest::newRow("infantry armour state 15 is not a fault") << INF << 0xFFFF0000u << 0u << "" << "";
    QTest::newRow("infantry ignores extra bits") << INF << 0u << 0x11u << "" << "";
    // 0x111103BE sets the four armour nibbles to 1 and, in the low half, bits 1 to 5 and 7 to 9.
    // Bit 8 is set too, yet no shooter 1 may appear for infantry.
    QTest::newRow("infantry all faulty") << INF << 0x111103BEu << 0u
        << "Striker0  Striker1  Striker2  Striker3  ShooterDetect0 Camera UWB RFID Blood0 Blood1 Blood2 "
        << "Striker0  Striker1  Striker2  Striker3  RFID Camera Blood0 Blood1 Blood2 UWB ShooterDetect0 ";

    QTest::newRow("hero shooter 1 bit 8") << HERO << 0x100u << 0u
        << "ShooterDetect1 " << "ShooterDetect1 ";
    QTest::newRow("hero both shooters") << HERO << 0x180u << 0u
        << "ShooterDetect0 ShooterDetect1 " << "ShooterDetect0 ShooterDetect1 ";
    QTest::newRow("hero camera") << HERO << 0x4u << 0u << "Camera " << "Camera ";
    QTest::newRow("hero all faulty") << HERO << 0x111103BEu << 0u
        << "Striker0  Striker1  Striker2  Striker3  ShooterDetect0 ShooterDetect1 Camera UWB RFID Blood0 Blood1 Blood2 "
        << "Striker0  Striker1  Striker2  Striker3  RFID Camera Blood0 Blood1 Blood2 UWB ShooterDetect0 ShooterDetect1 ";

    QTest::newRow("engineer has no shooters") << ENG << 0x180u << 0u << "" << "";
    QTest::newRow("engineer camera") << ENG << 0x4u << 0u << "Camera " << "Camera ";
    // For an engineer the summary covers armour 0 and 1 only, while the self-check covers 0 to 3,
    // so this one fault shows in one text and not in the other.
    QTest::newRow("engineer armour 3 only in the check") << ENG << 0x10000000u << 0u
        << "Striker3  " << "";
    // The blanks differ as well: two after each armour text in the check, one in the summary.
    QTest::newRow("engineer armour 0-3") << ENG << 0x11110000u << 0u
        << "Striker0  Striker1  Striker2  Striker3  " << "Striker0 Striker1 ";
    QTest::newRow("engineer all faulty") << ENG << 0x111103BEu << 0u
        << "Striker0  Striker1  Striker2  Striker3  Camera UWB RFID Blood0 Blood1 Blood2 "
        << "Striker0 Striker1 RFID Camera Blood0 Blood1 Blood2 UWB ";

    QTest::newRow("base armour 0-3") << BASE << 0x11110000u << 0u
        << "Striker0 Striker1 Striker2 Striker3 " << "Striker0 Striker1 Striker2 Striker3 ";
    // The low byte of the extra bits holds two more nibbles: 0x11 gives armour 4 from the low one
    // and armour 5 from the high one.
    QTest::newRow("base armour 4,5 from extra bits") << BASE << 0u << 0x11u
        << "Striker4 Striker5 " << "Striker4 Striker5 ";
    QTest::newRow("base armour 5 only") << BASE << 0u << 0x10u << "Striker5 " << "Striker5 ";
    QTest::newRow("base uses only the low byte of extra") << BASE << 0u << 0x1100u << "" << "";
    QTest::newRow("base has no camera") << BASE << 0x4u << 0u << "" << "";
    QTest::newRow("base shooter 0") << BASE << 0x80u << 0u << "ShooterDetect0 " << "ShooterDetect0 ";
    QTest::newRow("base has no shooter 1") << BASE << 0x100u << 0u << "" << "";
    QTest::newRow("base all faulty") << BASE << 0x111103BEu << 0x11u
        << "Striker0 Striker1 Striker2 Striker3 Striker4 Striker5 ShooterDetect0 UWB RFID Blood0 Blood1 Blood2 "
        << "Striker0 Striker1 Striker2 Striker3 Striker4 Striker5 RFID Blood0 Blood1 Blood2 UWB ShooterDetect0 ";

    // The object is new, so nothing decoded means nothing listed. Had HP faults been stored
    // earlier, type 0 would still list them.
    QTest::newRow("no type decodes nothing") << 0 << 0xFFFFFFFFu << 0xFFu << "" << "";
    QTest::newRow("unknown type 4 decodes nothing") << 4 << 0x111103BEu << 0x11u << "" << "";
    QTest::newRow("any-robot type decodes nothing") << 0xFE << 0x111103BEu << 0x11u << "" << "";
}

void TestRobotSelfCheck::decodeAndTexts()
{
    QFETCH(int, type);
    QFETCH(uint, bits);
    QFETCH(uint, extra);
    QFETCH(QString, listed);
    QFETCH(QString, summary);

    // A new object for each row keeps states of an earlier row out, since types leave undecoded
    // modules as they were.
    RobotSelfCheck c;
    c.setRobotType(type);
    c.resetCounters();
    c.decodeStatusWord(word(bits, extra));
    QCOMPARE(c.faultSummary(), summary);
    QCOMPARE(everyItem(c), listed);
    // The summary does not depend on the counters the listing just set.
    QCOMPARE(c.faultSummary(), summary);
}

// Raw module states (armour modules keep their whole nibble).
void TestRobotSelfCheck::moduleStates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<uint>("extra");
    QTest::addColumn<QList<int>>("states");

    // Byte 2 is 0x43, so armour 0 is 3 and armour 1 is 4; byte 3 is 0x21, giving 1 and 2. The
    // extra 0xBA is ignored here, but for a base it gives 10 and 11.
    QTest::newRow("infantry nibbles") << INF << 0x21430000u << 0xBAu
        << QList<int>{3, 4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("base nibbles") << BASE << 0x21430000u << 0xBAu
        << QList<int>{3, 4, 1, 2, 10, 11, 0, 0, 0, 0, 0, 0, 0, 0};
    // With every bit set, the zeros show what a type lacks: armour 4 and 5 at indexes 4 and 5, the
    // shooters at 12 and 13 for an engineer, the camera at 7 and shooter 1 at 13 for a base.
    // Single-bit modules read 1, nibbles 15.
    QTest::newRow("hero every bit") << HERO << 0xFFFFFFFFu << 0xFFFFFFFFu
        << QList<int>{15, 15, 15, 15, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("engineer every bit") << ENG << 0xFFFFFFFFu << 0xFFFFFFFFu
        << QList<int>{15, 15, 15, 15, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0};
    QTest::newRow("base every bit") << BASE << 0xFFFFFFFFu << 0xFFFFFFFFu
        << QList<int>{15, 15, 15, 15, 15, 15, 1, 0, 1, 1, 1, 1, 1, 0};
}

void TestRobotSelfCheck::moduleStates()
{
    QFETCH(int, type);
    QFETCH(uint, bits);
    QFETCH(uint, extra);
    QFETCH(QList<int>, states);
    RobotSelfCheck c;
    c.setRobotType(type);
    c.decodeStatusWord(word(bits, extra));
    QList<int> got;
    // The lists are compared with their length, so a change of MODULE_COUNT from 14 fails each row
    // until its expected list is extended.
    for (int i = 0; i < RobotSelfCheck::MODULE_COUNT; ++i)
        got << c.moduleState(i);
    QCOMPARE(got, states);
}

void TestRobotSelfCheck::undecodedModulesKeepTheirState()
{
    RobotSelfCheck c;
    c.setRobotType(HERO);
    // 0x184 is bit 2 for the camera plus bits 7 and 8 for the shooters.
    c.decodeStatusWord(word(0x184)); // camera, both shooters
    QVERIFY(c.isFaulty(RobotSelfCheck::CAMERA));
    QVERIFY(c.isFaulty(RobotSelfCheck::SHOOTER_1));

    // As a base, the camera and shooter 1 are not decoded: they keep their state.
    c.setRobotType(BASE);
    // The zero word clears shooter 0, which a base does decode. Changing the type clears no state
    // by itself.
    c.decodeStatusWord(word(0));
    QVERIFY(c.isFaulty(RobotSelfCheck::CAMERA));
    QVERIFY(c.isFaulty(RobotSelfCheck::SHOOTER_1));
    QVERIFY(!c.isFaulty(RobotSelfCheck::SHOOTER_0));

    // A new report of the right type clears them.
    c.setRobotType(HERO);
    c.decodeStatusWord(word(0));
    QVERIFY(!c.isFaulty(RobotSelfCheck::CAMERA));
    QVERIFY(!c.isFaulty(RobotSelfCheck::SHOOTER_1));
}

void TestRobotSelfCheck::freshCheckListsNothing()
{
    RobotSelfCheck c;
    QCOMPARE(c.robotType(), 0);
    for (int i = 0; i < RobotSelfCheck::MODULE_COUNT; ++i)
        QCOMPARE(c.moduleState(i), 0);
    QCOMPARE(everyItem(c), QString());
    QCOMPARE(c.faultSummary(), QString());
    // Out-of-range module indexes read as healthy.
    QCOMPARE(c.moduleState(-1), 0);
    // Valid indexes run from 0 to 13, so 14 is the first one past the end.
    QCOMPARE(c.moduleState(14), 0);
    QVERIFY(!c.isFaulty(99));
}

void TestRobotSelfCheck::listedFaultsAreListedAgainUntilFixed()
{
    RobotSelfCheck c;
    c.setRobotType(INF);
    c.resetCounters();
    c.decodeStatusWord(word(0x00010002)); // armour 0 and RFID
    // Listing moves the counter from armed to listed, and a listed counter still lets the fault
    // through, so repeated runs must give the same text.
    for (int run = 0; run < 3; ++run) {
        QCOMPARE(everyItem(c), QStringLiteral("Striker0  RFID "));
        QCOMPARE(c.reportCount(RobotSelfCheck::ARMOUR_0), RobotSelfCheck::COUNTER_LISTED);
        QCOMPARE(c.reportCount(RobotSelfCheck::RFID), RobotSelfCheck::COUNTER_LISTED);
        // Healthy modules keep the armed counter.
        QCOMPARE(c.reportCount(RobotSelfCheck::ARMOUR_1), RobotSelfCheck::COUNTER_ARMED);
    }
    c.decodeStatusWord(word(0x00000002)); // armour fixed
    QCOMPARE(everyItem(c), QStringLiteral("RFID "));
    c.decodeStatusWord(word(0));
    QCOMPARE(everyItem(c), QString());
}

void TestRobotSelfCheck::ignoreSilencesUntilReset()
{
    RobotSelfCheck c;
    c.setRobotType(HERO);
    c.resetCounters();
    c.decodeStatusWord(word(0x4)); // camera
    QCOMPARE(everyItem(c), QStringLiteral("Camera "));

    // The counters of healthy modules are set as well as that of the camera, which is why faults
    // that appear later stay silent too.
    c.ignoreFaults();
    for (int i = 0; i < RobotSelfCheck::MODULE_COUNT; ++i)
        QCOMPARE(c.reportCount(i), RobotSelfCheck::COUNTER_IGNORED);
    QCOMPARE(everyItem(c), QString());
    // New faults after the ignore stay silent too ...
    c.decodeStatusWord(word(0x00110184));
    QCOMPARE(everyItem(c), QString());
    // ... but the offline window still sees them.
    QCOMPARE(c.faultSummary(), QStringLiteral("Striker0  Striker1  Camera ShooterDetect0 ShooterDetect1 "));

    // The next preparation arms the counters again.
    c.resetCounters();
    for (int i = 0; i < RobotSelfCheck::MODULE_COUNT; ++i)
        QCOMPARE(c.reportCount(i), RobotSelfCheck::COUNTER_ARMED);
    QCOMPARE(everyItem(c), QStringLiteral("Striker0  Striker1  ShooterDetect0 ShooterDetect1 Camera "));
}

void TestRobotSelfCheck::counterLimit_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("listed");
    // Reach each counter value through the operations: reset = 5, listed = 6,
    // ignored = 10, a fresh object = 0.
    QTest::newRow("fresh") << 0 << true;
    QTest::newRow("armed") << 5 << true;
    QTest::newRow("listed") << 6 << true;
    QTest::newRow("ignored") << 10 << false;
}

void TestRobotSelfCheck::counterLimit()
{
    QFETCH(int, counter);
    QFETCH(bool, listed);
    RobotSelfCheck c;
    c.setRobotType(INF);
    // Decoding leaves the counter where it is: in the fresh row it still reads 0 although UWB is
    // faulty.
    c.decodeStatusWord(word(0x200)); // UWB
    if (counter == 5)
        c.resetCounters();
    if (counter == 6) {
        // The listed value is reached only by really listing the fault, so this branch arms the
        // counter and then makes one listing call.
        c.resetCounters();
        QCOMPARE(c.uwbFault(), QStringLiteral("UWB "));
    }
    if (counter == 10)
        c.ignoreFaults();
    // Checks that the setup reached the wanted counter. It has to come before the next call, which
    // may change it.
    QCOMPARE(c.reportCount(RobotSelfCheck::UWB), counter);
    QCOMPARE(c.uwbFault(), listed ? QStringLiteral("UWB ") : QString());
    // A listed fault ends at 6 from whichever value it started, while an ignored one stays at 10
    // and is not counted further.
    QCOMPARE(c.reportCount(RobotSelfCheck::UWB), listed ? RobotSelfCheck::COUNTER_LISTED : counter);
}

void TestRobotSelfCheck::resetTypeLeavesOnlyHpModules()
{
    RobotSelfCheck c;
    c.setRobotType(BASE);
    c.decodeStatusWord(word(0x111103BE, 0x11));
    // The preparation start resets the slot: type 0, counters armed; the
    // module states stay, but only the HP modules can be listed until the
    // robot registers again.
    c.setRobotType(0);
    c.resetCounters();
    QCOMPARE(everyItem(c), QStringLiteral("Blood0 Blood1 Blood2 "));
    QCOMPARE(c.faultSummary(), QStringLiteral("Blood0 Blood1 Blood2 "));
    // Reports arriving meanwhile decode nothing.
    c.decodeStatusWord(word(0));
    // An all-clear word cannot clear the old HP fault under type 0; that takes a report decoded
    // under a known type.
    QVERIFY(c.isFaulty(RobotSelfCheck::BLOOD_0));
}

void TestRobotSelfCheck::groupOperations()
{
    RobotSelfCheck c;
    c.setRobotType(BASE);
    c.resetCounters();
    c.decodeStatusWord(word(0x111103BE, 0x11));
    QCOMPARE(c.strikerFaults(), QStringLiteral("Striker0 Striker1 Striker2 Striker3 Striker4 Striker5 "));
    QCOMPARE(c.rfidFault(), QStringLiteral("RFID "));
    // Bit 2 is set in the word, but a base does not decode a camera, so its state stays 0.
    QCOMPARE(c.cameraFault(), QString());
    QCOMPARE(c.bloodFaults(), QStringLiteral("Blood0 Blood1 Blood2 "));
    QCOMPARE(c.uwbFault(), QStringLiteral("UWB "));
    QCOMPARE(c.shooterFaults(), QStringLiteral("ShooterDetect0 "));
    // Each group marks only its own modules.
    RobotSelfCheck d;
    d.setRobotType(INF);
    d.resetCounters();
    d.decodeStatusWord(word(0x111103BE));
    QCOMPARE(d.rfidFault(), QStringLiteral("RFID "));
    QCOMPARE(d.reportCount(RobotSelfCheck::RFID), RobotSelfCheck::COUNTER_LISTED);
    // Camera and armour 0 are faulty as well. They stay armed because asking for one group must
    // not mark faults that were not shown.
    QCOMPARE(d.reportCount(RobotSelfCheck::CAMERA), RobotSelfCheck::COUNTER_ARMED);
    QCOMPARE(d.reportCount(RobotSelfCheck::ARMOUR_0), RobotSelfCheck::COUNTER_ARMED);
}

void TestRobotSelfCheck::chosenItemsAndTheirOrder()
{
    RobotSelfCheck c;
    c.setRobotType(HERO);
    c.resetCounters();
    c.decodeStatusWord(word(0x111103BE));

    RobotSelfCheck::Items none;
    // The flags default to on, so a test that wants few groups has to switch them off first.
    none.striker = none.speed = none.video = none.uwb = none.rfid = none.blood = false;
    QCOMPARE(c.moduleCheckText(none), QString());
    for (int i = 0; i < RobotSelfCheck::MODULE_COUNT; ++i)
        QCOMPARE(c.reportCount(i), RobotSelfCheck::COUNTER_ARMED); // nothing marked

    // The flags are set in a different order from the output: the text still gives shooters,
    // camera, then HP. Here speed selects the shooters and video the camera.
    RobotSelfCheck::Items some = none;
    some.blood = true;
    some.video = true;
    some.speed = true;
    QCOMPARE(c.moduleCheckText(some), QStringLiteral("ShooterDetect0 ShooterDetect1 Camera Blood0 Blood1 Blood2 "));
    QCOMPARE(c.reportCount(RobotSelfCheck::ARMOUR_0), RobotSelfCheck::COUNTER_ARMED);
    QCOMPARE(c.reportCount(RobotSelfCheck::CAMERA), RobotSelfCheck::COUNTER_LISTED);

    // These are the groups left out above, run on the same object: the earlier listing has not
    // used up their faults.
    RobotSelfCheck::Items rest = none;
    rest.striker = rest.uwb = rest.rfid = true;
    QCOMPARE(c.moduleCheckText(rest), QStringLiteral("Striker0  Striker1  Striker2  Striker3  UWB RFID "));
}

void TestRobotSelfCheck::textsTranslateInTheirOwnContext()
{
    ContextTranslator translator({QStringLiteral("RobotSelfCheck")});
    QVERIFY(QCoreApplication::installTranslator(&translator));
    RobotSelfCheck c;
    c.setRobotType(HERO);
    c.resetCounters();
    c.decodeStatusWord(word(0x00010180));
    QCOMPARE(c.strikerFaults(), QStringLiteral("RobotSelfCheck|Striker0  "));
    // Each module text carries its own context, so the texts are translated one by one and then
    // joined.
    QCOMPARE(c.shooterFaults(),
             QStringLiteral("RobotSelfCheck|ShooterDetect0 RobotSelfCheck|ShooterDetect1 "));
    // The type changes without a new report. The fault of shooter 1 is still stored, but the
    // summary goes by the current type, so an infantry robot shows shooter 0 alone.
    c.setRobotType(INF);
    QCOMPARE(c.faultSummary(), QStringLiteral("RobotSelfCheck|Striker0  RobotSelfCheck|ShooterDetect0 "));
    // The translator is a local object and must be taken out before other tests compare plain
    // texts.
    QVERIFY(QCoreApplication::removeTranslator(&translator));
}

QTEST_GUILESS_MAIN(TestRobotSelfCheck)
#include "test_robot_self_check.moc"
