// The web client's HTTP exchanges on their own: what a reply makes of the
// answers a server may give (status, body, error code, as the access
// manager's own replies give them; framing that cannot be trusted is an
// error), the request as it goes out, the headers' bound and cost, the
// transfer time-out, failures to connect, a name whose first address never
// answers, connections kept and shared per server, proxies from the
// environment, and HTTPS with the server's name checked.
#include "BoundedHttpAccessManager.h"
#include "BoundedHttpReply.h"
#include "FakeHttpProxy.h"
#include "FakeHttpServer.h"
#include "PackedBody.h"
#include "ProcessMemory.h"
#include "TlsTestPeer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QDir>
#include <QEventLoop>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

Q_DECLARE_METATYPE(FakeHttpProxy::Authentication)

namespace {

constexpr int kWaitMs = 10000;

using tlstest::kAuthority;
using tlstest::kCompetitionCertificate;
using tlstest::kNamedKey;
using tlstest::kOtherNameCertificate;
using tlstest::kPeerCertificate;
using tlstest::kPeerKey;
using tlstest::kStrangerCertificate;

// The name the rows give to loopback addresses.
const QString kName = QStringLiteral("competition.test");

// An HTTPS server on 127.0.0.1 that answers every request with a fixed
// 200 and closes; with `encrypted` false it writes that answer in clear
// as soon as a client connects. It presents the certificate for
// 127.0.0.1, or the one it is given. Told to, it keeps the connection open
// for further requests.
class HttpsPeer : public QTcpServer
{
public:
    static constexpr const char *kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nencrypted";

    explicit HttpsPeer(bool encrypted, const QByteArray &certificate = kPeerCertificate,
                       const QByteArray &key = kPeerKey, const QByteArray &answer = kAnswer, bool keepOpen = false)
        : m_encrypted(encrypted)
        , m_certificate(certificate)
        , m_key(key)
        , m_answer(answer)
        , m_keepOpen(keepOpen)
    {
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/doc.json").arg(serverPort()); }
    QString namedUrl() const { return QStringLiteral("https://%1:%2/doc.json").arg(kName).arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        if (!m_encrypted) {
            socket->write(m_answer);
            socket->disconnectFromHost();
            return;
        }
        socket->setLocalCertificate(QSslCertificate(m_certificate));
        socket->setPrivateKey(QSslKey(m_key, QSsl::Ec));
        QPointer<QSslSocket> alive(socket);
        connect(socket, &QSslSocket::readyRead, this, [this, alive] {
            if (alive && alive->readAll().contains("\r\n\r\n")) {
                alive->write(m_answer);
                if (!m_keepOpen)
                    alive->disconnectFromHost();
            }
        });
        socket->startServerEncryption();
    }

private:
    bool m_encrypted;
    QByteArray m_certificate;
    QByteArray m_key;
    QByteArray m_answer;
    bool m_keepOpen;
};

// A listening socket on [::1] whose queue of connections not yet accepted
// is full: the kernel drops every further connection attempt without an
// answer, as where a host's IPv6 route is broken.
class UnansweringIpv6Port
{
public:
    ~UnansweringIpv6Port()
    {
        for (int fd : {m_filler, m_listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // False where [::1] cannot be had or the port is taken there.
    bool open(quint16 port)
    {
        const sockaddr_in6 address = loopback(port);
        m_listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0)
            return false;
        // With a backlog of 0 one connection fills the queue.
        m_filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_filler >= 0 && ::connect(m_filler, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    // Whether a further connection attempt stays unanswered for `ms`.
    static bool unanswered(quint16 port, int ms)
    {
        const sockaddr_in6 address = loopback(port);
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        pollfd p{fd, POLLOUT, 0};
        const bool silent = ::poll(&p, 1, ms) == 0;
        ::close(fd);
        return silent;
    }

private:
    static sockaddr_in6 loopback(quint16 port)
    {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        return address;
    }

    int m_listener = -1;
    int m_filler = -1;
};

// The descriptors of this process connected to 127.0.0.1:port.
QList<int> socketsTo(quint16 port)
{
    QList<int> found;
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port && peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK))
            found << fd;
    }
    return found;
}

// CPU time this thread has used, in microseconds.
qint64 threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A 200 answer whose head is padded to about `bytes` with distinct short
// headers ("0:1", "1:1", ... "zz:1"), with a body of 2 bytes.
QByteArray headOfManyHeaders(int bytes)
{
    QByteArray head = "HTTP/1.1 200 OK\nContent-Length: 2\n";
    for (int i = 0; head.size() < bytes - 8; ++i)
        head += QByteArray::number(i, 36) + ":1\n";
    return head + "\nok";
}

const char *const kProxyVariables[] = {"http_proxy", "https_proxy", "no_proxy", "all_proxy",
                                       "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"};

// The head of an answer padded with a header line to `bytes` in all,
// blank line included, announcing a body of 2 bytes.
QByteArray headOfSize(qint64 bytes)
{
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Padding: ";
    return start + QByteArray(int(bytes - start.size() - 4), 'p') + "\r\n\r\n";
}

// A server that keeps its connections and answers each GET by its path
// from a table; after the answer to a path with stray bytes, it sends
// those bytes a little later, in a segment of their own, as a server with
// a wrong Content-Length or a bug does.
class StrayBytesPeer : public QTcpServer
{
public:
    void setAnswer(const QByteArray &path, const QByteArray &raw, const QByteArray &stray = QByteArray())
    {
        m_answers[path] = {raw, stray};
    }
    QString url(const QByteArray &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()) + QString::fromLatin1(path);
    }
    int accepted() const { return m_accepted; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        ++m_accepted;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (int end; (end = buffer->indexOf("\r\n\r\n")) >= 0; buffer->remove(0, end + 4)) {
                const QByteArray path = buffer->left(end).split(' ').value(1);
                const auto answer = m_answers.value(path);
                socket->write(answer.first);
                socket->flush();
                if (!answer.second.isEmpty()) {
                    const QPointer<QTcpSocket> alive(socket);
                    QTimer::singleShot(50, this, [alive, stray = answer.second] {
                        if (alive)
                            alive->write(stray);
                    });
                }
            }
        });
    }

private:
    QHash<QByteArray, QPair<QByteArray, QByteArray>> m_answers;
    int m_accepted = 0;
};

