// The client server and the field-device link on real loopback sockets, with
// fake team clients and fake field devices. The supervision tick is stepped
// by hand, so no test waits for real seconds.
#include "LinkTestUtil.h"
#include "LogTypes.h"
#include "ServerSecurityChecker.h"
#include "SocketManager.h"
#include "UdpReceiveQueue.h"

#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

using LogLine = QPair<QString, int>;

// Turns the recorded text and type of each log signal into a pair, so that a test can compare the
// whole log in one step. A missing, extra or misplaced line then fails just as a wrong text does.
QList<LogLine> logLines(const QSignalSpy &spy)
{
    QList<LogLine> out;
    for (const QList<QVariant> &args : spy)
        out << qMakePair(args.at(0).toString(), args.at(1).toInt());
    return out;
}

// Gives the first interface flagged as loopback, or an invalid one when the host has none, so
// callers check isValid() before they use it.
QNetworkInterface loopbackInterface()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (i.flags() & QNetworkInterface::IsLoopBack)
            return i;
    return QNetworkInterface();
}

} // namespace

// Each test gets its own SocketManager from init() and drives it from the same thread. Socket
// traffic moves only while the event loop runs, so whatever depends on it is awaited with
// waitUntil or the wait calls of FakeClient. The effect of a direct call such as a tick can be
// compared right after the call.
class TestSocketManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listenFailureIsReportedAndTheRestRuns();
    void multicastSocketHasTtlSix();
    void multicastInterfaceTakesEffect();
    void loginAccepted();
    void loginRefused_data();
    void loginRefused();
    void secondLoginAtOnlineIndexFromOtherConnection();
    void secondLoginOnSameConnection_data();
    void secondLoginOnSameConnection();
    void shortLoginIgnored();
    void heartbeatsKeepClient();
    void silentClientDroppedAtSixthTick();
    void silentClientWithUnsentDataAbortedAtSixthTick();
    void heartbeatFromOtherConnectionDoesNotCount();
    void connectionWithoutLoginDroppedAtSixthTick();
    void splitPackagesAreReassembled_data();
    void splitPackagesAreReassembled();
    void mergedPackagesHandledInOrder();
    void messageTextIsMadeSafe();
    void gbkNameInLogLine();
    void placeMarkersInClientTextStayLiteral();
    void ready_data();
    void ready();
    void packagesForOtherIndexesIgnored();
    void sendToSingleClient();
    void sendToAbsentClientSendsNothing_data();
    void sendToAbsentClientSendsNothing();
    void slowClientDroppedWithoutBlocking();
    void disconnectFromHostByIndex();
    void clientClosingFreesRecord();
    void broadcastToUnicastAddress();
    void broadcastByMulticastOnLoopback();
    void deviceFrameWithSender_data();
    void deviceFrameWithSender();
    void deviceFrameCopiesAreIndependent();
    void sendToDevices();
    void sendToBadDeviceAddress_data();
    void sendToBadDeviceAddress();
    void closeSocketStopsListening();
    void closeSocketStopsSending();

private:
    void start();
    // The index is the client's place on the server, the robot number is part of the login data,
    // and the two need not agree. The helper returns bool because a QVERIFY in here would leave
    // just the helper and let the test run on.
    bool loginAt(FakeClient &c, uint8_t index, uint8_t robot = 1);
    // Sends a package from the server to the client at index and waits for
    // it: whatever the server did to that connection before has reached the
    // client, which is still connected.
    bool markerFromServerArrives(FakeClient &c, uint8_t index)
    {
        const size_t before = c.got.size();
        mgr->sendDataToSingleClient(index, 4, QByteArray("marker"));
        // The count must grow by exactly one. Had the server sent anything else since the last
        // wait, the total or the last package would differ, so the marker also proves that nothing
        // came before it.
        return c.waitPackages(before + 1) && c.got.size() == before + 1 &&
               c.got.back().data == std::vector<uint8_t>{'m', 'a', 'r', 'k', 'e', 'r'} && c.isConnected();
    }
    // Waits until the server has read every byte the client has sent so far:
    // the client's kernel holds nothing the server's has not taken in, and
    // the server's end of the connection has nothing left to read, in the
    // kernel or in its own buffer.
    bool serverHasReadAll(FakeClient &c)
    {
        // Follows the bytes along their way: the client's Qt buffer, its kernel queue, the
        // server's kernel queue, the server's Qt buffer. The list of sockets is fetched anew on
        // each try, since the server may not have accepted the connection yet. The size check
        // stands first because first() needs a non-empty list, and it limits this helper to tests
        // with a single connection.
        return waitUntil([&] {
            const QList<QTcpSocket *> ends = mgr->findChildren<QTcpSocket *>();
            int unacknowledged = -1;
            int unread = -1;
            return ends.size() == 1 && c.sock.bytesToWrite() == 0 &&
                   ::ioctl(int(c.sock.socketDescriptor()), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
                   ::ioctl(int(ends.first()->socketDescriptor()), SIOCINQ, &unread) == 0 && unread == 0 &&
                   ends.first()->bytesAvailable() == 0;
        });
    }
    // Calls the timer's slot directly, n times in a row. No events are handled between the calls,
    // so a heartbeat that is still on its way cannot reset a count in the middle of tick(n).
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            mgr->onHeartbeat();
    }

    QTemporaryDir appDir;
    // Filled once in initTestCase() and sent by every login that is meant to pass; the server's
    // own digest has to match it.
    QByteArray digest;
    // Takes the place of the multicast group: the broadcast destination is pointed at this
    // loopback socket.
    std::unique_ptr<QUdpSocket> broadcastReceiver;
    std::unique_ptr<SocketManager> mgr;
    std::unique_ptr<QSignalSpy> logSpy;
    // Argument 0 is a ClientItem copy, argument 1 the index it belongs to.
    std::unique_ptr<QSignalSpy> infoSpy;
    // Argument 0 is the complete frame, argument 1 the sender's address as text.
    std::unique_ptr<QSignalSpy> periSpy;
};

