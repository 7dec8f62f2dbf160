// Robot panels, HP bars, the mini map, the log viewer, the network-interface
// list and the match data the window starts with.
#include "SkirmixServer.h"

#include "GameDataStatistics.h"
#include "LogsDlg.h"
#include "MileageManager.h"
#include "MiniMapItem.h"
#include "NightchartsWidget.h"
#include "PeripheralManager.h"
#include "ProgressBarDBClickFilter.h"
#include "SkirmixServerForm.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QSettings>

namespace {

const char *const RED_CHUNK = "#FC0000";
const char *const BLUE_CHUNK = "#1570CC";

// Style of a base HP bar: its background shows whether the base is online.
QString baseBarStyle(const char *background, const char *chunk)
{
    // The same background goes into the normal and the hover rule, so hovering over the bar does
    // not hide the online state.
    const QString bg = QLatin1String(background);
    return QStringLiteral("QProgressBar:hover{border: 2px solid green;border-radius:5px;background-color:") + bg +
           QStringLiteral(";}\nQProgressBar {border: 1px solid gray;text-align:center;border-radius:5px;"
                          "background-color:") +
           bg + QStringLiteral(";} \nQProgressBar::chunk {background-color: ") + QLatin1String(chunk) +
           QStringLiteral(";border-radius:5px;}");
}

// Setting a style sheet restyles the widget even when the sheet is the same
// (the cost of a report that changes nothing else): set only a change.
void setStyleSheetOnce(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// findChild returns null when no child has both this name and this type. Callers use the result
// directly, so the names in the form must match the patterns built in the loops.
template <typename T>
T *formChild(QWidget *form, const QString &name)
{
    return form->findChild<T *>(name);
}

} // namespace

// Must run before the first appendServerLog, which writes to logsDlg without testing the pointer.
void SkirmixServer::initLogViewer()
{
    logsDlg = new LogsDlg(ui->widget_log);
    logsDlg->resize(ui->widget_log->width(), ui->widget_log->height());
    // The resize above only gives a first size; the layout makes the dialog follow widget_log from
    // then on.
    auto *layout = new QGridLayout;
    layout->addWidget(logsDlg);
    ui->widget_log->setLayout(layout);
    logsDlg->show();
}

// Collects the form's numbered widgets into one ClientPanel per robot slot, with widget number n
// at index n - 1. It must run before initMiniMap, which stores its items in these panels.
void SkirmixServer::initClientPanels()
{
    for (int n = 1; n <= ROBOT_SLOT_COUNT; ++n) {
        auto *panel = new ClientPanel;
        const QString num = QString::number(n);
        panel->nameLabel = formChild<QLabel>(this, QStringLiteral("label_name_") + num);
        // The name comes from the team client. As plain text, any markup in it is shown literally
        // instead of being rendered.
        panel->nameLabel->setTextFormat(Qt::PlainText);
        formChild<QLabel>(this, QStringLiteral("label_n_") + num)->setText(tr("Power:"));
        panel->powerLabel = formChild<QLabel>(this, QStringLiteral("label_power_") + num);
        panel->statusLabel = formChild<QLabel>(this, QStringLiteral("label_status_") + num);
        panel->hpBar = formChild<QProgressBar>(this, QStringLiteral("pb_") + num);
        panel->kickButton = formChild<QPushButton>(this, QStringLiteral("BTN_KICK_OFF_") + num);
        // All kick buttons share one slot, which finds the panel by comparing sender() with each
        // button. The shutdown buttons work the same way.
        connect(panel->kickButton, &QPushButton::clicked, this, &SkirmixServer::onKickOffClicked);
        panel->shutdownButton = formChild<QPushButton>(this, QStringLiteral("BTN_SHUTDOWN_") + num);
        panel->shutdownButton->setToolTip(tr("Click to shutdown the robot"));
        connect(panel->shutdownButton, &QPushButton::clicked, this, &SkirmixServer::onShutdownClicked);
        panel->online = 0;
        panel->ready = 0;
        panel->hpBar->setValue(0);
        panel->hpBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:yellow;}"));
        clickFilter->registerProgressBar(panel->hpBar, n);
        clientPanels.append(panel);
    }
    // The base ids must follow directly after the robot ids: onRobotProgressBarDBClicked subtracts
    // ROBOT_SLOT_COUNT from them to get base 1 or 2.
    clickFilter->registerProgressBar(ui->pb_base_A, 11);
    clickFilter->registerProgressBar(ui->pb_base_B, 12);
    connect(clickFilter.get(), &ProgressBarDBClickFilter::toggled, this,
            &SkirmixServer::onRobotProgressBarDBClicked);
}

