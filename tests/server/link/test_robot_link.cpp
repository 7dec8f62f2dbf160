// The robot link on real loopback sockets: a fake robot's frame reaches the
// receiver (in another thread, through a blocking queued connection) exactly
// once, bad datagrams never, frames from outside the robot network never; the
// frames the server sends are well formed and numbered.
#include "LinkTestUtil.h"
#include "LogTypes.h"
#include "SocketRobotManager.h"
#include "UdpReceiveQueue.h"

#include <QMutex>
#include <QThread>
#include <QScopeGuard>
#include <QSemaphore>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

// Stands in for the main window: lives in the test thread.
class FrameSink : public QObject {
    Q_OBJECT
public slots:
    void onRobotCmdReceived(QByteArray frame)
    {
        frames << frame;
        if (onFrame)
            onFrame();
    }

public:
    QList<QByteArray> frames;
    std::function<void()> onFrame; // runs in the test thread after each frame
};

class TestRobotLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void goodFrameDeliveredOnce();
    void badDatagramsNeverDelivered_data();
    void badDatagramsNeverDelivered();
    void onlyFirstFrameOfDatagram();
    void twoDatagramsAtOnce();
    void framesForRobotsGoOutWhileReportsQueueUp();
    void framesFromOutsideTheRobotNetworkDropped();
    void sentFramesAreBroadcastWellFormed_data();
    void sentFramesAreBroadcastWellFormed();
    void sequenceWrapsAt16Bits();
    void oversizedDataNotSent();
    void closeSocketStopsReceiving();
    void closeSocketStopsSending();
    void receiveQueueShortGrantSaidOnce_data();
    void receiveQueueShortGrantSaidOnce();
    void receiveQueueDropsSaidWhenTheyChange();
    void robotSocketAsksForSecondsOfReports();

private:
    void startLink(const QByteArray &sources = "127.0.0.0/8");
    void sendFrom(const QString &source, const QByteArray &datagram);
    // Sends a marker frame and waits until it arrives, so everything sent
    // before it has been handled.
    void settle();
    QByteArray readBroadcast();

    std::unique_ptr<QUdpSocket> bridge; // the fake radio bridge's receiving end
    QThread *thread = nullptr;
    SocketRobotManager *mgr = nullptr;
    std::unique_ptr<FrameSink> sink;
    quint16 port = 0;
    uint16_t markerSeq = 1000;
    QList<QPair<QString, int>> logLines; // the link's operator-log lines since startLink
};

namespace {

QString shortGrantLine(int granted, int asked)
{
    return QStringLiteral("Robot socket receive buffer is %1 bytes, less than the %2 asked (net.core.rmem_max)")
        .arg(granted)
        .arg(asked);
}

} // namespace

void TestRobotLink::init()
{
    bridge.reset(new QUdpSocket);
    QVERIFY(bridge->bind(QHostAddress(QHostAddress::LocalHost), 0));
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(bridge->localPort()));
    qputenv("SKIRMIX_ROBOT_PORT", "0");
    startLink();
}

void TestRobotLink::startLink(const QByteArray &sources)
{
    qputenv("SKIRMIX_ROBOT_SOURCES", sources);
    sink.reset(new FrameSink);
    mgr = new SocketRobotManager;
    connect(mgr, &SocketRobotManager::RobotCmdReceived, sink.get(), &FrameSink::onRobotCmdReceived,
            Qt::BlockingQueuedConnection);
    thread = startWorkerThread(mgr);
    logLines.clear();
    connect(mgr, &SocketRobotManager::appendServerLog, sink.get(),
            [this](QString text, int type) { logLines << qMakePair(text, type); });
    QMetaObject::invokeMethod(mgr, "startServer", Qt::BlockingQueuedConnection);
    quintptr linkThreadId = 0;
    QMetaObject::invokeMethod(
        mgr, [&] { port = mgr->localPort(); linkThreadId = reinterpret_cast<quintptr>(QThread::currentThreadId()); },
        Qt::BlockingQueuedConnection);
    QVERIFY(port != 0);
    // The start is announced once, naming the link's own thread; a receive
    // queue shorter than asked is said after it (robotSocketAsksForSecondsOfReports).
    QVERIFY(waitUntil([&] { return !logLines.isEmpty(); }));
    QCOMPARE(logLines.first(),
             qMakePair(QStringLiteral("Socket Robot thread is %1").arg(linkThreadId), int(LOG_TYPE_MESSAGE)));
}