void TestSocketManager::initTestCase()
{
    QVERIFY(appDir.isValid());
    digest = installClientProgram(appDir.path(), "a tiny client program");
    QVERIFY(!digest.isEmpty());
}

void TestSocketManager::init()
{
    // The digest is static and loginRefused clears it, so it is loaded again before each test.
    // Without this, the tests that follow would see their logins refused.
    ServerSecurityChecker::initDigest();
    QVERIFY(ServerSecurityChecker::hasDigest());
    broadcastReceiver.reset(new QUdpSocket);
    QVERIFY(broadcastReceiver->bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Must be set before start(), so that the new manager sends its broadcasts here. The system
    // picked the port at bind, so it is known only now.
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(broadcastReceiver->localPort()));
    start();
}

// Builds and starts a manager from the current environment. The spies are attached before
// startServer() because the lines checked below are emitted during that call. One test calls this
// a second time, after cleanup(), to apply another broadcast address.
void TestSocketManager::start()
{
    mgr.reset(new SocketManager);
    // The timer would tick once an hour; the tests step the ticks themselves.
    mgr->setHeartbeatInterval(3600 * 1000);
    logSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::appendServerLog));
    infoSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::socketInfo));
    periSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::PackageDecodeSuccessPeri));
    mgr->startServer();
    QVERIFY(mgr->tcpPort() != 0);
    QVERIFY(mgr->devicePort() != 0);
    const QList<LogLine> lines = logLines(*logSpy);
    // The field-device socket's receive queue, when the kernel grants less
    // room than asked, is said once at the end.
    const int grantable = receiveQueueGrantable();
    // The number of start lines depends on the host: two when the kernel grants the wanted room,
    // three when it grants less, with the alert at the end.
    const bool shortGrant = grantable < UdpReceiveQueue::WANTED_BYTES;
    QCOMPARE(lines.size(), shortGrant ? 3 : 2);
    QCOMPARE(lines[0], LogLine(QStringLiteral("Socket thread is %1")
                                   .arg(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                               LOG_TYPE_MESSAGE));
    QCOMPARE(lines[1], LogLine(QStringLiteral("Server started,listen on TCP port:%1").arg(mgr->tcpPort()), LOG_TYPE_OK));
    if (shortGrant)
        QCOMPARE(lines[2], LogLine(QStringLiteral("Field-device socket receive buffer is %1 bytes, less than the %2 "
                                                  "asked (net.core.rmem_max)")
                                       .arg(grantable)
                                       .arg(UdpReceiveQueue::WANTED_BYTES),
                                   LOG_TYPE_ALERT));
    // The start lines are checked at this point and dropped, so every test counts its log lines
    // from zero.
    logSpy->clear();
}

// The spies go before the manager they watch. Resetting an empty pointer does nothing, so this may
// run twice for one test, as it does when a test calls it itself.
void TestSocketManager::cleanup()
{
    logSpy.reset();
    infoSpy.reset();
    periSpy.reset();
    mgr.reset();
    broadcastReceiver.reset();
}

bool TestSocketManager::loginAt(FakeClient &c, uint8_t index, uint8_t robot)
{
    if (!c.connectTo(mgr->tcpPort()))
        return false;
    // Taken before the login is sent, so that replyStatus(before) reads the reply to this login
    // and not an earlier one.
    const size_t before = c.got.size();
    c.login(index, robot, digest);
    return c.waitPackages(before + 1) && c.replyStatus(before) == LOGIN_ACCEPTED;
}

// The first manager already holds the port, so the second one cannot listen on it. A failed TCP
// listen shows as port 0 and an alert, but it must not stop the UDP side: the device port is bound
// and the multicast TTL is set all the same.
void TestSocketManager::listenFailureIsReportedAndTheRestRuns()
{
    SocketManager second;
    QSignalSpy lines(&second, &SocketManager::appendServerLog);
    second.startServer(mgr->tcpPort()); // the port is taken
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("Start server failed!"));
    QCOMPARE(lines.at(1).at(1).toInt(), int(LOG_TYPE_ALERT));
    QCOMPARE(second.tcpPort(), quint16(0));
    QVERIFY(second.devicePort() != 0); // the field-device link still starts
    QCOMPARE(second.multicastTtl(), 6);
}

void TestSocketManager::multicastSocketHasTtlSix()
{
    QCOMPARE(mgr->multicastTtl(), 6);
}

void TestSocketManager::multicastInterfaceTakesEffect()
{
    // Setting the interface needs a bound socket; on an unbound one it is lost.
    const QNetworkInterface lo = loopbackInterface();
    QVERIFY(lo.isValid());
    mgr->onsaveIfCFG(lo);
    QCOMPARE(mgr->multicastInterface().index(), lo.index());
}

// The accepted line takes team and number from the robot number: 1 to 5 are Red, 6 to 10 are Blue,
// so robot 7 is Blue-2 although the client sits at index 0. Later lines about a client go by its
// index instead, where index 0 is Red-1.
void TestSocketManager::loginAccepted()
{
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    // Index 0 with robot number 7: the text follows the robot byte.
    c.login(0, 7, digest, "Alpha");
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.got[0].header.receiver_id, uint8_t(0));
    QCOMPARE(c.got[0].header.sender_id, CLIENT_ID_SERVER);
    QCOMPARE(c.got[0].header.cmd_type, uint16_t(CLIENT_CMD_LOGIN));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));

    // Both lines appear once the login is accepted. A connection that has not logged in, or was
    // refused, leaves no "New client connected" line, and other tests rely on that.
    QCOMPARE(logLines(*logSpy),
             (QList<LogLine>{{"New client connected,127.0.0.1", LOG_TYPE_MESSAGE},
                             {"Accepted,robot:[Blue-2].Alpha  version:1.2.3.4, IP:127.0.0.1", LOG_TYPE_USER}}));
    QCOMPARE(infoSpy->size(), 1);
    const ClientItem info = infoSpy->at(0).at(0).value<ClientItem>();
    QCOMPARE(infoSpy->at(0).at(1).toInt(), 0);
    QCOMPARE(info.name, QStringLiteral("Alpha"));
    QVERIFY(info.loggedIn);
    QVERIFY(!info.ready);
    QVERIFY(info.socket == nullptr); // the copy carries no connection
    QVERIFY(mgr->clientItem(0).socket != nullptr);
    // Small packages leave at once: no Nagle delay on the server's side.
    QCOMPARE(mgr->clientItem(0).socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QVERIFY(c.isConnected());
}

