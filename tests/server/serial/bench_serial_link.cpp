// Serial-link throughput, loss and latency: a writer thread sends frames into
// a pseudo-terminal standing in for a USB serial device, paced to the full
// line rate of 921600 baud (8N1: 92160 bytes a second); the serial device
// manager (its own thread, one channel listener) takes them and hands each
// through a blocking queued connection to a receiver in the main thread, as
// it does to the main window. A second run sends without pacing, to show the
// headroom above the line rate. Prints frames, bytes a second, frames lost
// and the median, 99th percentile and largest time from write to delivery.
#include "SerialTestUtil.h"
#include "SkirmixServeSerialPortManager.h"
#include "le.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLineBytesPerSecond = 921600 / 10;
constexpr uint16_t kDataLength = 50; // a status report's size: 66 bytes a frame

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class Receiver : public QObject {
    Q_OBJECT
public slots:
    void onRobotCmdReceived(QByteArray frame)
    {
        const int64_t now = nowNs();
        if (frame.size() != int(kDataLength + FRAME_OVERHEAD))
            return;
        const auto *p = reinterpret_cast<const uint8_t *>(frame.constData()) + FRAME_OFF_DATA;
        const int64_t sent = int64_t(le_get_u32(p)) | (int64_t(le_get_u32(p + 4)) << 32);
        latenciesNs.push_back(now - sent);
        lastNs = now;
        received.fetch_add(1);
    }
    void appendServerLog(QString text, int) { logs << text; }

public:
    std::vector<int64_t> latenciesNs;
    std::atomic<int> received{0};
    int64_t lastNs = 0;
    QStringList logs;
};

struct RunResult {
    int sent = 0;
    int64_t startNs = 0;
};

// Writes as many frames as the line carries in the given time; paced, each
// frame leaves when the line would have carried the ones before it, else all
// go out as fast as the terminal takes them.
RunResult writeFrames(PtyPair &pty, double seconds, bool paced)
{
    RunResult r;
    const int frameBytes = kDataLength + FRAME_OVERHEAD;
    const auto start = Clock::now();
    r.startNs = nowNs();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    uint8_t data[kDataLength] = {};
    for (;;) {
        const auto due = start + std::chrono::nanoseconds(int64_t(r.sent) * frameBytes * 1000000000LL /
                                                          kLineBytesPerSecond);
        if (due >= end)
            break;
        if (paced)
            std::this_thread::sleep_until(due);
        const int64_t ts = nowNs();
        le_put_u32(data, uint32_t(ts));
        le_put_u32(data + 4, uint32_t(uint64_t(ts) >> 32));
        le_put_u32(data + 8, uint32_t(r.sent));
        const std::vector<uint8_t> f = buildLongFrame(0x0001, {1, 1}, MODULE_TYPE_SERVER, 0, MODULE_TYPE_MAIN_CONTROL,
                                                      1, uint16_t(r.sent), data, kDataLength);
        if (!pty.write(QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()))))
            break;
        ++r.sent;
    }
    return r;
}

int64_t percentile(std::vector<int64_t> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

bool runOnce(const char *label, PtyPair &pty, Receiver &receiver, double seconds, bool paced)
{
    receiver.latenciesNs.clear();
    receiver.received.store(0);
    RunResult result;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        result = writeFrames(pty, seconds, paced);
        done.store(true);
    });
    // Deliveries run in this thread: keep its event loop turning until every
    // frame is in or two seconds after the last one was written.
    QElapsedTimer sinceDone;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done.load()) {
            if (!sinceDone.isValid())
                sinceDone.start();
            if (receiver.received.load() >= result.sent || sinceDone.elapsed() > 2000)
                break;
        }
    }
    writer.join();
    const int got = receiver.received.load();
    const int frameBytes = kDataLength + FRAME_OVERHEAD;
    // From the first write to the last delivery.
    const double span = got > 0 ? double(receiver.lastNs - result.startNs) / 1e9 : 0;
    const double rate = span > 0 ? double(got) * frameBytes / span : 0;
    std::printf("%s: %d frames of %d bytes written, %d delivered in %.3f s (%.0f bytes/s, %.1f%% of the "
                "921600-baud line), %d lost (%.3f%%)\n",
                label, result.sent, frameBytes, got, span, rate, 100.0 * rate / kLineBytesPerSecond,
                result.sent - got, result.sent ? 100.0 * (result.sent - got) / result.sent : 0.0);
    std::printf("%s: latency from write to delivery: median %.0f us, 99th percentile %.0f us, largest %.0f us\n",
                label, percentile(receiver.latenciesNs, 0.5) / 1e3, percentile(receiver.latenciesNs, 0.99) / 1e3,
                percentile(receiver.latenciesNs, 1.0) / 1e3);
    std::fflush(stdout);
    return got > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 3.0;

    PtyPair pty;
    QTemporaryDir dev;
    if (!pty.ok() || !dev.isValid() || !QFile::link(pty.slavePath, QDir(dev.path()).filePath("ttyUSB0"))) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv("SKIRMIX_SERIAL_DEV_DIR", QFile::encodeName(dev.path()));

    auto *manager = new SkirmixServeSerialPortManager;
    Receiver receiver;
    QObject::connect(manager, &SkirmixServeSerialPortManager::robotCmdReceived, &receiver,
                     &Receiver::onRobotCmdReceived, Qt::BlockingQueuedConnection);
    QObject::connect(manager, &SkirmixServeSerialPortManager::appendServerLog, &receiver, &Receiver::appendServerLog);
    QThread *thread = startWorkerThread(manager);
    QMetaObject::invokeMethod(manager, "initPortManager", Qt::QueuedConnection);
    SerialPortInfo info;
    info.portName = QStringLiteral("ttyUSB0");
    info.vendorId = SkirmixServeSerialPortManager::DEFAULT_VID;
    info.productId = SkirmixServeSerialPortManager::DEFAULT_PID;
    QMetaObject::invokeMethod(manager, "onDeviceConnected", Qt::QueuedConnection, Q_ARG(SerialPortInfo, info));
    QElapsedTimer wait;
    wait.start();
    while (!receiver.logs.contains(QStringLiteral("Connected device Count: 1")) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    bool ok = receiver.logs.contains(QStringLiteral("Connected device Count: 1"));
    if (ok) {
        ok = runOnce("paced to the line rate", pty, receiver, seconds, true);
        ok = runOnce("burst without pacing", pty, receiver, seconds, false) && ok;
    } else {
        std::fprintf(stderr, "the device did not open\n");
    }
    finishWorkerThread(thread);
    return ok ? 0 : 1;
}

#include "bench_serial_link.moc"
