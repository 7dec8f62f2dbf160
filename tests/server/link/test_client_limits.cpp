// Limits of the client server: connections without login are capped per peer
// address and in all, names and messages are cut to a fixed length before
// they are shown, stored or logged, and a missing client program is said once
// when the server starts.
#include "ClientText.h"
#include "LinkTestUtil.h"
#include "LogTypes.h"
#include "ServerSecurityChecker.h"
#include "SocketManager.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

// Picks the texts of one log type out of the spied signals, in the order they were emitted.
// Argument 0 is the text and argument 1 the type, so a change to the arguments of appendServerLog
// has to be followed here.
QStringList linesOfType(const QSignalSpy &spy, int type)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        if (args.at(1).toInt() == type)
            out << args.at(0).toString();
    return out;
}

// Encodes text as the bytes sent to the server. A Chinese character takes two bytes in GBK, so 40
// of them arrive as 80 bytes, and a limit counted in bytes would keep too few.
QByteArray gbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

} // namespace

class TestClientLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginNameIsCut_data();
    void loginNameIsCut();
    void messageIsCut_data();
    void messageIsCut();
    void missingClientProgramIsSaidOnceAtStart_data();
    void missingClientProgramIsSaidOnceAtStart();
    void connectionsWithoutLoginAreCapped_data();
    void connectionsWithoutLoginAreCapped();
    void loginFreesThePlaceOfItsPeer();

private:
    void start();

    QTemporaryDir appDir;
    // Set once in initTestCase from the installed program; every login in these tests sends it.
    QByteArray digest;
    std::unique_ptr<SocketManager> mgr;
    std::unique_ptr<QSignalSpy> logSpy;
    std::unique_ptr<QSignalSpy> infoSpy;
};

void TestClientLimits::initTestCase()
{
    QVERIFY(appDir.isValid());
    digest = installClientProgram(appDir.path(), "another tiny client program");
    QVERIFY(!digest.isEmpty());
}

void TestClientLimits::init()
{
    // The digest is held by the checker class, not by the manager, and
    // missingClientProgramIsSaidOnceAtStart replaces it, so it is loaded afresh before each test.
    ServerSecurityChecker::initDigest();
    QVERIFY(ServerSecurityChecker::hasDigest());
    start();
    // Drops the start-up lines, so that the tests can compare the log with just the lines they
    // cause.
    logSpy->clear();
}

// Both spies are attached between construction and startServer(), since lines logged while the
// server starts would otherwise be missed. Expects the previous spies and manager to be gone
// already, as cleanup() leaves them.
void TestClientLimits::start()
{
    mgr.reset(new SocketManager);
    mgr->setHeartbeatInterval(3600 * 1000); // ticks are stepped by hand
    logSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::appendServerLog));
    infoSpy.reset(new QSignalSpy(mgr.get(), &SocketManager::socketInfo));
    mgr->startServer();
    QVERIFY(mgr->tcpPort() != 0);
}

// Runs after each test and also in the middle of missingClientProgramIsSaidOnceAtStart. The spies
// go before the manager they watch, and resetting an empty pointer does nothing, so a second call
// does no harm.
void TestClientLimits::cleanup()
{
    logSpy.reset();
    infoSpy.reset();
    mgr.reset();
}

void TestClientLimits::loginNameIsCut_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("kept");
    const QString chinese = QString(40, QChar(0x7EA2)); // 红 x 40
    // 0xFFFF is the largest data length of a package. 22 bytes less gives a name of 65513 bytes,
    // which with the 21 fixed login bytes makes 65534 and still fits.
    QTest::newRow("largest login") << QByteArray(0xFFFF - 22, 'n') << QString(CLIENT_NAME_MAX_CHARS, 'n');
    QTest::newRow("one too long") << QByteArray(CLIENT_NAME_MAX_CHARS + 1, 'x') << QString(CLIENT_NAME_MAX_CHARS, 'x');
    QTest::newRow("exactly the limit") << QByteArray(CLIENT_NAME_MAX_CHARS, 'y') << QString(CLIENT_NAME_MAX_CHARS, 'y');
    QTest::newRow("two-byte characters") << gbk(chinese) << chinese.left(CLIENT_NAME_MAX_CHARS);
    // The line break sits on the last place within the limit: it counts as a character and turns
    // into a question mark, and "more" is cut off.
    QTest::newRow("cut before a line break") << QByteArray(CLIENT_NAME_MAX_CHARS - 1, 'z') + "\nmore"
                                             << QString(CLIENT_NAME_MAX_CHARS - 1, 'z') + "?";
}