void TestRobotLink::cleanup()
{
    finishWorkerThread(thread);
    thread = nullptr;
    mgr = nullptr;
    sink.reset();
    bridge.reset();
}

void TestRobotLink::sendFrom(const QString &source, const QByteArray &datagram)
{
    QUdpSocket robot;
    QVERIFY(robot.bind(QHostAddress(source), 0));
    QCOMPARE(robot.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port), qint64(datagram.size()));
}

void TestRobotLink::settle()
{
    const QByteArray marker = makeFrame(0x7777, 2, ++markerSeq);
    sendFrom(QStringLiteral("127.0.0.1"), marker);
    QVERIFY(waitUntil([&] { return !sink->frames.isEmpty() && sink->frames.last() == marker; }));
    sink->frames.removeLast();
}

QByteArray TestRobotLink::readBroadcast()
{
    if (!waitUntil([&] { return bridge->hasPendingDatagrams(); }))
        return QByteArray();
    QByteArray d(static_cast<int>(bridge->pendingDatagramSize()), '\0');
    bridge->readDatagram(d.data(), d.size());
    return d;
}

void TestRobotLink::goodFrameDeliveredOnce()
{
    const QByteArray frame = makeFrame(0x0001, 50, 42, {1, 2});
    sendFrom(QStringLiteral("127.0.0.3"), frame);
    QVERIFY(waitUntil([&] { return sink->frames.size() == 1; }));
    settle();
    QCOMPARE(sink->frames, QList<QByteArray>{frame});
}

void TestRobotLink::badDatagramsNeverDelivered_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const QByteArray good = makeFrame(0x0001, 20, 3);
    QByteArray badCrc16 = good;
    badCrc16[good.size() - 1] = static_cast<char>(badCrc16[good.size() - 1] ^ 1);
    QByteArray badData = good;
    badData[15] = static_cast<char>(badData[15] ^ 0x80);
    QByteArray badHeader = good;
    badHeader[13] = static_cast<char>(badHeader[13] ^ 1);
    QByteArray tooLong = makeFrame(0x0001, 0, 1);
    tooLong[1] = char(0xB8); // claims 3000 data bytes
    tooLong[2] = char(0x0B);
    Append_CRC8_Check_Sum(reinterpret_cast<uint8_t *>(tooLong.data()), 14);
    QTest::newRow("15 bytes") << good.left(15);
    QTest::newRow("bad CRC16") << badCrc16;
    QTest::newRow("one data bit flipped") << badData;
    QTest::newRow("bad header CRC8") << badHeader;
    QTest::newRow("truncated frame") << good.left(good.size() - 1);
    QTest::newRow("length above limit") << tooLong + QByteArray(100, '\0');
    QTest::newRow("junk") << QByteArray(200, '\x5A');
    QTest::newRow("empty") << QByteArray();
}

void TestRobotLink::badDatagramsNeverDelivered()
{
    QFETCH(QByteArray, datagram);
    sendFrom(QStringLiteral("127.0.0.1"), datagram);
    settle();
    QVERIFY(sink->frames.isEmpty());
}

void TestRobotLink::onlyFirstFrameOfDatagram()
{
    const QByteArray first = makeFrame(0x0001, 10, 1);
    const QByteArray second = makeFrame(0x0002, 10, 2);
    sendFrom(QStringLiteral("127.0.0.1"), QByteArray("\x01\x02\x03\x04\x05", 5) + first + second);
    settle();
    QCOMPARE(sink->frames, QList<QByteArray>{first});
}

