// A plain request started while the program ends, after Qt's TLS globals
// are gone, as when the window closes from an exit handler and a report is
// sent on the way: it runs to its end (here: nobody listens) instead of
// crashing. Exit code 0 when it ended so.
#include "BoundedHttpAccessManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

BoundedHttpAccessManager *manager = nullptr;
quint16 closedPort = 0;

void requestWhileEnding()
{
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished()) {
        std::fprintf(stderr, "the request did not end\n");
        std::_Exit(1);
    }
    std::printf("ended: error %d\n", int(reply->error()));
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    // Registered before Qt's TLS globals exist, so it runs after they are
    // destroyed.
    std::atexit(requestWhileEnding);
    auto *app = new QCoreApplication(argc, argv); // lives on into the exit handler
    Q_UNUSED(app)
    {
        QTcpServer taken;
        if (!taken.listen(QHostAddress(QStringLiteral("127.0.0.1"))))
            return 2;
        closedPort = taken.serverPort();
    }
    manager = new BoundedHttpAccessManager;
    (void)QSslConfiguration::defaultConfiguration();
    return 0;
}
