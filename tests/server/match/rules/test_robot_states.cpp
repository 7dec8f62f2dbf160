// The state of each unit in the match and the island landings: status
// reports of robots and bases, six silent heartbeats and the match data
// clear, each in the match state it happens in, with what the window is told
// to do and the states and landings that remain.
#include "RobotStates.h"

#include <QtTest>

namespace {

// Turns short text steps into calls on a RobotStates object and describes each outcome as text, so
// that whole match sequences fit in one table row. The helpers translate names into match states
// and unit states back into names. For each row the steps run in order on one fresh object; then
// the list of outcomes, the final unit states and the landing flags are compared. A step depends
// on the steps before it.
uint8_t gameState(const QString &name)
{
    static const QMap<QString, uint8_t> states{{"ready", GAME_STATE_READY},
                                               {"preparing", GAME_STATE_PREPARING},
                                               {"freezed", GAME_STATE_FREEZED},
                                               {"fighting", GAME_STATE_FIGHTING},
                                               {"validating", GAME_STATE_VALIDATING},
                                               {"confirmed", GAME_STATE_CONFIRMED}};
    // A misspelt state ends the test program here. Without this, value() would return 0 for the
    // unknown name and the step would run in whatever state that number means.
    if (!states.contains(name))
        qFatal("unknown match state %s", qPrintable(name));
    return states.value(name);
}

QString stateName(uint8_t state)
{
    switch (state) {
    case ROBOT_STATE_FIGHTING:
        return QStringLiteral("fighting");
    case ROBOT_STATE_KILLED:
        return QStringLiteral("killed");
    case ROBOT_STATE_ABSENT:
        return QStringLiteral("absent");
    case ROBOT_STATE_LOST:
        return QStringLiteral("lost");
    default:
        // An unexpected value is shown as its number, so the failure message tells what was
        // stored.
        return QString::number(state);
    }
}

QChar stateLetter(uint8_t state)
{
    // One letter is enough because the four state names start with different letters; an
    // unexpected state shows the first digit of its number.
    return stateName(state).at(0).toUpper();
}

// Step: "robot <slot> <match state> <hp> [island]", "base <slot> <match state>
// <hp>", "silent <slot> <match state>" or "clear". Result: the slot's state
// after the step, with what the window is told in brackets: "landed", "map"
// (show its place), "record" (record its status), "dies" and "dropped out"
// (its team's invincible marks go).
QString step(RobotStates &states, const QString &text)
{
    const QStringList w = text.split(QLatin1Char(' '));
    // Handled before the slot is read, since this step has no second word.
    if (w[0] == QLatin1String("clear")) {
        states.clear();
        return QStringLiteral("cleared");
    }
    const int slot = w[1].toInt();
    QStringList told;
    if (w[0] == QLatin1String("robot")) {
        // value(4) gives an empty string when the word is missing, where an index would run past
        // the end of the list.
        const RobotStates::RobotReport r = states.robotReport(slot, gameState(w[2]), uint16_t(w[3].toUInt()),
                                                              w.value(4) == QLatin1String("island"));
        // The notes are added in a fixed order: landed, map, record, dies. The expected texts must
        // use the same order.
        if (r.landed)
            told << QStringLiteral("landed");
        if (r.showOnMap)
            told << QStringLiteral("map");
        if (r.record)
            told << QStringLiteral("record");
        if (r.killed)
            told << QStringLiteral("dies");
    } else if (w[0] == QLatin1String("base")) {
        // A base report has nothing to tell the window in this test, so the result is the bare
        // state.
        states.baseReport(slot, gameState(w[2]), uint16_t(w[3].toUInt()));
    } else if (w[0] == QLatin1String("silent")) {
        if (states.robotSilent(slot, gameState(w[2])))
            told << QStringLiteral("dropped out");
    } else {
        qFatal("unknown step %s", qPrintable(text));
    }
    // Read after the call, so the text shows the state that the step left behind.
    const QString state = stateName(states.state(slot));
    return told.isEmpty() ? state : state + QStringLiteral(" (") + told.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

class TestRobotStates : public QObject {
    Q_OBJECT
private slots:
    void startsAbsent();
    void steps_data();
    void steps();
};

void TestRobotStates::startsAbsent()
{
    const RobotStates states;
    // This loop includes the two bases; the landing flags below exist for the robots alone.
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        QCOMPARE(int(states.state(slot)), int(ROBOT_STATE_ABSENT));
    for (int slot = 0; slot < ROBOT_SLOT_COUNT; ++slot)
        QCOMPARE(int(states.landings()[slot]), 0);
    QCOMPARE(states.data()[SLOT_BLUE_BASE], uint8_t(ROBOT_STATE_ABSENT));
}

void TestRobotStates::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");
    // The twelve states at the end, robots 1-10 then the red and the blue
    // base, by their first letter (Absent, Fighting, Killed, Lost), and the
    // ten landing flags.
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("landings");

    // Health 0 does not kill here, because the robot has not entered a fight.
    QTest::newRow("no match running: the robot stays absent and is shown, not recorded")
        << QStringList{"robot 0 ready 500", "robot 0 preparing 0", "robot 0 freezed 0"}
        << QStringList{"absent (map)", "absent (map)", "absent (map)"} << "AAAAAAAAAA AA" << "0000000000";
    QTest::newRow("a report in the fight puts the robot in the fight")
        << QStringList{"robot 4 fighting 500"} << QStringList{"fighting (map, record)"} << "AAAAFAAAAA AA"
        << "0000000000";
    // The report that kills is still shown and recorded. The next one at 0 gives neither and does
    // not announce the death again, and health 300 leaves the robot killed.
    QTest::newRow("killed once in the fight; more reports at 0 or above do not revive it")
        << QStringList{"robot 5 fighting 300", "robot 5 fighting 0", "robot 5 fighting 0", "robot 5 fighting 300"}
        << QStringList{"fighting (map, record)", "killed (map, record, dies)", "killed", "killed"}
        << "AAAAAKAAAA AA" << "0000000000";
    // A robot that was fighting can still die after the fight, but without a record, which is made
    // just for reports in the fight.
    QTest::newRow("killed while the result is being validated")
        << QStringList{"robot 0 fighting 300", "robot 0 validating 0", "robot 0 confirmed 0"}
        << QStringList{"fighting (map, record)", "killed (map, dies)", "killed"} << "KAAAAAAAAA AA"
        << "0000000000";
    // The same health 0 that kills in the row above does nothing here, since this robot never left
    // the absent state.
    QTest::newRow("a robot first seen after the fight stays absent and cannot die")
        << QStringList{"robot 9 validating 0", "robot 9 confirmed 0"} << QStringList{"absent (map)", "absent (map)"}
        << "AAAAAAAAAA AA" << "0000000000";
    QTest::newRow("silent in the fight: lost, then back in the fight with its next report")
        << QStringList{"robot 2 fighting 500", "silent 2 fighting", "robot 2 fighting 400"}
        << QStringList{"fighting (map, record)", "lost (dropped out)", "fighting (map, record)"} << "AAFAAAAAAA AA"
        << "0000000000";
    // Health 0 while validating does not turn lost into killed: the way out of lost shown above is
    // a report in the fight.
    QTest::newRow("a lost robot is not shown or recorded outside the fight")
        << QStringList{"robot 2 fighting 500", "silent 2 fighting", "robot 2 validating 0"}
        << QStringList{"fighting (map, record)", "lost (dropped out)", "lost"} << "AALAAAAAAA AA" << "0000000000";
    // Lost replaces killed, and the drop-out is reported although the death was already announced.
    QTest::newRow("a killed robot that falls silent is lost")
        << QStringList{"robot 7 fighting 500", "robot 7 fighting 0", "silent 7 fighting"}
        << QStringList{"fighting (map, record)", "killed (map, record, dies)", "lost (dropped out)"}
        << "AAAAAAALAA AA" << "0000000000";
    // There is no drop-out to report, because the robot was never in the match.
    QTest::newRow("an absent robot that falls silent in the fight stays absent")
        << QStringList{"silent 3 fighting"} << QStringList{"absent"} << "AAAAAAAAAA AA" << "0000000000";
    QTest::newRow("falling silent outside the fight changes nothing")
        << QStringList{"robot 1 fighting 500", "silent 1 validating", "silent 1 ready"}
        << QStringList{"fighting (map, record)", "fighting", "fighting"} << "AFAAAAAAAA AA" << "0000000000";
    // Unlike a robot, a base comes back: slot 10 goes from killed at 0 to fighting at 1. Slot 11
    // ignores health 0 while preparing and stays killed at 5000 while validating, so the last two
    // letters are F and K.
    QTest::newRow("a base is killed at 0 and back in the fight above, in the fight only")
        << QStringList{"base 10 fighting 0", "base 10 fighting 1", "base 11 preparing 0", "base 11 fighting 0",
                       "base 11 validating 5000"}
        << QStringList{"killed", "fighting", "absent", "killed", "killed"} << "AAAAAAAAAA FK" << "0000000000";
    // A landing counts in any match state (the arrow light shows it); the
    // clearing at Start keeps one before the fight out of the fight.
    QTest::newRow("one landing per robot and match, in any match state")
        << QStringList{"robot 1 ready 500 island",    "robot 1 fighting 500 island", "robot 6 freezed 500",
                       "robot 6 validating 0 island", "robot 2 fighting 500",        "robot 2 fighting 500 island",
                       "robot 2 fighting 500 island", "robot 7 fighting 0 island"}
        << QStringList{"absent (landed, map)",   "fighting (map, record)",         "absent (map)",
                       "absent (landed, map)",   "fighting (map, record)",         "fighting (landed, map, record)",
                       "fighting (map, record)", "killed (landed, map, record, dies)"}
        << "AFFAAAAKAA AA" << "0110001100";
    // Robot 0 lands once before the clear and once after it, which works only if its flag was
    // really reset. The lost robot 3 and the fighting base 11 both end absent.
    QTest::newRow("the match data clear makes every unit absent and forgets the landings")
        << QStringList{"robot 0 fighting 0 island", "robot 3 fighting 500", "silent 3 fighting", "base 11 fighting 9",
                       "clear", "robot 0 fighting 200 island"}
        << QStringList{"killed (landed, map, record, dies)", "fighting (map, record)", "lost (dropped out)", "fighting",
                       "cleared", "fighting (landed, map, record)"}
        << "FAAAAAAAAA AA" << "1000000000";
}

void TestRobotStates::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    QFETCH(QString, states);
    QFETCH(QString, landings);
    RobotStates robotStates;
    QStringList seen;
    for (const QString &s : steps)
        seen << step(robotStates, s);
    // The outcomes are compared first, so a wrong step is reported before the final state that
    // follows from it.
    QCOMPARE(seen, results);
    QString letters;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        // Puts the blank between the ten robots and the two bases, as in the expected text.
        if (slot == ROBOT_SLOT_COUNT)
            letters += QLatin1Char(' ');
        // Read through data(), while the steps read through state(), so both ways of access are
        // checked.
        letters += stateLetter(robotStates.data()[slot]);
    }
    QCOMPARE(letters, states);
    QString flags;
    for (int slot = 0; slot < ROBOT_SLOT_COUNT; ++slot)
        flags += QString::number(robotStates.landings()[slot]);
    QCOMPARE(flags, landings);
}

QTEST_APPLESS_MAIN(TestRobotStates)
#include "test_robot_states.moc"