void TestRobotLink::twoDatagramsAtOnce()
{
    const QByteArray a = makeFrame(0x0001, 0, 1);
    const QByteArray b = makeFrame(0x0001, 2048, 2); // the largest frame
    QUdpSocket robot;
    QVERIFY(robot.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    robot.writeDatagram(a, QHostAddress(QHostAddress::LocalHost), port);
    robot.writeDatagram(b, QHostAddress(QHostAddress::LocalHost), port);
    settle();
    QCOMPARE(sink->frames, (QList<QByteArray>{a, b}));
}

void TestRobotLink::framesForRobotsGoOutWhileReportsQueueUp()
{
    // Many reports wait in the socket at once, as when the window has been
    // busy. A frame the window sends the robots while taking the first report
    // goes out long before the last report is taken, not after all of them.
    // The link thread is held while they arrive, so all are waiting at once.
    auto hold = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(mgr, [hold] { hold->tryAcquire(1, 10000); }, Qt::QueuedConnection);
    auto release = qScopeGuard([hold] { hold->release(); });
    constexpr int kReports = 64;
    QList<QByteArray> reports;
    QUdpSocket robot;
    QVERIFY(robot.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    for (int i = 0; i < kReports; ++i) {
        reports << makeFrame(0x0001, 50, static_cast<uint16_t>(i));
        QCOMPARE(robot.writeDatagram(reports.last(), QHostAddress(QHostAddress::LocalHost), port),
                 qint64(reports.last().size()));
    }
    int sentSeenAtReport = -1;
    sink->onFrame = [&] {
        if (sink->frames.size() == 1)
            QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                                      Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 2),
                                      Q_ARG(QByteArray, QByteArray(6, '\0')), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
        else if (sentSeenAtReport < 0 && bridge->hasPendingDatagrams())
            sentSeenAtReport = sink->frames.size();
    };
    release.dismiss();
    hold->release();
    QVERIFY(waitUntil([&] { return sink->frames.size() == kReports; }, 10000));
    QCOMPARE(sink->frames, reports); // every report, in order
    // Out within two turns of the link's event loop.
    QVERIFY2(sentSeenAtReport > 0 && sentSeenAtReport <= 2 * SocketRobotManager::FRAMES_PER_TURN + 1,
             qPrintable(QStringLiteral("the robots' frame went out at report %1 of %2")
                            .arg(sentSeenAtReport)
                            .arg(kReports)));
    QCOMPARE(readBroadcast().size(), 22);
}

void TestRobotLink::framesFromOutsideTheRobotNetworkDropped()
{
    // Restart the link with a network of one address.
    cleanup();
    bridge.reset(new QUdpSocket);
    QVERIFY(bridge->bind(QHostAddress(QHostAddress::LocalHost), 0));
    startLink("127.0.0.1/32");
    const QByteArray stranger = makeFrame(0x0001, 4, 1);
    const QByteArray robot = makeFrame(0x0001, 4, 2);
    sendFrom(QStringLiteral("127.0.0.2"), stranger);
    sendFrom(QStringLiteral("127.0.0.1"), robot);
    settle();
    QCOMPARE(sink->frames, QList<QByteArray>{robot});
}

void TestRobotLink::sentFramesAreBroadcastWellFormed_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("no data") << 0;
    QTest::newRow("6 bytes") << 6;
    QTest::newRow("2048 bytes") << 2048;
}

