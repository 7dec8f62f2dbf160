// A request aborted while its server's name is still being looked up, with
// a name server that never answers: the abort, and the manager's end after
// it, return at once instead of waiting for the lookup to give up. The
// test gives itself a private mount namespace in which /etc/resolv.conf
// names a silent name server on a loopback address it binds; where it
// cannot (no rights to a mount namespace or to port 53), it skips.
#include "BoundedHttpAccessManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUdpSocket>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Where the silent name server listens: a loopback address no real
// resolver on a machine uses.
const char kNameServer[] = "127.83.41.53";

} // namespace

class TestWebLookupAbort : public QObject
{
    Q_OBJECT

private:
    QUdpSocket silentNameServer; // receives the queries, answers none

    // Waits for a query for a name with this label, taking the queries
    // that come until then.
    bool queried(const QByteArray &label)
    {
        return QTest::qWaitFor(
            [&] {
                bool found = false;
                while (silentNameServer.hasPendingDatagrams())
                    found = silentNameServer.receiveDatagram().data().contains(label) || found;
                return found;
            },
            10000);
    }

private slots:
    void initTestCase();
    void abortDuringLookup();
};

void TestWebLookupAbort::initTestCase()
{
    // The lookup itself would wait 30 s for an answer.
    qputenv("RES_OPTIONS", "timeout:30 attempts:1");
    if (unshare(CLONE_NEWNS) != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    // Nothing mounted here may reach the namespace this test came from.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("mounts not private: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    if (!silentNameServer.bind(QHostAddress(QString::fromLatin1(kNameServer)), 53))
        QSKIP(qPrintable(QStringLiteral("no name server port: %1").arg(silentNameServer.errorString())));
    const QString conf = QString::fromLocal8Bit(qgetenv("SKIRMIX_TEST_SCRATCH")) + QStringLiteral("/resolv.conf");
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("nameserver ") + kNameServer + "\noptions timeout:30 attempts:1\n");
    file.close();
    if (mount(QFile::encodeName(conf).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("resolv.conf not replaced: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
}

void TestWebLookupAbort::abortDuringLookup()
{
    auto manager = std::make_unique<BoundedHttpAccessManager>();
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(QStringLiteral("http://competition.test:4000/x.json"))));
    // The lookup is under way once its query reaches the name server.
    QVERIFY(queried("competition"));
    QVERIFY(!reply->isFinished());

    QElapsedTimer took;
    took.start();
    reply->abort();
    QVERIFY2(took.elapsed() < 3000, qPrintable(QStringLiteral("the abort took %1 ms").arg(took.elapsed())));
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);

    // A second lookup under way when the manager ends: its query has
    // reached the name server.
    manager->get(QNetworkRequest(QUrl(QStringLiteral("http://other.test:4000/x.json"))));
    QVERIFY(queried("other"));
    took.restart();
    manager.reset();
    QVERIFY2(took.elapsed() < 3000, qPrintable(QStringLiteral("the manager's end took %1 ms").arg(took.elapsed())));
}

QTEST_GUILESS_MAIN(TestWebLookupAbort)
#include "test_web_lookup_abort.moc"