// Bytes waiting to be read on this process's socket to 127.0.0.1:port, or
// -1 where there is no such socket.
int bytesWaitingFrom(quint16 port)
{
    const QList<int> sockets = socketsTo(port);
    int waiting = -1;
    if (sockets.size() == 1 && ::ioctl(sockets.at(0), FIONREAD, &waiting) != 0)
        waiting = -1;
    return waiting;
}

} // namespace

class TestWebHttpExchange : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<BoundedHttpAccessManager> manager;

    // Waits for the reply's end as the manager reports it.
    bool finished(QNetworkReply *reply);

    // A GET of `url` with a transfer time-out of `timeoutMs`, waited for.
    QNetworkReply *fetch(const QString &url, int timeoutMs = kWaitMs);
    // The thread's CPU time, in microseconds, of a GET answered with
    // headOfManyHeaders(bytes): the least of five.
    qint64 cpuOfHead(int bytes);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The answer as the reply gives it: error code, HTTP status, body.
    void answers_data();
    void answers();
    // Method, target, body and headers as the server receives them; the
    // connection kept for the next request.
    void requestAsSent();
    // Many requests to one server: at most six connections at once, the
    // rest queued, every one answered; meanwhile a request to another
    // server is not held up.
    void connectionsPerServer();
    // Thousands of distinct headers cost in proportion to their bytes.
    void headerCostGrowsWithItsBytes();
    // A name whose first address (IPv6) never answers: the next (IPv4) is
    // tried soon and answers.
    void nameWithAnUnansweringFirstAddress();
    // http_proxy, https_proxy, no_proxy as the access manager uses them.
    void proxies_data();
    void proxies();
    // Through one proxy too, each server has six connections and a queue
    // of its own: one that holds its requests holds up no other.
    void connectionsPerServerThroughAProxy();
    // A proxy that asks for credentials gets them only then, in the scheme
    // it offers; its challenge is never taken for the reply's head.
    void proxyAuthentication_data();
    void proxyAuthentication();
    // The proxy's answer to CONNECT is not the server's head, and counts in
    // the bound of the reply's heads.
    void tunnelHeads_data();
    void tunnelHeads();
    // No byte for the transfer time-out: aborted as canceled, closed.
    void transferTimeout();
    // Nobody listens; a name that does not resolve.
    void connectionFailures_data();
    void connectionFailures();
    // A trusted certificate, an untrusted one, a server not speaking TLS.
    void https_data();
    void https();
    // The server's name checked against its certificate.
    void httpsNames_data();
    void httpsNames();

    // A header line folded onto the next continues the line before it.
    void foldedHeaderLines();
    // Bytes a server sends after an answer of announced length, while its
    // connection waits in the pool, are never read as the next answer.
    void strayBytesOnAPooledConnection_data();
    void strayBytesOnAPooledConnection();
    // A transfer coding other than chunks is refused before any body is
    // unpacked: six packed bombs held unread cost no memory.
    void packedTransferCodingIsRefused();
    // A bad chunk after a first address that refused is a framing error,
    // not a broken connection.
    void badChunkAfterARefusedAddress();
    // A reply whose user reads slowly holds at most its read buffer size
    // (and one write of curl's), goes on once read, and ends whole.
    void readBufferBoundsTheBody();
    // A body that keeps coming, byte by byte, outlives a transfer time-out
    // shorter than the whole body.
    void transferTimeoutRestartsOnProgress();
    // A reply paused at its read buffer, read and then deleted, leaves
    // nothing behind that the transfers still running would touch.
    void pausedReplyReadThenDeleted();
    // The manager deleted from a reply's slot, with its transfers' delivery
    // still under way.
    void managerDeletedFromAReplySlot();
};

bool TestWebHttpExchange::finished(QNetworkReply *reply)
{
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs);
}

QNetworkReply *TestWebHttpExchange::fetch(const QString &url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager->get(request);
    return finished(reply) ? reply : nullptr;
}

qint64 TestWebHttpExchange::cpuOfHead(int bytes)
{
    server->setRawAnswer("/many.json", headOfManyHeaders(bytes));
    qint64 least = -1;
    for (int i = 0; i < 5; ++i) {
        const qint64 before = threadCpuMicroseconds();
        QNetworkReply *reply = fetch(server->baseUrl() + "/many.json");
        const qint64 used = threadCpuMicroseconds() - before;
        if (reply == nullptr || reply->error() != QNetworkReply::NoError || reply->readAll() != "ok")
            return -1;
        least = least < 0 ? used : qMin(least, used);
    }
    return least;
}

void TestWebHttpExchange::initTestCase()
{
    // Only the proxies the rows set count.
    for (const char *variable : kProxyVariables)
        qunsetenv(variable);
}

