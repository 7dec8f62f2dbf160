// Construction, wiring and shutdown of the main window.
#include "SkirmixServer.h"

#include "ConfirmDlg.h"
#include "ConsoleLog.h"
#include "DialogPolicy.h"
#include "GameDataStatistics.h"
#include "LogManager.h"
#include "LogsDlg.h"
#include "MileageManager.h"
#include "MiniMapItem.h"
#include "Overrides.h"
#include "PeripheralManager.h"
#include "ProgressBarDBClickFilter.h"
#include "ScreenRecorderKeys.h"
#include "SelfCheckWidget.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServeSerialPortManager.h"
#include "SkirmixServerForm.h"
#include "SocketRobotManager.h"
#include "SoundPlayer.h"
#include "StatisticsWidget.h"
#include "WorkerThreads.h"
#include "sqlWorker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// How long shutdown waits for each link or log thread to finish.
constexpr int THREAD_JOIN_MS = 5000;

// The two parts are joined by plain concatenation, so callers pass the leading slash themselves,
// as in "/sounds/end.mp3".
QString gameDataFile(const char *name)
{
    return skirmixAppDir() + QLatin1String(name);
}

} // namespace

// Builds the window in dependency order: the form before anything that uses ui, the log writer
// before the links whose lines it records, and the device manager before buildLinks(), which
// connects to it. Most connections here are direct calls within the GUI thread; those to a worker
// become queued calls once that worker has moved to its thread.
SkirmixServer::SkirmixServer(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , ui(new Ui::SkirmixServerClass)
    , statisticsWidget(new StatisticsWidget)
    , clickFilter(new ProgressBarDBClickFilter)
{
    recorderKeys.reset(new DefaultScreenRecorderKeys(
        [this](const QString &line) { appendServerLog(line, LOG_TYPE_MESSAGE); }));
    // Side windows without parent: the offline-module and self-check
    // windows, the link statistics window (above) and later the mini map.
    offlineWidget = new ServerOfflineWidget;
    gameDataStatistics = new GameDataStatistics;
    mileageManager = new MileageManager;
    selfCheckWidget = new SelfCheckWidget;

    // The form.
    ui->setupUi(this);
    // QT_VERSION is the version of the Qt headers used for the build, not of the library loaded at
    // run time. It packs major, minor and patch into one byte each, so the decimal number printed
    // is major * 65536 + minor * 256 + patch.
    qDebug("Qt Version:%d", QT_VERSION);

    // Has to come before the links start. Qt copies the arguments of a queued signal by their
    // registered type name, and it drops a call whose type it does not know, with only a warning
    // on the console.
    SocketManager::registerMetaTypes();
    SocketRobotManager::registerMetaTypes();
    // The typedefs are registered under the exact spelling used in the signal declarations,
    // because moc records parameter types as text and does not resolve uint16_t to its underlying
    // type.
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<robot_property_t>("robot_property_t");
    qRegisterMetaType<gps_data_t>("gps_data_t");
    qRegisterMetaType<QNetworkInterface>("QNetworkInterface");
    qRegisterMetaType<current_game_info_t>("current_game_info_t");

    ui->win_conditon->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected { background-color: rgb(51, 153, 255) }"));

    initPieChart();
    createHotkeys();

    dbWorker = new sqlWorker(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));

    // The log-file writer first, so every later line reaches the file.
    logManager = new LogManager(QString(), true);
    // Connecting before the worker changes threads is fine: an automatic connection picks direct
    // or queued delivery at each emit, from the thread the receiver lives in at that moment.
    connect(this, &SkirmixServer::sendInitLogManager, logManager, &LogManager::rcvInitLogManager);
    connect(this, &SkirmixServer::appendToLogManager, logManager, &LogManager::append);
    connect(this, &SkirmixServer::sendCloseLogManager, logManager, &LogManager::closeLogManager);
    startWorkerThread(logManager, logThread, "LogManager");
    // Both emits are posted to the log thread and handled there in this order, so the writer is
    // initialised before it is given its first line.
    emit sendInitLogManager(QString(), true, true);
    emit appendToLogManager(QStringLiteral("Server Started!"));
    connect(dbWorker, &sqlWorker::appendServerLog, this, &SkirmixServer::appendServerLog);

    initLogViewer();
    initClientPanels();
    initMiniMap();

    // Timers and the field-device manager.
    heartbeatTimer = new QTimer(this);
    tickTimer = new QTimer(this);
    // Their ticks and beats count rule times (silences, rune ticks): precise
    // timers never fire early, coarse ones may by up to 5 %.
    heartbeatTimer->setTimerType(Qt::PreciseTimer);
    tickTimer->setTimerType(Qt::PreciseTimer);
    connect(heartbeatTimer, &QTimer::timeout, this, &SkirmixServer::onHeartbeat);
    connect(tickTimer, &QTimer::timeout, this, &SkirmixServer::onTimeTick);
    // logsDlg has to be set by now, which is why the init calls above precede this block;
    // connect() with a null receiver only prints a warning and leaves the button without effect.
    connect(ui->BTN_CLEAR_LOGS, &QPushButton::clicked, logsDlg, &LogsDlg::resetListWidget);
    peripheralStatus = peripheral_status_t();
    // The manager gets the address of the window's own record, so both sides can work on the same
    // data. The record is cleared first so that the manager starts from default values.
    peripheralManager = new PeripheralManager(this, &peripheralStatus);
    connect(peripheralManager, &PeripheralManager::showMessage, this,
            [this](const QString &text) { appendServerLog(text, LOG_TYPE_MESSAGE); });
    connect(peripheralManager, &PeripheralManager::showMessagetoAll, this, &SkirmixServer::onMessagetoAll);
    connect(peripheralManager, &PeripheralManager::buffBigStatusChanged, this,
            &SkirmixServer::onBigBuffStatusChanged);
    connect(peripheralManager, &PeripheralManager::bulletsDevicesStatsReport, this,
            &SkirmixServer::onBulletsDeviceEvent);
    connect(peripheralManager, &PeripheralManager::bigBuffAtcivated, this, &SkirmixServer::onBigBuffActivated);
    connect(peripheralManager, &PeripheralManager::updateSourceArrowLightStatus, this,
            &SkirmixServer::onupdateSourceArrowLightStatus);
    connect(peripheralManager, &PeripheralManager::notifyAppendBullets, this,
            &SkirmixServer::onNotifyAppendBullets);
    connect(peripheralManager, &PeripheralManager::airportChange, this, &SkirmixServer::onAirportChange);
    connect(peripheralManager, &PeripheralManager::pillarChange, this, &SkirmixServer::onPillarChange);
    connect(peripheralManager, &PeripheralManager::shortChange, this, &SkirmixServer::onShortcutChange);
    connect(peripheralManager, &PeripheralManager::HealRobot, this, &SkirmixServer::HealRobot);
    connect(peripheralManager, &PeripheralManager::notifyPillarDefenceBuff, this,
            &SkirmixServer::onPillarDefenceBuff);
    connect(peripheralManager, &PeripheralManager::winByPillar, this, &SkirmixServer::onWinByPillar);
    connectWebServer();
    // This timer fires once per start, while reportTimer below keeps the QTimer default and
    // repeats until it is stopped.
    notifyTimer = new QTimer(this);
    notifyTimer->setSingleShot(true);
    reportTimer = new QTimer(this);
    connect(notifyTimer, &QTimer::timeout, this, &SkirmixServer::onNotifyGameStatus);
    connect(reportTimer, &QTimer::timeout, this, &SkirmixServer::onReportGameStatus);
    connect(ui->win_conditon, &QTableWidget::itemClicked, this, &SkirmixServer::getItem);
    // cellChanged is also emitted when code fills a cell, not just when the operator edits one, so
    // loading or swapping rows runs setwinconditon as well.
    connect(ui->win_conditon, &QTableWidget::cellChanged, this, &SkirmixServer::setwinconditon);
    connect(ui->base_check, &QCheckBox::stateChanged, this, &SkirmixServer::on_basecheck);
    connect(selfCheckWidget, &SelfCheckWidget::IngoreCurrentCheckItem, this,
            &SkirmixServer::onIngoreCurrentCheckItem);
    connect(peripheralManager, &PeripheralManager::appendServerLog, this, &SkirmixServer::appendServerLog);
    connect(ui->cb_game_model, &QCheckBox::stateChanged, this, &SkirmixServer::gameModelChecked);
    connect(peripheralManager, &PeripheralManager::notifyPlayMediaAddBullets, this,
            &SkirmixServer::on_AddBulletsMedia);
    // Queued although sender and receiver are the same object: the slot runs from the event loop
    // after the emitting function has returned, so the dialog cannot open in the middle of a
    // judging step.
    connect(this, &SkirmixServer::s_showConfirmDlg, this, &SkirmixServer::onShowConfirmDlg,
            Qt::QueuedConnection);
    connect(this, &SkirmixServer::updateStatisticsData, statisticsWidget.get(),
            &StatisticsWidget::onUpdateStatisticsWidgetData);

    buildLinks();
    initNetworkInterfaceList();
    loadSettings();

    // The dialog is a child of the window, so Qt deletes it with the window and the destructor
    // merely closes it.
    confirmDlg = new ConfirmDlg(this);
    connect(confirmDlg, &ConfirmDlg::scoreConfirm, this, &SkirmixServer::onScoreConfirmed);

    initGameData();
    startTimers();

    const QString threadLine = tr("Main thread is %1").arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    appendServerLog(threadLine, LOG_TYPE_MESSAGE);
    std::printf("%s\n", threadLine.toLocal8Bit().constData());
    // Without the flush the line could sit in the buffer for a long time when stdout goes to a
    // file or a pipe.
    std::fflush(stdout);

    bigBuffSound = new SoundPlayer(gameDataFile("/sounds/bigbuff.mp3"));
    countdownSound = new SoundPlayer(gameDataFile("/sounds/countdown.mp3"));
    endSound = new SoundPlayer(gameDataFile("/sounds/end.mp3"));
    countdownTo30sSound = new SoundPlayer(gameDataFile("/sounds/countdownto30seconds.mp3"));
    addBulletsSound = new SoundPlayer(gameDataFile("/sounds/addbullets.mp3"));

    connect(dbWorker, &sqlWorker::_commitResult, this, &SkirmixServer::dataCommitResult);

    startRoundFeed();
    resetSelfCheck();
    setGameDefaultModel();

    // Leaves just the first page. The count is read once, since it shrinks in the loop, and index
    // 1 is removed each time because later pages move down: with 4 pages the loop runs for i = 1,
    // 2, 3 and takes index 1 three times. removeTab() does not delete the page widgets, so the ui
    // pointers into them stay valid.
    const int pages = ui->tabWidget->count();
    for (int i = 1; i < pages; ++i)
        ui->tabWidget->removeTab(1);

    ui->groupBox_12->hide();
    ui->groupBox_34->hide();
    ui->label_byterate->hide();
    ui->BTN_REBOOT_ALL->hide();
    ui->groupBox_8->hide();

    // Anything that went wrong above is shown once the window is built: no
    // box may block inside the constructor.
    QTimer::singleShot(0, this, &SkirmixServer::showDeferredProblems);
}

