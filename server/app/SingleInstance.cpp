#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A start writes its lock file right after creating it, so a file whose
// information cannot be parsed is either being written this moment or was
// left empty or cut short by a start that ended (a crash, a full disk). One
// older than this, or seen unchanged for this long, is of the second kind.
constexpr qint64 INCOMPLETE_LOCK_MS = 5000;
// How often a lock file that another start is writing or removing is looked
// at again.
constexpr unsigned long POLL_MS = 100;
// The bound of a start's whole wait on other starts: beyond the time an
// incomplete lock file is waited for, room for the file to be removed and
// made anew by others, as starts at the same moment do.
constexpr qint64 ACQUIRE_BOUND_MS = 3 * INCOMPLETE_LOCK_MS;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool processRunning(qint64 pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Why a file cannot be created: the creation a lock makes, done again to read
// the system's error.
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

// One file under the lock file's name, as it was seen: a file written or
// replaced since differs in one of these.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileVersion of(const struct stat &st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    bool operator==(const FileVersion &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
    bool operator!=(const FileVersion &o) const { return !(*this == o); }

    qint64 ageMs() const
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return qint64(now.tv_sec - modified.tv_sec) * 1000 + (now.tv_nsec - modified.tv_nsec) / 1000000;
    }
};

// What the lock file says, read once.
struct LockReading {
    enum State {
        // No file under the name any more, or it changed while being read.
        Gone,
        // The file cannot be opened for reading; error holds why.
        Unreadable,
        // Readable, but holds no process's information.
        Incomplete,
        // The process, host and program that wrote it.
        Written,
    };
    State state = Gone;
    int error = 0;
    FileVersion version;
    qint64 pid = 0;
    QString host;
};

