/*
 * Plays an HTTP proxy on the test's own event loop, so it moves only while that loop runs. Bytes
 * from a client gather in m_buffers until onReadyRead() can cut off a whole request; the request
 * is recorded, its credentials are checked, and it is then challenged, refused, tunnelled, held or
 * answered. An entry in m_buffers marks a client that still speaks HTTP with the proxy; without
 * one, onReadyRead() ignores it. A held request stops the reading of further requests from that
 * client until releaseHeld() answers it and resumes the loop.
 */
#include "FakeHttpProxy.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace {

// challenge() offers this realm and nonce and authorized() expects them back. Both are fixed, so
// credentials computed for one challenge stay valid for later requests with the same method and
// uri.
const QByteArray kRealm = "proxy.test";
const QByteArray kNonce = "6f1c0b6a4f3e2d19a8b7c6d5e4f30211";
// The status line alone: tunnel() adds the padding and the empty line that ends the head.
const QByteArray kEstablished = "HTTP/1.1 200 Connection established\r\n";

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest answer: name="value" or name=value, by name.
QHash<QByteArray, QByteArray> digestParameters(const QByteArray &text)
{
    QHash<QByteArray, QByteArray> found;
    // Group 1 is the name, group 2 a quoted value, group 3 a bare one. In nc=00000001 group 2
    // takes no part, and its start is -1.
    static const QRegularExpression parameter(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    auto it = parameter.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
        // Names are kept in lower case, as authorized() asks for them. A repeated name keeps its
        // last value.
        found.insert(m.captured(1).toLatin1().toLower(), value.toLatin1());
    }
    return found;
}

// Header lines "X-Padding: ppp..." of `bytes` in all (at least 13).
QByteArray paddingLines(qint64 bytes)
{
    const QByteArray start = "X-Padding: ";
    QByteArray lines;
    while (bytes > 0) {
        // The last line takes whatever is left, so no rest too short for a header line remains.
        // For 200 bytes the lines are 64, 64 and 72 long. The 13 bytes a line needs are the name
        // with its blank (11) and the line end (2).
        const qint64 line = bytes >= 64 + 64 ? 64 : bytes;
        lines += start + QByteArray(int(line - start.size() - 2), 'p') + "\r\n";
        bytes -= line;
    }
    return lines;
}

} // namespace

FakeHttpProxy::FakeHttpProxy(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpProxy::onNewConnection);
}

FakeHttpProxy::~FakeHttpProxy()
{
    m_server.close();
    // abort() emits disconnected() at once, so the handlers are cut first and cannot reach into
    // members during destruction.
    for (QTcpSocket *socket : qAsConst(m_sockets)) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeHttpProxy::listen()
{
    // Without a port the system picks a free one, which url() reads back; url() is therefore
    // useful only after this succeeded.
    return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
}

QString FakeHttpProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeHttpProxy::setAuthentication(Authentication scheme, const QByteArray &user, const QByteArray &password,
                                      bool closes)
{
    m_authentication = scheme;
    m_user = user;
    m_password = password;
    m_closesAfterChallenge = closes;
}

int FakeHttpProxy::openClients() const
{
    int open = 0;
    // Counts the clients' side only, not the sockets tunnel() opens. A socket that is already
    // closing is no longer counted.
    for (const QPointer<QTcpSocket> &client : m_clients) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void FakeHttpProxy::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied. The buffer
    // entry comes before the handlers, because onReadyRead() drops out without it.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        m_sockets.append(client);
        m_clients.append(client);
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
    // One read may bring several requests, or only part of one. Each pass takes one whole request
    // and leaves the rest in the buffer.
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
        QByteArray credentials;
        // Names are compared in lower case, but the value is cut from the original line, because
        // Base64 depends on case. 15 and 20 are the lengths of the two names with their colons.
        for (const QByteArray &line : lines) {
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
            else if (lower.startsWith("proxy-authorization:"))
                credentials = line.mid(20).trimmed();
        }
        // The 4 is the empty line after the head. With the head ending at 60 and a body of 10, 74
        // bytes are needed; until then nothing is removed and the head is parsed again on the next
        // read.
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headEnd + 4, length);
        const QByteArray rest = buffer.mid(headEnd + 4 + length);
        buffer = rest;
        // Recorded before the credentials are checked, so a challenged request and its repetition
        // both appear. The three lists grow together: one index means the same request in each.
        m_lines.append(requestLine);
        m_bodies.append(body);
        m_authorizations.append(credentials);
        const QList<QByteArray> parts = requestLine.split(' ');
        if (!authorized(parts.value(0), credentials)) {
            challenge(client);
            if (!m_closesAfterChallenge)
                continue;
            // disconnectFromHost() still sends what was written. Dropping the buffer makes later
            // bytes from this client go unread.
            client->disconnectFromHost();
            m_buffers.remove(client);
            return;
        }
        if (parts.value(0) == "CONNECT") {
            if (!m_tunnels) {
                client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                m_buffers.remove(client);
                return;
            }
            // tunnel() cuts the handler that would remove this entry on disconnect, so it is
            // removed here. Bytes that came after the CONNECT head go along in `rest`.
            m_buffers.remove(client);
            tunnel(client, parts.value(1), rest);
            return;
        }
        // Only the host is compared, not the port. QUrl gives host names in lower case, so the
        // held host has to be set that way.
        if (!m_heldHost.isEmpty() && QUrl(QString::fromLatin1(parts.value(1))).host().toLatin1() == m_heldHost) {
            m_held.append(client);
            return;
        }
        answer(client);
    }
}

