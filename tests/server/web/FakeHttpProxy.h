// An HTTP proxy on 127.0.0.1 for the web client's tests. It keeps every
// request it gets (request line and body). A request in absolute form
// ("GET http://host:port/path") it answers itself, 200 with the body
// kProxyBody; a CONNECT it refuses with 403, as a proxy does that tunnels
// only to port 443, or, when told to, tunnels to that port on 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class FakeHttpProxy : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kProxyBody = "answered by the proxy";

    explicit FakeHttpProxy(QObject *parent = nullptr);
    ~FakeHttpProxy() override;

    bool listen();
    // "http://127.0.0.1:port"
    QString url() const;
    void setTunnels(bool tunnels) { m_tunnels = tunnels; }

    // "GET http://competition.test:4000/x HTTP/1.1", "CONNECT host:443 HTTP/1.1", ...
    QList<QByteArray> requestLines() const { return m_lines; }
    QList<QByteArray> bodies() const { return m_bodies; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *client);
    void tunnel(QTcpSocket *client, const QByteArray &target, const QByteArray &early);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers; // clients not tunnelled
    QList<QTcpSocket *> m_sockets;              // every socket this proxy opened or took
    QList<QByteArray> m_lines;
    QList<QByteArray> m_bodies;
    bool m_tunnels = false;
};