void TestWebHttpExchange::init()
{
    qRegisterMetaType<QNetworkReply *>();
    server.reset(new FakeHttpServer);
    QVERIFY(server->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    manager.reset(new BoundedHttpAccessManager);
}

void TestWebHttpExchange::cleanup()
{
    manager.reset();
    server.reset();
    for (const char *variable : kProxyVariables)
        qunsetenv(variable);
}

void TestWebHttpExchange::answers_data()
{
    QTest::addColumn<QByteArray>("raw"); // written as it stands, then the server closes
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status"); // 0: no head read
    QTest::addColumn<QByteArray>("body");
    using E = QNetworkReply::NetworkError;
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << E::NoError << 200
                            << QByteArray("hello");
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop")
                         << E::ContentNotFoundError << 404 << QByteArray("nop");
    QTest::newRow("400") << QByteArray("HTTP/1.1 400 Bad\r\nContent-Length: 0\r\n\r\n")
                         << E::ProtocolInvalidOperationError << 400 << QByteArray();
    QTest::newRow("401") << QByteArray("HTTP/1.1 401 Who\r\nContent-Length: 0\r\n\r\n")
                         << E::AuthenticationRequiredError << 401 << QByteArray();
    QTest::newRow("403") << QByteArray("HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n") << E::ContentAccessDenied
                         << 403 << QByteArray();
    QTest::newRow("422") << QByteArray("HTTP/1.1 422 No\r\nContent-Length: 0\r\n\r\n") << E::UnknownContentError
                         << 422 << QByteArray();
    QTest::newRow("500") << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\noops")
                         << E::InternalServerError << 500 << QByteArray("oops");
    QTest::newRow("502") << QByteArray("HTTP/1.1 502 Gate\r\nContent-Length: 0\r\n\r\n") << E::UnknownServerError
                         << 502 << QByteArray();
    QTest::newRow("503") << QByteArray("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n")
                         << E::ServiceUnavailableError << 503 << QByteArray();
    QTest::newRow("redirect not followed")
        << QByteArray("HTTP/1.1 301 Moved\r\nLocation: /y\r\nContent-Length: 0\r\n\r\n") << E::NoError << 301
        << QByteArray();
    QTest::newRow("100 Continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << E::NoError
        << 200 << QByteArray("ok");
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << E::NoError << 204 << QByteArray();
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n")
                             << E::NoError << 200 << QByteArray("abcde");
    QTest::newRow("chunked, cut short") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n")
                                        << E::RemoteHostClosedError << 200 << QByteArray("abc");
    QTest::newRow("ended by close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nuntil close") << E::NoError << 200
                                    << QByteArray("until close");
    QTest::newRow("interim answers first")
        << QByteArray("HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal")
        << E::NoError << 200 << QByteArray("final");
    QTest::newRow("length repeated alike") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3"
                                                         "\r\n\r\nabc")
                                           << E::NoError << 200 << QByteArray("abc");
    // Framing that cannot be trusted: an error, never a cut body that
    // reads as whole.
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc")
                                         << E::ProtocolFailure << 0 << QByteArray();
    QTest::newRow("lengths that differ") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5"
                                                       "\r\n\r\nabcde")
                                         << E::ProtocolFailure << 0 << QByteArray();
    QTest::newRow("length list that differs") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3, 5\r\n\r\nabcde")
                                              << E::ProtocolFailure << 0 << QByteArray();
    QTest::newRow("length beyond 64 bits")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc") << E::ProtocolFailure
        << 0 << QByteArray();
    QTest::newRow("length and chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
        << E::ProtocolFailure << 0 << QByteArray();
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("chunk size beyond 64 bits")
        << chunked + "2\r\nab\r\n10000000000000003\r\nabc\r\n0\r\n\r\n" << E::ProtocolFailure << 200 << QByteArray("ab");
    QTest::newRow("chunk size of 16 digits")
        << chunked + "2\r\nab\r\nFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n" << E::ProtocolFailure << 200 << QByteArray("ab");
    QTest::newRow("negative chunk size") << chunked + "2\r\nab\r\n-3\r\nabc\r\n0\r\n\r\n" << E::ProtocolFailure << 200
                                         << QByteArray("ab");
    QTest::newRow("chunk longer than its size")
        << chunked + "2\r\nab\r\n3\r\nabcdef\r\n0\r\n\r\n" << E::ProtocolFailure << 200 << QByteArray("ababc");
    QTest::newRow("length cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc")
                                      << E::RemoteHostClosedError << 200 << QByteArray("abc");
    QTest::newRow("bare line feeds") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 2\n\nok") << E::NoError << 200
                                     << QByteArray("ok");
    QTest::newRow("closed at once") << QByteArray() << E::RemoteHostClosedError << 0 << QByteArray();
    QTest::newRow("closed in the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << E::RemoteHostClosedError
                                           << 0 << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("garbage\r\n\r\n") << E::RemoteHostClosedError << 0 << QByteArray();
    const qint64 bound = BoundedHttpReply::kMaxHeadBytes;
    QTest::newRow("headers of the bound") << headOfSize(bound) + "ok" << E::NoError << 200 << QByteArray("ok");
    QTest::newRow("headers a byte over the bound")
        << headOfSize(bound + 1) + "ok" << E::ProtocolFailure << 0 << QByteArray();
    QTest::newRow("interim heads beyond the bound")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"
        << E::ProtocolFailure << 0 << QByteArray();
    // Trailer lines of 1 KiB: 60 of them are within the bound, 70 beyond.
    const QByteArray trailerLine = "X-Trailer: " + QByteArray(1024 - 13, 't') + "\r\n";
    QTest::newRow("trailer beyond the bound")
        << chunked + "2\r\nok\r\n0\r\n" + trailerLine.repeated(70) + "\r\n" << E::ProtocolFailure << 200
        << QByteArray("ok");
    QTest::newRow("trailer within the bound")
        << chunked + "2\r\nok\r\n0\r\n" + trailerLine.repeated(60) + "\r\n" << E::NoError << 200 << QByteArray("ok");
    // Only chunks as transfer coding: curl would unpack any other into
    // memory that no read buffer bounds. Content codings pass untouched.
    QTest::newRow("gzip transfer coding")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << E::ProtocolFailure << 0
        << QByteArray();
    QTest::newRow("gzip transfer coding alone")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nabc") << E::ProtocolFailure << 0
        << QByteArray();
    QTest::newRow("chunked in capitals")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n") << E::NoError
        << 200 << QByteArray("ok");
    QTest::newRow("gzip content coding passed through")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x08")
        << E::NoError << 200 << QByteArray("\x1f\x8b\x08\x08");
    QTest::newRow("chunk size line never ending")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1") +
               QByteArray(4096, '0')
        << E::ProtocolFailure << 200 << QByteArray();
}

void TestWebHttpExchange::answers()
{
    QFETCH(QByteArray, raw);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server->setRawAnswer("/doc.json", raw);
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(server->baseUrl() + "/doc.json")));
    QSignalSpy errors(reply, &QNetworkReply::errorOccurred);
    QVERIFY(finished(reply));
    QVERIFY2(reply->error() == error, qPrintable(reply->errorString()));
    QCOMPARE(errors.count(), error == QNetworkReply::NoError ? 0 : 1);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QVERIFY(reply->isOpen());
    QCOMPARE(reply->readAll(), body);
}

