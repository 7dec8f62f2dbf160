// The window thread's CPU time for https requests to a loopback server
// that closes each connection, so that every request is a new TLS
// connection, with the system's full set of authorities trusted (the
// system bundle and the test authority in a bundle of their own, named by
// SSL_CERT_FILE; the hashed system directory as it is). Measured for the
// web client's access manager and, in the same run, for Qt's own, whose
// connections run in a thread of its own. Prints the CPU time per
// connection of each.
//
//   bench_web_tls_connections [--requests N]   (default 100)
#include "BoundedHttpAccessManager.h"
#include "TlsTestPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <time.h>

#include <cstdio>

namespace {

const char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

// CPU time of the calling thread, in microseconds.
qint64 threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct Run {
    int failures = 0;
    qint64 cpuUs = 0;
    qint64 wallMs = 0;
};

// `count` GETs of `url` one after the other, each waited for.
Run fetch(QNetworkAccessManager &manager, const QUrl &url, int count)
{
    Run run;
    QElapsedTimer wall;
    wall.start();
    const qint64 before = threadCpuMicroseconds();
    for (int i = 0; i < count; ++i) {
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QElapsedTimer wait;
        wait.start();
        while (!reply->isFinished() && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!reply->isFinished() || reply->error() != QNetworkReply::NoError ||
            reply->readAll() != tlstest::ClosingHttpsPeer::kBody) {
            if (run.failures++ == 0)
                std::fprintf(stderr, "request failed: %s\n", qPrintable(reply->errorString()));
        }
        delete reply;
    }
    run.cpuUs = threadCpuMicroseconds() - before;
    run.wallMs = wall.elapsed();
    return run;
}

void print(const char *label, const Run &run, int count, int connections)
{
    std::printf("%-62s %7.2f ms per connection (%d requests, %d connections, %d failed, %lld ms in all)\n", label,
                double(run.cpuUs) / 1000.0 / count, count, connections, run.failures,
                static_cast<long long>(run.wallMs));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int requests = 100;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--requests"));
    if (at >= 0)
        requests = qMax(1, args.value(at + 1).toInt());
    if (!QSslSocket::supportsSsl()) {
        std::printf("no TLS library: nothing measured\n");
        return 0;
    }

    // The system's authorities and the one that made the server's
    // certificate, in one bundle; the system's directory stays as it is.
    QFile system(QString::fromLatin1(kSystemBundle));
    if (!system.open(QIODevice::ReadOnly)) {
        std::printf("no system bundle at %s: nothing measured\n", kSystemBundle);
        return 0;
    }
    QTemporaryDir scratch;
    const QString bundlePath = scratch.filePath(QStringLiteral("bundle.pem"));
    QFile bundle(bundlePath);
    if (!scratch.isValid() || !bundle.open(QIODevice::WriteOnly) ||
        bundle.write(system.readAll() + '\n' + tlstest::kPeerCertificate) < 0 || !bundle.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(bundlePath));
        return 1;
    }
    bundle.close();
    qputenv("SSL_CERT_FILE", QFile::encodeName(bundlePath));
    qunsetenv("SSL_CERT_DIR");
    std::printf("%d authorities in the bundle\n", int(QSslCertificate::fromPath(bundlePath).size()));

    // The server runs in a thread of its own, so that only the client's
    // work counts in this thread's time.
    QThread serverThread;
    serverThread.start();
    auto *peer = new tlstest::ClosingHttpsPeer(tlstest::kPeerCertificate, tlstest::kPeerKey);
    peer->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        peer, [&] { listening = peer->listen(QHostAddress(QStringLiteral("127.0.0.1"))); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/doc.json").arg(peer->serverPort()));

    // Qt's manager trusts the test authority besides its own defaults (the
    // system's hashed directory, read on demand) for its whole run; its
    // window-thread time is no higher so than with its TLS errors ignored.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSslSocket::addDefaultCaCertificate(QSslCertificate(tlstest::kPeerCertificate));
    QT_WARNING_POP

    int result = 0;
    {
        BoundedHttpAccessManager ours;
        QNetworkAccessManager qts;
        // The first request of each reads what is read once.
        int accepted = peer->acceptedCount();
        const Run ourFirst = fetch(ours, url, 1);
        print("web client, first connection", ourFirst, 1, peer->acceptedCount() - accepted);
        accepted = peer->acceptedCount();
        const Run qtFirst = fetch(qts, url, 1);
        print("Qt's manager, first connection", qtFirst, 1, peer->acceptedCount() - accepted);

        accepted = peer->acceptedCount();
        const Run our = fetch(ours, url, requests);
        print("web client (system bundle + test authority)", our, requests, peer->acceptedCount() - accepted);
        accepted = peer->acceptedCount();
        const Run qt = fetch(qts, url, requests);
        print("Qt's manager (its defaults + test authority)", qt, requests, peer->acceptedCount() - accepted);
        if (ourFirst.failures + qtFirst.failures + our.failures + qt.failures > 0)
            result = 1;
    }

    QMetaObject::invokeMethod(peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return result;
}
