// The row writers of the recording worker, each against a temporary
// database: the stored tuple per table in column order, the game id first
// (unsigned), reals with six significant digits, text verbatim; and their
// results and log lines when the connection is closed or a statement fails.
#include "RecordsTestSupport.h"
#include "RowCases.h"
#include "sqlWorker.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace recordstest;
using Worker = INNER_CALLED::worker;

namespace {

// Above 2147483647, so held in a signed 32-bit int it turns into -1294967296. A writer that stored
// the signed value would therefore be caught by every comparison with this id.
constexpr quint32 kGameId = 3000000000u; // above the signed 32-bit range

current_game_info_t gameWithId(quint32 id)
{
    current_game_info_t g;
    // The field takes the id as an int with the same 32 bits. The tests then expect
    // currentGameId() and the stored column to give the unsigned value back.
    g.game_id = static_cast<int>(id);
    g.stage = QStringLiteral("Final");
    return g;
}

// A worker opened in the calling thread, in a fresh working directory.
struct OpenWorker {
    explicit OpenWorker(const QString &script = QStringLiteral("DBTemplate/Kovrants.sql"))
        : w(QStringLiteral("Kovrants"), script)
    {
        // Opening in the calling thread lets the tests call the row writers directly and read
        // their results at once, with no event loop or second thread to wait for.
        w.openInThread();
    }
    // Most tests keep the holder in an inner block, so that the worker is destroyed before the
    // database file is read.
    Worker w;
};

// Reads a whole table in insertion order. A query error is only printed as a warning; it is the
// caller's check of the row count that turns it into a failure.
QList<QVariantList> rowsOf(const WorkingDir &wd, const QString &table)
{
    QString error;
    // SELECT * gives the columns in the order of the table definition, which is what lets the
    // tests compare tuples by position.
    const QList<QVariantList> rows =
        queryFile(wd.databaseFile(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table), &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return rows;
}

void writeScript(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // A failing QVERIFY marks the test as failed but returns from this helper only, so the calling
    // test carries on with its next line.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

// Results of the writers as the tests fix them: 0 for a stored row, 1 for a closed connection, 2
// for a failed statement. Where a database is opened, WorkingDir comes first because the database
// path is relative, and OutputCapture comes before the worker so that the construction line is
// captured too.
class TestSqlRows : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. With no directory of that name, a
    // relative script name cannot find a file beside the program and resolves to the compiled-in
    // script.
    void init() { qputenv("SKIRMIX_APP_DIR", WorkingDir::scratchRoot().toLocal8Bit() + "/no-such-app-dir"); }

    void storedTuples_data()
    {
        // Only the index travels through the data table, so RowCase needs no registration as a Qt
        // metatype. Two more tests reuse these rows, which makes a case added to rowCases() run in
        // all three.
        QTest::addColumn<int>("index");
        for (int i = 0; i < rowCases().size(); ++i)
            QTest::newRow(rowCases().at(i).name) << i;
    }
    void storedTuples()
    {
        QFETCH(int, index);
        const RowCase &c = rowCases().at(index);
        WorkingDir wd;
        OutputCapture out;
        {
            OpenWorker ow;
            // The game row comes first because it sets the id that the following writer puts in
            // its first column; without it that column would hold 0.
            QCOMPARE(ow.w.appendgame(gameWithId(kGameId)), 0);
            QCOMPARE(c.write(ow.w), 0);
            // The rows sit in the transaction begun at opening. Closing discards an uncommitted
            // one, so leaving the block without this call would lose them.
            ow.w._commit();
        }
        const QList<QVariantList> rows = rowsOf(wd, QString::fromLatin1(c.table));
        QCOMPARE(rows.size(), 1);
        QVariantList expected = c.expected;
        // The cases list their values without the game id, so it is added here. It is a 64-bit
        // value because 3000000000 does not fit a signed 32-bit integer.
        expected.prepend(static_cast<qlonglong>(kGameId));
        QString why;
        QVERIFY2(sameRow(rows.first(), expected, &why), qPrintable(why));
        QVERIFY(!out.console().contains(QStringLiteral("[HPCHANGE")));
    }

    // The game row: every field of the current game in order, texts verbatim
    // (quotes, semicolons, format markers, Chinese), the id unsigned.
    void gameRow_data()
    {
        QTest::addColumn<quint32>("gameId");
        QTest::newRow("scheduled id") << 1234u;
        QTest::newRow("clock id above 2^31") << kGameId;
        // As an int this id is -1, so the row must hold 4294967295 instead.
        QTest::newRow("all ones") << 0xFFFFFFFFu;
    }
    void gameRow()
    {
        QFETCH(quint32, gameId);
        WorkingDir wd;
        OutputCapture out;
        current_game_info_t g;
        g.game_id = static_cast<int>(gameId);
        g.stage = QStringLiteral("LocalTest");
        g.round = 2;
        g.red_team.id = 17;
        // If values were pasted into the SQL text, the quote would end the literal and the
        // semicolon the statement. Bound values reach the table unchanged.
        g.red_team.name = QStringLiteral("O'Brien; DROP TABLE game; --");
        g.red_team.draw = QStringLiteral("A1");
        g.red_team.emblem = QStringLiteral("red.png");
        // The markers %1 and %s would be replaced or misread if the text passed through
        // QString::arg or a printf format on its way to the table.
        g.red_team.college_name = QStringLiteral("红方大学 %1 %s");
        // A null string, for which the expected tuple below has an empty text.
        g.red_team.college_logo = QString();
        g.blue_team.id = 18;
        g.blue_team.name = QStringLiteral("\"Blue\"");
        g.blue_team.draw = QStringLiteral("B2");
        g.blue_team.emblem = QStringLiteral("blue.png");
        g.blue_team.college_name = QStringLiteral("100%");
        g.blue_team.college_logo = QStringLiteral("logo;png");
        g.red_score = 1;
        g.blue_score = 0;
        {
            OpenWorker ow;
            QCOMPARE(ow.w.appendgame(g), 0);
            QCOMPARE(ow.w.currentGameId(), gameId);
            ow.w._commit();
        }
        const QList<QVariantList> rows = rowsOf(wd, QStringLiteral("game"));
        QCOMPARE(rows.size(), 1);
        // Seventeen values: id, stage and round, then six fields for red, six for blue, and the
        // two scores. Swapping two columns of the same type would still store without error, so
        // nearly every field has a value of its own.
        const QVariantList expected = {
            static_cast<qlonglong>(gameId), QStringLiteral("LocalTest"), 2,
            17, QStringLiteral("O'Brien; DROP TABLE game; --"), QStringLiteral("A1"), QStringLiteral("red.png"),
            QStringLiteral("红方大学 %1 %s"), QStringLiteral(""),
            18, QStringLiteral("\"Blue\""), QStringLiteral("B2"), QStringLiteral("blue.png"), QStringLiteral("100%"),
            QStringLiteral("logo;png"),
            1, 0,
        };
        QString why;
        QVERIFY2(sameRow(rows.first(), expected, &why), qPrintable(why));
        QVERIFY(out.console().contains(QStringLiteral("The gameinfo has been stored.\n")));
        // The tag is padded to eight characters before " @", so the seven of "DB game" are
        // followed by two spaces.
        QVERIFY(out.console().contains(QStringLiteral("[DB game  @")));
    }

    // A real keeps the six significant digits printf's "%g" writes.
    void realRounding_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("pi") << 3.14159274f << 3.14159;
        QTest::newRow("speed") << 12.3456789f << 12.3457;
        // Widened to double, 0.1f is about 0.10000000149. The stored value must be the double
        // nearest to 0.1, so the rounding has to happen in decimal and not by a plain cast.
        QTest::newRow("one tenth") << 0.1f << 0.1;
        QTest::newRow("tiny") << 1e-7f << 1e-07;
        // The nearest float is 123456792, which still gives 1.23457e+08 at six digits.
        QTest::newRow("large") << 123456789.0f << 1.23457e+08;
        QTest::newRow("negative small") << -0.000123456789f << -0.000123457;
        // Also an exact tie, between 999999 and 1000000. The even neighbour wins and the carry
        // adds a digit.
        QTest::newRow("rounds up a digit") << 999999.5f << 1e+06;
        // Exact ties in the seventh digit: printf rounds them to even.
        QTest::newRow("tie below rounds to even") << 123456.5f << 123456.0;
        QTest::newRow("tie of a large whole number") << 1234565.0f << 1.23456e+06;
        QTest::newRow("tie above rounds to even") << 1234575.0f << 1.23458e+06;
        QTest::newRow("whole") << 100.0f << 100.0;
        QTest::newRow("zero") << 0.0f << 0.0;
    }
    void realRounding()
    {
        QFETCH(float, value);
        QFETCH(double, stored);
        WorkingDir wd;
        OutputCapture out;
        {
            OpenWorker ow;
            // Only x carries the tested value. No game row is needed, since the query below reads
            // that column alone.
            QCOMPARE(ow.w.append_gps(1, QStringLiteral("t"), position(value, 0.0f, 0.0f, 0.0f)), 0);
            ow.w._commit();
        }
        const QList<QVariantList> rows = queryFile(wd.databaseFile(), QStringLiteral("SELECT x FROM gps"));
        QCOMPARE(rows.size(), 1);
        // QCOMPARE compares doubles with a relative tolerance of about 1e-12. An unrounded float
        // is typically off by far more than that, so it would still fail.
        QCOMPARE(rows.first().value(0).toDouble(), stored);
    }

    // A value that is not a number cannot be rounded: it goes in as SQLite
    // takes it (NULL), infinities as infinities, and the row is still stored.
    void nonFiniteReals()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            OpenWorker ow;
            QCOMPARE(ow.w.append_gps(1, QStringLiteral("t"),
                                     position(std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::infinity(), 1.0f, 2.0f)),
                     0);
            ow.w._commit();
        }
        const QList<QVariantList> rows =
            queryFile(wd.databaseFile(), QStringLiteral("SELECT x IS NULL, y FROM gps"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(0).toInt(), 1);
        QVERIFY(std::isinf(rows.first().value(1).toDouble()));
    }