bool FakeHttpProxy::authorized(const QByteArray &method, const QByteArray &credentials) const
{
    switch (m_authentication) {
    case Authentication::None:
        return true;
    case Authentication::Basic:
        // User "u" with password "p" must send exactly "Basic dTpw".
        return credentials == "Basic " + (m_user + ':' + m_password).toBase64();
    case Authentication::Digest: {
        if (!credentials.startsWith("Digest "))
            return false;
        const QHash<QByteArray, QByteArray> p = digestParameters(credentials.mid(7));
        // nc and cnonce go into the hash below, so an answer without them is refused.
        if (p.value("username") != m_user || p.value("realm") != kRealm || p.value("nonce") != kNonce ||
            p.value("qop") != "auth" || p.value("nc").isEmpty() || p.value("cnonce").isEmpty())
            return false;
        // The Digest calculation for qop=auth. The method is part of it, so an answer made for
        // CONNECT does not fit a GET.
        const QByteArray ha1 = md5Hex(m_user + ':' + kRealm + ':' + m_password);
        const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
        const QByteArray expected =
            md5Hex(ha1 + ':' + kNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
        return p.value("response") == expected;
    }
    }
    return false;
}

void FakeHttpProxy::challenge(QTcpSocket *client)
{
    // authorized() accepts everything under None, so anything but Basic is Digest here.
    const QByteArray offer = m_authentication == Authentication::Basic
                                 ? "Basic realm=\"" + kRealm + '"'
                                 : "Digest realm=\"" + kRealm + "\", nonce=\"" + kNonce +
                                       "\", qop=\"auth\", algorithm=MD5";
    const QByteArray text = "proxy credentials needed";
    client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + offer +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
                  (m_closesAfterChallenge ? "\r\nConnection: close" : "") + "\r\n\r\n" + text);
}

void FakeHttpProxy::answer(QTcpSocket *client)
{
    const QByteArray body = kProxyBody;
    client->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n\r\n" + body);
}

void FakeHttpProxy::releaseHeld()
{
    // Order matters: the host is cleared so that requests read below are not held again, and
    // m_held is emptied because onReadyRead() returns at once for a client still in it.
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
    // Removes the HTTP handlers, so that from here on only the tunnel's own ones read from the
    // client.
    client->disconnect(this);
    const QPointer<QTcpSocket> c(client);
    const QPointer<QTcpSocket> s(server);
    QByteArray head = kEstablished;
    // The status line has 37 bytes and the closing line end 2, so 1000 bytes in all need 961 of
    // padding. The smallest padded head that comes out exact has 52.
    if (m_connectHeadBytes > 0)
        head += paddingLines(m_connectHeadBytes - head.size() - 2);
    head += "\r\n";
    connect(server, &QTcpSocket::connected, this, [c, s, early, head] {
        if (!c || !s)
            return;
        c->write(head);
        if (!early.isEmpty())
            s->write(early);
        // What the client sent while this connection was being made stayed in its socket, since
        // the handler below forwards only once connected. It goes out after the early bytes, which
        // keeps the order.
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
    // When either end closes, the other is closed too, after its pending bytes are written.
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
