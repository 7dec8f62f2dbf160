// Helpers of the window tests: how a robot follows the window's commands,
// the sink of everything the window sends to all team clients (the
// multicast destination points at its UDP socket), the window's log file,
// and the environment that keeps a window's links, files and settings on
// loopback and in a scratch directory.
#pragma once

#include "ClientPackage.h"
#include "RobotCommandQueue.h"
#include "RobotProtocol.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QUdpSocket>

#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>

namespace windowtest {

// Two loopback ports of this process where a window under test sends what
// no test looks at: a UDP socket nobody reads (its datagrams pile up and are
// then dropped) and a TCP socket that is bound but does not listen (every
// connection to it is refused at once). Both stay open until the process
// ends, so no other program can take these ports meanwhile.
struct DiscardPorts {
    quint16 udp = 0;
    quint16 tcp = 0;
};

inline quint16 bindLoopback(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        qFatal("cannot bind a discard port on loopback");
    return ntohs(a.sin_port);
}

inline const DiscardPorts &discardPorts()
{
    static const DiscardPorts ports{bindLoopback(SOCK_DGRAM), bindLoopback(SOCK_STREAM)};
    return ports;
}

inline QByteArray discardUdpAddress()
{
    return QByteArray("127.0.0.1:") + QByteArray::number(discardPorts().udp);
}

inline QByteArray discardHttpUrl()
{
    return QByteArray("http://127.0.0.1:") + QByteArray::number(discardPorts().tcp);
}

// Every datagram waiting on the socket, in arrival order.
inline QList<QByteArray> readDatagrams(QUdpSocket &socket)
{
    QList<QByteArray> out;
    while (socket.hasPendingDatagrams()) {
        QByteArray d(int(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(d.data(), d.size());
        out << d;
    }
    return out;
}

// The window may warn only through the sound framework, which finds no audio
// device in the tests.
inline bool isSoundWarning(const QString &warning)
{
    return warning.contains(QLatin1String("phonon"), Qt::CaseInsensitive) ||
           warning.contains(QLatin1String("audio"), Qt::CaseInsensitive);
}

// Of `warnings`, those that are not the sound framework's.
inline QStringList withoutSoundWarnings(const QStringList &warnings)
{
    QStringList out;
    for (const QString &w : warnings) {
        if (!isSoundWarning(w))
            out << w;
    }
    return out;
}

// What a robot expects after it has received command c while it expected
// `expects`: a synchronisation makes it expect 1, the command it expected the
// one after it; any other command changes nothing.
inline uint8_t expectedAfter(uint8_t expects, const robot_command_t &c)
{
    if (c.code == ROBOT_OP_SYNC)
        return 1;
    if (c.seq == expects)
        return RobotCommandQueue::following(uint8_t(c.seq));
    return expects;
}

struct Received {
    qint64 atMs = 0;
    // The processor time the reading thread (the window's, in the window
    // tests) had used when the package was read: what the window itself
    // spent between two packages, whatever else the machine was doing.
    qint64 threadCpuMs = 0;
    common_package_t header{};
    QByteArray data;
};

// Every package the window sends to all clients.
class ClientSink : public QObject {
public:
    ClientSink()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, this, [this] { read(); });
        timer.start();
    }
    quint16 port() const { return socket.localPort(); }

    QList<Received> packages;

    QList<Received> ofCommand(uint16_t cmd, int from = 0) const
    {
        QList<Received> out;
        for (int i = from; i < packages.size(); ++i)
            if (packages[i].header.cmd_type == cmd)
                out << packages[i];
        return out;
    }

private:
    void read()
    {
        for (const QByteArray &d : readDatagrams(socket)) {
            if (d.size() < int(CLIENT_PACKAGE_HEADER_SIZE))
                continue;
            Received r;
            r.atMs = timer.elapsed();
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            r.threadCpuMs = qint64(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000;
            r.header = common_package_t::fromBytes(reinterpret_cast<const uint8_t *>(d.constData()));
            r.data = d.mid(int(CLIENT_PACKAGE_HEADER_SIZE));
            packages << r;
        }
    }

    QUdpSocket socket;
    QElapsedTimer timer;
};

// Today's log file of the window under the program directory appDir.
inline QString readLog(const QString &appDir)
{
    QFile f(appDir + QStringLiteral("/Logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
            QStringLiteral("_.log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(f.readAll());
}

// Points a window built after this call at appDir as its program directory
// and keeps every link on loopback: the links listen on ports of the
// system's choice, packages to all clients go to sinkPort, frames to the
// robots to a discard port of this process, the field devices get nothing
// (their port is 0), the event viewer is a program that ends at once and the
// competition server refuses every connection (a discard port as well).
inline void pointWindowAt(const QString &appDir, quint16 sinkPort)
{
    qputenv("SKIRMIX_APP_DIR", appDir.toLocal8Bit());
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    qputenv("SKIRMIX_ROBOT_PORT", "0");
    qputenv("SKIRMIX_DEVICE_PORT", "0");
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(sinkPort));
    qputenv("SKIRMIX_ROBOT_BROADCAST", discardUdpAddress());
    qputenv("SKIRMIX_EVENT_VIEWER", "true");
    qputenv("SKIRMIX_WEB_SERVER", discardHttpUrl());
}

// As pointWindowAt, with the program directory root/app and the working
// directory (the database's) root/run, both made here.
inline void prepareWindowEnvironment(const QString &root, quint16 sinkPort)
{
    const QString appDir = root + QStringLiteral("/app");
    QDir().mkpath(appDir);
    QDir().mkpath(root + QStringLiteral("/run"));
    QDir::setCurrent(root + QStringLiteral("/run"));
    pointWindowAt(appDir, sinkPort);
}

} // namespace windowtest
