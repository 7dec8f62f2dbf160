// The robot link: 0x5A frames over UDP between the server and the robots'
// radio bridges. Frames to robots are broadcast to the robot network; every
// good frame a robot sends is emitted as a QByteArray. Lives in a thread of
// its own and is driven by queued signals.
#pragma once

#include "LinkMetaTypes.h"
#include "frame.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPair>

class QUdpSocket;
class UdpReceiveQueue;

class SocketRobotManager : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 SERVER_PORT = 62101; // default local port
    static constexpr quint16 CLIENT_PORT = 60000; // default bridge port
    // Robot frames delivered per turn of the link thread's event loop.
    static constexpr int FRAMES_PER_TURN = 8;

    explicit SocketRobotManager(QObject *parent = nullptr);

    // Registers the types this manager's queued signals and slots carry.
    static void registerMetaTypes();

    // Local port of the bound socket, 0 when not bound.
    quint16 localPort() const;
    // Sequence-number source of the frames this manager builds (tests).
    void setFrameCounter(quint32 value) { frameCounter = value; }
    quint32 frameCounterValue() const { return frameCounter; }
    // Room asked for in the socket's receive queue by the next startServer
    // (UdpReceiveQueue::WANTED_BYTES unless set; tests).
    void setReceiveQueueBytes(int bytes) { receiveQueueBytes = bytes; }
    // The room the kernel granted in the socket's receive queue, and the
    // datagrams it has dropped there.
    int receiveQueueGranted() const;
    quint32 droppedDatagrams() const;

signals:
    void appendServerLog(QString text, int logType);
    // One good frame (exactly data_length + 16 bytes).
    void RobotCmdReceived(QByteArray frame);

public slots:
    // Binds the socket (SKIRMIX_ROBOT_PORT) and reads the broadcast address
    // and the accepted source network from the overrides.
    void startServer();
    // Builds one frame around data (at most 2048 bytes) and broadcasts it.
    void onSendBroadcastDatatoRobot(robot_property_t robot, uint16_t cmd_id, QByteArray data,
                                    uint8_t receiver_type, uint8_t receiver_id);
    // Reads at most FRAMES_PER_TURN datagrams, then leaves the rest to the
    // next turn of the event loop.
    void readPendingDatagrams();
    // Takes the first frame of one datagram and emits it when its CRC16 is good.
    void processNetworkReceivedData(QByteArray data);
    void onCloseSocket();

private:
    QUdpSocket *socket = nullptr;
    bool socketClosed = false; // set by onCloseSocket: nothing is sent any more
    QHostAddress broadcastAddress;
    quint16 broadcastPort = CLIENT_PORT;
    QPair<QHostAddress, int> acceptedSources;
    quint32 frameCounter = 0;
    QElapsedTimer strangerNoticeTimer; // rate limit of the "outside the robot network" line
    // The socket's receive queue: holds the reports while this thread waits
    // on the window, and says what the kernel drops.
    UdpReceiveQueue *receiveQueue = nullptr;
    int receiveQueueBytes;
};