void TestRobotLink::sentFramesAreBroadcastWellFormed()
{
    QFETCH(int, length);
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<char>(i * 3);
    const robot_property_t robot{2, 7};
    QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                              Q_ARG(robot_property_t, robot), Q_ARG(uint16_t, 0x0002), Q_ARG(QByteArray, data),
                              Q_ARG(uint8_t, MODULE_TYPE_MAIN_CONTROL), Q_ARG(uint8_t, 0));
    const QByteArray f = readBroadcast();
    QCOMPARE(f.size(), length + 16);
    const auto *p = reinterpret_cast<const uint8_t *>(f.constData());
    const CommonHeader h = CommonHeader::read(p);
    QCOMPARE(h.sof, FRAME_SOF);
    QCOMPARE(int(h.data_length), length);
    QCOMPARE(h.seq, uint16_t(0)); // the first frame of the link
    QCOMPARE(h.robot, robot);
    QCOMPARE(h.receiver_type, MODULE_TYPE_MAIN_CONTROL);
    QCOMPARE(h.receiver_id, uint8_t(0));
    QCOMPARE(h.sender_type, MODULE_TYPE_SERVER);
    QCOMPARE(h.sender_id, uint8_t(0));
    QCOMPARE(h.cmd_id, uint16_t(0x0002));
    QVERIFY(crc8_frame_ok(p, 14));
    QVERIFY(crc16_frame_ok(p, static_cast<uint32_t>(f.size())));
    QCOMPARE(f.mid(14, length), data);
}

void TestRobotLink::sequenceWrapsAt16Bits()
{
    QMetaObject::invokeMethod(mgr, [this] { mgr->setFrameCounter(65535); }, Qt::BlockingQueuedConnection);
    for (uint16_t expected : {uint16_t(0xFFFF), uint16_t(0), uint16_t(1)}) {
        QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                                  Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 2),
                                  Q_ARG(QByteArray, QByteArray(6, '\0')), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
        const QByteArray f = readBroadcast();
        QCOMPARE(f.size(), 22);
        QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(f.constData())), expected);
    }
}

void TestRobotLink::oversizedDataNotSent()
{
    QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                              Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 2),
                              Q_ARG(QByteArray, QByteArray(2049, 'x')), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
    QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                              Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 3),
                              Q_ARG(QByteArray, QByteArray()), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
    const QByteArray f = readBroadcast();
    // Only the second frame leaves; the counter advanced for both.
    QCOMPARE(f.size(), 16);
    QCOMPARE(frameCmdId(reinterpret_cast<const uint8_t *>(f.constData())), uint16_t(3));
    QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(f.constData())), uint16_t(1));
}

