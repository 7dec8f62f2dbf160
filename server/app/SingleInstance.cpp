#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A start writes its lock file right after creating it, so a file whose
// information cannot be parsed is either being written this moment or was
// left empty or cut short by a start that ended (a crash, a full disk). One
// older than this, or seen unchanged for this long, is of the second kind.
// A removal guard this old was left by a start that ended in the middle of a
// removal, which takes no time.
constexpr qint64 INCOMPLETE_LOCK_MS = 5000;
// How often a lock file that another start is writing or removing is looked
// at again.
constexpr int POLL_MS = 100;
// The bound of a start's whole wait on other starts: beyond the time an
// incomplete lock file is waited for, room for the file to be removed and
// made anew by others, as starts at the same moment do.
constexpr qint64 ACQUIRE_BOUND_MS = 3 * INCOMPLETE_LOCK_MS;
// More than a lock file's information ever takes: what lies beyond is not
// read.
constexpr int MOST_READ = 4096;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An open file, closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd; }
    int release() { return std::exchange(fd, -1); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd;
};

// One file under a lock file's name, as it was seen: a file written or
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

// The file name of the program that a process runs, read from the link
// /proc/<pid>/exe as QLockFile reads it (without the mark of a program file
// deleted since it was started); empty when the link cannot be read, and
// *error then says why.
QString programOf(const QByteArray &exeLink, int *error = nullptr)
{
    char link[PATH_MAX];
    const ssize_t length = ::readlink(exeLink.constData(), link, sizeof link - 1);
    if (length <= 0) {
        if (error)
            *error = length < 0 ? errno : ENOENT;
        return QString();
    }
    QByteArray exe(link, int(length));
    static const char deleted[] = " (deleted)";
    if (exe.endsWith(deleted))
        exe.chop(int(sizeof deleted - 1));
    return QFileInfo(QFile::decodeName(exe)).fileName();
}

// The running program's file name, as QLockFile names the owner of a lock:
// a server that reads the lock with QLockFile compares it with the name of
// the process whose number the file holds.
QByteArray programName()
{
    return programOf(QByteArrayLiteral("/proc/self/exe")).toUtf8();
}

// The owner's information, line by line as QLockFile writes it: the process
// number, the program's name, the host name, the machine's and the boot's
// ids.
QByteArray lockFileContents()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' + programName() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// Removes the file under the name if it is the one open as fd, as the lock's
// owner does when it lets the lock go: whatever stands there in its place is
// someone else's.
void removeOwn(const QByteArray &file, int fd)
{
    struct stat own {};
    struct stat named {};
    if (::fstat(fd, &own) == 0 && ::lstat(file.constData(), &named) == 0 && own.st_dev == named.st_dev &&
        own.st_ino == named.st_ino && ::unlink(file.constData()) != 0)
        qWarning("Cannot remove the lock file %s: %s", file.constData(), std::strerror(errno));
}

enum class Making {
    Made,
    // Something stands under the name already, or the file cannot be made;
    // the error says which.
    NotMade,
    // Made, but another process took its native lock the moment it was made:
    // one removing what it saw under the name before. The file is left to
    // it and looked at anew.
    Contended,
};

// Makes a lock file where nothing stands under its name, without following a
// symbolic link, takes its native lock and writes the owner's information,
// as QLockFile does. The open file is held in *made.
Making makeLockFile(const QByteArray &file, Fd *made, int *error)
{
    Fd fd(::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        *error = errno;
        return Making::NotMade;
    }
    // On a file system without native locks nobody holds one, and the
    // owner's information alone tells whose the file is.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Making::Contended;
    if (!writeAll(fd.get(), lockFileContents())) {
        *error = errno;
        removeOwn(file, fd.get());
        return Making::NotMade;
    }
    ::fdatasync(fd.get());
    *made = std::move(fd);
    return Making::Made;
}

// What stands under a lock file's name, looked at without following a
// symbolic link and opened, only when it is a regular file, without waiting:
// opening a FIFO for reading waits for a writer, and a device may do
// anything.
struct Look {
    enum Kind {
        // Nothing, or something other than was first seen: looked at anew.
        Missing,
        SymbolicLink,
        // A FIFO, a directory, a device, a socket.
        NotRegular,
        // Cannot be looked at or opened; error holds why (and version what
        // was seen of a file that cannot be opened).
        Unreadable,
        // A regular file, open for reading in fd.
        Regular,
    };
    Kind kind = Missing;
    int error = 0;
    Fd fd;
    FileVersion version;
};

