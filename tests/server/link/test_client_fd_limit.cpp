// The client server out of descriptors: with the process's descriptor limit
// lowered below what waiting idle connections need, accepting pauses (one
// alert, no retry loop), resumes when idle connections are dropped, and a team
// client waiting behind them gets in and logs in.
#include "LinkTestUtil.h"
#include "LogTypes.h"
#include "ServerSecurityChecker.h"
#include "SocketManager.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <sys/resource.h>

#include <memory>
#include <set>

namespace {

std::set<int> openDescriptors()
{
    std::set<int> fds;
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return fds;
    const int own = dirfd(d);
    while (dirent *e = readdir(d)) {
        bool ok = false;
        const int fd = QByteArray(e->d_name).toInt(&ok);
        if (ok && fd != own)
            fds.insert(fd);
    }
    closedir(d);
    return fds;
}

// The lowest descriptor limit that leaves exactly `spare` descriptors free.
rlim_t limitLeaving(int spare)
{
    const std::set<int> used = openDescriptors();
    int fd = 0;
    for (int free = 0;; ++fd) {
        if (used.count(fd) == 0 && ++free > spare)
            break;
    }
    return static_cast<rlim_t>(fd);
}

} // namespace

class TestClientFdLimit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void outOfDescriptorsPausesAcceptingUntilIdleConnectionsAreDropped();

private:
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            mgr->onHeartbeat();
    }
    int alerts() const
    {
        int n = 0;
        for (const QList<QVariant> &args : *logSpy)
            if (args.at(1).toInt() == LOG_TYPE_ALERT &&
                args.at(0).toString().startsWith(QLatin1String("Client connections cannot be accepted")))
                ++n;
        return n;
    }

    QTemporaryDir appDir;
    QByteArray digest;
    rlimit saved{};
    std::unique_ptr<SocketManager> mgr;
    std::unique_ptr<QSignalSpy> logSpy;
};

void TestClientFdLimit::initTestCase()
{
    QVERIFY(appDir.isValid());
    digest = installClientProgram(appDir.path(), "a client program");
    QVERIFY(!digest.isEmpty());
    ServerSecurityChecker::initDigest();
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
}

void TestClientFdLimit::cleanup()
{
    setrlimit(RLIMIT_NOFILE, &saved);
    logSpy.reset();
    mgr.reset();
}

void TestClientFdLimit::outOfDescriptorsPausesAcceptingUntilIdleConnectionsAreDropped()
{
    constexpr int kSpare = 3; // descriptors left for accepted connections
    constexpr int kIdle = 2 * kSpare;
    mgr.reset(new SocketManager);
    mgr->setHeartbeatInterval(3600 * 1000); // ticks are stepped by hand
    logSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::appendServerLog));
    mgr->startServer();
    QVERIFY(mgr->tcpPort() != 0);

    // Idle connections from as many peers (within every cap), then a team
    // client whose login waits in its connection behind them. Every client
    // descriptor exists before the limit is lowered.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.emplace_back(new RawClient);
        QVERIFY(idle.back()->open(QByteArray("127.0.0.").append(QByteArray::number(11 + i)).constData(),
                                  mgr->tcpPort()));
    }
    RawClient team;
    QVERIFY(team.open("127.0.0.1", mgr->tcpPort()));
    QVERIFY(team.send(clientPackage(4, CLIENT_CMD_LOGIN, loginData(5, digest, "Delta"))));

    rlimit low = saved;
    low.rlim_cur = limitLeaving(kSpare);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);

    // The server takes what it can, then pauses instead of trying again and again.
    QVERIFY(waitUntil([&] { return mgr->acceptingPaused(); }, 10000));
    QVERIFY(mgr->connectionCount() <= kSpare);
    QCOMPARE(alerts(), 1);

    // Idle connections are dropped at their sixth tick; each round frees room,
    // the next ones waiting are taken, until the team is in. Still one alert.
    // (One tick per look, so a login just read is handled before it counts.)
    QVERIFY(waitUntil([&] {
        tick(1);
        return mgr->clientItem(4).loggedIn;
    }, 20000));
    QCOMPARE(alerts(), 1);
    ClientPackageReader reader;
    ClientPackage p;
    QVERIFY(waitUntil([&] {
        const QByteArray bytes = team.readAvailable();
        reader.append(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
        return reader.next(&p);
    }));
    QCOMPARE(p.header.cmd_type, uint16_t(CLIENT_CMD_LOGIN));
    QCOMPARE(p.data, (std::vector<uint8_t>{0, 0, 0, 0}));
    for (const auto &c : idle)
        QVERIFY(waitUntil([&] { return c->closedByServer(); }));

    // With descriptors free again, accepting is no longer paused.
    QVERIFY(setrlimit(RLIMIT_NOFILE, &saved) == 0);
    tick(1);
    QVERIFY(!mgr->acceptingPaused());
    RawClient late;
    QVERIFY(late.open("127.0.0.30", mgr->tcpPort()));
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == 2; }));
}

QTEST_GUILESS_MAIN(TestClientFdLimit)
#include "test_client_fd_limit.moc"
