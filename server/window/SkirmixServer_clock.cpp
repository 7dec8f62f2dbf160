// The match clock and state machine: preparation, self-check, start
// countdown, fight, pause, reset, the automatic starts and the 100 ms tick.
// The steps, their order and the clock live in MatchFlow and MatchClock;
// this file performs what a step asks of the window.
#include "SkirmixServer.h"

#include "ClockTexts.h"
#include "CurrentGameInfo.h"
#include "DialogPolicy.h"
#include "MiniMapItem.h"
#include "PeripheralManager.h"
#include "SkirmixServerForm.h"
#include "SoundPlayer.h"
#include "StatisticsWidget.h"
#include "sqlWorker.h"

#include <QDateTime>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Button slots, the delayed start and the 100 ms tick all pass their request to matchFlow, and the
// functions further down carry out the effects of its steps. gameStatus.game_state ties the parts
// together: fightStarts sets it to fighting, checkTeamsReady acts only while preparing, and
// elapsedGameTime gives a time only during a fight. The database transaction spans the match:
// countdownBegun opens it and resetEnds rolls it back if it is still open. Controls locked on the
// way into a start are unlocked in resetBegins.
void SkirmixServer::on_BTN_3MIN_clicked()
{
    matchFlow.prepare();
}

void SkirmixServer::on_BTN_PREPARE_START_clicked()
{
    matchFlow.startPreparation();
}

void SkirmixServer::onStartSelfCheck()
{
    matchFlow.startSelfCheck();
}

void SkirmixServer::on_BTN_START_clicked()
{
    matchFlow.start();
}

void SkirmixServer::onStartCountdown()
{
    matchFlow.runStartCountdown();
}

void SkirmixServer::on_BTN_RESET_clicked()
{
    matchFlow.reset();
}

void SkirmixServer::on_BTN_PAUSE_RESUME_clicked(bool checked)
{
    matchFlow.pauseClicked(checked);
}

// ---------------------------------------------------------------------------
// What the match's steps do to the form, the sounds, the clients and the field

int SkirmixServer::fightSeconds() const
{
    return static_cast<int>(gameDuration);
}

int SkirmixServer::selfCheckSeconds() const
{
    return static_cast<int>(selfCheckDuration);
}

int SkirmixServer::preparationSeconds() const
{
    return ui->lineEdit_prepareTime->value();
}

bool SkirmixServer::autoStartOnTime() const
{
    return ui->cb_autoStart_onTime->isChecked();
}

bool SkirmixServer::pauseButtonDown() const
{
    return ui->BTN_PAUSE_RESUME->isChecked();
}

void SkirmixServer::setPauseButtonDown(bool down)
{
    ui->BTN_PAUSE_RESUME->setChecked(down);
}

void SkirmixServer::setStartEnabled(bool enabled)
{
    ui->BTN_START->setEnabled(enabled);
}

void SkirmixServer::resetRobots()
{
    resetAllRobots();
}

void SkirmixServer::resetBegins()
{
    on_StopScreenCAP_clicked();
    // Undoes the locks of a start: startArmed disabled these two buttons, and startBegins disabled
    // the preparation group below.
    ui->BTN_RESET_ALL->setEnabled(true);
    ui->BTN_REBOOT_ALL->setEnabled(true);
    on_BTN_STOP_clicked();
    ui->groupBox_prepare->setEnabled(true);
    ui->label_countdown_game->clear();
    ui->label_countdown_prepare->clear();
    sendGameEvent(GAME_EVENT_RESET, 0);
    appendServerLog(tr("Reset Game Status"), LOG_TYPE_MESSAGE);
}

void SkirmixServer::resetEnds()
{
    resultReportRetries.clear();
    // The rows of a match that did not end are not kept.
    if (matchTransactionOpen) {
        dbWorker->rollback();
        // Cleared so that a second reset does not roll back again and the next countdownBegun
        // opens a new transaction.
        matchTransactionOpen = false;
    }
    peripheralManager->stopAll();
    resetGameData();
}

void SkirmixServer::preparationClears()
{
    resetGameData();
    resetSelfCheck();
}

