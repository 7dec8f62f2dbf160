// Judging: each win condition, the base-offline rule with its notices on a
// stepped clock, time up, the progress-bar rules of the HP bars it reads,
// and referee decisions that take effect only while the match is still in
// the fight when their box returns.
#include "Judge.h"

#include <QtTest>

#include <functional>

namespace {

// A match in the fight: every robot absent, both bases online at full HP.
struct Field {
    JudgeInputs in;
    // The defaults let a case state only what differs from a quiet match: with 100 left on the
    // clock no time-up condition applies, and no robot has reported.
    Field()
    {
        in.gameState = GAME_STATE_FIGHTING;
        in.remainTime = 100;
        in.robotHp.fill(HP_OFFLINE);
        // Setting the range leaves a fresh bar at -1, which is how the bar of a robot without a
        // report looks.
        for (HpBar &b : in.robotBars)
            b.setRange(0, 1500);
        for (HpBar &b : in.baseBars) {
            // The range has to come first: a bar ignores a value outside its range, so 10000 needs
            // the range up to 10000 to be in place.
            b.setRange(0, 10000);
            b.setValue(10000);
        }
    }
    // Replaces the whole set, so a second call does not add to the first, and on({}) switches
    // every condition off.
    Field &on(std::initializer_list<int> conditions)
    {
        in.conditions.fill(0);
        for (int c : conditions)
            in.conditions[size_t(c)] = 1;
        return *this;
    }
    // Robot id (1-10) reports hp: its record and its bar.
    Field &robot(int id, int hp)
    {
        // Ids 1 to 5 are red and 6 to 10 blue, stored from index 0. Record and bar are set
        // separately because they can part: the bar ignores a value above its range while the
        // record takes it, and an offline mark in the record leaves the bar as it was.
        in.robotHp[size_t(id - 1)] = uint16_t(hp);
        in.robotBars[size_t(id - 1)].setValue(hp);
        return *this;
    }
    Field &bases(int red, int blue)
    {
        in.baseBars[0].setValue(red);
        in.baseBars[1].setValue(blue);
        return *this;
    }
    // Sets only how long the bases have been silent. Losing by silence also needs baseOfflineRule
    // and a limit, which a case sets itself.
    Field &silent(uint32_t red, uint32_t blue)
    {
        in.baseOfflineSeconds = {red, blue};
        return *this;
    }
};

// Puts a whole verdict into one line so that a case can compare it at once: winner/reason or "-",
// then each base whose HP is cleared, then the notices. Blue winning because red's base was silent
// too long reads "2/7; base 1 hp 0 bar 0; 1 too long". Winner 3 is a draw.
QString text(const JudgeVerdict &v)
{
    QStringList out;
    out << (v.decided ? QStringLiteral("%1/%2").arg(v.winner).arg(v.reason) : QStringLiteral("-"));
    // The HP to be cleared and the bar are reported apart, because a draw by silence clears both
    // HP and leaves the bars at 10000.
    for (int b = 0; b < 2; ++b) {
        if (v.clearBaseHp[size_t(b)])
            out << QStringLiteral("base %1 hp 0 bar %2").arg(b + 1).arg(v.bases[size_t(b)].value);
    }
    for (const JudgeVerdict::Notice &n : v.notices) {
        switch (n.kind) {
        case JudgeVerdict::BaseOffline:
            out << QStringLiteral("notice %1 offline %2").arg(n.side).arg(n.seconds);
            break;
        case JudgeVerdict::BothBasesTooLong:
            out << QStringLiteral("both too long");
            break;
        case JudgeVerdict::BaseTooLong:
            out << QStringLiteral("%1 too long").arg(n.side);
            break;
        }
    }
    return out.join(QStringLiteral("; "));
}

// The setup changes a fresh Field, and the verdict is written in the form that text() returns.
struct Case {
    const char *name;
    std::function<void(Field &)> setup;
    const char *verdict;
};

// The list is built on the first call and then kept, so the index that verdict_data() puts in a
// row means the same case in verdict().
const QVector<Case> &cases()
{
    using W = win_condition_t;
    static const QVector<Case> list = {
        {"all robots of red killed", [](Field &f) { f.on({W::WIN_CONDITION_ALL_KILLED}).robot(1, 0).robot(6, 300); },
         "2/4"},
        {"all robots of blue killed", [](Field &f) { f.on({W::WIN_CONDITION_ALL_KILLED}).robot(1, 5).robot(6, 0); },
         "1/4"},
        {"a team that never reported counts as all killed",
         [](Field &f) { f.on({W::WIN_CONDITION_ALL_KILLED}).robot(7, 100); }, "2/4"},
        {"nobody reported: a draw", [](Field &f) { f.on({W::WIN_CONDITION_ALL_KILLED}); }, "3/4"},
        {"an offline robot counts neither alive nor dead",
         [](Field &f) {
             // Robot 2 at 0 HP is the only red robot that counts, so red has nobody alive and blue
             // wins.
             f.on({W::WIN_CONDITION_ALL_KILLED}).robot(1, 800).robot(2, 0).robot(6, 100);
             f.in.robotHp[0] = HP_OFFLINE; // robot 1 went offline, its bar still shows 800
         },
         "2/4"},
        {"a condition that is off decides nothing", [](Field &f) { f.on({}).robot(1, 0).robot(6, 300); }, "-"},
        {"blue base destroyed", [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).robot(1, 1).robot(6, 1).bases(500, 0); },
         "1/2"},
        {"red base destroyed", [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).bases(0, 1); }, "2/2"},
        {"both bases destroyed decide nothing before time up",
         [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).bases(0, 0); }, "-"},
        {"kills are judged before bases",
         [](Field &f) {
             // Both conditions are met for opposite sides: red has no robot left and blue has no
             // base. The base test would give "1/2", so "2/4" proves the order.
             f.on({W::WIN_CONDITION_BASE_DESTROYED, W::WIN_CONDITION_ALL_KILLED}).robot(1, 0).robot(6, 1).bases(800, 0);
         },
         "2/4"},
        {"red base silent 16 with a limit of 10: blue wins, red base to 0",
         [](Field &f) {
             // A base is too long silent when its seconds exceed the limit plus 5: 16 is more than
             // 10 + 5.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(16, 0);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "2/7; base 1 hp 0 bar 0; 1 too long"},
        {"both bases silent 16: a draw, both HP 0",
         [](Field &f) {
             // Both are past 15 and equally long silent, which is what the draw requires.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(16, 16);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "3/7; base 1 hp 0 bar 10000; base 2 hp 0 bar 10000; both too long"},
        {"red silent 16, blue 12: the red test comes first",
         [](Field &f) {
             // Blue's 12 does not exceed 15, so only red is too long silent and there is no draw.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(16, 12);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "2/7; base 1 hp 0 bar 0; 1 too long"},
        {"blue silent past the limit",
         [](Field &f) {
             // 40 exceeds 30 + 5, and only blue's HP and bar go to 0.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(0, 40);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 30;
         },
         "1/7; base 2 hp 0 bar 0; 2 too long"},
        {"red silent exactly the limit plus 5 is not too long",
         [](Field &f) {
             // 15 does not exceed 10 + 5. There is no notice either, since the first evaluation
             // that sees a silent base only starts its clock.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(15, 0);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "-"},
        {"blue silent exactly the limit plus 5 is not too long",
         [](Field &f) {
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(0, 15);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "-"},
        {"both silent exactly the limit plus 5 is not yet a draw",
         [](Field &f) {
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(15, 15);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "-"},
        {"red base silent for exactly 5 heartbeats already stops the base test",
         [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(5, 0).bases(5000, 0); }, "-"},
        {"blue base silent for exactly 5 heartbeats already stops the base test",
         [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(0, 5).bases(0, 5000); }, "-"},
        {"both bases past the limit but not equally long: the red test decides",
         [](Field &f) {
             // 17 and 16 both exceed 15, but a draw needs equal silence. Red is tested first and
             // loses, and blue's base keeps its HP.
             f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(17, 16);
             f.in.baseOfflineRule = true;
             f.in.baseOfflineLimit = 10;
         },
         "2/7; base 1 hp 0 bar 0; 1 too long"},
        {"without the offline rule a silent base only stops the base test",
         [](Field &f) { f.on({W::WIN_CONDITION_BASE_DESTROYED}).silent(30, 0).bases(5000, 0); }, "-"},
        {"time up by base and robot HP: a full base outweighs the robots",
         [](Field &f) {
             // Red has 10000 + 100 = 10100 and blue 8000 + 1500 = 9500, so red wins although its
             // robots have less.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP}).robot(1, 100).robot(6, 1500).bases(10000, 8000);
             f.in.remainTime = 0;
         },
         "1/3"},
        {"time up by base and robot HP, equal: a draw",
         [](Field &f) {
             // The bases are still at their default of 10000 each, so both sides have 10100.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP}).robot(1, 100).robot(6, 100);
             f.in.remainTime = 0;
         },
         "3/3"},
        {"time up by robot HP",
         [](Field &f) {
             // Red's robots add up to 200 against 250. Red's full base would turn the result if it
             // were counted.
             f.on({W::WIN_CONDITION_TIMEOUT_ROBOT_HP}).robot(1, 100).robot(2, 100).robot(6, 250).bases(10000, 1);
             f.in.remainTime = 0;
         },
         "2/3"},
        {"time up by robot HP leaves out an offline robot's bar",
         [](Field &f) {
             // Red's 800 is left out, so blue's 500 wins; counted from the bar, red would have
             // won.
             f.on({W::WIN_CONDITION_TIMEOUT_ROBOT_HP}).robot(1, 800).robot(6, 500);
             f.in.robotHp[0] = HP_OFFLINE; // robot 1 went offline, its bar still shows 800
             f.in.remainTime = 0;
         },
         "2/3"},
        {"time up by base HP",
         [](Field &f) {
             // The base HP decides alone, 100 against 200, although red's robots are far ahead.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_HP}).robot(1, 1500).robot(6, 1).bases(100, 200);
             f.in.remainTime = 0;
         },
         "2/5"},
        {"time up by base HP, equal bases: robot HP with reason 3",
         [](Field &f) {
             // With equal bases the robots decide, 1500 against 1, and the reason changes from 5
             // to 3 with them.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_HP}).robot(1, 1500).robot(6, 1).bases(100, 100);
             f.in.remainTime = 0;
         },
         "1/3"},
        {"the first enabled time-up condition applies",
         [](Field &f) {
             // The two conditions disagree: robot HP favours red, base HP favours blue with "2/5".
             // The result shows that robot HP is looked at first.
             f.on({W::WIN_CONDITION_TIMEOUT_ROBOT_HP, W::WIN_CONDITION_TIMEOUT_BASE_HP})
                 .robot(1, 1500)
                 .robot(6, 1)
                 .bases(100, 200);
             f.in.remainTime = 0;
         },
         "1/3"},
        {"condition 2 comes before condition 3",
         [](Field &f) {
             // Bases and robots together give red 10100 against 2500; robots alone would give blue
             // 1500 against 100. The winner shows which condition was used.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP, W::WIN_CONDITION_TIMEOUT_ROBOT_HP})
                 .robot(1, 100)
                 .robot(6, 1500)
                 .bases(10000, 1000);
             f.in.remainTime = 0;
         },
         "1/3"},
        {"no time-up condition: the match stays in the fight",
         [](Field &f) {
             f.on({}).robot(1, 1).robot(6, 2);
             f.in.remainTime = 0;
         },
         "-"},
        {"without bases only conditions 1 and 3 apply",
         [](Field &f) {
             // Red's base at 0 would give "2/2" if bases were checked. Skipping both base
             // conditions leaves the robots, 10 against 20, hence reason 3.
             f.on({W::WIN_CONDITION_BASE_DESTROYED, W::WIN_CONDITION_TIMEOUT_BASE_HP, W::WIN_CONDITION_TIMEOUT_ROBOT_HP})
                 .robot(1, 10)
                 .robot(6, 20)
                 .bases(0, 5000);
             f.in.baseCheck = false;
             f.in.remainTime = 0;
         },
         "2/3"},
        {"without bases and without condition 3 time up decides nothing",
         [](Field &f) {
             // The base condition is skipped as a whole: its fallback to robot HP for equal bases
             // does not apply here either.
             f.on({W::WIN_CONDITION_TIMEOUT_BASE_HP}).robot(1, 10).robot(6, 20);
             f.in.baseCheck = false;
             f.in.remainTime = 0;
         },
         "-"},
        {"outside the fight nothing is judged",
         [](Field &f) {
             // In the fight the same field would give "2/4"; the game state alone holds the
             // verdict back.
             f.on({W::WIN_CONDITION_ALL_KILLED}).robot(1, 0).robot(6, 1);
             f.in.gameState = GAME_STATE_FREEZED;
         },
         "-"},
        {"a report above the bar's maximum leaves the bar, and the judgement, where it was",
         [](Field &f) {
             f.on({W::WIN_CONDITION_TIMEOUT_ROBOT_HP}).robot(1, 300).robot(6, 400);
             // Red stays at 300 against 400 and loses; had the bar taken 2000, red would have won.
             f.robot(1, 2000); // the bar ignores it
             f.in.remainTime = 0;
         },
         "2/3"},
        {"a bar whose range was cut below its value shows no HP",
         [](Field &f) {
             // 1400 lies outside the new range of 0 to 1000, so the bar falls to -1. Robot 1 then
             // counts as having no HP although its record still says 1400.
             f.on({W::WIN_CONDITION_ALL_KILLED}).robot(1, 1400).robot(6, 10);
             f.in.robotBars[0].setRange(0, 1000); // reset to -1
         },
         "2/4"},
    };
    return list;
}

} // namespace

class TestJudge : public QObject {
    Q_OBJECT
private slots:
    void verdict_data();
    void verdict();
    void baseOfflineNoticesAtMostOncePerSecond();
    void refereeDecisions_data();
    void refereeDecisions();
    void progressBarRules_data();
    void progressBarRules();
};

void TestJudge::verdict_data()
{
    QTest::addColumn<int>("index");
    // A row carries only the index of its case, so the setup functions need not be a column type.
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases()[i].name) << i;
}

void TestJudge::verdict()
{
    QFETCH(int, index);
    const Case &c = cases()[index];
    // Each row gets its own field and judge, because a judge remembers when it first saw a base
    // silent and when it last announced it.
    Field f;
    c.setup(f);
    qint64 now = 0;
    // The clock stands still at 0, so no notice can fall due and a silent base within its limit
    // reads as a plain "-".
    Judge judge([&now] { return now; });
    QCOMPARE(text(judge.judge(f.in)), QString::fromLatin1(c.verdict));
}

// A silent base is announced once more than a second has passed since the
// first evaluation that saw it silent, then at most once a second.
void TestJudge::baseOfflineNoticesAtMostOncePerSecond()
{
    qint64 now = 5000;
    // The judge reads now through the reference, so assigning a new time moves its clock.
    Judge judge([&now] { return now; });
    Field f;
    f.on({WIN_CONDITION_BASE_DESTROYED});
    f.in.baseOfflineRule = true;
    // Only silence above 65 would end the match with this limit, so the steps below can bring
    // nothing but notices.
    f.in.baseOfflineLimit = 60;
    QStringList seen;
    // One judge sees all steps in order; each step sets the time and the two silences and records
    // the verdict as text.
    const auto at = [&](qint64 t, uint32_t red, uint32_t blue) {
        now = t;
        f.silent(red, blue);
        seen << text(judge.judge(f.in));
    };
    at(0, 5, 0);     // silent for 5: not yet announced
    at(1000, 6, 0);  // the clock starts
    at(2000, 7, 0);  // exactly a second: nothing
    at(2001, 7, 0);  // more than a second
    at(2500, 7, 6);  // blue's clock starts
    // Red's last notice was at 2001, so 1001 ms have passed and the next one is due; blue's clock
    // has run for only 502 ms.
    at(3002, 8, 7);
    // Now blue is due, 1100 ms after 2500, while red was announced 598 ms ago. Each base is timed
    // on its own.
    at(3600, 8, 8);
    QCOMPARE(seen, (QStringList{"-", "-", "-", "-; notice 1 offline 7", "-", "-; notice 1 offline 8",
                                "-; notice 2 offline 8"}));
}

// The state is the one found when the box returns, not the one in which it was opened. Reason 1
// stands for a referee's decision and reason 8 for the pillars.
void TestJudge::refereeDecisions_data()
{
    QTest::addColumn<QString>("decision");
    QTest::addColumn<int>("stateWhenTheBoxReturns");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("red win in the fight") << "red" << int(GAME_STATE_FIGHTING) << "1/1";
    QTest::newRow("blue win in the fight") << "blue" << int(GAME_STATE_FIGHTING) << "2/1";
    QTest::newRow("the judge ended the match while the box was open") << "red" << int(GAME_STATE_VALIDATING) << "-";
    QTest::newRow("the score was confirmed while the box was open") << "blue" << int(GAME_STATE_CONFIRMED) << "-";
    QTest::newRow("the match was reset while the box was open") << "red" << int(GAME_STATE_READY) << "-";
    QTest::newRow("kill all in the fight is a draw") << "killall" << int(GAME_STATE_FIGHTING) << "3/1";
    QTest::newRow("kill all outside the fight decides nothing") << "killall" << int(GAME_STATE_PREPARING) << "-";
    QTest::newRow("red pillars in the fight") << "pillar1" << int(GAME_STATE_FIGHTING) << "1/8";
    QTest::newRow("blue pillars in the fight") << "pillar2" << int(GAME_STATE_FIGHTING) << "2/8";
    // Only sides 1 and 2 can win by pillars, so 3 decides nothing even in the fight.
    QTest::newRow("pillars of no side") << "pillar3" << int(GAME_STATE_FIGHTING) << "-";
    QTest::newRow("pillars after the fight") << "pillar1" << int(GAME_STATE_VALIDATING) << "-";
}

void TestJudge::refereeDecisions()
{
    QFETCH(QString, decision);
    QFETCH(int, stateWhenTheBoxReturns);
    QFETCH(QString, verdict);
    const auto state = uint8_t(stateWhenTheBoxReturns);
    JudgeVerdict v;
    // The last digit of a pillar decision is its side: "pillar2" asks for side 2.
    if (decision == QLatin1String("red"))
        v = Judge::refereeWin(state, 1);
    else if (decision == QLatin1String("blue"))
        v = Judge::refereeWin(state, 2);
    else if (decision == QLatin1String("killall"))
        v = Judge::killAllDraw(state);
    else
        v = Judge::pillarWin(state, decision.right(1).toInt());
    QCOMPARE(text(v), verdict);
    // result() packs the winner into the upper four bits and the reason into the lower four: 2/8
    // becomes 2 * 16 + 8 = 40. It is checked only for a decided verdict.
    if (v.decided)
        QCOMPARE(int(v.result()), (v.winner << 4) | v.reason);
}

// The judge reads HP from such bars, so these rules decide which value it sees after an odd report
// or a change of range.
void TestJudge::progressBarRules_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("value");
    QTest::newRow("a fresh bar") << "" << -1;
    QTest::newRow("a value in range") << "range 0 1500; value 700" << 700;
    QTest::newRow("a value above the range is ignored") << "range 0 1500; value 700; value 1501" << 700;
    QTest::newRow("a value below the range is ignored") << "range 0 1500; value 700; value -5" << 700;
    QTest::newRow("a range that leaves the value outside resets it") << "range 0 1500; value 1400; range 0 1000" << -1;
    QTest::newRow("a range that keeps the value keeps it") << "range 0 1500; value 900; range 0 1000" << 900;
    // The maximum of 5 lies below the minimum of 10, so the range shrinks to 10 alone and 10 is
    // still accepted.
    QTest::newRow("a reversed range holds only its minimum") << "range 10 5; value 10" << 10;
    // This range is an exception to the rule that values outside are ignored: 42 is taken although
    // both ends are 0.
    QTest::newRow("a 0-0 range takes any value") << "range 0 0; value 42" << 42;
}

void TestJudge::progressBarRules()
{
    QFETCH(QString, steps);
    QFETCH(int, value);
    HpBar bar;
    // Empty parts must be skipped: a script without steps would otherwise yield one empty step,
    // and reading its second word would run past the list.
    for (const QString &step : steps.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("range"))
            bar.setRange(w[1].toInt(), w[2].toInt());
        else
            bar.setValue(w[1].toInt());
    }
    QCOMPARE(bar.value, value);
}

QTEST_APPLESS_MAIN(TestJudge)
#include "test_judge.moc"
