// A team client of the end-to-end match: it connects to the referee server
// over TCP, logs in with the MD5 digest of the client program installed
// beside the server, sends a heartbeat every 400 ms, and listens where the
// server sends all clients' packages (on loopback, in place of the multicast
// group). What it receives shows on standard output as lines starting with
// "client:": the login answer, every change of the match state in the status
// broadcast (and the result once the match is confirmed), every change of a
// robot's HP in the relayed status reports, text messages, and the packages
// addressed to this client alone. SIGTERM or SIGINT ends it.
//
// Usage: e2e_team_client <server a.b.c.d:port> <all clients a.b.c.d:port> <client program> <index> <robot id> <name>
#include "ClientPackage.h"
#include "GameStatus.h"
#include "LinkTestUtil.h"
#include "RobotProtocol.h"
#include "ServerSecurityChecker.h"
#include "UnixSignalWatcher.h"
#include "le.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <map>

namespace {

void say(const QString &text)
{
    std::printf("client: %s\n", qPrintable(text));
    std::fflush(stdout);
}

bool parseEndpoint(const char *text, QHostAddress *address, quint16 *port)
{
    const QString s = QString::fromLatin1(text);
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    *address = QHostAddress(s.left(colon));
    *port = quint16(s.mid(colon + 1).toUInt());
    return colon > 0 && !address->isNull() && *port != 0;
}

class TeamClient : public QObject {
public:
    TeamClient(uint8_t index, uint8_t robot, QByteArray digest, QByteArray name)
        : index(index), robot(robot), digest(std::move(digest)), name(std::move(name))
    {
        connect(&tcp, &QTcpSocket::connected, this, [this] {
            say(QStringLiteral("connected"));
            tcp.write(clientPackage(this->index, CLIENT_CMD_LOGIN, loginData(this->robot, this->digest, this->name)));
            heartbeat.start(400);
        });
        connect(&tcp, &QTcpSocket::readyRead, this, &TeamClient::readTcp);
        connect(&tcp, &QTcpSocket::disconnected, this, [] { say(QStringLiteral("disconnected")); });
        connect(&heartbeat, &QTimer::timeout, this,
                [this] { tcp.write(clientPackage(this->index, CLIENT_CMD_HEARTBEAT, QByteArray())); });
        connect(&multicast, &QUdpSocket::readyRead, this, &TeamClient::readMulticast);
    }

    // Listens where the server sends the packages to all clients (a loopback
    // address standing in for the multicast group) and connects.
    bool start(const QHostAddress &server, quint16 port, const QHostAddress &group, quint16 groupPort)
    {
        if (!multicast.bind(group, groupPort)) {
            say(QStringLiteral("cannot listen on %1:%2").arg(group.toString()).arg(groupPort));
            return false;
        }
        say(QStringLiteral("listening on %1:%2").arg(group.toString()).arg(groupPort));
        tcp.connectToHost(server, port);
        return true;
    }

    long multicastPackages = 0;

private:
    void readTcp()
    {
        const QByteArray b = tcp.readAll();
        reader.append(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
        ClientPackage p;
        while (reader.next(&p)) {
            const QByteArray data(reinterpret_cast<const char *>(p.data.data()), int(p.data.size()));
            if (p.header.cmd_type == CLIENT_CMD_LOGIN && data.size() == 4) {
                const int status = int(le_get_u32(p.data.data()));
                say(status == LOGIN_ACCEPTED ? QStringLiteral("login accepted")
                                             : QStringLiteral("login refused, status %1").arg(status));
            } else {
                say(QStringLiteral("package %1 of %2 bytes for this client").arg(p.header.cmd_type).arg(data.size()));
            }
        }
    }

    void readMulticast()
    {
        while (multicast.hasPendingDatagrams()) {
            QByteArray d(int(multicast.pendingDatagramSize()), '\0');
            multicast.readDatagram(d.data(), d.size());
            if (d.size() < int(CLIENT_PACKAGE_HEADER_SIZE))
                continue;
            ++multicastPackages;
            const auto *p = reinterpret_cast<const uint8_t *>(d.constData());
            const common_package_t h = common_package_t::fromBytes(p);
            const QByteArray data = d.mid(int(CLIENT_PACKAGE_HEADER_SIZE));
            if (h.cmd_type == CLIENT_CMD_GAME_STATUS && data.size() >= game_status_t::WIRE_SIZE)
                onGameStatus(game_status_t::fromBytes(reinterpret_cast<const uint8_t *>(data.constData())));
            else if (h.cmd_type == CLIENT_CMD_ROBOT_STATUS && data.size() >= CLIENT_ROBOT_STATUS_SIZE)
                onRobotStatus(uint8_t(data[1]),
                              robot_status_t::fromBytes(reinterpret_cast<const uint8_t *>(data.constData()) + 2));
            else if (h.cmd_type == CLIENT_CMD_MESSAGE)
                say(QStringLiteral("message: %1").arg(QTextCodec::codecForName("GBK")->toUnicode(data)));
        }
    }

    void onGameStatus(const game_status_t &status)
    {
        if (status.game_state == lastState)
            return;
        lastState = status.game_state;
        say(QStringLiteral("match state %1").arg(status.game_state));
        if (status.game_state == GAME_STATE_CONFIRMED)
            say(QStringLiteral("result 0x%1, winner team %2")
                    .arg(status.result, 2, 16, QLatin1Char('0'))
                    .arg(status.winner_team_id));
    }

    void onRobotStatus(uint8_t id, const robot_status_t &status)
    {
        auto it = robotHp.find(id);
        if (it != robotHp.end() && it->second == status.hp)
            return;
        robotHp[id] = status.hp;
        say(QStringLiteral("robot %1 reports HP %2").arg(id).arg(status.hp));
    }

    uint8_t index;
    uint8_t robot;
    QByteArray digest;
    QByteArray name;
    QTcpSocket tcp;
    QUdpSocket multicast;
    QTimer heartbeat;
    ClientPackageReader reader;
    int lastState = -1;
    std::map<uint8_t, uint16_t> robotHp;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QHostAddress server, group;
    quint16 port = 0, groupPort = 0;
    if (argc < 7 || !parseEndpoint(argv[1], &server, &port) || !parseEndpoint(argv[2], &group, &groupPort)) {
        std::fprintf(stderr, "usage: %s <server a.b.c.d:port> <all clients a.b.c.d:port> <program> <index> <robot> <name>\n",
                     argv[0]);
        return 2;
    }
    // The digest of the client program installed beside the server.
    const QByteArray program = ServerSecurityChecker::readFileBytes(QString::fromLocal8Bit(argv[3]));
    if (program.isEmpty()) {
        say(QStringLiteral("cannot read the client program %1").arg(QString::fromLocal8Bit(argv[3])));
        return 1;
    }
    TeamClient client(uint8_t(std::atoi(argv[4])), uint8_t(std::atoi(argv[5])),
                      QCryptographicHash::hash(program, QCryptographicHash::Md5), QByteArray(argv[6]));
    if (!client.start(server, port, group, groupPort))
        return 1;

    UnixSignalWatcher stop({SIGINT, SIGTERM});
    QObject::connect(&stop, &UnixSignalWatcher::unixSignal, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    say(QStringLiteral("stopped: %1 multicast packages").arg(client.multicastPackages));
    return rc;
}