void SkirmixServer::initMiniMap()
{
    miniMapScene = new QGraphicsScene(this);
    miniMapScene->setSceneRect(0, 0, 800, 428.5);
    // Without an index, the scene has no item tree to update each time a robot moves. With this
    // few items, a linear search costs little.
    miniMapScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    for (int i = 1; i <= 2; ++i) {
        // The item is held by a smart pointer and also added to the scene. Deleting a graphics
        // item takes it out of its scene, so it must be deleted before the scene is, or both would
        // free it.
        bigBuffItems[static_cast<size_t>(i - 1)].reset(new MiniMapItem(3, i));
        miniMapScene->addItem(bigBuffItems[static_cast<size_t>(i - 1)].get());
    }
    bigBuffItems[0]->setPos(285, 190);
    bigBuffItems[1]->setPos(470, 190);
    for (int j = 1; j <= ROBOT_SLOT_COUNT; ++j) {
        const bool red = j <= ROBOTS_PER_TEAM;
        // The first argument is 0 for red and 1 for blue, and the number restarts in each team:
        // slot ROBOTS_PER_TEAM + 1 becomes blue number 1.
        auto *item = new MiniMapItem(red ? 0 : 1, red ? j : j - ROBOTS_PER_TEAM);
        clientPanels[j - 1]->miniMapItem = item;
        miniMapScene->addItem(item);
        // Robot items start hidden, unlike the two bigBuffItems, which have fixed places.
        item->hide();
    }

    // Built without a parent, so the map is a top-level window of its own.
    // on_BTN_SHOW_MINIMAP_clicked brings it up.
    miniMapView = new QGraphicsView(miniMapScene);
    // The style sheet below selects the view by this name. Changing one without the other loses
    // the map picture.
    miniMapView->setObjectName(QStringLiteral("minimap_background"));
    miniMapView->setWindowTitle(tr("MiniMap"));
    miniMapView->setWindowIcon(QIcon(QStringLiteral(":/Resources/system.png")));
    miniMapView->setRenderHint(QPainter::Antialiasing, true);
    miniMapView->setCacheMode(QGraphicsView::CacheBackground);
    miniMapView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    miniMapView->setDragMode(QGraphicsView::ScrollHandDrag);
    miniMapView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    miniMapView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    miniMapView->setFixedSize(800, 428);
    miniMapView->setStyleSheet(QStringLiteral(
        "QWidget#minimap_background{background-color:rgb(128,128,128);border-image:url(:/Resources/"
        "minimap_bg.png);}"));
}

// Fills the list with one entry per usable IPv4 address, so an interface with two addresses
// appears twice, and then selects the saved interface.
void SkirmixServer::initNetworkInterfaceList()
{
    ui->cb_ifcfg->clear();
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!iface.isValid())
            continue;
        // The mask passes when either flag is set; an interface needs neither both nor a
        // particular one.
        if (!(iface.flags() & (QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast)))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = address.toString();
            // Drops loopback addresses and everything starting with 169., which covers the
            // self-assigned 169.254 range.
            if (text.startsWith(QLatin1String("127.")) || text.startsWith(QLatin1String("169.")))
                continue;
            // Each listed address adds its own bracketed suffix to the title.
            setWindowTitle(windowTitle() + QStringLiteral(" - [") + text + QStringLiteral("]"));
            // The interface index is stored as the item's data, which is what the saved setting is
            // matched against below.
            ui->cb_ifcfg->addItem(iface.humanReadableName() + QStringLiteral("(%1)").arg(text), iface.index());
        }
    }
    const int saved = QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
                          .value(QStringLiteral("config/networkInterface"), 0)
                          .toInt();
    // findData returns -1 when the saved interface is gone, and the combo box then keeps its
    // current entry. If the interface has several addresses, its first entry is taken.
    const int found = ui->cb_ifcfg->findData(saved);
    if (found >= 0)
        ui->cb_ifcfg->setCurrentIndex(found);
}

