// The web client's HTTP exchanges on their own: what a reply makes of the
// answers a server may give (status, body, error code, as the access
// manager's own replies give them), the request as it goes out, the headers'
// bound, the transfer time-out, failures to connect, and HTTPS.
#include "BoundedHttpAccessManager.h"
#include "BoundedHttpReply.h"
#include "FakeHttpServer.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 10000;

// A certificate for 127.0.0.1 and its key, for the HTTPS peer only.
const char kPeerCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBTzCB9qADAgECAhQnfSMPf7RiVlhJ2tnXA0hpKPZB3zAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjIwMDAxMDEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABK79QRIfhJmh3G0tzivYjZtOROISovVzDvLqFB0As9ht08auC5e2rJM9
xsiDUeH+suWpPXMNSrm38ZM1yhsMKy+jJDAiMA8GA1UdEQQIMAaHBH8AAAEwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiAgO9ggJcbTwhFFAqBRv1Uu
S8XlzaUsS7G3XtcVVRza7gIhANw1l9pJAeTSWbnyhJ060xxkIIpeUOJmVvNyqxZ/
sdTa
-----END CERTIFICATE-----
)";
const char kPeerKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgKTiGIr91vC1WYpfs
wNIDK+0g1g55xgySfm0qUlHbPBChRANCAASu/UESH4SZodxtLc4r2I2bTkTiEqL1
cw7y6hQdALPYbdPGrguXtqyTPcbIg1Hh/rLlqT1zDUq5t/GTNcobDCsv
-----END PRIVATE KEY-----
)";

// An HTTPS server on 127.0.0.1 that answers every request with a fixed
// 200 and closes; with `encrypted` false it writes that answer in clear
// as soon as a client connects.
class HttpsPeer : public QTcpServer
{
public:
    explicit HttpsPeer(bool encrypted) : m_encrypted(encrypted) {}
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/doc.json").arg(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        if (!m_encrypted) {
            socket->write(kAnswer);
            socket->disconnectFromHost();
            return;
        }
        socket->setLocalCertificate(QSslCertificate(kPeerCertificate));
        socket->setPrivateKey(QSslKey(kPeerKey, QSsl::Ec));
        QPointer<QSslSocket> alive(socket);
        connect(socket, &QSslSocket::readyRead, this, [alive] {
            if (alive && alive->readAll().contains("\r\n\r\n")) {
                alive->write(kAnswer);
                alive->disconnectFromHost();
            }
        });
        socket->startServerEncryption();
    }

private:
    static constexpr const char *kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nencrypted";
    bool m_encrypted;
};

// The head of an answer padded with a header line to `bytes` in all,
// blank line included, announcing a body of 2 bytes.
QByteArray headOfSize(qint64 bytes)
{
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Padding: ";
    return start + QByteArray(int(bytes - start.size() - 4), 'p') + "\r\n\r\n";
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

private slots:
    void init();
    void cleanup();

    // The answer as the reply gives it: error code, HTTP status, body.
    void answers_data();
    void answers();
    // Method, target, body and headers as the server receives them; one
    // exchange per connection.
    void requestAsSent();
    // No byte for the transfer time-out: aborted as canceled, closed.
    void transferTimeout();
    // Nobody listens; a name that does not resolve.
    void connectionFailures_data();
    void connectionFailures();
    // A trusted certificate, an untrusted one, a server not speaking TLS.
    void https_data();
    void https();
};

bool TestWebHttpExchange::finished(QNetworkReply *reply)
{
    QSignalSpy spy(manager.get(), &QNetworkAccessManager::finished);
    return reply->isFinished() || (spy.wait(kWaitMs) && spy.at(0).at(0).value<QNetworkReply *>() == reply);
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
    QTest::newRow("length not a number") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nabc")
                                         << E::NoError << 200 << QByteArray("abc");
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
    QTest::newRow("chunk size line never ending")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1") +
               QByteArray(int(BoundedHttpReply::kMaxChunkLineBytes), '0')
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
    QCOMPARE(reply->error(), error);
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
    QCOMPARE(p.headers.value("connection"), QByteArray("close"));
    QCOMPARE(p.headers.value("user-agent"), QByteArray("Mozilla/5.0"));
    QVERIFY(p.headers.contains("accept-language"));
    const HttpRequestRecord g = server->requests().at(1);
    QCOMPARE(g.method, QByteArray("GET"));
    QCOMPARE(g.target, QByteArray("/api/games/schedule.json?token=a%2Bb%26c"));
    QVERIFY(!g.headers.contains("content-length"));
    QVERIFY(!g.headers.contains("content-type"));
    // Each exchange closed its connection.
    QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, kWaitMs);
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

QTEST_GUILESS_MAIN(TestWebHttpExchange)
#include "test_web_http_exchange.moc"
