// The serial device manager in a thread of its own, as the main window runs
// it, with pseudo-terminals as USB serial devices: devices of the configured
// ids are opened when they arrive and closed when they go, their frames reach
// the main thread through the blocking queued path, sends go out on every
// device, and the byte rate of good frames is reported. Also the polling
// port enumerator and the device paths port names stand for.
#include "CSerial.h"
#include "LogTypes.h"
#include "PollingSerialPortEnumerator.h"
#include "SerialTestUtil.h"
#include "SkirmixServeSerialPortManager.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>

namespace {

using LogLine = QPair<QString, int>;
using LogLines = QList<LogLine>;

// The default ids are the ones the manager takes when nothing is configured. init() clears the
// device settings, so a test that gives just a name gets a device that will be opened.
SerialPortInfo usbDevice(const QString &name, int vid = 0x1A86, int pid = 0x7523)
{
    SerialPortInfo info;
    info.portName = name;
    info.friendlyName = QStringLiteral("USB-SERIAL CH340");
    info.vendorId = vid;
    info.productId = pid;
    return info;
}

// A valid frame of 20 bytes for another receiver; it must be neither delivered nor counted in the
// byte rate.
QByteArray toMainControl()
{
    return toQByteArray(buildLongFrame(0x0009, {1, 2}, MODULE_TYPE_MAIN_CONTROL, 0, 1, 1, 9, nullptr, 4));
}

} // namespace

// Stands in for the main window: lives in the test's thread.
class Sink : public QObject {
    Q_OBJECT
public slots:
    void onRobotCmdReceived(QByteArray frame)
    {
        frames << frame;
        // Kept so that a test can check that frames are handled in the main thread and not in the
        // thread that read them.
        threads << QThread::currentThread();
    }
    void appendServerLog(QString text, int type) { logs << qMakePair(text, type); }
    void onReceivedByteRate(int bytes) { rates << bytes; }

public:
    QList<QByteArray> frames;
    QList<QThread *> threads;
    LogLines logs;
    QList<int> rates;
};

class TestSerialManager : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startAnnouncesTheThreadAndStartsTheRateReport();
    void deviceArrivesAndLeavesThroughTheEnumerator();
    void portsPresentAtStartAreOpened();
    void otherDevicesAreIgnored_data();
    void otherDevicesAreIgnored();
    void settingsChooseTheDevices_data();
    void settingsChooseTheDevices();
    void openErrorsAreReportedAndRetried_data();
    void openErrorsAreReportedAndRetried();
    void secondArrivalOfAnOpenPortIsIgnored();
    void sendsGoOutOnEveryDeviceWithItsOwnNumbering();
    void closeSerialPortStopsDelivery();
    void byteRateCountsGoodFramesToTheServer();

    void pollingReportsDifferences_data();
    void pollingReportsDifferences();
    void pollingStartsWithThePortsPresent();
    void devicePaths_data();
    void devicePaths();

private:
    // A pseudo-terminal reachable as name in the device directory.
    PtyPair *plug(const QString &name);
    void arrive(const SerialPortInfo &info);
    void leave(const SerialPortInfo &info);
    bool waitLogs(const LogLines &expected);
    // Sends a marker frame on pty and waits for it; returns the frames
    // delivered before it.
    QList<QByteArray> settle(PtyPair *pty);

    std::unique_ptr<QTemporaryDir> root;
    QString devDir;
    // Keeps each terminal open for the whole test. The map holds pointers, so what plug() returned
    // stays valid when more devices are added.
    std::map<QString, std::unique_ptr<PtyPair>> ptys;
    QThread *thread = nullptr;
    // Works in its own thread. Tests reach its slots through queued calls, which run in the order
    // they were made, and several tests rely on that order.
    SkirmixServeSerialPortManager *mgr = nullptr;
    FakeSerialPortEnumerator *enumerator = nullptr; // owned by mgr
    std::unique_ptr<Sink> sink;
    uint16_t markerSeq = 3000;
};

