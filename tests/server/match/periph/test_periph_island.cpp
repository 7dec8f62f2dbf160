// The resource island and the supplies: choosing a pillar pair, capturing and
// winning pillars (bullets, defence, base heal, the win), the shortcuts, the
// bullet grants with their 16-bit totals, and the arrow light.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

#include <deque>

using namespace periphtest;

namespace {

// Every field event of the manager, in the order emitted, as text.
struct Recorder {
    // Grows until take() empties it. The lambdas below write here through `this`, and their
    // connections last as long as the manager, so a Recorder must not be copied or moved and must
    // still exist whenever the manager emits.
    QStringList events;
    // Connections without a context object call the lambda directly in the emit, so the order of
    // the list is the order in which the manager emitted, across different signals too.
    explicit Recorder(PeripheralManager *m)
    {
        QObject::connect(m, &PeripheralManager::pillarChange,
                         [this](int p, int s) { events << QStringLiteral("pillar %1=%2").arg(p).arg(s); });
        QObject::connect(m, &PeripheralManager::shortChange,
                         [this](int j, int s) { events << QStringLiteral("shortcut %1=%2").arg(j).arg(s); });
        QObject::connect(m, &PeripheralManager::showMessage,
                         [this](const QString &t) { events << QStringLiteral("message ") + t; });
        QObject::connect(m, &PeripheralManager::appendServerLog, [this](const QString &t, int type) {
            // The text is appended after arg() has run, so a percent sign in a log line is not
            // mistaken for a placeholder. Type 3 gives lines such as "log3 add_bullets 1: 100
            // total:100".
            events << QStringLiteral("log%1 ").arg(type) + t;
        });
        QObject::connect(m, &PeripheralManager::notifyPlayMediaAddBullets,
                         [this] { events << QStringLiteral("sound"); });
        QObject::connect(m, &PeripheralManager::notifyAppendBullets, [this](int n, int side) {
            events << QStringLiteral("bullets %1 to %2").arg(n).arg(side);
        });
        QObject::connect(m, &PeripheralManager::notifyPillarDefenceBuff, [this](int side, int kind, int v) {
            events << QStringLiteral("defence %1 kind %2 +%3").arg(side).arg(kind).arg(v);
        });
        QObject::connect(m, &PeripheralManager::HealRobot, [this](robot_property_t r, int pct, int reason) {
            events << QStringLiteral("heal %1.%2 %3% reason %4").arg(r.robot_type).arg(r.robot_id).arg(pct).arg(reason);
        });
        QObject::connect(m, &PeripheralManager::winByPillar,
                         [this](int side) { events << QStringLiteral("win %1").arg(side); });
        QObject::connect(m, &PeripheralManager::updateSourceArrowLightStatus,
                         [this](uint8_t v) { events << QStringLiteral("arrow %1").arg(v); });
    }
    // Returns the events since the last call and forgets them, so each check covers just the steps
    // between two calls. Tests also use it to show that nothing was emitted.
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
};

// A random source that hands out the given values, then zeros.
std::function<quint32()> sequence(std::initializer_list<quint32> values, int *calls = nullptr)
{
    // std::function copies its callable, so the queue is held by a shared pointer: copies of the
    // source go on drawing from one queue instead of starting again.
    auto queue = std::make_shared<std::deque<quint32>>(values);
    return [queue, calls]() -> quint32 {
        // Draws after the queue has run dry are counted too. The counter is a plain pointer, so it
        // has to outlive the source.
        if (calls)
            ++*calls;
        if (queue->empty())
            return 0;
        const quint32 v = queue->front();
        queue->pop_front();
        return v;
    };
}

// Six reader values with `card` on pillar p and 0, no card, on the other five. p must be 0 to 5. A
// frame made for one pillar therefore also reports the others as free of cards, which releases
// them if they are available.
QList<int> cards6(int p, int card)
{
    QList<int> c{0, 0, 0, 0, 0, 0};
    c[p] = card;
    return c;
}

// Delivers one status report from the central device's address, the way a card change reaches the
// manager. Only the first six bytes are filled, one for each pillar; the rest of the report stays
// zero. The list must hold at least six values.
void central(Rig &rig, const QList<int> &cards)
{
    QByteArray r(island_report_t::WIRE_SIZE, '\0');
    for (int i = 0; i < 6; ++i)
        r[i] = static_cast<char>(cards.at(i));
    rig.deliver(deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, r), centralIp());
}

// Makes pair k available through the pair choice.
void openPair(Rig &rig, int k)
{
    // A draw is taken modulo 3, so k from 0 to 2 selects pair k itself, that is pillars k and k +
    // 3. Pillar k must still be idle; otherwise the draw is refused and the source goes on with
    // zeros.
    rig.seams().setRandomSource(sequence({quint32(k)}));
    rig.m->startPillar();
}

} // namespace

