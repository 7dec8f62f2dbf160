/*
 * Serves the team clients over TCP, multicasts packages to all of them, and exchanges datagrams
 * with the field devices. An admitted connection first counts as unlogged; its bytes run from
 * onTCPReadyRead through its reader to onSocketReceived, and a good login gives it one slot in the
 * clients array. Slots, heartbeat counters and the connections map must agree, so an admitted
 * connection is ended through releaseConnection, which updates them together. startServer comes
 * first: it creates the sockets and the timer, in the thread that then serves them. The timer
 * drops silent clients and connections that do not log in.
 */
#include "SocketManager.h"

#include "ClientText.h"
#include "LogTypes.h"
#include "Overrides.h"
#include "ServerSecurityChecker.h"
#include "UdpDatagram.h"
#include "UdpReceiveQueue.h"
#include "frame.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <climits>

constexpr quint16 SocketManager::CLIENT_TCP_PORT;
constexpr quint16 SocketManager::PERI_PORT;
constexpr int SocketManager::HEARTBEAT_LIMIT;
constexpr qint64 SocketManager::MAX_UNSENT_BYTES;
constexpr int SocketManager::MAX_UNLOGGED_PER_PEER;
constexpr int SocketManager::MAX_UNLOGGED_TOTAL;

namespace {

// The IPv4 text of an address, also when it arrives IPv4-mapped.
QString ipv4Text(const QHostAddress &a)
{
    // One spelling per peer matters, because this text is the key for counting a peer's unlogged
    // connections. An address with no IPv4 form keeps its own text.
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

QByteArray toByteArray(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size()));
}

} // namespace

SocketManager::SocketManager(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
}

SocketManager::~SocketManager() = default;

void SocketManager::registerMetaTypes()
{
    qRegisterMetaType<ClientItem>("ClientItem");
    qRegisterMetaType<QNetworkInterface>("QNetworkInterface");
    // Queued calls find argument types by name, so the typedef names that the signatures use are
    // registered as well.
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint16_t>("uint16_t");
}

void SocketManager::setHeartbeatInterval(int ms)
{
    // At least 1 ms, because a timer of 0 would fire on every pass of the event loop. Before
    // startServer there is no timer, and the value is just kept for it.
    heartbeatIntervalMs = qMax(1, ms);
    if (heartbeatTimer)
        heartbeatTimer->setInterval(heartbeatIntervalMs);
}

quint16 SocketManager::tcpPort() const
{
    // The port really in use, which differs from the one requested when startServer was given 0
    // and the system chose. 0 here means not listening.
    return server && server->isListening() ? server->serverPort() : 0;
}

quint16 SocketManager::devicePort() const
{
    return periSocket && periSocket->state() == QAbstractSocket::BoundState ? periSocket->localPort() : 0;
}

int SocketManager::multicastTtl() const
{
    if (!multicastSocket)
        return -1;
    const QVariant v = multicastSocket->socketOption(QAbstractSocket::MulticastTtlOption);
    return v.isValid() ? v.toInt() : -1;
}

QNetworkInterface SocketManager::multicastInterface() const
{
    return multicastSocket && multicastSocket->state() == QAbstractSocket::BoundState
               ? multicastSocket->multicastInterface()
               : QNetworkInterface();
}

ClientItem SocketManager::clientItem(int index) const
{
    if (index < 0 || index >= CLIENT_COUNT)
        return ClientItem();
    return clients[static_cast<size_t>(index)];
}

QString SocketManager::teamText(int index) const
{
    return index < 5 ? tr("Red") : tr("Blue");
}

int SocketManager::teamNumber(int index) const
{
    // Each team counts from 1: index 4 is Red 5, index 5 is Blue 1, index 9 is Blue 5.
    return index < 5 ? index + 1 : index - 4;
}

void SocketManager::startServer()
{
    startServer(skirmixClientPort());
}