// Opens the file under the lock file's name for reading without waiting:
// opening a FIFO for reading waits for a writer.
int openWithoutWaiting(const QByteArray &file)
{
    return ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

LockReading readLock(const QLockFile &lock, const QString &path)
{
    LockReading reading;
    const QByteArray file = QFile::encodeName(path);
    const int fd = openWithoutWaiting(file);
    if (fd < 0) {
        if (errno != ENOENT) {
            reading.state = LockReading::Unreadable;
            reading.error = errno;
        }
        return reading;
    }
    struct stat before {};
    const bool opened = ::fstat(fd, &before) == 0;
    ::close(fd);
    // Anything but a regular file is refused before the lock reads it; one
    // put in its place since is looked at anew.
    if (!opened || !S_ISREG(before.st_mode))
        return reading;
    // The information is parsed by the lock itself, by the file's name; the
    // file under that name must be the one opened above, unchanged.
    QString app;
    const bool written = lock.getLockInfo(&reading.pid, &reading.host, &app);
    struct stat after {};
    if (::stat(file.constData(), &after) != 0 || FileVersion::of(after) != FileVersion::of(before))
        return reading;
    reading.state = written ? LockReading::Written : LockReading::Incomplete;
    reading.version = FileVersion::of(before);
    return reading;
}

enum class Removal {
    // Removed, or changed since it was seen: the lock file is looked at anew.
    Done,
    // Another start is removing it this moment.
    Busy,
    // A live process holds the file's native lock, as the lock's owner does
    // for as long as it runs.
    Held,
    Failed,
};

QString removalFailure(const QString &path, const LockReading &stale, const QString &error)
{
    const QString file = QDir::toNativeSeparators(path);
    if (stale.state == LockReading::Written)
        return QCoreApplication::translate("SingleInstance",
                                           "Cannot remove the lock file %1 left by process %2, "
                                           "which no longer runs: %3")
            .arg(file)
            .arg(stale.pid)
            .arg(error);
    return QCoreApplication::translate("SingleInstance", "Cannot remove the incomplete lock file %1: %2")
        .arg(file, error);
}

// Removes the lock file seen stale, unless it has changed since or a live
// process holds its native lock. A lock's owner holds that lock on its file
// from making the file until it ends, whatever the file says: a start that
// has not written it yet, or a server in another process namespace, whose
// process number means nothing here. The native lock is taken here, without
// waiting, and held until the file is gone, so that no owner can come
// between the test and the removal. The removal is made under the guard file
// that the lock takes for its own removals, so that no start removes the
// lock file another has just made in place of the stale one; nothing else
// takes the native lock of a file it did not make.
Removal removeStale(const QString &path, const LockReading &stale, QString *failure)
{
    const QString guardPath = path + QStringLiteral(".rmlock");
    QLockFile guard(guardPath);
    // A removal takes no time: a guard this old was left by a start that
    // ended in the middle of one.
    guard.setStaleLockTime(int(INCOMPLETE_LOCK_MS));
    if (!guard.tryLock(0)) {
        if (guard.error() == QLockFile::LockFailedError)
            return Removal::Busy;
        // Where no guard can be made, the lock file cannot be removed either.
        *failure = removalFailure(path, stale, creationError(guardPath));
        return Removal::Failed;
    }
    const QByteArray file = QFile::encodeName(path);
    const int fd = openWithoutWaiting(file);
    if (fd < 0)
        return Removal::Done;
    // Closing the descriptor releases the native lock: only once the file
    // has been removed.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || FileVersion::of(opened) != stale.version)
        return Removal::Done;
    // On a file system without native locks nobody holds one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Removal::Held;
    struct stat named {};
    if (::stat(file.constData(), &named) != 0 || FileVersion::of(named) != stale.version)
        return Removal::Done;
    if (::unlink(file.constData()) != 0) {
        *failure = removalFailure(path, stale, systemError(errno));
        return Removal::Failed;
    }
    return Removal::Done;
}

// Anything but a regular file under the lock file's name (a FIFO, a
// directory) is no lock file: reading it could wait for ever.
bool otherThanRegularFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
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
    // The lock's age rule would take over a running process's lock too; the
    // age of a lock file is judged here, and only of one that holds no
    // process's information.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Result SingleInstance::acquire()
{
    failureText.clear();
    if (lock->isLocked())
        return Acquired;
    QElapsedTimer waited;
    waited.start();
    // The incomplete lock file last seen, and since when it has not changed.
    FileVersion incomplete;
    QElapsedTimer incompleteSeen;
    for (;;) {
        // The lock reads a file it finds under its name, and would wait for
        // ever on a FIFO: anything but a regular file is refused first.
        if (otherThanRegularFile(path)) {
            failureText = QCoreApplication::translate("SingleInstance", "The lock file %1 is not a regular file")
                              .arg(QDir::toNativeSeparators(path));
            return Failed;
        }
        if (lock->tryLock(0))
            return Acquired;
        if (lock->error() != QLockFile::LockFailedError || waited.hasExpired(ACQUIRE_BOUND_MS))
            break;
        // The file exists. A lock whose process has ended has been taken
        // over above unless its file could not be removed.
        const LockReading seen = readLock(*lock, path);
        bool stale = false;
        switch (seen.state) {
        case LockReading::Gone:
            continue;
        case LockReading::Unreadable:
            // Whose lock it is cannot be told: neither a running instance
            // nor a lock to take over.
            failureText = QCoreApplication::translate("SingleInstance", "Cannot read the lock file %1: %2")
                              .arg(QDir::toNativeSeparators(path), systemError(seen.error));
            return Failed;
        case LockReading::Written:
            // A lock that another machine holds counts as held.
            if ((!seen.host.isEmpty() && seen.host != QSysInfo::machineHostName()) || processRunning(seen.pid))
                return HeldByRunningInstance;
            stale = true;
            break;
        case LockReading::Incomplete:
            if (!incompleteSeen.isValid() || seen.version != incomplete) {
                incomplete = seen.version;
                incompleteSeen.start();
            }
            stale = seen.version.ageMs() > INCOMPLETE_LOCK_MS || incompleteSeen.hasExpired(INCOMPLETE_LOCK_MS);
            break;
        }
        if (stale) {
            const Removal removal = removeStale(path, seen, &failureText);
            if (removal == Removal::Held)
                return HeldByRunningInstance;
            if (removal == Removal::Failed)
                return Failed;
            if (removal == Removal::Done)
                continue;
        }
        // Another start is writing the lock file or removing it.
        QThread::msleep(POLL_MS);
    }
    // The file cannot be made, or other starts kept it in the way all along.
    failureText = QCoreApplication::translate("SingleInstance", "Cannot create the lock file %1: %2")
                      .arg(QDir::toNativeSeparators(path), creationError(path));
    return Failed;
}

QString SingleInstance::defaultDirectory()
{
    const QString configured = qEnvironmentVariable("SKIRMIX_LOCK_DIR");
    return configured.isEmpty() ? QDir::tempPath() : configured;
}