void TestSerialManager::init()
{
    // settingsChooseTheDevices() stores ids under this key; left in place, they would decide which
    // devices the following tests can open.
    QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer")).remove(QStringLiteral("device"));
    root.reset(new QTemporaryDir);
    QVERIFY(root->isValid());
    // The device directory lies one level below the temporary root, so a name such as ../ttyUSB0
    // leads to a place that a test can fill and that is removed with the root.
    devDir = root->filePath(QStringLiteral("dev"));
    QVERIFY(QDir().mkpath(devDir));
    qputenv("SKIRMIX_SERIAL_DEV_DIR", QFile::encodeName(devDir));

    sink.reset(new Sink);
    // Created without a parent, because a QObject that has one cannot be moved to another thread.
    mgr = new SkirmixServeSerialPortManager;
    // As the main window connects them.
    connect(mgr, &SkirmixServeSerialPortManager::robotCmdReceived, sink.get(), &Sink::onRobotCmdReceived,
            Qt::BlockingQueuedConnection);
    // These two connections are queued, since the signals come from another thread than the
    // sink's. The manager does not wait for them, as it does for the blocking frame connection
    // above.
    connect(mgr, &SkirmixServeSerialPortManager::appendServerLog, sink.get(), &Sink::appendServerLog);
    connect(mgr, &SkirmixServeSerialPortManager::sendByteRate, sink.get(), &Sink::onReceivedByteRate);
    thread = startWorkerThread(mgr);
    QMetaObject::invokeMethod(mgr, "initPortManager", Qt::QueuedConnection);
    // The first log line shows that the manager has started. It is then cleared away, so each test
    // compares its own lines from an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(sink->logs.size(), 1, 5000);
    sink->logs.clear();

    enumerator = new FakeSerialPortEnumerator;
}

void TestSerialManager::cleanup()
{
    // Must come before the worker thread is finished: an enumerator that was handed over belongs
    // to the manager and may be gone after that. One still without a parent and in this thread was
    // never passed on, so it is deleted here.
    if (enumerator && !enumerator->parent() && enumerator->thread() == QThread::currentThread())
        delete enumerator; // never handed over
    enumerator = nullptr;
    finishWorkerThread(thread);
    thread = nullptr;
    mgr = nullptr;
    // The sink receives blocking calls from the worker side and the terminals are open in the
    // manager's channels, so both go only after the thread has finished.
    sink.reset();
    ptys.clear();
    root.reset();
}

// Links the terminal's slave side under the given name, so the manager opens it like a device
// file. The result is null if the terminal cannot be made or the name is already taken in this
// test.
PtyPair *TestSerialManager::plug(const QString &name)
{
    auto pty = std::make_unique<PtyPair>();
    if (!pty->ok())
        return nullptr;
    if (!QFile::link(pty->slavePath, QDir(devDir).filePath(name)))
        return nullptr;
    PtyPair *raw = pty.get();
    ptys[name] = std::move(pty);
    return raw;
}

void TestSerialManager::arrive(const SerialPortInfo &info)
{
    QMetaObject::invokeMethod(mgr, "onDeviceConnected", Qt::QueuedConnection, Q_ARG(SerialPortInfo, info));
}

void TestSerialManager::leave(const SerialPortInfo &info)
{
    QMetaObject::invokeMethod(mgr, "onDeviceRemoved", Qt::QueuedConnection, Q_ARG(SerialPortInfo, info));
}

// Waits for the number of lines and then compares the whole list, so a missing, extra or misplaced
// line among them fails. Tests clear the list before a new step, because older lines would count
// too.
bool TestSerialManager::waitLogs(const LogLines &expected)
{
    if (!QTest::qWaitFor([&] { return sink->logs.size() >= expected.size(); }, 5000)) {
        qDebug() << "log lines so far:" << sink->logs;
        return false;
    }
    if (sink->logs != expected) {
        qDebug() << "log lines:" << sink->logs << "expected:" << expected;
        return false;
    }
    return true;
}