// The client gets the same status in all four rows; the log line alone tells a wrong digest from a
// missing program. With the program missing, even the digest that was right a moment ago is
// refused.
void TestSocketManager::loginRefused_data()
{
    QTest::addColumn<bool>("programPresent");
    QTest::addColumn<QByteArray>("sentDigest"); // "good" for the real one
    QTest::addColumn<QString>("logLine");
    const QString digestError = "[127.0.0.1]Rejected,client digest error!";
    const QString missing = "[127.0.0.1]Rejected,client program missing on the server!";
    QTest::newRow("digest differs") << true << QByteArray(16, '\x11') << digestError;
    QTest::newRow("all-zero digest") << true << QByteArray(16, '\0') << digestError;
    QTest::newRow("program missing, zero digest") << false << QByteArray(16, '\0') << missing;
    QTest::newRow("program missing, real digest") << false << QByteArray("good") << missing;
}

void TestSocketManager::loginRefused()
{
    QFETCH(bool, programPresent);
    QFETCH(QByteArray, sentDigest);
    QFETCH(QString, logLine);
    // Clears the digest after the manager has started, which works because it is looked up at
    // login and not at start. The next init() loads it again.
    if (!programPresent)
        ServerSecurityChecker::resetDigest();
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    // The word "good" stands for the real digest, which cannot be written in the data table as a
    // constant of the test.
    c.login(2, 3, sentDigest == "good" ? digest : sentDigest);
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.replyStatus(), int(LOGIN_DIGEST_ERROR));
    QCOMPARE(c.got[0].header.receiver_id, uint8_t(2));
    QVERIFY(c.waitClosed());
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{logLine, LOG_TYPE_ALERT}}));
    QCOMPARE(infoSpy->size(), 0);
    QVERIFY(!mgr->clientItem(2).loggedIn);
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == 0; }));
}

// An index belongs to the connection that took it first. The newcomer gets a reply and is closed,
// while the holder keeps its record and can still be sent to. Package 0 of the first client is its
// login reply, so the test package is number 1.
void TestSocketManager::secondLoginAtOnlineIndexFromOtherConnection()
{
    FakeClient first, second;
    QVERIFY(loginAt(first, 3));
    QVERIFY(second.connectTo(mgr->tcpPort()));
    second.login(3, 4, digest);
    QVERIFY(second.waitPackages(1));
    QCOMPARE(second.replyStatus(), int(LOGIN_ALREADY_ONLINE));
    QVERIFY(second.waitClosed());

    // The first client is not disturbed.
    QVERIFY(first.isConnected());
    QVERIFY(mgr->clientItem(3).loggedIn);
    mgr->sendDataToSingleClient(3, 0x55, QByteArray("ok"));
    QVERIFY(first.waitPackages(2));
    QCOMPARE(first.got[1].header.cmd_type, uint16_t(0x55));
    QCOMPARE(mgr->connectionCount(), 1);
}

void TestSocketManager::secondLoginOnSameConnection_data()
{
    QTest::addColumn<int>("secondIndex");
    QTest::newRow("same index again") << 3;
    QTest::newRow("another index") << 4;
}

// One connection can hold one index. A second login, even for the same index, is answered with
// "already online" and closes the connection, which also gives up the index it held. The
// disconnect line names Red-4, from index 3, and one socketInfo signal reports the emptied record.
void TestSocketManager::secondLoginOnSameConnection()
{
    QFETCH(int, secondIndex);
    FakeClient c;
    QVERIFY(loginAt(c, 3));
    infoSpy->clear();
    logSpy->clear();
    c.login(static_cast<uint8_t>(secondIndex), 1, digest);
    QVERIFY(c.waitPackages(2));
    QCOMPARE(c.replyStatus(1), int(LOGIN_ALREADY_ONLINE));
    QVERIFY(c.waitClosed());
    // The index the connection held is freed when the close completes; the
    // other index was never taken.
    QVERIFY(waitUntil([&] { return !mgr->clientItem(3).loggedIn; }));
    QVERIFY(!mgr->clientItem(4).loggedIn);
    QVERIFY(mgr->clientItem(3).socket == nullptr);
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client[Red-4] disconnected,127.0.0.1", LOG_TYPE_ALERT}}));
    QCOMPARE(infoSpy->size(), 1);
    QCOMPARE(infoSpy->at(0).at(1).toInt(), 3);
    QVERIFY(!infoSpy->at(0).at(0).value<ClientItem>().loggedIn);
    QCOMPARE(mgr->connectionCount(), 0);
}

void TestSocketManager::shortLoginIgnored()
{
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    // 20 bytes are too few for login data. Such a package is dropped without a reply and without
    // closing the connection, so the proper login below gets reply number 0.
    c.send(clientPackage(1, CLIENT_CMD_LOGIN, loginData(1, digest, "").left(20)));
    // The same connection can still log in properly afterwards. Its reply
    // comes behind anything the short login caused, and by then the server
    // has logged all it will for both.
    c.login(1, 2, digest);
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.got.size(), size_t(1));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));
    QVERIFY(c.isConnected());
    QCOMPARE(logLines(*logSpy),
             (QList<LogLine>{{"New client connected,127.0.0.1", LOG_TYPE_MESSAGE},
                             {"Accepted,robot:[Red-2].Alpha  version:1.2.3.4, IP:127.0.0.1", LOG_TYPE_USER}}));
}

