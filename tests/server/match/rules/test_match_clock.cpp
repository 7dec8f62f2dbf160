// The match clock and state machine, stepped through an injected monotonic
// clock: the match's steps (MatchFlow) run as in the main window, with a
// small referee in the window's place that records what the steps ask of it
// and every transition with the remaining time R at that moment. Start arms
// the start countdown, whose timer the referee steps START_DELAY_MS later.
#include "MatchClock.h"
#include "MatchFlow.h"

#include <QMap>
#include <QtTest>

namespace {

class Referee : public MatchFlow::Effects {
public:
    Referee(int P, int S, int D, bool autoStartOnTime)
        : P(P), S(S), D(D), autoOnTime(autoStartOnTime)
    {
        clock.setClock([this] { return now; });
        clock.setWallClock([this] { return wall; });
    }

    // Applies one action by name: the operator's buttons (the pause button
    // goes down or up as it is clicked), the preparation start without the
    // Reset that Preparation runs first, and a jump of the wall clock.
    void act(const QString &action)
    {
        if (action == QLatin1String("prepare")) {
            flow.prepare();
        } else if (action == QLatin1String("prepstart")) {
            flow.startPreparation();
        } else if (action == QLatin1String("start")) {
            flow.start();
        } else if (action == QLatin1String("reset")) {
            flow.reset();
        } else if (action == QLatin1String("pause")) {
            paused = true;
            if (!flow.pauseClicked(true))
                events << QStringLiteral("pauseRefused");
        } else if (action == QLatin1String("resume")) {
            paused = false;
            flow.pauseClicked(false);
        } else if (action == QLatin1String("walljump")) {
            wall = wall.addSecs(3600);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }

    // The start-delay timers that are due, then the 100 ms tick of the window.
    void tick()
    {
        while (!startTimers.isEmpty() && now >= startTimers.first()) {
            startTimers.removeFirst();
            flow.runStartCountdown();
        }
        recordTransition(flow.tick().countdown);
    }

    qint64 now = 0;
    QDateTime wall = QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0));
    MatchClock clock;
    game_status_t status;
    MatchFlow flow{clock, status, *this};
    QStringList events;
    QMap<qint64, QString> prepareLabels; // time -> label text when it changed
    int fightClockShown = -1;             // the last R the fight clock showed (-1: none)

private:
    // What the steps ask of the window.
    int fightSeconds() const override { return D; }
    int selfCheckSeconds() const override { return S; }
    int preparationSeconds() const override { return P; }
    bool autoStartOnTime() const override { return autoOnTime; }
    bool pauseButtonDown() const override { return paused; }
    void setPauseButtonDown(bool down) override { paused = down; }
    void setStartEnabled(bool) override {}
    void armStartDelay() override { startTimers << now + MatchClock::START_DELAY_MS; }
    void preparationBegun(int) override { events << QStringLiteral("prepare@%1").arg(status.remain_time); }
    void countdownBegun() override { events << QStringLiteral("countdown@%1").arg(status.remain_time); }
    void showPreparationLabel(const QString &text) override
    {
        if (prepareLabels.isEmpty() || prepareLabels.last() != text)
            prepareLabels.insert(now, text);
    }
    void resetRobots() override {}
    void resetBegins() override {}
    void resetEnds() override {}
    void preparationClears() override {}
    void preparationBegins() override {}
    void startBegins() override {}
    void startArmed() override {}
    void countdownBegins() override {}
    void selfCheckBegins() override {}
    void selfCheckBegun() override {}
    void countdownPaused() override {}
    void countdownResumed() override {}
    void showFightClock(int remain) override { fightClockShown = remain; }
    // The moments the window acts on, with R at that tick.
    void thirtySecondsLeft() override { events << QStringLiteral("thirty@%1").arg(status.remain_time); }
    void fightStarts() override { events << QStringLiteral("fightStarts@%1").arg(status.remain_time); }
    void lockAirports() override { events << QStringLiteral("lock@%1").arg(status.remain_time); }
    void timeUp() override { events << QStringLiteral("timeUp@%1").arg(status.remain_time); }

