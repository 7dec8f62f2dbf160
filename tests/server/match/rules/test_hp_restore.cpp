// The reconnect restore of HP, stepped through outages: which silence
// restores, the arithmetic of the HP set again, its confirmation by a later
// report, the resend while reports stay higher, and an HP that must not be
// restored because it was not remembered in this match.
#include "HpRestore.h"

#include <QtTest>

namespace {

struct Unit {
    std::array<uint32_t, SLOT_COUNT> remembered{};
    std::array<uint8_t, SLOT_COUNT> pending{};
    HpRestore restore{remembered, pending};
    static constexpr int SLOT = 2;

    // Steps:
    //   "report"            an accepted report in this match
    //   "offline H"         marked offline with HP H
    //   "clear"             the match data are cleared
    //   "back S H [M]"      a report with HP H after S silent seconds (maximum M, 1500)
    //   "report H [M]"      a report with HP H without silence
    // The result of each "back"/"report H" step: "set N", "resend N",
    // "confirmed loss L", "long", or "-" when nothing happens, joined by ",".
    QStringList run(const QStringList &script)
    {
        QStringList out;
        for (const QString &text : script) {
            const QStringList w = text.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("report") && w.size() == 1) {
                restore.noteReport(SLOT);
            } else if (w[0] == QLatin1String("offline")) {
                restore.remember(SLOT, uint16_t(w[1].toUInt()));
            } else if (w[0] == QLatin1String("clear")) {
                remembered.fill(0); // the owner's part of the clearing
                pending.fill(0);
                restore.clearMatch();
            } else {
                const bool back = w[0] == QLatin1String("back");
                const uint32_t silent = back ? w[1].toUInt() : 0;
                const int at = back ? 2 : 1;
                const uint16_t hp = uint16_t(w[at].toUInt());
                const int max = w.size() > at + 1 ? w[at + 1].toInt() : 1500;
                restore.noteReport(SLOT);
                const HpRestore::Step s = restore.onReport(SLOT, silent, hp, max);
                QStringList r;
                if (s.restore)
                    r << QStringLiteral("set %1").arg(s.newHp);
                if (s.longSilence)
                    r << QStringLiteral("long");
                if (s.confirmed)
                    r << QStringLiteral("confirmed loss %1").arg(s.loss);
                if (s.resend)
                    r << QStringLiteral("resend %1").arg(s.newHp);
                out << (r.isEmpty() ? QStringLiteral("-") : r.join(QLatin1Char(',')));
            }
        }
        return out;
    }
};

} // namespace

class TestHpRestore : public QObject {
    Q_OBJECT
private slots:
    void outages_data();
    void outages();
    void silenceWindows_data();
    void silenceWindows();
    void silenceOnTheClock_data();
    void silenceOnTheClock();
    void aNewClockKeepsTheSilence();
    void restoredHp_data();
    void restoredHp();
};

void TestHpRestore::outages_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("results");

    QTest::newRow("back after 12 s at full HP: set to the remembered HP, confirmed by the next report")
        << QStringList{"report", "offline 800", "back 12 1500", "report 800"}
        << QStringList{"set 800", "confirmed loss 0"};
    QTest::newRow("damage taken while away is kept: 100 lost, set to 700")
        << QStringList{"report", "offline 800", "back 12 1400", "report 650"}
        << QStringList{"set 700", "confirmed loss 150"};
    QTest::newRow("the set is resent while the reports stay higher")
        << QStringList{"report", "offline 800", "back 11 1500", "report 1500", "report 1450", "report 700"}
        << QStringList{"set 800", "resend 800", "resend 750", "confirmed loss 100"};
    QTest::newRow("silent exactly 15 s still restores")
        << QStringList{"report", "offline 900", "back 15 1500", "report 900"}
        << QStringList{"set 900", "confirmed loss 0"};
    QTest::newRow("silent 10 s: nothing")
        << QStringList{"report", "offline 900", "back 10 1500"} << QStringList{"-"};
    QTest::newRow("silent 16 s: the long outage, no set")
        << QStringList{"report", "offline 900", "back 16 0"} << QStringList{"long"};
    QTest::newRow("more lost than remembered: set to 0")
        << QStringList{"report", "offline 300", "back 12 1000", "report 0"}
        << QStringList{"set 0", "confirmed loss 300"};
    QTest::newRow("a base of 10000 remembered at 6000")
        << QStringList{"report", "offline 6000", "back 14 10000 10000"} << QStringList{"set 6000"};
    QTest::newRow("the remembered value is cleared with the match data: no set, so no kill")
        << QStringList{"report", "offline 800", "clear", "back 12 1500"} << QStringList{"-"};
    QTest::newRow("a unit that did not report in this match remembers nothing")
        << QStringList{"offline 800", "back 12 1500"} << QStringList{"-"};
    QTest::newRow("the offline mark is not an HP")
        << QStringList{"report", "offline 700", "offline 65535", "back 12 1500", "report 700"}
        << QStringList{"set 700", "confirmed loss 0"};
    QTest::newRow("a second outage restores from the newly remembered HP")
        << QStringList{"report", "offline 500", "back 12 1500", "report 400", "offline 300", "back 13 1500",
                       "report 300"}
        << QStringList{"set 500", "confirmed loss 100", "set 300", "confirmed loss 0"};
    QTest::newRow("a unit above its configured maximum: the loss never goes negative")
        << QStringList{"report", "offline 500", "back 12 1500 1000", "report 900 1000"}
        << QStringList{"set 1000", "confirmed loss 0"};
}

