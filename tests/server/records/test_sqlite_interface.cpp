// The SQLite connection: opening creates the directory, the file and the
// tables; the table script (on disk beside the program or compiled in); the
// script runner's splitting; transactions; failure to open; and handing a
// connection name over.
#include "DatabaseManager.h"
#include "RecordsTestSupport.h"
#include "SQLiteInterface.h"

#include <QSqlQuery>
#include <QtTest>

using namespace recordstest;

namespace {

// Exposes the protected row insert of the connection for the tests.
class Connection : public SQLiteInterface
{
public:
    using SQLiteInterface::SQLiteInterface;
    // Passes the call straight on, so the tests see the result and the error text of insertRow
    // itself. The error pointer may be left out where only success matters.
    bool insert(const char *table, const QVector<QVariant> &values, QString *error = nullptr)
    {
        return insertRow(table, values, error);
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the missing parent directories first, so a test can name a script in a subfolder
    // that does not exist yet. An existing file is replaced as a whole.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure this leaves only the helper; the calling test goes on, already marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Names come back sorted, so a comparison with a fixed list checks for missing and for extra
// tables at once. Only entries of type 'table' are counted, not indexes or views.
QStringList tablesOf(const QString &file)
{
    QStringList names;
    for (const QVariantList &row :
         queryFile(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
        names << row.value(0).toString();
    return names;
}

// Sets SKIRMIX_APP_DIR for one test.
class AppDir
{
public:
    // The old state is read in the initializers, before the body overwrites the variable. The
    // environment belongs to the whole process, so a value left behind would reach later tests.
    explicit AppDir(const QString &dir) : m_had(qEnvironmentVariableIsSet("SKIRMIX_APP_DIR")),
                                          m_old(qgetenv("SKIRMIX_APP_DIR"))
    {
        qputenv("SKIRMIX_APP_DIR", dir.toLocal8Bit());
    }
    ~AppDir()
    {
        // qgetenv returns an empty array both for an unset and for an empty variable. The separate
        // flag lets the destructor restore the right one of the two.
        if (m_had)
            qputenv("SKIRMIX_APP_DIR", m_old);
        else
            qunsetenv("SKIRMIX_APP_DIR");
    }

private:
    bool m_had;
    QByteArray m_old;
};

// In the order the query of tablesOf returns them, because QCOMPARE on lists also compares
// positions. A new table must be inserted at its alphabetical place.
const QStringList kAllTables = {
    "airport", "game", "gps", "hpchange", "magazine", "mainbuff", "pillar", "punishment",
    "remainhp", "robot_data_statistics", "robot_info", "score", "shortcut", "team_data_statistics",
    "weapon_fire",
};

} // namespace

// Each test that opens a database does so in its own working directory, so none depends on rows or
// tables of another. DatabaseManager is open right after construction, while a Connection is
// opened by an explicit initDatabase call.
class TestSqliteInterface : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, which also gives tests without an AppDir
    // of their own a known starting value.
    void init()
    {
        // No program directory with a script unless a test sets one.
        qputenv("SKIRMIX_APP_DIR", WorkingDir::scratchRoot().toLocal8Bit() + "/no-such-app-dir");
    }

    void openingCreatesFileAndTables()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            DatabaseManager db(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            QVERIFY(db.isOpen());
            // The instance pointer must name the living object and, as checked after the block, be
            // null again once that object is destroyed.
            QCOMPARE(DatabaseManager::instance(), &db);
        }
        QCOMPARE(DatabaseManager::instance(), static_cast<DatabaseManager *>(nullptr));
        QVERIFY(QFileInfo(wd.databaseFile()).isFile());
        // Nothing in the block calls commit, yet the tables must be in the file after closing.
        // They may not depend on a transaction that closing would discard.
        QCOMPARE(tablesOf(wd.databaseFile()), kAllTables);

        const QString console = out.console();
        // indexOf gives -1 for a missing text. Requiring the first position to be at least 0 and
        // the second to be larger therefore checks presence and order together.
        const int created = console.indexOf(QStringLiteral("] Create DB [ Kovrants ]success!\n"));
        const int exists = console.indexOf(QStringLiteral("] table does  exist\n"));
        QVERIFY2(created >= 0, qPrintable(console));
        QVERIFY2(exists > created, qPrintable(console));
        QVERIFY(!console.contains(QStringLiteral("NOOPEN")));
    }

    // Each table takes exactly the number of values its rows carry, and no
    // column has a name SQLite would read as its clock.
    void tableShapes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("values");
        // The number of columns has to match the number of values a writer passes, since an insert
        // with too few is refused. For example, the game row has 17. Adding a column means
        // changing the script, the writer and this number together.
        QTest::newRow("game") << "game" << 17;
        QTest::newRow("hpchange") << "hpchange" << 9;
        QTest::newRow("gps") << "gps" << 7;
        QTest::newRow("score") << "score" << 5;
        QTest::newRow("robot_info") << "robot_info" << 8;
        QTest::newRow("weapon_fire") << "weapon_fire" << 6;
        QTest::newRow("remainhp") << "remainhp" << 4;
        QTest::newRow("magazine") << "magazine" << 4;
        QTest::newRow("mainbuff") << "mainbuff" << 5;
        QTest::newRow("pillar") << "pillar" << 4;
        QTest::newRow("shortcut") << "shortcut" << 4;
        QTest::newRow("airport") << "airport" << 4;
        QTest::newRow("robot_data_statistics") << "robot_data_statistics" << 11;
        QTest::newRow("team_data_statistics") << "team_data_statistics" << 14;
        QTest::newRow("punishment") << "punishment" << 4;
    }
    void tableShapes()
    {
        QFETCH(QString, table);
        QFETCH(int, values);
        WorkingDir wd;
        OutputCapture out;
        { DatabaseManager db(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql")); }
        const QList<QVariantList> columns =
            queryFile(wd.databaseFile(), QStringLiteral("PRAGMA table_info(%1)").arg(table));
        QCOMPARE(columns.size(), values);
        for (const QVariantList &column : columns) {
            // SQLite treats these three words as keywords in any letter case, so a query naming
            // such a column without quotes would read the clock instead of the stored value.
            // Lowering the name first catches every spelling.
            const QString name = column.value(1).toString().toLower();
            QVERIFY2(name != QLatin1String("current_time") && name != QLatin1String("current_date") &&
                         name != QLatin1String("current_timestamp"),
                     qPrintable(name));
        }
    }

    void reopeningKeepsRowsAndRunsScriptQuietly()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            QVERIFY(c.insert("punishment", {7, QStringLiteral("0:01,000"), 1, 2}));
            QVERIFY(c.commit());
        }
        {
            Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            // The script runs a second time on a file that already has its tables. The count of 2
            // at the end shows that the row with id 7 survived it.
            c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            QVERIFY(c.isOpen());
            QVERIFY(c.insert("punishment", {8, QStringLiteral("0:02,000"), 2, 1}));
            QVERIFY(c.commit());
        }
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 2);
        QCOMPARE(tablesOf(wd.databaseFile()), kAllTables);
    }

