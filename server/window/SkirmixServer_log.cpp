// The operator log hub, the team clients' state in the robot panels, and the
// window's own small buttons and keys.
#include "SkirmixServer.h"

#include "LogsDlg.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServerForm.h"
#include "SoundPlayer.h"
#include "StatisticsWidget.h"

#include <QDesktopServices>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QSettings>
#include <QUrl>

namespace {

// The local log page: a page served on the referee's own computer.
const char *const LOCAL_LOG_PAGE = "http://127.0.0.1:8080/logs.html";

// showNormal comes first because raising or activating does not restore a minimised window. It
// also ends a maximised state.
void bringToFront(QWidget *w)
{
    w->showNormal();
    w->raise();
    w->activateWindow();
}

} // namespace

// Server lines go to the log dialog and, by signal, to the log manager. Once exitLogged is set,
// both are bypassed and the text reaches the debug output only.
void SkirmixServer::appendServerLog(QString szText, int logType)
{
    if (exitLogged) {
        qDebug("%s", qUtf8Printable(tr("[S] - ") + szText));
        return;
    }
    logsDlg->addServerLine(szText, logType);
    emit appendToLogManager(tr("[S] - ") + szText);
}

// Robot lines do not appear in the log dialog. They go to the debug output whatever exitLogged
// says, and to the log manager until it is set.
void SkirmixServer::appendRobotLog(QString szText, int logType)
{
    Q_UNUSED(logType);
    qDebug("%s", qUtf8Printable(tr("[R]") + szText));
    if (!exitLogged)
        emit appendToLogManager(tr("[R] - ") + szText);
}

void SkirmixServer::onReceiveSocketInfo(ClientItem current_client, int index)
{
    // The index selects a panel directly, so one outside the list is dropped here.
    if (index < 0 || index >= clientPanels.size())
        return;
    ClientPanel *panel = clientPanels[index];
    panel->ready = current_client.ready ? 1 : 0;
    panel->nameLabel->setText(current_client.name);
    const uint8_t online = current_client.loggedIn ? 1 : 0;
    // The icon is loaded only when the login state flips. Panels start with online at 0, so the
    // first login counts as a change.
    if (panel->online != online) {
        panel->online = online;
        panel->kickButton->setIcon(QIcon(online ? QStringLiteral(":/Resources/online.png")
                                                : QStringLiteral(":/Resources/offline.png")));
    }
    // Runs on each accepted report, since the ready mark may have changed while the online state
    // did not.
    checkTeamsReady();
}

void SkirmixServer::onReceivedByteRate(int byterate)
{
    QString text;
    // 1024 still shows as "1024 bytes/s", while 1536 shows as 1.50 kb/s, padded with spaces to six
    // characters.
    if (byterate <= 1024)
        text = tr("%1 bytes/s").arg(byterate);
    else
        text = tr("%1 kb/s").arg(byterate / 1024.0, 6, 'f', 2, QLatin1Char(' '));
    ui->label_byterate->setText(text);
}

void SkirmixServer::on_BTN_SEND_MSG_clicked()
{
    const QString text = ui->edit_Msg->toPlainText();
    // An empty box is neither sent nor logged.
    if (text.isEmpty())
        return;
    sendMessageToAll(text);
    appendServerLog(tr("Send Message[%1] to all client").arg(text), LOG_TYPE_MESSAGE);
}

// Takes the same send path as the button but adds no log line.
void SkirmixServer::onMessagetoAll(const QString &text)
{
    sendMessageToAll(text);
}

void SkirmixServer::on_BTN_SHOW_LOGS_clicked()
{
    ui->widget_log->setVisible(!ui->widget_log->isVisible());
}

void SkirmixServer::on_BTN_SHOW_OFFLINE_MODEL_clicked()
{
    bringToFront(offlineWidget);
}

void SkirmixServer::on_BTN_SHOW_MINIMAP_clicked()
{
    bringToFront(miniMapView);
}

void SkirmixServer::on_btn_statistics_clicked()
{
    bringToFront(statisticsWidget.get());
}

void SkirmixServer::on_BTN_SPEAK_clicked()
{
    bigBuffSound->play();
}

// Silences all five sounds, not just the one that on_BTN_SPEAK_clicked starts.
void SkirmixServer::on_BTN_STOP_clicked()
{
    bigBuffSound->stop();
    countdownSound->stop();
    endSound->stop();
    addBulletsSound->stop();
    countdownTo30sSound->stop();
}

void SkirmixServer::on_openLogWebPage_clicked()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(LOCAL_LOG_PAGE)));
}

void SkirmixServer::on_cb_minimap_visible_clicked(bool bChecked)
{
    // The argument can be ignored because saveOptionBoxes reads the state from the widgets
    // themselves.
    Q_UNUSED(bChecked);
    saveOptionBoxes();
}

void SkirmixServer::on_cb_autoStart_onTime_clicked(bool bChecked)
{
    Q_UNUSED(bChecked);
    saveOptionBoxes();
}

void SkirmixServer::on_cb_autoStart_onReady_clicked(bool bChecked)
{
    Q_UNUSED(bChecked);
    saveOptionBoxes();
}

void SkirmixServer::on_cb_show_minimap_pos_value_clicked(bool bChecked)
{
    Q_UNUSED(bChecked);
    saveOptionBoxes();
}

// Writes all four boxes on each click. The callers are clicked slots, which setChecked does not
// trigger, so setting a box from code does not write the settings.
void SkirmixServer::saveOptionBoxes()
{
    QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    settings.setValue(QStringLiteral("config/IsMinimapVisible"), ui->cb_minimap_visible->isChecked());
    settings.setValue(QStringLiteral("config/auto_start_on_time"), ui->cb_autoStart_onTime->isChecked());
    settings.setValue(QStringLiteral("config/auto_start_on_ready"), ui->cb_autoStart_onReady->isChecked());
    settings.setValue(QStringLiteral("config/showPosValue"), ui->cb_show_minimap_pos_value->isChecked());
}

void SkirmixServer::dataCommitResult(bool status)
{
    appendServerLog(status ? tr("Committed success!") : tr("Committed failed!"), LOG_TYPE_MESSAGE);
}

void SkirmixServer::keyPressEvent(QKeyEvent *event)
{
    // The modifier is tested as a mask, so Ctrl+Shift+Return works too. Key_Enter is the keypad's
    // key.
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Going through the button runs on_BTN_SEND_MSG_clicked with its empty-text check and log
        // line, and does nothing while the button is disabled.
        ui->BTN_SEND_MSG->animateClick(100);
    }
}
