// SkirmixServer start-up. Until the main window exists this starts the link
// layer alone: the log-file writer, the client server with the field-device
// link and the robot link, each in its own thread, with the console log,
// until SIGINT or SIGTERM ends the process cleanly.
#include "ConsoleLog.h"
#include "LinkRuntime.h"
#include "ServerSecurityChecker.h"
#include "UnixSignalWatcher.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <ctime>

int main(int argc, char *argv[])
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    QCoreApplication app(argc, argv);

    // The client program's digest must be known before the first login.
    ServerSecurityChecker::initDigest();

    LinkRuntime links;
    UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &UnixSignalWatcher::unixSignal, &app, [](int sig) {
        consoleLog(CONSOLE_PLAIN, "APP", "Stop signal %d", sig);
        QCoreApplication::quit();
    });
    links.start();

    const int rc = app.exec();
    // A second signal must not cut the orderly shutdown short.
    stopSignals.blockSignals(true);
    links.stop();
    return rc;
}