QList<QByteArray> TestSerialManager::settle(PtyPair *pty)
{
    const QByteArray marker = makeFrame(0x7777, 2, ++markerSeq);
    // The wait has to run the event loop. Frames come through a blocking queued connection, so the
    // sending thread stands still until this thread handles the call; a plain sleep here would
    // deliver nothing.
    if (!pty->write(marker) || !QTest::qWaitFor([&] { return sink->frames.contains(marker); }, 5000))
        return {QByteArray("marker not delivered")};
    QList<QByteArray> got = sink->frames;
    got.removeAll(marker);
    return got;
}

void TestSerialManager::startAnnouncesTheThreadAndStartsTheRateReport()
{
    // init() saw one line; look at it again on a fresh start.
    quintptr managerThread = 0;
    int interval = 0;
    bool active = false;
    // Timers are children of the manager and are looked at in its own thread. The call blocks
    // until the lambda is done, so the locals it fills by reference are ready on return.
    QMetaObject::invokeMethod(
        mgr,
        [&] {
            managerThread = reinterpret_cast<quintptr>(QThread::currentThreadId());
            const QList<QTimer *> timers = mgr->findChildren<QTimer *>();
            // With no timer or several, interval stays 0 and active stays false, and the checks
            // below fail.
            if (timers.size() == 1) {
                interval = timers.first()->interval();
                active = timers.first()->isActive();
            }
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(interval, 1000);
    QVERIFY(active);
    QMetaObject::invokeMethod(mgr, "initPortManager", Qt::QueuedConnection);
    QVERIFY(waitLogs({{QStringLiteral("SerialPort thread is %1").arg(managerThread), LOG_TYPE_MESSAGE}}));
    // Still one timer after a second start.
    QMetaObject::invokeMethod(
        mgr, [&] { interval = mgr->findChildren<QTimer *>().size(); }, Qt::BlockingQueuedConnection);
    // Here interval holds the number of timers, not a time.
    QCOMPARE(interval, 1);
}

void TestSerialManager::deviceArrivesAndLeavesThroughTheEnumerator()
{
    PtyPair *pty = plug(QStringLiteral("ttyUSB0"));
    QVERIFY(pty);
    // Ownership passes to the manager. The raw pointer is kept only to drive the fake, and
    // cleanup() sees from its parent or thread that it must not delete it.
    mgr->setPortEnumerator(std::unique_ptr<SerialPortEnumerator>(enumerator));
    QTRY_VERIFY_WITH_TIMEOUT(enumerator->thread() == thread, 5000);
    const SerialPortInfo info = usbDevice(QStringLiteral("ttyUSB0"));
    QMetaObject::invokeMethod(enumerator, "arrive", Qt::QueuedConnection, Q_ARG(SerialPortInfo, info));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    QVERIFY(enumerator->started);

    // A frame from the device reaches the main thread once.
    const QByteArray frame = makeFrame(0x0001, 50, 11);
    QVERIFY(pty->write(frame));
    // A frame delivered twice would appear twice in this list, so the comparison also proves that
    // it came once.
    QCOMPARE(settle(pty), QList<QByteArray>{frame});
    for (QThread *t : sink->threads)
        QCOMPARE(t, QThread::currentThread());

    sink->logs.clear();
    QMetaObject::invokeMethod(enumerator, "leave", Qt::QueuedConnection, Q_ARG(SerialPortInfo, info));
    QVERIFY(waitLogs({{QStringLiteral("Device Device disconnected,ttyUSB0"), LOG_TYPE_ALERT},
                      {QStringLiteral("Connected device Count: 0"), LOG_TYPE_OK}}));
    // The port was let go: another opener gets it.
    CSerial probe;
    // The terminal is still plugged in, so the open can succeed. If the manager still held the
    // port, the result would be EBUSY, as in the row "held by another program" further down.
    QCOMPARE(probe.open(QFile::encodeName(QDir(devDir).filePath("ttyUSB0")).constData(), 0, 0, true), SERIAL_OK);
}

void TestSerialManager::portsPresentAtStartAreOpened()
{
    QVERIFY(plug(QStringLiteral("ttyUSB3")));
    // Filled in before the hand-over, while the enumerator still belongs to this thread. The
    // second port has no ids, and no log line is expected for it.
    enumerator->present = {usbDevice(QStringLiteral("ttyUSB3")), usbDevice(QStringLiteral("ttyS0"), 0, 0)};
    mgr->setPortEnumerator(std::unique_ptr<SerialPortEnumerator>(enumerator));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB3)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
}

void TestSerialManager::otherDevicesAreIgnored_data()
{
    QTest::addColumn<SerialPortInfo>("info");
    // The first three rows have a usable name and wrong ids, the other four the right ids and an
    // unusable name, so each row leaves a single reason for the refusal.
    QTest::newRow("another product id") << usbDevice(QStringLiteral("ttyUSB0"), 0x1A86, 0x7522);
    QTest::newRow("another vendor id") << usbDevice(QStringLiteral("ttyUSB0"), 0x0403, 0x7523);
    QTest::newRow("no ids") << usbDevice(QStringLiteral("ttyUSB0"), 0, 0);
    QTest::newRow("no port name") << usbDevice(QString());
    QTest::newRow("a name leading out of the device directory") << usbDevice(QStringLiteral("../ttyUSB0"));
    QTest::newRow("a name with a path") << usbDevice(QStringLiteral("sub/ttyUSB0"));
    QTest::newRow("the parent directory") << usbDevice(QStringLiteral(".."));
}

void TestSerialManager::otherDevicesAreIgnored()
{
    QFETCH(SerialPortInfo, info);
    // Real devices wherever a careless path would lead.
    QVERIFY(plug(QStringLiteral("ttyUSB0")));
    // Simply joining directory and name would reach a working terminal: sub/ttyUSB0 through this
    // directory, ../ttyUSB0 through the link in root. A name wrongly accepted would then open a
    // port and put its lines before the expected ones.
    QVERIFY(QDir(devDir).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(ptys["ttyUSB0"]->slavePath, QDir(devDir).filePath(QStringLiteral("sub/ttyUSB0"))));
    QVERIFY(QFile::link(ptys["ttyUSB0"]->slavePath, root->filePath(QStringLiteral("ttyUSB0"))));
    arrive(info);
    // The next lines are those of a matching device: nothing came before them.
    arrive(usbDevice(QStringLiteral("ttyUSB0")));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
}

void TestSerialManager::settingsChooseTheDevices_data()
{
    // The columns are QVariant because a setting may be stored as a number or as text, and both
    // forms must be read.
    QTest::addColumn<QVariant>("vid");
    QTest::addColumn<QVariant>("pid");
    QTest::addColumn<int>("wantVid");
    QTest::addColumn<int>("wantPid");
    const int vid = SkirmixServeSerialPortManager::DEFAULT_VID;
    const int pid = SkirmixServeSerialPortManager::DEFAULT_PID;
    QTest::newRow("numbers") << QVariant(1027) << QVariant(24577) << 1027 << 24577;
    QTest::newRow("decimal texts") << QVariant(QStringLiteral("1027")) << QVariant(QStringLiteral("24577")) << 1027
                                   << 24577;
    // Values that cannot be ids read as the defaults, as on the settings page.
    QTest::newRow("not numbers") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("0x7523")) << vid
                                 << pid;
    // 70000 is above 65535 and -1 below 0. Cut to 16 bits they would become 4464 and 65535, ids
    // nobody configured, so the defaults are expected instead.
    QTest::newRow("outside 16 bits") << QVariant(70000) << QVariant(-1) << vid << pid;
}

