/*
 * Runs the log writer, the client server and the robot server as workers in threads of their own,
 * and gathers what they report. start connects the log worker first, so server messages find it
 * ready; they arrive through appendServerLog, which prints them and forwards them to the log. stop
 * closes the workers in the opposite order and only then ends their threads.
 */
#include "LinkRuntime.h"

#include "ConsoleLog.h"
#include "LogManager.h"
#include "SocketManager.h"
#include "SocketRobotManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace {

int consoleLevelOf(int logType)
{
    switch (logType) {
    case LOG_TYPE_ALERT:
        return CONSOLE_WARNING;
    case LOG_TYPE_OK:
        return CONSOLE_SUCCESS;
    case LOG_TYPE_USER:
        return CONSOLE_EVENT;
    case LOG_TYPE_SYSTEM:
        return CONSOLE_NOTE;
    default:
        return CONSOLE_PLAIN;
    }
}

QThread *startWorker(QObject *worker, const char *name)
{
    auto *thread = new QThread;
    thread->setObjectName(QString::fromLatin1(name));
    worker->moveToThread(thread);
    // The worker is deleted as its thread finishes, so nobody else may delete it.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    return thread;
}

// Runs fn in target's thread and waits for it while this thread goes on
// handling its own events, so a worker that is itself waiting on this thread
// (a blocking frame delivery) cannot deadlock the shutdown.
void callAndWait(QObject *target, const std::function<void()> &fn)
{
    QEventLoop loop;
    QMetaObject::invokeMethod(
        target,
        [&] {
            fn();
            // Queued to the loop's own thread, so the quit takes effect even when fn finishes
            // before exec has begun. The target's thread must be running its event loop, or the
            // wait never ends.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
}

void endThread(QThread *&thread)
{
    if (!thread)
        return;
    thread->quit();
    while (!thread->wait(10))
        QCoreApplication::processEvents(); // a late blocking delivery still gets through
    // Destroying a QThread that still runs would abort the program, hence the wait above.
    delete thread;
    thread = nullptr;
}

} // namespace

LinkRuntime::LinkRuntime(QObject *parent)
    : QObject(parent)
{
    // Queued signals can only carry registered argument types, so this comes before the
    // connections made in start.
    SocketManager::registerMetaTypes();
    SocketRobotManager::registerMetaTypes();
}

LinkRuntime::~LinkRuntime()
{
    stop();
}

void LinkRuntime::start()
{
    if (running)
        return;
    running = true;

    logManager = new LogManager(QString(), true);
    logThread = startWorker(logManager, "LogManager");
    connect(this, &LinkRuntime::sendInitLogManager, logManager, &LogManager::rcvInitLogManager);
    connect(this, &LinkRuntime::appendToLogManager, logManager, &LogManager::append);
    // This object lives in another thread than the worker, so the call is queued and runs in the
    // log thread, ahead of lines appended later.
    emit sendInitLogManager(QString(), true, true);

    socketManager = new SocketManager;
    clientThread = startWorker(socketManager, "SocketManager");
    connect(this, &LinkRuntime::startServer, socketManager, qOverload<>(&SocketManager::startServer));
    connect(socketManager, &SocketManager::appendServerLog, this, &LinkRuntime::appendServerLog);
    connect(socketManager, &SocketManager::PackageDecodeSuccessPeri, this, &LinkRuntime::onPeripheralFrame);
    emit startServer();

    robotManager = new SocketRobotManager;
    robotThread = startWorker(robotManager, "SocketRobotManager");
    connect(this, &LinkRuntime::startRobotServer, robotManager, &SocketRobotManager::startServer);
    connect(robotManager, &SocketRobotManager::appendServerLog, this, &LinkRuntime::appendServerLog);
    // The link thread waits until the frame has been handled, as it will for
    // the main window.
    connect(robotManager, &SocketRobotManager::RobotCmdReceived, this, &LinkRuntime::onRobotCmdReceived,
            Qt::BlockingQueuedConnection);
    emit startRobotServer();
}

void LinkRuntime::stop()
{
    if (!running)
        return;
    // Cleared first because the waits below go on handling events, and a second stop reached from
    // one of them must return at once.
    running = false;
    // The append is queued to the log worker ahead of its close below, so this line is still
    // handled.
    appendServerLog(tr("Server app exit"), LOG_TYPE_MESSAGE);

    // Each close runs in its worker's thread and is waited for, so nothing
    // is left queued when the threads end.
    if (robotManager) {
        // Cut before closing, so a new frame no longer makes the robot thread wait for this one.
        // Messages the worker emits while closing do not reach the log either.
        disconnect(robotManager, nullptr, this, nullptr);
        SocketRobotManager *m = robotManager;
        callAndWait(m, [m] { m->onCloseSocket(); });
    }
    if (socketManager) {
        disconnect(socketManager, nullptr, this, nullptr);
        SocketManager *m = socketManager;
        callAndWait(m, [m] { m->onCloseSocket(); });
    }
    if (logManager) {
        LogManager *m = logManager;
        callAndWait(m, [m] { m->closeLogManager(); });
    }

    consoleLog(CONSOLE_WARNING, "APP", "App exiting...");

    endThread(robotThread);
    endThread(clientThread);
    endThread(logThread);
    // The workers were deleted when their threads ended, so the pointers are only cleared.
    robotManager = nullptr;
    socketManager = nullptr;
    logManager = nullptr;
}

void LinkRuntime::appendServerLog(QString szText, int logType)
{
    // Passed as an argument and not as the format, so a percent sign in the text is printed as it
    // stands.
    consoleLog(consoleLevelOf(logType), "Server", "%s", szText.toLocal8Bit().constData());
    emit appendToLogManager(tr("[S] - ") + szText);
}

void LinkRuntime::onRobotCmdReceived(QByteArray frame)
{
    Q_UNUSED(frame);
    // Runs in this object's thread while the robot thread waits, so the counter needs no lock.
    ++robotFrames;
}

void LinkRuntime::onPeripheralFrame(QByteArray frame, QString senderIp)
{
    Q_UNUSED(frame);
    Q_UNUSED(senderIp);
    // Also delivered in this object's thread, but the client server's thread does not wait for it.
    ++deviceFrames;
}