// Each test builds its own Rig, so no pillar, timer or total carries over from one test or data
// row to the next. Most tests drive the manager through reports or through the slots its timers
// would call, then compare the record, the timers and the recorded events.
class TestPeriphIsland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { setNetEnv(); }

    void pairChoice_data();
    void pairChoice();
    void noPairWhenNoneIdle();
    void brokenRandomSourceDoesNotHang();
    void captureNeedsACardFreeFrame();
    void capture_data();
    void capture();
    void pillarWonByTheCardAtTheEnd_data();
    void pillarWonByTheCardAtTheEnd();
    void unknownCardAtTheEndKeepsTheStatus();
    void fourthAndFifthPillar_data();
    void fourthAndFifthPillar();
    void pairCompletionSchedulesTheNextPair();
    void defenceAddsUp();

    void shortcutOpens_data();
    void shortcutOpens();
    void shortcutClosesAtExactly200Ticks();
    void shortcutClosesOnTime_data();
    void shortcutClosesOnTime();
    void absentReadersKeepAShortcutOpen();

    void bulletGrant_data();
    void bulletGrant();
    void totalsWrapAt16Bits();
    void openingGrantAndTimers();
    void automaticGrants();

    void arrowLight_data();
    void arrowLight();
    void arrowOverride();
};

// The pair is the draw modulo 3: 7 gives 1, and so does 2147483647. With pillars 0 and 3 won, the
// draws 3 and 6 both give the taken pair 0 and 5 gives pair 2, hence three draws. With pillar 1 in
// pre-start, 1 and 4 are refused and 2 is taken.
void TestPeriphIsland::pairChoice_data()
{
    QTest::addColumn<QList<int>>("busy");      // pillars not idle beforehand
    QTest::addColumn<QList<int>>("draws");     // values of the random source
    QTest::addColumn<int>("pair");
    QTest::addColumn<int>("drawsUsed");
    QTest::newRow("first draw") << QList<int>{} << QList<int>{7} << 1 << 1;
    QTest::newRow("large value") << QList<int>{} << QList<int>{2147483647} << 1 << 1;
    QTest::newRow("redraw past a won pair") << QList<int>{0, 3} << QList<int>{3, 6, 5} << 2 << 3;
    QTest::newRow("only the first pillar counts") << QList<int>{3} << QList<int>{0} << 0 << 1;
    QTest::newRow("pre-start pillar is not idle") << QList<int>{1} << QList<int>{1, 4, 2} << 2 << 3;
}

void TestPeriphIsland::pairChoice()
{
    QFETCH(QList<int>, busy);
    QFETCH(QList<int>, draws);
    QFETCH(int, pair);
    QFETCH(int, drawsUsed);
    Rig rig;
    rig.m->startGame();
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), 60000);
    // Set after startGame(), because its reset clears the record. Which busy status a pillar gets
    // does not matter to the choice, only that it is not idle.
    for (int p : busy)
        rig.rec.pillar_status[p] = p == 1 ? PILLAR_PRESTART : PILLAR_WON_RED;
    int calls = 0;
    auto queue = std::make_shared<std::deque<quint32>>();
    for (int d : draws)
        queue->push_back(quint32(d));
    // Written out here because sequence() takes an initializer list, while these draws come from a
    // data row at run time.
    rig.seams().setRandomSource([queue, &calls]() -> quint32 {
        ++calls;
        const quint32 v = queue->empty() ? 0 : queue->front();
        if (!queue->empty())
            queue->pop_front();
        return v;
    });
    Recorder rec(rig.m.get());
    rig.m->startPillar();
    QCOMPARE(calls, drawsUsed);
    // The slot is called by hand while the 60 s timer is still pending, so it has to stop that
    // timer itself; otherwise the timer would fire later and open another pair. An interval of -1
    // means the timer is not running.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), -1);
    QCOMPARE(int(rig.rec.pillar_status[pair]), int(PILLAR_AVAILABLE));
    QCOMPARE(int(rig.rec.pillar_status[pair + 3]), int(PILLAR_AVAILABLE));
    QCOMPARE(rec.take(), (QStringList{QStringLiteral("pillar %1=1").arg(pair),
                                      QStringLiteral("pillar %1=1").arg(pair + 3),
                                      QStringLiteral("message Pillar %1 and Pillar %2 is available")
                                          .arg(pair).arg(pair + 3)}));
}

// Only pillars 0 to 2 are won, since the first pillar of a pair decides whether the pair is idle.
// The source must not be asked at all: with no idle pair, no draw could ever be accepted.
void TestPeriphIsland::noPairWhenNoneIdle()
{
    Rig rig;
    for (int p = 0; p < 3; ++p)
        rig.rec.pillar_status[p] = PILLAR_WON_BLUE;
    int calls = 0;
    rig.seams().setRandomSource(sequence({0}, &calls));
    Recorder rec(rig.m.get());
    rig.m->startPillar();
    QCOMPARE(calls, 0);
    QVERIFY(rec.take().isEmpty());
    QCOMPARE(int(rig.rec.pillar_status[3]), 0);
}