void SkirmixServer::preparationBegins()
{
    ui->label_countdown_game->clear();
}

void SkirmixServer::preparationBegun(int seconds)
{
    ui->label_countdown_prepare->setText(formatClock(seconds));
    appendServerLog(tr("Start Prepare Countdown..."), LOG_TYPE_MESSAGE);
    // Ready marks left from an earlier match would otherwise satisfy checkTeamsReady at once in
    // this preparation.
    for (ClientPanel *panel : clientPanels)
        panel->ready = 0;
    peripheralManager->pulseDevices();
    sendGameEvent(GAME_EVENT_PREPARE, 0);
    clearHpLossCharts();
}

void SkirmixServer::startBegins()
{
    on_StopScreenCAP_clicked();
    on_StartScreenCAP_clicked();
    statisticsWidget->clearAll();
    if (ui->cb_game_model->isChecked())
        setGameDefaultModel();
    resetGameData();
    resetAllRobots();
    peripheralManager->stopAll();
    // Preparation controls stay locked from here until resetBegins enables the group again.
    ui->groupBox_prepare->setEnabled(false);
}

void SkirmixServer::startArmed()
{
    ui->BTN_RESET_ALL->setEnabled(false);
    ui->BTN_REBOOT_ALL->setEnabled(false);
    countdownSound->play();
}

void SkirmixServer::armStartDelay()
{
    // A startDelay callable replaces the timer entirely; no shot is armed then, so the callable
    // has to see to it that onStartCountdown runs. With the timer, passing this as context drops
    // the pending shot if the window is destroyed first.
    if (startDelay)
        startDelay();
    else
        QTimer::singleShot(MatchClock::START_DELAY_MS, this, &SkirmixServer::onStartCountdown);
}

void SkirmixServer::countdownBegins()
{
    ui->label_countdown_game->setText(formatClock(static_cast<int>(gameDuration)));
    ui->label_countdown_prepare->clear();
    sendGameEvent(GAME_EVENT_COUNTDOWN, 0);
    peripheralManager->pulseDevices();
}

void SkirmixServer::countdownBegun()
{
    ui->label_countdown_prepare->setText(QStringLiteral("5"));
    appendServerLog(tr("Start countdown..."), LOG_TYPE_MESSAGE);
    // The flag keeps a repeated countdown inside the transaction that is already open instead of
    // opening a second one.
    if (!matchTransactionOpen) {
        dbWorker->openTransaction();
        matchTransactionOpen = true;
    }
}

void SkirmixServer::selfCheckBegins()
{
    ui->label_countdown_game->setText(formatClock(static_cast<int>(gameDuration)));
    ui->label_countdown_prepare->clear();
}

void SkirmixServer::selfCheckBegun()
{
    // Shows the self-check and the freeze as one span in plain seconds, not as a clock: 20 and 5
    // would read "25". selfCheckSeconds() returns the first part alone.
    ui->label_countdown_prepare->setText(QString::number(selfCheckDuration + freezeDuration));
    appendServerLog(tr("Start Selfchecking..."), LOG_TYPE_MESSAGE);
}

void SkirmixServer::countdownPaused()
{
    appendServerLog(tr("The countdown paused!"), LOG_TYPE_MESSAGE);
}

void SkirmixServer::countdownResumed()
{
    appendServerLog(tr("The countdown continue!"), LOG_TYPE_ALERT);
}

void SkirmixServer::thirtySecondsLeft()
{
    countdownTo30sSound->play();
    peripheralManager->setCountdownStates();
}

void SkirmixServer::showPreparationLabel(const QString &text)
{
    ui->label_countdown_prepare->setText(text);
}

void SkirmixServer::showFightClock(int remain)
{
    ui->label_countdown_prepare->clear();
    ui->label_countdown_game->setText(formatClock(remain));
}

