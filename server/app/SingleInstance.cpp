#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>

SingleInstance::SingleInstance(const QString &name, const QString &dir)
{
    const QString base = dir.isEmpty() ? defaultDirectory() : dir;
    QDir().mkpath(base);
    path = QDir(base).filePath(name + QStringLiteral(".lock"));
    lock.reset(new QLockFile(path));
    // Never stale by age: only a lock whose process has ended is taken over.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    if (lock->isLocked())
        return true;
    return lock->tryLock(0);
}

QString SingleInstance::defaultDirectory()
{
    const QString configured = qEnvironmentVariable("SKIRMIX_LOCK_DIR");
    return configured.isEmpty() ? QDir::tempPath() : configured;
}
