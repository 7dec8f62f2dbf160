// The referee vocabulary: every code of each table gives its text byte for
// byte, unknown codes give the unknown texts, and each text is looked up in
// the translation context the operator's translation file uses.
#include "GameStatus.h"
#include "RefereeTexts.h"
#include "ContextTranslator.h"

#include <QtTest>

// Qt Test runs each slot that has a _data partner once per row of the partner's table: the row
// supplies a code and the expected value, and the slot calls the function and compares. These
// slots run with no translator installed, so they see the source texts. The last slot installs one
// that puts the matching context and a bar in front of a text, which makes the context visible to
// a plain comparison. It takes the translator out again, because the application object holding it
// is shared by the slots.
class TestRefereeTexts : public QObject
{
    Q_OBJECT

private slots:
    void robotTypeNames_data();
    void robotTypeNames();
    void robotLabels_data();
    void robotLabels();
    void maxHp_data();
    void maxHp();
    void winReasons_data();
    void winReasons();
    void hpChangeReasons_data();
    void hpChangeReasons();
    void shootModes_data();
    void shootModes();
    void displayNames_data();
    void displayNames();
    void textsAreTranslatedInTheirContexts();
};

void TestRefereeTexts::robotTypeNames_data()
{
    // A value streamed into a row must have exactly its column's type, so the codes are int here
    // and are cast to a byte in the slot. String literals are accepted for a QString column.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("infantry") << 1 << "Infantry";
    QTest::newRow("hero") << 2 << "Hero";
    // The comparison is exact, so the lower-case word is part of what is pinned here, although the
    // row and the other types use different wording.
    QTest::newRow("engineer") << 3 << "sapper";
    QTest::newRow("base") << 0x80 << "Base";
    QTest::newRow("0") << 0 << "Unknown:0";
    QTest::newRow("4") << 4 << "Unknown:4";
    // The unknown text carries the code in decimal: 0xFE must appear as 254.
    QTest::newRow("any robot") << 0xFE << "Unknown:254";
    QTest::newRow("all") << 0xFF << "Unknown:255";
}

void TestRefereeTexts::robotTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QCOMPARE(robotTypeName(uint8_t(type)), text);
}

void TestRefereeTexts::robotLabels_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    // Id 0 gets no special treatment and counts as red.
    QTest::newRow("0") << 0 << "RED-0";
    QTest::newRow("1") << 1 << "RED-1";
    QTest::newRow("5") << 5 << "RED-5";
    // Ids above 5 are blue and lose 5: 6 gives BLUE-1, 10 gives BLUE-5. There is no upper bound,
    // so 255 gives BLUE-250.
    QTest::newRow("6") << 6 << "BLUE-1";
    QTest::newRow("10") << 10 << "BLUE-5";
    QTest::newRow("11") << 11 << "BLUE-6";
    QTest::newRow("255") << 255 << "BLUE-250";
}

void TestRefereeTexts::robotLabels()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(robotLabel(uint8_t(id)), text);
}

void TestRefereeTexts::maxHp_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("hp");
    QTest::newRow("infantry") << 1 << 1500;
    QTest::newRow("hero") << 2 << 5000;
    QTest::newRow("engineer") << 3 << 1500;
    QTest::newRow("base") << 0x80 << 10000;
    // A type without an entry gets 1000 rather than 0, so callers receive a usable maximum even
    // for a robot that has no known type.
    QTest::newRow("0") << 0 << 1000;
    QTest::newRow("4") << 4 << 1000;
    QTest::newRow("0xFE") << 0xFE << 1000;
}

void TestRefereeTexts::maxHp()
{
    QFETCH(int, type);
    QFETCH(int, hp);
    QCOMPARE(maxHpOfType(uint8_t(type)), hp);
}

void TestRefereeTexts::winReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    // Code 0 and codes outside the table share one text without the number, unlike the robot type,
    // HP change and shoot mode tables.
    QTest::newRow("0") << 0 << "Unknown";
    QTest::newRow("1") << 1 << "Artificial judgment";
    QTest::newRow("2") << 2 << "The other base has been destroyed";
    // The missing blank after the comma belongs to the text. The source text is also the
    // translation key, so tidying it would lose the translation.
    QTest::newRow("3") << 3 << "Timeout,judged by all survivors HP";
    QTest::newRow("4") << 4 << "All opponents have been killed";
    QTest::newRow("5") << 5 << "Timeout,judged by base HP";
    QTest::newRow("6") << 6 << "Timeout,judged by survivors count";
    QTest::newRow("7") << 7 << "Base offline too long time";
    QTest::newRow("8") << 8 << "Win judged by achieved pillar";
    QTest::newRow("9") << 9 << "Unknown";
    // The reason is passed on as a signed int, so a negative code has to reach the fallback as
    // well.
    QTest::newRow("-1") << -1 << "Unknown";
}

void TestRefereeTexts::winReasons()
{
    QFETCH(int, reason);
    QFETCH(QString, text);
    QCOMPARE(winReasonText(reason), text);
}

void TestRefereeTexts::hpChangeReasons_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    // Zero is a real reason in this table; 15 is the first code past its end.
    QTest::newRow("0") << 0 << "Attacked";
    QTest::newRow("1") << 1 << "Over speed";
    QTest::newRow("2") << 2 << "Over clock";
    QTest::newRow("3") << 3 << "Power Overflow";
    QTest::newRow("4") << 4 << "Module Offline";
    QTest::newRow("5 keeps its trailing blank") << 5 << "Occupy Dec Blood Area ";
    QTest::newRow("6") << 6 << "Punish";
    QTest::newRow("7") << 7 << "Uav illegal";
    QTest::newRow("8") << 8 << "Occupy Add Blood Area";
    QTest::newRow("9") << 9 << "Server Test";
    QTest::newRow("10") << 10 << "Airport Add Blood";
    QTest::newRow("11") << 11 << "Recover";
    QTest::newRow("12") << 12 << "Server Reset";
    QTest::newRow("13") << 13 << "Server Kill";
    QTest::newRow("14") << 14 << "Pillar Recover";
    QTest::newRow("15") << 15 << "Unknown:15";
    QTest::newRow("255") << 255 << "Unknown:255";
}

