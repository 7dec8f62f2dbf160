// The log-file writer: file name by date and log name, the time-stamped line
// with CR LF, GBK text, a line on disk as soon as it is written, appending
// across runs, removal of an empty file, nothing after close, and the order of
// lines sent from another thread.
#include "LogManager.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QtTest>

class TestLogManager : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fileNamedByDateAndName_data();
    void fileNamedByDateAndName();
    void applicationNameWhenNoLogName();
    void lineFormWithTimeStamp();
    void lineFormWithoutTimeStamp();
    void chineseTextIsGbk();
    void eachLineReachesDiskAtOnce();
    void secondRunAppends();
    void truncateModeStartsEmpty();
    void emptyFileRemovedOnClose();
    void linesAfterCloseDropped();
    void unwritableFolderDropsLinesSilently();
    void queuedFromAnotherThreadKeepsOrder();

private:
    // Builds the expected path from the date, an underscore and the log name. An empty name leaves
    // the underscore directly before ".log".
    QString logPath(const QString &name = QString()) const
    {
        return dir->path() + QStringLiteral("/Logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
               QLatin1Char('_') + name + QStringLiteral(".log");
    }
    // A file that cannot be opened gives an empty result, the same as an empty file, so tests
    // about a file being there or gone use QFile::exists instead.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }
    std::unique_ptr<QTemporaryDir> dir;
};

void TestLogManager::init()
{
    // Each test gets a new folder, and replacing the old object removes the previous one. No test
    // therefore finds log lines left by another, although they share the same date and often the
    // same file name.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    // Has to be set before a test opens its log, since the Logs folder is expected below this
    // directory.
    qputenv("SKIRMIX_APP_DIR", dir->path().toLocal8Bit());
}

void TestLogManager::fileNamedByDateAndName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QTest::newRow("empty name: date and underscore") << QString() << date + "_.log";
    QTest::newRow("named") << "match" << date + "_match.log";
}

void TestLogManager::fileNamedByDateAndName()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    // The folder must not exist yet, so that the test shows the writer creating it.
    QVERIFY(!QDir(dir->path() + "/Logs").exists());
    LogManager log(QString(), true);
    log.rcvInitLogManager(name, true, true);
    // The file is open straight after the init call, before the first line is written.
    QVERIFY(log.isOpen());
    QCOMPARE(log.fileName(), dir->path() + "/Logs/" + fileName);
    // Without a line the file would be removed on close and the existence check below would fail.
    log.append(QStringLiteral("hello"));
    log.closeLogManager();
    QVERIFY(QFile::exists(dir->path() + "/Logs/" + fileName));
}

void TestLogManager::applicationNameWhenNoLogName()
{
    // A name the program set itself stands in for an empty log name.
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Referee"));
    LogManager log;
    log.rcvInitLogManager(QString(), true, true);
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // would hand the changed name on to the tests that follow. The file name was already fixed by
    // the init call.
    QCoreApplication::setApplicationName(before);
    QCOMPARE(log.fileName(), logPath(QStringLiteral("Referee")));
    log.closeLogManager();
}

void TestLogManager::lineFormWithTimeStamp()
{
    LogManager log;
    log.rcvInitLogManager(QString(), true, true);
    // The times taken before and after the two lines enclose the stamp that is checked below.
    const QTime before = QTime::currentTime();
    log.append(QStringLiteral("[S] - Server started,listen on TCP port:5555"));
    log.append(QString());
    const QTime after = QTime::currentTime();
    log.closeLogManager();

    const QByteArray content = readAll(logPath());
    const QList<QByteArray> lines = content.split('\n');
    // Two lines and the empty rest after the last newline.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[2].isEmpty());
    // Splitting at the newline leaves the carriage return at the end of each piece, so the pattern
    // has to ask for it.
    const QRegularExpression re(QStringLiteral("^\\[(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)\\] (.*)\r$"));
    const auto m = re.match(QString::fromLatin1(lines[0]));
    QVERIFY2(m.hasMatch(), lines[0].constData());
    QCOMPARE(m.captured(2), QStringLiteral("[S] - Server started,listen on TCP port:5555"));
    const QTime stamp = QTime::fromString(m.captured(1), QStringLiteral("hh:mm:ss.zzz"));
    QVERIFY(stamp.isValid());
    // If midnight passes in between, after is smaller than before and the range says nothing, so
    // the check is skipped. The lower bound allows one millisecond of slack.
    if (after >= before) // not across midnight
        QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
    // An empty text still gives a stamped line.
    QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \r$"))
                .match(QString::fromLatin1(lines[1]))
                .hasMatch());
}

void TestLogManager::lineFormWithoutTimeStamp()
{
    LogManager log(QString(), true);
    // The second argument turns the time stamp off, which makes the file content predictable down
    // to the byte.
    log.rcvInitLogManager(QString(), false, true);
    log.append(QStringLiteral("one"));
    log.append(QStringLiteral("two"));
    log.closeLogManager();
    QCOMPARE(readAll(logPath()), QByteArray("one\r\ntwo\r\n"));
}

void TestLogManager::chineseTextIsGbk()
{
    LogManager log;
    log.rcvInitLogManager(QString(), false, true);
    // Two Chinese characters next to plain letters: GBK stores the first two in two bytes each and
    // the letters in one byte each.
    log.append(QStringLiteral("正常 Red"));
    log.closeLogManager();
    // "正常" in GBK.
    QCOMPARE(readAll(logPath()), QByteArray("\xD5\xFD\xB3\xA3 Red\r\n"));
    QCOMPARE(QTextCodec::codecForName("GBK")->toUnicode(readAll(logPath())), QStringLiteral("正常 Red\r\n"));
}

