// The robot command queue, stepped through scripted exchanges: commands
// queued by the server and the acknowledgements of the unit's status
// reports, with what goes out on the radio and what is given up.
#include "RobotCommandQueue.h"

#include <QtTest>

namespace {

// One slot's exchange. Script steps:
//   "send C"   queue a command with code C (value 1)
//   "ack A"    a status report acknowledging A
//   "resync"   the owner asks for a resynchronisation
// Every step adds the events it caused: "sent C@S" (out now), "held C@S"
// (waits in the queue), "resend C@S", "sync", "resync", "ignored",
// "dropped C@S".
struct Exchange {
    // The queue counts in these arrays, which is why exchange() can preset them and read them back
    // after the script. They are declared before the queue, so they are zeroed before it is built
    // and outlive it.
    RobotCommandQueue::Counters next{};
    RobotCommandQueue::Counters echoed{};
    RobotCommandQueue::Counters resync{};
    RobotCommandQueue queue{next, echoed, resync};
    static constexpr int SLOT = 3;

    QStringList run(const QStringList &script)
    {
        QStringList events;
        for (const QString &step : script) {
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("send")) {
                robot_command_t c;
                c.code = uint16_t(w[1].toInt());
                c.value = 1;
                c.seq = 77; // the queue numbers it
                const RobotCommandQueue::Queued q = queue.enqueue(SLOT, c);
                events << QStringLiteral("%1 %2@%3")
                              .arg(q.sendNow ? QStringLiteral("sent") : QStringLiteral("held"))
                              .arg(q.command.code)
                              .arg(q.command.seq);
            } else if (w[0] == QLatin1String("ack")) {
                const RobotCommandQueue::Reply r = queue.acknowledge(SLOT, uint16_t(w[1].toInt()));
                // Dropped commands are listed before the action, so one restart report with two
                // commands waiting reads "dropped 2@5", "dropped 3@6", "sync 0/1/0", in that
                // order.
                for (const robot_command_t &d : r.dropped)
                    events << QStringLiteral("dropped %1@%2").arg(d.code).arg(d.seq);
                switch (r.action) {
                case RobotCommandQueue::Reply::Ignored:
                    events << QStringLiteral("ignored");
                    break;
                case RobotCommandQueue::Reply::Sync:
                    events << QStringLiteral("sync %1/%2/%3").arg(r.command.code).arg(r.command.value).arg(r.command.seq);
                    break;
                case RobotCommandQueue::Reply::Resend:
                    events << QStringLiteral("resend %1@%2").arg(r.command.code).arg(r.command.seq);
                    break;
                case RobotCommandQueue::Reply::None:
                    // A plain confirmation has no action and asks for nothing, so it adds no
                    // event; the rows show it only through the final counters.
                    if (r.resyncRequested)
                        events << QStringLiteral("resync");
                    break;
                }
            } else if (w[0] == QLatin1String("resync")) {
                queue.requestResync(SLOT);
            } else {
                // A mistyped step aborts the run, so it cannot pass as a step that caused nothing.
                qFatal("unknown step %s", qPrintable(step));
            }
        }
        return events;
    }
};

