// The server runs once per machine: a lock file named after the instance
// name marks the running server, which holds the file's native lock for as
// long as it runs. A lock left by a process that no longer runs does not
// block a new start, nor does one left empty or cut short by a start that
// ended before writing it; one whose native lock a live process holds always
// does, whatever the file says.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class SingleInstance {
public:
    enum Result {
        Acquired,
        // A running process holds the lock: the server runs already.
        HeldByRunningInstance,
        // The lock file could not be made, read or taken over, or is not a
        // regular file; failure() says why.
        Failed,
    };

    // The file "<name>.lock" in dir (SKIRMIX_LOCK_DIR when set, else the
    // system's temporary directory, shared by every user).
    explicit SingleInstance(const QString &name, const QString &dir = QString());
    ~SingleInstance();

    Result acquire();
    QString lockFilePath() const { return path; }
    // After Failed: what failed, with the lock file's path and the system's
    // error.
    QString failure() const { return failureText; }

    static QString defaultDirectory();

private:
    QString path;
    QString failureText;
    std::unique_ptr<QLockFile> lock;
};
