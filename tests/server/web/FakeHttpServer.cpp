/*
 * Runs an HTTP/1.1 server on the test's own event loop. Bytes gather per connection in m_buffers;
 * takeRequest() cuts off whole requests, and onReadyRead() records each one and then holds it,
 * ignores it or passes it to answer(). A connection has an entry in m_buffers just as long as it
 * is open, and the code checks that entry before it uses a socket again. The answer is looked up
 * when it is sent, so a held request gets what is set for its path at release.
 */
#include "FakeHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    // The status keeps its default of 200.
    m_default.body = "{\"status\":0}";
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // The connections are the listening socket's children and outlive this
    // object's members: they must not call back any more.
    m_server.close();
    // keys() is a copy of the sockets, independent of the hash.
    for (QTcpSocket *socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
}

void FakeHttpServer::setAnswer(const QByteArray &path, int httpStatus, const QByteArray &body)
{
    m_answers[path] = Answer{httpStatus, body, false};
}

void FakeHttpServer::setDefaultAnswer(int httpStatus, const QByteArray &body)
{
    m_default = Answer{httpStatus, body, false};
}

void FakeHttpServer::setRawAnswer(const QByteArray &path, const QByteArray &raw)
{
    m_answers[path] = Answer{0, raw, true};
}

void FakeHttpServer::setTrickleAnswer(const QByteArray &path, const QByteArray &body, int intervalMs)
{
    // At least 1, because answer() takes 0 to mean that the body goes out in one piece.
    m_answers[path] = Answer{200, body, false, qMax(1, intervalMs)};
}

QList<HttpRequestRecord> FakeHttpServer::requests(const QByteArray &path) const
{
    QList<HttpRequestRecord> out;
    for (const HttpRequestRecord &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void FakeHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        ++m_accepted;
        // Taken after the insert, so the new connection counts. If three are open, one closes and
        // another opens, the peak stays 3 while m_accepted reaches 4.
        m_peakConnections = qMax(m_peakConnections, int(m_buffers.size()));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deleted later, because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    it->append(socket->readAll());
    HttpRequestRecord request;
    while (takeRequest(&it.value(), &request)) {
        m_requests.append(request);
        // Holding comes before silence: with both set, requests are held and releaseHeld() answers
        // them.
        if (m_holding)
            m_held.append({socket, request});
        else if (!m_silent)
            answer(socket, request);
        emit requestReceived(request.path);
        // Answering or a slot of the signal may have closed the connection. Its entry is then gone
        // and `it` no longer valid, so the loop must not go on.
        if (!m_buffers.contains(socket))
            return;
    }
}

void FakeHttpServer::releaseHeld()
{
    m_holding = false;
    // The list is emptied before the answers go out. Connections that closed in the meantime are
    // skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &h : held) {
        if (h.first && m_buffers.contains(h.first))
            answer(h.first, h.second);
    }
}

bool FakeHttpServer::takeRequest(QByteArray *buffer, HttpRequestRecord *request)
{
    // Leaves the buffer as it is until a whole request is there, so a false result simply means
    // waiting for more bytes.
    const int headEnd = buffer->indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpRequestRecord r;
    r.method = requestLine.value(0);
    r.target = requestLine.value(1);
    // "/a?b=1&c" gives the path "/a" and the query "b=1&c".
    const int q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = r.headers.value("content-length", "0").toInt();
    if (buffer->size() < headEnd + 4 + length)
        return false;
    r.body = buffer->mid(headEnd + 4, length);
    // With the head ending at 80 and a body of 12, 96 bytes are removed; what follows is the start
    // of the next request.
    buffer->remove(0, headEnd + 4 + length);
    *request = r;
    return true;
}

void FakeHttpServer::answer(QTcpSocket *socket, const HttpRequestRecord &request)
{
    const Answer a = m_answers.value(request.path, m_default);
    if (a.raw) {
        socket->write(a.body);
        // The bytes already written are still sent before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) + "\r\n";
    out += "Content-Type: application/json\r\n";
    // The connection stays open, so this length is how the client finds the end of the body.
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    if (a.trickleMs > 0) {
        socket->write(out);
        trickle(socket, a.body, a.trickleMs);
        return;
    }
    out += a.body;
    socket->write(out);
}

void FakeHttpServer::trickle(QTcpSocket *socket, const QByteArray &rest, int intervalMs)
{
    if (rest.isEmpty())
        return;
    QPointer<QTcpSocket> alive(socket);
    // Each shot sends one byte and arms the next, the first after a full interval: 12 bytes at 50
    // ms take about 600 ms. The timer ends with the server, and the guarded pointer covers a
    // socket deleted in between.
    QTimer::singleShot(intervalMs, this, [this, alive, rest, intervalMs] {
        if (!alive || alive->state() != QAbstractSocket::ConnectedState)
            return;
        alive->write(rest.left(1));
        trickle(alive, rest.mid(1), intervalMs);
    });
}