// Each round raises the count to 1 and a heartbeat brings it back to 0, so the client outlives
// twenty ticks although six silent ones in a row would drop it. The five ticks at the end start
// from 0 and still stay below the limit.
void TestSocketManager::heartbeatsKeepClient()
{
    FakeClient c;
    QVERIFY(loginAt(c, 0));
    for (int i = 0; i < 20; ++i) {
        tick(1);
        QCOMPARE(mgr->heartbeatCount(0), 1);
        c.send(clientPackage(0, CLIENT_CMD_HEARTBEAT, QByteArray()));
        QVERIFY(waitUntil([&] { return mgr->heartbeatCount(0) == 0; }));
    }
    tick(5);
    QVERIFY(mgr->clientItem(0).loggedIn);
    QVERIFY(markerFromServerArrives(c, 0));
}

// Checks both sides of the limit: five silent ticks keep the client, the sixth drops it. The
// marker in between runs the event loop but goes from server to client, so it does not count as a
// sign of life.
void TestSocketManager::silentClientDroppedAtSixthTick()
{
    FakeClient c;
    QVERIFY(loginAt(c, 0));
    infoSpy->clear();
    logSpy->clear();
    tick(5);
    QVERIFY(mgr->clientItem(0).loggedIn);
    QVERIFY(markerFromServerArrives(c, 0));
    tick(1);
    // Aborted at once: the record is free right after the tick.
    QVERIFY(!mgr->clientItem(0).loggedIn);
    QVERIFY(mgr->clientItem(0).socket == nullptr);
    QCOMPARE(mgr->connectionCount(), 0);
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client[Red-1] disconnected,127.0.0.1", LOG_TYPE_ALERT}}));
    QCOMPARE(infoSpy->size(), 1);
    QVERIFY(c.waitClosed());
}

void TestSocketManager::silentClientWithUnsentDataAbortedAtSixthTick()
{
    // A client that has stopped reading still has bytes waiting to leave: a
    // polite close would wait for them for good, so the record must be freed
    // by the tick itself.
    FakeClient c;
    QVERIFY(loginAt(c, 2));
    logSpy->clear();
    tick(5);
    // The tick follows without a turn of the event loop in between, so these bytes are still
    // queued when the server decides to drop the client.
    mgr->sendDataToSingleClient(2, 4, QByteArray(60000, 's')); // left in the socket's buffer
    tick(1);
    QVERIFY(!mgr->clientItem(2).loggedIn);
    QVERIFY(mgr->clientItem(2).socket == nullptr);
    QCOMPARE(mgr->connectionCount(), 0);
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client[Red-3] disconnected,127.0.0.1", LOG_TYPE_ALERT}}));
    QVERIFY(c.waitClosed());
}

// The index in a heartbeat must be the one its own connection logged in with. Otherwise one client
// could keep another one online after that one has gone silent.
void TestSocketManager::heartbeatFromOtherConnectionDoesNotCount()
{
    // A heartbeat naming index 3 from the connection of index 4 is not index 3's.
    FakeClient owner, other;
    QVERIFY(loginAt(owner, 3));
    QVERIFY(loginAt(other, 4));
    for (int i = 0; i < 6; ++i) {
        QVERIFY(owner.isConnected());
        tick(1);
        // The heartbeat of index 4 behind it shows that the first was handled.
        other.send(clientPackage(3, CLIENT_CMD_HEARTBEAT, QByteArray()) +
                   clientPackage(4, CLIENT_CMD_HEARTBEAT, QByteArray()));
        QVERIFY(waitUntil([&] { return mgr->heartbeatCount(4) == 0; }));
        QCOMPARE(mgr->heartbeatCount(3), i + 1);
    }
    tick(1);
    QVERIFY(owner.waitClosed());
    QVERIFY(!mgr->clientItem(3).loggedIn);
    QVERIFY(mgr->clientItem(4).loggedIn);
}

void TestSocketManager::connectionWithoutLoginDroppedAtSixthTick()
{
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    // The server accepts the connection in its event loop. Ticks made before that would not count
    // for this connection, and the fifth and sixth below would be off.
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == 1; }));
    tick(5);
    // The server drops a connection within the tick (see below); this one
    // it still holds.
    QCOMPARE(mgr->connectionCount(), 1);
    QVERIFY(c.isConnected());
    tick(1);
    QCOMPARE(mgr->connectionCount(), 0);
    QVERIFY(c.waitClosed());
    // A connection that never logged in has no index and no name, so it comes and goes without a
    // log line.
    QCOMPARE(logSpy->size(), 0);
}

// Each number is an offset in the whole package, where the header takes bytes 0 to 5. A negative
// number counts from the end.
void TestSocketManager::splitPackagesAreReassembled_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("inside the header") << QList<int>{3};
    QTest::newRow("after the header") << QList<int>{6};
    QTest::newRow("inside the digest") << QList<int>{15};
    QTest::newRow("inside the name") << QList<int>{29};
    QTest::newRow("byte by byte at the start") << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("one byte short") << QList<int>{-1};
}

// Sends the package in pieces cut at the given offsets and lets the server read each piece before
// the next one leaves; without that wait TCP could join them again. With {3} the pieces are bytes
// 0 to 2 and the rest. With {1, 2, 3, 4, 5} they are five single bytes and the rest.
void TestSocketManager::splitPackagesAreReassembled()
{
    QFETCH(QList<int>, cuts);
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    const QByteArray login = clientPackage(5, CLIENT_CMD_LOGIN, loginData(9, digest, "Bravo"));
    int pos = 0;
    for (int cut : cuts) {
        // -1 becomes login.size() - 1, so everything but the last byte is sent first and the final
        // send carries one byte.
        if (cut < 0)
            cut += login.size();
        c.send(login.mid(pos, cut - pos));
        pos = cut;
        QVERIFY(serverHasReadAll(c)); // this chunk on its own
        // An accepted login logs two lines, so an empty log shows that the server is still waiting
        // for the rest and has not acted on a part.
        QCOMPARE(logSpy->size(), 0);
    }
    c.send(login.mid(pos));
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));
    QCOMPARE(logLines(*logSpy).value(1).first,
             QStringLiteral("Accepted,robot:[Blue-4].Bravo  version:1.2.3.4, IP:127.0.0.1"));
}