    // The script beside the program wins; the compiled-in copy stands in when
    // there is none; a script in the working directory is never read.
    void scriptLookup()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString appDir = wd.filePath(QStringLiteral("app"));
        QDir().mkpath(appDir);
        // A decoy at the same relative path. If the lookup ever tried the working directory, its
        // table would appear in the database.
        writeFile(wd.filePath(QStringLiteral("DBTemplate/Kovrants.sql")),
                  "CREATE TABLE from_working_dir (a INTEGER);");
        {
            // Must be set before the manager is built, because the script is looked up while it
            // opens. Being declared first, it is also restored last.
            AppDir env(appDir);
            DatabaseManager db(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        }
        QStringList tables = tablesOf(wd.databaseFile());
        // The app directory exists but holds no script yet, so the compiled-in one is used. The
        // exact list also rules out the decoy's table.
        QCOMPARE(tables, kAllTables);

        writeFile(appDir + QStringLiteral("/DBTemplate/Kovrants.sql"), "CREATE TABLE from_app_dir (a INTEGER);");
        {
            AppDir env(appDir);
            DatabaseManager db(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        }
        tables = tablesOf(wd.databaseFile());
        // This is the same database file as before, so the tables of the first run are still in
        // it. That is why single names are checked here and not the whole list.
        QVERIFY(tables.contains(QStringLiteral("from_app_dir")));
        QVERIFY(!tables.contains(QStringLiteral("from_working_dir")));

        // A name that is not compiled in and not beside the program is not
        // looked for in the working directory either: the script is empty.
        writeFile(wd.filePath(QStringLiteral("DBTemplate/Other.sql")), "CREATE TABLE from_working_dir (a INTEGER);");
        {
            AppDir env(appDir);
            // Another connection name means another file, so the tables created above cannot hide
            // the result. An empty script is no error: the connection is open and the file has no
            // tables.
            DatabaseManager db(QStringLiteral("Other"), QStringLiteral("DBTemplate/Other.sql"));
            QVERIFY(db.isOpen());
        }
        QCOMPARE(tablesOf(wd.databaseFile(QStringLiteral("Other"))), QStringList());
    }

    void resolveScriptPath()
    {
        WorkingDir wd;
        const QString appDir = wd.filePath(QStringLiteral("app"));
        AppDir env(appDir);
        // The app directory does not exist at this point, so the name falls through to the
        // resource path that starts with ":/".
        QCOMPARE(SQLiteInterface::resolveScriptPath(QStringLiteral("DBTemplate/Kovrants.sql")),
                 QStringLiteral(":/DBTemplate/Kovrants.sql"));
        // Neither beside the program nor compiled in: no script at all.
        QCOMPARE(SQLiteInterface::resolveScriptPath(QStringLiteral("DBTemplate/None.sql")), QString());
        // An absolute path is returned as it is, without a check that the file exists; x.sql is
        // never created.
        QCOMPARE(SQLiteInterface::resolveScriptPath(wd.filePath(QStringLiteral("x.sql"))),
                 wd.filePath(QStringLiteral("x.sql")));
        // Existence alone decides. Even an empty file beside the program replaces the compiled-in
        // script, which would then create no tables.
        writeFile(appDir + QStringLiteral("/DBTemplate/Kovrants.sql"), "");
        QCOMPARE(SQLiteInterface::resolveScriptPath(QStringLiteral("DBTemplate/Kovrants.sql")),
                 appDir + QStringLiteral("/DBTemplate/Kovrants.sql"));
    }

    // The split is purely textual at every ';'. Each case's script runs on a
    // fresh database; the listed tables must exist afterwards, no others.
    void scriptSplitting_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("final semicolon and line end")
            << QByteArray("CREATE TABLE a (x INTEGER);\nCREATE TABLE b (x INTEGER);\n")
            << QStringList{"a", "b"};
        QTest::newRow("no final semicolon")
            << QByteArray("CREATE TABLE a (x INTEGER);\nCREATE TABLE b (x INTEGER)")
            << QStringList{"a", "b"};
        // Leading, doubled and trailing semicolons give empty pieces, which must be passed over
        // without harm to the real statements.
        QTest::newRow("empty parts between semicolons")
            << QByteArray(";;CREATE TABLE a (x INTEGER);;;CREATE TABLE b (x INTEGER);;")
            << QStringList{"a", "b"};
        QTest::newRow("a failing statement does not stop the rest")
            << QByteArray("CREATE TABLE a (x INTEGER);\nthis is not sql;\nCREATE TABLE b (x INTEGER);")
            << QStringList{"a", "b"};
        // The cut falls inside 'p;q' and leaves "CREATE TABLE a (x TEXT DEFAULT 'p" and "q')".
        // Both are invalid SQL, so only b is created. A script must therefore keep semicolons out
        // of literals and comments.
        QTest::newRow("semicolon inside a literal splits too")
            << QByteArray("CREATE TABLE a (x TEXT DEFAULT 'p;q');\nCREATE TABLE b (x INTEGER);")
            << QStringList{"b"};
        QTest::newRow("empty script") << QByteArray() << QStringList{};
        // The second byte of a GBK character is never below 0x40, so it cannot be mistaken for the
        // semicolon (0x3B), and the statement stays whole.
        QTest::newRow("GBK text in a statement")
            << QByteArray("CREATE TABLE a (x TEXT DEFAULT '\xba\xec\xb7\xbd');") << QStringList{"a"};
    }
    void scriptSplitting()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, tables);
        WorkingDir wd;
        OutputCapture out;
        // An absolute path goes past the lookup, so exactly this file is run, whatever the app
        // directory holds.
        const QString path = wd.filePath(QStringLiteral("script.sql"));
        writeFile(path, script);
        {
            DatabaseManager db(QStringLiteral("Split"), path);
            QVERIFY(db.isOpen());
        }
        QCOMPARE(tablesOf(wd.databaseFile(QStringLiteral("Split"))), tables);
    }

    // The script is read as GBK: a default written in GBK comes back as the
    // same Chinese text.
    void scriptIsDecodedAsGbk()
    {
        WorkingDir wd;
        OutputCapture out;
        const QString path = wd.filePath(QStringLiteral("script.sql"));
        writeFile(path, "CREATE TABLE a (x TEXT DEFAULT '\xba\xec\xb7\xbd', y INTEGER);");
        { DatabaseManager db(QStringLiteral("Gbk"), path); }
        QString error;
        const QList<QVariantList> rows = queryFile(
            wd.databaseFile(QStringLiteral("Gbk")),
            QStringLiteral("SELECT dflt_value FROM pragma_table_info('a') WHERE name='x'"), &error);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        // The schema keeps the default as SQL source, so the single quotes are part of the
        // expected text.
        QCOMPARE(rows.first().value(0).toString(), QStringLiteral("'\u7ea2\u65b9'"));
    }

    void missingScriptLeavesTablesAsTheyAre()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            // The path is absolute and nothing exists there. Opening must still succeed, with no
            // tables created.
            DatabaseManager db(QStringLiteral("Kovrants"), wd.filePath(QStringLiteral("none.sql")));
            QVERIFY(db.isOpen());
        }
        QVERIFY(QFileInfo(wd.databaseFile()).isFile());
        QCOMPARE(tablesOf(wd.databaseFile()), QStringList());
        // This line follows from the opening having succeeded. It appears here with no table in
        // the file, so it cannot be read as proof that tables are present.
        QVERIFY(out.console().contains(QStringLiteral("table does  exist")));
    }

    void openingFailure()
    {
        WorkingDir wd;
        OutputCapture out;
        // A plain file takes the name of the directory, so the directory cannot be created and the
        // database file inside it cannot be opened.
        writeFile(wd.filePath(QStringLiteral("databases")), "a file where the directory should be");
        DatabaseManager db(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        QVERIFY(!db.isOpen());
        // On a closed connection all three calls must return false, so a caller can go on without
        // testing isOpen() first.
        QVERIFY(!db.transaction());
        QVERIFY(!db.commit());
        QVERIFY(!db.rollback());

        const QString console = out.console();
        const int error = console.indexOf(QStringLiteral("] Create DB Error:"));
        const int missing = console.indexOf(QStringLiteral("] table does not exist\n"));
        const int noopen = console.indexOf(QStringLiteral("] NOOPEN\n"));
        // The three messages must come in this order: the error, the missing tables, then NOOPEN.
        QVERIFY2(error >= 0 && missing > error && noopen > missing, qPrintable(console));
        QVERIFY(!console.contains(QStringLiteral("success!")));
    }

    // A file that opens but cannot be written fails at opening, as a file
    // that cannot be opened does: the error line instead of "success!", the
    // connection closed, and no line per row later.
    void unwritableDatabaseFailsAtOpening()
    {
        WorkingDir wd;
        // Prepared before the capture starts, so that anything printed while building the file
        // stays out of the checked output.
        makeReadOnlyDatabase(wd.databaseFile());
        OutputCapture out;
        Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        QVERIFY(!c.isOpen());
        QVERIFY(!c.transaction());
        // The reason stays available from the object after the failed opening, and does not have
        // to be picked out of the log.
        QVERIFY2(c.openError().contains(QStringLiteral("cannot be written")), qPrintable(c.openError()));

        const QString console = out.console();
        const int error = console.indexOf(QStringLiteral("] Create DB Error:databases/Kovrants.sqlite3 cannot be written: "));
        const int missing = console.indexOf(QStringLiteral("] table does not exist\n"));
        QVERIFY2(error >= 0 && missing > error, qPrintable(console));
        QVERIFY(!console.contains(QStringLiteral("success!")));
        // The file is as it was: the probe left nothing behind.
        QCOMPARE(tablesOf(wd.databaseFile()), QStringList{QStringLiteral("punishment")});
    }

    void transactions()
    {
        WorkingDir wd;
        OutputCapture out;
        Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        // The opening began one already.
        QVERIFY(c.inTransaction());
        // Transactions do not nest: a second begin is refused and the one already open stays in
        // force, as the insert and commit after it show.
        QVERIFY(!c.transaction());
        QVERIFY(c.insert("punishment", {1, QStringLiteral("a"), 1, 1}));
        QVERIFY(c.commit());
        QVERIFY(!c.inTransaction());
        QVERIFY(!c.commit());    // nothing open
        QVERIFY2(c.lastErrorText().contains(QStringLiteral("no transaction")), qPrintable(c.lastErrorText()));
        QVERIFY(!c.rollback());  // nothing open
        // The count is read from the file while c is still open, so it sees only what has been
        // committed.
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 1);

        QVERIFY(c.transaction());
        QVERIFY(c.insert("punishment", {2, QStringLiteral("b"), 1, 1}));
        QVERIFY(c.rollback());
        // Still 1: the second row was accepted by the insert but taken back by the rollback.
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 1);

        // Without a transaction a row is committed by itself.
        QVERIFY(c.insert("punishment", {3, QStringLiteral("c"), 1, 1}));
        // The row from before the rollback and this one make 2, with no commit call in between.
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 2);

        // A statement that fails reports the driver's text and leaves the
        // connection usable.
        QString error;
        QVERIFY(!c.insert("no_such_table", {1}, &error));
        QVERIFY(error.contains(QStringLiteral("no_such_table")));
        // The table has four columns and only two values are given, so the statement is refused
        // instead of being filled up with NULLs.
        QVERIFY(!c.insert("punishment", {1, 2}, &error)); // too few values
        QVERIFY(!error.isEmpty());
        QVERIFY(c.insert("punishment", {4, QStringLiteral("d"), 1, 1}));
    }

    // Closing discards what was not committed.
    void closingDiscardsTheOpenTransaction()
    {
        WorkingDir wd;
        OutputCapture out;
        {
            Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            // The insert itself succeeds, so the empty table afterwards can only come from closing
            // without a commit.
            QVERIFY(c.insert("punishment", {1, QStringLiteral("lost"), 1, 1}));
        }
        QCOMPARE(countRows(wd.databaseFile(), QStringLiteral("punishment")), 0);
    }

    // A second opening under a registered name, in the same thread, closes
    // the first connection: its uncommitted rows leave no trace.
    void secondOpeningUnderTheSameNameClosesTheFirst()
    {
        WorkingDir wd;
        OutputCapture out;
        Connection first(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        first.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        // Left uncommitted on purpose. SQLite allows one writer at a time, so the second
        // connection could not write while this transaction stayed open.
        QVERIFY(first.insert("punishment", {1, QStringLiteral("first"), 1, 1}));

        Connection second(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        second.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        // The first object still exists but has lost its connection. Its commit must then return
        // false and must not reach the second connection, which now owns the name.
        QVERIFY(!first.isOpen());
        QVERIFY(second.isOpen());
        QVERIFY(!first.commit());
        QVERIFY(second.insert("punishment", {2, QStringLiteral("second"), 1, 1}));
        QVERIFY(second.commit());

        const QList<QVariantList> rows =
            queryFile(wd.databaseFile(), QStringLiteral("SELECT game_time FROM punishment"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(0).toString(), QStringLiteral("second"));
    }

    // A thread that opens a name whose connection another thread still uses
    // leaves that connection alone and stays closed itself.
    void openingNeverTakesAnotherThreadsConnection()
    {
        WorkingDir wd;
        OutputCapture out;
        Connection owner(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        owner.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        QVERIFY(owner.insert("punishment", {1, QStringLiteral("owner"), 1, 1}));

        // Both flags start as true, the wrong answer. If the thread body never ran, the checks
        // below would fail instead of passing by accident.
        bool otherOpen = true;
        bool otherInserted = true;
        QThread *other = QThread::create([&] {
            Connection intruder(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            intruder.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            otherOpen = intruder.isOpen();
            // The insert is tried only if the connection is open. The flag then turns false either
            // way, unless a row was really written.
            otherInserted = intruder.isOpen() && intruder.insert("punishment", {2, QStringLiteral("intruder"), 1, 1});
        });
        other->start();
        // Waiting for the end of the thread comes before the flags are read, so they are never
        // read while the thread is writing them.
        QVERIFY(other->wait(5000));
        delete other;
        QVERIFY(!otherOpen);
        QVERIFY(!otherInserted);

        // The owner's connection and its open transaction are untouched.
        QVERIFY(owner.isOpen());
        // The commit shows that the transaction begun before the other thread ran was neither
        // ended nor rolled back by it.
        QVERIFY(owner.commit());
        const QList<QVariantList> rows =
            queryFile(wd.databaseFile(), QStringLiteral("SELECT game_time FROM punishment"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(0).toString(), QStringLiteral("owner"));
        // The refused opening does not pass silently: the second thread's attempt leaves an error
        // line.
        QVERIFY(out.console().contains(QStringLiteral("] Create DB Error:")));
    }

    void releaseConnectionOnlyInTheOwningThread()
    {
        WorkingDir wd;
        OutputCapture out;
        Connection c(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        c.initDatabase(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));

        // Starts as true, so only a real refusal in the other thread can make the check pass.
        bool releasedElsewhere = true;
        QThread *other = QThread::create(
            [&] { releasedElsewhere = SQLiteInterface::releaseConnection(QStringLiteral("Kovrants")); });
        other->start();
        QVERIFY(other->wait(5000));
        delete other;
        QVERIFY(!releasedElsewhere);
        QVERIFY(c.isOpen());

        // A name that was never registered gives false, the same answer as for a connection of
        // another thread. The result alone does not tell the two apart.
        QVERIFY(!SQLiteInterface::releaseConnection(QStringLiteral("Unknown")));
        // The same call succeeds in the thread that opened the connection. The object c outlives
        // it, so c must report itself closed and later be destroyed with its name already gone
        // from Qt's list.
        QVERIFY(SQLiteInterface::releaseConnection(QStringLiteral("Kovrants")));
        QVERIFY(!c.isOpen());
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("Kovrants")));
    }
};

// A QCoreApplication is enough here, since the tests use no windows.
QTEST_GUILESS_MAIN(TestSqliteInterface)
#include "test_sqlite_interface.moc"
