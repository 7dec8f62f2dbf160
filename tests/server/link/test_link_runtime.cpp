// The link layer as the server runs it: three workers in their own threads,
// operator-log lines in the log file, robot and field-device frames reaching
// the main thread, and a shutdown that closes the log file even while a robot
// floods the link with frames.
#include "LinkRuntime.h"
#include "LinkTestUtil.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Fixed ports of this test only (other tests use ports chosen by the system).
constexpr quint16 kRobotPort = 46101;
constexpr quint16 kClientPort = 46555;
constexpr quint16 kDevicePort = 46600;
} // namespace

class TestLinkRuntime : public QObject {
    Q_OBJECT
private slots:
    void framesReachMainThreadAndShutdownClosesLog();
};

void TestLinkRuntime::framesReachMainThreadAndShutdownClosesLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("SKIRMIX_APP_DIR", dir.path().toLocal8Bit());
    qputenv("SKIRMIX_ROBOT_PORT", QByteArray::number(kRobotPort));
    qputenv("SKIRMIX_CLIENT_PORT", QByteArray::number(kClientPort));
    qputenv("SKIRMIX_DEVICE_PORT", QByteArray::number(kDevicePort));
    qputenv("SKIRMIX_ROBOT_SOURCES", "127.0.0.0/8");
    qputenv("SKIRMIX_ROBOT_BROADCAST", "127.0.0.1:46000");
    qputenv("SKIRMIX_CLIENT_MULTICAST", "127.0.0.1:46628");

    LinkRuntime links;
    links.start();

    // A field device and a robot that never stops sending.
    QUdpSocket device;
    QVERIFY(device.bind(QHostAddress(QStringLiteral("127.0.0.5")), 0));
    std::atomic<bool> stop{false};
    std::thread robot([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kRobotPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray f = makeFrame(0x0001, 50, 1);
        while (!stop.load()) {
            ::sendto(fd, f.constData(), static_cast<size_t>(f.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                     sizeof to);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(fd);
    });

    const bool robotFrames = waitUntil([&] { return links.robotFramesReceived() > 100; }, 5000);
    const bool deviceFrames = waitUntil(
        [&] {
            device.writeDatagram(makeFrame(0x0201, 4, 2), QHostAddress(QHostAddress::LocalHost), kDevicePort);
            return links.deviceFramesReceived() > 0;
        },
        5000);
    // The client server listens.
    FakeClient client;
    const bool clientConnected = client.connectTo(kClientPort);

    links.stop(); // with the robot still sending
    stop.store(true);
    robot.join();
    QVERIFY(robotFrames);
    QVERIFY(deviceFrames);
    QVERIFY(clientConnected);

    const QString path = dir.path() + "/Logs/" + QDate::currentDate().toString("yyyy-MM-dd") + "_.log";
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QVERIFY(lines.size() >= 5);
    QVERIFY(lines.last().isEmpty());
    const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[S\\] - .*\r$"));
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(stamped.match(QString::fromLatin1(lines[i])).hasMatch(), lines[i].constData());
    QVERIFY(lines.join('\n').contains("] [S] - Server started,listen on TCP port:46555\r"));
    QVERIFY(lines[lines.size() - 2].endsWith("] [S] - Server app exit\r"));
    links.stop(); // a second stop does nothing
}

QTEST_GUILESS_MAIN(TestLinkRuntime)
#include "test_link_runtime.moc"