// All five packages leave in a single send, so the server has to go on cutting packages out of
// what it has read until nothing is left. The login must take effect before the message behind it
// is looked at, or that message would come from an unknown client.
void TestSocketManager::mergedPackagesHandledInOrder()
{
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    const QByteArray all = clientPackage(0, CLIENT_CMD_LOGIN, loginData(1, digest, "Alpha")) +
                           clientPackage(0, CLIENT_CMD_MESSAGE, QByteArray("hello\0junk", 10)) +
                           clientPackage(0, CLIENT_CMD_READY, QByteArray("\0\0\x08", 3)) +
                           clientPackage(0, CLIENT_CMD_HEARTBEAT, QByteArray()) +
                           clientPackage(0, CLIENT_CMD_MESSAGE, QByteArray("bye"));
    c.send(all);
    QVERIFY(waitUntil([&] { return logSpy->size() >= 5; }));
    // Five packages give five lines: two for the login, one for each message, one for ready and
    // none for the heartbeat.
    QCOMPARE(logLines(*logSpy),
             (QList<LogLine>{{"New client connected,127.0.0.1", LOG_TYPE_MESSAGE},
                             {"Accepted,robot:[Red-1].Alpha  version:1.2.3.4, IP:127.0.0.1", LOG_TYPE_USER},
                             {"Client Message:[Red-1].hello", LOG_TYPE_MESSAGE},
                             {"Team[Red] isReady ", LOG_TYPE_MESSAGE},
                             {"Client Message:[Red-1].bye", LOG_TYPE_MESSAGE}}));
}

// Every control character becomes one question mark, so a client can neither start a new log line
// nor send escape sequences to a terminal. The carriage return and line feed give two marks, the
// escape byte and 0x7f one each, and the printable "[31m" stays.
void TestSocketManager::messageTextIsMadeSafe()
{
    FakeClient c;
    QVERIFY(loginAt(c, 9, 10));
    logSpy->clear();
    c.send(clientPackage(9, CLIENT_CMD_MESSAGE, QByteArray("a\r\nb\x1b[31mc\x7f")));
    QVERIFY(waitUntil([&] { return logSpy->size() == 1; }));
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client Message:[Blue-5].a??b?[31mc?", LOG_TYPE_MESSAGE}}));
}

void TestSocketManager::gbkNameInLogLine()
{
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    // The client sends its name in GBK. The server has to decode it before it replaces control
    // characters, and the line feed between the words comes out as one question mark in both the
    // log and the stored name.
    const QByteArray gbkName = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("红队\n一号"));
    c.login(4, 5, digest, gbkName);
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));
    QCOMPARE(logLines(*logSpy).value(1).first,
             QStringLiteral("Accepted,robot:[Red-5].红队?一号  version:1.2.3.4, IP:127.0.0.1"));
    QCOMPARE(mgr->clientItem(4).name, QStringLiteral("红队?一号"));
}

// QString::arg() fills the lowest marker it finds, including one brought in by an earlier
// argument. If the name were put in by one of several chained calls, its "%4" could swallow the
// version or the address.
void TestSocketManager::placeMarkersInClientTextStayLiteral()
{
    // Names and messages are the client's text, never place markers of the line.
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    c.login(1, 2, digest, "%1%2%4%5");
    QVERIFY(c.waitPackages(1));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));
    c.send(clientPackage(1, CLIENT_CMD_MESSAGE, QByteArray("%1 %3")));
    // Two lines from the login and one from the message.
    QVERIFY(waitUntil([&] { return logSpy->size() == 3; }));
    QCOMPARE(logLines(*logSpy).value(1).first,
             QStringLiteral("Accepted,robot:[Red-2].%1%2%4%5  version:1.2.3.4, IP:127.0.0.1"));
    QCOMPARE(logLines(*logSpy).value(2).first, QStringLiteral("Client Message:[Red-2].%1 %3"));
    QCOMPARE(mgr->clientItem(1).name, QStringLiteral("%1%2%4%5"));
}

// Byte 2 decides, and 8 is the value that means ready. Data with fewer than three bytes has no
// byte 2 and must leave the flag alone, even when the bytes it has are 8.
void TestSocketManager::ready_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ready");
    QTest::newRow("byte 2 is 8") << QByteArray("\0\0\x08", 3) << true;
    QTest::newRow("longer, byte 2 is 8") << QByteArray("\x01\x02\x08\x09", 4) << true;
    QTest::newRow("byte 2 is 2") << QByteArray("\0\0\x02", 3) << false;
    QTest::newRow("only two bytes") << QByteArray("\x08\x08", 2) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSocketManager::ready()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ready);
    FakeClient c;
    QVERIFY(loginAt(c, 6));
    logSpy->clear();
    infoSpy->clear();
    c.send(clientPackage(6, CLIENT_CMD_READY, data));
    // The message is sent behind the ready package on the same connection. Once it is logged, the
    // ready package has been handled too, which makes it possible to check that nothing happened.
    c.send(clientPackage(6, CLIENT_CMD_MESSAGE, QByteArray("marker")));
    QVERIFY(waitUntil([&] { return !logSpy->isEmpty() && logSpy->last().at(0).toString().contains("marker"); }));
    QCOMPARE(mgr->clientItem(6).ready, ready);
    if (ready) {
        QCOMPARE(logLines(*logSpy).first(), LogLine("Team[Blue] isReady ", LOG_TYPE_MESSAGE));
        QCOMPARE(infoSpy->size(), 1);
        QVERIFY(infoSpy->at(0).at(0).value<ClientItem>().ready);
        QCOMPARE(infoSpy->at(0).at(1).toInt(), 6);
    } else {
        // The one line is the marker's own.
        QCOMPARE(logSpy->size(), 1);
        QCOMPARE(infoSpy->size(), 0);
    }
}