void TestPeriphIsland::brokenRandomSourceDoesNotHang()
{
    Rig rig;
    rig.rec.pillar_status[0] = PILLAR_WON_RED;
    rig.rec.pillar_status[1] = PILLAR_WON_RED;
    // 3 modulo 3 is 0, and pair 0 is won, so every draw is refused. startPillar() has to give up
    // drawing after a while and find the one idle pair, 2 and 5, without the source.
    rig.seams().setRandomSource([] { return quint32(3); }); // always pair 0
    rig.m->startPillar();
    QCOMPARE(int(rig.rec.pillar_status[2]), int(PILLAR_AVAILABLE));
    QCOMPARE(int(rig.rec.pillar_status[5]), int(PILLAR_AVAILABLE));
}

void TestPeriphIsland::captureNeedsACardFreeFrame()
{
    Rig rig;
    openPair(rig, 0);
    Recorder rec(rig.m.get());
    // A card already there when the pillar became available starts nothing.
    central(rig, cards6(0, PILLAR_CARD_RED));
    // Repeating the same card makes no difference: only a report of 0 for this pillar sets its
    // released mark, and without that mark a card starts no capture.
    central(rig, cards6(0, PILLAR_CARD_RED));
    QCOMPARE(int(rig.rec.pillar_status[0]), int(PILLAR_AVAILABLE));
    QVERIFY(!rig.seams().pillarReleasedOf(0));
    QVERIFY(rec.take().isEmpty());
    central(rig, cards6(0, PILLAR_CARD_NONE));
    QVERIFY(rig.seams().pillarReleasedOf(0));
    central(rig, cards6(0, PILLAR_CARD_RED));
    QCOMPARE(int(rig.rec.pillar_status[0]), int(PILLAR_CAPTURING_RED));
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::CaptureTimer, 0), 20000);
    QCOMPARE(rec.take(), QStringList{QStringLiteral("pillar 0=2")});
}

void TestPeriphIsland::capture_data()
{
    // Each row: the pillar starts available and released, then the cards of
    // the listed frames arrive on it one after the other.
    QTest::addColumn<QList<int>>("cards");
    // Status values in these rows: 1 available, 2 capturing by red, 3 capturing by blue. A timer
    // of -1 means no capture is running.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("timerMs");
    QTest::newRow("red card") << QList<int>{1} << 2 << QStringList{"pillar 3=2"} << 20000;
    QTest::newRow("blue card") << QList<int>{2} << 3 << QStringList{"pillar 3=3"} << 20000;
    QTest::newRow("card taken away") << QList<int>{2, 0} << 1 << QStringList{"pillar 3=3", "pillar 3=1"} << -1;
    // The status stays with the side that started, and the timer keeps running. Whose card counts
    // is settled when the time is up, not here.
    QTest::newRow("card swapped: no interruption") << QList<int>{1, 2} << 2 << QStringList{"pillar 3=2"} << 20000;
    QTest::newRow("reader absent on an available pillar") << QList<int>{255} << 1 << QStringList{} << -1;
    // 255 is no card but no removal either, so it neither starts nor stops a capture. Only 0 ends
    // one.
    QTest::newRow("reader absent while capturing") << QList<int>{1, 255} << 2 << QStringList{"pillar 3=2"} << 20000;
    QTest::newRow("unknown card value") << QList<int>{7} << 1 << QStringList{} << -1;
    // The 0 in the middle both ends red's capture and counts as the card-free report, so blue's
    // card starts a new capture at once.
    QTest::newRow("taken away and back") << QList<int>{1, 0, 2} << 3
                                         << QStringList{"pillar 3=2", "pillar 3=1", "pillar 3=3"} << 20000;
}

void TestPeriphIsland::capture()
{
    QFETCH(QList<int>, cards);
    QFETCH(int, status);
    QFETCH(QStringList, events);
    QFETCH(int, timerMs);
    Rig rig;
    openPair(rig, 0);
    // Releases pillar 3, without which the first card of each row would be ignored. The recorder
    // is made afterwards so that the events of opening the pair stay out of the comparison.
    central(rig, cards6(3, 0));
    Recorder rec(rig.m.get());
    for (int c : cards)
        central(rig, cards6(3, c));
    QCOMPARE(int(rig.rec.pillar_status[3]), status);
    QCOMPARE(rec.take(), events);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::CaptureTimer, 3), timerMs);
    // The other pillar of the pair is untouched.
    QCOMPARE(int(rig.rec.pillar_status[0]), int(PILLAR_AVAILABLE));
}