    void rowsBeforeTheFirstGameRowCarryIdZero()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            OpenWorker ow;
            QCOMPARE(ow.w.currentGameId(), 0u);
            // Written before any game row, when the worker's id is still 0. The id is fixed at the
            // moment of writing: the later game row with id 77 must not change this row.
            QCOMPARE(ow.w.append_punish(QStringLiteral("0:01,000"), 1, 1), 0);
            QCOMPARE(ow.w.appendgame(gameWithId(77)), 0);
            QCOMPARE(ow.w.append_punish(QStringLiteral("0:02,000"), 1, 1), 0);
            ow.w._commit();
        }
        const QList<QVariantList> rows =
            queryFile(wd.databaseFile(), QStringLiteral("SELECT game_id FROM punishment ORDER BY rowid"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value(0).toLongLong(), 0LL);
        QCOMPARE(rows.at(1).value(0).toLongLong(), 77LL);
    }

    // A game row that fails still sets the id for the rows that follow, and
    // logs nothing.
    void failedGameRowStillSetsTheId()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString script = wd.filePath(QStringLiteral("only-punishment.sql"));
        // With a punishment table but no game table, the game insert fails while the next writer
        // succeeds and can show which id it used.
        writeScript(script, "CREATE TABLE punishment (game_id INTEGER, game_time TEXT, punish_type INTEGER, "
                            "team_id INTEGER);");
        {
            OpenWorker ow(script);
            QCOMPARE(ow.w.appendgame(gameWithId(4242)), 2);
            QCOMPARE(ow.w.currentGameId(), 4242u);
            // This row is what proves that the id was taken over: it must carry 4242 although no
            // game row was stored.
            QCOMPARE(ow.w.append_punish(QStringLiteral("0:05,000"), 2, 2), 0);
            ow.w._commit();
        }
        const QList<QVariantList> rows = queryFile(wd.databaseFile(), QStringLiteral("SELECT game_id FROM punishment"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(0).toLongLong(), 4242LL);
        const QString console = out.console();
        QVERIFY(!console.contains(QStringLiteral("The gameinfo has been stored.")));
        QVERIFY2(!console.contains(QStringLiteral("[DB game")), qPrintable(console));
    }

    // A failed statement: result 2, the driver's text under the table's tag
    // at the error level, and the next call works normally.
    void failedStatementLogsUnderTheTablesTag_data() { storedTuples_data(); }
    void failedStatementLogsUnderTheTablesTag()
    {
        QFETCH(int, index);
        const RowCase &c = rowCases().at(index);
        WorkingDir wd;
        OutputCapture out;
        const QString script = wd.filePath(QStringLiteral("no-tables.sql"));
        // The script creates a table no writer uses, so the connection opens normally and each
        // writer fails on its own statement.
        writeScript(script, "CREATE TABLE unrelated (a INTEGER);");
        OpenWorker ow(script);
        QCOMPARE(c.write(ow.w), 2);
        QCOMPARE(ow.w.failedRows(), 1);
        // leftJustified pads short tags and leaves longer ones whole: "DB gps" gives "[DB gps
        // @", while "DB punishment" gets only the space before the "@".
        const QString expectedTag = QStringLiteral("[") + QString::fromLatin1(c.tag).leftJustified(8) + QStringLiteral(" @");
        const QString console = out.console();
        QStringList errorLines;
        for (const QString &line : console.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("no such table")))
                errorLines << line;
        }
        // Exactly one line, so an error that was logged twice on its way up would fail here.
        QCOMPARE(errorLines.size(), 1);
        QVERIFY2(errorLines.first().startsWith(expectedTag), qPrintable(console));
        QVERIFY2(errorLines.first().contains(QString::fromLatin1(c.table)), qPrintable(console));
        // A second failure shows that the connection still answers after the first: the result is
        // again 2, not the 1 of a closed connection, and the count goes on to 2.
        QCOMPARE(ow.w.append_punish(QStringLiteral("x"), 1, 1), 2);
        QCOMPARE(ow.w.failedRows(), 2);
    }

    // A closed connection: every writer returns 1; only the game row says so
    // on standard output, and it does not take the game id.
    void closedConnection_data() { storedTuples_data(); }
    void closedConnection()
    {
        QFETCH(int, index);
        const RowCase &c = rowCases().at(index);
        WorkingDir wd;
        OutputCapture out;
        // The worker is built but openInThread() is not called, so its connection stays closed.
        Worker w(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        QCOMPARE(c.write(w), 1);
        QCOMPARE(w.appendgame(gameWithId(5)), 1);
        // This differs from a failing insert on an open connection, where the id is taken over.
        // Here the writer gives up before that step.
        QCOMPARE(w.currentGameId(), 0u);
        const QStringList lines = out.plainLines();
        // One line comes from the construction and one from appendgame, which leaves none for the
        // writer under test.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("current thread of worker's construction:: ")));
        QCOMPARE(lines.at(1), QStringLiteral("database is not open!"));
        QVERIFY(out.console().isEmpty());
    }

    // The construction line names the thread the worker is built in, in
    // decimal: built in another thread, it names that thread and not this one.
    void constructionLineNamesTheConstructingThread()
    {
        OutputCapture out;
        quint64 builderId = 0;
        QThread *builder = QThread::create([&builderId] {
            // Taken inside the new thread, just before the worker is built there. The main thread
            // reads it only after wait() has returned, so the two never touch it at the same time.
            builderId = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
            Worker w(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        });
        builder->start();
        QVERIFY(builder->wait(10000));
        delete builder;
        const quint64 mainId = quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        // A value other than 0 shows that the thread body ran, and a value other than the main id
        // shows that the comparison below can tell the two threads apart.
        QVERIFY(builderId != 0 && builderId != mainId);
        QCOMPARE(out.plainLines(),
                 QStringList{QStringLiteral("current thread of worker's construction:: %1").arg(builderId)});
    }

    // A statement that keeps failing (about one row per robot and frame in a
    // real match) writes at most one line per tag and second; the next line
    // says how many were held back. Every failure still counts.
    void rowErrorLinesArePaced()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString script = wd.filePath(QStringLiteral("no-tables.sql"));
        writeScript(script, "CREATE TABLE unrelated (a INTEGER);");
        OpenWorker ow(script);
        qint64 now = 5000;
        // The clock reads the variable by reference, so the test moves time by changing "now" and
        // never has to sleep.
        ow.w.setLogClock([&now] { return now; });
        const auto linesOf = [&out](const char *tag) {
            const QString head = QStringLiteral("[") + QString::fromLatin1(tag).leftJustified(8) + QStringLiteral(" @");
            QStringList lines;
            for (const QString &line : out.console().split(QLatin1Char('\n')))
                if (line.startsWith(head))
                    lines << line;
            return lines;
        };

        // All fifty failures happen at 5000 ms: the first is written and 49 are held back.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(ow.w.append_gps(1, QStringLiteral("t"), position(0, 0, 0, 0)), 2);
        QCOMPARE(ow.w.append_punish(QStringLiteral("t"), 1, 1), 2); // another tag has its own pace
        QCOMPARE(linesOf("DB gps").size(), 1);
        QVERIFY(linesOf("DB gps").first().contains(QStringLiteral("no such table")));
        QCOMPARE(linesOf("DB punishment").size(), 1);

        // At 5999 ms the second is not yet over, so this failure is held back as well, which makes
        // 50.
        now += 999;
        QCOMPARE(ow.w.append_gps(1, QStringLiteral("t"), position(0, 0, 0, 0)), 2);
        QCOMPARE(linesOf("DB gps").size(), 1);

        // At 6000 ms exactly 1000 ms have passed and a line is due again. It reports the 50 held
        // back and does not count itself.
        now += 1;
        QCOMPARE(ow.w.append_gps(1, QStringLiteral("t"), position(0, 0, 0, 0)), 2);
        const QStringList gpsLines = linesOf("DB gps");
        QCOMPARE(gpsLines.size(), 2);
        QVERIFY2(gpsLines.at(1).contains(QStringLiteral("no such table")), qPrintable(gpsLines.at(1)));
        QVERIFY2(gpsLines.at(1).contains(QStringLiteral("(50 more lines like it not shown)")),
                 qPrintable(gpsLines.at(1)));
        // 50 gps failures in the loop, one punishment and two later gps failures make 53, of which
        // only three were written.
        QCOMPARE(ow.w.failedRows(), 53);
    }

    // The first commit ends the transaction begun at opening. No new one is started, so the second
    // has nothing to commit and reports failure. The first plain line is skipped because it comes
    // from the construction.
    void commitLines()
    {
        WorkingDir wd;
        OutputCapture out;
        OpenWorker ow;
        ow.w._commit();
        ow.w._commit();
        const QString id = currentThreadIdText();
        QCOMPARE(out.plainLines().mid(1),
                 (QStringList{QStringLiteral("current thread of commit is ") + id, QStringLiteral("commit successfully!"),
                              QStringLiteral("current thread of commit is ") + id, QStringLiteral("commit failed!")}));
    }

    void robotNumber_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("number");
        // Type 0x80 with id 1 or 2 gives 11 or 12, so the two bases do not share a number with
        // robots 1 and 2. Any other id of that type passes through unchanged, as it does for the
        // other types listed.
        QTest::newRow("red base") << 0x80 << 1 << 11;
        QTest::newRow("blue base") << 0x80 << 2 << 12;
        QTest::newRow("base with another id") << 0x80 << 3 << 3;
        QTest::newRow("infantry 1") << 1 << 1 << 1;
        QTest::newRow("hero 7") << 2 << 7 << 7;
        QTest::newRow("any robot by id") << 0xFF << 10 << 10;
        QTest::newRow("type 0") << 0 << 0 << 0;
        // The id is an unsigned byte, so 0xFF must come out as 255 and not as -1.
        QTest::newRow("all") << 0xFF << 0xFF << 255;
    }
    void robotNumber()
    {
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(int, number);
        // Checked through both the class-level function and a worker object, which must agree. The
        // worker needs no open database for this.
        QCOMPARE(sqlWorker::robotNumber(static_cast<uint8_t>(type), static_cast<uint8_t>(id)), number);
        OutputCapture out;
        Worker w(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        QCOMPARE(w.robotNumber(static_cast<uint8_t>(type), static_cast<uint8_t>(id)), number);
    }
};

// Starts the tests with a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestSqlRows)
#include "test_sql_rows.moc"
