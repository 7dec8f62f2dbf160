#include "WindowGallery.h"

#include "ClientDataItem.h"
#include "ConfirmDlg.h"
#include "GameStatus.h"
#include "LogTypes.h"
#include "LogsDlg.h"
#include "NightchartsWidget.h"
#include "RefereeTexts.h"
#include "RobotSelfCheck.h"
#include "SelfCheckWidget.h"
#include "ServerOfflineWidget.h"
#include "SkirmixResources.h"
#include "SkirmixServerForm.h"
#include "StatisticsWidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>
#include <qcustomplot.h>

#include <cmath>

const int kFormWidth = 1366;
const int kFormHeight = 932;

namespace {

// While alive, the program's Chinese translation is installed ("zh"); "en"
// installs nothing.
class Language
{
public:
    explicit Language(const QString &code)
    {
        if (code == QLatin1String("en"))
            return;
        m_ok = code == QLatin1String("zh") && m_translator.load(QStringLiteral(SKIRMIX_FORMS_QM))
               && QCoreApplication::installTranslator(&m_translator);
    }
    ~Language() { QCoreApplication::removeTranslator(&m_translator); }
    bool ok() const { return m_ok; }

private:
    QTranslator m_translator;
    bool m_ok = true;
};

const char *const kPages[] = {"Operations", "Config", "tab", "tab_2", "tab_3", "tab_4"};

// The form on a plain widget, with the log view in its container as the
// main window puts it there.
class FormWindow : public QWidget
{
public:
    FormWindow()
    {
        skirmixInitResources(); // the form's icons and pictures
        ui.setupUi(this);
        auto *logs = new LogsDlg(ui.widget_log);
        logs->resize(ui.widget_log->size());
        auto *grid = new QGridLayout(ui.widget_log);
        grid->addWidget(logs);
        logs->addServerLine(QCoreApplication::translate("SkirmixServer", "Score confirmed!"), LOG_TYPE_OK);
    }

    // What the main window changes before the referee sees it: every page
    // but Operations leaves the tab bar, the field-device board, the bullet
    // and game-mode boxes, the reboot button and the byte rate are hidden,
    // the team boxes disabled, and a few captions are its own.
    void runningLook()
    {
        while (ui.tabWidget->count() > 1)
            ui.tabWidget->removeTab(1);
        for (QWidget *hidden : {static_cast<QWidget *>(ui.groupBox_12), static_cast<QWidget *>(ui.groupBox_34),
                                static_cast<QWidget *>(ui.label_byterate), static_cast<QWidget *>(ui.BTN_REBOOT_ALL),
                                static_cast<QWidget *>(ui.groupBox_8), static_cast<QWidget *>(ui.btn_refresh)})
            hidden->hide();
        ui.gb_red->setEnabled(false);
        ui.gb_blue->setEnabled(false);
        ui.cb_autoStart_onTime->setEnabled(false);
        const auto tr = [](const char *text) { return QCoreApplication::translate("SkirmixServer", text); };
        ui.BTN_3MIN->setText(tr("Prepare Start"));
        ui.label_err_msg->clear();
        ui.label_err_msg_2->clear();
        ui.label_version->setText(QStringLiteral("3.0.2.126"));
        QLabel *const names[10] = {ui.label_n_1, ui.label_n_2, ui.label_n_3, ui.label_n_4, ui.label_n_5,
                                   ui.label_n_6, ui.label_n_7, ui.label_n_8, ui.label_n_9, ui.label_n_10};
        for (QLabel *l : names)
            l->setText(tr("Power:"));
    }

