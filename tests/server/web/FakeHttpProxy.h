// An HTTP proxy on 127.0.0.1 for the web client's tests. It keeps every
// request it gets (request line, body, Proxy-Authorization). A request in
// absolute form ("GET http://host:port/path") it answers itself, 200 with
// the body kProxyBody; a CONNECT it refuses with 403, as a proxy does that
// tunnels only to port 443, or, when told to, tunnels to that port on
// 127.0.0.1. When told to, it asks for credentials (Basic, or Digest with
// MD5 and qop=auth), holds the requests for one host, or pads its answer to
// CONNECT with header lines.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class FakeHttpProxy : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kProxyBody = "answered by the proxy";

    enum class Authentication { None, Basic, Digest };

    explicit FakeHttpProxy(QObject *parent = nullptr);
    ~FakeHttpProxy() override;

    bool listen();
    // "http://127.0.0.1:port"
    QString url() const;
    void setTunnels(bool tunnels) { m_tunnels = tunnels; }

    // Every request (CONNECT or not) without valid credentials of this
    // scheme for `user` and `password` is answered 407 with a challenge
    // of this scheme alone; the connection stays open, or is closed after
    // the challenge when `closes`.
    void setAuthentication(Authentication scheme, const QByteArray &user, const QByteArray &password,
                           bool closes = false);
    // Requests in absolute form for `host` are kept unanswered until
    // releaseHeld(), which answers them and stops holding.
    void setHeldHost(const QByteArray &host) { m_heldHost = host; }
    int heldCount() const { return m_held.size(); }
    void releaseHeld();
    // A CONNECT granted is answered with a head padded with header lines
    // to `bytes` in all.
    void setConnectHeadBytes(qint64 bytes) { m_connectHeadBytes = bytes; }
    // Clients whose connections to the proxy are still open.
    int openClients() const;

    // "GET http://competition.test:4000/x HTTP/1.1", "CONNECT host:443 HTTP/1.1", ...
    QList<QByteArray> requestLines() const { return m_lines; }
    QList<QByteArray> bodies() const { return m_bodies; }
    // Each request's Proxy-Authorization, empty where it had none.
    QList<QByteArray> authorizations() const { return m_authorizations; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *client);
    bool authorized(const QByteArray &method, const QByteArray &credentials) const;
    void challenge(QTcpSocket *client);
    void answer(QTcpSocket *client);
    void tunnel(QTcpSocket *client, const QByteArray &target, const QByteArray &early);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers; // clients not tunnelled
    QList<QTcpSocket *> m_sockets;              // every socket this proxy opened or took
    QList<QPointer<QTcpSocket>> m_clients;      // the connections it took
    QList<QPointer<QTcpSocket>> m_held;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_bodies;
    QList<QByteArray> m_authorizations;
    bool m_tunnels = false;
    Authentication m_authentication = Authentication::None;
    QByteArray m_user;
    QByteArray m_password;
    bool m_closesAfterChallenge = false;
    QByteArray m_heldHost;
    qint64 m_connectHeadBytes = 0; // 0: no padding
};