void TestSerialManager::settingsChooseTheDevices()
{
    QFETCH(QVariant, vid);
    QFETCH(QVariant, pid);
    QFETCH(int, wantVid);
    QFETCH(int, wantPid);
    {
        // The manager has been started by init() before these values are written, so the test
        // passes only if the ids are looked up when a device arrives and not just once at the
        // start.
        QSettings s(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
        s.setValue(QStringLiteral("device/VID"), vid);
        s.setValue(QStringLiteral("device/PID"), pid);
    }
    // All three names lead to working terminals, so a device wrongly accepted would open and raise
    // the count. ttyUSB0 gets the ids not wanted in the row: where 1027 and 24577 are expected it
    // has 0x1A86 and 0x7523, and the reverse.
    QVERIFY(plug(QStringLiteral("ttyUSB0")));
    QVERIFY(plug(QStringLiteral("ttyUSB1")));
    QVERIFY(plug(QStringLiteral("ttyUSB2")));
    // Other ids, and ids that are 0 (what an unreadable value once became).
    arrive(usbDevice(QStringLiteral("ttyUSB0"), wantVid == 1027 ? 0x1A86 : 1027, wantPid == 24577 ? 0x7523 : 24577));
    arrive(usbDevice(QStringLiteral("ttyUSB1"), 0, 0));
    // The matching device comes last, so lines caused by the two before it would already be in the
    // log.
    arrive(usbDevice(QStringLiteral("ttyUSB2"), wantVid, wantPid));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB2)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
}

