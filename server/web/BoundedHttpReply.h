// One HTTP/1.1 request run by libcurl in the thread that made it, with every
// byte it may hold bounded: the status line and headers (at most
// kMaxHeadBytes in all) and the body waiting to be read (the reply's read
// buffer size; a full buffer pauses the transfer until it is read). It
// stands in for the access manager's own HTTP reply and behaves as that one
// does towards its user: the same signals in the same order, the same
// attributes and headers, the same error codes, the same transfer time-out,
// the same proxies. Framing that cannot be trusted (bad or conflicting
// lengths, bad chunks, a transfer coding other than chunks) ends it with an
// error, never with a cut body. Aborted, it closes its connection at once
// and nothing of it runs any more; ended, its connection goes back to the
// pool for the next request to that server, which takes it only while no
// byte waits on it that nobody asked for.
#pragma once

#include "CurlMulti.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <memory>

class BoundedHttpReply : public QNetworkReply, private CurlTransfer
{
    Q_OBJECT
public:
    // The status line and every header line of a reply (those of interim
    // 1xx answers, of a proxy's answers to CONNECT and of its challenges
    // included), line ends counted: a reply whose headers have not ended
    // within this many bytes fails with ProtocolFailure and its connection
    // is closed. Lines after a chunked body count apart, with the same
    // bound.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    // `body`: what a POST sends (empty for a GET). `hostAddresses`: names
    // given addresses without asking the resolver, as "name:port:address"
    // (the manager's, for tests). The reply starts from the event loop, so
    // its user can connect to it and set its read buffer size first.
    BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                     const QByteArray &body, const std::shared_ptr<CurlMulti> &multi,
                     const QStringList &hostAddresses, QNetworkAccessManager *manager);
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
        Starting, // not yet handed to curl
        Running,  // in curl's hands
        Done,     // ended, failed or aborted: nothing runs any more
    };

    // curl's callbacks: they only collect.
    static size_t onHeader(char *data, size_t size, size_t count, void *reply);
    static size_t onBody(char *data, size_t size, size_t count, void *reply);
    static int onConnection(void *reply, char *peer, char *local, int peerPort, int localPort);
    static int onProgress(void *reply, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                          curl_off_t upNow);
    void requestGoesOut();
    bool headHeld() const;
    bool takeHeaderLine(const char *data, qint64 size);
    bool headEnded();
    void addHeader(const QByteArray &name, const QByteArray &value);
    bool checkLength(const QByteArray &value);
    bool takeTransferCoding(const QByteArray &value);
    // Forgets the headers of a head that is not the reply's (or not yet).
    void clearHeaders();
    void refuse(QNetworkReply::NetworkError code, const QString &text);

    // CurlTransfer
    void deliver() override;
    void transferDone(CURLcode result) override;

    void start();
    bool configure();
    void applyHead();
    void resume();
    bool bodyFull() const;
    qint64 bodyWaiting() const { return m_body.size() - m_bodyRead; }
    QNetworkReply::NetworkError errorOf(CURLcode result, QString *text) const;
    void complete();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void finish();
    void tearDown();
    void restartTransferTimer();

    const QByteArray m_outgoing;
    const QStringList m_hostAddresses;
    std::shared_ptr<CurlMulti> m_multi;
    CURL *m_easy = nullptr;
    curl_slist *m_requestHeaders = nullptr;
    curl_slist *m_resolve = nullptr;
    quint64 m_lookup = 0; // the ticket of the name's lookup it waits for (HostLookups), 0 none
    char m_curlError[CURL_ERROR_SIZE] = {};
    QBasicTimer m_transferTimer; // the request's transfer time-out
    int m_transferTimeoutMs = 0;
    Stage m_stage = Stage::Starting;
    bool m_usesProxy = false;
    bool m_freshConnection = false;  // stopped before sending, to go again on a new connection
    long m_connectErrno = 0;         // the system error noted before this transfer's connection was ready
    bool m_proxyCredentials = false; // an HTTP proxy with a user name

    // Collected by the callbacks, told of by deliver().
    bool m_progressed = false;
    bool m_paused = false;
    bool m_resumeQueued = false;
    QNetworkReply::NetworkError m_refusal = QNetworkReply::NoError; // why a callback stopped the transfer
    QString m_refusalText;

    // The head being read: an interim answer's is dropped at its end; what
    // came before the request went out was the proxy's answer to CONNECT.
    bool m_requestSent = false;
    bool m_ending = false; // curl has ended the transfer
    qint64 m_headBytes = 0;
    qint64 m_trailerBytes = 0;
    bool m_expectStatusLine = true;
    bool m_headComplete = false;
    bool m_headTold = false;
    int m_status = 0;
    QString m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;  // in order, repeats joined
    QHash<QByteArray, int> m_headerIndex;           // lower-case name -> m_headers index
    int m_lastHeader = -1;                           // the m_headers index the last line went into
    qint64 m_length = -1;                            // Content-Length, -1 none
    bool m_chunked = false;

    QByteArray m_body; // the body received and not yet read from m_bodyRead on
    qint64 m_bodyRead = 0;
    qint64 m_received = 0; // body bytes so far
    qint64 m_receivedTold = 0;
    qint64 m_uploaded = 0;
    qint64 m_uploadedTold = 0;
    QNetworkReply::NetworkError m_httpError = QNetworkReply::NoError;
};