Look lookAt(const QByteArray &file)
{
    Look look;
    struct stat named {};
    if (::lstat(file.constData(), &named) != 0) {
        if (errno != ENOENT) {
            look.kind = Look::Unreadable;
            look.error = errno;
        }
        return look;
    }
    if (S_ISLNK(named.st_mode)) {
        look.kind = Look::SymbolicLink;
        return look;
    }
    if (!S_ISREG(named.st_mode)) {
        look.kind = Look::NotRegular;
        return look;
    }
    // As seen, until it is opened: the age of a file that cannot be opened.
    look.version = FileVersion::of(named);
    Fd fd(::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Gone, or a symbolic link put in its place since.
        if (errno == ENOENT || errno == ELOOP)
            return look;
        look.kind = Look::Unreadable;
        look.error = errno;
        return look;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        look.kind = Look::Unreadable;
        look.error = errno;
        return look;
    }
    // Something else put in its place since: looked at anew.
    if (!S_ISREG(opened.st_mode))
        return look;
    look.kind = Look::Regular;
    look.fd = std::move(fd);
    look.version = FileVersion::of(opened);
    return look;
}

// What the lock file says, read once.
struct LockReading {
    enum State {
        // No file under the name any more, or it changed while being read.
        Gone,
        SymbolicLink,
        NotRegular,
        // The file cannot be opened or read; error holds why.
        Unreadable,
        // Readable, but holds no process's information.
        Incomplete,
        // The process and host that wrote it.
        Written,
    };
    State state = Gone;
    int error = 0;
    FileVersion version;
    qint64 pid = 0;
    // The program's and the host's names; empty when the file does not name
    // them.
    QString program;
    QString host;
};

// A line of the owner's information counts only with its end: a file cut
// short in the middle of a line does not say what the line would have said.
bool parseLockInfo(const QByteArray &data, qint64 *pid, QString *program, QString *host)
{
    const QList<QByteArray> lines = data.split('\n');
    const auto line = [&lines](int i) {
        QByteArray text = lines.at(i);
        if (text.endsWith('\r'))
            text.chop(1);
        return text;
    };
    if (lines.size() < 2)
        return false;
    bool ok = false;
    *pid = line(0).toLongLong(&ok);
    if (!ok || *pid <= 0)
        return false;
    program->clear();
    host->clear();
    if (lines.size() > 2)
        *program = QString::fromUtf8(line(1));
    if (lines.size() > 3)
        *host = QString::fromUtf8(line(2));
    return true;
}

// Whether the lock file's owner still runs, as QLockFile tells it: the
// process the file names runs, and runs the program the file names; a
// process number that another program has taken since is no owner. Neither
// is this start's own process: a server that ran as the first process of a
// container and was killed leaves the number that its next start gets again.
// A process whose program cannot be told (another user's, or no /proc), or
// a file that names no program, counts as the owner. Only a lock on this
// host is looked at this way; the native lock of a file whose owner runs
// decides in the end (removeUnheld).
bool ownerRunning(const LockReading &seen)
{
    if (seen.pid <= 0 || seen.pid == QCoreApplication::applicationPid())
        return false;
    if (::kill(static_cast<pid_t>(seen.pid), 0) != 0 && errno != EPERM)
        return false;
    if (seen.program.isEmpty())
        return true;
    int error = 0;
    const QString running = programOf("/proc/" + QByteArray::number(seen.pid) + "/exe", &error);
    // No link: ended meanwhile, or a kernel's own thread, neither of which
    // runs a program; unless no process has one here (no /proc).
    if (running.isEmpty())
        return error != ENOENT || programName().isEmpty();
    return running == QFileInfo(seen.program).fileName();
}

