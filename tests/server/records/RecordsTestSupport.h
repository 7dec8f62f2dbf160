// Helpers of the recording tests: a fresh working directory per test, a
// capture of the console log and of the plain diagnostic lines, and a
// read-only look into a database file through a connection of its own.
#pragma once

#include "ConsoleLog.h"
#include "RecordsOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <cstdio>
#include <memory>

namespace recordstest {

// Makes a fresh directory under the test's scratch directory the working
// directory; the previous one comes back on destruction.
class WorkingDir
{
public:
    WorkingDir()
        : m_previous(QDir::currentPath()),
          m_dir(QDir(scratchRoot()).filePath(QStringLiteral("wd-XXXXXX")))
    {
        QVERIFY2(m_dir.isValid(), "cannot create a scratch directory");
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    ~WorkingDir() { QDir::setCurrent(m_previous); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString databaseFile(const QString &name = QStringLiteral("Kovrants")) const
    {
        return m_dir.filePath(QStringLiteral("databases/") + name + QStringLiteral(".sqlite3"));
    }

    static QString scratchRoot()
    {
        const QByteArray env = qgetenv("SKIRMIX_TEST_SCRATCH");
        return env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env);
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Collects what the console log and the plain diagnostic lines write while
// it lives.
class OutputCapture
{
public:
    OutputCapture() : m_console(std::tmpfile()), m_plain(std::tmpfile())
    {
        consolelog::setOutput(m_console, 0);
        recordsout::setOutput(m_plain);
    }
    ~OutputCapture()
    {
        consolelog::setOutput(nullptr, -1);
        recordsout::setOutput(nullptr);
        std::fclose(m_console);
        std::fclose(m_plain);
    }
    QString console() const { return readAll(m_console); }
    QString plain() const { return readAll(m_plain); }
    QStringList plainLines() const { return plain().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    static QString readAll(FILE *f)
    {
        std::fflush(f);
        const long end = std::ftell(f);
        QByteArray bytes(static_cast<int>(end), '\0');
        std::rewind(f);
        const size_t n = std::fread(bytes.data(), 1, static_cast<size_t>(end), f);
        bytes.resize(static_cast<int>(n));
        std::fseek(f, 0, SEEK_END);
        return QString::fromLocal8Bit(bytes);
    }
    FILE *m_console;
    FILE *m_plain;
};

// Runs one query on a database file through a private connection and
// returns its rows. An error fails the running test.
inline QList<QVariantList> queryFile(const QString &file, const QString &sql, QString *error = nullptr)
{
    static int serial = 0;
    const QString name = QStringLiteral("reader-%1").arg(++serial);
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << row;
                }
            } else if (error) {
                *error = q.lastError().text();
            }
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Number of rows of a table in a database file (-1 when it cannot be read).
inline int countRows(const QString &file, const QString &table)
{
    QString error;
    const QList<QVariantList> rows = queryFile(file, QStringLiteral("SELECT count(*) FROM ") + table, &error);
    if (rows.isEmpty())
        return -1;
    return rows.first().value(0).toInt();
}

// Makes `file` an SQLite database that SQLite itself opens read-only
// (whatever the user's rights: a root test cannot drop its own): one table,
// then a file-format write version above what SQLite writes (header byte 18).
inline void makeReadOnlyDatabase(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString error;
    queryFile(file, QStringLiteral("CREATE TABLE punishment (a INTEGER, b TEXT, c INTEGER, d INTEGER)"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(18));
    QVERIFY(f.putChar(3));
}

// Compares a stored row with the expected values, kind by kind: a QString
// must come back as text, a double as a real of exactly that value, any
// integer as an integer of that value.
inline bool sameRow(const QVariantList &actual, const QVariantList &expected, QString *why)
{
    if (actual.size() != expected.size()) {
        *why = QStringLiteral("%1 values stored, %2 expected").arg(actual.size()).arg(expected.size());
        return false;
    }
    for (int i = 0; i < expected.size(); ++i) {
        const QVariant &a = actual.at(i);
        const QVariant &e = expected.at(i);
        bool ok = false;
        switch (static_cast<QMetaType::Type>(e.type())) {
        case QMetaType::QString:
            ok = a.type() == QVariant::String && a.toString() == e.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            ok = a.type() == QVariant::Double && a.toDouble() == e.toDouble();
            break;
        default:
            ok = a.type() == QVariant::LongLong && a.toLongLong() == e.toLongLong();
            break;
        }
        if (!ok) {
            *why = QStringLiteral("value %1: stored %2 (%3), expected %4 (%5)")
                       .arg(i + 1)
                       .arg(a.toString(), QString::fromLatin1(a.typeName()), e.toString(),
                            QString::fromLatin1(e.typeName()));
            return false;
        }
    }
    return true;
}

} // namespace recordstest