    Ui::SkirmixServerClass ui;
};

std::unique_ptr<QWidget> formPage(int index)
{
    auto w = std::make_unique<FormWindow>();
    w->ui.tabWidget->setCurrentIndex(index);
    return w;
}

std::unique_ptr<QWidget> confirmDialog()
{
    auto dlg = std::make_unique<ConfirmDlg>();
    const uint8_t types[10] = {2, 1, 1, 3, 1, 2, 1, 1, 3, 1};
    for (uint8_t s = 0; s < 10; ++s)
        dlg->setRobotType(s, types[s]);
    round_result_t r;
    r.game_id = 128;
    r.red_team_id = 12;
    r.blue_team_id = 34;
    r.winner_team_id = 12;
    r.win_basis = QCoreApplication::translate("SkirmixServer", "Red team win,") + winReasonText(1);
    r.start_time = QStringLiteral("14:03:07");
    r.time_interval = 420;
    r.base_red_hp = 10000;
    r.base_blue_hp = 0;
    const int32_t red[5] = {5000, 1500, 1500, 1500, 1500};
    const int32_t blue[5] = {0, 0, 1350, HP_OFFLINE, 0};
    for (int i = 0; i < 5; ++i) {
        r.red_robot_hp[i] = red[i];
        r.blue_robot_hp[i] = blue[i];
    }
    dlg->setTeamNames(QStringLiteral("Northern Robotics Club"), QStringLiteral("Harbour Tech Blue"));
    dlg->setGameInfo(r);
    return dlg;
}

std::unique_ptr<QWidget> logsDialog()
{
    auto dlg = std::make_unique<LogsDlg>();
    const auto tr = [](const char *text) { return QCoreApplication::translate("SkirmixServer", text); };
    dlg->addServerLine(tr("Score confirmed!"), LOG_TYPE_OK);
    dlg->addServerLine(QStringLiteral("Red 1 login"), LOG_TYPE_USER);
    dlg->addServerLine(QStringLiteral("Blue Base offline"), LOG_TYPE_ALERT);
    return dlg;
}

// The faults a self-check finds when little is ready: team clients missing,
// robots offline, modules faulty, every field device offline and island
// modules with underscores in their names.
template <class Dialog>
void fillFaults(Dialog *d)
{
    const QStringList slotTexts{
        QStringLiteral("Client Wifi "),
        RobotSelfCheck::tr("Striker%1 ").arg(0) + RobotSelfCheck::tr("Striker%1 ").arg(3) + RobotSelfCheck::tr("RFID "),
        RobotSelfCheck::tr("Camera ") + RobotSelfCheck::tr("UWB "),
        RobotSelfCheck::tr("Blood%1 ").arg(2) + RobotSelfCheck::tr("ShooterDetect%1 ").arg(1),
        QString(),
        QStringLiteral("Wifi "),
        QStringLiteral("Client "),
        QString(),
        RobotSelfCheck::tr("ShooterDetect0 "),
        QString(),
        QStringLiteral("Wifi "),
        QString(),
    };
    for (int slot = 0; slot < 12; ++slot)
        d->setRobotText(slot, slotTexts.at(slot));
    d->clearDeviceTexts();
    for (int device = 0; device < 6; ++device)
        d->appendDeviceText(device, SelfCheckBoard::deviceName(device));
    d->appendDeviceText(6, SelfCheckBoard::islandModuleName(0) + QLatin1Char(' ') + SelfCheckBoard::islandModuleName(7)
                               + QLatin1Char(' ') + SelfCheckBoard::islandModuleName(15) + QLatin1Char(' '));
}

std::unique_ptr<QWidget> selfCheckDialog()
{
    auto d = std::make_unique<SelfCheckWidget>();
    fillFaults(d.get());
    return d;
}

std::unique_ptr<QWidget> offlineDialog()
{
    auto d = std::make_unique<ServerOfflineWidget>();
    fillFaults(d.get());
    gps_data_t gps{};
    gps.anchor_mask = 0x2D;
    d->setAnchorsOnline(gps);
    d->updateAnchorIcons();
    return d;
}

// Channels some minutes into a match: sequences in the thousands, byte
// totals of six digits, a few frames lost, the bases and a field device.
std::unique_ptr<QWidget> statisticsWindow()
{
    auto w = std::make_unique<StatisticsWidget>();
    auto now = std::make_shared<qint64>(0);
    w->setTickSource([now]() { return *now; });
    const int ids[] = {1, 2, 3, 6, 7, 11, 12, 21};
    for (int id : ids) {
        ClientDataItem item;
        item.id = id;
        item.bytes = 66;
        item.hasStatus = true;
        for (int seq = 1; seq <= 2400; ++seq) {
            if (seq % (97 + id) == 0)
                continue; // a frame lost on the way
            item.sequence = seq;
            item.rssi = 40 + id + int(10 * std::sin(seq / 40.0));
            item.power = float(30 + id + 8 * std::sin(seq / 25.0 + id));
            *now += 20;
            w->onUpdateStatisticsWidgetData(3, &item);
        }
    }
    w->onCalcByteRate();
    return w;
}

// A channel's live chart, the window that a double click on its row of the
// link statistics opens. The statistics window that keeps it lives as long.
class PlotWindow : public QWidget
{
public:
    PlotWindow()
        : m_statistics(statisticsWindow())
    {
        auto *statistics = static_cast<StatisticsWidget *>(m_statistics.get());
        // The chart of a channel exists once the operator has opened it
        // with a double click on its row.
        auto *table = statistics->findChild<QTableWidget *>();
        for (int row = 0; table && row < table->rowCount() && !statistics->plot(1); ++row)
            statistics->onItemDBClicked(table->item(row, 0));
        QCustomPlot *plot = statistics->plot(1);
        plot->setParent(this);
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(plot);
        resize(plot->size());
        plot->replot();
    }

private:
    std::unique_ptr<QWidget> m_statistics;
};

} // namespace