// Sides are numbered in two ways: the cards, the log line and the defence event use 1 for red and
// 2 for blue, while the bullets event uses 0 and 1. The order of the list matters, as the whole
// list is compared: status and message first, then the grant, then the defence.
void TestPeriphIsland::pillarWonByTheCardAtTheEnd_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("won");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("red")
        << 1 << 4
        << QStringList{"pillar 1=4", "message Pillar 1 is achieved by red team", "sound", "bullets 100 to 0",
                       "message Pillar append resources.", "log3 add_bullets 1: 100  total:100",
                       "defence 1 kind 9 +10"};
    QTest::newRow("blue")
        << 2 << 5
        << QStringList{"pillar 1=5", "message Pillar 1 is achieved by blue team", "sound", "bullets 100 to 1",
                       "message Pillar append resources.", "log3 add_bullets 2: 100  total:100",
                       "defence 2 kind 9 +10"};
}

void TestPeriphIsland::pillarWonByTheCardAtTheEnd()
{
    QFETCH(int, card);
    QFETCH(int, won);
    QFETCH(QStringList, events);
    Rig rig;
    openPair(rig, 1);
    central(rig, cards6(1, 0));
    // 3 - card is the other side's card, 1 for 2 and 2 for 1. The index 2 - card further down
    // picks the other side's magazine in the same way.
    central(rig, cards6(1, 3 - card)); // started by the other side...
    central(rig, cards6(1, card));     // ...but the card at the end decides
    Recorder rec(rig.m.get());
    // Called directly in place of waiting for the 20 s capture timer of pillar 1. The slot has to
    // stop the timer itself, which is checked below.
    rig.m->pillarActived_1();
    QCOMPARE(int(rig.rec.pillar_status[1]), won);
    QCOMPARE(rec.take(), events);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::CaptureTimer, 1), -1);
    QVERIFY(!rig.seams().pillarReleasedOf(1));
    QCOMPARE(rig.seams().pillarsWonOf(card), 1);
    QCOMPARE(int(rig.rec.magazine[card - 1].total_bullets), 100);
    QCOMPARE(int(rig.rec.magazine[card - 1].pushed_total), 100);
    QCOMPARE(int(rig.rec.magazine[2 - card].total_bullets), 0);
    // A won pillar ignores further cards.
    central(rig, cards6(1, 0));
    central(rig, cards6(1, 3 - card));
    QCOMPARE(int(rig.rec.pillar_status[1]), won);
}

void TestPeriphIsland::unknownCardAtTheEndKeepsTheStatus()
{
    Rig rig;
    openPair(rig, 2);
    central(rig, cards6(5, 0));
    central(rig, cards6(5, 2));
    // The reader falls silent after blue's card. The capture goes on, so 255 is the value the end
    // of the capture finds.
    central(rig, cards6(5, 255));
    Recorder rec(rig.m.get());
    rig.m->pillarActived_5();
    // 255 names neither side, so nobody wins and nothing is granted, yet the status still reads as
    // capturing although the timer has stopped.
    QCOMPARE(int(rig.rec.pillar_status[5]), int(PILLAR_CAPTURING_BLUE));
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::CaptureTimer, 5), -1);
    QVERIFY(rec.take().isEmpty());
    // A frame without a card puts it back to available.
    central(rig, cards6(5, 0));
    QCOMPARE(int(rig.rec.pillar_status[5]), int(PILLAR_AVAILABLE));
}

// The heal of the fourth pillar is due in any game state, while the win needs state 4, the fight.
// In the heal line, 128.1 is red's base and 128.2 blue's, as type and id.
void TestPeriphIsland::fourthAndFifthPillar_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("gameState");
    QTest::addColumn<QString>("healLine");
    QTest::addColumn<bool>("wins");
    QTest::newRow("red in the fight") << 1 << 4 << "heal 128.1 30% reason 6" << true;
    QTest::newRow("blue in the fight") << 2 << 4 << "heal 128.2 30% reason 6" << true;
    QTest::newRow("red outside the fight") << 1 << 5 << "heal 128.1 30% reason 6" << false;
    QTest::newRow("blue before the fight") << 2 << 3 << "heal 128.2 30% reason 6" << false;
}