void TestRobotLink::closeSocketStopsReceiving()
{
    QMetaObject::invokeMethod(mgr, "onCloseSocket", Qt::BlockingQueuedConnection);
    quint16 after = 1;
    QMetaObject::invokeMethod(mgr, [&] { after = mgr->localPort(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(after, quint16(0));
}

void TestRobotLink::closeSocketStopsSending()
{
    // After the close, frames for the robots go nowhere (the socket is not
    // quietly bound again), though each still takes its sequence number.
    QMetaObject::invokeMethod(mgr, "onCloseSocket", Qt::QueuedConnection);
    QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                              Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 2),
                              Q_ARG(QByteArray, QByteArray(6, '\0')), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
    quint32 counter = 0;
    quint16 after = 1;
    QMetaObject::invokeMethod(
        mgr, [&] { counter = mgr->frameCounterValue(); after = mgr->localPort(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(counter, quint32(1));
    QCOMPARE(after, quint16(0));
    // Started again, the link sends; its frame is the first the bridge gets.
    QMetaObject::invokeMethod(mgr, "startServer", Qt::QueuedConnection);
    QMetaObject::invokeMethod(mgr, "onSendBroadcastDatatoRobot", Qt::QueuedConnection,
                              Q_ARG(robot_property_t, (robot_property_t{1, 1})), Q_ARG(uint16_t, 3),
                              Q_ARG(QByteArray, QByteArray(6, '\0')), Q_ARG(uint8_t, 1), Q_ARG(uint8_t, 0));
    const QByteArray f = readBroadcast();
    QCOMPARE(f.size(), 22);
    QCOMPARE(frameCmdId(reinterpret_cast<const uint8_t *>(f.constData())), uint16_t(3));
    QVERIFY(!bridge->hasPendingDatagrams());
}

void TestRobotLink::receiveQueueShortGrantSaidOnce_data()
{
    QTest::addColumn<int>("extra"); // bytes asked beyond what the kernel grants
    QTest::addColumn<bool>("said");
    QTest::newRow("all the kernel grants") << 0 << false;
    QTest::newRow("more than it grants") << 4096 << true;
}

void TestRobotLink::receiveQueueShortGrantSaidOnce()
{
    QFETCH(int, extra);
    QFETCH(bool, said);
    const int grantable = receiveQueueGrantable();
    QVERIFY(grantable > 0);
    UdpReceiveQueue queue(QStringLiteral("Robot"));
    QSignalSpy lines(&queue, &UdpReceiveQueue::appendServerLog);
    for (int socketNo = 0; socketNo < 2; ++socketNo) {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QCOMPARE(queue.watch(&socket, grantable + extra), grantable);
        QCOMPARE(queue.grantedBytes(), grantable);
    }
    // Said once, not at every socket.
    QCOMPARE(lines.size(), said ? 1 : 0);
    if (said) {
        QCOMPARE(lines.first().at(0).toString(), shortGrantLine(grantable, grantable + extra));
        QCOMPARE(lines.first().at(1).toInt(), int(LOG_TYPE_ALERT));
    }
    // A socket that did not bind has nothing to size.
    QUdpSocket unbound;
    QCOMPARE(queue.watch(&unbound), 0);
}

void TestRobotLink::receiveQueueDropsSaidWhenTheyChange()
{
    // A socket nobody reads, with the smallest queue: what does not fit is
    // dropped by the kernel, counted, and said with the count once the
    // once-a-second check comes round.
    QUdpSocket socket;
    QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    UdpReceiveQueue queue(QStringLiteral("Robot"));
    QList<QString> lines;
    connect(&queue, &UdpReceiveQueue::appendServerLog, this, [&lines](QString text, int type) {
        QCOMPARE(type, int(LOG_TYPE_ALERT));
        lines << text;
    });
    queue.watch(&socket, 2048);
    QUdpSocket robot;
    QVERIFY(robot.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray report = makeFrame(0x0001, 50);
    const auto sendReports = [&](int n) {
        for (int i = 0; i < n; ++i)
            robot.writeDatagram(report, QHostAddress(QHostAddress::LocalHost), socket.localPort());
    };
    sendReports(200);
    QVERIFY(waitUntil([&] { return !lines.isEmpty(); }, 5000));
    const quint32 first = queue.dropped();
    QVERIFY2(first > 0 && first < 200, qPrintable(QString::number(first)));
    QCOMPARE(lines, QList<QString>{QStringLiteral("Robot socket dropped %1 datagrams, %1 in all").arg(first)});

    // The queue is still full: every further report is dropped, and the next
    // line gives those and the total.
    sendReports(50);
    QVERIFY(waitUntil([&] { return queue.dropped() == first + 50; }, 5000));
    QVERIFY(waitUntil([&] { return lines.size() == 2; }, 5000));
    QCOMPARE(lines.last(), QStringLiteral("Robot socket dropped 50 datagrams, %1 in all").arg(first + 50));
}

void TestRobotLink::robotSocketAsksForSecondsOfReports()
{
    // The link's socket asks for UdpReceiveQueue::WANTED_BYTES and gets what
    // the kernel allows; less than asked is said once, after the start line.
    const int grantable = receiveQueueGrantable();
    QVERIFY(grantable > 0);
    const int wanted = UdpReceiveQueue::WANTED_BYTES;
    int granted = 0;
    QMetaObject::invokeMethod(mgr, [&] { granted = mgr->receiveQueueGranted(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(granted, std::min(wanted, grantable));
    settle();
    QList<QPair<QString, int>> expected = logLines.mid(0, 1);
    if (granted < wanted)
        expected << qMakePair(shortGrantLine(granted, wanted), int(LOG_TYPE_ALERT));
    QCOMPARE(logLines, expected);
}

QTEST_GUILESS_MAIN(TestRobotLink)
#include "test_robot_link.moc"
