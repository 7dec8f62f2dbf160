/*
 * Keeps a map from port name to open frame channel, filled and emptied by the enumerator's arrival
 * and removal signals. The map is used in the manager's thread alone; the channels call back from
 * their own listener threads, where just an atomic byte counter and a signal are touched, so no
 * lock is needed. Sends walk the whole map, and a timer turns the counter into a byte rate.
 * initPortManager has to run in the manager's thread, because it creates and starts that timer.
 */
#include "SkirmixServeSerialPortManager.h"

#include "ConsoleLog.h"
#include "LogTypes.h"

#include <QFile>
#include <QSettings>
#include <QThread>
#include <QTimer>

constexpr int SkirmixServeSerialPortManager::DEFAULT_VID;
constexpr int SkirmixServeSerialPortManager::DEFAULT_PID;
constexpr int SkirmixServeSerialPortManager::RATE_INTERVAL_MS;

SkirmixServeSerialPortManager::SkirmixServeSerialPortManager(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
}

SkirmixServeSerialPortManager::~SkirmixServeSerialPortManager()
{
    // The enumerator goes first, so that no arrival or removal is signalled while the channels are
    // being taken down.
    portEnumerator.reset();
    channels.clear();
}

void SkirmixServeSerialPortManager::registerMetaTypes()
{
    registerLinkMetaTypes();
    qRegisterMetaType<SerialPortInfo>("SerialPortInfo");
}

void SkirmixServeSerialPortManager::setPortEnumerator(std::unique_ptr<SerialPortEnumerator> enumerator)
{
    if (!enumerator)
        return;
    // Ownership travels as a raw pointer through the queued call until installEnumerator takes it.
    // The parent is removed because Qt refuses to move an object that has one, and because a
    // parent would delete the enumerator a second time.
    SerialPortEnumerator *raw = enumerator.release();
    raw->setParent(nullptr);
    if (raw->thread() != thread())
        raw->moveToThread(thread());
    // Runs at once when the caller is already in the manager's thread, otherwise from that
    // thread's event loop.
    QMetaObject::invokeMethod(this, [this, raw] { installEnumerator(raw); }, Qt::AutoConnection);
}

void SkirmixServeSerialPortManager::installEnumerator(SerialPortEnumerator *enumerator)
{
    // Deleting the previous enumerator also ends its connections. The new one is connected before
    // it starts, so devices it reports while starting are not missed.
    portEnumerator.reset(enumerator);
    connect(enumerator, &SerialPortEnumerator::deviceDiscovered, this,
            &SkirmixServeSerialPortManager::onDeviceConnected);
    connect(enumerator, &SerialPortEnumerator::deviceRemoved, this, &SkirmixServeSerialPortManager::onDeviceRemoved);
    enumerator->start();
}

QStringList SkirmixServeSerialPortManager::connectedPorts() const
{
    QStringList names;
    for (const auto &entry : channels)
        names << entry.first;
    return names;
}

int SkirmixServeSerialPortManager::storedDeviceId(const QVariant &value, int fallback)
{
    bool ok = false;
    // Read as 64 bits, so that a large number is seen to be out of range instead of wrapping:
    // 65535 is kept, 65536 and -1 give the fallback, and so does a setting that does not exist.
    const qlonglong id = value.toLongLong(&ok);
    if (!ok || id < 0 || id > 0xFFFF)
        return fallback;
    return static_cast<int>(id);
}

