// The server's side of the team-client link and of the field-device link.
//
// Team clients (indexes 0-9) connect over TCP, log in with their index and the
// digest of their program, send heartbeats, text messages and a ready flag,
// and receive packages on their connection or, for all of them at once, by
// UDP multicast. Field devices speak 0x5A frames over UDP; every good frame is
// handed on with its sender's address. Lives in a thread of its own and is
// driven by queued signals.
#pragma once

#include "ClientPackage.h"

#include <QByteArray>
#include <QHash>
#include <QAbstractSocket>
#include <QHostAddress>
#include <QMetaType>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class UdpReceiveQueue;

// One team-client record. Copies handed to other threads carry no socket.
struct ClientItem {
    QString name;
    QTcpSocket *socket = nullptr;
    bool loggedIn = false;
    bool ready = false;
};
Q_DECLARE_METATYPE(ClientItem)

class SocketManager : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 CLIENT_TCP_PORT = 5555;
    static constexpr quint16 PERI_PORT = 6000;
    // A client silent for this many ticks is dropped at the next one; a
    // connection that has not logged in within as many ticks is dropped too.
    static constexpr int HEARTBEAT_LIMIT = 5;
    // A client that leaves more than this unread is dropped.
    static constexpr qint64 MAX_UNSENT_BYTES = 1024 * 1024;
    // Connections that have not logged in yet are limited per peer address
    // (five: one team's clients on one machine) and in all (two for each
    // client index); one beyond either limit is closed at once, so idle
    // connections cannot use up the server's descriptors.
    static constexpr int MAX_UNLOGGED_PER_PEER = 5;
    static constexpr int MAX_UNLOGGED_TOTAL = 2 * CLIENT_COUNT;

    explicit SocketManager(QObject *parent = nullptr);
    ~SocketManager() override;

    static void registerMetaTypes();

    // Period of the supervision tick (1000 ms); tests shorten it.
    void setHeartbeatInterval(int ms);
    // Local ports once started (0 when not listening / not bound).
    quint16 tcpPort() const;
    quint16 devicePort() const;
    // A copy of the record of index 0-9 (socket included, for tests).
    ClientItem clientItem(int index) const;
    // Open client connections, logged in or not.
    int connectionCount() const { return connections.size(); }
    // True while accepting is paused because a connection could not be taken
    // (no descriptor left); it is tried again when a connection closes and at
    // every supervision tick.
    bool acceptingPaused() const { return acceptPaused; }
    // Multicast time-to-live in effect on the multicast socket (-1 before start).
    int multicastTtl() const;
    // Interface the multicast socket sends through (invalid before start or
    // before onsaveIfCFG).
    QNetworkInterface multicastInterface() const;
    // Supervision ticks since the last login or heartbeat of index 0-9.
    int heartbeatCount(int index) const
    {
        return index >= 0 && index < CLIENT_COUNT ? heartbeatCounters[static_cast<size_t>(index)] : -1;
    }

signals:
    void appendServerLog(QString text, int logType);
    // The record of a client index changed (login, ready, disconnect); the
    // copy carries name and flags, no socket.
    void socketInfo(ClientItem item, int index);
    // One good field-device frame (exactly data_length + 16 bytes) and the
    // IPv4 text of its sender.
    void PackageDecodeSuccessPeri(QByteArray frame, QString senderIp);

public slots:
    void startServer(int port);
    // Listens on SKIRMIX_CLIENT_PORT (5555).
    void startServer();
    void onNewConnectArrived();
    void onTCPReadyRead();
    void onDisconnected();
    // The supervision tick: drops silent clients and connections that never
    // logged in.
    void onHeartbeat();
    void onReceiveDisconnectFromHost(int index);
    void sendDataToSingleClient(uint8_t receiver_Id, uint16_t cmd_Type, QByteArray data);
    void onSendBroadcastData(uint16_t cmd_Type, QByteArray data);
    void onsaveIfCFG(QNetworkInterface iface);
    void onCloseSocket();

    // Field-device link.
    void onDataReceived();
    void processNetworkReceivedDataPeri(QByteArray data, QString senderIp);
    void onSendDataToPeri(QByteArray package, QString szTargetIP, int port_num);

private:
    struct Connection {
        ClientPackageReader reader;
        QString peer;       // peer address text, kept for the disconnect line
        int ticksUnlogged = 0;
        bool unlogged = true; // counted among the connections without login
        bool released = false;
    };

    // Tells when a lasting condition is to be logged: once as it begins, and
    // again only after a whole supervision tick has passed without it.
    struct EpisodeLog {
        bool logged = false;
        bool seen = false;
        bool begins()
        {
            seen = true;
            const bool first = !logged;
            logged = true;
            return first;
        }
        void tick(bool ongoing)
        {
            if (!seen && !ongoing)
                logged = false;
            seen = false;
        }
    };

    void onAcceptError(QAbstractSocket::SocketError error);
    void resumeAccepting();
    bool admit(QTcpSocket *conn, const QString &peer);
    void leaveUnlogged(Connection &state);

    void onSocketReceived(const ClientPackage &pkg, QTcpSocket *conn);
    void handleLogin(const ClientPackage &pkg, QTcpSocket *conn);
    void writeToClient(QTcpSocket *conn, const QByteArray &bytes);
    int indexOfConnection(const QTcpSocket *conn) const;
    void dropConnection(QTcpSocket *conn);
    void releaseConnection(QTcpSocket *conn);
    void emitSocketInfo(int index);
    QString teamText(int index) const;
    int teamNumber(int index) const;

    QTcpServer *server = nullptr;
    QUdpSocket *multicastSocket = nullptr;
    QUdpSocket *periSocket = nullptr;
    UdpReceiveQueue *periQueue = nullptr; // the field-device socket's receive queue
    QTimer *heartbeatTimer = nullptr;
    int heartbeatIntervalMs = 1000;
    bool socketsClosed = false; // set by onCloseSocket: the UDP sockets send nothing more
    bool broadcastFailing = false; // the last send to all clients failed (and was said)
    QHostAddress multicastGroup;
    quint16 multicastPort = 53628;
    std::array<ClientItem, CLIENT_COUNT> clients;
    std::array<int, CLIENT_COUNT> heartbeatCounters{};
    QHash<QTcpSocket *, std::shared_ptr<Connection>> connections;
    QHash<QString, int> unloggedByPeer;
    int unloggedTotal = 0;
    bool acceptPaused = false;
    EpisodeLog acceptAlert;
    EpisodeLog refusalAlert;
};