void TestWebHttpExchange::requestAsSent()
{
    const QByteArray body = R"({"a":1})";
    QNetworkRequest post(QUrl(server->baseUrl() + "/game_hp.json"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    post.setRawHeader("Accept-Encoding", "identity");
    QVERIFY(finished(manager->post(post, body)));
    QUrl withQuery(server->baseUrl() + "/api/games/schedule.json");
    withQuery.setQuery(QStringLiteral("token=a%2Bb%26c"));
    QVERIFY(finished(manager->get(QNetworkRequest(withQuery))));

    QCOMPARE(server->requests().size(), 2);
    const HttpRequestRecord p = server->requests().at(0);
    QCOMPARE(p.method, QByteArray("POST"));
    QCOMPARE(p.target, QByteArray("/game_hp.json"));
    QCOMPARE(p.body, body);
    QCOMPARE(p.headers.value("content-length"), QByteArray::number(body.size()));
    QCOMPARE(p.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(p.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(p.headers.value("host"), QUrl(server->baseUrl()).authority().toLatin1());
    QVERIFY(!p.headers.contains("connection"));
    QVERIFY(!p.headers.contains("expect"));
    QVERIFY(!p.headers.contains("accept"));
    QCOMPARE(p.headers.value("user-agent"), QByteArray("Mozilla/5.0"));
    QVERIFY(p.headers.contains("accept-language"));
    const HttpRequestRecord g = server->requests().at(1);
    QCOMPARE(g.method, QByteArray("GET"));
    QCOMPARE(g.target, QByteArray("/api/games/schedule.json?token=a%2Bb%26c"));
    QVERIFY(!g.headers.contains("content-length"));
    QVERIFY(!g.headers.contains("content-type"));
    // The second request went on the first one's connection, which stays;
    // a program started meanwhile would not get it.
    QCOMPARE(server->acceptedCount(), 1);
    QCOMPARE(server->connectionCount(), 1);
    const QList<int> kept = socketsTo(quint16(QUrl(server->baseUrl()).port()));
    QCOMPARE(kept.size(), 1);
    QVERIFY(::fcntl(kept.at(0), F_GETFD) & FD_CLOEXEC);
}

void TestWebHttpExchange::connectionsPerServer()
{
    constexpr int kRequests = 20;
    server->setHolding(true);
    FakeHttpServer other;
    QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    QList<QNetworkReply *> replies;
    for (int i = 0; i < kRequests; ++i)
        replies << manager->get(QNetworkRequest(QUrl(server->baseUrl() + "/game_hp.json")));
    // Six connections carry six requests; the others wait for them.
    QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 6, kWaitMs);
    QCOMPARE(server->connectionCount(), 6);
    // The held server holds up none but its own.
    QNetworkReply *elsewhere = fetch(other.baseUrl() + "/game_hp.json");
    QVERIFY(elsewhere != nullptr);
    QCOMPARE(elsewhere->error(), QNetworkReply::NoError);
    QCOMPARE(server->requests().size(), 6);
    for (QNetworkReply *reply : qAsConst(replies))
        QVERIFY(!reply->isFinished());

    server->releaseHeld();
    for (QNetworkReply *reply : qAsConst(replies)) {
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{\"status\":0}"));
    }
    QCOMPARE(server->requests().size(), kRequests);
    QCOMPARE(server->acceptedCount(), 6);
    QCOMPARE(server->peakConnectionCount(), 6);
}

void TestWebHttpExchange::headerCostGrowsWithItsBytes()
{
    // Sixteen times the bytes in sixteen times as many headers: set one by
    // one into a list that is searched each time, they would cost about 256
    // times as much; in proportion to their bytes, about 16 times, less with
    // what every request costs anyway (here: 7 to 8 times; 44 to 62 when
    // they were set one by one). Measured as the least CPU time of five,
    // so that other work on the machine does not count.
    const int small = 4 * 1024;
    const int large = int(BoundedHttpReply::kMaxHeadBytes) - 64;
    const qint64 smallCost = cpuOfHead(small);
    const qint64 largeCost = cpuOfHead(large);
    QVERIFY(smallCost > 0);
    QVERIFY(largeCost > 0);
    std::printf("CPU time of a head of %d bytes: %lld us; of %d bytes: %lld us (%.1f times)\n", small,
                static_cast<long long>(smallCost), large, static_cast<long long>(largeCost),
                double(largeCost) / double(smallCost));
    QVERIFY2(largeCost < 20 * smallCost, "the cost of the headers grows faster than their bytes");
}

void TestWebHttpExchange::nameWithAnUnansweringFirstAddress()
{
    const quint16 port = QUrl(server->baseUrl()).port();
    UnansweringIpv6Port ipv6;
    if (!ipv6.open(port))
        QSKIP("no [::1] with this port free here");
    QVERIFY2(UnansweringIpv6Port::unanswered(port, 300), "the IPv6 port answers");
    manager->setHostAddresses({QStringLiteral("%1:%2:[::1],127.0.0.1").arg(kName).arg(port)});
    // The live reports' transfer time-out: the IPv4 address must be reached
    // well within it.
    QNetworkReply *reply = fetch(QStringLiteral("http://%1:%2/game_hp.json").arg(kName).arg(port), 2000);
    QVERIFY(reply != nullptr);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(server->count("/game_hp.json"), 1);
    QCOMPARE(server->requests().at(0).headers.value("host"), QStringLiteral("%1:%2").arg(kName).arg(port).toLatin1());
}

void TestWebHttpExchange::proxies_data()
{
    QTest::addColumn<QString>("variables");  // "name=value;..." with PROXY for the proxy's address
    QTest::addColumn<bool>("tunnels");       // whether the proxy grants CONNECT
    QTest::addColumn<QString>("url");        // SERVER: the plain server's port; TLS: the https server's
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("proxySees"); // the request line the proxy gets; empty: none
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QByteArray>("body");
    using E = QNetworkReply::NetworkError;
    const QString plain = QStringLiteral("http://competition.test:SERVER/api/divisions.json");
    const QString secure = QStringLiteral("https://competition.test:TLS/doc.json");
    QTest::newRow("http through a proxy that refuses CONNECT")
        << "http_proxy=PROXY" << false << plain << false
        << QByteArray("GET http://competition.test:SERVER/api/divisions.json HTTP/1.1") << E::NoError
        << QByteArray(FakeHttpProxy::kProxyBody);
    QTest::newRow("a POST through a proxy")
        << "http_proxy=PROXY" << false << QStringLiteral("http://competition.test:SERVER/api/games/1/result.json")
        << true << QByteArray("POST http://competition.test:SERVER/api/games/1/result.json HTTP/1.1") << E::NoError
        << QByteArray(FakeHttpProxy::kProxyBody);
    QTest::newRow("https tunnelled") << "https_proxy=PROXY" << true << secure << false
                                     << QByteArray("CONNECT competition.test:TLS HTTP/1.1") << E::NoError
                                     << QByteArray("encrypted");
    QTest::newRow("https through http_proxy") << "http_proxy=PROXY" << true << secure << false
                                              << QByteArray("CONNECT competition.test:TLS HTTP/1.1") << E::NoError
                                              << QByteArray("encrypted");
    QTest::newRow("https, tunnel refused")
        << "https_proxy=PROXY" << false << secure << false << QByteArray("CONNECT competition.test:TLS HTTP/1.1")
        << E::ProxyConnectionRefusedError << QByteArray();
    QTest::newRow("http with only https_proxy") << "https_proxy=PROXY" << false << plain << false << QByteArray()
                                                << E::NoError << QByteArray("{\"status\":0}");
    QTest::newRow("no_proxy") << "http_proxy=PROXY;https_proxy=PROXY;no_proxy=other.test,.test" << true << plain
                              << false << QByteArray() << E::NoError << QByteArray("{\"status\":0}");
    QTest::newRow("127.0.0.1") << "http_proxy=PROXY" << false << QStringLiteral("http://127.0.0.1:SERVER/x.json")
                               << false << QByteArray() << E::NoError << QByteArray("{\"status\":0}");
    QTest::newRow("localhost") << "http_proxy=PROXY" << false << QStringLiteral("http://localhost:SERVER/x.json")
                               << false << QByteArray() << E::NoError << QByteArray("{\"status\":0}");
}

void TestWebHttpExchange::proxies()
{
    QFETCH(QString, variables);
    QFETCH(bool, tunnels);
    QFETCH(QString, url);
    QFETCH(bool, post);
    QFETCH(QByteArray, proxySees);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QByteArray, body);
    if (url.startsWith(QLatin1String("https")) && !QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    FakeHttpProxy proxy;
    QVERIFY(proxy.listen());
    proxy.setTunnels(tunnels);
    HttpsPeer tls(true, kCompetitionCertificate, kNamedKey);
    QVERIFY(tls.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QString serverPort = QString::number(QUrl(server->baseUrl()).port());
    const QString tlsPort = QString::number(tls.serverPort());
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("SERVER"), serverPort)
            .replace(QLatin1String("TLS"), tlsPort)
            .replace(QLatin1String("PROXY"), proxy.url());
    };
    for (const QString &assignment : variables.split(QLatin1Char(';'))) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        qputenv(assignment.left(equals).toLatin1().constData(), fill(assignment.mid(equals + 1)).toLatin1());
    }
    // The name leads to the servers here; through a proxy, the proxy
    // alone looks it up.
    manager->setHostAddresses({kName + ':' + serverPort + ":127.0.0.1", kName + ':' + tlsPort + ":127.0.0.1",
                               QStringLiteral("localhost:%1:127.0.0.1").arg(serverPort)});

    QNetworkRequest request{QUrl(fill(url))};
    QSslConfiguration tlsConfiguration = request.sslConfiguration();
    tlsConfiguration.setCaCertificates({QSslCertificate(kAuthority)});
    request.setSslConfiguration(tlsConfiguration);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = post ? manager->post(request, QByteArray("{\"a\":1}")) : manager->get(request);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), error);
    QCOMPARE(reply->readAll(), body);
    if (proxySees.isEmpty()) {
        QVERIFY2(proxy.requestLines().isEmpty(), proxy.requestLines().value(0).constData());
    } else {
        QCOMPARE(proxy.requestLines().value(0), fill(QString::fromLatin1(proxySees)).toLatin1());
        if (post)
            QCOMPARE(proxy.bodies().value(0), QByteArray("{\"a\":1}"));
    }
}

