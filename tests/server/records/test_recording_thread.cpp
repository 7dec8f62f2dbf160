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

} // namespace

class TestRecordingThread : public QObject
{
    Q_OBJECT

private slots:
    void init() { qputenv("SKIRMIX_APP_DIR", WorkingDir::scratchRoot().toLocal8Bit() + "/no-such-app-dir"); }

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
    // line counts them, before the commit result.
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
        QCOMPARE(events.at(1), QStringLiteral("commit 1"));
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