void TestHpRestore::outages()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, results);
    Unit u;
    QCOMPARE(u.run(script), results);
}

void TestHpRestore::silenceWindows_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<int>("window");
    QTest::newRow("0") << 0u << int(HpRestore::Silence::Short);
    QTest::newRow("10") << 10u << int(HpRestore::Silence::Short);
    QTest::newRow("11") << 11u << int(HpRestore::Silence::Restore);
    QTest::newRow("15") << 15u << int(HpRestore::Silence::Restore);
    QTest::newRow("16") << 16u << int(HpRestore::Silence::Long);
    QTest::newRow("huge") << 4000000000u << int(HpRestore::Silence::Long);
}

void TestHpRestore::silenceWindows()
{
    QFETCH(uint, seconds);
    QFETCH(int, window);
    QCOMPARE(int(HpRestore::silenceOf(seconds)), window);
}

void TestHpRestore::silenceOnTheClock_data()
{
    // The window of a returning report by the time since the unit was last
    // heard, at any phase of the second: a window begins no earlier than its
    // whole seconds. "start-up" units count as silent for 5 s at the start.
    QTest::addColumn<bool>("startUp");
    QTest::addColumn<qint64>("silentMs");
    QTest::addColumn<int>("window");
    for (bool startUp : {false, true}) {
        const qint64 base = startUp ? 5000 : 0;
        const char *tag = startUp ? "start-up, " : "";
        const struct {
            qint64 ms;
            HpRestore::Silence window;
        } rows[] = {{0, HpRestore::Silence::Short},        {999, HpRestore::Silence::Short},
                    {10999, HpRestore::Silence::Short},    {11000, HpRestore::Silence::Restore},
                    {11001, HpRestore::Silence::Restore},  {15999, HpRestore::Silence::Restore},
                    {16000, HpRestore::Silence::Long},     {16730, HpRestore::Silence::Long}};
        for (const auto &r : rows) {
            if (r.ms < base)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1%2 ms").arg(QLatin1String(tag)).arg(r.ms)))
                << startUp << r.ms - base << int(r.window);
        }
    }
}

void TestHpRestore::silenceOnTheClock()
{
    QFETCH(bool, startUp);
    QFETCH(qint64, silentMs);
    QFETCH(int, window);
    for (qint64 phase : {0, 1, 370, 999}) {
        Unit u;
        qint64 now = 5000000 + phase;
        u.restore.setClock([&now] { return now; });
        if (startUp)
            u.restore.setSilent(Unit::SLOT, 5);
        else
            u.restore.heard(Unit::SLOT);
        now += silentMs;
        QCOMPARE(int(HpRestore::silenceOf(u.restore.silentSeconds(Unit::SLOT))), window);
    }
}

void TestHpRestore::aNewClockKeepsTheSilence()
{
    // A test puts a running window on its own clock: the silence each unit
    // had so far carries over, whatever the new clock reads.
    Unit u;
    qint64 first = 1000;
    u.restore.setClock([&first] { return first; });
    u.restore.heard(Unit::SLOT);
    first += 12400;
    qint64 second = 9000000;
    u.restore.setClock([&second] { return second; });
    QCOMPARE(u.restore.silentSeconds(Unit::SLOT), 12u);
    second += 3600;
    QCOMPARE(u.restore.silentSeconds(Unit::SLOT), 16u);
}

void TestHpRestore::restoredHp_data()
{
    QTest::addColumn<uint>("remembered");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("hp");
    QTest::newRow("full HP back") << 800u << 1500 << 1500 << 800;
    QTest::newRow("negative gives 0") << 300u << 1500 << 1000 << 0;
    QTest::newRow("a maximum of 0 counts as 1") << 300u << 0 << 1 << 300;
    // 0xFFFF is the offline mark: the largest HP set again is one below it.
    QTest::newRow("above the maximum saturates below the offline mark") << 65535u << 1 << 65535 << 65534;
    QTest::newRow("one below the offline mark stays") << 65534u << 1500 << 1500 << 65534;
}

void TestHpRestore::restoredHp()
{
    QFETCH(uint, remembered);
    QFETCH(int, max);
    QFETCH(int, reported);
    QFETCH(int, hp);
    QCOMPARE(int(HpRestore::restoredHp(remembered, max, uint16_t(reported))), hp);
}

QTEST_APPLESS_MAIN(TestHpRestore)
#include "test_hp_restore.moc"
