// The field-device manager wired to the real field-device link as the main
// window wires them: the link in a thread of its own, queued signals both
// ways, fake devices on loopback addresses 127.0.0.x. The link's socket takes
// the whole device port on every address, so the fake devices listen on a
// port of their own, which the manager is told through SKIRMIX_DEVICE_PORT
// after the link has bound.
// A device's frames reach the manager with its address; frames naming a
// device from another address are dropped; the manager's frames arrive at the
// device's address and port.
#include "PeriphTestKit.h"

#include "SocketManager.h"

#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <functional>

using namespace periphtest;

namespace {

bool waitUntil(const std::function<bool()> &done, const std::function<void()> &poke = {})
{
    for (int i = 0; i < 250; ++i) {
        if (poke)
            poke();
        QTest::qWait(20);
        if (done())
            return true;
    }
    return false;
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return 0;
    return probe.localPort();
}

QByteArray readOne(QUdpSocket &s, QHostAddress *from = nullptr, quint16 *fromPort = nullptr)
{
    QByteArray d(static_cast<int>(s.pendingDatagramSize()), '\0');
    s.readDatagram(d.data(), d.size(), from, fromPort);
    return d;
}

// Reads what reaches `s` up to and including `marker`; false if the marker
// has not come within the bound.
bool readThrough(QUdpSocket &s, const QByteArray &marker)
{
    bool seen = false;
    return waitUntil([&] {
        while (!seen && s.hasPendingDatagrams())
            seen = readOne(s) == marker;
        return seen;
    });
}

} // namespace

class TestPeriphFieldLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void framesBothWays();

private:
    // Hands `data` to the link for the device port at `to`, behind whatever
    // the manager has handed it already.
    void sendThroughLink(const QByteArray &data, const QString &to);

    QTemporaryDir appDir;
    quint16 port = 0;       // the link's port
    quint16 devicePort = 0; // where the fake devices listen
    QUdpSocket allClients;  // where packages to all clients would go; never read
    QThread linkThread;
    SocketManager *link = nullptr;
};

void TestPeriphFieldLink::initTestCase()
{
    setNetEnv();
    QVERIFY(appDir.isValid());
    port = freeUdpPort();
    QVERIFY(port != 0);
    do
        devicePort = freeUdpPort();
    while (devicePort == port);
    qputenv("SKIRMIX_APP_DIR", appDir.path().toLocal8Bit());
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    QVERIFY(allClients.bind(QHostAddress(QHostAddress::LocalHost), 0));
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(allClients.localPort()));
    qputenv("SKIRMIX_DEVICE_PORT", QByteArray::number(port));
    SocketManager::registerMetaTypes();
    link = new SocketManager;
    link->moveToThread(&linkThread);
    linkThread.start();
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        link, [this, &bound] { link->startServer(); bound = link->devicePort(); },
        Qt::BlockingQueuedConnection);
    QCOMPARE(bound, port);
    qputenv("SKIRMIX_DEVICE_PORT", QByteArray::number(devicePort));
}

void TestPeriphFieldLink::cleanupTestCase()
{
    if (link) {
        connect(link, &QObject::destroyed, &linkThread, &QThread::quit, Qt::DirectConnection);
        link->deleteLater();
        link = nullptr;
    }
    linkThread.wait(5000);
}

void TestPeriphFieldLink::sendThroughLink(const QByteArray &data, const QString &to)
{
    QMetaObject::invokeMethod(
        link, [this, data, to] { link->onSendDataToPeri(data, to, devicePort); }, Qt::QueuedConnection);
}

