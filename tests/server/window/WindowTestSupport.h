// Helpers of the window tests: a fake team client that receives what the
// window sends to all clients, the window's log file, and the environment
// that keeps a window's links, files and settings on loopback and in a
// scratch directory.
#pragma once

#include "ClientPackage.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTextCodec>
#include <QUdpSocket>

namespace windowtest {

struct Received {
    qint64 atMs = 0;
    common_package_t header{};
    QByteArray data;
};

// The fake team client: every package the window sends to all clients.
class FakeClient : public QObject {
public:
    FakeClient()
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

// The window's log file of today in the program directory appDir.
inline QString readLog(const QString &appDir)
{
    QFile f(appDir + QStringLiteral("/Logs/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
            QStringLiteral("_.log"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QTextCodec::codecForName("GBK")->toUnicode(f.readAll());
}

// Points a window built after this call at `root`: program directory
// root/app, working directory root/run, every link on a free loopback port,
// packages to all clients to clientPort, a viewer program that ends at once,
// and a competition server nobody listens on.
inline void prepareWindowEnvironment(const QString &root, quint16 clientPort)
{
    const QString appDir = root + QStringLiteral("/app");
    QDir().mkpath(appDir);
    QDir().mkpath(root + QStringLiteral("/run"));
    QDir::setCurrent(root + QStringLiteral("/run"));
    qputenv("SKIRMIX_APP_DIR", appDir.toLocal8Bit());
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    qputenv("SKIRMIX_ROBOT_PORT", "0");
    qputenv("SKIRMIX_DEVICE_PORT", "0");
    qputenv("SKIRMIX_CLIENT_MULTICAST", QByteArray("127.0.0.1:") + QByteArray::number(clientPort));
    qputenv("SKIRMIX_EVENT_VIEWER", "true");
    qputenv("SKIRMIX_WEB_SERVER", "http://127.0.0.1:9");
}

} // namespace windowtest
