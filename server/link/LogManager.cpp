#include "LogManager.h"

#include "Overrides.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace {

// The log name used when none is given: the application name when one was
// set. Qt 5 reports the executable's name when none was set; that one is not
// used, so a server that sets no name gets "<date>_.log".
QString defaultLogName()
{
    if (!QCoreApplication::instance())
        return QString();
    const QString app = QCoreApplication::applicationName();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (app == exe || app == QFileInfo(exe).completeBaseName())
        return QString();
    return app;
}

} // namespace

LogManager::LogManager(QString name, bool bAddTime, QObject *parent)
    : QObject(nullptr)
    , addTime(bAddTime)
    , codec(QTextCodec::codecForName("GBK"))
{
    Q_UNUSED(name);
    Q_UNUSED(parent);
}

LogManager::~LogManager()
{
    closeFile();
}

QString LogManager::fileName() const
{
    return file ? file->fileName() : QString();
}

bool LogManager::isOpen() const
{
    return file && file->isOpen();
}

void LogManager::rcvInitLogManager(QString name, bool bAddTime, bool bAppend)
{
    addTime = bAddTime;
    const QDateTime now = QDateTime::currentDateTime();
    const QString dir = skirmixAppDir() + QStringLiteral("/Logs");
    QDir().mkpath(dir);
    if (name.isEmpty())
        name = defaultLogName();
    const QString path = dir + QLatin1Char('/') + now.toString(QStringLiteral("yyyy-MM-dd")) +
                         QLatin1Char('_') + name + QStringLiteral(".log");
    closeFile();
    file.reset(new QFile(path));
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    mode |= bAppend ? QIODevice::Append : QIODevice::Truncate;
    file->open(mode); // a failed open leaves the writer without a file
}

void LogManager::append(QString szText)
{
    if (!file || !file->isOpen())
        return;
    QString line;
    if (addTime)
        line = QTime::currentTime().toString(QStringLiteral("[hh:mm:ss.zzz] "));
    line += szText;
    line += QStringLiteral("\r\n");
    const QByteArray bytes = codec ? codec->fromUnicode(line) : line.toLocal8Bit();
    file->write(bytes);
    // Flushed per line, so a crash or a kill loses nothing already logged.
    file->flush();
}

void LogManager::closeLogManager()
{
    if (!file || !file->isOpen())
        return;
    file->close();
    if (QFileInfo(file->fileName()).size() == 0)
        QFile::remove(file->fileName());
}

void LogManager::closeFile()
{
    if (!file)
        return;
    closeLogManager();
    file.reset();
}
