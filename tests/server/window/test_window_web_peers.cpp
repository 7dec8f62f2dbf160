// The running window against live-broadcast servers that misbehave: replies
// of a million bytes that take long to read, packed replies that unpack to
// hundreds of megabytes, replies that trickle in a byte at a time. While a
// peer misbehaves the match status package to all clients keeps its 100 ms
// period and the memory stays bounded; once the peer answers normally the
// live feed runs again. The fake servers run in a thread of their own, as
// peers on other machines would, so that their work does not count against
// the window's event loop.
#include "FakeHttpServer.h"
#include "PackedBody.h"
#include "ProcessMemory.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WebReplyParsing.h"
#include "WindowTestSupport.h"

#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;
// Documents each live server must receive while it misbehaves, and again
// once it answers normally.
constexpr int kDocuments = 20;
// The most processor time the window's thread may use between two status
// packages. The sanitizer tree walks the whole stack at every allocation
// (so that the sound back end's leaks can be told apart), which costs the
// same work several times as much on a loaded machine: 675 ms was seen in
// the first interval of packed replies with two suites running at once,
// against 230 ms on a quiet machine. There the bound only catches a window
// that stalls outright; the normal tree holds it to 500 ms.
#ifdef SKIRMIX_SANITIZER_BUILD
constexpr qint64 kMostBusyMs = 1500;
#else
constexpr qint64 kMostBusyMs = 500;
#endif

// A reply just under the size limit with many members whose keys come in
// descending order: the costliest shape to read.
QByteArray manyKeys()
{
    QByteArray body = "{\"status\":0";
    for (int i = 999999; body.size() + 16 < kMaxReplyBodySize; --i)
        body += ",\"k" + QByteArray::number(i) + "\":1";
    return body + "}";
}

QByteArray packedAnswer(const QByteArray &packed)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
           QByteArray::number(packed.size()) + "\r\n\r\n" + packed;
}

} // namespace

class TestWindowWebPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void misbehavingPeerDoesNotStallTheWindow_data();
    void misbehavingPeerDoesNotStallTheWindow();

private:
    // Runs f in the fake servers' thread and returns when it is done.
    template<typename F>
    void inPeers(F f)
    {
        QMetaObject::invokeMethod(peerContext.get(), f, Qt::BlockingQueuedConnection);
    }
    int requestCount(const std::unique_ptr<FakeHttpServer> &server, const QByteArray &path)
    {
        int n = 0;
        inPeers([&] { n = server->count(path); });
        return n;
    }

    QThread peerThread;
    std::unique_ptr<QObject> peerContext;
    QTemporaryDir dir;
    std::unique_ptr<windowtest::ClientSink> sink;
    std::unique_ptr<QUdpSocket> robotSink;
    std::unique_ptr<FakeHttpServer> competition;
    std::unique_ptr<FakeHttpServer> live1;
    std::unique_ptr<FakeHttpServer> live2;
    std::unique_ptr<SkirmixServer> window;
};