// The thread parameter is a reference to the caller's member, which shutdownLinks() later joins.
// The worker must have no parent, because Qt refuses to move an object with a parent to another
// thread.
void SkirmixServer::startWorkerThread(QObject *worker, QThread *&thread, const char *name)
{
    thread = startWorkerInThread(worker, name);
}

// Each link follows the same pattern: create the manager, start its thread, connect both
// directions, then emit the start signal. Starting by signal makes the manager open its port or
// socket in its own thread, and doing it last means that no early log line or frame is missed.
void SkirmixServer::buildLinks()
{
    serialPortManager = new SkirmixServeSerialPortManager;
    startWorkerThread(serialPortManager, serialThread, "SerialPortManager");
    socketManager = new SocketManager;
    startWorkerThread(socketManager, clientThread, "SocketManager");

    connect(serialPortManager, &SkirmixServeSerialPortManager::appendServerLog, this,
            &SkirmixServer::appendServerLog);
    connect(this, &SkirmixServer::closeSerialPort, serialPortManager,
            &SkirmixServeSerialPortManager::onCloseSerialPort);
    connect(this, &SkirmixServer::initPortManager, serialPortManager,
            &SkirmixServeSerialPortManager::initPortManager);
    // The link thread waits until onRobotCmdReceived has returned in the GUI thread, so a slow
    // handler holds the link back. The GUI thread must therefore never wait for this thread
    // without running an event loop, or each would wait for the other.
    connect(serialPortManager, &SkirmixServeSerialPortManager::robotCmdReceived, this,
            &SkirmixServer::onRobotCmdReceived, Qt::BlockingQueuedConnection);
    connect(serialPortManager, &SkirmixServeSerialPortManager::sendByteRate, this,
            &SkirmixServer::onReceivedByteRate);
    emit initPortManager();

    connect(this, &SkirmixServer::saveIfCFG, socketManager, &SocketManager::onsaveIfCFG);
    connect(this, &SkirmixServer::sendClosesocket, socketManager, &SocketManager::onCloseSocket);
    connect(socketManager, &SocketManager::appendServerLog, this, &SkirmixServer::appendServerLog);
    connect(this, &SkirmixServer::sendBroadcastData, socketManager, &SocketManager::onSendBroadcastData);
    connect(this, &SkirmixServer::sendDataToSingleClient, socketManager, &SocketManager::sendDataToSingleClient);
    // startServer is overloaded, and qOverload<>() selects the version without arguments; a bare
    // member pointer would be ambiguous.
    connect(this, &SkirmixServer::startServer, socketManager, qOverload<>(&SocketManager::startServer));
    connect(this, &SkirmixServer::sendDisconnectFromHost, socketManager,
            &SocketManager::onReceiveDisconnectFromHost);
    connect(socketManager, &SocketManager::socketInfo, this, &SkirmixServer::onReceiveSocketInfo);
    // Field-device packets pass between the socket and device managers without going through a
    // window slot; replies take the connection below in the other direction.
    connect(socketManager, &SocketManager::PackageDecodeSuccessPeri, peripheralManager,
            &PeripheralManager::PackageDecodeSuccessPeri);
    connect(peripheralManager, &PeripheralManager::SendDataToPeri, socketManager, &SocketManager::onSendDataToPeri);
    emit startServer();

    robotManager = new SocketRobotManager;
    startWorkerThread(robotManager, robotThread, "SocketRobotManager");
    connect(robotManager, &SocketRobotManager::appendServerLog, this, &SkirmixServer::appendServerLog);
    // Robot frames from this link enter the same slot as those from the serial link, with the same
    // blocking rule.
    connect(robotManager, &SocketRobotManager::RobotCmdReceived, this, &SkirmixServer::onRobotCmdReceived,
            Qt::BlockingQueuedConnection);
    connect(this, &SkirmixServer::startRobotServer, robotManager, &SocketRobotManager::startServer);
    connect(this, &SkirmixServer::sendBroadcastDatatoRobot, robotManager,
            &SocketRobotManager::onSendBroadcastDatatoRobot);
    connect(this, &SkirmixServer::sendCloseRobotSocket, robotManager, &SocketRobotManager::onCloseSocket);
    emit startRobotServer();
}