// sends(3, 20) gives "send 20", "send 21", "send 22". The codes differ so that the events show
// which command got which number.
QStringList sends(int n, int firstCode)
{
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << QStringLiteral("send %1").arg(firstCode + i);
    return s;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot's _data
// partner first to fill its rows. The class sits in a .cpp file, so the .moc include at the end is
// needed.
class TestCommandQueue : public QObject {
    Q_OBJECT
private slots:
    void exchange_data();
    void exchange();
    void followingStaysOnTheRing_data();
    void followingStaysOnTheRing();
    void slotsAreIndependentAndOutsideSlotsAreSentUnqueued();
};

// In these rows an acknowledgement names the number the unit wants next: with next at 7, "ack 6"
// brings command 6 again, while "ack 7" means that nothing is outstanding.
void TestCommandQueue::exchange_data()
{
    QTest::addColumn<int>("start");   // next = echoed = start before the script
    QTest::addColumn<bool>("resyncFirst");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("echoed");

    QTest::newRow("a unit that just started is synchronised")
        << 0 << false << QStringList{"ack 0"} << QStringList{"sync 0/1/0"} << 1 << 0;
    // Command 5 leaves at once because next equals echoed; command 6 finds 5 unconfirmed and
    // waits. "ack 5" after "ack 6" steps back a number and still gets the command it asks for.
    QTest::newRow("caught up: sent at once, the next waits for the report")
        << 5 << false << QStringList{"send 2", "send 3", "ack 6", "ack 5", "ack 7"}
        << QStringList{"sent 2@5", "held 3@6", "resend 3@6", "resend 2@5"} << 7 << 7;
    // After the numbers 249, 250 and 1, next is 2, so "ack 2" ends the exchange without an event.
    QTest::newRow("commands across the wrap 249, 250, 1 are resent")
        << 249 << false << QStringList{"send 2", "send 3", "send 4", "ack 249", "ack 250", "ack 1", "ack 2"}
        << QStringList{"sent 2@249", "held 3@250", "held 4@1", "resend 2@249", "resend 3@250", "resend 4@1"}
        << 2 << 2;
    QTest::newRow("250 is followed by 1")
        << 250 << false << QStringList{"send 2", "send 3"} << QStringList{"sent 2@250", "held 3@1"} << 2 << 250;
    // An ignored report leaves echoed at 5 and causes no resend, although command 5 is still
    // unconfirmed.
    QTest::newRow("an acknowledgement above 250 is ignored")
        << 5 << false << QStringList{"send 2", "ack 255", "ack 251"} << QStringList{"sent 2@5", "ignored", "ignored"}
        << 6 << 5;
    // Ten commands take the numbers 5 to 14 and next is 15; 15 - 5 = 10 is the largest distance
    // answered by a resend.
    QTest::newRow("distance 10 is still resent")
        << 5 << false << (sends(10, 20) << "ack 5")
        << (QStringList{"sent 20@5"} << [] {
               QStringList held;
               for (int i = 1; i < 10; ++i)
                   held << QStringLiteral("held %1@%2").arg(20 + i).arg(5 + i);
               return held;
           }() << "resend 20@5")
        << 15 << 5;
    // Eleven commands take 5 to 15, so next is 16 and "ack 5" is 11 behind. The first "ack 14" is
    // then adopted as next, which drops 14 and 15; without the pending request its distance of 2
    // would only bring a resend. The second one finds nothing outstanding, and "send 40" takes
    // number 14 at once.
    QTest::newRow("distance 11 resynchronises and the adopted number drops the rest, each logged")
        << 5 << false << (sends(11, 20) << "ack 5" << "ack 14" << "ack 14" << "send 40")
        << (QStringList{"sent 20@5"} << [] {
               QStringList held;
               for (int i = 1; i < 11; ++i)
                   held << QStringLiteral("held %1@%2").arg(20 + i).arg(5 + i);
               return held;
           }() << "resync" << "dropped 29@14" << "dropped 30@15" << "sent 40@14")
        << 15 << 14;
    // The first report only raises the request; the second sets both counters to 7. No command was
    // waiting, so none is dropped.
    QTest::newRow("an acknowledgement ahead of the server resynchronises")
        << 5 << false << QStringList{"ack 7", "ack 7"} << QStringList{"resync"} << 7 << 7;
    // After "ack 0" next is 1, because the synchronising command itself uses number 0; "ack 1"
    // then confirms it.
    QTest::newRow("a restart gives up every unconfirmed command")
        << 5 << false << QStringList{"send 2", "send 3", "ack 0", "ack 1"}
        << QStringList{"sent 2@5", "held 3@6", "dropped 2@5", "dropped 3@6", "sync 0/1/0"} << 1 << 1;
    // The synchronisation goes out again for the second report of 0, and echoed stays 0 because
    // the unit has not yet asked for 1.
    QTest::newRow("a repeated restart report drops nothing twice")
        << 5 << false << QStringList{"send 2", "ack 0", "ack 0"}
        << QStringList{"sent 2@5", "dropped 2@5", "sync 0/1/0", "sync 0/1/0"} << 1 << 0;
    // With the request already pending, 9 is adopted instead of being judged by its distance.
    // Commands 0 and 1 are given up, and "send 5" takes number 9.
    QTest::newRow("commands before the first report, then the report of a running unit")
        << 0 << true << QStringList{"send 3", "send 4", "ack 9", "send 5"}
        << QStringList{"sent 3@0", "held 4@1", "dropped 3@0", "dropped 4@1", "sent 5@9"} << 10 << 9;
    // Next falls back from 24 to 22. Numbers 20 and 21 lie before the adopted one and count as
    // taken, so they are not listed as dropped.
    QTest::newRow("a resynchronisation to a number inside the unconfirmed run keeps the earlier ones")
        << 20 << false << QStringList{"send 1", "send 2", "send 3", "send 4", "resync", "ack 22"}
        << QStringList{"sent 1@20", "held 2@21", "held 3@22", "held 4@23", "dropped 3@22", "dropped 4@23"} << 22
        << 22;
}

void TestCommandQueue::exchange()
{
    QFETCH(int, start);
    QFETCH(bool, resyncFirst);
    QFETCH(QStringList, script);
    QFETCH(QStringList, events);
    QFETCH(int, next);
    QFETCH(int, echoed);

    Exchange x;
    // Equal counters mean that the unit is caught up, so the first command of a script is sent at
    // once.
    x.next[Exchange::SLOT] = uint8_t(start);
    x.echoed[Exchange::SLOT] = uint8_t(start);
    if (resyncFirst)
        x.queue.requestResync(Exchange::SLOT);
    QCOMPARE(x.run(script), events);
    QCOMPARE(int(x.next[Exchange::SLOT]), next);
    QCOMPARE(int(x.echoed[Exchange::SLOT]), echoed);
}

void TestCommandQueue::followingStaysOnTheRing_data()
{
    QTest::addColumn<int>("seq");
    QTest::addColumn<int>("following");
    // Both 0 and 250 lead to 1, so a running count never comes back to 0, the number a restarted
    // unit reports.
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("249") << 249 << 250;
    QTest::newRow("250") << 250 << 1;
    QTest::newRow("254 (off the ring)") << 254 << 1;
}

void TestCommandQueue::followingStaysOnTheRing()
{
    QFETCH(int, seq);
    QFETCH(int, following);
    QCOMPARE(int(RobotCommandQueue::following(uint8_t(seq))), following);
}

void TestCommandQueue::slotsAreIndependentAndOutsideSlotsAreSentUnqueued()
{
    RobotCommandQueue::Counters next{}, echoed{}, resync{};
    RobotCommandQueue q(next, echoed, resync);
    robot_command_t c;
    c.code = ROBOT_OP_KILL;
    c.seq = 9;
    // The first command finds both counters of slot 10 at 0 and goes out; the second finds number
    // 0 unconfirmed and is held.
    QVERIFY(q.enqueue(10, c).sendNow);
    QVERIFY(!q.enqueue(10, c).sendNow);
    QVERIFY(q.enqueue(11, c).sendNow); // the blue base's counters are its own
    QCOMPARE(int(next[10]), 2);
    QCOMPARE(int(next[11]), 1);
    // Slot 12 is past the last one: the command keeps its own number 9 instead of getting one from
    // a counter.
    const RobotCommandQueue::Queued outside = q.enqueue(12, c);
    QVERIFY(outside.sendNow);
    QCOMPARE(int(outside.command.seq), 9);
    QCOMPARE(int(q.acknowledge(-1, 3).action), int(RobotCommandQueue::Reply::Ignored));
    q.clearCounters();
    QCOMPARE(int(next[10]), 0);
    // Number 1 was given to the second command of slot 10; it can still be read although next is
    // back at 0.
    QCOMPARE(int(q.entry(10, 1).code), int(ROBOT_OP_KILL)); // the table is never cleared
}

QTEST_APPLESS_MAIN(TestCommandQueue)
#include "test_command_queue.moc"
