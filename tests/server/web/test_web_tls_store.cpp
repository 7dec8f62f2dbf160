// The system's authorities for https requests: read once and shared by
// every new connection, from the bundle file and from the hashed directory
// (each named by SSL_CERT_FILE and SSL_CERT_DIR here), either one enough on
// its own, with the chain and the server's name still checked.
#include "BoundedHttpAccessManager.h"
#include "TlsTestPeer.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

// The name the rows give to the peer's loopback address.
const QString kName = QStringLiteral("competition.test");

// The name c_rehash gives a certificate in a hashed directory:
// <subject hash>.0.
QString hashedName(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (certificate == nullptr)
        return QString();
    const unsigned long hash = X509_subject_name_hash(certificate);
    X509_free(certificate);
    return QStringLiteral("%1.0").arg(hash, 8, 16, QLatin1Char('0'));
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

} // namespace

class TestWebTlsStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<BoundedHttpAccessManager> manager;

    // SSL_CERT_FILE at <scratch>/bundle.pem, SSL_CERT_DIR at the empty
    // directory <scratch>/certs: the system's own places are not read.
    QString bundlePath() const { return scratch->filePath(QStringLiteral("bundle.pem")); }
    QString directoryPath() const { return scratch->filePath(QStringLiteral("certs")); }
    // The bundle file with `content`, or none where `content` is empty.
    bool setBundle(const QByteArray &content);
    // The directory entry of the authority `pem`, or none where `present`
    // is false.
    bool setEntry(const QByteArray &pem, bool present);
    // A GET of the peer by name, waited for.
    QNetworkReply *fetchFrom(const tlstest::ClosingHttpsPeer &peer);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The authorities of the first connection still count for the next
    // new connections, of the same manager and of others, once their file
    // is replaced or gone.
    void readOnce_data();
    void readOnce();
    // An authority found in the bundle or in the hashed directory alone;
    // in neither, or a certificate it did not make for the name: refused.
    void places_data();
    void places();
};

bool TestWebTlsStore::setBundle(const QByteArray &content)
{
    if (content.isEmpty())
        return !QFile::exists(bundlePath()) || QFile::remove(bundlePath());
    return writeFile(bundlePath(), content);
}

bool TestWebTlsStore::setEntry(const QByteArray &pem, bool present)
{
    const QString name = hashedName(pem);
    if (name.isEmpty())
        return false;
    const QString path = QDir(directoryPath()).filePath(name);
    if (!present)
        return !QFile::exists(path) || QFile::remove(path);
    return writeFile(path, pem);
}

QNetworkReply *TestWebTlsStore::fetchFrom(const tlstest::ClosingHttpsPeer &peer)
{
    QNetworkRequest request{QUrl(QStringLiteral("https://%1:%2/doc.json").arg(kName).arg(peer.serverPort()))};
    request.setTransferTimeout(kWaitMs);
    QNetworkReply *reply = manager->get(request);
    return QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs) ? reply : nullptr;
}

void TestWebTlsStore::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
}

void TestWebTlsStore::init()
{
    // Each row has places of its own, so that no row finds the store an
    // earlier one made.
    scratch.reset(new QTemporaryDir);
    QVERIFY(scratch->isValid());
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("certs")));
    qputenv("SSL_CERT_FILE", QFile::encodeName(bundlePath()));
    qputenv("SSL_CERT_DIR", QFile::encodeName(directoryPath()));
    manager.reset(new BoundedHttpAccessManager);
}

void TestWebTlsStore::cleanup()
{
    manager.reset();
    qunsetenv("SSL_CERT_FILE");
    qunsetenv("SSL_CERT_DIR");
    scratch.reset();
}

void TestWebTlsStore::readOnce_data()
{
    QTest::addColumn<QByteArray>("bundleBefore"); // empty: no bundle file
    QTest::addColumn<QByteArray>("bundleAfter");
    QTest::addColumn<bool>("entryBefore"); // the test authority in the directory
    QTest::addColumn<bool>("entryAfter");
    const QByteArray authority(tlstest::kAuthority);
    const QByteArray another(tlstest::kPeerCertificate);
    QTest::newRow("bundle replaced by another authority") << authority << another << false << false;
    QTest::newRow("bundle removed") << authority << QByteArray() << false << false;
    QTest::newRow("directory entry removed, no bundle") << QByteArray() << QByteArray() << true << false;
}

