// A small HTTP/1.1 server on a loopback address for the web client's tests.
// It stands in for the competition server or for a live-broadcast server:
// it keeps every request it receives byte for byte and answers each path as
// the test tells it (by default 200 with {"status":0}), or not at all.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

struct HttpRequestRecord {
    QByteArray method;
    QByteArray target; // as on the request line: path and query
    QByteArray path;   // target without the query
    QByteArray query;  // after '?', still percent-encoded
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on the address (127.0.0.x) on the port, by default a free one.
    bool listen(const QHostAddress &address, quint16 port = 0);
    // "http://127.0.0.x:port"
    QString baseUrl() const;

    // The answer to requests for `path` (without query).
    void setAnswer(const QByteArray &path, int httpStatus, const QByteArray &body);
    // The answer to every path without an answer of its own.
    void setDefaultAnswer(int httpStatus, const QByteArray &body);
    // Bytes written as they stand in answer to `path`, then the connection
    // is closed (for answers no well-behaved server gives).
    void setRawAnswer(const QByteArray &path, const QByteArray &raw);
    // A 200 answer to `path` whose head goes out at once and whose body then
    // trickles, one byte every intervalMs.
    void setTrickleAnswer(const QByteArray &path, const QByteArray &body, int intervalMs);
    // Silent: requests are read and kept but never answered.
    void setSilent(bool silent) { m_silent = silent; }
    // Holding: requests are read and kept, and answered only when
    // releaseHeld() is called.
    void setHolding(bool holding) { m_holding = holding; }
    // Answers the requests held so far and stops holding.
    void releaseHeld();

    QList<HttpRequestRecord> requests() const { return m_requests; }
    QList<HttpRequestRecord> requests(const QByteArray &path) const;
    int count(const QByteArray &path) const { return requests(path).size(); }
    int connectionCount() const { return m_buffers.size(); }
    // Connections accepted in all, and the most open at once.
    int acceptedCount() const { return m_accepted; }
    int peakConnectionCount() const { return m_peakConnections; }
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const QByteArray &path);

private:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool raw = false;
        int trickleMs = 0; // > 0: the body one byte at a time
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool takeRequest(QByteArray *buffer, HttpRequestRecord *request);
    void answer(QTcpSocket *socket, const HttpRequestRecord &request);
    void trickle(QTcpSocket *socket, const QByteArray &rest, int intervalMs);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QByteArray, Answer> m_answers;
    Answer m_default;
    bool m_silent = false;
    bool m_holding = false;
    QList<QPair<QPointer<QTcpSocket>, HttpRequestRecord>> m_held;
    int m_accepted = 0;
    int m_peakConnections = 0;
    QList<HttpRequestRecord> m_requests;
};