    // The transition a countdown tick reported and carried out, with R at
    // that tick (a second with a transition has no other moment).
    void recordTransition(const MatchClock::CountdownStep &step)
    {
        if (!step.handled)
            return;
        switch (step.transition) {
        case MatchClock::Transition::SelfCheck:
            events << QStringLiteral("selfcheck@%1").arg(step.remain);
            break;
        case MatchClock::Transition::Start:
            events << QStringLiteral("start@%1").arg(step.remain);
            break;
        case MatchClock::Transition::Fight:
            events << QStringLiteral("fight@%1").arg(step.remain);
            break;
        case MatchClock::Transition::None:
            break;
        }
    }

    int P, S, D;
    bool autoOnTime;
    bool paused = false;
    QList<qint64> startTimers; // when each armed start-delay timer fires
};

// Runs a scenario: ticks every 100 ms up to endMs, actions "t:name" right
// after the tick at t ms, stalls "stall:a-b" (no tick from a to b ms).
void run(Referee &ref, const QStringList &script, qint64 endMs)
{
    QMap<qint64, QStringList> actions;
    QList<QPair<qint64, qint64>> stalls;
    for (const QString &item : script) {
        const QStringList parts = item.split(QLatin1Char(':'));
        if (parts[0] == QLatin1String("stall")) {
            const QStringList range = parts[1].split(QLatin1Char('-'));
            stalls << qMakePair(range[0].toLongLong(), range[1].toLongLong());
        } else {
            actions[parts[0].toLongLong()] << parts[1];
        }
    }
    for (qint64 t = 0; t <= endMs; t += 100) {
        ref.now = t;
        bool stalled = false;
        for (const auto &s : stalls)
            stalled = stalled || (t >= s.first && t < s.second);
        if (!stalled)
            ref.tick();
        for (const QString &a : actions.value(t))
            ref.act(a);
    }
}

} // namespace

class TestMatchClock : public QObject {
    Q_OBJECT
private slots:
    void scenarios_data();
    void scenarios();
    void preparationLabelsCountDownAndPastZero();
    void resetInEveryState_data();
    void resetInEveryState();
    void aSecondWithATransitionShowsTheSecondsBeforeTheFight();
    void pauseKeepsTheRemainingTime();
    void wallClockJumpLeavesTheClockAlone();
    void preparationOfZeroSecondsChangesNothing();
    void theFightStartsWhereItsCountdownEnds_data();
    void theFightStartsWhereItsCountdownEnds();
};