void SkirmixServer::fightStarts()
{
    appendServerLog(tr("Game Started"), LOG_TYPE_ALERT);
    current_game_info_t game = currentGameInfo();
    // Id 0 stands for no scheduled game. The current epoch second becomes the id, so local tests
    // started in different seconds get different ids.
    if (game.game_id == 0) {
        // No scheduled game: the match is recorded as a local test.
        game.game_id = static_cast<int>(QDateTime::currentSecsSinceEpoch());
        game.stage = QStringLiteral("LocalTest");
        game.round = 0;
        game.blue_team.id = 2;
        game.red_team.id = 1;
        game.red_score = 0;
        game.blue_score = 0;
    }
    std::printf("dataManger.appendgame currentThread: %llu\n",
                static_cast<unsigned long long>(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    std::fflush(stdout);
    // The game row is written before the state changes to fighting. Field events store rows only
    // when elapsedGameTime() is not empty, which needs that state, so the game's own row comes
    // first.
    dbWorker->appendgame(game);
    gameStatus.game_state = GAME_STATE_FIGHTING;
    peripheralManager->startGame();
    roundResult.start_time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

void SkirmixServer::lockAirports()
{
    peripheralManager->setAirportsLocked(true);
}

void SkirmixServer::timeUp()
{
    appendServerLog(tr("Game Over,timeout!"), LOG_TYPE_ALERT);
    judgeGame();
}

// ---------------------------------------------------------------------------

void SkirmixServer::checkTeamsReady()
{
    // Index 6 is read below, so at least seven panels must exist.
    if (clientPanels.size() < 7)
        return;
    // Panels 1 and 6 alone decide; the ready marks of the others are not looked at.
    if (!clientPanels[1]->ready || !clientPanels[6]->ready)
        return;
    if (gameStatus.game_state != GAME_STATE_PREPARING)
        return;
    // The automatic start takes precedence over the prompt, so with the box checked the operator
    // is not asked.
    if (ui->cb_autoStart_onReady->isChecked()) {
        on_BTN_START_clicked();
        return;
    }
    if (readyBox->isVisible())
        return;
    if (operatorDialogsSuppressed()) {
        appendServerLog(readyBox->windowTitle() + QStringLiteral(": ") + readyBox->text(), LOG_TYPE_MESSAGE);
        // The box's default answer is Yes.
        on_BTN_START_clicked();
        return;
    }
    readyBox->show();
}

// Any answer other than Yes leaves the match as it is.
void SkirmixServer::onMessageButtonClicked(QAbstractButton *btn)
{
    if (readyBox->standardButton(btn) != QMessageBox::Yes)
        return;
    // The prompt may have stayed open while the match moved on.
    if (gameStatus.game_state != GAME_STATE_PREPARING)
        return;
    on_BTN_START_clicked();
}

void SkirmixServer::onTimeTick()
{
    // The flow advances first, so the broadcast and the status label below already carry the state
    // this tick produced.
    matchFlow.tick();
    broadcastGameStatus();
    for (const auto &item : bigBuffItems)
        item->update();
    refreshDevicePanels();
    ui->label_status->setText(gameStateName());
    expireDefenceRunes();
}

void SkirmixServer::startTimers()
{
    // The interval is read from the spin box once, here; a later edit does not change the running
    // timer by itself.
    notifyTimer->start(ui->sb_notifyInterval->value());
    heartbeatTimer->start(1000);
    reportTimer->start(100);
    tickTimer->start(100);
    QTimer::singleShot(1000, this, &SkirmixServer::on_btn_refresh_clicked);
}

QString SkirmixServer::gameStateName() const
{
    return ::gameStateName(gameStatus.game_state);
}

// Returns an empty string outside a fight. The field-event handlers use that as their sign to
// write no database row.
QString SkirmixServer::elapsedGameTime() const
{
    if (gameStatus.game_state != GAME_STATE_FIGHTING)
        return QString();
    // A negative clock reading is shown as zero.
    return formatGameTime(std::max<qint64>(0, matchClock.elapsedMs()));
}

QString SkirmixServer::formatGameTime(qint64 ms)
{
    // The leading :: selects the free function; without it the name would find this member, which
    // would call itself without end.
    return ::formatGameTime(ms);
}

QString SkirmixServer::formatMinutes(int seconds)
{
    return ::formatMinutes(seconds);
}
