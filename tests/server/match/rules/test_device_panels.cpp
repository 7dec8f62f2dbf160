// What the device status panels show for each value of the field-device
// record (values outside a label's list leave it alone), and the bullet
// stations' alerts stepped on a clock of the test's own.
#include "DevicePanelTexts.h"

#include <QtTest>

using namespace devicepanel;

class TestDevicePanels : public QObject {
    Q_OBJECT
private slots:
    void labelTexts_data();
    void labelTexts();
    void airportWeightColour_data();
    void airportWeightColour();
    void lastingFaultIsAlertedEveryHoldTime();
    void laterEpisodeIsAlertedAtOnce();
    void holdTimes_data();
    void holdTimes();
    void faultsKeepTheirOwnStamps();
    void noFaultNoAlert_data();
    void noFaultNoAlert();
};

void TestDevicePanels::labelTexts_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text"); // null: the label keeps its text
    // A null text pointer becomes a null QString, which labelTexts() tells apart from an empty
    // one. The row is named after panel and value, for example "rune 4".
    auto row = [](const char *panel, int value, const char *text) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(panel)).arg(value)))
            << QString::fromLatin1(panel) << value << (text ? QString::fromUtf8(text) : QString());
    };
    row("rune", 0, "Inactive");
    row("rune", 1, "Available");
    row("rune", 2, "Activating");
    row("rune", 3, "Achieved");
    row("rune", 4, nullptr);
    // Values 2 and 3 have no text although 4 has one, so the list has a gap and an upper bound
    // alone would not be a sufficient test.
    row("shortcut", 0, "Shortcut Close");
    row("shortcut", 1, "Shortcut Open");
    row("shortcut", 2, nullptr);
    row("shortcut", 3, nullptr);
    row("shortcut", 4, "Warning");
    row("shortcut", 5, nullptr);
    row("airport", 0, "Inactive");
    row("airport", 3, "Achieved");
    row("airport", 4, "Attack Inactive");
    row("airport", 5, "Warning");
    row("airport", 6, nullptr);
    row("pillar", 0, "Pillar Inactive");
    row("pillar", 1, "Pillar Available");
    row("pillar", 2, "Pillar Red Activating");
    row("pillar", 3, "Pillar Blue Activating");
    row("pillar", 4, "Pillar Red Achieved");
    row("pillar", 5, "Pillar Blue Achieved");
    row("pillar", 6, "Warning");
    row("pillar", 7, nullptr);
    row("card", 0, "No RFID");
    row("card", 1, "Red RFID");
    row("card", 2, "Blue RFID");
    row("card", 255, nullptr);
    row("bullets", 0, "Nomal");
    row("bullets", 1, "Blocking");
    row("bullets", 2, "Empty");
    row("bullets", 3, "Moto Error");
    row("bullets", 4, "Speed Error");
    row("bullets", 5, nullptr);
    // The caption has a text even for a value such as 9: 3 gives "Time:", and the other values
    // tried here give "Target:".
    row("caption", 3, "Time:");
    row("caption", 2, "Target:");
    row("caption", 9, "Target:");
}

void TestDevicePanels::labelTexts()
{
    QFETCH(QString, panel);
    QFETCH(int, value);
    QFETCH(QString, text);
    // The panel name picks the function under test. The last branch takes every name not matched
    // before it, so a misspelled panel in a row would be checked against the caption.
    QString got;
    if (panel == QLatin1String("rune"))
        got = runeStatusText(value);
    else if (panel == QLatin1String("shortcut"))
        got = shortcutText(value);
    else if (panel == QLatin1String("airport"))
        got = airportText(value);
    else if (panel == QLatin1String("pillar"))
        got = pillarStatusText(value);
    else if (panel == QLatin1String("card"))
        got = pillarCardText(value);
    else if (panel == QLatin1String("bullets"))
        got = bulletStatusText(value);
    else
        got = runeDataCaption(value);
    // QString compares a null and an empty string as equal, so the null state needs its own check;
    // without it a function that blanks the label would pass as one that leaves it alone.
    QCOMPARE(got.isNull(), text.isNull());
    QCOMPARE(got, text);
}

// Red covers the weights 1 to 19. The rows sit on both sides of each limit: 0 and 1, then 19 and
// 20.
void TestDevicePanels::airportWeightColour_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("style");
    QTest::newRow("0") << 0 << QStringLiteral("color:black");
    QTest::newRow("1") << 1 << QStringLiteral("color:red");
    QTest::newRow("19") << 19 << QStringLiteral("color:red");
    QTest::newRow("20") << 20 << QStringLiteral("color:black");
    QTest::newRow("255") << 255 << QStringLiteral("color:black");
}

void TestDevicePanels::airportWeightColour()
{
    QFETCH(int, weight);
    QFETCH(QString, style);
    QCOMPARE(airportWeightStyle(weight), style);
}

