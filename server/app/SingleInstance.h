// The server runs once per machine: a lock file named after the instance
// name marks the running server, which holds the file's native lock for as
// long as it runs. A lock left by a process that no longer runs does not
// block a new start (nor one whose process number another program, or this
// start, has taken since), nor does one left empty or cut short by a start
// that ended before writing it; one whose native lock a live process holds
// always does, whatever the file says.
//
// The file is the one Qt's QLockFile makes (the process number, program name,
// host name, machine and boot ids, a line each, under the file's native
// lock), so that servers built either way see each other's locks. It is made
// and read here, never through QLockFile: the lock directory is by default
// the temporary directory that every user may write, and whatever stands at
// the lock file's path (a FIFO, a symbolic link, a device) is opened without
// waiting and without following a link, and read only once it is known to be
// a regular file.
#pragma once

#include <QString>

#include <functional>

class SingleInstance {
public:
    enum Result {
        Acquired,
        // A running process holds the lock: the server runs already.
        HeldByRunningInstance,
        // The lock file could not be made, read or taken over, or is not a
        // regular file; failure() says why.
        Failed,
        // The start was to stop while it waited for another start's lock
        // file (the pause said so).
        Stopped,
    };

    // The file "<name>.lock" in dir (SKIRMIX_LOCK_DIR when set, else the
    // system's temporary directory, shared by every user).
    explicit SingleInstance(const QString &name, const QString &dir = QString());
    // Removes the lock file when it is held.
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // Waits up to the given milliseconds (0: only for what is due at once)
    // while another start writes or removes the lock file, and answers
    // whether the start goes on. Without one, the wait is a plain sleep.
    using Pause = std::function<bool(int ms)>;
    // Takes the lock, waiting a bounded time for other starts; every wait
    // goes through pause, and a false answer ends it with Stopped.
    Result acquire(const Pause &pause = Pause());
    QString lockFilePath() const { return path; }
    // After Failed: what failed, with the path of the file in the way (the
    // lock file, or the guard beside it under which a stale one is removed)
    // and the system's error.
    QString failure() const { return failureText; }

    static QString defaultDirectory();

private:
    QString path;
    QString failureText;
    // The lock file made and held, with its native lock; -1 while not held.
    int lockFd = -1;
};
