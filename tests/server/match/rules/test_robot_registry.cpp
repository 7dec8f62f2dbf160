// The identity registry of the robot link: registration by the first report,
// collisions refused, take-overs by a stronger link before the fight only,
// and the collision notice limited per kind of unit, on a stepped clock.
#include "RobotRegistry.h"

#include <QtTest>

namespace {

// Drives a RobotRegistry with short text steps on a clock that the test moves by hand. The harness
// owns the uid and link-quality tables; the registry works on them, so a test can read the link
// quality straight from the arrays after the last step. Each step becomes one check call, and its
// answer is turned back into text for comparison with the expected list. Steps build on each
// other, so their order matters within a row.
struct Registry {
    std::array<uint32_t, 10> robotUids{};
    std::array<uint32_t, 10> robotRssi{};
    std::array<uint32_t, 2> baseUids{};
    std::array<uint32_t, 2> baseRssi{};
    // Time in milliseconds. It moves just by the last word of a step, so steps without one happen
    // at the same instant.
    qint64 now = 1000;
    // The lambda holds this object's address, so a copied harness would still read the clock of
    // the one it was copied from.
    RobotRegistry registry{robotUids, robotRssi, baseUids, baseRssi, [this] { return now; }};

    // Step: "<robot|base> <id> <uid> <rssi> <before|fight> [+ms]": the clock
    // moves by ms first. Result: "ok", or "refused" with "notice" and
    // "takeover from <uid>" when they happen.
    QString step(const QString &text)
    {
        const QStringList w = text.split(QLatin1Char(' '));
        // The sixth word is optional, and mid(1) drops its plus sign before the number is read.
        if (w.size() > 5)
            now += w[5].mid(1).toLongLong();
        const auto kind = w[0] == QLatin1String("base") ? RobotRegistry::Kind::Base : RobotRegistry::Kind::Robot;
        const RobotRegistry::Check c =
            registry.check(kind, w[1].toInt(), w[2].toUInt(), uint8_t(w[3].toInt()), w[4] == QLatin1String("before"));
        QStringList out;
        out << (c.accepted ? QStringLiteral("ok") : QStringLiteral("refused"));
        if (c.showNotice)
            out << QStringLiteral("notice");
        // Checked apart from acceptance, because a take-over comes with a refused report.
        if (c.takenOver)
            out << QStringLiteral("takeover from %1").arg(c.previousUid);
        return out.join(QLatin1Char(','));
    }
};

} // namespace

class TestRobotRegistry : public QObject {
    Q_OBJECT
private slots:
    void reports_data();
    void reports();
    void clearingOneRobotLeavesTheOthers();
};

