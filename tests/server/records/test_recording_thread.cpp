// The recording thread: calls made on the proxy in the main thread run in
// order in the worker's own thread; commits report back through
// _commitResult; a rollback discards a reset match's rows; rows not
// committed at exit are lost; a later opening finds what was committed.
#include "DatabaseManager.h"
#include "LogTypes.h"
#include "RecordsTestSupport.h"
#include "RowCases.h"
#include "sqlWorker.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace recordstest;

namespace {

const QString kName = QStringLiteral("Kovrants");
const QString kScript = QStringLiteral("DBTemplate/Kovrants.sql");
// How long a test waits for the recording thread to report, however loaded
// the machine.
constexpr int kWait = 20000;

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

    // Each proxy call reaches the worker's writer of its own table, with its
    // arguments unchanged.
    void everyCallReachesItsTable_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < rowCases().size(); ++i)
            QTest::newRow(rowCases().at(i).name) << i;
    }
    void everyCallReachesItsTable()
    {
        QFETCH(int, index);
        const RowCase &c = rowCases().at(index);
        WorkingDir wd;
        OutputCapture out;
        {
            sqlWorker recorder(kName, kScript);
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recorder.appendgame(game(9));
            c.send(recorder);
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
        QVariantList expected = c.expected;
        expected.prepend(9);
        QString why;
        QVERIFY2(sameRow(rows.value(0), expected, &why), qPrintable(why));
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
        writeScript(script, "CREATE TABLE punishment (game_id INTEGER, game_time TEXT, punish_type INTEGER, "
                            "team_id INTEGER);");
        sqlWorker recorder(kName, script);
        recordEvents(recorder);

        gps_data_t p;
        recorder.append_gps(1, QStringLiteral("0:01,000"), p);
        recorder.append_punish(QStringLiteral("stored"), 1, 1);
        recorder.append_gps(2, QStringLiteral("0:01,000"), p);
        recorder.append_remain_hp(0x80, 1, 100, 1);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 2, kWait);
        QCOMPARE(m_events, (QStringList{alert("3 rows of this match could not be stored in the database"),
                                        QStringLiteral("commit 0")}));

        // The next match starts counting afresh.
        recorder.openTransaction();
        recorder.append_punish(QStringLiteral("clean"), 1, 1);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 3, kWait);
        QCOMPARE(m_events.at(2), QStringLiteral("commit 1"));
        QCOMPARE(punishTimes(wd), (QStringList{QStringLiteral("stored"), QStringLiteral("clean")}));
    }

    // A database that refuses the commit (here a deferred foreign key that
    // the match's rows break): the driver's reason on the console, an alert
    // that the match's rows are lost, and the next match is recorded in a
    // transaction of its own. Failed rows are counted per match, whatever
    // became of the commit, and rows that fail between two matches are
    // reported when the next match begins.
    void failedCommitsAndFailedRowsAreReportedPerMatch()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString script = wd.filePath(QStringLiteral("refusing.sql"));
        writeScript(script,
                    "PRAGMA foreign_keys = ON;\n"
                    "CREATE TABLE known_games (id INTEGER PRIMARY KEY);\n"
                    "CREATE TABLE punishment (game_id INTEGER REFERENCES known_games(id) DEFERRABLE INITIALLY "
                    "DEFERRED, game_time TEXT, punish_type INTEGER, team_id INTEGER);\n"
                    "CREATE TABLE magazine (game_id INTEGER, magazine_id INTEGER, time TEXT, bullets INTEGER);\n");
        sqlWorker recorder(kName, script);
        recordEvents(recorder);
        gps_data_t p;

        // Match 1: two rows fail at once, one breaks the key at the commit.
        recorder.openTransaction();
        recorder.append_magazine(0, QStringLiteral("match 1"), 1);
        recorder.append_gps(1, QStringLiteral("0:01,000"), p);
        recorder.append_gps(2, QStringLiteral("0:01,000"), p);
        recorder.append_punish(QStringLiteral("unknown game"), 1, 1);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 3, kWait);
        QCOMPARE(m_events.at(0).left(55), alert("The rows of this match were lost: the database refused").left(55));
        QVERIFY2(m_events.at(0).contains(QStringLiteral("FOREIGN KEY constraint failed")), qPrintable(m_events.at(0)));
        QCOMPARE(m_events.at(1), alert("2 rows of this match could not be stored in the database"));
        QCOMPARE(m_events.at(2), QStringLiteral("commit 0"));
        QVERIFY2(out.console().contains(QRegularExpression(
                     QStringLiteral("\\[DB +@[^\\]]*\\] Commit failed: .*FOREIGN KEY constraint failed"))),
                 qPrintable(out.console()));

        // Match 2: one failed row, counted alone; its own transaction
        // commits, and the match is reported as not wholly stored.
        recorder.openTransaction();
        recorder.append_magazine(0, QStringLiteral("match 2"), 2);
        recorder.append_gps(3, QStringLiteral("0:02,000"), p);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 5, kWait);
        QCOMPARE(m_events.mid(3), (QStringList{alert("1 rows of this match could not be stored in the database"),
                                               QStringLiteral("commit 0")}));

        // Between matches: rows fail outside any transaction; the next
        // countdown reports them, and a clean match then raises nothing.
        for (int i = 0; i < 4; ++i)
            recorder.append_gps(4, QStringLiteral("0:03,000"), p);
        recorder.openTransaction();
        recorder.append_magazine(0, QStringLiteral("match 3"), 3);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 7, kWait);
        QCOMPARE(m_events.mid(5),
                 (QStringList{alert("4 rows written between matches could not be stored in the database"),
                              QStringLiteral("commit 1")}));

        QStringList magazines;
        for (const QVariantList &row :
             queryFile(wd.databaseFile(), QStringLiteral("SELECT time FROM magazine ORDER BY rowid")))
            magazines << row.value(0).toString();
        QCOMPARE(magazines, (QStringList{QStringLiteral("match 2"), QStringLiteral("match 3")}));
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 0);
    }

    // A database that cannot be opened, or opens but cannot be written, is
    // reported as the recording thread starts, before any match; its rows
    // then fail quietly and are counted at each commit.
    void databaseThatCannotBeWrittenIsReportedAtOpening_data()
    {
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("a file where the directory should be") << false;
        QTest::newRow("a database file SQLite opens read-only") << true;
    }
    void databaseThatCannotBeWrittenIsReportedAtOpening()
    {
        QFETCH(bool, readOnlyFile);
        WorkingDir wd;
        if (readOnlyFile) {
            makeReadOnlyDatabase(wd.databaseFile());
        } else {
            QFile f(wd.filePath(QStringLiteral("databases")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        OutputCapture out;
        sqlWorker recorder(kName, kScript);
        recordEvents(recorder);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 1, kWait);
        QVERIFY2(m_events.at(0).startsWith(
                     alert("The match database cannot be written, no match will be recorded: ")),
                 qPrintable(m_events.at(0)));

        recorder.openTransaction();
        for (int i = 0; i < 3; ++i)
            recorder.append_punish(QStringLiteral("x"), 1, 1);
        recorder.commit();
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 3, kWait);
        QCOMPARE(m_events.mid(1), (QStringList{alert("3 rows of this match could not be stored in the database"),
                                               QStringLiteral("commit 0")}));
        const QString console = out.console();
        QVERIFY2(console.contains(QStringLiteral("] Create DB Error:")), qPrintable(console));
        QVERIFY2(!console.contains(QStringLiteral("success!")), qPrintable(console));
        QVERIFY2(!console.contains(QStringLiteral("[DB punishment")), qPrintable(console));
    }

private:
    static QString alert(const char *text) { return QStringLiteral("log %1: %2").arg(LOG_TYPE_ALERT).arg(QLatin1String(text)); }

    // Collects the recorder's operator-log lines and commit results, in
    // order, into m_events.
    void recordEvents(sqlWorker &recorder)
    {
        m_events.clear();
        connect(&recorder, &sqlWorker::appendServerLog, this, [this](const QString &text, int type) {
            m_events << QStringLiteral("log %1: %2").arg(type).arg(text);
        });
        connect(&recorder, &sqlWorker::_commitResult, this,
                [this](bool ok) { m_events << QStringLiteral("commit %1").arg(ok); });
    }

    static void writeScript(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QStringList m_events;
};

QTEST_GUILESS_MAIN(TestRecordingThread)
#include "test_recording_thread.moc"