void TestClientLimits::loginNameIsCut()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, kept);
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    c.login(0, 1, digest, name);
    QVERIFY(c.waitPackages(1, 10000));
    QCOMPARE(c.replyStatus(), int(LOGIN_ACCEPTED));
    // The cut name has to be the same in three places: the stored item, the item sent with
    // socketInfo and the log line below.
    QCOMPARE(mgr->clientItem(0).name, kept);
    QCOMPARE(infoSpy->size(), 1);
    QCOMPARE(infoSpy->at(0).at(0).value<ClientItem>().name, kept);
    QCOMPARE(linesOfType(*logSpy, LOG_TYPE_USER),
             QStringList{QStringLiteral("Accepted,robot:[Red-1].%1  version:1.2.3.4, IP:127.0.0.1").arg(kept)});
}

void TestClientLimits::messageIsCut_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("kept");
    const QString chinese = QString(300, QChar(0x84DD)); // 蓝 x 300
    QTest::newRow("largest package") << QByteArray(0xFFFF, 'm') << QString(CLIENT_MESSAGE_MAX_CHARS, 'm');
    QTest::newRow("exactly the limit") << QByteArray(CLIENT_MESSAGE_MAX_CHARS, 'k')
                                       << QString(CLIENT_MESSAGE_MAX_CHARS, 'k');
    // 300 characters are 600 bytes of GBK. The limit counts characters after decoding, so no
    // character is split in half.
    QTest::newRow("two-byte characters") << gbk(chinese) << chinese.left(CLIENT_MESSAGE_MAX_CHARS);
}

void TestClientLimits::messageIsCut()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, kept);
    FakeClient c;
    QVERIFY(c.connectTo(mgr->tcpPort()));
    c.login(9, 10, digest);
    QVERIFY(c.waitPackages(1));
    // The login logs a line of its own; without this the wait below could end on that line instead
    // of the message.
    logSpy->clear();
    c.send(clientPackage(9, CLIENT_CMD_MESSAGE, message));
    QVERIFY(waitUntil([&] { return !logSpy->isEmpty(); }, 10000));
    QCOMPARE(linesOfType(*logSpy, LOG_TYPE_MESSAGE), QStringList{"Client Message:[Blue-5]." + kept});
}

void TestClientLimits::missingClientProgramIsSaidOnceAtStart_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
}

void TestClientLimits::missingClientProgramIsSaidOnceAtStart()
{
    QFETCH(bool, present);
    const QString path = appDir.path() + (present ? "/SkirmixClient.exe" : "/elsewhere/SkirmixClient.exe");
    ServerSecurityChecker::initDigestFromFile(path);
    QCOMPARE(ServerSecurityChecker::hasDigest(), present);
    // init() has already started a server with the good digest. A new one is started so that its
    // start-up check meets the digest state set just above, and the log is left uncleared for the
    // comparison below.
    cleanup();
    start();
    const QString alert = QStringLiteral("Client program %1 missing or empty, every client will be rejected!").arg(path);
    QCOMPARE(linesOfType(*logSpy, LOG_TYPE_ALERT), present ? QStringList() : QStringList{alert});
    if (present)
        return;
    // The refused logins that follow add their own lines, never the start-up one again.
    for (int i = 0; i < 2; ++i) {
        FakeClient c;
        QVERIFY(c.connectTo(mgr->tcpPort()));
        c.login(static_cast<uint8_t>(i), 1, digest);
        QVERIFY(c.waitPackages(1));
        QCOMPARE(c.replyStatus(), int(LOGIN_DIGEST_ERROR));
    }
    QCOMPARE(linesOfType(*logSpy, LOG_TYPE_ALERT).count(alert), 1);
}