// The index in the header must be the one this connection logged in with. Index 1 is valid but not
// this client's, 10 is past the last index, 9, and 0x80 is the server's own id. The unknown
// command has the right index and is dropped as well, without closing the connection.
void TestSocketManager::packagesForOtherIndexesIgnored()
{
    FakeClient c;
    QVERIFY(loginAt(c, 0));
    logSpy->clear();
    c.send(clientPackage(1, CLIENT_CMD_MESSAGE, QByteArray("not mine")));
    c.send(clientPackage(10, CLIENT_CMD_MESSAGE, QByteArray("no such index")));
    c.send(clientPackage(0x80, CLIENT_CMD_MESSAGE, QByteArray("server id")));
    c.send(clientPackage(0, 0x4444, QByteArray("unknown command")));
    c.send(clientPackage(0, CLIENT_CMD_MESSAGE, QByteArray("mine")));
    // The last package is the marker: once it is logged, so is anything before it.
    QVERIFY(waitUntil([&] { return !logSpy->isEmpty() && logSpy->last().at(0).toString().endsWith("mine"); }));
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client Message:[Red-1].mine", LOG_TYPE_MESSAGE}}));
}

// Package 0 is the login reply, so the two sent here are 1 and 2. Empty data is allowed and
// arrives as a header without data.
void TestSocketManager::sendToSingleClient()
{
    FakeClient c;
    QVERIFY(loginAt(c, 7));
    mgr->sendDataToSingleClient(7, 4, QByteArray("\x01\x02\x03", 3));
    mgr->sendDataToSingleClient(7, 2, QByteArray());
    QVERIFY(c.waitPackages(3));
    QCOMPARE(c.got[1].header.receiver_id, uint8_t(7));
    QCOMPARE(c.got[1].header.sender_id, uint8_t(0x80));
    QCOMPARE(c.got[1].header.cmd_type, uint16_t(4));
    QCOMPARE(c.got[1].data, (std::vector<uint8_t>{1, 2, 3}));
    QCOMPARE(c.got[2].header.cmd_type, uint16_t(2));
    QVERIFY(c.got[2].data.empty());
}

// The indexes run from 0 to 9, so 10 is the first one past the end and 255 the largest a byte can
// hold. Index 2 is in range, but nobody has logged in there.
void TestSocketManager::sendToAbsentClientSendsNothing_data()
{
    QTest::addColumn<int>("receiver");
    QTest::newRow("index 10") << 10;
    QTest::newRow("index 255") << 255;
    QTest::newRow("free index") << 2;
}

void TestSocketManager::sendToAbsentClientSendsNothing()
{
    QFETCH(int, receiver);
    FakeClient c;
    QVERIFY(loginAt(c, 1));
    mgr->sendDataToSingleClient(static_cast<uint8_t>(receiver), 4, QByteArray("x"));
    QVERIFY(markerFromServerArrives(c, 1)); // the login reply and the marker only
}

void TestSocketManager::slowClientDroppedWithoutBlocking()
{
    FakeClient c;
    // Set before connecting, while the receive window is still to be agreed. A small buffer makes
    // the server's backlog grow sooner.
    c.sock.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QVERIFY(loginAt(c, 0));
    logSpy->clear();
    infoSpy->clear();
    // The client reads nothing from here on.
    const QByteArray chunk(60000, 'z');
    QElapsedTimer t;
    t.start();
    // The loop ends when the server drops the client. The bound of 2000 sends, 120 million data
    // bytes, keeps the test from running on if that does not happen.
    int sent = 0;
    while (mgr->clientItem(0).loggedIn && sent < 2000) {
        mgr->sendDataToSingleClient(0, 4, chunk);
        ++sent;
        if (sent % 50 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY2(t.elapsed() < 5000, "sending must not wait for the client");
    QVERIFY(!mgr->clientItem(0).loggedIn);
    QCOMPARE(mgr->connectionCount(), 0);
    // Two lines, the reason first and then the usual disconnect line, but a single socketInfo
    // signal: the record is freed once.
    QCOMPARE(logLines(*logSpy),
             (QList<LogLine>{{"Client[Red-1] reads too slowly, dropped,127.0.0.1", LOG_TYPE_ALERT},
                             {"Client[Red-1] disconnected,127.0.0.1", LOG_TYPE_ALERT}}));
    QCOMPARE(infoSpy->size(), 1);
}

// Numbers outside 0 to 9 and free indexes are ignored, and the marker proves that the client at
// index 8 was not touched by them. For a client that is online the close completes through the
// event loop, so the freed record is awaited and not compared at once.
void TestSocketManager::disconnectFromHostByIndex()
{
    FakeClient c;
    QVERIFY(loginAt(c, 8));
    mgr->onReceiveDisconnectFromHost(12); // ignored
    mgr->onReceiveDisconnectFromHost(-1); // ignored
    mgr->onReceiveDisconnectFromHost(2);  // free index: nothing
    QVERIFY(markerFromServerArrives(c, 8));
    logSpy->clear();
    mgr->onReceiveDisconnectFromHost(8);
    QVERIFY(c.waitClosed());
    QVERIFY(waitUntil([&] { return !mgr->clientItem(8).loggedIn; }));
    QCOMPARE(logLines(*logSpy), (QList<LogLine>{{"Client[Blue-4] disconnected,127.0.0.1", LOG_TYPE_ALERT}}));
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == 0; }));
}