void SocketManager::startServer(int port)
{
    emit appendServerLog(tr("Socket thread is %1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                         LOG_TYPE_MESSAGE);

    for (auto &c : clients)
        c = ClientItem();
    heartbeatCounters.fill(0);

    // Created and connected once. A later start closes and reuses the same server, since a second
    // connect would run the slots twice for each signal.
    if (!server) {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, &SocketManager::onNewConnectArrived);
        connect(server, &QTcpServer::acceptError, this, &SocketManager::onAcceptError);
    }
    if (server->isListening())
        server->close();
    acceptPaused = false;
    // The range is tested before the cast, because 65536 would become 0 and the server would
    // listen on a port the system picks.
    if (port >= 0 && port <= 65535 && server->listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)))
        emit appendServerLog(tr("Server started,listen on TCP port:%1").arg(server->serverPort()), LOG_TYPE_OK);
    else
        emit appendServerLog(tr("Start server failed!"), LOG_TYPE_ALERT);
    // Said once now rather than at every refused login.
    if (!ServerSecurityChecker::hasDigest())
        emit appendServerLog(tr("Client program %1 missing or empty, every client will be rejected!")
                                 .arg(ServerSecurityChecker::programPath()),
                             LOG_TYPE_ALERT);

    // Lets the UDP sends work again after an earlier onCloseSocket.
    socketsClosed = false;
    const SkirmixEndpoint group = skirmixClientMulticast();
    multicastGroup = group.address;
    multicastPort = group.port;
    if (!multicastSocket)
        multicastSocket = new QUdpSocket(this);
    else
        multicastSocket->close();
    // Bound first: the TTL and the interface only take effect on a bound socket.
    multicastSocket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    // Set at every start, because closing the socket discards its options along with its
    // descriptor.
    multicastSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, 6);

    if (!heartbeatTimer) {
        heartbeatTimer = new QTimer(this);
        connect(heartbeatTimer, &QTimer::timeout, this, &SocketManager::onHeartbeat);
    }
    heartbeatTimer->start(heartbeatIntervalMs);

    if (!periSocket) {
        periSocket = new QUdpSocket(this);
        connect(periSocket, &QUdpSocket::readyRead, this, &SocketManager::onDataReceived);
        periQueue = new UdpReceiveQueue(tr("Field-device"), this);
        connect(periQueue, &UdpReceiveQueue::appendServerLog, this, &SocketManager::appendServerLog);
    } else {
        periSocket->close();
    }
    // Shared, so that a device (or a device simulator) on this machine can
    // listen at its own address on the same port. A failed bind is not
    // reported.
    periSocket->bind(QHostAddress::AnyIPv4, skirmixDevicePort(), QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    periQueue->watch(periSocket);
}

void SocketManager::onNewConnectArrived()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (server && server->hasPendingConnections()) {
        QTcpSocket *conn = server->nextPendingConnection();
        if (!conn)
            break;
        const QString peer = ipv4Text(conn->peerAddress());
        if (!admit(conn, peer))
            continue;
        // Small packages leave at once instead of being held back to be joined with later ones.
        conn->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto state = std::make_shared<Connection>();
        state->peer = peer;
        connections.insert(conn, state);
        connect(conn, &QTcpSocket::readyRead, this, &SocketManager::onTCPReadyRead);
        connect(conn, &QTcpSocket::disconnected, this, &SocketManager::onDisconnected);
        // Bytes that came in before readyRead was connected would raise no signal here until more
        // arrive. The queued call has no sender, so it looks at all connections, this one
        // included.
        if (conn->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, "onTCPReadyRead", Qt::QueuedConnection);
    }
}

bool SocketManager::admit(QTcpSocket *conn, const QString &peer)
{
    // Both limits count connections that have not logged in. value() is used for the test because
    // the [] operator would add an entry for a peer that is then refused.
    if (unloggedTotal < MAX_UNLOGGED_TOTAL && unloggedByPeer.value(peer) < MAX_UNLOGGED_PER_PEER) {
        ++unloggedTotal;
        ++unloggedByPeer[peer];
        return true;
    }
    if (refusalAlert.begins())
        emit appendServerLog(tr("[%1]Too many connections without login, refused").arg(peer), LOG_TYPE_ALERT);
    // The refused connection has no record and was not counted, so it is closed here directly and
    // releaseConnection has no part in it.
    conn->abort();
    conn->deleteLater();
    return false;
}