LockReading readLock(const QByteArray &file)
{
    LockReading reading;
    Look look = lookAt(file);
    switch (look.kind) {
    case Look::Missing:
        return reading;
    case Look::SymbolicLink:
        reading.state = LockReading::SymbolicLink;
        return reading;
    case Look::NotRegular:
        reading.state = LockReading::NotRegular;
        return reading;
    case Look::Unreadable:
        reading.state = LockReading::Unreadable;
        reading.error = look.error;
        reading.version = look.version;
        return reading;
    case Look::Regular:
        break;
    }
    QByteArray data(MOST_READ, Qt::Uninitialized);
    int length = 0;
    while (length < data.size()) {
        const ssize_t got = ::read(look.fd.get(), data.data() + length, size_t(data.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reading.state = LockReading::Unreadable;
            reading.error = errno;
            return reading;
        }
        if (got == 0)
            break;
        length += int(got);
    }
    data.truncate(length);
    // The file under the name must be the one read, unchanged.
    struct stat after {};
    if (::lstat(file.constData(), &after) != 0 || FileVersion::of(after) != look.version)
        return reading;
    reading.state = parseLockInfo(data, &reading.pid, &reading.program, &reading.host) ? LockReading::Written
                                                                                        : LockReading::Incomplete;
    reading.version = look.version;
    return reading;
}

// Why a file under a lock file's name is no lock file, or an empty string.
QString notALockFile(const QString &path, LockReading::State state)
{
    const QString file = QDir::toNativeSeparators(path);
    if (state == LockReading::SymbolicLink)
        return QCoreApplication::translate("SingleInstance", "The lock file %1 is a symbolic link").arg(file);
    if (state == LockReading::NotRegular)
        return QCoreApplication::translate("SingleInstance", "The lock file %1 is not a regular file").arg(file);
    return QString();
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

// Removes the file seen under the name, unless it has changed since or a live
// process holds its native lock. A lock's owner holds that lock on its file
// from making the file until it ends, whatever the file says. The native
// lock is taken here, without waiting, and held until the file is gone, so
// that no owner comes between the test and the removal.
Removal removeUnheld(const QByteArray &file, const FileVersion &seen, int *error)
{
    const Look look = lookAt(file);
    if (look.kind != Look::Regular || look.version != seen)
        return Removal::Done;
    // On a file system without native locks nobody holds one.
    if (::flock(look.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Removal::Held;
    struct stat named {};
    if (::lstat(file.constData(), &named) != 0 || FileVersion::of(named) != seen)
        return Removal::Done;
    if (::unlink(file.constData()) != 0) {
        *error = errno;
        return Removal::Failed;
    }
    return Removal::Done;
}

// The guard file "<lock file>.rmlock" under which a stale lock file is
// removed, as QLockFile takes it for its own removals: so that no start
// removes the lock file another has just made in place of the stale one. It
// is a lock file of its own kind, made, read and taken over as the lock file
// is, and removed when the guard ends.
class RemovalGuard {
public:
    enum Taking { Taken, Busy, Failed };

    explicit RemovalGuard(const QString &path) : path(path), file(QFile::encodeName(path)) {}
    ~RemovalGuard()
    {
        if (fd.get() >= 0)
            removeOwn(file, fd.get());
    }

    Taking take();
    // After Failed: what failed, naming the guard, with the system's error;
    // empty where the guard cannot be made because the lock file's directory
    // cannot be written (read-only, or not this user's to write), which
    // keeps the lock file from being removed as well: error() says why.
    QString failure() const { return failureText; }
    int error() const { return takeError; }

private:
    QString path;
    QByteArray file;
    Fd fd;
    QString failureText;
    int takeError = 0;
};

RemovalGuard::Taking RemovalGuard::take()
{
    const QString guard = QDir::toNativeSeparators(path);
    // A guard taken over by another start at the same moment is not chased.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (makeLockFile(file, &fd, &takeError)) {
        case Making::Made:
            return Taken;
        case Making::Contended:
            return Busy;
        case Making::NotMade:
            break;
        }
        if (takeError != EEXIST) {
            // The guard's own failure (its name too long, a full disk)
            // names the guard.
            if (takeError != EROFS && takeError != EACCES)
                failureText = QCoreApplication::translate("SingleInstance", "Cannot create the removal guard %1: %2")
                                  .arg(guard, systemError(takeError));
            return Failed;
        }
        const LockReading seen = readLock(file);
        bool stale = false;
        switch (seen.state) {
        case LockReading::Gone:
            continue;
        case LockReading::SymbolicLink:
        case LockReading::NotRegular:
            failureText = notALockFile(path, seen.state);
            return Failed;
        case LockReading::Unreadable:
            // Another user's guard, which its owner removes at once; one
            // left for longer than a removal takes was left by a start that
            // ended, and this user cannot tell whose it is nor remove it.
            if (qAbs(seen.version.ageMs()) <= INCOMPLETE_LOCK_MS)
                return Busy;
            takeError = seen.error;
            failureText = QCoreApplication::translate("SingleInstance", "Cannot read the removal guard %1: %2")
                              .arg(guard, systemError(seen.error));
            return Failed;
        case LockReading::Written:
            stale = (seen.host.isEmpty() || seen.host == QSysInfo::machineHostName()) && !ownerRunning(seen);
            break;
        case LockReading::Incomplete:
            break;
        }
        stale = stale || qAbs(seen.version.ageMs()) > INCOMPLETE_LOCK_MS;
        if (!stale)
            return Busy;
        switch (removeUnheld(file, seen.version, &takeError)) {
        case Removal::Done:
            continue;
        case Removal::Held:
        case Removal::Busy:
            return Busy;
        case Removal::Failed:
            // Another user's guard in a directory that keeps each user's
            // files from the others.
            failureText = QCoreApplication::translate("SingleInstance", "Cannot remove the stale removal guard %1: %2")
                              .arg(guard, systemError(takeError));
            return Failed;
        }
    }
    return Busy;
}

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
// process holds its native lock (a start that has not written it yet, or a
// server in another process namespace, whose process number means nothing
// here), under the removal guard; nothing else takes the native lock of a
// file it did not make.
Removal removeStale(const QString &path, const LockReading &stale, QString *failure)
{
    RemovalGuard guard(path + QStringLiteral(".rmlock"));
    switch (guard.take()) {
    case RemovalGuard::Taken:
        break;
    case RemovalGuard::Busy:
        return Removal::Busy;
    case RemovalGuard::Failed:
        // Where the directory keeps the guard from being made, the lock
        // file cannot be removed either: its removal is what failed.
        *failure = guard.failure();
        if (failure->isEmpty())
            *failure = removalFailure(path, stale, systemError(guard.error()));
        return Removal::Failed;
    }
    int error = 0;
    const Removal removal = removeUnheld(QFile::encodeName(path), stale.version, &error);
    if (removal == Removal::Failed)
        *failure = removalFailure(path, stale, systemError(error));
    return removal;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &dir)
{
    const QString base = dir.isEmpty() ? defaultDirectory() : dir;
    // A directory that cannot be made shows as the lock file's own failure.
    QDir().mkpath(base);
    path = QDir(base).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    if (lockFd < 0)
        return;
    // Removed while its native lock is still held, then let go.
    removeOwn(QFile::encodeName(path), lockFd);
    ::close(lockFd);
}

SingleInstance::Result SingleInstance::acquire(const Pause &pause)
{
    failureText.clear();
    if (lockFd >= 0)
        return Acquired;
    const auto goOn = [&pause](int ms) {
        if (pause)
            return pause(ms);
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
        return true;
    };
    const QByteArray file = QFile::encodeName(path);
    QElapsedTimer waited;
    waited.start();
    // The incomplete lock file last seen, and since when it has not changed.
    FileVersion incomplete;
    QElapsedTimer incompleteSeen;
    int error = 0;
    for (;;) {
        Fd made;
        const Making making = makeLockFile(file, &made, &error);
        if (making == Making::Made) {
            lockFd = made.release();
            return Acquired;
        }
        if (making == Making::Contended) {
            if (!goOn(0))
                return Stopped;
            continue;
        }
        if (error != EEXIST || waited.hasExpired(ACQUIRE_BOUND_MS))
            break;
        // Something stands under the name.
        const LockReading seen = readLock(file);
        bool stale = false;
        switch (seen.state) {
        case LockReading::Gone:
            if (!goOn(0))
                return Stopped;
            continue;
        case LockReading::SymbolicLink:
        case LockReading::NotRegular:
            failureText = notALockFile(path, seen.state);
            return Failed;
        case LockReading::Unreadable:
            // Whose lock it is cannot be told: neither a running instance
            // nor a lock to take over.
            failureText = QCoreApplication::translate("SingleInstance", "Cannot read the lock file %1: %2")
                              .arg(QDir::toNativeSeparators(path), systemError(seen.error));
            return Failed;
        case LockReading::Written:
            // A lock that another machine holds counts as held.
            if ((!seen.host.isEmpty() && seen.host != QSysInfo::machineHostName()) || ownerRunning(seen))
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
            if (removal == Removal::Done) {
                if (!goOn(0))
                    return Stopped;
                continue;
            }
        }
        // Another start is writing the lock file or removing it.
        if (!goOn(POLL_MS))
            return Stopped;
    }
    // The file cannot be made, or other starts kept it in the way all along.
    failureText = QCoreApplication::translate("SingleInstance", "Cannot create the lock file %1: %2")
                      .arg(QDir::toNativeSeparators(path), systemError(error));
    return Failed;
}

QString SingleInstance::defaultDirectory()
{
    const QString configured = qEnvironmentVariable("SKIRMIX_LOCK_DIR");
    return configured.isEmpty() ? QDir::tempPath() : configured;
}
