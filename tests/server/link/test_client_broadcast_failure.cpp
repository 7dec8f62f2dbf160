// Packages to all team clients that cannot be sent. The test moves its main
// thread into a network namespace of its own, where the loopback interface
// starts down: a send to 127.0.0.1 then fails with "Network is unreachable"
// until the test brings the interface up. Nothing is ever sent outside
// loopback. Run by the test suite, in its private namespace, the test fails
// when it cannot make a namespace of its own; run by hand elsewhere, it is
// skipped.
#include "LinkTestUtil.h"
#include "LogTypes.h"
#include "SocketManager.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using LogLine = QPair<QString, int>;

// Sets the loopback interface of the thread's namespace up; the system's
// error text on failure.
QString setLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    QString error;
    if (::ioctl(fd, SIOCGIFFLAGS, &req) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &req) != 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return error;
}

// Whether the process runs in the private network namespace of the test
// suite's runner, which names it in SKIRMIX_TEST_PRIVATE_NETNS.
bool inSuitePrivateNamespace()
{
    const QByteArray suite = qgetenv("SKIRMIX_TEST_PRIVATE_NETNS");
    char here[64];
    const ssize_t n = ::readlink("/proc/self/ns/net", here, sizeof here);
    return !suite.isEmpty() && n > 0 && suite == QByteArray(here, int(n));
}

// The package port of the clients in the test's own namespace, where no
// other program runs.
constexpr quint16 kClientPort = 47321;

} // namespace

class TestClientBroadcastFailure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failureIsSaidOnceAndItsEndOnce();

private:
    QList<LogLine> takeLog()
    {
        QList<LogLine> out;
        for (const QList<QVariant> &args : *logSpy)
            out << qMakePair(args.at(0).toString(), args.at(1).toInt());
        logSpy->clear();
        return out;
    }
    void sendStatus(int times)
    {
        for (int i = 0; i < times; ++i)
            mgr->onSendBroadcastData(CLIENT_CMD_GAME_STATUS, QByteArray(253, char(i)));
    }

    std::unique_ptr<SocketManager> mgr;
    std::unique_ptr<QSignalSpy> logSpy;
};

void TestClientBroadcastFailure::initTestCase()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        const QString reason = QStringLiteral("no network namespace of the test's own: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (inSuitePrivateNamespace())
            QFAIL(qPrintable(reason));
        QSKIP(qPrintable(reason));
    }
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    qputenv("SKIRMIX_DEVICE_PORT", "0");
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(kClientPort));
}

void TestClientBroadcastFailure::failureIsSaidOnceAndItsEndOnce()
{
    const LogLine failed(QStringLiteral("Packages to all clients cannot be sent (Network is unreachable)"),
                         LOG_TYPE_ALERT);
    const LogLine recovered(QStringLiteral("Packages to all clients are sent again"), LOG_TYPE_OK);

    mgr.reset(new SocketManager);
    mgr->setHeartbeatInterval(3600 * 1000);
    logSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::appendServerLog));
    mgr->startServer();
    takeLog(); // the start-up lines

    // The interface is down: every send fails, one line says so.
    sendStatus(5);
    QCOMPARE(takeLog(), QList<LogLine>{failed});
    sendStatus(5);
    QCOMPARE(takeLog(), QList<LogLine>());

    // Up again: the packages arrive and one line says so.
    QCOMPARE(setLoopbackUp(), QString());
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress(QHostAddress::LocalHost), kClientPort));
    sendStatus(3);
    QCOMPARE(takeLog(), QList<LogLine>{recovered});
    int received = 0;
    QVERIFY(waitUntil([&] {
        while (client.hasPendingDatagrams()) {
            QByteArray d(int(client.pendingDatagramSize()), '\0');
            client.readDatagram(d.data(), d.size());
            received += d.size() == int(CLIENT_PACKAGE_HEADER_SIZE) + 253;
        }
        return received == 3;
    }));
    sendStatus(3);
    QCOMPARE(takeLog(), QList<LogLine>());

    logSpy.reset();
    mgr.reset();
}

QTEST_GUILESS_MAIN(TestClientBroadcastFailure)
#include "test_client_broadcast_failure.moc"