void TestRobotRegistry::reports_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("registered"); // "<robot|base> <id> <uid> <rssi>" at the end

    QTest::newRow("the first report registers, the same uid is accepted with its new link quality")
        << QStringList{"robot 3 100 50 before", "robot 3 100 20 fight"} << QStringList{"ok", "ok"}
        << QStringLiteral("robot 3 100 20");
    // The first collision, at 1000, starts the wait. At 1201 the notice appears and the wait
    // restarts; at 1401 exactly 200 ms have passed, which is not enough; at 1402 it is 201. The
    // silent refusal at 1401 must not restart the wait, or the last step would show nothing.
    QTest::newRow("the first collision shows nothing, one more than 200 ms later shows the notice")
        << QStringList{"robot 3 100 50 fight", "robot 3 200 10 fight", "robot 3 200 10 fight +201",
                       "robot 3 200 10 fight +200", "robot 3 200 10 fight +1"}
        << QStringList{"ok", "refused", "refused,notice", "refused", "refused,notice"}
        << QStringLiteral("robot 3 100 50");
    // Link quality 60 beats 50, so uid 200 replaces uid 100 at once, but it is accepted only from
    // its next report on.
    QTest::newRow("before the fight a stronger newcomer takes the id over, its report still refused")
        << QStringList{"robot 7 100 50 before", "robot 7 200 60 before", "robot 7 200 60 before"}
        << QStringList{"ok", "refused,takeover from 100", "ok"} << QStringLiteral("robot 7 200 60");
    QTest::newRow("before the fight a weaker or equal newcomer does not")
        << QStringList{"robot 7 100 50 before", "robot 7 200 50 before", "robot 7 200 49 before"}
        << QStringList{"ok", "refused", "refused"} << QStringLiteral("robot 7 100 50");
    QTest::newRow("in the fight the registration never changes")
        << QStringList{"robot 7 100 50 fight", "robot 7 200 90 fight"} << QStringList{"ok", "refused"}
        << QStringLiteral("robot 7 100 50");
    // The robot collision at 1000 does not start the wait of the bases: their first collision, at
    // 1300, is silent. At that same time the robots are 300 ms on and show theirs, and the bases
    // follow at 1501.
    QTest::newRow("bases have their own table and notice clock")
        << QStringList{"robot 1 100 50 fight", "base 1 100 50 fight", "robot 1 5 50 fight",
                       "base 1 5 50 fight +300", "robot 1 5 50 fight", "base 1 5 50 fight +201"}
        << QStringList{"ok", "ok", "refused", "refused", "refused,notice", "refused,notice"}
        << QStringLiteral("base 1 100 50");
    // The end check looks at base 2, which no step touched: uid 0 and quality 0 mean nothing is
    // registered there.
    QTest::newRow("ids outside the tables are refused without a notice")
        << QStringList{"robot 0 1 1 before", "robot 11 1 1 before", "base 3 1 1 before", "base 0 1 1 before"}
        << QStringList{"refused", "refused", "refused", "refused"} << QStringLiteral("base 2 0 0");
}

void TestRobotRegistry::reports()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    QFETCH(QString, registered);
    // A fresh harness for each row, so neither registrations nor the notice times carry over.
    Registry r;
    QStringList got;
    for (const QString &s : steps)
        got << r.step(s);
    QCOMPARE(got, results);
    const QStringList w = registered.split(QLatin1Char(' '));
    const bool base = w[0] == QLatin1String("base");
    const int id = w[1].toInt();
    QCOMPARE(r.registry.uidOf(base ? RobotRegistry::Kind::Base : RobotRegistry::Kind::Robot, id), w[2].toUInt());
    // Ids count from 1 and the arrays from 0, so the id in the last column must be a valid one.
    QCOMPARE(base ? r.baseRssi[size_t(id - 1)] : r.robotRssi[size_t(id - 1)], w[3].toUInt());
}

void TestRobotRegistry::clearingOneRobotLeavesTheOthers()
{
    Registry r;
    QCOMPARE(r.step(QStringLiteral("robot 2 100 50 fight")), QStringLiteral("ok"));
    QCOMPARE(r.step(QStringLiteral("robot 4 400 50 fight")), QStringLiteral("ok"));
    QCOMPARE(r.step(QStringLiteral("base 2 900 50 fight")), QStringLiteral("ok"));
    r.registry.clearRobot(2);
    // A cleared id takes a new uid even in the fight, because an empty entry is a first
    // registration and no collision.
    QCOMPARE(r.step(QStringLiteral("robot 2 222 10 fight")), QStringLiteral("ok"));
    // Robot 4 still belongs to uid 400, so clearing robot 2 did not open it.
    QCOMPARE(r.step(QStringLiteral("robot 4 444 10 fight")), QStringLiteral("refused"));
    r.registry.clearAll();
    QCOMPARE(r.registry.uidOf(RobotRegistry::Kind::Base, 2), 0u);
    QCOMPARE(r.registry.uidOf(RobotRegistry::Kind::Robot, 4), 0u);
}

QTEST_APPLESS_MAIN(TestRobotRegistry)
#include "test_robot_registry.moc"