void TestLogManager::eachLineReachesDiskAtOnce()
{
    LogManager log;
    log.rcvInitLogManager(QString(), false, true);
    log.append(QStringLiteral("first"));
    // Read through another handle while the writer still holds the file.
    QCOMPARE(readAll(logPath()), QByteArray("first\r\n"));
    log.append(QStringLiteral("second"));
    // Read again after a second line, to show that not just the first write after opening reaches
    // the disk.
    QCOMPARE(readAll(logPath()), QByteArray("first\r\nsecond\r\n"));
    log.closeLogManager();
}

void TestLogManager::secondRunAppends()
{
    {
        LogManager log;
        log.rcvInitLogManager(QString(), false, true);
        log.append(QStringLiteral("run 1"));
        log.closeLogManager();
    }
    {
        // A new writer opens the file of the first run again; the third argument true makes it
        // continue behind the existing lines.
        LogManager log;
        log.rcvInitLogManager(QString(), false, true);
        log.append(QStringLiteral("run 2"));
        log.closeLogManager();
    }
    QCOMPARE(readAll(logPath()), QByteArray("run 1\r\nrun 2\r\n"));
}

void TestLogManager::truncateModeStartsEmpty()
{
    {
        LogManager log;
        log.rcvInitLogManager(QString(), false, true);
        log.append(QStringLiteral("old"));
        log.closeLogManager();
    }
    LogManager log;
    // With false as the third argument the existing file is emptied on opening, so "old" must be
    // gone.
    log.rcvInitLogManager(QString(), false, false);
    log.append(QStringLiteral("new"));
    log.closeLogManager();
    QCOMPARE(readAll(logPath()), QByteArray("new\r\n"));
}

void TestLogManager::emptyFileRemovedOnClose()
{
    LogManager log;
    log.rcvInitLogManager(QString(), true, true);
    // Opening alone creates the file, even with time stamps on, and writes nothing into it.
    // Closing then finds it empty and removes it.
    QVERIFY(QFile::exists(logPath()));
    log.closeLogManager();
    QVERIFY(!QFile::exists(logPath()));
    QVERIFY(!log.isOpen());
}

void TestLogManager::linesAfterCloseDropped()
{
    LogManager log;
    log.rcvInitLogManager(QString(), false, true);
    log.append(QStringLiteral("kept"));
    log.closeLogManager();
    // Must neither reopen the file nor keep the line for later.
    log.append(QStringLiteral("dropped"));
    log.closeLogManager(); // closing twice does nothing
    QCOMPARE(readAll(logPath()), QByteArray("kept\r\n"));
}

void TestLogManager::unwritableFolderDropsLinesSilently()
{
    // "Logs" is a plain file: the folder cannot be made, nothing is written.
    QFile blocker(dir->path() + "/Logs");
    // Opening for writing creates the empty plain file that takes the place of the folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogManager log;
    log.rcvInitLogManager(QString(), true, true);
    QVERIFY(!log.isOpen());
    log.append(QStringLiteral("nowhere"));
    log.closeLogManager();
    // The line must not have ended up in the blocking file either.
    QCOMPARE(QFileInfo(blocker.fileName()).size(), qint64(0));
}

// Drives the writer as the server does: queued signals into its own thread.
class LogDriver : public QObject {
    Q_OBJECT
signals:
    // The arguments match those of rcvInitLogManager: log name, time stamp on or off, append or
    // truncate.
    void sendInitLogManager(QString name, bool bAddTime, bool bAppend);
    void appendToLogManager(QString szText);
    void sendCloseLogManager();
};

void TestLogManager::queuedFromAnotherThreadKeepsOrder()
{
    QThread thread;
    // Created without a parent, since Qt does not move an object that has one to another thread.
    auto *log = new LogManager(QString(), true);
    log->moveToThread(&thread);
    // The writer is deleted when its thread finishes, so it must not be deleted by hand.
    connect(&thread, &QThread::finished, log, &QObject::deleteLater);
    thread.start();
    LogDriver driver;
    // The driver lives in the test thread and the writer in its own, so these connections are
    // queued. Events from one thread to one receiver are handled in the order they were posted,
    // also across different signals, which keeps init first and close last.
    connect(&driver, &LogDriver::sendInitLogManager, log, &LogManager::rcvInitLogManager);
    connect(&driver, &LogDriver::appendToLogManager, log, &LogManager::append);
    connect(&driver, &LogDriver::sendCloseLogManager, log, &LogManager::closeLogManager);

    emit driver.sendInitLogManager(QString(), false, true);
    QByteArray expected;
    for (int i = 0; i < 500; ++i) {
        emit driver.appendToLogManager(QStringLiteral("line %1").arg(i));
        expected += "line " + QByteArray::number(i) + "\r\n";
    }
    emit driver.sendCloseLogManager();
    // Waits until the writer has caught up: the empty call queues behind the init, the 500 lines
    // and the close, and returns only after it has run. It would deadlock if the writer lived in
    // the calling thread.
    QMetaObject::invokeMethod(log, [] {}, Qt::BlockingQueuedConnection);
    QCOMPARE(readAll(logPath()), expected);
    thread.quit();
    // The thread has to be finished before its QThread object goes out of scope, since destroying
    // a running QThread aborts the program.
    thread.wait();
}

QTEST_GUILESS_MAIN(TestLogManager)
#include "test_log_manager.moc"
