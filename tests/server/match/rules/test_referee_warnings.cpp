// The referee's warnings: which counter a warning counts in, the packet that
// tells the clients, whether the team's robots are notified, and the
// operator's log line, for every team and level and for values that are
// neither.
#include "RefereeWarnings.h"

#include <QtTest>

using namespace refereewarnings;

// Feeds pairs of team and level to the warning functions and compares what they return with a
// table. Qt Test runs a slot ending in _data first, then the slot of the same name once per row.
// Rows with an unknown team or level go through the same checks, payload included. Nothing is
// shared between rows.
class TestRefereeWarnings : public QObject {
    Q_OBJECT
private slots:
    void warnings_data();
    void warnings();
    void packetLogLine_data();
    void packetLogLine();
};

void TestRefereeWarnings::warnings_data()
{
    QTest::addColumn<int>("team");
    QTest::addColumn<int>("level");
    // In the four valid rows the index is (level - 1) * 2 + (team - 1): blue at level 2 gives 2 +
    // 1 = 3. -1 means no counter.
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<QString>("log");
    QTest::newRow("red 1") << 1 << 1 << 0 << false << QStringLiteral("Send  level 1 warning to red team!");
    QTest::newRow("blue 1") << 2 << 1 << 1 << false << QStringLiteral("Send  level 1 warning to blue team!");
    QTest::newRow("red 2") << 1 << 2 << 2 << true << QStringLiteral("Send  level 2 warning to red team!");
    QTest::newRow("blue 2") << 2 << 2 << 3 << true << QStringLiteral("Send  level 2 warning to blue team!");
    QTest::newRow("no team") << 0 << 1 << -1 << false << QString();
    // The notification depends on the level alone, so it stays true here although there is neither
    // a counter nor a log line.
    QTest::newRow("third team") << 3 << 2 << -1 << true << QString();
    QTest::newRow("level 3") << 1 << 3 << -1 << false << QString();
}

void TestRefereeWarnings::warnings()
{
    QFETCH(int, team);
    QFETCH(int, level);
    QFETCH(int, counter);
    QFETCH(bool, notify);
    QFETCH(QString, log);
    QCOMPARE(counterIndex(team, level), counter);
    QCOMPARE(notifiesRobots(level), notify);
    QCOMPARE(operatorLogText(team, level), log);
    const QByteArray payload = clientPayload(team, level, 1);
    QCOMPARE(payload.size(), 3);
    QCOMPARE(int(uint8_t(payload[0])), team);
    QCOMPARE(int(uint8_t(payload[1])), level);
    QCOMPARE(int(uint8_t(payload[2])), 1);
}

void TestRefereeWarnings::packetLogLine_data()
{
    QTest::addColumn<int>("team");
    QTest::addColumn<QString>("line");
    QTest::newRow("red") << 1 << QStringLiteral("Send warning data to Red team!");
    QTest::newRow("blue") << 2 << QStringLiteral("Send warning data to Blue team!");
    QTest::newRow("any other") << 7 << QStringLiteral("Send warning data to Blue team!");
}

void TestRefereeWarnings::packetLogLine()
{
    QFETCH(int, team);
    QFETCH(QString, line);
    // The namespace is needed: inside this class the bare name finds the test slot, which takes no
    // argument.
    QCOMPARE(refereewarnings::packetLogLine(team), line);
}

QTEST_MAIN(TestRefereeWarnings)
#include "test_referee_warnings.moc"