void TestSerialManager::openErrorsAreReportedAndRetried_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("code");
    // The code in the log is the plain errno value of the failed open.
    QTest::newRow("no such device") << false << int(ENOENT);
    QTest::newRow("held by another program") << true << int(EBUSY);
}

void TestSerialManager::openErrorsAreReportedAndRetried()
{
    QFETCH(bool, present);
    QFETCH(int, code);
    ConsoleCapture console;
    CSerial other;
    if (present) {
        QVERIFY(plug(QStringLiteral("ttyACM0")));
        // This second opener holds the port in place of another program, and the manager's own
        // attempt is then refused with EBUSY.
        QCOMPARE(other.open(ptys["ttyACM0"]->path().constData(), 0, 0, true), SERIAL_OK);
    }
    const SerialPortInfo info = usbDevice(QStringLiteral("ttyACM0"));
    arrive(info);
    QVERIFY(waitLogs({{QStringLiteral("Device[ttyACM0] Open Error:%1").arg(code), LOG_TYPE_ALERT}}));
    QVERIFY(console.text().contains(QStringLiteral("Device connected:ttyACM0 (USB-SERIAL CH340)\n")));
    QVERIFY(console.text().contains(QStringLiteral("] Device Open Error:%1\n").arg(code)));
    // A later arrival of the same device tries again.
    sink->logs.clear();
    // Takes away the cause of the failure: the other opener lets go, or the missing device is
    // plugged in. The same arrival must then succeed, so a failed port may not be remembered as
    // open.
    if (present)
        other.close();
    else
        QVERIFY(plug(QStringLiteral("ttyACM0")));
    arrive(info);
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyACM0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    QVERIFY(console.text().contains(QStringLiteral("] Device[ttyACM0] Open Success\n")));
}

void TestSerialManager::secondArrivalOfAnOpenPortIsIgnored()
{
    ConsoleCapture console;
    QVERIFY(plug(QStringLiteral("ttyUSB0")));
    const SerialPortInfo info = usbDevice(QStringLiteral("ttyUSB0"));
    arrive(info);
    arrive(info);
    leave(usbDevice(QStringLiteral("ttyUSB9"))); // unknown: nothing
    leave(usbDevice(QString()));                 // no name: nothing
    leave(info);
    // Five calls were queued, but only the first arrival and the last removal leave lines, two
    // each. The final count of 0 shows that the repeated arrival was not counted as a second
    // device.
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK},
                      {QStringLiteral("Device Device disconnected,ttyUSB0"), LOG_TYPE_ALERT},
                      {QStringLiteral("Connected device Count: 0"), LOG_TYPE_OK}}));
    QCOMPARE(console.text().count(QStringLiteral("Device connected:ttyUSB0")), 1);
    QVERIFY(console.text().contains(QStringLiteral("] Device disconnected:ttyUSB0\n")));
}

