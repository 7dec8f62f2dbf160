// A program that ends while a request's server name is being looked up:
// started by test_web_lookup_abort, whose name server never answers. It
// asks for http://ending.test:4000/, and once its standard input closes it
// returns from main(), its access manager going with the application. Exit
// code 0; how soon it is gone is what the test measures.
#include "BoundedHttpAccessManager.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto *manager = new BoundedHttpAccessManager(&app);
    manager->get(QNetworkRequest(QUrl(QStringLiteral("http://ending.test:4000/x.json"))));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