void TestWebHttpExchange::connectionsPerServerThroughAProxy()
{
    constexpr int kRequests = 8;
    FakeHttpProxy proxy;
    QVERIFY(proxy.listen());
    proxy.setHeldHost("competition.test");
    qputenv("http_proxy", proxy.url().toLatin1());
    QList<QNetworkReply *> replies;
    for (int i = 0; i < kRequests; ++i)
        replies << manager->get(QNetworkRequest(QUrl(QStringLiteral("http://competition.test:4000/game_hp.json"))));
    // Six connections carry six requests to the held server; the others wait.
    QTRY_COMPARE_WITH_TIMEOUT(proxy.heldCount(), 6, kWaitMs);
    // Another server through the same proxy is not held up.
    QNetworkReply *elsewhere = fetch(QStringLiteral("http://live.test:4000/live.json"));
    QVERIFY2(elsewhere != nullptr, "a request to another server waits for the held one's");
    QCOMPARE(elsewhere->error(), QNetworkReply::NoError);
    QCOMPARE(elsewhere->readAll(), QByteArray(FakeHttpProxy::kProxyBody));
    QCOMPARE(proxy.heldCount(), 6);
    for (QNetworkReply *reply : qAsConst(replies))
        QVERIFY(!reply->isFinished());

    proxy.releaseHeld();
    for (QNetworkReply *reply : qAsConst(replies)) {
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray(FakeHttpProxy::kProxyBody));
    }
    QCOMPARE(proxy.requestLines().size(), kRequests + 1);
}

