// The server runs once per machine: a lock file named after the instance
// name marks the running server. A lock left by a process that no longer
// runs does not block a new start.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class SingleInstance {
public:
    // The file "<name>.lock" in dir (SKIRMIX_LOCK_DIR when set, else the
    // system's temporary directory, shared by every user).
    explicit SingleInstance(const QString &name, const QString &dir = QString());
    ~SingleInstance();

    // Takes the lock; false when another running process holds it.
    bool acquire();
    QString lockFilePath() const { return path; }

    static QString defaultDirectory();

private:
    QString path;
    std::unique_ptr<QLockFile> lock;
};