void TestPeriphFieldLink::framesBothWays()
{
    peripheral_status_t rec{};
    PeripheralManager m(nullptr, &rec);
    PeripheralManagerTestAccess(m).setPeriodicTimersEnabled(false);
    connect(link, &SocketManager::PackageDecodeSuccessPeri, &m, &PeripheralManager::PackageDecodeSuccessPeri);
    connect(&m, &PeripheralManager::SendDataToPeri, link, &SocketManager::onSendDataToPeri);

    // The blue rune and an impostor on the red rune's behalf.
    QUdpSocket rune1;
    QUdpSocket impostor;
    QVERIFY(rune1.bind(QHostAddress(runeIp(1)), devicePort));
    QVERIFY(impostor.bind(QHostAddress(ip(77)), devicePort));
    const QHostAddress server(QHostAddress::LocalHost);

    // Heartbeats from the blue rune bring it online.
    const QByteArray heartbeat = deviceFrame(PERI_TYPE_RUNE, 1, PERI_CMD_HEARTBEAT, {});
    QVERIFY(waitUntil([&] { return m.isOnline(PERI_KEY_RUNE_BLUE); },
                      [&] { rune1.writeDatagram(heartbeat, server, port); }));

    // The impostor speaks for the red rune: nothing happens, while the same
    // frame from the blue rune about itself is taken.
    m.startMainBuff1();
    m.startMainBuff2();
    m.hitBigRune({2, 2}, 0); // hero 2
    m.hitBigRune({2, 7}, 1); // hero 7
    QSignalSpy activated(&m, &PeripheralManager::bigBuffAtcivated);
    impostor.writeDatagram(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, u32le(0x05000000)), server, port);
    impostor.writeDatagram(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {}), server, port);
    rune1.writeDatagram(deviceFrame(PERI_TYPE_RUNE, 1, PERI_CMD_STATUS, u32le(0x05000000)), server, port);
    // The blue rune's frame came last: once it is taken, so are the impostor's.
    QVERIFY(waitUntil([&] { return intArgs(activated).contains(QList<int>{7, 1}); }));
    QCOMPARE(intArgs(activated), (QList<QList<int>>{{7, 1}}));
    QVERIFY(!m.isOnline(PERI_KEY_RUNE_RED));
    QCOMPARE(runeStatusOf(rec.big_rune[0].status_owner), uint8_t(RUNE_STATUS_OFF));

    // The activation pushed the runes' new states, and those pushes may still
    // be on their way through the link: once a marker the link sends behind
    // them has reached the blue rune, so have they.
    const QByteArray marker("marker");
    sendThroughLink(marker, runeIp(1));
    QVERIFY(readThrough(rune1, marker));

    // The push reaches the blue rune at its address, from the link's port.
    PeripheralManagerTestAccess(m).setFrameSeq(500);
    m.sendNotifyInfo();
    QVERIFY(waitUntil([&] { return rune1.hasPendingDatagrams(); }));
    QHostAddress from;
    quint16 fromPort = 0;
    const QByteArray got = readOne(rune1, &from, &fromPort);
    QCOMPARE(fromPort, port);
    const auto *p = reinterpret_cast<const uint8_t *>(got.constData());
    QCOMPARE(got.size(), 20);
    QCOMPARE(int(p[FRAME_OFF_ROBOT_TYPE]), int(PERI_TYPE_RUNE));
    QCOMPARE(int(p[FRAME_OFF_ROBOT_ID]), 1);
    QCOMPARE(frameSeq(p), uint16_t(506));
    QCOMPARE(int(p[FRAME_OFF_DATA]), int(runeStatusOwner(RUNE_STATUS_ACTIVE, 7)));
    QVERIFY(crc16_frame_ok(p, 20));
    // Nothing for the red rune's address came here: a marker the link sends
    // to each socket behind the push is the next datagram either gets.
    for (const QString &to : {runeIp(1), ip(77)})
        sendThroughLink(marker, to);
    QVERIFY(waitUntil([&] { return rune1.hasPendingDatagrams() && impostor.hasPendingDatagrams(); }));
    QCOMPARE(readOne(rune1), marker);
    QCOMPARE(readOne(impostor), marker);
}

QTEST_GUILESS_MAIN(TestPeriphFieldLink)
#include "test_periph_field_link.moc"
