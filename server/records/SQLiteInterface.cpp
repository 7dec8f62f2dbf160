#include "SQLiteInterface.h"

#include "Overrides.h"

#include "ConsoleLog.h"
#include "RecordsResources.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QTextCodec>
#include <QThread>

namespace {

const char *const kModule = "DB";

// Who opened which registered connection, and in which thread, so a
// connection is only ever closed by the thread that uses it.
struct Owner {
    SQLiteInterface *object = nullptr;
    QThread *thread = nullptr;
};
QMutex g_ownersLock;
QHash<QString, Owner> g_owners;

QByteArray local8(const QString &text) { return text.toLocal8Bit(); }

QString programDir()
{
    // Without an application object and without an override there is no
    // program directory; never fall back to the working directory.
    if (qEnvironmentVariableIsEmpty("SKIRMIX_APP_DIR") && QCoreApplication::instance() == nullptr)
        return QString();
    return skirmixAppDir();
}

} // namespace

SQLiteInterface::SQLiteInterface(const QString &connectionName, const QString &sqlScriptPath)
    : sqlScriptPath(sqlScriptPath), connectionName(connectionName)
{
}

SQLiteInterface::~SQLiteInterface()
{
    closeConnection();
}

QString SQLiteInterface::resolveScriptPath(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isAbsolute() || path.startsWith(QLatin1Char(':')))
        return path;
    const QString dir = programDir();
    if (!dir.isEmpty()) {
        const QString onDisk = QDir(dir).filePath(path);
        if (QFileInfo(onDisk).isFile())
            return onDisk;
    }
    skirmixRecordsInitResources();
    const QString compiled = QStringLiteral(":/") + QDir::cleanPath(path);
    if (QFileInfo(compiled).isFile())
        return compiled;
    return QString();
}

void SQLiteInterface::registerOwner()
{
    QMutexLocker lock(&g_ownersLock);
    g_owners.insert(connectionName, Owner{this, QThread::currentThread()});
    m_registered = true;
}

void SQLiteInterface::unregisterOwner()
{
    QMutexLocker lock(&g_ownersLock);
    auto it = g_owners.find(connectionName);
    if (it != g_owners.end() && it->object == this)
        g_owners.erase(it);
    m_registered = false;
}

void SQLiteInterface::closeConnection()
{
    for (QSqlQuery *q : qAsConst(m_inserts))
        delete q;
    m_inserts.clear();
    query.reset();
    m_inTransaction = false;
    if (!m_registered)
        return;
    const QString name = database.connectionName();
    database.close();
    database = QSqlDatabase();
    unregisterOwner();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool SQLiteInterface::releaseConnection(const QString &name)
{
    SQLiteInterface *owner = nullptr;
    {
        QMutexLocker lock(&g_ownersLock);
        auto it = g_owners.constFind(name);
        if (it == g_owners.constEnd() || it->thread != QThread::currentThread())
            return false;
        owner = it->object;
    }
    owner->closeConnection();
    return true;
}

void SQLiteInterface::initDatabase(const QString &name, const QString &scriptPath)
{
    // Opening again: drop what this object had open first.
    closeConnection();
    connectionName = name;
    sqlScriptPath = scriptPath;
    m_openError.clear();

    // 1. A connection of the same name is closed and removed first, but only
    //    by the thread that uses it.
    if (QSqlDatabase::contains(connectionName)) {
        if (!releaseConnection(connectionName)) {
            bool ownedElsewhere = false;
            {
                QMutexLocker lock(&g_ownersLock);
                ownedElsewhere = g_owners.contains(connectionName);
            }
            if (ownedElsewhere) {
                m_openError = QStringLiteral("the connection name is in use by another thread");
                consoleLog(CONSOLE_ERROR, kModule, "Create DB Error:%s", local8(m_openError).constData());
                return;
            }
            QSqlDatabase::removeDatabase(connectionName);
        }
    }

    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    registerOwner();

    // 2. The directory; a failure shows up as a failed open below.
    QDir().mkdir(QStringLiteral("databases"));

    // 3. and 4. The file, created by the open when missing.
    database.setDatabaseName(QStringLiteral("databases/") + connectionName + QStringLiteral(".sqlite3"));
    // A file that opens but takes no writes (read-only file or directory, a
    // newer file format) would lose every row of every match: it counts as a
    // failed opening, and the connection is closed again.
    QString unwritable;
    if (database.open() && !probeWritable(&unwritable)) {
        database.close();
        m_openError = QStringLiteral("databases/%1.sqlite3 cannot be written: %2").arg(connectionName, unwritable);
    } else if (!database.isOpen()) {
        m_openError = database.lastError().text();
    }
    if (database.isOpen()) {
        consoleLog(CONSOLE_INFO, kModule, "Create DB [ %s ]success!", local8(connectionName).constData());
    } else {
        consoleLog(CONSOLE_ERROR, kModule, "Create DB Error:%s", local8(m_openError).constData());
    }

    // 5. The statement object.
    query = std::make_unique<QSqlQuery>(database);
    if (isOpen()) {
        // Rows are only appended, a transaction a match, and nothing is read
        // back: 256 KiB of pages is all that needs. SQLite's default of 2 MB
        // would fill over the first matches and be kept to the end.
        query->exec(QStringLiteral("PRAGMA cache_size=-256"));
        query->finish();
    }

    // 6. Probe. The count is not read: only whether the statement ran.
    bool probed = false;
    if (isOpen()) {
        probed = query->exec(QStringLiteral(
            "select count(*) from sqlite_master where type='table' and name='game'"));
        query->finish();
    }
    if (probed) {
        runSqlScript(sqlScriptPath);
        consoleLog(CONSOLE_INFO, kModule, "table does  exist");
    } else {
        consoleLog(CONSOLE_INFO, kModule, "table does not exist");
        qDebug("table does not exist");
        runSqlScript(sqlScriptPath);
    }

    // 7. The transaction that collects the rows.
    transaction();
}

void SQLiteInterface::runSqlScript(const QString &path)
{
    if (!isOpen()) {
        consoleLog(CONSOLE_INFO, kModule, "NOOPEN");
        return;
    }
    // A script that cannot be found or opened reads as empty.
    QByteArray bytes;
    const QString resolved = resolveScriptPath(path);
    if (!resolved.isEmpty()) {
        QFile file(resolved);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            bytes = file.readAll();
    }

    // The script is in the program's 8-bit encoding (GBK).
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    const QString text = codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);

    // Purely textual split, empty parts kept. A part that is only blanks
    // cannot run; it is passed over as a failed statement would be.
    const QStringList parts = text.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        query->exec(part);
        query->finish();
    }
}

