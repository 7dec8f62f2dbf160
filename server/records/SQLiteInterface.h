// One connection to a match database file "databases/<name>.sqlite3" under
// the working directory: opening creates the directory, the file and the
// tables (by running the table script) and begins a transaction; derived
// classes then insert rows and commit or roll back.
//
// A connection is opened, used and closed in one thread only: the thread that
// called initDatabase().
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class QThread;

class SQLiteInterface
{
public:
    SQLiteInterface(const QString &connectionName, const QString &sqlScriptPath);
    virtual ~SQLiteInterface();

    SQLiteInterface(const SQLiteInterface &) = delete;
    SQLiteInterface &operator=(const SQLiteInterface &) = delete;

    // Registers and opens the connection in the calling thread, runs the
    // table script and begins a transaction. Never fails as a whole: a
    // connection that cannot be opened stays closed (see isOpen()).
    void initDatabase(const QString &connectionName, const QString &sqlScriptPath);
    // Runs the statements of a script file (split at every ';') on the open
    // connection; failures of single statements are ignored.
    void runSqlScript(const QString &path);

    // Begins a transaction: false when the connection is closed or a
    // transaction is already open.
    bool transaction();
    // Commits the open transaction: false when the connection is closed, no
    // transaction is open, or the database refuses (lastErrorText() says why).
    bool commit();
    // Discards the open transaction: false when the connection is closed or
    // no transaction is open.
    bool rollback();
    bool isOpen() const;
    // Whether a transaction begun here is still open: a commit that failed
    // leaves it open until it is committed or rolled back.
    bool inTransaction() const { return m_inTransaction; }
    // The driver's text for the last failed operation on the connection.
    QString lastErrorText() const;
    // Why the last opening left the connection closed; empty when it opened.
    const QString &openError() const { return m_openError; }

    // Closes this object's connection and unregisters its name. Closing
    // discards an uncommitted transaction. Call it in the connection's thread.
    void closeConnection();

    // Closes the connection registered under `name` when the object that
    // opened it did so in the calling thread; returns whether a connection
    // was closed. Lets the thread that owns a connection hand the name over
    // before another thread opens its own connection under it.
    static bool releaseConnection(const QString &name);

    const QString &name() const { return connectionName; }

    // The file a script path names: an absolute path as given; a relative
    // path under the program's directory when that file exists there; else
    // the copy compiled into the program's resources (":/" + path) when there
    // is one; else an empty text (no script). A relative path is never read
    // from the working directory.
    static QString resolveScriptPath(const QString &path);

protected:
    // Inserts one row into `table`, the values bound by position in order.
    // Returns true when the row was stored; on failure *error gets the
    // driver's text. The connection must be open.
    bool insertRow(const char *table, const QVector<QVariant> &values, QString *error);

    QString sqlScriptPath;
    QSqlDatabase database;
    QString connectionName;
    std::unique_ptr<QSqlQuery> query;

private:
    void registerOwner();
    void unregisterOwner();
    // Whether the open file takes writes (a change that is rolled back at
    // once); *why gets the driver's text when it does not.
    bool probeWritable(QString *why);

    // One prepared insert statement per table, kept while the connection is open.
    QHash<QByteArray, QSqlQuery *> m_inserts;
    bool m_registered = false;
    bool m_inTransaction = false;
    QString m_openError;
};
