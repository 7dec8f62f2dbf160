#include "SocketRobotManager.h"

#include "ConsoleLog.h"
#include "LogTypes.h"
#include "Overrides.h"
#include "UdpDatagram.h"
#include "UdpReceiveQueue.h"

#include <QThread>
#include <QUdpSocket>


constexpr quint16 SocketRobotManager::SERVER_PORT;
constexpr quint16 SocketRobotManager::CLIENT_PORT;

SocketRobotManager::SocketRobotManager(QObject *parent)
    : QObject(parent)
    , receiveQueue(new UdpReceiveQueue(tr("Robot"), this))
    , receiveQueueBytes(UdpReceiveQueue::WANTED_BYTES)
{
    registerMetaTypes();
    connect(receiveQueue, &UdpReceiveQueue::appendServerLog, this, &SocketRobotManager::appendServerLog);
}

void SocketRobotManager::registerMetaTypes()
{
    registerLinkMetaTypes();
}

quint16 SocketRobotManager::localPort() const
{
    return socket && socket->state() == QAbstractSocket::BoundState ? socket->localPort() : 0;
}

int SocketRobotManager::receiveQueueGranted() const
{
    return receiveQueue->grantedBytes();
}

quint32 SocketRobotManager::droppedDatagrams() const
{
    return receiveQueue->dropped();
}

void SocketRobotManager::startServer()
{
    emit appendServerLog(tr("Socket Robot thread is %1")
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                         LOG_TYPE_MESSAGE);
    if (socket) {
        socket->close();
        socket->deleteLater();
    }
    socket = new QUdpSocket(this);
    socketClosed = false;
    socket->bind(QHostAddress::AnyIPv4, skirmixRobotPort()); // a failed bind is not reported
    receiveQueue->watch(socket, receiveQueueBytes);
    connect(socket, &QUdpSocket::readyRead, this, &SocketRobotManager::readPendingDatagrams);
    const SkirmixEndpoint bc = skirmixRobotBroadcast();
    broadcastAddress = bc.address;
    broadcastPort = bc.port;
    acceptedSources = skirmixRobotSources();
}

void SocketRobotManager::readPendingDatagrams()
{
    if (!socket)
        return;
    // Every frame waits until the window has taken it. With robots reporting
    // faster than a busy window takes their frames, draining the socket in
    // one go would keep this thread from its event loop for seconds, and the
    // frames the window queued for the robots (commands, field status) would
    // wait all that time. So a turn takes a few datagrams and returns: the
    // socket stays readable, and the next turn of the event loop, after the
    // queued sends, signals the rest. (Reading the rest from anywhere but
    // this signal could leave the socket signalled with nothing to read, and
    // Qt would then stop signalling it.)
    for (int taken = 0; taken < FRAMES_PER_TURN && socket->hasPendingDatagrams(); ++taken) {
        QByteArray datagram;
        QHostAddress sender;
        if (!readPendingDatagram(socket, &datagram, &sender))
            break;
        // Frames are taken only from the robot network.
        if (!sender.isInSubnet(acceptedSources)) {
            // At most one line every ten seconds, so a stray sender cannot flood the console.
            if (!strangerNoticeTimer.isValid() || strangerNoticeTimer.elapsed() > 10000) {
                strangerNoticeTimer.start();
                consoleLog(CONSOLE_WARNING, "Robot", "Dropped datagram from %s: outside the robot network %s/%d",
                           sender.toString().toLatin1().constData(),
                           acceptedSources.first.toString().toLatin1().constData(), acceptedSources.second);
            }
            continue;
        }
        processNetworkReceivedData(datagram);
    }
}

void SocketRobotManager::processNetworkReceivedData(QByteArray data)
{
    const QByteArray frame = firstFrameOfDatagram(data);
    if (!frame.isEmpty())
        emit RobotCmdReceived(frame);
}

void SocketRobotManager::onSendBroadcastDatatoRobot(robot_property_t robot, uint16_t cmd_id, QByteArray data,
                                                    uint8_t receiver_type, uint8_t receiver_id)
{
    // The frame counter advances for every frame built, sent or not.
    const uint16_t seq = static_cast<uint16_t>(frameCounter & 0xFFFF);
    ++frameCounter;
    if (data.size() > static_cast<int>(FRAME_MAX_DATA))
        return; // larger than any frame the robots accept
    const std::vector<uint8_t> frame = buildLongFrame(
        cmd_id, robot, receiver_type, receiver_id, MODULE_TYPE_SERVER, 0, seq,
        data.isEmpty() ? nullptr : reinterpret_cast<const uint8_t *>(data.constData()),
        static_cast<uint16_t>(data.size()));
    // After onCloseSocket nothing is sent (writeDatagram would quietly bind
    // the closed socket anew). A socket whose bind failed still sends.
    if (!socket || socketClosed)
        return;
    socket->writeDatagram(reinterpret_cast<const char *>(frame.data()), static_cast<qint64>(frame.size()),
                          broadcastAddress, broadcastPort);
}

void SocketRobotManager::onCloseSocket()
{
    socketClosed = true;
    if (socket)
        socket->close();
}