QStringList galleryFormPageNames()
{
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << QStringLiteral("form_page_%1_%2").arg(i).arg(QLatin1String(kPages[i]));
    return names;
}

QStringList galleryViewNames()
{
    return {QStringLiteral("form_operations_running"), QStringLiteral("confirm_dlg"), QStringLiteral("logs_dlg"),
            QStringLiteral("self_check_dialog"), QStringLiteral("offline_dialog"), QStringLiteral("statistics_window"),
            QStringLiteral("statistics_plot")};
}

QStringList galleryWindowNames()
{
    return galleryFormPageNames() + galleryViewNames();
}

void addGalleryRows(const QStringList &windows)
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("window");
    for (const char *language : {"en", "zh"})
        for (const QString &window : windows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), window)))
                << QString::fromLatin1(language) << window;
}

std::unique_ptr<QWidget> openGalleryWindow(const QString &name, const QString &language)
{
    const Language lang(language);
    if (!lang.ok())
        return nullptr;
    for (int i = 0; i < 6; ++i)
        if (name == QStringLiteral("form_page_%1_%2").arg(i).arg(QLatin1String(kPages[i])))
            return formPage(i);
    if (name == QLatin1String("form_operations_running")) {
        auto w = std::make_unique<FormWindow>();
        w->runningLook();
        return w;
    }
    if (name == QLatin1String("confirm_dlg"))
        return confirmDialog();
    if (name == QLatin1String("logs_dlg"))
        return logsDialog();
    if (name == QLatin1String("self_check_dialog"))
        return selfCheckDialog();
    if (name == QLatin1String("offline_dialog"))
        return offlineDialog();
    if (name == QLatin1String("statistics_window"))
        return statisticsWindow();
    if (name == QLatin1String("statistics_plot"))
        return std::make_unique<PlotWindow>();
    return nullptr;
}

namespace {

struct Cause {
    const char *name;
    QColor colour;
    float percent;
};

// The six HP-loss causes with their colours, and shares of a typical kill.
const Cause kCauses[] = {
    {"ATTACK", QColor(200, 10, 50), 22.5f},     {"OVERSPEED", QColor(155, 187, 88), 12.5f},
    {"OVERCLOCK", QColor(91, 91, 91), 10.0f},   {"POWEROVERFLOW", QColor(203, 176, 97), 15.0f},
    {"MODULEOFFLINE", QColor(80, 130, 180), 15.0f}, {"PUNISH", QColor(125, 125, 125), 25.0f},
};

} // namespace

QStringList pieChartCauses()
{
    QStringList names;
    for (const Cause &c : kCauses)
        names << QString::fromLatin1(c.name);
    return names;
}

std::unique_ptr<QWidget> openPieChartPanel(const QString &language, QWidget **chart, int onlyCause)
{
    const Language lang(language);
    if (!lang.ok())
        return nullptr;
    auto w = std::make_unique<FormWindow>();
    w->runningLook();
    // as the window shows a killed robot: the chart over robot box 1, whose
    // own widgets are hidden
    auto *pie = new NightchartsWidget(w->ui.gb_1);
    pie->setGeometry(0, 0, 250, 250);
    for (int i = 0; i < int(sizeof kCauses / sizeof kCauses[0]); ++i) {
        if (onlyCause >= 0 && i != onlyCause)
            continue;
        const Cause &c = kCauses[i];
        pie->addItem(QCoreApplication::translate("SkirmixServer", c.name), c.colour, c.percent);
    }
    for (QWidget *child : w->ui.gb_1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != pie)
            child->hide();
    pie->show();
    *chart = pie;
    return w;
}