// Station 0 blocked for 2 s from the first time after start, on 100 ms
// ticks: the alert comes about 0.8 s and 1.6 s after the fault began.
void TestDevicePanels::lastingFaultIsAlertedEveryHoldTime()
{
    // The hold time for this fault is 700 ms and must be exceeded. The check at 0 starts the
    // count, 700 is not enough and 800 alerts; counting again from 800, 1500 is not enough and
    // 1600 alerts. The next alert would fall after the last tick at 2000.
    BulletAlerts alerts;
    const qint64 start = 1000000; // any point of a monotonic clock
    QList<qint64> alertedAt;
    for (qint64 t = 0; t <= 2000; t += 100) {
        const QString text = alerts.check(0, 1, start + t);
        if (!text.isNull()) {
            QCOMPARE(text, QStringLiteral("Bullets 0 Blocking"));
            alertedAt << t;
        }
    }
    QCOMPARE(alertedAt, (QList<qint64>{800, 1600}));
}

void TestDevicePanels::laterEpisodeIsAlertedAtOnce()
{
    // With a hold time of 500 ms the loop alerts at 600 and ends with t at 1100. No check runs
    // during the pause, so the stamp of 600 stays.
    BulletAlerts alerts;
    qint64 t = 0;
    for (; t <= 1000; t += 100)
        alerts.check(1, 2, t);
    // A long pause without the fault, then it is back: its stamp is old.
    t += 60000;
    // At 61100 the stamp is 60500 ms old, far more than the hold time, so the returning fault does
    // not have to wait again.
    QCOMPARE(alerts.check(1, 2, t), QStringLiteral("Bullets 1 Empty"));
    // The alert has renewed the stamp, and 100 ms later the hold time is running again.
    QVERIFY(alerts.check(1, 2, t + 100).isNull());
}

// The hold time depends on station and code together: station 1 waits 500 ms for codes 1 to 3 but
// 700 ms for code 4, as station 0 does.
void TestDevicePanels::holdTimes_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("hold");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 blocking") << 0 << 1 << qint64(700) << QStringLiteral("Bullets 0 Blocking");
    QTest::newRow("0 speed") << 0 << 4 << qint64(700) << QStringLiteral("Bullets 0 Speed Error");
    QTest::newRow("1 blocking") << 1 << 1 << qint64(500) << QStringLiteral("Bullets 1 Blocking");
    QTest::newRow("1 empty") << 1 << 2 << qint64(500) << QStringLiteral("Bullets 1 Empty");
    QTest::newRow("1 motor") << 1 << 3 << qint64(500) << QStringLiteral("Bullets 1 Moto Error");
    QTest::newRow("1 speed") << 1 << 4 << qint64(700) << QStringLiteral("Bullets 1 Speed Error");
}

// The first alert comes only once more than the hold time has passed.
void TestDevicePanels::holdTimes()
{
    QFETCH(int, station);
    QFETCH(int, code);
    QFETCH(qint64, hold);
    QFETCH(QString, text);
    // The value is checked directly first; the alerts below then prove that check() really uses
    // it.
    QCOMPARE(BulletAlerts::holdMs(station, code), hold);
    BulletAlerts alerts;
    // The first check only starts the count. With a hold of 500 the calls come at 0, 500, 501,
    // 1001 and 1002, and only 501 and 1002 alert, because the second count starts at the alert and
    // not at the multiple of the hold time. The calls must stay in this order, since each alert
    // moves the stamp.
    QVERIFY(alerts.check(station, code, 0).isNull());
    QVERIFY(alerts.check(station, code, hold).isNull());
    QCOMPARE(alerts.check(station, code, hold + 1), text);
    QVERIFY(alerts.check(station, code, 2 * hold + 1).isNull());
    QCOMPARE(alerts.check(station, code, 2 * hold + 2), text);
}

void TestDevicePanels::faultsKeepTheirOwnStamps()
{
    BulletAlerts alerts;
    alerts.check(0, 1, 0);
    alerts.check(1, 1, 0);
    // Another fault of the same station starts its own count.
    QVERIFY(alerts.check(0, 3, 600).isNull());
    // Both faults were first seen at 0, so 701 exceeds the 700 ms of station 0 and the 500 ms of
    // station 1. An alert for one station does not use up the other's.
    QCOMPARE(alerts.check(0, 1, 701), QStringLiteral("Bullets 0 Blocking"));
    QCOMPARE(alerts.check(1, 1, 701), QStringLiteral("Bullets 1 Blocking"));
    // Code 3 was first seen at 600: 1300 is exactly 700 ms later and still silent, 1301 alerts.
    // The alert for code 1 at 701 has not moved this stamp.
    QVERIFY(alerts.check(0, 3, 1300).isNull());
    QCOMPARE(alerts.check(0, 3, 1301), QStringLiteral("Bullets 0 Moto Error"));
}

void TestDevicePanels::noFaultNoAlert_data()
{
    // Only codes 1 to 4 of stations 0 and 1 are faults. Code 5 is the first one past the list and
    // station 2 the first one past the stations.
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("code");
    QTest::newRow("normal") << 0 << 0;
    QTest::newRow("unknown code") << 1 << 5;
    QTest::newRow("code 255") << 0 << 255;
    QTest::newRow("no such station") << 2 << 1;
}

void TestDevicePanels::noFaultNoAlert()
{
    QFETCH(int, station);
    QFETCH(int, code);
    BulletAlerts alerts;
    // The ticks run to 4900 ms, seven times the longest hold time, so a wrongly counted fault
    // would have had time to alert.
    for (qint64 t = 0; t < 5000; t += 100)
        QVERIFY(alerts.check(station, code, t).isNull());
}

QTEST_MAIN(TestDevicePanels)
#include "test_device_panels.moc"