void TestSocketManager::clientClosingFreesRecord()
{
    FakeClient c;
    QVERIFY(loginAt(c, 5));
    c.send(clientPackage(5, CLIENT_CMD_READY, QByteArray("\0\0\x08", 3)));
    // The flag must be set before the client leaves, or its being false afterwards would prove
    // nothing.
    QVERIFY(waitUntil([&] { return mgr->clientItem(5).ready; }));
    infoSpy->clear();
    c.sock.disconnectFromHost();
    QVERIFY(waitUntil([&] { return infoSpy->size() == 1; }));
    // The signal carries the record as it is after the reset: not logged in, not ready, no name.
    // The live record must show the same, or the next client at this index would inherit
    // something.
    const ClientItem info = infoSpy->at(0).at(0).value<ClientItem>();
    QVERIFY(!info.loggedIn);
    QVERIFY(!info.ready);
    QVERIFY(info.name.isEmpty());
    const ClientItem live = mgr->clientItem(5);
    QVERIFY(!live.loggedIn && !live.ready && live.socket == nullptr && live.name.isEmpty());
    QCOMPARE(mgr->connectionCount(), 0);
    // The index can be taken again.
    FakeClient again;
    QVERIFY(loginAt(again, 5));
}

void TestSocketManager::broadcastToUnicastAddress()
{
    mgr->onSendBroadcastData(4, QByteArray("\xAA\xBB", 2));
    QVERIFY(waitUntil([&] { return broadcastReceiver->hasPendingDatagrams(); }));
    QByteArray d(static_cast<int>(broadcastReceiver->pendingDatagramSize()), '\0');
    broadcastReceiver->readDatagram(d.data(), d.size());
    // Header fields are little-endian: receiver 0xFF for everybody, sender 0x80, command 4 as 04
    // 00, length 2 as 02 00, then the two data bytes. That makes 6 + 2 = 8.
    QCOMPARE(d, QByteArray("\xFF\x80\x04\x00\x02\x00\xAA\xBB", 8));
}

void TestSocketManager::broadcastByMulticastOnLoopback()
{
    // The package socket set up as on the field (bound first, TTL, outgoing
    // interface), with its destination on loopback: tests never send to a
    // real multicast group.
    const QNetworkInterface lo = loopbackInterface();
    QVERIFY(lo.isValid());
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(receiver.localPort()));
    // The new address is for a new manager, so the one from init() is torn down and another is
    // built. This also removes broadcastReceiver, which start() does not bring back, so the test
    // uses its own receiver.
    cleanup();
    start();
    mgr->onsaveIfCFG(lo);
    QCOMPARE(mgr->multicastTtl(), 6);
    mgr->onSendBroadcastData(6, QByteArray("status"));
    QVERIFY(waitUntil([&] { return receiver.hasPendingDatagrams(); }));
    QByteArray d(static_cast<int>(receiver.pendingDatagramSize()), '\0');
    receiver.readDatagram(d.data(), d.size());
    QCOMPARE(d, QByteArray("\xFF\x80\x06\x00\x06\x00status", 12));
}

// A frame with no data has 16 bytes, the shortest possible one. From a datagram the first good
// frame is taken, after any junk before it, and the rest of the datagram is left alone.
void TestSocketManager::deviceFrameWithSender_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing delivered
    const QByteArray frame = makeFrame(0x0201, 10, 5, {'0', 1});
    const QByteArray empty = makeFrame(0x0202, 0, 6, {'1', 0});
    QByteArray badCrc = frame;
    // With 10 data bytes the frame is 26 long. Byte 20 lies behind the 14 bytes covered by the
    // CRC8, so the header still passes and the CRC16 is what fails.
    badCrc[20] = static_cast<char>(badCrc[20] ^ 0x40);
    QByteArray tooLong = makeFrame(0x0201, 0, 1);
    // 0xB8 and 0x0B, low byte first, make 0x0BB8. The CRC8 is computed again afterwards so that
    // the frame is refused for its length and not for a broken header.
    tooLong[1] = char(0xB8); // 3000
    tooLong[2] = char(0x0B);
    Append_CRC8_Check_Sum(reinterpret_cast<uint8_t *>(tooLong.data()), 14);
    QTest::newRow("behind junk, second frame ignored") << QByteArray("xyz") + frame + makeFrame(0x0203, 4, 9) << frame;
    QTest::newRow("16-byte frame, no data") << empty << empty;
    QTest::newRow("bad CRC16") << badCrc << QByteArray();
    QTest::newRow("15 bytes") << empty.left(15) << QByteArray();
    QTest::newRow("junk only") << QByteArray(64, '\x5A') << QByteArray();
    QTest::newRow("length above limit") << tooLong + QByteArray(40, '\0') << QByteArray();
}

void TestSocketManager::deviceFrameWithSender()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, expected);
    QUdpSocket device;
    QVERIFY(device.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
    device.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), mgr->devicePort());
    // A good marker frame from another device shows that everything before it was handled.
    QUdpSocket marker;
    QVERIFY(marker.bind(QHostAddress(QStringLiteral("127.0.0.9")), 0));
    const QByteArray markerFrame = makeFrame(0x0301, 1, 77);
    marker.writeDatagram(markerFrame, QHostAddress(QHostAddress::LocalHost), mgr->devicePort());
    // The marker is always delivered; the datagram under test adds a second signal only when a
    // frame is expected from it.
    const int want = expected.isEmpty() ? 1 : 2;
    QVERIFY(waitUntil([&] { return !periSpy->isEmpty() && periSpy->last().at(0).toByteArray() == markerFrame; }));
    QCOMPARE(periSpy->size(), want);
    if (!expected.isEmpty()) {
        QCOMPARE(periSpy->at(0).at(0).toByteArray(), expected);
        QCOMPARE(periSpy->at(0).at(1).toString(), QStringLiteral("127.0.0.5"));
    }
    QCOMPARE(periSpy->last().at(0).toByteArray(), markerFrame);
    QCOMPARE(periSpy->last().at(1).toString(), QStringLiteral("127.0.0.9"));
}

void TestSocketManager::deviceFrameCopiesAreIndependent()
{
    // Two datagrams back to back: each emitted frame keeps its own bytes.
    const QByteArray a = makeFrame(0x0201, 30, 1);
    const QByteArray b = makeFrame(0x0202, 12, 2);
    // Called directly, without a socket, so that both frames pass through the manager before
    // either is compared. If the first signal pointed into a shared buffer, it would show the
    // bytes of b by then.
    mgr->processNetworkReceivedDataPeri(a, QStringLiteral("127.0.0.5"));
    mgr->processNetworkReceivedDataPeri(b, QStringLiteral("127.0.0.6"));
    QCOMPARE(periSpy->size(), 2);
    QCOMPARE(periSpy->at(0).at(0).toByteArray(), a);
    QCOMPARE(periSpy->at(1).at(0).toByteArray(), b);
}