void TestMatchClock::scenarios_data()
{
    QTest::addColumn<int>("P");
    QTest::addColumn<int>("S");
    QTest::addColumn<int>("D");
    QTest::addColumn<bool>("autoOnTime");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("finalState");
    // R at the end; in the fight also the last R the fight clock showed.
    QTest::addColumn<int>("endR");

    // Self-check on: it starts when the preparation runs out (R = 440),
    // Start fires at R = 426 during it, the start countdown ends at 420.
    QTest::newRow("auto start with self-check")
        << 180 << 15 << 420 << true << QStringList{"0:prepare"} << qint64(700000)
        << QStringList{"prepare@621", "thirty@470", "selfcheck@440", "start@426", "countdown@425", "fight@420",
                       "fightStarts@420", "lock@360", "timeUp@0"}
        << int(GAME_STATE_FIGHTING) << 0;
    // Without self-check Start fires with one second of preparation left.
    QTest::newRow("auto start without self-check")
        << 180 << 0 << 420 << true << QStringList{"0:prepare"} << qint64(260000)
        << QStringList{"prepare@606", "thirty@455", "start@426", "countdown@425", "fight@420", "fightStarts@420",
                       "lock@360"}
        << int(GAME_STATE_FIGHTING) << 345;
    // Without automatic start the preparation stands at D until Start.
    QTest::newRow("operator start after the preparation")
        << 10 << 0 << 60 << false << QStringList{"0:prepare", "40000:start"} << qint64(60000)
        << QStringList{"prepare@76", "countdown@65", "fight@60", "fightStarts@60"}
        << int(GAME_STATE_FIGHTING) << 46;
    // Start pressed in Ready: Freezed with D + 5, Fighting five seconds later.
    QTest::newRow("start from ready")
        << 180 << 0 << 30 << false << QStringList{"0:start"} << qint64(40000)
        << QStringList{"countdown@35", "fight@30", "fightStarts@30", "timeUp@0"} << int(GAME_STATE_FIGHTING) << 0;
    // The GUI thread stalls across the end of the countdown: the fight still
    // begins and starts, once each, with the seconds actually left.
    QTest::newRow("stall across D")
        << 180 << 0 << 30 << false << QStringList{"0:start", "stall:1000-9000"} << qint64(12000)
        << QStringList{"countdown@35", "fight@30", "fightStarts@27"} << int(GAME_STATE_FIGHTING) << 24;
    // A stall across the end of the fight: time up once, at 0, never below.
    QTest::newRow("stall across 0")
        << 180 << 0 << 10 << false << QStringList{"0:start", "stall:12000-20000"} << qint64(40000)
        << QStringList{"countdown@15", "fight@10", "fightStarts@10", "timeUp@0"} << int(GAME_STATE_FIGHTING) << 0;
    // A stall across D and 0 at once: the fight starts, then times up.
    QTest::newRow("stall across D and 0")
        << 180 << 0 << 3 << false << QStringList{"0:start", "stall:1000-12000"} << qint64(14000)
        << QStringList{"countdown@8", "fight@3", "fightStarts@0", "timeUp@0"} << int(GAME_STATE_FIGHTING) << 0;
    // Reset in the first second of the fight, then a new Start: the second
    // match starts its fight although its first fight value equals the
    // last one handled.
    QTest::newRow("reset in the first fight second")
        << 180 << 0 << 20 << false << QStringList{"0:start", "5600:reset", "6000:start"} << qint64(12000)
        << QStringList{"countdown@25", "fight@20", "fightStarts@20", "countdown@25", "fight@20", "fightStarts@20"}
        << int(GAME_STATE_FIGHTING) << 20;
    // A Reset before the start delay has run out disarms the countdown: its
    // timer still fires, and nothing starts.
    QTest::newRow("reset before the start delay ran out")
        << 180 << 0 << 20 << false << QStringList{"0:start", "0:reset"} << qint64(10000) << QStringList{}
        << int(GAME_STATE_READY) << 0;
    // Pause refused outside Preparing and SelfChecking.
    QTest::newRow("pause refused while freezed and fighting")
        << 180 << 0 << 20 << false << QStringList{"0:start", "1000:pause", "8000:pause"} << qint64(9000)
        << QStringList{"countdown@25", "pauseRefused", "fight@20", "fightStarts@20", "pauseRefused"}
        << int(GAME_STATE_FIGHTING) << 17;
    // Pause and resume during the self-check: it runs again from where it was.
    QTest::newRow("pause and resume in self-check")
        << 5 << 10 << 20 << true << QStringList{"0:prepare", "7000:pause", "12000:resume"} << qint64(40000)
        << QStringList{"prepare@41", "selfcheck@35", "start@26", "countdown@25", "fight@20", "fightStarts@20"}
        << int(GAME_STATE_FIGHTING) << 6;
    // Reset forgets the last match's fight: the second match starts its
    // fight, locks the airports and times up as the first did.
    QTest::newRow("a second match after Reset locks the airports and times up again")
        << 180 << 0 << 61 << false << QStringList{"0:start", "70000:reset", "70000:start"} << qint64(140000)
        << QStringList{"countdown@66", "fight@61", "fightStarts@61", "lock@1", "timeUp@0",
                       "countdown@66", "fight@61", "fightStarts@61", "lock@1", "timeUp@0"}
        << int(GAME_STATE_FIGHTING) << 0;
    // A preparation start clears the match data without a Reset. A stall
    // past the second of the automatic Start takes the preparation straight
    // into the fight, with no Start (and its Reset) in between: the fight
    // still starts, locks the airports and times up.
    QTest::newRow("a preparation start after a finished fight starts the next fight")
        << 5 << 0 << 61 << true << QStringList{"0:start", "70000:prepstart", "stall:74000-81000"} << qint64(150000)
        << QStringList{"countdown@66", "fight@61", "fightStarts@61", "lock@1", "timeUp@0",
                       "prepare@72", "fight@61", "fightStarts@60", "lock@1", "timeUp@0"}
        << int(GAME_STATE_FIGHTING) << 0;
}

void TestMatchClock::scenarios()
{
    QFETCH(int, P);
    QFETCH(int, S);
    QFETCH(int, D);
    QFETCH(bool, autoOnTime);
    QFETCH(QStringList, script);
    QFETCH(qint64, endMs);
    QFETCH(QStringList, expected);
    QFETCH(int, finalState);
    QFETCH(int, endR);

    Referee ref(P, S, D, autoOnTime);
    run(ref, script, endMs);
    QCOMPARE(ref.events, expected);
    QCOMPARE(int(ref.status.game_state), finalState);
    // After time up the clock stands at 0, and so does its label.
    QCOMPARE(int(ref.status.remain_time), endR);
    if (finalState == GAME_STATE_FIGHTING)
        QCOMPARE(ref.fightClockShown, endR);
}