void SocketManager::leaveUnlogged(Connection &state)
{
    // Reached at login and again when the connection is released; the flag makes it count down
    // once. A peer with 3 unlogged connections has 2 after one logs in, and still 2 when that one
    // later disconnects. An entry that reaches 0 is erased, so the table does not grow with every
    // peer ever seen.
    if (!state.unlogged)
        return;
    state.unlogged = false;
    --unloggedTotal;
    const auto it = unloggedByPeer.find(state.peer);
    if (it != unloggedByPeer.end() && --it.value() <= 0)
        unloggedByPeer.erase(it);
}

void SocketManager::onAcceptError(QAbstractSocket::SocketError error)
{
    // Not taking the connection leaves it waiting: without a pause the server
    // would try again at once, for ever. Accepting resumes when a connection
    // closes and at the next supervision tick.
    if (error == QAbstractSocket::TemporaryError || !server || !server->isListening())
        return;
    server->pauseAccepting();
    acceptPaused = true;
    if (acceptAlert.begins())
        emit appendServerLog(tr("Client connections cannot be accepted (%1), waiting until connections close")
                                 .arg(server->errorString()),
                             LOG_TYPE_ALERT);
}

void SocketManager::resumeAccepting()
{
    if (!acceptPaused)
        return;
    // If the shortage persists, the next attempt fails as well and onAcceptError pauses again.
    acceptPaused = false;
    if (server && server->isListening())
        server->resumeAccepting();
}

