// The robot-event viewer program, the screen-recorder keys and the hot keys
// that lock and unlock the field-device configuration widgets.
#include "SkirmixServer.h"

#include "Overrides.h"
#include "PeripheralManager.h"
#include "ScreenRecorderKeys.h"
#include "SkirmixServerForm.h"

#include <QKeySequence>
#include <QProcess>
#include <QShortcut>
#include <QTimer>

#include <cstdio>

namespace {

// The event viewer program: SKIRMIX_EVENT_VIEWER, else RoundFeed beside the
// server.
QString eventViewerProgram()
{
    const QString configured = qEnvironmentVariable("SKIRMIX_EVENT_VIEWER");
    if (!configured.isEmpty())
        return configured;
    return skirmixAppDir() + QStringLiteral("/RoundFeed");
}

// One viewer instance. Its output goes to the server's own console, so an
// unread pipe never fills; ending the object ends the program and waits for
// it.
class EventViewerProcess : public QProcess {
public:
    explicit EventViewerProcess(QObject *parent)
        : QProcess(parent)
    {
        setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~EventViewerProcess() override { close(); }
};

} // namespace

void SkirmixServer::startRoundFeed()
{
    auto *process = new EventViewerProcess(this);
    eventViewerProcess = process;
    // Success and failure are judged from the process's own signals. The
    // box about a failure is shown from the window's event loop, never
    // inside the constructor nor inside the process's signal: the box runs
    // an event loop of its own, in which the window may close and delete the
    // process while the process is still sending its signal.
    connect(process, &QProcess::started, this, [] {
        std::printf("robot event started!\n");
        std::fflush(stdout);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        std::printf("robot event process start error:0x%.8X\n", static_cast<unsigned>(error));
        std::fflush(stdout);
        const QString text = QStringLiteral("Start Process Error!");
        appendServerLog(tr("Robot event viewer %1 could not be started: %2")
                            .arg(process->program(), process->errorString()),
                        LOG_TYPE_ALERT);
        deferredProblems << text;
        if (constructionDone)
            QTimer::singleShot(0, this, &SkirmixServer::showDeferredProblems);
    });
    process->start(eventViewerProgram(), QStringList(), QIODevice::ReadWrite);
}

void SkirmixServer::stopRoundFeed()
{
    if (!eventViewerProcess)
        return;
    eventViewerProcess->close();
    delete eventViewerProcess;
    eventViewerProcess = nullptr;
}

void SkirmixServer::on_BTN_SHOW_ROBOT_LOG_clicked()
{
    startRoundFeed();
}

void SkirmixServer::on_StartScreenCAP_clicked()
{
    recorderKeys->press(ScreenRecorderKeys::StartKey);
}

void SkirmixServer::on_StopScreenCAP_clicked()
{
    recorderKeys->press(ScreenRecorderKeys::StopKey);
}

void SkirmixServer::createHotkeys()
{
    hotkeys[0] = new QShortcut(QKeySequence(QStringLiteral("ctrl+alt+h")), this);
    hotkeys[1] = new QShortcut(QKeySequence(QStringLiteral("ctrl+alt+o")), this);
    for (QShortcut *key : hotkeys) {
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &SkirmixServer::onHotkeyActivied);
    }
}

void SkirmixServer::onHotkeyActivied()
{
    QObject *key = sender();
    if (key != hotkeys[0] && key != hotkeys[1])
        return;
    const bool unlock = key == hotkeys[1];
    QWidget *const locked[] = {
        ui->sp_big_buff_interval, ui->sp_bullets_auto_append_count, ui->sp_bullets_append_interval,
        ui->sp_res_buff_value, ui->sp_base_max_offline_time, ui->cb_base_offline_timeout,
        ui->btn_set_general_cfg, ui->sp_append_bullets, ui->pushButton_setlight_0, ui->pushButton_setlight_1,
        ui->pushButton_setlight_2, ui->pushButton_setlight_3, ui->pushButton_closeset, ui->airport_start_time,
        ui->airport_occupation_time, ui->airport_cooling_time, ui->pillar_start_time,
        ui->pillar_occupation_time, ui->pillar_cooling_time, ui->airport_start_recover_hp,
        ui->airport_recover_hp_per_second, ui->magazine_start_time,
    };
    for (QWidget *w : locked)
        w->setEnabled(unlock);
    if (!unlock)
        on_pushButton_closeset_clicked();
}