void TestWebTlsStore::readOnce()
{
    QFETCH(QByteArray, bundleBefore);
    QFETCH(QByteArray, bundleAfter);
    QFETCH(bool, entryBefore);
    QFETCH(bool, entryAfter);
    // Each request goes to a server of its own, on a port for which curl
    // keeps no TLS session to resume: every one of them is a new connection
    // that checks the server's chain in full. The second request goes
    // through the first one's manager, the third and the fourth each
    // through a new manager.
    constexpr int kRequests = 4;
    std::vector<std::unique_ptr<tlstest::ClosingHttpsPeer>> peers;
    QStringList addresses;
    for (int i = 0; i < kRequests; ++i) {
        peers.emplace_back(new tlstest::ClosingHttpsPeer(tlstest::kCompetitionCertificate, tlstest::kNamedKey));
        QVERIFY(peers.back()->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        addresses << QStringLiteral("%1:%2:127.0.0.1").arg(kName).arg(peers.back()->serverPort());
    }
    manager->setHostAddresses(addresses);
    QVERIFY(setBundle(bundleBefore));
    QVERIFY(setEntry(tlstest::kAuthority, entryBefore));

    for (int i = 0; i < kRequests; ++i) {
        if (i == 1) {
            QVERIFY(setBundle(bundleAfter));
            QVERIFY(setEntry(tlstest::kAuthority, entryAfter));
        }
        if (i >= 2) {
            manager.reset(new BoundedHttpAccessManager);
            manager->setHostAddresses(addresses);
        }
        QNetworkReply *reply = fetchFrom(*peers.at(i));
        QVERIFY(reply != nullptr);
        QVERIFY2(reply->error() == QNetworkReply::NoError,
                 qPrintable(QStringLiteral("request %1: %2").arg(i).arg(reply->errorString())));
        QCOMPARE(reply->readAll(), QByteArray(tlstest::ClosingHttpsPeer::kBody));
        QCOMPARE(peers.at(i)->acceptedCount(), 1);
    }
}

void TestWebTlsStore::places_data()
{
    QTest::addColumn<QByteArray>("bundle");           // empty: no bundle file
    QTest::addColumn<QList<QByteArray>>("directory"); // authorities in the hashed directory
    QTest::addColumn<QByteArray>("certificate");      // the peer's, with kNamedKey
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    const QByteArray authority(tlstest::kAuthority);
    const QByteArray another(tlstest::kPeerCertificate);
    const QByteArray named(tlstest::kCompetitionCertificate);
    using E = QNetworkReply::NetworkError;
    QTest::newRow("only in the directory, no bundle file")
        << QByteArray() << QList<QByteArray>{another, authority} << named << E::NoError;
    QTest::newRow("only in the bundle") << another + authority << QList<QByteArray>{another} << named << E::NoError;
    QTest::newRow("in neither") << another << QList<QByteArray>{another} << named << E::SslHandshakeFailedError;
    QTest::newRow("the name, by an authority in neither")
        << authority << QList<QByteArray>{authority} << QByteArray(tlstest::kStrangerCertificate)
        << E::SslHandshakeFailedError;
    QTest::newRow("another name") << QByteArray() << QList<QByteArray>{authority}
                                  << QByteArray(tlstest::kOtherNameCertificate) << E::SslHandshakeFailedError;
}

void TestWebTlsStore::places()
{
    QFETCH(QByteArray, bundle);
    QFETCH(QList<QByteArray>, directory);
    QFETCH(QByteArray, certificate);
    QFETCH(QNetworkReply::NetworkError, error);
    QVERIFY(setBundle(bundle));
    for (const QByteArray &pem : qAsConst(directory))
        QVERIFY(setEntry(pem, true));
    tlstest::ClosingHttpsPeer peer(certificate, tlstest::kNamedKey);
    QVERIFY(peer.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    manager->setHostAddresses({QStringLiteral("%1:%2:127.0.0.1").arg(kName).arg(peer.serverPort())});
    QNetworkReply *reply = fetchFrom(peer);
    QVERIFY(reply != nullptr);
    QCOMPARE(reply->error(), error);
    QCOMPARE(reply->readAll(), error == QNetworkReply::NoError ? QByteArray(tlstest::ClosingHttpsPeer::kBody)
                                                               : QByteArray());
}

QTEST_GUILESS_MAIN(TestWebTlsStore)
#include "test_web_tls_store.moc"