// The start-up counterpart of resetGameData. It also prepares widgets and creates and connects
// readyBox, so it belongs to start-up and not between matches.
void SkirmixServer::initGameData()
{
    clearCommandQueue();
    baseOfflineSeconds.fill(5);
    warningCounts.fill(0);
    robotUids.fill(0);
    baseUids.fill(0);
    // Wipes the whole record, so game_duration has to be set after this line, as it is further
    // down.
    gameStatus = game_status_t();

    ui->BTN_3MIN->setText(tr("Prepare Start"));
    ui->label_err_msg->clear();
    ui->label_err_msg_2->clear();

    // The floor of 1 matters because a QProgressBar with a range of 0 to 0 turns into a busy
    // indicator.
    const int baseMax = static_cast<int>(std::max<uint32_t>(maxHp[0], 1));
    for (QProgressBar *bar : {ui->pb_base_A, ui->pb_base_B}) {
        bar->setRange(0, baseMax);
        // arg replaces %1 only and leaves %v for the bar to fill in. A maximum of 2000 gives
        // "%v/2000", shown as "0/2000" at HP 0.
        bar->setFormat(tr("%v/%1").arg(baseMax));
    }
    ui->pb_base_A->setStyleSheet(baseBarStyle("yellow", RED_CHUNK));
    ui->pb_base_B->setStyleSheet(baseBarStyle("yellow", BLUE_CHUNK));

    robotOfflineSeconds.fill(5);
    // The restore windows measure the same start-up silence on the clock.
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        hpRestore.setSilent(slot, 5);

    ui->gb_red->setEnabled(false);
    ui->gb_blue->setEnabled(false);
    ui->btn_refresh->hide();
    ui->label_version->setText(QStringLiteral("3.0.2.126"));
    ui->cb_autoStart_onTime->setEnabled(false);

    // The box is only built here, not shown. The operator's answer arrives later through
    // buttonClicked.
    readyBox = new QMessageBox(QMessageBox::Question, tr("Confirm"), tr("All uints are ready, start game now ?"),
                               QMessageBox::Yes | QMessageBox::No, this,
                               Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    connect(readyBox, &QMessageBox::buttonClicked, this, &SkirmixServer::onMessageButtonClicked);

    pendingSetHp.fill(0);
    rememberedHp.fill(0);
    for (auto &row : hpLoss)
        row.fill(0);
    arrowLightStatus = 0;
    peripheralManager->clearArrowLightOverride();

    eventSeq = 1;
    gameStatus.game_duration = static_cast<uint16_t>(gameDuration);
    defenceBuffTaken.fill(0);

    mileageManager->reset();
    gameDataStatistics->clear();
    cmdResync.fill(1);
    for (RobotStatistics &s : robotStatistics)
        s.reset();
}

// Switches one base, 1 for red or 2 for blue, between online and offline; an offline value of 0
// means online. Going online resets the silence counter and the bar's colour but leaves the HP
// field alone, while going offline saves the HP and replaces it with the offline mark.
void SkirmixServer::setBaseOnline(uint8_t index, int offline)
{
    if (index != 1 && index != 2)
        return;
    QProgressBar *bar = index == 1 ? ui->pb_base_A : ui->pb_base_B;
    const char *chunk = index == 1 ? RED_CHUNK : BLUE_CHUNK;
    if (offline == 0) {
        baseOfflineSeconds[index - 1] = 0;
        hpRestore.heard(SLOT_RED_BASE + index - 1);
        baseHasReported[index - 1] = true;
        // Built once: every report of an online base compares against it.
        static const QString online[2] = {baseBarStyle("lightgray", RED_CHUNK), baseBarStyle("lightgray", BLUE_CHUNK)};
        setStyleSheetOnce(bar, online[index - 1]);
        return;
    }
    // Read before the field is overwritten below. If red goes offline at 1500, rememberedHp[10]
    // becomes 1500 and red_base_hp becomes HP_OFFLINE; a second offline call sees the mark and
    // leaves the 1500 in place. Blue uses entry 11.
    const uint16_t hp = index == 1 ? gameStatus.red_base_hp : gameStatus.blue_base_hp;
    // An offline mark is not an HP: a base that was already offline keeps the
    // HP it last reported.
    if (hp != HP_OFFLINE)
        rememberedHp[static_cast<size_t>(9 + index)] = hp;
    if (index == 1)
        gameStatus.red_base_hp = HP_OFFLINE;
    else
        gameStatus.blue_base_hp = HP_OFFLINE;
    bar->setStyleSheet(baseBarStyle("yellow", chunk));
    bar->setValue(0);
}

void SkirmixServer::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPalette pal;
    pal.setBrush(backgroundRole(), QBrush(Qt::white));
    setPalette(pal);
}

// Puts a hidden chart into each robot's group box. The pointers are kept so that showRobotPanels
// can tell the chart from the box's other widgets, which makes this a precondition of
// clearHpLossCharts.
void SkirmixServer::initPieChart()
{
    for (int n = 1; n <= ROBOT_SLOT_COUNT; ++n) {
        auto *box = formChild<QWidget>(this, QStringLiteral("gb_") + QString::number(n));
        auto *chart = new NightchartsWidget(box);
        chart->setGeometry(0, 0, 250, 250);
        chart->hide();
        pieCharts[static_cast<size_t>(n - 1)] = chart;
    }
}

void SkirmixServer::showRobotPanels()
{
    for (int n = 1; n <= ROBOT_SLOT_COUNT; ++n) {
        auto *box = formChild<QWidget>(this, QStringLiteral("gb_") + QString::number(n));
        // Only direct children are shown, so a widget deeper down that was hidden on its own stays
        // hidden.
        const auto children = box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *w : children) {
            if (w != pieCharts[static_cast<size_t>(n - 1)])
                w->show();
        }
    }
}

// Empties and hides the charts before the normal panel widgets return, since both occupy the same
// group boxes.
void SkirmixServer::clearHpLossCharts()
{
    for (NightchartsWidget *chart : pieCharts) {
        chart->clearItems();
        chart->repaint();
        chart->hide();
    }
    showRobotPanels();
}