void TestWebHttpExchange::proxyAuthentication_data()
{
    QTest::addColumn<FakeHttpProxy::Authentication>("scheme"); // what the proxy asks for
    QTest::addColumn<bool>("closes");                          // the proxy closes after each challenge
    QTest::addColumn<QString>("password");                     // in the proxy's address
    QTest::addColumn<QString>("url");                          // TLS: the https server's port
    QTest::addColumn<bool>("post");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status"); // the only head told; 0: none
    QTest::addColumn<QByteArray>("body");
    using A = FakeHttpProxy::Authentication;
    using E = QNetworkReply::NetworkError;
    const QString plain = QStringLiteral("http://competition.test:4000/api/games/1/result.json");
    const QString secure = QStringLiteral("https://competition.test:TLS/doc.json");
    const QByteArray proxied = FakeHttpProxy::kProxyBody;
    const QByteArray encrypted = "encrypted";
    QTest::newRow("Digest, GET") << A::Digest << false << "secret" << plain << false << E::NoError << 200 << proxied;
    QTest::newRow("Digest, POST") << A::Digest << false << "secret" << plain << true << E::NoError << 200 << proxied;
    QTest::newRow("Digest, https tunnel") << A::Digest << false << "secret" << secure << false << E::NoError << 200
                                          << encrypted;
    // The challenge's head is read before curl answers it on a new
    // connection: it must not be told meanwhile.
    QTest::newRow("Digest, GET, closed after the challenge")
        << A::Digest << true << "secret" << plain << false << E::NoError << 200 << proxied;
    QTest::newRow("Digest, https tunnel, closed after the challenge")
        << A::Digest << true << "secret" << secure << false << E::NoError << 200 << encrypted;
    QTest::newRow("Basic, GET") << A::Basic << false << "secret" << plain << false << E::NoError << 200 << proxied;
    QTest::newRow("Basic, https tunnel") << A::Basic << false << "secret" << secure << false << E::NoError << 200
                                         << encrypted;
    QTest::newRow("Digest, wrong password") << A::Digest << false << "wrong" << plain << false
                                            << E::ProxyAuthenticationRequiredError << 407
                                            << QByteArray("proxy credentials needed");
    QTest::newRow("Digest, wrong password, https tunnel") << A::Digest << false << "wrong" << secure << false
                                                          << E::ProxyAuthenticationRequiredError << 0 << QByteArray();
}

void TestWebHttpExchange::proxyAuthentication()
{
    QFETCH(FakeHttpProxy::Authentication, scheme);
    QFETCH(bool, closes);
    QFETCH(QString, password);
    QFETCH(QString, url);
    QFETCH(bool, post);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const bool secure = url.startsWith(QLatin1String("https"));
    if (secure && !QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    FakeHttpProxy proxy;
    QVERIFY(proxy.listen());
    proxy.setTunnels(true);
    proxy.setAuthentication(scheme, "referee", "secret", closes);
    HttpsPeer tls(true, kCompetitionCertificate, kNamedKey);
    QVERIFY(tls.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    url.replace(QLatin1String("TLS"), QString::number(tls.serverPort()));
    QUrl address(proxy.url());
    address.setUserName(QStringLiteral("referee"));
    address.setPassword(password);
    qputenv("http_proxy", address.toEncoded());
    qputenv("https_proxy", address.toEncoded());

    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tlsConfiguration = request.sslConfiguration();
    tlsConfiguration.setCaCertificates({QSslCertificate(kAuthority)});
    request.setSslConfiguration(tlsConfiguration);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = post ? manager->post(request, QByteArray("{\"a\":1}")) : manager->get(request);
    QList<int> told; // the status of every head told
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [&told, reply] { told << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); });
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), error);
    QCOMPARE(told, status == 0 ? QList<int>() : QList<int>{status});
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    QCOMPARE(reply->readAll(), body);

    // Nothing unasked: the first request carries no credentials; then only
    // the scheme the proxy offered.
    const QList<QByteArray> credentials = proxy.authorizations();
    QVERIFY(credentials.size() >= 2);
    QVERIFY2(credentials.first().isEmpty(), credentials.first().constData());
    const QByteArray offered = scheme == FakeHttpProxy::Authentication::Digest ? "Digest " : "Basic ";
    for (int i = 1; i < credentials.size(); ++i)
        QVERIFY2(credentials.at(i).startsWith(offered), credentials.at(i).constData());
    const QByteArray line = proxy.requestLines().constLast();
    QVERIFY2(line.startsWith(secure ? "CONNECT competition.test:" : post ? "POST http://" : "GET http://"),
             line.constData());
    if (post)
        QCOMPARE(proxy.bodies().constLast(), QByteArray("{\"a\":1}"));
}

void TestWebHttpExchange::tunnelHeads_data()
{
    QTest::addColumn<qint64>("connectHead"); // the bytes of the proxy's answer to CONNECT; 0: no padding
    QTest::addColumn<qint64>("serverHead");  // the bytes of the server's head (a 404); 0: no padding
    QTest::addColumn<int>("requests");       // one after the other, on a connection kept
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    using E = QNetworkReply::NetworkError;
    const qint64 bound = BoundedHttpReply::kMaxHeadBytes;
    QTest::newRow("the server's 404") << qint64(0) << qint64(0) << 1 << E::ContentNotFoundError << 404
                                      << QByteArray("not found");
    QTest::newRow("the server's 404, tunnel kept")
        << qint64(0) << qint64(0) << 2 << E::ContentNotFoundError << 404 << QByteArray("not found");
    QTest::newRow("CONNECT head a byte over the bound")
        << bound + 1 << qint64(0) << 1 << E::ProtocolFailure << 0 << QByteArray();
    QTest::newRow("CONNECT head and the server's over the bound together")
        << bound / 2 << bound / 2 + 1 << 1 << E::ProtocolFailure << 0 << QByteArray();
}

void TestWebHttpExchange::tunnelHeads()
{
    QFETCH(qint64, connectHead);
    QFETCH(qint64, serverHead);
    QFETCH(int, requests);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    FakeHttpProxy proxy;
    QVERIFY(proxy.listen());
    proxy.setTunnels(true);
    proxy.setConnectHeadBytes(connectHead);
    QByteArray answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n";
    if (serverHead > 0)
        answer += "X-Padding: " + QByteArray(int(serverHead - answer.size() - 15), 'p') + "\r\n";
    answer += "\r\nnot found";
    HttpsPeer tls(true, kCompetitionCertificate, kNamedKey, answer, true);
    QVERIFY(tls.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    qputenv("https_proxy", proxy.url().toLatin1());
    QNetworkRequest request{QUrl(QStringLiteral("https://competition.test:%1/doc.json").arg(tls.serverPort()))};
    QSslConfiguration tlsConfiguration = request.sslConfiguration();
    tlsConfiguration.setCaCertificates({QSslCertificate(kAuthority)});
    request.setSslConfiguration(tlsConfiguration);
    for (int i = 0; i < requests; ++i) {
        QNetworkReply *reply = manager->get(request);
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), error);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->readAll(), body);
    }
    // One tunnel carried them all.
    QCOMPARE(proxy.requestLines().size(), 1);
    // A head over the bound: the connection is closed.
    if (error == QNetworkReply::ProtocolFailure)
        QTRY_COMPARE_WITH_TIMEOUT(proxy.openClients(), 0, kWaitMs);
}