bool SQLiteInterface::probeWritable(QString *why)
{
    // A table created and dropped again inside a transaction that is rolled
    // back: it needs the file and its journal to be writable and leaves
    // nothing behind.
    QSqlQuery probe(database);
    bool ok = probe.exec(QStringLiteral("BEGIN"));
    ok = ok && probe.exec(QStringLiteral("CREATE TABLE skirmix_write_probe (x INTEGER)"));
    if (!ok && why)
        *why = probe.lastError().text();
    probe.finish();
    probe.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool SQLiteInterface::transaction()
{
    if (!isOpen())
        return false;
    const bool ok = database.transaction();
    if (ok)
        m_inTransaction = true;
    return ok;
}

bool SQLiteInterface::commit()
{
    if (!isOpen())
        return false;
    const bool ok = database.commit();
    if (ok)
        m_inTransaction = false;
    return ok;
}

bool SQLiteInterface::rollback()
{
    if (!isOpen())
        return false;
    const bool ok = database.rollback();
    // A rollback that fails finds nothing open any more (the database may
    // have rolled back by itself after a failed commit).
    m_inTransaction = false;
    return ok;
}

QString SQLiteInterface::lastErrorText() const
{
    if (!isOpen())
        return QStringLiteral("the database is not open");
    return database.lastError().text();
}

bool SQLiteInterface::isOpen() const
{
    return m_registered && database.isOpen();
}

bool SQLiteInterface::insertRow(const char *table, const QVector<QVariant> &values, QString *error)
{
    // One statement per table and number of values.
    const QByteArray key = QByteArray(table) + '/' + QByteArray::number(values.size());
    QSqlQuery *insert = m_inserts.value(key, nullptr);
    if (insert == nullptr) {
        // Table names are constants of the program; values are only ever bound.
        QString sql = QStringLiteral("INSERT INTO ") + QString::fromLatin1(table) + QStringLiteral(" VALUES (");
        for (int i = 0; i < values.size(); ++i)
            sql += (i == 0) ? QStringLiteral("?") : QStringLiteral(", ?");
        sql += QLatin1Char(')');
        insert = new QSqlQuery(database);
        if (!insert->prepare(sql)) {
            if (error)
                *error = insert->lastError().text();
            delete insert;
            return false;
        }
        m_inserts.insert(key, insert);
    }
    for (int i = 0; i < values.size(); ++i)
        insert->bindValue(i, values.at(i));
    const bool ok = insert->exec();
    if (!ok && error)
        *error = insert->lastError().text();
    insert->finish();
    if (!ok) {
        // A statement prepared against an older schema may keep failing;
        // prepare it afresh next time.
        m_inserts.remove(key);
        delete insert;
    }
    return ok;
}