// Also covers a window destroyed without having been closed. After a normal close, stopRoundFeed()
// and shutdownLinks() have run already, so both must accept a second call.
SkirmixServer::~SkirmixServer()
{
    stopRoundFeed();
    delete bigBuffSound;
    delete countdownSound;
    delete endSound;
    delete addBulletsSound;
    delete countdownTo30sSound;
    // shutdownLinks() below can still run slots of this window from its nested event loop, so the
    // pointers must not be left pointing at deleted players.
    bigBuffSound = countdownSound = endSound = addBulletsSound = countdownTo30sSound = nullptr;

    // The links and the log writer end before the recording proxy and the
    // records they may still report to.
    shutdownLinks();
    delete dbWorker;
    dbWorker = nullptr;
    if (confirmDlg)
        confirmDlg->close();
    tickTimer->stop();

    delete mileageManager;
    mileageManager = nullptr;
    delete gameDataStatistics;
    gameDataStatistics = nullptr;

    // Side windows without parent.
    delete miniMapView;
    delete selfCheckWidget;
    delete offlineWidget;
    // qDeleteAll() deletes the panels but leaves their pointers in the list, hence the clear().
    qDeleteAll(clientPanels);
    clientPanels.clear();
}

void SkirmixServer::closeEvent(QCloseEvent *event)
{
    // The match stops with the window: no tick, heartbeat or report runs
    // while the links close.
    for (QTimer *timer : {tickTimer, heartbeatTimer, reportTimer, notifyTimer})
        timer->stop();
    appendServerLog(QStringLiteral("Server app exit"), LOG_TYPE_MESSAGE);
    // Set after the call above, not before: with the flag already up, the exit line itself would
    // be kept out of the log file.
    exitLogged = true;
    if (miniMapView)
        miniMapView->close();
    // The side windows have no parent, so they do not close with this one, and a visible one would
    // keep the application from quitting when its main window closes.
    statisticsWidget->close();
    selfCheckWidget->close();
    offlineWidget->close();
    // Merely posts the request to the serial thread. shutdownLinks() calls the same slot again and
    // waits for it, so onCloseSerialPort() has to tolerate being run twice.
    emit closeSerialPort();
    stopRoundFeed();
    shutdownLinks();
    event->accept();
}