void TestSocketManager::sendToDevices()
{
    QUdpSocket dev6, dev7;
    QVERIFY(dev6.bind(QHostAddress(QStringLiteral("127.0.0.6")), 0));
    QVERIFY(dev7.bind(QHostAddress(QStringLiteral("127.0.0.7")), 0));
    const QByteArray f1 = makeFrame(0x0101, 8, 1, {'0', 0}, MODULE_TYPE_SERVER);
    const QByteArray f2 = makeFrame(0x0102, 3, 2, {'1', 1}, MODULE_TYPE_SERVER);
    mgr->onSendDataToPeri(f1, QStringLiteral("127.0.0.6"), dev6.localPort());
    mgr->onSendDataToPeri(f2, QStringLiteral("127.0.0.7"), dev7.localPort());
    QVERIFY(waitUntil([&] { return dev6.hasPendingDatagrams() && dev7.hasPendingDatagrams(); }));
    for (auto pair : {qMakePair(&dev6, f1), qMakePair(&dev7, f2)}) {
        QByteArray d(static_cast<int>(pair.first->pendingDatagramSize()), '\0');
        QHostAddress from;
        quint16 fromPort = 0;
        // The sender's port is checked because devices answer to the port a frame came from; it
        // must be the one on which the link listens.
        pair.first->readDatagram(d.data(), d.size(), &from, &fromPort);
        QCOMPARE(d, pair.second);
        QCOMPARE(fromPort, mgr->devicePort()); // from the device link's own port
        QVERIFY(!pair.first->hasPendingDatagrams());
    }
}

// Port 1 is a placeholder that the test replaces with the device's real port, so that in those
// rows the address alone is bad. 70000 does not fit a port: cut to 16 bits it would become 4464, a
// valid number for the wrong port.
void TestSocketManager::sendToBadDeviceAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("host name") << "localhost" << 1;
    QTest::newRow("IPv6") << "::1" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("port 0") << "127.0.0.6" << 0;
    QTest::newRow("port too big") << "127.0.0.6" << 70000;
}

void TestSocketManager::sendToBadDeviceAddress()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QUdpSocket dev;
    QVERIFY(dev.bind(QHostAddress(QStringLiteral("127.0.0.6")), 0));
    // QFETCH makes a local variable, so it can be changed here without touching the data table.
    if (port == 1)
        port = dev.localPort();
    mgr->onSendDataToPeri(makeFrame(1, 1), address, port);
    // A good frame behind it is the first and only datagram the device gets.
    const QByteArray marker = makeFrame(0x0101, 2, 7, {'0', 0}, MODULE_TYPE_SERVER);
    mgr->onSendDataToPeri(marker, QStringLiteral("127.0.0.6"), dev.localPort());
    QVERIFY(waitUntil([&] { return dev.hasPendingDatagrams(); }));
    QByteArray d(static_cast<int>(dev.pendingDatagramSize()), '\0');
    dev.readDatagram(d.data(), d.size());
    QCOMPARE(d, marker);
    QVERIFY(!dev.hasPendingDatagrams());
}

// Closing ends the listening and the device link, and both ports read 0 afterwards. Clients that
// are already logged in have sockets of their own and can still be sent to.
void TestSocketManager::closeSocketStopsListening()
{
    FakeClient online;
    QVERIFY(loginAt(online, 0));
    mgr->onCloseSocket();
    QCOMPARE(mgr->tcpPort(), quint16(0));
    QCOMPARE(mgr->devicePort(), quint16(0));
    // A connection already open stays open.
    QVERIFY(markerFromServerArrives(online, 0));
}

void TestSocketManager::closeSocketStopsSending()
{
    // A closed UDP socket must not quietly come back to life on another port.
    QUdpSocket dev;
    QVERIFY(dev.bind(QHostAddress(QStringLiteral("127.0.0.6")), 0));
    mgr->onCloseSocket();
    mgr->onSendDataToPeri(makeFrame(0x0101, 4, 1, {'0', 0}, MODULE_TYPE_SERVER), QStringLiteral("127.0.0.6"),
                          dev.localPort());
    mgr->onSendBroadcastData(4, QByteArray("after close"));
    // Still 0 after both sends: a QUdpSocket that is not bound would otherwise bind itself to a
    // free port when it is written to.
    QCOMPARE(mgr->devicePort(), quint16(0));
    // Started again, both links send, and what they send now is the first
    // datagram either receiver gets.
    mgr->startServer();
    const QByteArray again = makeFrame(0x0102, 2, 2, {'0', 0}, MODULE_TYPE_SERVER);
    mgr->onSendDataToPeri(again, QStringLiteral("127.0.0.6"), dev.localPort());
    mgr->onSendBroadcastData(4, QByteArray("again"));
    QVERIFY(waitUntil([&] { return dev.hasPendingDatagrams() && broadcastReceiver->hasPendingDatagrams(); }));
    QByteArray d(static_cast<int>(dev.pendingDatagramSize()), '\0');
    dev.readDatagram(d.data(), d.size());
    QCOMPARE(d, again);
    QByteArray b(static_cast<int>(broadcastReceiver->pendingDatagramSize()), '\0');
    broadcastReceiver->readDatagram(b.data(), b.size());
    // The literal is split because "a" is a hex digit: written together, the escape would take it
    // in as part of the number. Header and text make 6 + 5 = 11 bytes.
    QCOMPARE(b, QByteArray("\xFF\x80\x04\x00\x05\x00" "again", 11));
}

QTEST_GUILESS_MAIN(TestSocketManager)
#include "test_socket_manager.moc"