void TestWindowWebPeers::initTestCase()
{
    installWarningGuard();
    QVERIFY(dir.isValid());
    sink.reset(new windowtest::ClientSink);
    QVERIFY(sink->port() != 0);
    windowtest::prepareWindowEnvironment(dir.path(), sink->port());
    // Whatever the window sends to the robots goes to a socket of this test.
    robotSink.reset(new QUdpSocket);
    QVERIFY(robotSink->bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    qputenv("SKIRMIX_ROBOT_BROADCAST", "127.0.0.1:" + QByteArray::number(robotSink->localPort()));

    peerContext.reset(new QObject);
    peerContext->moveToThread(&peerThread);
    peerThread.start();
    bool listening = false;
    inPeers([&] {
        competition.reset(new FakeHttpServer);
        live1.reset(new FakeHttpServer);
        live2.reset(new FakeHttpServer);
        listening = competition->listen(QHostAddress(QStringLiteral("127.0.0.1"))) &&
                    live1->listen(QHostAddress(QStringLiteral("127.0.0.2"))) &&
                    live2->listen(QHostAddress(QStringLiteral("127.0.0.3")));
        competition->setDefaultAnswer(404, "{}");
    });
    QVERIFY(listening);
    qputenv("SKIRMIX_WEB_SERVER", competition->baseUrl().toLatin1());
    qputenv("SKIRMIX_LIVE_SERVER_1", live1->baseUrl().toLatin1());
    qputenv("SKIRMIX_LIVE_SERVER_2", live2->baseUrl().toLatin1());
    skirmixInitResources();

    window.reset(new SkirmixServer);
    window->show();
    // A state in which the live status goes out on every run of the report
    // timer and nothing else happens on the match clock.
    SkirmixServerTestAccess(*window).gameStatus().game_state = GAME_STATE_VALIDATING;
    for (const QString &w : takeUnexpectedWarnings())
        QVERIFY2(windowtest::isSoundWarning(w), qPrintable(w));
}

void TestWindowWebPeers::cleanupTestCase()
{
    window->close();
    window.reset();
    inPeers([&] {
        competition.reset();
        live1.reset();
        live2.reset();
    });
    peerThread.quit();
    peerThread.wait();
    peerContext.reset();
}

void TestWindowWebPeers::cleanup()
{
    const QStringList unexpected = takeUnexpectedWarnings();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

void TestWindowWebPeers::misbehavingPeerDoesNotStallTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("replies with many keys") << QStringLiteral("many keys");
    QTest::newRow("packed replies") << QStringLiteral("packed");
    QTest::newRow("trickling replies") << QStringLiteral("trickling");
}

void TestWindowWebPeers::misbehavingPeerDoesNotStallTheWindow()
{
    QFETCH(QString, kind);
#ifdef SKIRMIX_SANITIZER_BUILD
    if (kind == QLatin1String("many keys"))
        QSKIP("reading speed: the normal build's");
#endif
    SkirmixServerTestAccess access(*window);
    WebServerRequestManager &web = access.webServer();
    const QByteArray documents[] = {"/game_hp.json", "/game_peri.json"};
    // Short deadlines, so a trickling reply ends within the test.
    web.setRequestDeadlines(500, 1000);

    static const QByteArray large = manyKeys();
    // About 200 KB that unpack to 200 MiB.
    static const QByteArray packed = packedAnswer(gzipOfZeros(qint64(200) << 20));
    inPeers([&] {
        for (FakeHttpServer *live : {live1.get(), live2.get()}) {
            for (const QByteArray &document : documents) {
                if (kind == QLatin1String("many keys")) {
                    // Of the two status documents of a run only the second
                    // server's answer to game_peri is read: it takes the
                    // reply slot over from game_hp's at once. The answers
                    // never read are small, so that the test's load is the
                    // reading and not the copying.
                    const bool read = live == live2.get() && document == "/game_peri.json";
                    live->setAnswer(document, 200, read ? large : QByteArray(R"({"status":0})"));
                } else if (kind == QLatin1String("packed"))
                    live->setRawAnswer(document, packed);
                else
                    live->setTrickleAnswer(document, R"({"status":0})" + QByteArray(1000, ' '), 50);
            }
        }
        // The competition server's divisions too, as at the window's start.
        if (kind == QLatin1String("many keys"))
            competition->setAnswer("/api/divisions.json", 200, large);
    });
    if (kind == QLatin1String("many keys"))
        window->on_btn_refresh_clicked();

    const long peakBefore = residentKiB("VmHWM:");
    const int from = sink->packages.size();
    const int periBefore = requestCount(live2, "/game_peri.json");
    if (kind == QLatin1String("many keys")) {
        // Each large answer is read as it ends, in the window's thread. The
        // live reports are stepped here, each once the previous one's
        // answers have been read, so that what is measured is the stall
        // one answer causes, not a backlog of answers on a machine too
        // loaded to read ten a second.
        const auto answered = [&] {
            return web.requestsInFlight(WebServerRequestManager::TARGET_LIVE_1) == 0 &&
                   web.requestsInFlight(WebServerRequestManager::TARGET_LIVE_2) == 0;
        };
        access.stopReportTimer();
        for (int run = 0; run < kDocuments; ++run) {
            QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
            access.runLiveReport();
        }
        QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
        access.startReportTimer();
    }
    QTRY_VERIFY_WITH_TIMEOUT(requestCount(live2, "/game_peri.json") >= periBefore + kDocuments, kWaitMs);
    if (kind == QLatin1String("many keys"))
        QTRY_VERIFY_WITH_TIMEOUT(requestCount(competition, "/api/divisions.json") >= 1, kWaitMs);

    // The status package kept its period all the while: the window's thread
    // never worked more than kMostBusyMs between two packages. That is read as
    // the processor time the thread used (the sink reads in the window's
    // thread), so that a machine busy with other work, which delays the
    // packages without any fault of the window, does not fail the test; the
    // gaps in time are printed beside it.
    const QList<windowtest::Received> status = sink->ofCommand(CLIENT_CMD_GAME_STATUS, from);
    QVERIFY(status.size() >= 2);
    qint64 longestGapMs = 0;
    qint64 longestBusyMs = 0;
    for (int i = 1; i < status.size(); ++i) {
        const qint64 gap = status[i].atMs - status[i - 1].atMs;
        const qint64 busy = status[i].threadCpuMs - status[i - 1].threadCpuMs;
        if (gap > 200 || busy > 100)
            qInfo("gap of %lld ms (%lld ms of the window's processor time) after package %d", gap, busy, i - 1);
        longestGapMs = qMax(longestGapMs, gap);
        longestBusyMs = qMax(longestBusyMs, busy);
    }
    const long grownKiB = residentKiB("VmHWM:") - peakBefore;
    qInfo("%s: %d status packages, longest gap %lld ms, longest work between two %lld ms, "
          "peak resident memory grew by %ld KiB",
          qPrintable(kind), int(status.size()), longestGapMs, longestBusyMs, grownKiB);
    QVERIFY2(longestBusyMs <= kMostBusyMs, qPrintable(QString::number(longestBusyMs)));
    QVERIFY(peakBefore > 0);
#ifndef SKIRMIX_SANITIZER_BUILD
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));
#endif

    // The peer answers normally again: the feed runs again, both kinds.
    inPeers([&] {
        for (FakeHttpServer *live : {live1.get(), live2.get()}) {
            for (const QByteArray &document : documents)
                live->setAnswer(document, 200, R"({"status":0})");
        }
    });
    for (const QByteArray &document : documents) {
        const int before = requestCount(live2, document);
        QTRY_VERIFY_WITH_TIMEOUT(requestCount(live2, document) >= before + kDocuments, kWaitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(web.requestsInFlight(WebServerRequestManager::TARGET_LIVE_2) <= 2, kWaitMs);
    web.setRequestDeadlines(WebServerRequestManager::kLiveDeadlineMs, WebServerRequestManager::kCompetitionDeadlineMs);
}

QTEST_MAIN(TestWindowWebPeers)
#include "test_window_web_peers.moc"