void TestWebHttpExchange::transferTimeout()
{
    server->setSilent(true);
    QNetworkRequest request(QUrl(server->baseUrl() + "/doc.json"));
    request.setTransferTimeout(200);
    QNetworkReply *reply = manager->get(request);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    QVERIFY(!reply->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, kWaitMs);
}

void TestWebHttpExchange::connectionFailures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("refused") << QString() << QNetworkReply::ConnectionRefusedError;
    QTest::newRow("unknown host") << QStringLiteral("http://no-such-host.invalid:4000/doc.json")
                                  << QNetworkReply::HostNotFoundError;
}

void TestWebHttpExchange::connectionFailures()
{
    QFETCH(QString, url);
    QFETCH(QNetworkReply::NetworkError, error);
    if (url.isEmpty()) {
        url = server->baseUrl() + "/doc.json";
        server.reset(); // nobody listens there any more
    }
    QNetworkReply *reply = manager->get(QNetworkRequest{QUrl(url)});
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), error);
}

void TestWebHttpExchange::https_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("trusted") << true << true << QNetworkReply::NoError;
    QTest::newRow("untrusted") << true << false << QNetworkReply::SslHandshakeFailedError;
    QTest::newRow("not TLS") << false << true << QNetworkReply::SslHandshakeFailedError;
}

void TestWebHttpExchange::https()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, trusted);
    QFETCH(QNetworkReply::NetworkError, error);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    HttpsPeer peer(encrypted);
    QVERIFY(peer.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QNetworkRequest request{QUrl(peer.url())};
    if (trusted) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates({QSslCertificate(kPeerCertificate)});
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = manager->get(request);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), error);
    if (error == QNetworkReply::NoError)
        QCOMPARE(reply->readAll(), QByteArray("encrypted"));
}

void TestWebHttpExchange::httpsNames_data()
{
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::newRow("the name requested") << QByteArray(kCompetitionCertificate) << QNetworkReply::NoError;
    QTest::newRow("another name") << QByteArray(kOtherNameCertificate) << QNetworkReply::SslHandshakeFailedError;
    QTest::newRow("the name, an authority not trusted")
        << QByteArray(kStrangerCertificate) << QNetworkReply::SslHandshakeFailedError;
}

void TestWebHttpExchange::httpsNames()
{
    QFETCH(QByteArray, certificate);
    QFETCH(QNetworkReply::NetworkError, error);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    HttpsPeer peer(true, certificate, kNamedKey);
    QVERIFY(peer.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    manager->setHostAddresses({QStringLiteral("%1:%2:127.0.0.1").arg(kName).arg(peer.serverPort())});
    QNetworkRequest request{QUrl(peer.namedUrl())};
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates({QSslCertificate(kAuthority)});
    request.setSslConfiguration(tls);
    QNetworkReply *reply = manager->get(request);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), error);
    QCOMPARE(reply->readAll(), error == QNetworkReply::NoError ? QByteArray("encrypted") : QByteArray());
}

void TestWebHttpExchange::foldedHeaderLines()
{
    server->setRawAnswer("/doc.json", "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nA: 3\r\n cont\r\n\tinued\r\n"
                                      "Content-Length: 2\r\n\r\nok");
    QNetworkReply *reply = fetch(server->baseUrl() + "/doc.json");
    QVERIFY(reply != nullptr);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->rawHeader("A"), QByteArray("1, 3 cont inued"));
    QCOMPARE(reply->rawHeader("B"), QByteArray("2"));
    QCOMPARE(reply->readAll(), QByteArray("ok"));
}

void TestWebHttpExchange::strayBytesOnAPooledConnection_data()
{
    QTest::addColumn<QByteArray>("first");    // the answer to the first request
    QTest::addColumn<QByteArray>("stray");    // what follows it later
    QTest::addColumn<QByteArray>("firstBody"); // as the first reply reads it
    const QByteArray good = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood";
    QTest::newRow("an answer nobody asked for") << good << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil")
                                                << QByteArray("good");
    // "h\u00e9llo" is five characters in six bytes.
    QTest::newRow("a length counted in characters")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\nh\xc3\xa9ll")
        << QByteArray("o") << QByteArray("h\xc3\xa9ll");
}

void TestWebHttpExchange::strayBytesOnAPooledConnection()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, stray);
    QFETCH(QByteArray, firstBody);
    StrayBytesPeer peer;
    QVERIFY(peer.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    peer.setAnswer("/a", first, stray);
    peer.setAnswer("/b", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood");
    QNetworkReply *a = fetch(peer.url("/a"));
    QVERIFY(a != nullptr);
    QCOMPARE(a->error(), QNetworkReply::NoError);
    QCOMPARE(a->readAll(), firstBody);
    // The stray bytes wait on the pooled connection.
    QVERIFY(QTest::qWaitFor([&] { return bytesWaitingFrom(peer.serverPort()) == stray.size(); }, kWaitMs));

    QNetworkReply *b = fetch(peer.url("/b"));
    QVERIFY(b != nullptr);
    QCOMPARE(b->error(), QNetworkReply::NoError);
    QCOMPARE(b->readAll(), QByteArray("good"));
    QCOMPARE(peer.accepted(), 2);
    // The connection with the stray bytes is gone; the new one is kept.
    QTRY_COMPARE_WITH_TIMEOUT(bytesWaitingFrom(peer.serverPort()), 0, kWaitMs);
}

void TestWebHttpExchange::packedTransferCodingIsRefused()
{
    // About 64 KB that unpack to 64 MiB, sent in one chunk.
    const QByteArray packed = gzipOfZeros(qint64(64) << 20);
    server->setRawAnswer("/bomb.json", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
                                           QByteArray::number(packed.size(), 16) + "\r\n" + packed + "\r\n0\r\n\r\n");
    const bool peakReset = resetPeakResident();
    const long peakBefore = residentKiB("VmHWM:");
    QList<QNetworkReply *> replies;
    for (int i = 0; i < 6; ++i) {
        QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(server->baseUrl() + "/bomb.json")));
        reply->setReadBufferSize(64 * 1024);
        replies << reply;
    }
    // Each ends, or stops with its read buffer full, unread.
    for (QNetworkReply *reply : qAsConst(replies))
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished() || reply->bytesAvailable() >= 64 * 1024; }, kWaitMs));
    const long grownKiB = residentKiB("VmHWM:") - peakBefore;
    qInfo("peak resident memory grew by %ld KiB%s", grownKiB, peakReset ? "" : " (peak not reset)");
    QVERIFY(peakBefore > 0);
    QVERIFY2(grownKiB < 16 * 1024, qPrintable(QString::number(grownKiB)));
    for (QNetworkReply *reply : qAsConst(replies)) {
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
        QCOMPARE(reply->bytesAvailable(), qint64(0));
    }
}