// Calls onPillarWon() directly, which skips cards and timers and leaves only the count per side:
// pillars one to three bring no heal, the fourth heals the base, the fifth wins, and the sixth is
// counted but does not win a second time.
void TestPeriphIsland::fourthAndFifthPillar()
{
    QFETCH(int, side);
    QFETCH(int, gameState);
    QFETCH(QString, healLine);
    QFETCH(bool, wins);
    Rig rig;
    rig.rec.game_state = uint8_t(gameState);
    Recorder rec(rig.m.get());
    for (int p = 0; p < 3; ++p)
        rig.m->onPillarWon(side, p);
    QVERIFY(!rec.take().join('|').contains("heal"));
    rig.m->onPillarWon(side, 3);
    const QStringList fourth = rec.take();
    QVERIFY2(fourth.contains(healLine), qPrintable(fourth.join('|')));
    const QString baseText = side == 1 ? QStringLiteral("message Pillar recover red base robot hp:3000")
                                       : QStringLiteral("message Pillar recover blue base robot hp:3000");
    // The message has to follow the heal event directly. The check before it has already made sure
    // that the heal line is present, so indexOf() is not -1 here.
    QCOMPARE(fourth.indexOf(baseText), fourth.indexOf(healLine) + 1);
    rig.m->onPillarWon(side, 4);
    const QStringList fifth = rec.take();
    QVERIFY(!fifth.join('|').contains("heal"));
    QCOMPARE(fifth.contains(QStringLiteral("win %1").arg(side)), wins);
    // The win has to be the last event, after the grant and the defence of the same pillar.
    if (wins)
        QCOMPARE(fifth.last(), QStringLiteral("win %1").arg(side));
    rig.m->onPillarWon(side, 5);
    QVERIFY(!rec.take().join('|').contains("win"));
    QCOMPARE(rig.seams().pillarsWonOf(side), 6);
}

void TestPeriphIsland::pairCompletionSchedulesTheNextPair()
{
    Rig rig;
    rig.m->onPillarWon(1, 0);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), -1);
    // Red holds pillar 0 and blue pillar 3: a pair is complete once both its pillars are won, no
    // matter by whom. Only then is the next choice due, in 80 s.
    rig.m->onPillarWon(2, 3);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), 80000);
    // The same pair is scheduled once only.
    rig.m->startPillar(); // the timer fired
    // Pair 0 and 3 is complete again after this call, but it was scheduled before, so the timer
    // that startPillar() stopped stays off.
    rig.m->onPillarWon(1, 3);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), -1);
    // A second pair completed restarts the timer.
    rig.m->onPillarWon(1, 2);
    rig.m->onPillarWon(1, 5);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), 80000);
    // The reset forgets which pairs were scheduled.
    rig.m->resetAll();
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), -1);
    rig.m->onPillarWon(2, 1);
    rig.m->onPillarWon(2, 4);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::PillarStartTimer), 80000);
}

// Each pillar won adds 10 to every buff of the winning side: blue's two pillars make 20, red's one
// makes 10. The flag only marks that there is a defence, so it stays 1 and does not count up.
void TestPeriphIsland::defenceAddsUp()
{
    Rig rig;
    rig.m->onPillarWon(2, 0);
    rig.m->onPillarWon(2, 1);
    rig.m->onPillarWon(1, 2);
    for (int b = 0; b < BUFF_COUNT; ++b) {
        // Blue's entries are 5 to 9 and its base; all others up to BUFF_COUNT are red's.
        const bool blue = (b >= 5 && b <= 9) || b == BUFF_BLUE_BASE;
        QCOMPARE(int(rig.rec.buff[b].defence_flag), 1);
        QCOMPARE(int(rig.rec.buff[b].defense), blue ? 20 : 10);
    }
    rig.m->resetAll();
    for (int b = 0; b < BUFF_COUNT; ++b) {
        QCOMPARE(int(rig.rec.buff[b].defence_flag), 0);
        QCOMPARE(int(rig.rec.buff[b].defense), 0);
    }
    // An invalid pillar index changes nothing.
    Recorder rec(rig.m.get());
    // 6 is one past the last pillar and -1 one before the first. Both must be refused before they
    // are used as an index or add to a side's count.
    rig.m->onPillarWon(1, 6);
    rig.m->onPillarWon(1, -1);
    QVERIFY(rec.take().isEmpty());
}

// Shortcut 0 needs a card on pillars 0 and 1, shortcut 1 on pillars 3 and 4, all in the same
// report. The colours need not match: 1 and 2 open it as well as 1 and 1. A 255 does not count as
// a card, and outside state 4 nothing opens.
void TestPeriphIsland::shortcutOpens_data()
{
    QTest::addColumn<int>("gameState");
    QTest::addColumn<QList<int>>("cards");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("cards on 0 and 1") << 4 << QList<int>{1, 2, 0, 0, 0, 0} << QStringList{"shortcut 0=1"};
    QTest::newRow("cards on 3 and 4") << 4 << QList<int>{0, 0, 0, 2, 2, 0} << QStringList{"shortcut 1=1"};
    QTest::newRow("both") << 4 << QList<int>{1, 1, 0, 1, 1, 0} << QStringList{"shortcut 0=1", "shortcut 1=1"};
    QTest::newRow("one card only") << 4 << QList<int>{1, 0, 0, 0, 2, 0} << QStringList{};
    QTest::newRow("absent readers do not open") << 4 << QList<int>{255, 255, 0, 255, 255, 0} << QStringList{};
    QTest::newRow("cards 0 and 3 are not a shortcut") << 4 << QList<int>{1, 0, 0, 1, 0, 0} << QStringList{};
    QTest::newRow("not in the fight") << 5 << QList<int>{1, 2, 0, 2, 2, 0} << QStringList{};
    QTest::newRow("before the fight") << 3 << QList<int>{1, 2, 0, 2, 2, 0} << QStringList{};
}