void TestRefereeTexts::hpChangeReasons()
{
    QFETCH(int, reason);
    QFETCH(QString, text);
    QCOMPARE(hpChangeReasonText(reason), text);
}

void TestRefereeTexts::shootModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Unknown:0";
    QTest::newRow("1") << 1 << "Normal";
    QTest::newRow("2") << 2 << "Golf";
    QTest::newRow("3") << 3 << "Strike";
    QTest::newRow("4") << 4 << "Unknown:4";
    QTest::newRow("200") << 200 << "Unknown:200";
}

void TestRefereeTexts::shootModes()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QCOMPARE(shootModeName(mode), text);
}

void TestRefereeTexts::displayNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    // The base names need both type 0x80 and id 1 or 2. Other pairs are named from the id alone: 1
    // to 5 red, 6 to 10 blue.
    QTest::newRow("red base") << 0x80 << 1 << "Red Base";
    QTest::newRow("blue base") << 0x80 << 2 << "Blue Base";
    QTest::newRow("base 3 falls to the robot rule") << 0x80 << 3 << "Red 3";
    QTest::newRow("base 7") << 0x80 << 7 << "Blue 7";
    QTest::newRow("infantry 1") << 1 << 1 << "Red 1";
    QTest::newRow("engineer 5") << 3 << 5 << "Red 5";
    // The blue id is kept as it is, whereas robotLabel turns the same 7 into BLUE-2. The two
    // namings must not be swapped.
    QTest::newRow("hero 7 keeps its id") << 2 << 7 << "Blue 7";
    QTest::newRow("infantry 6") << 1 << 6 << "Blue 6";
    QTest::newRow("any robot 10") << 0xFE << 10 << "Blue 10";
    // Ids outside 1 to 10 give this exact spelling, with no number, whatever the type.
    QTest::newRow("robot 11") << 1 << 11 << "Unknow";
    QTest::newRow("robot 0") << 1 << 0 << "Unknow";
    QTest::newRow("base 0") << 0x80 << 0 << "Unknow";
    QTest::newRow("everybody") << 0xFF << 0xFF << "Unknow";
}

void TestRefereeTexts::displayNames()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(QString, text);
    robot_property_t p;
    p.robot_type = uint8_t(type);
    p.robot_id = uint8_t(id);
    QCOMPARE(robotDisplayName(p), text);
}

void TestRefereeTexts::textsAreTranslatedInTheirContexts()
{
    ContextTranslator translator({QStringLiteral("QObject"), QStringLiteral("SkirmixServer")});
    // Installing returns false when the translator is refused; stopping here avoids a run of
    // misleading text mismatches below.
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QCOMPARE(robotTypeName(2), QStringLiteral("QObject|Hero"));
    // The fallback goes through translation too, and the code still follows the text.
    QCOMPARE(robotTypeName(9), QStringLiteral("QObject|Unknown:9"));
    QCOMPARE(robotLabel(7), QStringLiteral("QObject|BLUE-2"));
    QCOMPARE(winReasonText(3), QStringLiteral("QObject|Timeout,judged by all survivors HP"));
    QCOMPARE(winReasonText(0), QStringLiteral("QObject|Unknown"));
    QCOMPARE(hpChangeReasonText(5), QStringLiteral("QObject|Occupy Dec Blood Area "));
    QCOMPARE(hpChangeReasonText(20), QStringLiteral("QObject|Unknown:20"));
    QCOMPARE(shootModeName(2), QStringLiteral("QObject|Golf"));

    // Brace initialisation fills the type first and the id second. The constants fit a byte, so no
    // cast is needed.
    robot_property_t base{0x80, 2};
    robot_property_t hero{2, 4};
    robot_property_t none{1, 12};
    QCOMPARE(robotDisplayName(base), QStringLiteral("SkirmixServer|Blue Base"));
    QCOMPARE(robotDisplayName(hero), QStringLiteral("SkirmixServer|Red 4"));
    QCOMPARE(robotDisplayName(none), QStringLiteral("SkirmixServer|Unknow"));

    // The match state names are the main window's texts.
    const char *const states[] = {"Ready", "Preparing", "SelfChecking", "Freezed",
                                  "Fighting", "Validating", "Replay", "Confirmed"};
    // The array index is the state code, so the order of the names matters: state 4 must give
    // Fighting.
    for (int state = 0; state < 8; ++state)
        QCOMPARE(gameStateName(uint8_t(state)), QStringLiteral("SkirmixServer|") + QLatin1String(states[state]));
    // The placeholder comes back without a context in front, so it is not one of the texts
    // translated in the two contexts.
    QCOMPARE(gameStateName(9), QStringLiteral("--"));

    QVERIFY(QCoreApplication::removeTranslator(&translator));
    // The plain text is back at once, which shows that texts are looked up on each call and not
    // kept from an earlier one.
    QCOMPARE(robotTypeName(2), QStringLiteral("Hero"));
}

// This main creates a QCoreApplication, which installing a translator needs, and requires no
// display.
QTEST_GUILESS_MAIN(TestRefereeTexts)
#include "test_referee_texts.moc"