void SocketManager::onTCPReadyRead()
{
    // Without a sender (a queued first read) every connection is looked at.
    QList<QTcpSocket *> conns;
    if (auto *s = qobject_cast<QTcpSocket *>(sender()))
        conns << s;
    else
        conns = connections.keys();

    // The list is a copy, since handling a package may remove connections from the map. Each one
    // is looked up again for the same reason, and the shared pointer keeps the record and its
    // reader alive even if the connection is released inside the loop.
    for (QTcpSocket *conn : conns) {
        const auto it = connections.constFind(conn);
        if (it == connections.constEnd())
            continue;
        std::shared_ptr<Connection> state = it.value();
        const QByteArray bytes = conn->readAll();
        // A connection being closed is heard no more.
        if (state->released || conn->state() != QAbstractSocket::ConnectedState)
            continue;
        state->reader.append(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
        ClientPackage pkg;
        // One read can bring several packages. The state is tested again before each, so that what
        // follows a refused login in the same read is not handled.
        while (!state->released && conn->state() == QAbstractSocket::ConnectedState && state->reader.next(&pkg))
            onSocketReceived(pkg, conn);
    }
}

void SocketManager::onSocketReceived(const ClientPackage &pkg, QTcpSocket *conn)
{
    // The sender id picks the slot, so an id past the last slot is dropped before it is used as an
    // index.
    const int index = pkg.header.sender_id;
    if (index >= CLIENT_COUNT)
        return;
    // Handled before the slot test below, because a connection holds no slot until its login is
    // accepted.
    if (pkg.header.cmd_type == CLIENT_CMD_LOGIN) {
        handleLogin(pkg, conn);
        return;
    }
    ClientItem &item = clients[static_cast<size_t>(index)];
    // A client speaks for its own slot alone: a package naming sender 3 on the connection that
    // holds slot 2 is ignored.
    if (!item.loggedIn || item.socket != conn)
        return;
    switch (pkg.header.cmd_type) {
    case CLIENT_CMD_MESSAGE: {
        const QString text = clientText(textUntilNul(pkg.data.data(), pkg.data.size()), CLIENT_MESSAGE_MAX_CHARS);
        emit appendServerLog(tr("Client Message:[%1-%2].%3").arg(teamText(index)).arg(teamNumber(index)).arg(text),
                             LOG_TYPE_MESSAGE);
        break;
    }
    case CLIENT_CMD_READY:
        // The size is tested before the third byte is read. Any other value changes nothing; ready
        // goes back when the slot is cleared.
        if (pkg.data.size() >= CLIENT_READY_MIN_SIZE && pkg.data[2] == CLIENT_READY_VALUE) {
            item.ready = true;
            emitSocketInfo(index);
            emit appendServerLog(tr("Team[%1] isReady ").arg(teamText(index)), LOG_TYPE_MESSAGE);
        }
        break;
    case CLIENT_CMD_HEARTBEAT:
        heartbeatCounters[static_cast<size_t>(index)] = 0;
        break;
    default:
        break;
    }
}

void SocketManager::handleLogin(const ClientPackage &pkg, QTcpSocket *conn)
{
    const int index = pkg.header.sender_id;
    client_login_t login{};
    std::string rawName;
    if (!parseClientLogin(pkg.data.data(), pkg.data.size(), &login, &rawName))
        return; // too short to be a login
    const auto state = connections.value(conn);
    const QString peer = state ? state->peer : ipv4Text(conn->peerAddress());
    ClientItem &item = clients[static_cast<size_t>(index)];

    // The index is taken, or this connection already holds an index.
    if (item.loggedIn || indexOfConnection(conn) >= 0) {
        // The reply is written before disconnectFromHost, which sends what is pending before it
        // closes. abort would throw the reply away. The slot's present holder is not disturbed.
        writeToClient(conn, toByteArray(buildLoginReply(static_cast<uint8_t>(index), LOGIN_ALREADY_ONLINE)));
        conn->disconnectFromHost();
        return;
    }

    if (!ServerSecurityChecker::checkDigest(login.digest)) {
        if (!ServerSecurityChecker::hasDigest())
            emit appendServerLog(tr("[%1]Rejected,client program missing on the server!").arg(peer), LOG_TYPE_ALERT);
        else
            emit appendServerLog(tr("[%1]Rejected,client digest error!").arg(peer), LOG_TYPE_ALERT);
        writeToClient(conn, toByteArray(buildLoginReply(static_cast<uint8_t>(index), LOGIN_DIGEST_ERROR)));
        conn->disconnectFromHost();
        return;
    }

    const QString name = clientText(rawName, CLIENT_NAME_MAX_CHARS);
    // From here on the connection no longer uses up its peer's allowance of unlogged connections.
    if (state)
        leaveUnlogged(*state);
    emit appendServerLog(tr("New client connected,%1").arg(peer), LOG_TYPE_MESSAGE);
    // The slot is filled before the reply is written, because writeToClient may drop the
    // connection at once, and releaseConnection finds the slot to clear by its socket. The counter
    // starts at 0, as an empty slot's counter has been rising all along.
    item.socket = conn;
    item.loggedIn = true;
    item.name = name;
    heartbeatCounters[static_cast<size_t>(index)] = 0;
    emitSocketInfo(index);
    writeToClient(conn, toByteArray(buildLoginReply(static_cast<uint8_t>(index), LOGIN_ACCEPTED)));
    // The robot number from the login is used for this text alone; the slot comes from the sender
    // id. 5 reads as Red 5, 6 as Blue 1 and 10 as Blue 5.
    const int robot = login.robot;
    // All five in one pass: the client's name must not be read as a place
    // marker ("%4" in a name would otherwise take the version's place).
    emit appendServerLog(tr("Accepted,robot:[%1-%2].%3  version:%4, IP:%5")
                             .arg(robot < 6 ? tr("Red") : tr("Blue"), QString::number(robot >= 6 ? robot - 5 : robot),
                                  name, QString::fromStdString(clientVersionText(login.version)), peer),
                         LOG_TYPE_USER);
}

void SocketManager::writeToClient(QTcpSocket *conn, const QByteArray &bytes)
{
    if (!conn || conn->state() != QAbstractSocket::ConnectedState)
        return;
    // Never waits: the bytes leave as the socket can take them.
    conn->write(bytes);
    // A client that stops reading would let the send buffer grow without end, so past the limit it
    // is dropped. Index and peer are fetched first, because dropConnection clears the slot and the
    // record they come from. Callers must expect the connection to be gone on return.
    if (conn->bytesToWrite() > MAX_UNSENT_BYTES) {
        const int index = indexOfConnection(conn);
        const auto state = connections.value(conn);
        const QString peer = state ? state->peer : ipv4Text(conn->peerAddress());
        if (index >= 0)
            emit appendServerLog(tr("Client[%1-%2] reads too slowly, dropped,%3")
                                     .arg(teamText(index))
                                     .arg(teamNumber(index))
                                     .arg(peer),
                                 LOG_TYPE_ALERT);
        else
            emit appendServerLog(tr("[%1]Client reads too slowly, dropped").arg(peer), LOG_TYPE_ALERT);
        dropConnection(conn);
    }
}

int SocketManager::indexOfConnection(const QTcpSocket *conn) const
{
    // conn must not be null: a free slot holds a null socket, so null would match the first free
    // one.
    for (int i = 0; i < CLIENT_COUNT; ++i)
        if (clients[static_cast<size_t>(i)].socket == conn)
            return i;
    return -1;
}

void SocketManager::dropConnection(QTcpSocket *conn)
{
    if (!connections.contains(conn))
        return;
    // Aborting an open connection emits disconnected at once, so onDisconnected may already have
    // released it. The call below then finds no record and returns; it does the work when abort
    // emitted nothing.
    conn->abort();
    releaseConnection(conn);
}

void SocketManager::onDisconnected()
{
    if (auto *conn = qobject_cast<QTcpSocket *>(sender()))
        releaseConnection(conn);
}

void SocketManager::releaseConnection(QTcpSocket *conn)
{
    // Taking the record out of the map makes a second call harmless. The released flag is for
    // onTCPReadyRead, which may still hold the record and must stop reading packages from it.
    const auto state = connections.take(conn);
    if (!state || state->released)
        return;
    state->released = true;
    leaveUnlogged(*state);
    // Every record that holds the connection lets go of it.
    for (int i = 0; i < CLIENT_COUNT; ++i) {
        ClientItem &item = clients[static_cast<size_t>(i)];
        if (item.socket != conn)
            continue;
        // Cleared before the signal, so that listeners receive the empty slot.
        item = ClientItem();
        emit appendServerLog(tr("Client[%1-%2] disconnected,%3").arg(teamText(i)).arg(teamNumber(i)).arg(state->peer),
                             LOG_TYPE_ALERT);
        emitSocketInfo(i);
    }
    conn->disconnect(this);
    // Deleted later, not here, because this often runs inside one of the socket's own signals or
    // in a loop that still uses the pointer.
    conn->deleteLater();
    // Its descriptor is free again.
    resumeAccepting();
}

void SocketManager::emitSocketInfo(int index)
{
    ClientItem copy = clients[static_cast<size_t>(index)];
    // A queued copy can outlive the socket, so the pointer is not handed out.
    copy.socket = nullptr;
    emit socketInfo(copy, index);
}

void SocketManager::onHeartbeat()
{
    for (int i = 0; i < CLIENT_COUNT; ++i) {
        int &counter = heartbeatCounters[static_cast<size_t>(i)];
        // The counter holds the ticks since the last heartbeat, and the old value is compared.
        // With a limit of 3, four ticks without a heartbeat see 0, 1, 2 and 3, and the fourth
        // drops the client. Counters of empty slots rise too and stop at INT_MAX instead of
        // overflowing.
        const int before = counter;
        if (counter < INT_MAX)
            ++counter;
        QTcpSocket *conn = clients[static_cast<size_t>(i)].socket;
        if (before == HEARTBEAT_LIMIT && conn)
            dropConnection(conn);
    }
    // Connections that have not logged in in time are dropped as well.
    const QList<QTcpSocket *> conns = connections.keys();
    for (QTcpSocket *conn : conns) {
        if (indexOfConnection(conn) >= 0)
            continue;
        const auto state = connections.value(conn);
        // Counts like the heartbeat above, by the value before the increment. A refused client
        // whose connection does not finish closing is caught here too, since it holds no slot.
        if (state && state->ticksUnlogged++ >= HEARTBEAT_LIMIT)
            dropConnection(conn);
    }
    // Told of the pause before resumeAccepting clears the flag.
    acceptAlert.tick(acceptPaused);
    refusalAlert.tick(false);
    resumeAccepting();
}

void SocketManager::onReceiveDisconnectFromHost(int index)
{
    if (index < 0 || index >= CLIENT_COUNT)
        return;
    // Closes gently, after pending bytes are sent; the slot is cleared when the disconnected
    // signal comes.
    if (QTcpSocket *conn = clients[static_cast<size_t>(index)].socket)
        conn->disconnectFromHost();
}

void SocketManager::sendDataToSingleClient(uint8_t receiver_Id, uint16_t cmd_Type, QByteArray data)
{
    if (receiver_Id >= CLIENT_COUNT || data.size() > 0xFFFF)
        return;
    const ClientItem &item = clients[receiver_Id];
    if (!item.loggedIn || !item.socket)
        return;
    writeToClient(item.socket, toByteArray(buildClientPackage(receiver_Id, CLIENT_ID_SERVER, cmd_Type,
                                                              reinterpret_cast<const uint8_t *>(data.constData()),
                                                              static_cast<size_t>(data.size()))));
}

void SocketManager::onSendBroadcastData(uint16_t cmd_Type, QByteArray data)
{
    // After onCloseSocket nothing is sent (writeDatagram would quietly bind
    // the closed socket anew).
    if (!multicastSocket || socketsClosed || data.size() > 0xFFFF)
        return;
    const QByteArray pkg = toByteArray(buildClientPackage(CLIENT_ID_ALL, CLIENT_ID_SERVER, cmd_Type,
                                                          reinterpret_cast<const uint8_t *>(data.constData()),
                                                          static_cast<size_t>(data.size())));
    const qint64 sent = multicastSocket->writeDatagram(pkg, multicastGroup, multicastPort);
    // Saved at once, since the calls that follow may overwrite errno before the text is made.
    const int sendErrno = errno;
    // A failure is said once, with the system's reason, and its end once
    // again: the status goes out ten times a second.
    if (sent < 0 && !broadcastFailing) {
        broadcastFailing = true;
        emit appendServerLog(tr("Packages to all clients cannot be sent (%1)").arg(qt_error_string(sendErrno)),
                             LOG_TYPE_ALERT);
    } else if (sent >= 0 && broadcastFailing) {
        broadcastFailing = false;
        emit appendServerLog(tr("Packages to all clients are sent again"), LOG_TYPE_OK);
    }
}

void SocketManager::onsaveIfCFG(QNetworkInterface iface)
{
    // Needs the socket that startServer binds. The choice is not stored, so it has to be given
    // again after a restart.
    if (multicastSocket)
        multicastSocket->setMulticastInterface(iface);
}

void SocketManager::onCloseSocket()
{
    socketsClosed = true;
    acceptPaused = false;
    if (multicastSocket)
        multicastSocket->close();
    // Stops new connections; clients already connected keep theirs, and the timer goes on
    // supervising them.
    if (server)
        server->close();
    if (periSocket)
        periSocket->close();
}

void SocketManager::onDataReceived()
{
    if (!periSocket)
        return;
    // One readyRead can stand for several datagrams, so all that are waiting are read.
    while (periSocket->hasPendingDatagrams()) {
        QByteArray datagram;
        QHostAddress from;
        if (!readPendingDatagram(periSocket, &datagram, &from))
            break;
        processNetworkReceivedDataPeri(datagram, ipv4Text(from));
    }
}

void SocketManager::processNetworkReceivedDataPeri(QByteArray data, QString senderIp)
{
    // One frame at most is taken from a datagram, and a datagram without one is dropped silently.
    const QByteArray frame = firstFrameOfDatagram(data);
    if (!frame.isEmpty())
        emit PackageDecodeSuccessPeri(frame, senderIp);
}

void SocketManager::onSendDataToPeri(QByteArray package, QString szTargetIP, int port_num)
{
    // After onCloseSocket nothing is sent (writeDatagram would quietly bind
    // the socket anew, on another port).
    if (!periSocket || socketsClosed || package.isEmpty() || port_num <= 0 || port_num > 65535)
        return;
    QHostAddress target;
    if (!target.setAddress(szTargetIP.trimmed()) || target.protocol() != QAbstractSocket::IPv4Protocol)
        return; // not an IPv4 address: nothing is sent
    // Sent from the socket that also listens, so a device that answers the sender's port reaches
    // onDataReceived.
    periSocket->writeDatagram(package, target, static_cast<quint16>(port_num));
}
