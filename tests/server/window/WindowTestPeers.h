// Peers of the running window on loopback shared by the window tests: the
// sink of everything the window sends to all team clients (the multicast
// destination points at its UDP socket) and the window's log file.
#pragma once

#include "ClientPackage.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTextCodec>
#include <QUdpSocket>

namespace windowtest {

struct Received {
    qint64 atMs = 0;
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
        while (socket.hasPendingDatagrams()) {
            QByteArray d(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(d.data(), d.size());
            if (d.size() < int(CLIENT_PACKAGE_HEADER_SIZE))
                continue;
            Received r;
            r.atMs = timer.elapsed();
            r.header = common_package_t::fromBytes(reinterpret_cast<const uint8_t *>(d.constData()));
            r.data = d.mid(int(CLIENT_PACKAGE_HEADER_SIZE));
            packages << r;
        }
    }

    QUdpSocket socket;
    QElapsedTimer timer;
};

// Today's log file of the window under the program directory.
inline QString readLog(const QString &appDir)
{
    QFile f(appDir + QStringLiteral("/Logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
            QStringLiteral("_.log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(f.readAll());
}

} // namespace windowtest