void TestPeriphIsland::shortcutOpens()
{
    QFETCH(int, gameState);
    QFETCH(QList<int>, cards);
    QFETCH(QStringList, events);
    Rig rig;
    rig.rec.game_state = uint8_t(gameState);
    Recorder rec(rig.m.get());
    central(rig, cards);
    QCOMPARE(rec.take(), events);
    // The expected status follows from the row's events, so a row without events also checks that
    // both shortcuts stay at 0.
    QCOMPARE(int(rig.rec.shortcut_status[0]), events.contains("shortcut 0=1") ? 1 : 0);
    QCOMPARE(int(rig.rec.shortcut_status[1]), events.contains("shortcut 1=1") ? 1 : 0);
    // An open shortcut is not announced again.
    central(rig, cards);
    QVERIFY(rec.take().isEmpty());
}

void TestPeriphIsland::shortcutClosesAtExactly200Ticks()
{
    Rig rig;
    rig.rec.game_state = 4;
    central(rig, {1, 2, 0, 0, 0, 0});
    // A tick is 100 ms, so 200 ticks are the 20 s of the close time. These 500 ticks pass with
    // both cards last seen in place: the time must not run at all then, which reads as -1.
    rig.ticks(500);
    QCOMPARE(rig.seams().ruleTimeLeft(PeripheralManagerTestAccess::ShortcutClose, 0), qint64(-1));
    Recorder rec(rig.m.get());
    // One missing card of the two is enough to start the close time.
    central(rig, {1, 0, 0, 0, 0, 0});
    rig.ticks(199);
    QCOMPARE(int(rig.rec.shortcut_status[0]), 1);
    QVERIFY(rec.take().isEmpty());
    rig.ticks(1);
    QCOMPARE(int(rig.rec.shortcut_status[0]), 0);
    QCOMPARE(rec.take(), QStringList{"shortcut 0=0"});
    rig.ticks(1000);
    QVERIFY(rec.take().isEmpty());
    // Shortcut 1 never opened: its close time ran out emitting nothing.
    QVERIFY(rig.seams().ruleTime(PeripheralManagerTestAccess::ShortcutClose, 1)->isReached());
    // The count restarts only when both cards are seen again; then a new
    // absence closes the pre-start marks too.
    rig.rec.game_state = 3;
    // Puts both shortcuts into pre-start while their close times have already run out. The 400
    // ticks without cards therefore change nothing.
    rig.m->setCountdownStates();
    central(rig, {0, 0, 0, 0, 0, 0});
    rig.ticks(400);
    QVERIFY(rec.take().isEmpty());
    // Both cards on both shortcuts clear the close times. In state 3 this does not open them, so
    // they stay in pre-start, and the next report without cards starts a fresh 200 ticks for each.
    central(rig, {1, 1, 0, 2, 2, 0});
    rig.ticks(1);
    QCOMPARE(int(rig.rec.shortcut_status[0]), int(SHORTCUT_PRESTART));
    central(rig, {0, 0, 0, 0, 0, 0});
    rig.ticks(200);
    QCOMPARE(rec.take(), (QStringList{"shortcut 0=0", "shortcut 1=0"}));
}

// An absent reader neither opens a shortcut nor counts as a missing card. After 1000 ticks, five
// times the close time, the shortcut is still open.
void TestPeriphIsland::absentReadersKeepAShortcutOpen()
{
    Rig rig;
    rig.rec.game_state = 4;
    central(rig, {0, 0, 0, 2, 1, 0});
    central(rig, {0, 0, 0, 255, 255, 0});
    rig.ticks(1000);
    QCOMPARE(int(rig.rec.shortcut_status[1]), 1);
}

// Sides are 1 and 2 here, but 0 and 1 in the bullets event. Both magazines start at 100, so a
// grant of 50 logs a total of 150.
void TestPeriphIsland::bulletGrant_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("red") << 1
                         << QStringList{"sound", "bullets 50 to 0", "message Pillar append resources.",
                                        "log3 add_bullets 1: 50  total:150"};
    QTest::newRow("blue") << 2
                          << QStringList{"sound", "bullets 50 to 1", "message Pillar append resources.",
                                         "log3 add_bullets 2: 50  total:150"};
    QTest::newRow("side 0 ignored") << 0 << QStringList{};
    QTest::newRow("side 3 ignored") << 3 << QStringList{};
}

