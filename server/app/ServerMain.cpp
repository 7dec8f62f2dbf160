// SkirmixServer start-up: the application with its font and translation, a
// single running instance, the match database and the client-program digest,
// then the referee window until it is closed (or SIGINT/SIGTERM close it).
#include "ServerMain.h"

#include "ConsoleLog.h"
#include "DatabaseManager.h"
#include "AppFonts.h"
#include "DialogPolicy.h"
#include "Overrides.h"
#include "ServerSecurityChecker.h"
#include "SingleInstance.h"
#include "SkirmixResources.h"
#include "UnixSignalWatcher.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// Name of the system-wide mark of the running server.
const char *const INSTANCE_NAME = "KovrantsServerInstance";

// Without a display the window runs on the offscreen platform, and the boxes
// the server raises on its own are answered with their defaults.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    std::fprintf(stderr, "No display found: the referee window runs offscreen (QT_QPA_PLATFORM=offscreen); "
                         "message boxes are answered with their default and logged.\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nobody could answer a box on an invisible screen.
    if (!qEnvironmentVariableIsSet("SKIRMIX_NO_DIALOGS"))
        qputenv("SKIRMIX_NO_DIALOGS", "1");
}

// Ends the event loop once the main window has been closed, whatever side
// window is still open.
class QuitWhenClosed : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(obj, event);
    }
};

} // namespace

int runSkirmixServer(int argc, char *argv[], const std::function<void(SkirmixServer &)> &afterShow)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    skirmixInitResources();

    // Stop signals are watched from the start: one that comes before the
    // window stands closes it as soon as it does.
    SkirmixServer *running = nullptr;
    bool stopRequested = false;
    UnixSignalWatcher stopSignals({SIGINT, SIGTERM});
    QObject::connect(&stopSignals, &UnixSignalWatcher::unixSignal, &app, [&](int sig) {
        consoleLog(CONSOLE_PLAIN, "APP", "Stop signal %d", sig);
        stopRequested = true;
        if (running)
            running->close();
        // Before the window stands only a box can be open (a refused
        // start's error): the signal answers it as the referee would.
        else if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });

    const QString appDir = skirmixAppDir();
    QFontDatabase::addApplicationFont(appDir + QStringLiteral("/fonts/AGENCYB.TTF"));
    // Stand-ins for the design's fonts where they are missing.
    setupApplicationFonts();

    std::unique_ptr<QTranslator> translator;
    const QString qmFile = appDir + QStringLiteral("/config/language/skirmixserver_zh.qm");
    if (QLocale::system().language() == QLocale::Chinese && QFile::exists(qmFile)) {
        translator.reset(new QTranslator);
        if (translator->load(qmFile))
            app.installTranslator(translator.get());
    }

    // Only a lock that a running server holds is a second instance (exit
    // code 0); a lock that cannot be taken at all is a failed start. While
    // another start writes or removes the lock file the start waits in the
    // event loop, so that a stop signal is seen at once and ends the wait:
    // the start then ends as a stopped server does, with exit code 0 and no
    // box.
    const auto pauseUnlessStopped = [&](int ms) {
        if (!stopRequested) {
            QEventLoop pause;
            QTimer::singleShot(ms, &pause, &QEventLoop::quit);
            // Connected after the watcher's own slot, which marks the stop.
            QObject::connect(&stopSignals, &UnixSignalWatcher::unixSignal, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return !stopRequested;
    };
    SingleInstance instance(QString::fromLatin1(INSTANCE_NAME));
    const SingleInstance::Result lock = instance.acquire(pauseUnlessStopped);
    if (lock == SingleInstance::Stopped) {
        const QString text = QObject::tr("Start stopped while waiting for the lock file %1")
                                 .arg(QDir::toNativeSeparators(instance.lockFilePath()));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return 0;
    }
    if (lock != SingleInstance::Acquired) {
        const bool secondInstance = lock == SingleInstance::HeldByRunningInstance;
        const QString text = secondInstance ? QObject::tr("Server Instance Already exists!") : instance.failure();
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // No event has been handled since the lock's last wait, which ends
        // on a stop: the box is raised, and a stop signal answers it.
        showOperatorBox(QMessageBox::Critical, QObject::tr("Error"), text, QMessageBox::Ok, QMessageBox::Ok, nullptr,
                        {});
        return secondInstance ? 0 : 1;
    }

    std::unique_ptr<DatabaseManager> database(
        new DatabaseManager(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql")));
    ServerSecurityChecker::initDigest();

    int rc = 0;
    {
        SkirmixServer window;
        QuitWhenClosed quitWhenClosed;
        window.installEventFilter(&quitWhenClosed);
        running = &window;
        window.show();
        if (afterShow)
            afterShow(window);
        if (stopRequested)
            QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
        rc = app.exec();
        // A second signal must not cut the orderly shutdown short.
        stopSignals.blockSignals(true);
        running = nullptr;
        window.close();
    }
    database.reset();
    return rc;
}
