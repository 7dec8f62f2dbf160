// One HTTP/1.1 exchange on a socket of its own, read in the thread that made
// it, with every byte it may hold bounded: the status line and headers (at
// most kMaxHeadBytes in all), chunk-size lines, and the body waiting to be
// read (the reply's read buffer size). It stands in for the access manager's
// own HTTP reply and behaves as that one does towards its user: the same
// signals in the same order, the same attributes and headers, the same
// error codes, the same transfer time-out. Aborted or ended, it closes its
// connection at once and nothing of it runs any more.
#pragma once

#include <QAbstractSocket>
#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

class QTcpSocket;
class QSslError;

class BoundedHttpReply : public QNetworkReply
{
    Q_OBJECT
public:
    // The status line and every header line of a reply (those of an
    // interim 100 Continue included), line ends counted: a reply whose
    // headers have not ended within this many bytes fails with
    // ProtocolFailure and its connection is closed.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;
    // A chunk-size line (with its extensions) and the line ending a chunk.
    static constexpr qint64 kMaxChunkLineBytes = 4 * 1024;
    // What is taken from the socket at a time, and what the socket itself
    // may hold before it stops reading the connection.
    static constexpr qint64 kInputBytes = 64 * 1024;

    // `body`: what a POST sends (empty for a GET). The reply starts from the
    // event loop, so its user can connect to it and set its read buffer
    // size first.
    BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     const QByteArray &body, QNetworkAccessManager *manager);
    ~BoundedHttpReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    void timerEvent(QTimerEvent *event) override;

private:
    enum class Stage {
        Starting,    // not yet connecting
        Sending,     // connecting, sending the request
        Head,        // reading the status line and headers
        ChunkSize,   // a chunk-size line
        ChunkData,   // the bytes of a chunk
        ChunkEnd,    // the line end after a chunk
        Trailer,     // the lines after the last chunk
        Body,        // a body of a known length
        BodyToClose, // a body that ends with the connection
        Done,        // ended, failed or aborted: nothing runs any more
    };
    // What one step of reading made of the bytes at hand.
    enum class Step { Progress, BodyGrew, NeedMore, BodyFull, Ended };

    void start();
    void sendRequest();
    QByteArray requestHead() const;
    void onReadable();
    void onPeerClosed();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    void pump();
    bool fill();
    void schedulePump();
    Step step();
    bool takeLine(qint64 bound, qint64 *counted, QByteArray *line, bool *tooLong);
    bool readStatusLine(const QByteArray &line);
    void addHeaderLine(const QByteArray &line);
    Step headEnded();
    Step moveBody(qint64 most);
    bool bodyFull() const;
    qint64 bodyWaiting() const { return m_body.size() - m_bodyRead; }
    void complete();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void finish();
    void tearDown();
    void restartTransferTimer();

    const QByteArray m_outgoing;
    QTcpSocket *m_socket = nullptr;
    QBasicTimer m_transferTimer; // the request's transfer time-out
    int m_transferTimeoutMs = 0;
    Stage m_stage = Stage::Starting;
    bool m_peerClosed = false;
    bool m_pumpQueued = false;

    QByteArray m_in;           // read from the socket; taken apart from m_inPos on
    int m_inPos = 0;
    qint64 m_headBytes = 0;    // of the heads so far
    qint64 m_trailerBytes = 0; // of the trailer lines so far
    int m_status = 0;
    QString m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers; // as received, continuations joined

    QByteArray m_body; // the body received and not yet read from m_bodyRead on
    qint64 m_bodyRead = 0;
    qint64 m_bodyLeft = 0;     // Body, ChunkData: bytes still to come
    qint64 m_received = 0;     // body bytes so far
    qint64 m_total = -1;       // the announced length, -1 unknown
    qint64 m_uploadTotal = 0;
    qint64 m_uploaded = 0;
    QNetworkReply::NetworkError m_httpError = QNetworkReply::NoError;
};