void TestMatchClock::preparationLabelsCountDownAndPastZero()
{
    // P = 180, D = 420, no automatic start: the first tick shows 3:00, the
    // label counts down to 0:00, and past zero shows the negative remainder
    // while R stands at D.
    Referee ref(180, 0, 420, false);
    run(ref, {"0:prepare"}, 190000);
    QCOMPARE(ref.prepareLabels.value(100), QStringLiteral("3:00"));
    QCOMPARE(ref.prepareLabels.first(), QStringLiteral("3:00"));
    QVERIFY(ref.prepareLabels.values().contains(QStringLiteral("0:00")));
    QVERIFY(ref.prepareLabels.values().contains(QStringLiteral("0:-3")));
    QCOMPARE(int(ref.status.remain_time), 420);
    QCOMPARE(int(ref.status.game_state), int(GAME_STATE_PREPARING));
}

void TestMatchClock::resetInEveryState_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("stateBeforeReset");
    QTest::addColumn<int>("pauseFlagsBeforeReset");
    QTest::newRow("preparing") << QStringList{"0:prepare"} << int(GAME_STATE_PREPARING) << 0;
    QTest::newRow("selfchecking") << QStringList{"0:prepare"} << int(GAME_STATE_SELFCHECKING) << 0;
    QTest::newRow("freezed") << QStringList{"0:start"} << int(GAME_STATE_FREEZED) << 0;
    QTest::newRow("fighting") << QStringList{"0:start"} << int(GAME_STATE_FIGHTING) << 0;
    QTest::newRow("paused") << QStringList{"0:prepare", "1000:pause"} << int(GAME_STATE_PREPARING)
                            << int(GAME_PAUSE_FLAGS);
}

void TestMatchClock::resetInEveryState()
{
    QFETCH(QStringList, script);
    QFETCH(int, stateBeforeReset);
    QFETCH(int, pauseFlagsBeforeReset);
    Referee ref(2, 3, 30, true);
    // The script's first second, then ticks until the state is reached.
    run(ref, script, 1000);
    for (qint64 t = 1100; ref.status.game_state != stateBeforeReset && t < 60000; t += 100) {
        ref.now = t;
        ref.tick();
    }
    QCOMPARE(int(ref.status.game_state), stateBeforeReset);
    QCOMPARE(int(ref.status.pause_flags), pauseFlagsBeforeReset);
    ref.act(QStringLiteral("reset"));
    QCOMPARE(int(ref.status.game_state), int(GAME_STATE_READY));
    QCOMPARE(int(ref.status.remain_time), 0);
    QCOMPARE(int(ref.status.pause_flags), 0);
    // Ready stays Ready: no tick moves it.
    for (int i = 0; i < 100; ++i) {
        ref.now += 100;
        ref.tick();
    }
    QCOMPARE(int(ref.status.game_state), int(GAME_STATE_READY));
}

void TestMatchClock::aSecondWithATransitionShowsTheSecondsBeforeTheFight()
{
    // Without self-check Start fires with one second of preparation left:
    // that second shows the six seconds before the fight, then the start
    // countdown goes on from 5.
    Referee start(180, 0, 420, true);
    run(start, {"0:prepare"}, 190000);
    QStringList labels = start.prepareLabels.values();
    int at = labels.indexOf(QStringLiteral("0:02"));
    QVERIFY(at >= 0);
    QCOMPARE(labels.mid(at, 4), (QStringList{"0:02", "6", "5", "4"}));
    // The first second of the self-check shows its S + F seconds, not 0:00.
    Referee check(180, 15, 420, true);
    run(check, {"0:prepare"}, 190000);
    labels = check.prepareLabels.values();
    at = labels.indexOf(QStringLiteral("0:01"));
    QVERIFY(at >= 0);
    QCOMPARE(labels.mid(at, 3), (QStringList{"0:01", "20", "19"}));
}

