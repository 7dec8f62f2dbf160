#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool processRunning(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Why the lock file cannot be created: the creation the lock makes, done
// again to read the system's error.
QString creationError(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemError(errno);
    // Whatever stood in the way a moment ago has gone.
    ::close(fd);
    ::unlink(file.constData());
    return QCoreApplication::translate("SingleInstance", "no error on a second try");
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &dir)
{
    const QString base = dir.isEmpty() ? defaultDirectory() : dir;
    // A directory that cannot be made shows as the lock file's own failure.
    QDir().mkpath(base);
    path = QDir(base).filePath(name + QStringLiteral(".lock"));
    lock.reset(new QLockFile(path));
    // Never stale by age: only a lock whose process has ended is taken over.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Result SingleInstance::acquire()
{
    failureText.clear();
    if (lock->isLocked() || lock->tryLock(0))
        return Acquired;
    if (lock->error() == QLockFile::LockFailedError) {
        // The file exists. A lock whose process has ended has been taken
        // over above unless its file could not be removed; a lock that
        // cannot be read, or that another machine holds, counts as held.
        qint64 pid = 0;
        QString host;
        QString app;
        if (!lock->getLockInfo(&pid, &host, &app) || (!host.isEmpty() && host != QSysInfo::machineHostName()) ||
            processRunning(pid))
            return HeldByRunningInstance;
        const QByteArray file = QFile::encodeName(path);
        if (::unlink(file.constData()) != 0) {
            failureText = QCoreApplication::translate("SingleInstance",
                                                      "Cannot remove the lock file %1 left by process %2, "
                                                      "which no longer runs: %3")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(pid)
                              .arg(systemError(errno));
            return Failed;
        }
        if (lock->tryLock(0))
            return Acquired;
        // Another start took it in between.
        if (lock->error() == QLockFile::LockFailedError)
            return HeldByRunningInstance;
    }
    failureText = QCoreApplication::translate("SingleInstance", "Cannot create the lock file %1: %2")
                      .arg(QDir::toNativeSeparators(path), creationError(path));
    return Failed;
}

QString SingleInstance::defaultDirectory()
{
    const QString configured = qEnvironmentVariable("SKIRMIX_LOCK_DIR");
    return configured.isEmpty() ? QDir::tempPath() : configured;
}
