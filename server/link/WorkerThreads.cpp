/*
 * Starts, calls into and ends worker threads; both waits are bounded and keep handling the
 * caller's events.
 */
#include "WorkerThreads.h"

#include "ConsoleLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

QThread *startWorkerInThread(QObject *worker, const char *name)
{
    auto *thread = new QThread;
    thread->setObjectName(QString::fromLatin1(name));
    worker->moveToThread(thread);
    // Qt still carries out deferred deletes after finished is emitted, so the worker dies in its
    // own thread although the event loop has ended.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return thread;
}

bool callInThreadAndWait(QObject *target, const std::function<void()> &fn, int timeoutMs)
{
    // Shared with the queued call, which may still run after a timeout, when this function has
    // returned; whatever fn refers to must live that long too.
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        target,
        [fn, done] {
            fn();
            done->store(true);
        },
        Qt::QueuedConnection);

    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done->load() || elapsed.elapsed() >= timeoutMs)
            loop.quit();
    });
    poll.start();
    if (!done->load())
        loop.exec();
    return done->load();
}

bool joinWorkerThread(QThread *&thread, int timeoutMs)
{
    if (!thread)
        return true;
    thread->quit();
    QElapsedTimer elapsed;
    elapsed.start();
    // Each wait gives up after 10 ms, so events are handled between slices.
    while (!thread->wait(10)) {
        // A late blocking delivery from the worker still gets through.
        QCoreApplication::processEvents();
        if (elapsed.elapsed() >= timeoutMs) {
            consoleLog(CONSOLE_WARNING, "APP", "Thread %s did not end within %d ms",
                       thread->objectName().toLocal8Bit().constData(), timeoutMs);
            // The QThread object is deliberately not deleted: destroying one that is still running
            // aborts the program.
            thread = nullptr;
            return false;
        }
    }
    delete thread;
    thread = nullptr;
    return true;
}