void TestMatchClock::pauseKeepsTheRemainingTime()
{
    Referee ref(60, 0, 100, true);
    run(ref, {"0:prepare", "10000:pause"}, 10000);
    QCOMPARE(int(ref.status.pause_flags), int(GAME_PAUSE_FLAGS));
    const int R = ref.status.remain_time;
    QCOMPARE(R, 100 + 60 + 5 + 1 - 10);
    // Twenty paused seconds later the clock stands where it stood.
    for (int i = 0; i < 200; ++i) {
        ref.now += 100;
        ref.tick();
    }
    QCOMPARE(int(ref.status.remain_time), R);
    QCOMPARE(int(ref.status.game_state), int(GAME_STATE_PREPARING));
    QCOMPARE(int(ref.status.pause_flags), int(GAME_PAUSE_FLAGS));
    ref.act(QStringLiteral("resume"));
    QCOMPARE(int(ref.status.pause_flags), 0);
    for (int i = 0; i < 20; ++i) {
        ref.now += 100;
        ref.tick();
    }
    // Two seconds after resuming: one second of the resumed R has passed
    // (the resume adds one second, as the preparation start does).
    QCOMPARE(int(ref.status.remain_time), R - 1);
}

void TestMatchClock::wallClockJumpLeavesTheClockAlone()
{
    // The wall clock jumps an hour ahead in the middle of the fight: the
    // match clock, which runs on the monotonic clock, does not notice.
    Referee ref(180, 0, 60, false);
    run(ref, {"0:start", "20000:walljump"}, 40000);
    QCOMPARE(int(ref.status.remain_time), 60 - 34);
    QCOMPARE(ref.events, (QStringList{"countdown@65", "fight@60", "fightStarts@60"}));
    // The shown start time is the wall clock's at the start countdown, plus
    // the five seconds of the countdown.
    QCOMPARE(ref.clock.gameStartWallTime(), QDateTime(QDate(2026, 5, 1), QTime(10, 0, 5)));
}

void TestMatchClock::preparationOfZeroSecondsChangesNothing()
{
    MatchClock clock([] { return qint64(0); });
    game_status_t status;
    QVERIFY(!clock.startPreparation(status, 0, 420, 0));
    QVERIFY(!clock.startPreparation(status, -5, 420, 0));
    QCOMPARE(int(status.game_state), int(GAME_STATE_READY));
    QCOMPARE(int(status.remain_time), 0);
}

void TestMatchClock::theFightStartsWhereItsCountdownEnds_data()
{
    // P = 5, S = 0, D = 61 from t = 0: R starts at 72, so the phase ends at
    // 72 s and the fight would begin at 72 - 62 = 10 s. The test's wall
    // clock stands still at the preparation's start.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<qint64>("fightStartMs");
    QTest::addColumn<qint64>("wallAfterPreparationMs"); // the start shown, from the wall clock
    // Start at R = 67 (4.1 s), its countdown 10 ms later from the next
    // tick: the fight begins 5 s after that, 5 s after the wall's reading.
    QTest::newRow("automatic Start") << QStringList{"0:prepare"} << qint64(9200) << qint64(5000);
    // Stalled past Start and past the countdown's end: no countdown ran.
    QTest::newRow("stalled past the automatic Start")
        << QStringList{"0:prepare", "stall:4000-11000"} << qint64(10000) << qint64(10000);
    // Paused in the preparation from R = 71 at 1 s to 4 s: the phase ends
    // 72 s after the resume, the fight 14 s in.
    QTest::newRow("paused, then stalled past Start")
        << QStringList{"0:prepare", "1000:pause", "4000:resume", "stall:7000-15000"} << qint64(14000)
        << qint64(14000);
}

void TestMatchClock::theFightStartsWhereItsCountdownEnds()
{
    QFETCH(QStringList, script);
    QFETCH(qint64, fightStartMs);
    QFETCH(qint64, wallAfterPreparationMs);
    Referee ref(5, 0, 61, true);
    run(ref, script, 20000);
    QCOMPARE(int(ref.status.game_state), int(GAME_STATE_FIGHTING));
    QVERIFY(ref.events.contains(QStringLiteral("fight@61")));
    QCOMPARE(ref.clock.gameStartMs(), fightStartMs);
    QCOMPARE(ref.clock.elapsedMs(), 20000 - fightStartMs);
    QCOMPARE(ref.clock.gameStartWallTime(), ref.wall.addMSecs(wallAfterPreparationMs));
}

QTEST_GUILESS_MAIN(TestMatchClock)
#include "test_match_clock.moc"
