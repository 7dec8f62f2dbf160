// The recording thread: calls made on the proxy in the main thread run in
// order in the worker's own thread; commits report back through
// _commitResult; a rollback discards a reset match's rows; rows not
// committed at exit are lost; a later opening finds what was committed.
#include "DatabaseManager.h"
#include "LogTypes.h"
#include "RecordsTestSupport.h"
#include "sqlWorker.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using namespace recordstest;

namespace {

const QString kName = QStringLiteral("Kovrants");
const QString kScript = QStringLiteral("DBTemplate/Kovrants.sql");

// Waits for the n-th commit result and returns it.
bool nthCommitResult(QSignalSpy &spy, int n)
{
    for (int i = 0; i < 200 && spy.count() < n; ++i)
        spy.wait(50);
    if (spy.count() < n) {
        QTest::qFail("no commit result", __FILE__, __LINE__);
        return false;
    }
    return spy.at(n - 1).at(0).toBool();
}

QStringList punishTimes(const WorkingDir &wd)
{
    QStringList times;
    for (const QVariantList &row : queryFile(wd.databaseFile(),
                                             QStringLiteral("SELECT game_time FROM punishment ORDER BY rowid")))
        times << row.value(0).toString();
    return times;
}

current_game_info_t game(int id)
{
    current_game_info_t g;
    g.game_id = id;
    g.stage = QStringLiteral("LocalTest");
    return g;
}

// A recording call made on the proxy and the one row it must leave in its
// table (game id 9 first).
struct ProxyCase {
    const char *table;
    std::function<void(sqlWorker &)> call;
    QVariantList expected;
};

const QVector<ProxyCase> &proxyCases()
{
    static const QVector<ProxyCase> cases = {
        {"hpchange",
         [](sqlWorker &r) {
             r.appendhpchange(4, 0x80, 2, 0, QStringLiteral("0:01,000"), QStringLiteral("Attacked"), 3,
                              QStringLiteral("-"), 120, 0.5f);
         },
         {9, 4, 12, QStringLiteral("0:01,000"), 0, QStringLiteral("-"), 120, QStringLiteral("Attacked"), 0.5}},
        {"gps",
         [](sqlWorker &r) {
             gps_data_t g;
             g.x = 1.25f;
             g.y = 2.5f;
             g.z = 0.125f;
             g.compass = 90.0f;
             r.append_gps(6, QStringLiteral("0:02,000"), g);
         },
         {9, 6, QStringLiteral("0:02,000"), 1.25, 2.5, 0.125, 90.0}},
        {"score",
         [](sqlWorker &r) { r.append_score(1, QStringLiteral("Red"), QStringLiteral("2026-01-01 00:00:00"), 300); },
         {9, 1, QStringLiteral("Red"), QStringLiteral("2026-01-01 00:00:00"), 300}},
        {"robot_info",
         [](sqlWorker &r) { r.append_robot_status(12, QStringLiteral("0:03,000"), 9000, 24.0f, 2.0f, 48.0f, 65); },
         {9, 12, QStringLiteral("0:03,000"), 9000, 24.0, 2.0, 48.0, 65}},
        {"weapon_fire",
         [](sqlWorker &r) {
             r.append_weapon_fire(2, 7, QStringLiteral("0:04,000"), QStringLiteral("Strike"), 16.5f, 5.0f);
         },
         {9, 7, QStringLiteral("0:04,000"), QStringLiteral("Strike"), 16.5, 5.0}},
        {"remainhp", [](sqlWorker &r) { r.append_remain_hp(0xFF, 4, 0, 1); }, {9, 4, 0, 1}},
        {"punishment", [](sqlWorker &r) { r.append_punish(QStringLiteral("0:05,000"), 1, 2); },
         {9, QStringLiteral("0:05,000"), 1, 2}},
        {"magazine", [](sqlWorker &r) { r.append_magazine(1, QStringLiteral("0:06,000"), 50); },
         {9, 1, QStringLiteral("0:06,000"), 50}},
        {"mainbuff", [](sqlWorker &r) { r.append_mainbuff(1, QStringLiteral("0:07,000"), 2, 9); },
         {9, 1, QStringLiteral("0:07,000"), 2, 9}},
        {"pillar", [](sqlWorker &r) { r.append_pillar(3, QStringLiteral("0:08,000"), 5); },
         {9, 3, QStringLiteral("0:08,000"), 5}},
        {"shortcut", [](sqlWorker &r) { r.append_shortcut(0, QStringLiteral("0:09,000"), 1); },
         {9, 0, QStringLiteral("0:09,000"), 1}},
        {"airport", [](sqlWorker &r) { r.append_airport(1, QStringLiteral("0:10,000"), 4); },
         {9, 1, QStringLiteral("0:10,000"), 4}},
        {"robot_data_statistics",
         [](sqlWorker &r) { r.append_robot_data_statistics(3, 8, 10, 1, 2, 4.5f, 1.5f, 3, 4, 5); },
         {9, 3, 8, 10, 1, 2, 4.5, 1.5, 3, 4, 5}},
        {"team_data_statistics",
         [](sqlWorker &r) {
             r.append_team_data_statistics(2, 100, 1, 2, 3, 25.0f, 4, 5, 6, 7, 8, 9, QStringLiteral("0:30"));
         },
         {9, 2, 100, 1, 2, 3, 25.0, 4, 5, 6, 7, 8, 9, QStringLiteral("0:30")}},
    };
    return cases;
}

} // namespace

