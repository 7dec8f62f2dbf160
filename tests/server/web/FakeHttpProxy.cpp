#include "FakeHttpProxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

FakeHttpProxy::FakeHttpProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpProxy::onNewConnection);
}

FakeHttpProxy::~FakeHttpProxy()
{
    m_server.close();
    for (QTcpSocket *socket : qAsConst(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeHttpProxy::listen()
{
    return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
}

QString FakeHttpProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeHttpProxy::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        m_sockets.append(client);
        m_buffers.insert(client, QByteArray());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { m_buffers.remove(client); });
    }
}

void FakeHttpProxy::onReadyRead(QTcpSocket *client)
{
    const auto it = m_buffers.find(client);
    if (it == m_buffers.end())
        return;
    it->append(client->readAll());
    for (;;) {
        if (m_held.contains(client))
            return; // the next request waits for the held one's answer
        QByteArray &buffer = m_buffers[client];
        const int headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        int length = 0;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headEnd + 4, length);
        const QByteArray rest = buffer.mid(headEnd + 4 + length);
        buffer = rest;
        m_lines.append(requestLine);
        m_bodies.append(body);
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.value(0) == "CONNECT") {
            if (!m_tunnels) {
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                m_buffers.remove(client);
                return;
            }
            m_buffers.remove(client);
            tunnel(client, parts.value(1), rest);
            return;
        }
        if (!m_heldHost.isEmpty() && QUrl(QString::fromLatin1(parts.value(1))).host().toLatin1() == m_heldHost) {
            m_held.append(client);
            return;
        }
        answer(client);
    }
}

void FakeHttpProxy::answer(QTcpSocket *client)
{
    const QByteArray body = kProxyBody;
    client->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n\r\n" + body);
}

void FakeHttpProxy::releaseHeld()
{
    m_heldHost.clear();
    const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
    for (const QPointer<QTcpSocket> &client : held) {
        if (!client)
            continue;
        answer(client);
        onReadyRead(client); // what it sent meanwhile
    }
}

void FakeHttpProxy::tunnel(QTcpSocket *client, const QByteArray &target, const QByteArray &early)
{
    // Whatever the host, the tunnel leads to its port on 127.0.0.1.
    const quint16 port = quint16(target.mid(target.lastIndexOf(':') + 1).toUInt());
    auto *server = new QTcpSocket(this);
    m_sockets.append(server);
    client->disconnect(this);
    const QPointer<QTcpSocket> c(client);
    const QPointer<QTcpSocket> s(server);
    connect(server, &QTcpSocket::connected, this, [c, s, early] {
        if (!c || !s)
            return;
        c->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!early.isEmpty())
            s->write(early);
        s->write(c->readAll());
    });
    connect(server, &QTcpSocket::readyRead, this, [c, s] {
        if (c && s)
            c->write(s->readAll());
    });
    connect(client, &QTcpSocket::readyRead, this, [c, s] {
        if (c && s && s->state() == QAbstractSocket::ConnectedState)
            s->write(c->readAll());
    });
    connect(server, &QTcpSocket::disconnected, this, [c] {
        if (c)
            c->disconnectFromHost();
    });
    connect(client, &QTcpSocket::disconnected, this, [s] {
        if (s)
            s->disconnectFromHost();
    });
    server->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
}