void SkirmixServeSerialPortManager::initPortManager()
{
    emit appendServerLog(tr("SerialPort thread is %1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                         LOG_TYPE_MESSAGE);
    receivedBytes.store(0);
    // A repeated call restarts the same timer, so the rate is not reported twice per interval.
    if (!rateTimer) {
        rateTimer = new QTimer(this);
        connect(rateTimer, &QTimer::timeout, this, &SkirmixServeSerialPortManager::onHeartbeat);
    }
    rateTimer->start(RATE_INTERVAL_MS);
}

void SkirmixServeSerialPortManager::onHeartbeat()
{
    // Reading and zeroing are one atomic step: bytes a listener adds at this moment go into this
    // report or the next, and none are lost.
    emit sendByteRate(static_cast<int>(receivedBytes.exchange(0)));
}

void SkirmixServeSerialPortManager::onDeviceConnected(SerialPortInfo info)
{
    // The ids are read at each arrival, so a changed setting applies to the next device plugged
    // in; channels already open are left alone.
    QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    const int vid = storedDeviceId(settings.value(QStringLiteral("device/VID")), DEFAULT_VID);
    const int pid = storedDeviceId(settings.value(QStringLiteral("device/PID")), DEFAULT_PID);
    if (info.productId != pid || info.vendorId != vid || info.portName.isEmpty())
        return;
    // A second arrival of a port that is already open leaves the running channel untouched.
    if (channels.count(info.portName))
        return;
    const QByteArray name = info.portName.toLocal8Bit();
    QString path;
    if (!serialDevicePath(info.portName, &path)) {
        consoleLog(CONSOLE_WARNING, "Device", "Ignoring device with unusable port name \"%s\"", name.constData());
        return;
    }
    consoleLogInfo("Device", "Device connected:%s (%s)", name.constData(),
                   info.friendlyName.toLocal8Bit().constData());

    // The channel stays local until its listener runs, so the map holds no half-opened channel.
    auto channel = std::make_unique<CommandManager>();
    long rc = channel->open(QFile::encodeName(path).constData(), 0, 0, true);
    if (rc == SERIAL_OK) {
        // The callback is set and the buffer emptied before the listener
        // starts, so no frame is taken without a receiver.
        channel->setCallBack(this);
        channel->clearReceiveBuffer();
        rc = channel->startListener();
    }
    if (rc != SERIAL_OK) {
        reportOpenError(info.portName, rc);
        return; // the channel closes its port as it goes
    }
    channels[info.portName] = std::move(channel);
    consoleLog(CONSOLE_SUCCESS, "Device", "Device[%s] Open Success", name.constData());
    emit appendServerLog(tr("Device Open Success (%1)").arg(info.portName), LOG_TYPE_OK);
    emit appendServerLog(tr("Connected device Count: %1").arg(channels.size()), LOG_TYPE_OK);
}

void SkirmixServeSerialPortManager::reportOpenError(const QString &portName, long code)
{
    consoleLog(CONSOLE_ERROR, "Device", "Device Open Error:%ld", code);
    emit appendServerLog(tr("Device[%1] Open Error:%2").arg(portName).arg(code), LOG_TYPE_ALERT);
}

void SkirmixServeSerialPortManager::onDeviceRemoved(SerialPortInfo info)
{
    if (info.portName.isEmpty())
        return;
    const auto found = channels.find(info.portName);
    if (found == channels.end())
        return;
    // Closing joins the listener, so the channel is deleted only after its
    // thread has ended.
    found->second->close();
    // Erased before the count is logged, so that the log gives the number of channels left.
    channels.erase(found);
    consoleLog(CONSOLE_WARNING, "Device", "Device disconnected:%s", info.portName.toLocal8Bit().constData());
    emit appendServerLog(tr("Device Device disconnected,%1").arg(info.portName), LOG_TYPE_ALERT);
    emit appendServerLog(tr("Connected device Count: %1").arg(channels.size()), LOG_TYPE_OK);
}

void SkirmixServeSerialPortManager::sendDataToComPort(robot_property_t robot, uint16_t cmd_id, QByteArray data,
                                                      uint8_t receiver_type, uint8_t receiver_id)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    for (auto &entry : channels)
        entry.second->sendFrame(robot, cmd_id, data.isEmpty() ? nullptr : bytes, data.size(), receiver_type,
                                receiver_id);
}

void SkirmixServeSerialPortManager::onCloseSerialPort()
{
    for (auto &entry : channels)
        entry.second->setCallBack(nullptr);
}

void SkirmixServeSerialPortManager::onPackageDecodeSuccess(const uint8_t *frame, uint32_t length)
{
    // Called from several listener threads, hence the atomic add: frames of 16 and 20 bytes on two
    // ports count as 36. The byte array makes its own copy of the frame, so the channel may reuse
    // its buffer after the return.
    receivedBytes.fetch_add(length);
    emit robotCmdReceived(QByteArray(reinterpret_cast<const char *>(frame), static_cast<int>(length)));
}

void SkirmixServeSerialPortManager::onPortWriteError()
{
    consoleLog(CONSOLE_ERROR, "Port", "Port write error!\n");
}