// Closes every link and the log writer and ends their threads. The robot
// link goes first: its frames reach this thread by a blocking call, and a
// nested event loop keeps handling the ones already on their way while each
// close runs. A closing link no longer reports to the window, and the log
// writer goes last, so "Server app exit" is the last line of the file.
void SkirmixServer::shutdownLinks()
{
    if (linksShutDown)
        return;
    // Set before any waiting starts. A close event or other call that gets in through a nested
    // event loop then returns at once instead of closing the links a second time.
    linksShutDown = true;

    if (robotManager) {
        SocketRobotManager *m = robotManager;
        // Cuts just the signals that the manager sends. Those the window sends to it stay
        // connected, so the close request emitted next still arrives.
        disconnect(m, nullptr, nullptr, nullptr);
        emit sendCloseRobotSocket();
        callInThreadAndWait(m, [m] { m->onCloseSocket(); });
    }
    if (serialPortManager) {
        SkirmixServeSerialPortManager *m = serialPortManager;
        disconnect(m, nullptr, nullptr, nullptr);
        callInThreadAndWait(m, [m] { m->onCloseSerialPort(); });
    }
    if (socketManager) {
        SocketManager *m = socketManager;
        disconnect(m, nullptr, nullptr, nullptr);
        emit sendClosesocket();
        callInThreadAndWait(m, [m] { m->onCloseSocket(); });
    }
    if (logManager) {
        LogManager *m = logManager;
        // Log lines posted earlier are ahead of this request in the log thread's queue, so they
        // are handled before the writer closes.
        emit sendCloseLogManager();
        callInThreadAndWait(m, [m] { m->closeLogManager(); });
    }
    consoleLog(CONSOLE_WARNING, "APP", "App exiting...");

    // The joins run one after the other, so four threads that all fail to end hold the shutdown
    // for up to 4 * 5000 ms = 20 seconds.
    joinWorkerThread(robotThread, THREAD_JOIN_MS);
    joinWorkerThread(serialThread, THREAD_JOIN_MS);
    joinWorkerThread(clientThread, THREAD_JOIN_MS);
    joinWorkerThread(logThread, THREAD_JOIN_MS);
    robotManager = nullptr;
    serialPortManager = nullptr;
    socketManager = nullptr;
    logManager = nullptr;
}

// Shows the problems waiting, one box after the other. A box's own event
// loop may see the window close: what is left then is not shown.
void SkirmixServer::showDeferredProblems()
{
    // Set before the loop, so that a problem arising while a box is open counts as one after
    // construction and need not join the waiting list.
    constructionDone = true;
    // takeFirst() removes the text before its box opens, so a nested event loop cannot show it
    // again. The shutdown flag is read afresh after each box: if the window closes during the
    // first of three, the other two stay in the list.
    while (!deferredProblems.isEmpty() && !linksShutDown)
        showDeferredProblem(deferredProblems.takeFirst());
}

void SkirmixServer::showDeferredProblem(const QString &text)
{
    showOperatorBox(QMessageBox::Critical, QStringLiteral("error"), text, QMessageBox::Ok, QMessageBox::Ok, this,
                    [this](const QString &line) { appendServerLog(line, LOG_TYPE_ALERT); });
}

void SkirmixServer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