void TestWebHttpExchange::badChunkAfterARefusedAddress()
{
    server->setRawAnswer("/doc.json", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "2\r\nab\r\n10000000000000003\r\nabc\r\n0\r\n\r\n");
    const quint16 port = QUrl(server->baseUrl()).port();
    // Nobody listens on 127.0.0.3 at this port: the first address refuses.
    manager->setHostAddresses({QStringLiteral("%1:%2:127.0.0.3,127.0.0.1").arg(kName).arg(port)});
    QNetworkReply *reply = fetch(QStringLiteral("http://%1:%2/doc.json").arg(kName).arg(port));
    QVERIFY(reply != nullptr);
    QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
    QCOMPARE(reply->readAll(), QByteArray("ab"));
}

void TestWebHttpExchange::readBufferBoundsTheBody()
{
    // More than the kernel's buffers on both ends hold, so that the server
    // is held back while the reply is paused.
    QByteArray body(8 << 20, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char('a' + (i * 7 + i / 4093) % 26);
    server->setRawAnswer("/big.bin", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                         "\r\n\r\n" + body);
    constexpr qint64 kBound = 16 * 1024;
    constexpr qint64 kCurlWrite = 16 * 1024; // the most curl hands over at once
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(server->baseUrl() + "/big.bin")));
    reply->setReadBufferSize(kBound);
    qint64 most = 0;
    connect(reply, &QNetworkReply::readyRead, this, [&] { most = qMax(most, reply->bytesAvailable()); });
    // Unread, the body stops at the bound.
    QVERIFY(QTest::qWaitFor([&] { return reply->bytesAvailable() >= kBound; }, kWaitMs));
    QTest::qWait(300);
    most = qMax(most, reply->bytesAvailable());
    QVERIFY2(most <= kBound + kCurlWrite, qPrintable(QString::number(most)));
    QVERIFY(!reply->isFinished());
    // Read, it goes on to its end.
    QByteArray read;
    QVERIFY(QTest::qWaitFor(
        [&] {
            most = qMax(most, reply->bytesAvailable());
            read += reply->readAll();
            return reply->isFinished() && reply->bytesAvailable() == 0;
        },
        30000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY2(most <= kBound + kCurlWrite, qPrintable(QString::number(most)));
    QCOMPARE(read.size(), body.size());
    QVERIFY(read == body);
}

void TestWebHttpExchange::transferTimeoutRestartsOnProgress()
{
    // A byte every 100 ms for 2.5 s against a time-out of 1 s.
    const QByteArray body(25, 'x');
    server->setTrickleAnswer("/slow.json", body, 100);
    QNetworkReply *reply = fetch(server->baseUrl() + "/slow.json", 1000);
    QVERIFY(reply != nullptr);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), body);
}

void TestWebHttpExchange::pausedReplyReadThenDeleted()
{
    const QByteArray body(2 << 20, 'b');
    server->setRawAnswer("/big.bin", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                                         "\r\n\r\n" + body);
    for (int round = 0; round < 3; ++round) {
        QPointer<QNetworkReply> reply = manager->get(QNetworkRequest(QUrl(server->baseUrl() + "/big.bin")));
        reply->setReadBufferSize(16 * 1024);
        QVERIFY(QTest::qWaitFor([&] { return reply->bytesAvailable() >= 16 * 1024; }, kWaitMs));
        // Read and let go from a slot, as a user does: the transfer goes on
        // from the event loop, and the reply is gone before it has.
        QEventLoop loop;
        QTimer::singleShot(0, reply, [&] {
            QVERIFY(!reply->readAll().isEmpty());
            reply->deleteLater();
        });
        connect(reply, &QObject::destroyed, &loop, [&] { QTimer::singleShot(200, &loop, &QEventLoop::quit); });
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(reply.isNull());
        // The transfers still running are delivered to as ever.
        QNetworkReply *next = fetch(server->baseUrl() + "/doc.json");
        QVERIFY(next != nullptr);
        QCOMPARE(next->error(), QNetworkReply::NoError);
        next->deleteLater();
    }
}

void TestWebHttpExchange::managerDeletedFromAReplySlot()
{
    auto *own = new BoundedHttpAccessManager;
    QPointer<BoundedHttpAccessManager> alive(own);
    QNetworkReply *first = own->get(QNetworkRequest(QUrl(server->baseUrl() + "/a.json")));
    own->get(QNetworkRequest(QUrl(server->baseUrl() + "/b.json")));
    connect(first, &QNetworkReply::finished, this, [own] { delete own; });
    QVERIFY(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitMs));
    // The event loop goes on with nothing of the manager left to run.
    QTest::qWait(100);
    QNetworkReply *after = fetch(server->baseUrl() + "/doc.json");
    QVERIFY(after != nullptr);
    QCOMPARE(after->error(), QNetworkReply::NoError);
}

QTEST_GUILESS_MAIN(TestWebHttpExchange)
#include "test_web_http_exchange.moc"
