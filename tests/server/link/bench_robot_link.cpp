// Robot-link throughput and latency: a loopback UDP sender (its own thread)
// sends frames to the robot link (its own thread), which hands each good frame
// through a blocking queued connection to a receiver in the main thread, as it
// will to the main window. Prints frames per second and the median and 99th
// percentile of the time from send to delivery.
#include "SocketRobotManager.h"
#include "frame.h"
#include "le.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(int expected)
        : expected(expected)
    {
        latenciesNs.reserve(static_cast<size_t>(expected));
    }

public slots:
    void onRobotCmdReceived(QByteArray frame)
    {
        const int64_t now = nowNs();
        if (frame.size() < 14 + 8)
            return;
        int64_t sent = 0;
        const auto *p = reinterpret_cast<const uint8_t *>(frame.constData()) + 14;
        for (int i = 7; i >= 0; --i)
            sent = (sent << 8) | p[i];
        if (latenciesNs.empty())
            firstNs = now;
        lastNs = now;
        latenciesNs.push_back(now - sent);
        received.store(static_cast<int>(latenciesNs.size()));
        if (static_cast<int>(latenciesNs.size()) == expected)
            QCoreApplication::quit();
    }

public:
    int expected;
    std::vector<int64_t> latenciesNs;
    std::atomic<int> received{0};
    int64_t firstNs = 0;
    int64_t lastNs = 0;
};

// One run: frames sent with at most `window` frames in flight.
int runOnce(int frames, int window)
{
    QThread linkThread;
    auto *link = new SocketRobotManager;
    link->moveToThread(&linkThread);
    QObject::connect(&linkThread, &QThread::finished, link, &QObject::deleteLater);
    Receiver receiver(frames);
    QObject::connect(link, &SocketRobotManager::RobotCmdReceived, &receiver, &Receiver::onRobotCmdReceived,
                     Qt::BlockingQueuedConnection);
    linkThread.start();
    QMetaObject::invokeMethod(link, "startServer", Qt::BlockingQueuedConnection);
    quint16 port = 0;
    QMetaObject::invokeMethod(link, [&] { port = link->localPort(); }, Qt::BlockingQueuedConnection);
    if (!port) {
        std::fprintf(stderr, "robot link did not bind\n");
        linkThread.quit();
        linkThread.wait();
        return 1;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t payload[50] = {}; // the size of a robot status report
        for (int i = 0; i < frames && !stop.load(); ++i) {
            while (i - receiver.received.load() >= window && !stop.load())
                std::this_thread::yield();
            const int64_t t = nowNs();
            for (int b = 0; b < 8; ++b)
                payload[b] = static_cast<uint8_t>(t >> (8 * b));
            const std::vector<uint8_t> f = buildLongFrame(0x0001, robot_property_t{1, 1}, MODULE_TYPE_SERVER, 0,
                                                          MODULE_TYPE_MAIN_CONTROL, 1, static_cast<uint16_t>(i),
                                                          payload, sizeof payload);
            ::sendto(fd, f.data(), f.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            sent.store(i + 1);
        }
        ::close(fd);
    });

    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    giveUp.start(20000); // gives up rather than hang
    const auto start = Clock::now();
    QCoreApplication::exec();
    const double wallS = std::chrono::duration<double>(Clock::now() - start).count();
    stop.store(true);
    sender.join();
    linkThread.quit();
    linkThread.wait();

    std::vector<int64_t> lat = receiver.latenciesNs;
    if (lat.empty()) {
        std::printf("robot link: no frame delivered\n");
        return 1;
    }
    std::sort(lat.begin(), lat.end());
    const double spanS = std::max(1e-9, (receiver.lastNs - receiver.firstNs) / 1e9);
    const double median = lat[lat.size() / 2] / 1000.0;
    const double p99 = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)] / 1000.0;
    std::printf("robot link, %2d frame(s) in flight: %zu of %d frames delivered in %.3f s: %.0f frames/s, "
                "latency median %.1f us, p99 %.1f us\n",
                window, lat.size(), sent.load(), wallS, (lat.size() - 1) / spanS, median, p99);
    return static_cast<int>(lat.size()) == frames ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    qputenv("SKIRMIX_ROBOT_PORT", "0");
    qputenv("SKIRMIX_ROBOT_SOURCES", "127.0.0.0/8");
    // Frames to the robots go to a socket of this program that nobody reads.
    QUdpSocket robots;
    if (!robots.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 1;
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(robots.localPort()));
    // Throughput with a queue of frames, then the latency of a lone frame.
    int rc = runOnce(frames, 64);
    rc |= runOnce(std::max(100, frames / 10), 1);
    return rc;
}

#include "bench_robot_link.moc"
