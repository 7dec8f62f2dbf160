// Names looked up under a name server that never answers: a request aborted
// while its server's name is looked up, the manager's end after it, and the
// end of a program all come at once instead of waiting for the lookup to
// give up; a steady feed of requests to such a name, each ended by its
// transfer time-out, holds no more threads and open files than one lookup
// needs, while a server reached by a name the hosts file gives goes on
// answering. The test gives itself a private mount namespace in which
// /etc/resolv.conf names a silent name server on a loopback address it
// binds and /etc/hosts is its own; where it cannot (no rights to a mount
// namespace or to port 53), it skips.
#include "BoundedHttpAccessManager.h"
#include "FakeHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Where the silent name server listens: a loopback address no real
// resolver on a machine uses.
const char kNameServer[] = "127.83.41.53";

// The entries of a directory of /proc/self: "task" (threads), "fd" (open
// files).
int countOf(const char *what)
{
    return QDir(QStringLiteral("/proc/self/") + QLatin1String(what))
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
        .size();
}

// Writes `content` to a file of the test's scratch directory and puts it
// in place of `target` in this mount namespace.
bool replaceFile(const char *target, const QByteArray &content)
{
    const QString path = QString::fromLocal8Bit(qgetenv("SKIRMIX_TEST_SCRATCH")) + QLatin1Char('/') +
                         QFileInfo(QString::fromLatin1(target)).fileName();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return mount(QFile::encodeName(path).constData(), target, nullptr, MS_BIND, nullptr) == 0;
}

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
    void exitDuringLookup();
    void lookupsStayBounded();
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
    const QByteArray conf = QByteArray("nameserver ") + kNameServer + "\noptions timeout:30 attempts:1\n";
    if (!replaceFile("/etc/resolv.conf", conf))
        QSKIP(qPrintable(QStringLiteral("resolv.conf not replaced: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    // A name of both families, IPv6 first, for a server that listens on
    // IPv4 only.
    if (!replaceFile("/etc/hosts", "127.0.0.1 localhost\n::1 localhost\n::1 live.test\n127.0.0.1 live.test\n"))
        QSKIP(qPrintable(QStringLiteral("hosts not replaced: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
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

void TestWebLookupAbort::exitDuringLookup()
{
    // A program whose request's lookup is under way when it ends (this
    // mount namespace and its name server are its own too).
    QProcess program;
    program.start(QStringLiteral(WEB_LOOKUP_EXIT_PROBE), QStringList());
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    QVERIFY(queried("ending"));
    QElapsedTimer took;
    took.start();
    program.closeWriteChannel(); // it ends now
    QVERIFY(program.waitForFinished(40000));
    QVERIFY2(took.elapsed() < 10000, qPrintable(QStringLiteral("the program's end took %1 ms").arg(took.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestWebLookupAbort::lookupsStayBounded()
{
    FakeHttpServer live;
    QVERIFY(live.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    live.setAnswer("/live.json", 200, "{}");
    const QUrl liveUrl(QStringLiteral("http://live.test:%1/live.json").arg(QUrl(live.baseUrl()).port()));
    const QUrl silentUrl(QStringLiteral("http://silent.test:4000/feed.json"));
    // Each request is given up after 2 s without a byte, as live reports are.
    const auto request = [](const QUrl &url) {
        QNetworkRequest r(url);
        r.setTransferTimeout(2000);
        return r;
    };

    BoundedHttpAccessManager manager;
    QList<QNetworkReply *> silentReplies;
    QList<QNetworkReply *> liveReplies;
    const auto send = [&](const QUrl &url, QList<QNetworkReply *> *into) {
        QNetworkReply *reply = manager.get(request(url));
        into->append(reply);
        return reply;
    };
    // The live server by name, once before counting: its connection stays.
    QNetworkReply *first = send(liveUrl, &liveReplies);
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 20000);
    QCOMPARE(first->error(), QNetworkReply::NoError);

    const int threadsAtStart = countOf("task");
    const int filesAtStart = countOf("fd");
    int threads = threadsAtStart;
    int files = filesAtStart;
    const auto sample = [&] {
        threads = qMax(threads, countOf("task"));
        files = qMax(files, countOf("fd"));
    };

    // 20 requests a second to the silent name for 10 s, and 2 a second to
    // the live server. What counts is how many threads and files are open
    // at the peak, not how fast the requests go.
    constexpr int kSilentRequests = 200;
    QTimer feed;
    feed.setInterval(50);
    int tick = 0;
    connect(&feed, &QTimer::timeout, this, [&] {
        sample();
        send(silentUrl, &silentReplies);
        if (tick % 10 == 0)
            send(liveUrl, &liveReplies);
        if (++tick == kSilentRequests)
            feed.stop();
    });
    feed.start();
    const auto allFinished = [](const QList<QNetworkReply *> &replies) {
        return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); });
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            sample();
            return !feed.isActive() && allFinished(silentReplies) && allFinished(liveReplies);
        },
        60000));
    sample();
    qInfo("threads: %d at the start, %d at the peak; open files: %d at the start, %d at the peak", threadsAtStart,
          threads, filesAtStart, files);

    // Every silent request ended by its time-out (or, past the resolver's
    // own 30 s, by the name's lookup giving up); every live one answered.
    QCOMPARE(silentReplies.first()->error(), QNetworkReply::OperationCanceledError);
    for (QNetworkReply *reply : qAsConst(silentReplies))
        QVERIFY2(reply->error() == QNetworkReply::OperationCanceledError ||
                     reply->error() == QNetworkReply::HostNotFoundError,
                 qPrintable(reply->errorString()));
    for (QNetworkReply *reply : qAsConst(liveReplies)) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{}"));
    }
    // One lookup of the silent name at a time, and no more.
    QVERIFY2(threads <= threadsAtStart + 5,
             qPrintable(QStringLiteral("threads went from %1 to %2").arg(threadsAtStart).arg(threads)));
    QVERIFY2(files <= filesAtStart + 10,
             qPrintable(QStringLiteral("open files went from %1 to %2").arg(filesAtStart).arg(files)));
    qDeleteAll(silentReplies);
    qDeleteAll(liveReplies);
}

QTEST_GUILESS_MAIN(TestWebLookupAbort)
#include "test_web_lookup_abort.moc"