void TestPeriphIsland::bulletGrant()
{
    QFETCH(int, side);
    QFETCH(QStringList, events);
    Rig rig;
    rig.rec.magazine[0].total_bullets = 100;
    rig.rec.magazine[1].total_bullets = 100;
    // A snapshot of the whole record, so that an ignored side is shown to change no field at all,
    // not just no total.
    const QByteArray before = rig.rec.toByteArray();
    Recorder rec(rig.m.get());
    // Drops the frames sent so far; the check at the end then sees only what the grant itself
    // would send.
    rig.takeSent();
    rig.m->appendBullets(50, side);
    QCOMPARE(rec.take(), events);
    if (events.isEmpty()) {
        QCOMPARE(rig.rec.toByteArray(), before);
    } else {
        QCOMPARE(int(rig.rec.magazine[side - 1].total_bullets), 150);
        QCOMPARE(int(rig.rec.magazine[side - 1].pushed_total), 150);
        QCOMPARE(int(rig.rec.magazine[2 - side].total_bullets), 100);
    }
    // Grants are carried by the next push, not sent at once.
    QVERIFY(rig.takeSent().isEmpty());
}

// 65500 + 100 = 65600, which is 65536 more than 64. The pushed total and the log show the wrapped
// value too.
void TestPeriphIsland::totalsWrapAt16Bits()
{
    Rig rig;
    rig.rec.magazine[1].total_bullets = 65500;
    Recorder rec(rig.m.get());
    rig.m->appendBullets(100, 2);
    QCOMPARE(int(rig.rec.magazine[1].total_bullets), 64);
    QCOMPARE(int(rig.rec.magazine[1].pushed_total), 64);
    QVERIFY(rec.take().contains("log3 add_bullets 2: 100  total:64"));
}

void TestPeriphIsland::openingGrantAndTimers()
{
    Rig rig;
    // Were the reset to come after the grant or not at all, the total would end at 0 or 1099
    // instead of 100.
    rig.rec.magazine[0].total_bullets = 999; // cleared by the reset first
    Recorder rec(rig.m.get());
    rig.m->startGame();
    // One sound and one message serve both sides, and both log lines come before both bullets
    // events, unlike two calls of appendBullets(), which would give the sound twice.
    QCOMPARE(rec.take(), (QStringList{"sound", "message Auto append resources.",
                                      "log3 add_bullets 1: 100  total:100",
                                      "log3 add_bullets 2: 100  total:100", "bullets 100 to 0",
                                      "bullets 100 to 1"}));
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 100);
    QCOMPARE(int(rig.rec.magazine[1].pushed_total), 100);
    QCOMPARE(redInvincibleOf(rig.rec.light_flags), uint8_t(1));
    QCOMPARE(blueInvincibleOf(rig.rec.light_flags), uint8_t(1));
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::MagazineStartTimer), 150000);
    // The repeating grant does not run yet; startMagazine() starts it, 150 s into the game.
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AutoAppendTimer), -1);
}

void TestPeriphIsland::automaticGrants()
{
    Rig rig;
    PeripheralConfig cfg;
    cfg.auto_append_count = 30;
    // The setting is in seconds, so the timer is expected at 45000 ms.
    cfg.auto_append_interval = 45;
    rig.m->setConfig(cfg);
    rig.m->startGame();
    // startMagazine() grants at once, and an automatic grant does nothing outside state 4. The
    // opening 100 plus 30 makes 130.
    rig.rec.game_state = 4;
    Recorder rec(rig.m.get());
    rig.m->startMagazine();
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::MagazineStartTimer), -1);
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AutoAppendTimer), 45000);
    QCOMPARE(rec.take(), (QStringList{"sound", "message Auto append resources.",
                                      "log3 add_bullets 1: 30  total:130",
                                      "log3 add_bullets 2: 30  total:130", "bullets 30 to 0",
                                      "bullets 30 to 1"}));
    // Outside the fight the automatic grant does nothing.
    rig.rec.game_state = 5;
    rig.m->onAutoAppendBullets();
    QVERIFY(rec.take().isEmpty());
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 130);
    // Stopping clears the totals as well as the timer.
    rig.m->stopAll();
    QCOMPARE(rig.seams().phaseTimerInterval(PeripheralManagerTestAccess::AutoAppendTimer), -1);
    QCOMPARE(int(rig.rec.magazine[0].total_bullets), 0);
}

// Flags 0 to 4 are red's robots, 5 to 9 blue's, and only the value 1 counts. A red robot gives 1,
// a blue one 2, both together 3. In the row with a red 3 and a blue 1, only blue counts, so the
// value is 2.
void TestPeriphIsland::arrowLight_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<int>("value");
    QTest::newRow("nobody") << QByteArray(10, '\0') << 0;
    QTest::newRow("red robot 1") << bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}) << 1;
    QTest::newRow("blue robot 5") << bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) << 2;
    QTest::newRow("both") << bytes({0, 0, 0, 0, 1, 1, 0, 0, 0, 0}) << 3;
    QTest::newRow("flag 3 is not on the island") << bytes({0, 0, 3, 0, 0, 0, 0, 1, 0, 0}) << 2;
    QTest::newRow("flag 2 neither") << bytes({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}) << 0;
}