void TestSerialManager::sendsGoOutOnEveryDeviceWithItsOwnNumbering()
{
    PtyPair *first = plug(QStringLiteral("ttyUSB0"));
    PtyPair *second = plug(QStringLiteral("ttyUSB1"));
    QVERIFY(first && second);
    // ttyUSB1 is opened first although its name sorts second, so the variable second is the device
    // whose numbering runs ahead.
    arrive(usbDevice(QStringLiteral("ttyUSB1")));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB1)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    // One frame on the first device only: its numbering moves ahead.
    const QByteArray data("\x10\x20\x30", 3);
    const robot_property_t robot{2, 7};
    const auto send = [&](uint16_t cmd) {
        QMetaObject::invokeMethod(mgr, "sendDataToComPort", Qt::QueuedConnection, Q_ARG(robot_property_t, robot),
                                  Q_ARG(uint16_t, cmd), Q_ARG(QByteArray, data),
                                  Q_ARG(uint8_t, MODULE_TYPE_MAIN_CONTROL), Q_ARG(uint8_t, 0));
    };
    // Queued before the arrival of ttyUSB0, so it is handled while ttyUSB1 is the only device, and
    // command 0x0102 goes out there alone.
    send(0x0102);
    sink->logs.clear();
    arrive(usbDevice(QStringLiteral("ttyUSB0")));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 2"), LOG_TYPE_OK}}));
    send(0x0103);
    const auto expected = [&](uint16_t cmd, uint16_t seq) {
        return toQByteArray(buildLongFrame(cmd, robot, MODULE_TYPE_MAIN_CONTROL, 0, MODULE_TYPE_SERVER, 0, seq,
                                           reinterpret_cast<const uint8_t *>(data.constData()), 3));
    };
    // Each frame is 19 bytes, 3 of data and 16 around them. This device has numbers 0 and 1, while
    // the other starts at 0 with command 0x0103, so the count belongs to the device and not to the
    // manager.
    QCOMPARE(second->read(2 * 19), expected(0x0102, 0) + expected(0x0103, 1));
    QCOMPARE(first->read(19), expected(0x0103, 0));

    // Removing one of two leaves one.
    sink->logs.clear();
    leave(usbDevice(QStringLiteral("ttyUSB1")));
    QVERIFY(waitLogs({{QStringLiteral("Device Device disconnected,ttyUSB1"), LOG_TYPE_ALERT},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    send(0x0104);
    QCOMPARE(first->read(19), expected(0x0104, 1));
}

void TestSerialManager::closeSerialPortStopsDelivery()
{
    PtyPair *pty = plug(QStringLiteral("ttyUSB0"));
    QVERIFY(pty);
    arrive(usbDevice(QStringLiteral("ttyUSB0")));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    QMetaObject::invokeMethod(mgr, "onCloseSerialPort", Qt::QueuedConnection);
    // The channel stays open and goes on sending.
    const robot_property_t robot{1, 1};
    QMetaObject::invokeMethod(mgr, "sendDataToComPort", Qt::QueuedConnection, Q_ARG(robot_property_t, robot),
                              Q_ARG(uint16_t, 5), Q_ARG(QByteArray, QByteArray()), Q_ARG(uint8_t, 1),
                              Q_ARG(uint8_t, 0));
    // The empty frame was queued after the close call, so its 16 bytes also show that the close
    // has been handled. Only then is a frame written that must not be delivered.
    QCOMPARE(pty->read(16).size(), 16);
    QVERIFY(pty->write(makeFrame(0x0001, 10, 1)));
    // The port is still read after the close call; the bytes are taken from the line, and just the
    // delivery has ended.
    QVERIFY(pty->waitTaken());
    // Removal joins the listener: whatever it read has been handled.
    sink->logs.clear();
    leave(usbDevice(QStringLiteral("ttyUSB0")));
    QVERIFY(waitLogs({{QStringLiteral("Device Device disconnected,ttyUSB0"), LOG_TYPE_ALERT},
                      {QStringLiteral("Connected device Count: 0"), LOG_TYPE_OK}}));
    QCOMPARE(sink->frames, QList<QByteArray>{});
    QMetaObject::invokeMethod(mgr, "onHeartbeat", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(sink->rates, QList<int>{0}, 5000);
}

void TestSerialManager::byteRateCountsGoodFramesToTheServer()
{
    // No device: 0.
    QMetaObject::invokeMethod(mgr, "onHeartbeat", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(sink->rates, QList<int>{0}, 5000);

    PtyPair *pty = plug(QStringLiteral("ttyUSB0"));
    QVERIFY(pty);
    arrive(usbDevice(QStringLiteral("ttyUSB0")));
    QVERIFY(waitLogs({{QStringLiteral("Device Open Success (ttyUSB0)"), LOG_TYPE_OK},
                      {QStringLiteral("Connected device Count: 1"), LOG_TYPE_OK}}));
    // Only the good frame to the server counts: 10 data bytes, 26 in all.
    const QByteArray good = makeFrame(0x0001, 10, 1);
    QVERIFY(pty->write(toMainControl() + corrupted(makeFrame(0x0001, 30, 2)) + good));
    // The good frame is the last of the three, so once it has arrived the two before it have been
    // dealt with. Of 92 bytes on the line, 20 + 46 + 26, only the last 26 count.
    QTRY_COMPARE_WITH_TIMEOUT(sink->frames, QList<QByteArray>{good}, 5000);
    QMetaObject::invokeMethod(mgr, "onHeartbeat", Qt::QueuedConnection);
    // The second call right after the first must report 0, which shows that a report starts the
    // count anew.
    QMetaObject::invokeMethod(mgr, "onHeartbeat", Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(sink->rates, (QList<int>{0, 26, 0}), 5000);
}

void TestSerialManager::pollingReportsDifferences_data()
{
    QTest::addColumn<QList<SerialPortInfo>>("before");
    QTest::addColumn<QList<SerialPortInfo>>("after");
    QTest::addColumn<QStringList>("reports");
    const SerialPortInfo a = usbDevice(QStringLiteral("ttyUSB0"));
    const SerialPortInfo b = usbDevice(QStringLiteral("ttyUSB1"));
    // Same name as a but other ids, as when one device is swapped for another between two polls.
    // Comparing names alone would miss it.
    const SerialPortInfo aOther = usbDevice(QStringLiteral("ttyUSB0"), 0x0403, 0x6001);
    QTest::newRow("nothing changes") << QList<SerialPortInfo>{a} << QList<SerialPortInfo>{a} << QStringList{};
    QTest::newRow("one arrives") << QList<SerialPortInfo>{a} << QList<SerialPortInfo>{a, b}
                                 << QStringList{"+ttyUSB1"};
    QTest::newRow("one goes") << QList<SerialPortInfo>{a, b} << QList<SerialPortInfo>{b} << QStringList{"-ttyUSB0"};
    // Removals are expected before arrivals; for a swapped device on one name this lets the old
    // port be closed before the new one is opened.
    QTest::newRow("one goes, another arrives")
        << QList<SerialPortInfo>{a} << QList<SerialPortInfo>{b} << QStringList{"-ttyUSB0", "+ttyUSB1"};
    QTest::newRow("another device on the same name")
        << QList<SerialPortInfo>{a} << QList<SerialPortInfo>{aOther} << QStringList{"-ttyUSB0", "+ttyUSB0"};
    QTest::newRow("all go") << QList<SerialPortInfo>{a, b} << QList<SerialPortInfo>{}
                            << QStringList{"-ttyUSB0", "-ttyUSB1"};
}

void TestSerialManager::pollingReportsDifferences()
{
    QFETCH(QList<SerialPortInfo>, before);
    QFETCH(QList<SerialPortInfo>, after);
    QFETCH(QStringList, reports);
    QList<SerialPortInfo> system = before;
    // The list is captured by reference, so changing system changes what the next poll finds. The
    // poller is not started, and the test calls poll() by hand.
    PollingSerialPortEnumerator poller(60000, [&] { return system; });
    QStringList seen;
    QList<SerialPortInfo> seenInfo;
    // Sender and receiver share a thread, so the lambdas run inside poll() and the lists are
    // complete when it returns. Both lists grow together, so one index fits both.
    connect(&poller, &SerialPortEnumerator::deviceDiscovered, this, [&](SerialPortInfo i) {
        seen << "+" + i.portName;
        seenInfo << i;
    });
    connect(&poller, &SerialPortEnumerator::deviceRemoved, this, [&](SerialPortInfo i) {
        seen << "-" + i.portName;
        seenInfo << i;
    });
    // The first poll reports all ports of before as new. That is only the starting point, so it is
    // cleared before the real comparison.
    poller.poll();
    seen.clear();
    seenInfo.clear();
    system = after;
    poller.poll();
    QCOMPARE(seen, reports);
    // Each report carries the port's description (the old one for a removal).
    for (int i = 0; i < seen.size(); ++i) {
        const QList<SerialPortInfo> &from = seen[i].startsWith('+') ? after : before;
        bool found = false;
        for (const SerialPortInfo &p : from)
            found = found || p == seenInfo[i];
        QVERIFY(found);
    }
    poller.poll();
    QCOMPARE(seen, reports); // nothing new the second time
}

void TestSerialManager::pollingStartsWithThePortsPresent()
{
    QList<SerialPortInfo> system{usbDevice(QStringLiteral("ttyUSB0")), usbDevice(QStringLiteral("ttyUSB1"))};
    PollingSerialPortEnumerator poller(250, [&] { return system; });
    QStringList seen;
    connect(&poller, &SerialPortEnumerator::deviceDiscovered, this, [&](SerialPortInfo i) { seen << i.portName; });
    poller.start();
    // Checked right after start() with no event loop in between, so the ports already present must
    // be reported at once and not after the first 250 ms.
    QCOMPARE(seen, (QStringList{"ttyUSB0", "ttyUSB1"}));
    const QList<QTimer *> timers = poller.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QVERIFY(timers.first()->isActive());
    QCOMPARE(timers.first()->interval(), 250);
    // The system's own list can be read (its contents depend on the machine).
    PollingSerialPortEnumerator::systemSerialPorts();
}

void TestSerialManager::devicePaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ttyUSB0") << "ttyUSB0" << true;
    QTest::newRow("ttyACM12") << "ttyACM12" << true;
    // Dots are refused only where they make up the whole name, as in the rows "." and ".."; inside
    // a name they do no harm.
    QTest::newRow("dots inside a name") << "tty..x" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow(".") << "." << false;
    QTest::newRow("..") << ".." << false;
    QTest::newRow("../etc/passwd") << "../etc/passwd" << false;
    QTest::newRow("absolute") << "/dev/ttyS0" << false;
    QTest::newRow("backslash") << "..\\ttyS0" << false;
    // The length of 5 is given because the text would otherwise end at the NUL and become "tty", a
    // name that is accepted.
    QTest::newRow("NUL") << QString::fromLatin1("tty\0x", 5) << false;
}

void TestSerialManager::devicePaths()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    // A recognisable value to show that a refused name leaves the output string untouched.
    QString path = QStringLiteral("unchanged");
    QCOMPARE(serialDevicePath(name, &path), ok);
    QCOMPARE(path, ok ? devDir + "/" + name : QStringLiteral("unchanged"));
    // Without the variable the paths lie under /dev. init() sets it again before the next test, so
    // nothing needs restoring here.
    qunsetenv("SKIRMIX_SERIAL_DEV_DIR");
    QCOMPARE(serialDevicePath(QStringLiteral("ttyUSB0"), &path), true);
    QCOMPARE(path, QStringLiteral("/dev/ttyUSB0"));
}

// Needs no display, but still sets up the application object whose event loop the waits and queued
// calls in these tests depend on.
QTEST_GUILESS_MAIN(TestSerialManager)
#include "test_serial_manager.moc"