void TestClientLimits::connectionsWithoutLoginAreCapped_data()
{
    QTest::addColumn<QStringList>("from"); // the peer of each connection, in order
    QTest::addColumn<int>("kept");         // the first so many stay
    QStringList onePeer;
    // Two more than one peer may hold, all from the same address, so the last two have to be
    // refused.
    for (int i = 0; i < SocketManager::MAX_UNLOGGED_PER_PEER + 2; ++i)
        onePeer << "127.0.0.21";
    QStringList manyPeers;
    // Each peer stays one below its own cap, so that only the cap on the total can refuse. Whole
    // groups may overshoot the total: with caps of, say, 5 and 10 the loop would add 4 + 4 + 4 =
    // 12, and the cut below would drop 2.
    for (int peer = 0; manyPeers.size() < SocketManager::MAX_UNLOGGED_TOTAL; ++peer)
        for (int i = 0; i < SocketManager::MAX_UNLOGGED_PER_PEER - 1; ++i)
            manyPeers << QStringLiteral("127.0.0.%1").arg(31 + peer);
    manyPeers = manyPeers.mid(0, SocketManager::MAX_UNLOGGED_TOTAL);
    // These two come when the total is used up and must both be refused. The first of them is
    // from.at(kept), the peer the alert has to name.
    manyPeers << "127.0.0.60"
              << "127.0.0.61";
    QTest::newRow("one peer") << onePeer << SocketManager::MAX_UNLOGGED_PER_PEER;
    QTest::newRow("many peers") << manyPeers << SocketManager::MAX_UNLOGGED_TOTAL;
}

void TestClientLimits::connectionsWithoutLoginAreCapped()
{
    QFETCH(QStringList, from);
    QFETCH(int, kept);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const QString &ip : from) {
        clients.emplace_back(new RawClient);
        // Opening must succeed for the surplus connections too: a refusal shows only afterwards,
        // as a close by the server.
        QVERIFY(clients.back()->open(ip.toLatin1().constData(), mgr->tcpPort()));
    }
    const auto refusedClosed = [&] {
        for (size_t i = static_cast<size_t>(kept); i < clients.size(); ++i)
            if (!clients[i]->closedByServer())
                return false;
        return true;
    };
    // The count alone is not enough: it can equal kept while surplus connections are still to be
    // handled, so their closing is awaited as well.
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == kept && refusedClosed(); }, 10000));
    for (int i = 0; i < kept; ++i)
        QVERIFY2(!clients[static_cast<size_t>(i)]->closedByServer(), qPrintable(QString::number(i)));
    // One alert for the whole burst, naming the first peer refused.
    QCOMPARE(linesOfType(*logSpy, LOG_TYPE_ALERT),
             QStringList{QStringLiteral("[%1]Too many connections without login, refused").arg(from.at(kept))});
    // No line of another type may come with the alert either.
    QCOMPARE(logSpy->size(), 1);
}

void TestClientLimits::loginFreesThePlaceOfItsPeer()
{
    const char *peer = "127.0.0.41";
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < SocketManager::MAX_UNLOGGED_PER_PEER; ++i) {
        idle.emplace_back(new RawClient);
        QVERIFY(idle.back()->open(peer, mgr->tcpPort()));
    }
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == SocketManager::MAX_UNLOGGED_PER_PEER; }));
    // One of them logs in and no longer counts as idle: one more from the same
    // peer is let in, the next is not.
    QVERIFY(idle.front()->send(clientPackage(2, CLIENT_CMD_LOGIN, loginData(3, digest, "Charlie"))));
    // The place is free only once the server has handled the login; a connection opened earlier
    // could still be refused.
    QVERIFY(waitUntil([&] { return mgr->clientItem(2).loggedIn; }));
    RawClient sixth, seventh;
    QVERIFY(sixth.open(peer, mgr->tcpPort()));
    // The sixth has to be in before the seventh opens, or either of them could take the free
    // place.
    QVERIFY(waitUntil([&] { return mgr->connectionCount() == SocketManager::MAX_UNLOGGED_PER_PEER + 1; }));
    QVERIFY(seventh.open(peer, mgr->tcpPort()));
    QVERIFY(waitUntil([&] { return seventh.closedByServer(); }));
    QVERIFY(!sixth.closedByServer());
    QCOMPARE(mgr->connectionCount(), SocketManager::MAX_UNLOGGED_PER_PEER + 1);
    // A peer at its limit still reaches a logged-in client's connection.
    mgr->sendDataToSingleClient(2, 0x55, QByteArray("ok"));
    QByteArray seen;
    QVERIFY(waitUntil([&] {
        // The login reply arrives on this connection too and the data may come in pieces, so the
        // reads are gathered until "ok" shows up.
        seen += idle.front()->readAvailable();
        return seen.contains("ok");
    }));
}

QTEST_GUILESS_MAIN(TestClientLimits)
#include "test_client_limits.moc"