void TestPeriphIsland::arrowLight()
{
    QFETCH(QByteArray, flags);
    QFETCH(int, value);
    Rig rig;
    // The low four bits start all set, so an update that only added bits without clearing the old
    // value would fail too.
    rig.rec.light_flags = 0x5F; // invincible marks must survive
    Recorder rec(rig.m.get());
    const auto *f = reinterpret_cast<const uint8_t *>(flags.constData());
    rig.m->updateArrowLight(f);
    rig.m->updateArrowLight(f); // emitted again even when unchanged
    QCOMPARE(int(arrowLightOf(rig.rec.light_flags)), value);
    QCOMPARE(int(rig.rec.light_flags & 0xF0), 0x50);
    QCOMPARE(rec.take(), (QStringList{QStringLiteral("arrow %1").arg(value), QStringLiteral("arrow %1").arg(value)}));
}

void TestPeriphIsland::arrowOverride()
{
    Rig rig;
    Recorder rec(rig.m.get());
    const uint8_t red[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t none[10] = {};
    // Only the low part of the argument is taken: 0x12 gives 2, and the 1 above it must not spill
    // into the other light flags.
    rig.m->setArrowLight(0x12);
    QCOMPARE(int(arrowLightOf(rig.rec.light_flags)), 2);
    QVERIFY(rig.m->arrowLightOverridden());
    // While the override holds, an update neither changes the value nor emits, so "arrow 2" stays
    // the only event.
    rig.m->updateArrowLight(red);
    QCOMPARE(int(arrowLightOf(rig.rec.light_flags)), 2);
    QCOMPARE(rec.take(), QStringList{"arrow 2"});
    // Lifting the override leaves the light as it is and emits nothing; the next update with flags
    // sets it.
    rig.m->clearArrowLightOverride();
    QCOMPARE(int(arrowLightOf(rig.rec.light_flags)), 2);
    QVERIFY(rec.take().isEmpty());
    rig.m->updateArrowLight(none);
    QCOMPARE(int(arrowLightOf(rig.rec.light_flags)), 0);
    // A null pointer is ignored: no event is added to the one from the update before it.
    rig.m->updateArrowLight(nullptr);
    QCOMPARE(rec.take(), QStringList{"arrow 0"});
}

void TestPeriphIsland::shortcutClosesOnTime_data()
{
    QTest::addColumn<int>("phase");
    // With ticks 100 ms apart, these are the tick itself, the first and last millisecond after it,
    // and two in between.
    for (int phase : {0, 1, 30, 70, 99})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms after a tick").arg(phase))) << phase;
}

void TestPeriphIsland::shortcutClosesOnTime()
{
    // A shortcut closes 20 s after the first report without both of its
    // cards, whatever the phase of the tick at which that report came: no
    // earlier, and at once then. A report with both cards in between starts
    // the time again.
    QFETCH(int, phase);
    Rig rig;
    rig.rec.game_state = 4;
    central(rig, {1, 2, 0, 2, 1, 0});
    rig.ticks(3);
    rig.advance(phase);
    // Call this moment t. Shortcut 0 lacks its card on pillar 1 and shortcut 1 its card on pillar
    // 3, so both close times start here.
    central(rig, {1, 0, 0, 0, 1, 0});
    rig.advance(7000);
    central(rig, {0, 0, 0, 2, 2, 0}); // shortcut 1 present again, 0 still absent
    const qint64 absent1 = rig.now() + 3333;
    rig.advance(3333);
    central(rig, {0, 0, 0, 0, 2, 0});
    // Undoes the two advances since t, so end0 is t + 20000. Shortcut 1 was whole again at t +
    // 7000 and lost its cards at t + 10333, so end1 is t + 30333. Had its time not started again,
    // it would close together with shortcut 0 and show up in the first check.
    const qint64 end0 = absent1 - 3333 - 7000 + PeripheralManager::SHORTCUT_CLOSE_MS;
    const qint64 end1 = absent1 + PeripheralManager::SHORTCUT_CLOSE_MS;
    Recorder rec(rig.m.get());
    rig.advance(end0 - 1 - rig.now());
    QVERIFY(rec.take().isEmpty());
    rig.advance(1);
    QCOMPARE(rec.take(), QStringList{"shortcut 0=0"});
    rig.advance(end1 - 1 - rig.now());
    QVERIFY(rec.take().isEmpty());
    QCOMPARE(int(rig.rec.shortcut_status[1]), 1);
    rig.advance(1);
    QCOMPARE(rec.take(), QStringList{"shortcut 1=0"});
}

// No widgets are used, so the variant without a GUI application is enough. The include after it is
// needed because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestPeriphIsland)
#include "test_periph_island.moc"