class TestRecordingThread : public QObject
{
    Q_OBJECT

private slots:
    void init() { qputenv("SKIRMIX_APP_DIR", WorkingDir::scratchRoot().toLocal8Bit() + "/no-such-app-dir"); }

    // Each proxy call reaches the worker's writer of its own table, with its
    // arguments unchanged.
    void everyCallReachesItsTable_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < proxyCases().size(); ++i)
            QTest::newRow(proxyCases().at(i).table) << i;
    }
    void everyCallReachesItsTable()
    {
        QFETCH(int, index);
        const ProxyCase &c = proxyCases().at(index);
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.appendgame(game(9));
            c.call(recorder);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        const QString table = QString::fromLatin1(c.table);
        for (const QString &other : {QStringLiteral("hpchange"), QStringLiteral("gps"), QStringLiteral("score"),
                                     QStringLiteral("robot_info"), QStringLiteral("weapon_fire"),
                                     QStringLiteral("remainhp"), QStringLiteral("punishment"),
                                     QStringLiteral("magazine"), QStringLiteral("mainbuff"), QStringLiteral("pillar"),
                                     QStringLiteral("shortcut"), QStringLiteral("airport"),
                                     QStringLiteral("robot_data_statistics"),
                                     QStringLiteral("team_data_statistics")})
            QCOMPARE(countRows(wd.databaseFile(), other), other == table ? 1 : 0);
        const QList<QVariantList> rows = queryFile(wd.databaseFile(), QStringLiteral("SELECT * FROM ") + table);
        QString why;
        QVERIFY2(sameRow(rows.value(0), c.expected, &why), qPrintable(why));
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("game")), 1);
    }

    void callsRunInOrderInTheRecordingThread()
    {
        WorkingDir wd;
        OutputCapture out;
        const int calls = 2000;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < calls; ++i) {
                if (i % 2)
                    recorder.append_punish(QString::number(i), 1, 1);
                else
                    recorder.append_magazine(0, QString::number(i), i);
            }
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        QStringList expected;
        for (int i = 1; i < calls; i += 2)
            expected << QString::number(i);
        QCOMPARE(punishTimes(wd), expected);

        // The worker is built in the calling thread; the commit runs in another.
        const QString mainId = currentThreadIdText();
        const QStringList lines = out.plainLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("current thread of worker's construction:: ") + mainId);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("current thread of commit is ")));
        QVERIFY(lines.at(1) != QStringLiteral("current thread of commit is ") + mainId);
        QCOMPARE(lines.at(2), QStringLiteral("commit successfully!"));
    }

    // A whole match and the next: the countdown's request fails while the
    // opening's transaction is open, the game-over commit succeeds, and the
    // next countdown begins a new transaction.
    void matchAfterMatch()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            QSignalSpy alerts(&recorder, &sqlWorker::appendServerLog);
            for (int match = 1; match <= 2; ++match) {
                recorder.openTransaction();
                recorder.appendgame(game(100 + match));
                gps_data_t p;
                p.x = 1.5f;
                recorder.append_gps(1, QStringLiteral("0:00,020"), p);
                recorder.append_robot_status(1, QStringLiteral("0:00,020"), 1500, 24.0f, 1.0f, 24.0f, 70);
                recorder.append_robot_data_statistics(1, 1, 1500, 0, 0, 0.0f, 0.0f, 0, 0, 0);
                recorder.append_team_data_statistics(1, 1500, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, QString());
                recorder.append_remain_hp(0x80, 1, 0xFFFF, 0);
                recorder.append_score(3, QStringLiteral("Draw"), QStringLiteral("2026-12-17 03:00:00"), 420);
                recorder.commit();
                QVERIFY(nthCommitResult(results, match));
            }
            QCOMPARE(alerts.count(), 0);
        }
        const QList<QVariantList> rows = queryFile(wd.databaseFile(),
                                                   QStringLiteral("SELECT game_id, count(*) FROM robot_info GROUP BY game_id ORDER BY game_id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value(0).toInt(), 101);
        QCOMPARE(rows.at(1).value(0).toInt(), 102);
        QCOMPARE(out.plainLines().filter(QStringLiteral("commit successfully!")).size(), 2);
    }

    void commitWithoutTransactionFails()
    {
        WorkingDir wd;
        OutputCapture out;
        sqlWorker recorder(kName, kScript);
        QSignalSpy results(&recorder, &sqlWorker::_commitResult);
        recorder.commit();
        QVERIFY(nthCommitResult(results, 1));
        recorder.commit();
        QVERIFY(!nthCommitResult(results, 2));
        QCOMPARE(out.plainLines().last(), QStringLiteral("commit failed!"));
    }

    // Reset during a match: the rows so far are rolled back, and only the
    // next match's rows are committed at its game over.
    void rollbackDiscardsTheResetMatch()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("aborted 1"), 1, 1);
            recorder.append_punish(QStringLiteral("aborted 2"), 1, 1);
            recorder.rollback();
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("played"), 2, 2);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        QCOMPARE(punishTimes(wd), QStringList{QStringLiteral("played")});
    }

    // Without the rollback a reset match's rows ride along with the next
    // match's commit (the transaction request simply fails).
    void resetWithoutRollbackKeepsBothMatches()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("first"), 1, 1);
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("second"), 1, 1);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        QCOMPARE(punishTimes(wd), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void rowsNotCommittedAtExitAreLost()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.append_punish(QStringLiteral("kept"), 1, 1);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("lost"), 1, 1);
        }
        QCOMPARE(punishTimes(wd), QStringList{QStringLiteral("kept")});
    }

    // Closing the program right after game over: every call made before the
    // recorder goes, the commit included, still runs before the thread ends,
    // so a committed match is never lost to a quick exit.
    void exitRightAfterCommitKeepsTheMatch()
    {
        WorkingDir wd;
        OutputCapture out;
        const int rows = 5000;
        {
            sqlWorker recorder(kName, kScript);
            recorder.openTransaction();
            for (int i = 0; i < rows; ++i)
                recorder.append_punish(QString::number(i), 1, 1);
            recorder.commit();
            // The next match's rows, never committed, are still lost.
            recorder.openTransaction();
            recorder.append_punish(QStringLiteral("next match"), 1, 1);
        }
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), rows);
        QCOMPARE(out.plainLines().filter(QStringLiteral("commit successfully!")).size(), 1);
    }

    // Start-up's connection hands over to the recording thread, and a new
    // recorder finds the rows an earlier one committed.
    void startupHandoverAndReopening()
    {
        WorkingDir wd;
        OutputCapture out;
        auto startup = std::make_unique<DatabaseManager>(kName, kScript);
        QVERIFY(startup->isOpen());
        {
            sqlWorker recorder(kName, kScript);
            // Closed by the main thread before the recording thread opened its own.
            QVERIFY(!startup->isOpen());
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.append_punish(QStringLiteral("one"), 1, 1);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.append_punish(QStringLiteral("two"), 1, 1);
            recorder.commit();
            QVERIFY(nthCommitResult(results, 1));
        }
        startup.reset();
        QCOMPARE(punishTimes(wd), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(out.console().count(QStringLiteral("Create DB [ Kovrants ]success!")), 3);
    }

    // Rows that failed are not hidden behind a successful commit: one alert
    // line counts them, before the commit result, which reports the failure.
    void failedRowsRaiseOneAlertAtCommit()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString script = wd.filePath(QStringLiteral("partial.sql"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("CREATE TABLE punishment (game_id INTEGER, game_time TEXT, punish_type INTEGER, team_id INTEGER);");
        }
        sqlWorker recorder(kName, script);
        QStringList events;
        connect(&recorder, &sqlWorker::appendServerLog, this, [&](const QString &text, int type) {
            events << QStringLiteral("log %1: %2").arg(type).arg(text);
        });
        connect(&recorder, &sqlWorker::_commitResult, this,
                [&](bool ok) { events << QStringLiteral("commit %1").arg(ok); });

        gps_data_t p;
        recorder.append_gps(1, QStringLiteral("0:01,000"), p);
        recorder.append_punish(QStringLiteral("stored"), 1, 1);
        recorder.append_gps(2, QStringLiteral("0:01,000"), p);
        recorder.append_remain_hp(0x80, 1, 100, 1);
        recorder.commit();
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events.at(1), QStringLiteral("commit 0"));
        QCOMPARE(events.at(0), QStringLiteral("log %1: 3 rows of this match could not be stored in the database")
                                   .arg(LOG_TYPE_ALERT));

        // The next match starts counting afresh.
        recorder.openTransaction();
        recorder.append_punish(QStringLiteral("clean"), 1, 1);
        recorder.commit();
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events.at(2), QStringLiteral("commit 1"));
        QCOMPARE(punishTimes(wd), (QStringList{QStringLiteral("stored"), QStringLiteral("clean")}));
    }

    void databaseThatCannotOpenFailsEveryCommit()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            QFile f(wd.filePath(QStringLiteral("databases")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        sqlWorker recorder(kName, kScript);
        QSignalSpy results(&recorder, &sqlWorker::_commitResult);
        QSignalSpy alerts(&recorder, &sqlWorker::appendServerLog);
        recorder.openTransaction();
        recorder.append_punish(QStringLiteral("x"), 1, 1);
        recorder.commit();
        QVERIFY(!nthCommitResult(results, 1));
        QCOMPARE(alerts.count(), 1);
        QVERIFY(out.console().contains(QStringLiteral("Create DB Error:")));
    }
};

QTEST_GUILESS_MAIN(TestRecordingThread)
#include "test_recording_thread.moc"
