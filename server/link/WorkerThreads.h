// Threads of the link managers and the log writer: each worker object lives
// in a thread of its own, is asked to close from the GUI thread, and its
// thread is ended with a bound, while the GUI thread keeps handling the
// blocking deliveries the worker may still be waiting on.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QThread;

// Moves worker to a new thread named name and starts it; the worker is
// deleted in its thread when the thread finishes.
QThread *startWorkerInThread(QObject *worker, const char *name);

// Runs fn in target's thread and waits at most timeoutMs for it, handling
// this thread's events meanwhile. Returns false when it timed out.
bool callInThreadAndWait(QObject *target, const std::function<void()> &fn, int timeoutMs = 5000);

// Ends the thread's event loop and waits at most timeoutMs for it, handling
// this thread's events meanwhile. A finished thread is deleted and the
// pointer cleared; one that did not finish is left running (and reported on
// the console) so shutdown can go on. Returns whether it finished.
bool joinWorkerThread(QThread *&thread, int timeoutMs);
