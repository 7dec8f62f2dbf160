// The server's serial link: one frame channel per USB serial device of the
// configured vendor and product id (settings "device/VID", "device/PID"),
// opened when the device arrives and closed when it goes. Good frames
// addressed to the server are emitted like robot frames, sends go out on
// every open channel, and the received byte rate is reported every second.
// Lives in a thread of its own and is driven by queued signals.
#pragma once

#include "CommandManager.h"
#include "LinkMetaTypes.h"
#include "SerialPortEnumerator.h"
#include "SerialPortInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <map>
#include <memory>

class QTimer;

class SkirmixServeSerialPortManager : public QObject, public ICallBack {
    Q_OBJECT
public:
    static constexpr int DEFAULT_VID = 6790;  // 0x1A86
    static constexpr int DEFAULT_PID = 29987; // 0x7523
    static constexpr int RATE_INTERVAL_MS = 1000;

    explicit SkirmixServeSerialPortManager(QObject *parent = nullptr);
    // Closes every channel (joining its listener).
    ~SkirmixServeSerialPortManager() override;

    // Registers the types the queued signals and slots carry.
    static void registerMetaTypes();

    // A USB id as the settings store holds it ("device/VID", "device/PID");
    // a value that cannot be an id (not a whole number, or outside
    // 0-0xFFFF) reads as the fallback. The settings page reads it the same.
    static int storedDeviceId(const QVariant &value, int fallback);

    // Hands over the enumerator whose arrivals and removals open and close
    // channels. May be called from any thread: the enumerator is moved to
    // the manager's thread and started there. Call it from the thread the
    // enumerator was made in; a second enumerator replaces the first.
    void setPortEnumerator(std::unique_ptr<SerialPortEnumerator> enumerator);

    // Port names of the open channels, in order (the manager's thread only).
    QStringList connectedPorts() const;

    // ICallBack, called in the channels' threads.
    void onPackageDecodeSuccess(const uint8_t *frame, uint32_t length) override;
    void onPortWriteError() override;

signals:
    void appendServerLog(QString text, int logType);
    // One good frame addressed to the server (data_length + 16 bytes),
    // emitted in the channel's listener thread.
    void robotCmdReceived(QByteArray frame);
    // Bytes of good frames received in the last second.
    void sendByteRate(int bytes);

public slots:
    // First call in the manager's thread: announces the thread and starts
    // the one-second byte-rate report.
    void initPortManager();
    void onDeviceConnected(SerialPortInfo info);
    void onDeviceRemoved(SerialPortInfo info);
    // Sends one frame on every open channel, each with its own numbering.
    void sendDataToComPort(robot_property_t robot, uint16_t cmd_id, QByteArray data, uint8_t receiver_type,
                           uint8_t receiver_id);
    // Stops delivery from every channel; the ports stay open.
    void onCloseSerialPort();
    // Reports the bytes counted since the last report and starts again at 0.
    void onHeartbeat();

private:
    void installEnumerator(SerialPortEnumerator *enumerator);
    void reportOpenError(const QString &portName, long code);

    std::map<QString, std::unique_ptr<CommandManager>> channels;
    std::atomic<quint32> receivedBytes{0};
    QTimer *rateTimer = nullptr;
    std::unique_ptr<SerialPortEnumerator> portEnumerator;
};
