// Judging, game over with the result and its confirmation, the end-of-game
// statistics and the once-a-second heartbeat duties. The decisions come from
// Judge and the statistics from the fold in EndStatistics; this file reads
// the window's bars and records for them and carries out what they decide.
#include "SkirmixServer.h"

#include "ConfirmDlg.h"
#include "DialogPolicy.h"
#include "EndStatistics.h"
#include "GameDataStatistics.h"
#include "HpLoss.h"
#include "MileageManager.h"
#include "PeripheralManager.h"
#include "RefereeTexts.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServerForm.h"
#include "SoundPlayer.h"
#include "TeamNames.h"
#include "le.h"
#include "sqlWorker.h"

#include <QDateTime>
#include <QMessageBox>
#include <QTextCodec>
#include <QTimer>

namespace {

const char *const OK_ICON = ":/Resources/ok_mini.png";
const char *const ALERT_ICON = ":/Resources/alert_mini.png";

// Copies the bar's numbers, so that the judge works on plain values and needs no widget.
HpBar barOf(const QProgressBar *bar)
{
    HpBar b;
    b.minimum = bar->minimum();
    b.maximum = bar->maximum();
    b.value = bar->value();
    return b;
}

void showIcon(QLabel *label, bool ok)
{
    label->setPixmap(QPixmap(QLatin1String(ok ? OK_ICON : ALERT_ICON)));
}

QByteArray gbk(const QString &text)
{
    // The codec is looked up once and kept. Qt returns null when it has no GBK codec, and the text
    // then goes out in the local 8-bit encoding.
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

} // namespace

// ---------------------------------------------------------------------------
// Judging

JudgeInputs SkirmixServer::judgeInputs() const
{
    // Takes one snapshot of the window and the game status, so the whole verdict rests on values
    // from the same moment.
    JudgeInputs in;
    in.gameState = gameStatus.game_state;
    in.baseCheck = ui->base_check->isChecked();
    in.conditions = winConditionEnabled;
    in.baseOfflineRule = ui->cb_base_offline_timeout->isChecked();
    // Clamped before the cast: a value of -1 would otherwise become 4294967295 seconds, a limit
    // that is practically out of reach.
    in.baseOfflineLimit = uint32_t(std::max(0, ui->sp_base_max_offline_time->value()));
    in.baseOfflineSeconds = baseOfflineSeconds;
    for (int i = 0; i < ROBOT_SLOT_COUNT; ++i) {
        // The judge gets both the bar and the status value of a robot, as the two are kept
        // separately.
        in.robotBars[size_t(i)] = barOf(clientPanels[i]->hpBar);
        in.robotHp[size_t(i)] = gameStatus.robots[i].hp;
    }
    // Red comes first, blue second; judgeGame relies on the same order when it reads clearBaseHp
    // and bases.
    in.baseBars = {barOf(ui->pb_base_A), barOf(ui->pb_base_B)};
    in.remainTime = gameStatus.remain_time;
    return in;
}

// Runs on each heartbeat. The notices go out first, then cleared base HP is written back, and the
// game ends last, so that gameOver already records the final HP.
void SkirmixServer::judgeGame()
{
    const JudgeVerdict v = judge.judge(judgeInputs());
    for (const JudgeVerdict::Notice &n : v.notices) {
        // The running offline count goes to the log and to the clients; the two too-long notices
        // are just logged.
        switch (n.kind) {
        case JudgeVerdict::BaseOffline: {
            const QString text = n.side == 1 ? tr("Red base offline for %1 !").arg(n.seconds)
                                             : tr("Blue base offline for %1 !").arg(n.seconds);
            appendServerLog(text, LOG_TYPE_MESSAGE);
            sendMessageToAll(text);
            break;
        }
        case JudgeVerdict::BothBasesTooLong:
            appendServerLog(tr("Both base offline for too long time !"), LOG_TYPE_MESSAGE);
            break;
        case JudgeVerdict::BaseTooLong:
            appendServerLog(n.side == 1 ? tr("Red base offline for too long time !")
                                        : tr("Blue base offline for too long time !"),
                            LOG_TYPE_MESSAGE);
            break;
        }
    }
    // Bar and status must change together: the next judgeInputs reads the bar, while showResult
    // records the status value.
    if (v.clearBaseHp[0]) {
        ui->pb_base_A->setValue(v.bases[0].value);
        gameStatus.red_base_hp = 0;
    }
    if (v.clearBaseHp[1]) {
        ui->pb_base_B->setValue(v.bases[1].value);
        gameStatus.blue_base_hp = 0;
    }
    if (!v.decided)
        return;
    // Must be set before gameOver, because showResult takes winner and reason from it.
    gameStatus.result = v.result();
    // showResult sets this back to 0 on the way through gameOver.
    gameDecided = 1;
    gameOver();
}

// Shared end of the referee, draw and pillar decisions. An undecided verdict leaves the result
// alone and announces nothing, so callers needn't check the game state first.
void SkirmixServer::applyDecision(const JudgeVerdict &verdict, const QString &announcement)
{
    if (!verdict.decided)
        return;
    gameStatus.result = verdict.result();
    appendServerLog(announcement, LOG_TYPE_MESSAGE);
    sendMessageToAll(announcement);
    gameOver();
}

void SkirmixServer::askRefereeWin(int side)
{
    // Side 1 is red; other values are treated as blue.
    const bool red = side == 1;
    // Yes is the default button, so pressing Enter confirms the win. The lambda hands the helper a
    // way to write to the server log.
    const QMessageBox::StandardButton answer = showOperatorBox(
        QMessageBox::Warning, tr("Warning"),
        red ? tr("Determine to judge the red team win?") : tr("Determine to judge the blue team win?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, this,
        [this](const QString &line) { appendServerLog(line, LOG_TYPE_MESSAGE); });
    if (answer != QMessageBox::Yes)
        return;
    // The match may have ended while the box was open.
    applyDecision(Judge::refereeWin(gameStatus.game_state, side),
                  red ? tr("Red team win judged by Server") : tr("Blue team win judged by Server"));
}

void SkirmixServer::on_BTN_RED_WIN_clicked()
{
    askRefereeWin(1);
}

void SkirmixServer::on_BTN_BLUE_WIN_clicked()
{
    askRefereeWin(2);
}

void SkirmixServer::on_BTN_KILL_ALL_clicked()
{
    // The decision comes before the kill: gameOver records the remaining HP while the robots still
    // have it. The kill itself goes out even when the verdict is undecided.
    applyDecision(Judge::killAllDraw(gameStatus.game_state), tr("Draw judged by Server"));
    killAllRobots();
    sendGameEvent(GAME_EVENT_KILL, 0);
    appendServerLog(tr("Kill All Robots"), LOG_TYPE_ALERT);
}

void SkirmixServer::judgePillarWin(int side)
{
    applyDecision(Judge::pillarWin(gameStatus.game_state, side),
                  side == 1 ? tr("Red team win judged by achieved pillar")
                            : tr("Blue team win judged by achieved pillar"));
}

// ---------------------------------------------------------------------------
// Game over and the result

void SkirmixServer::on_BTN_STOP_ALL_clicked()
{
    // Also called by gameOver. It sends the stop event but doesn't touch the game state, so
    // pressing the button alone doesn't end the match.
    ui->label_countdown_prepare->clear();
    sendGameEvent(GAME_EVENT_STOP_ALL, 0);
}

// Ends the match in a fixed order: stop the field, leave the fighting state, save the statistics,
// build the result, then commit. The state check makes a second call harmless, for instance when a
// referee decision follows a verdict of judgeGame.
void SkirmixServer::gameOver()
{
    // Game over runs once per match: only a match in the fight ends.
    if (gameStatus.game_state != GAME_STATE_FIGHTING)
        return;
    endSound->play();
    for (uint8_t station = 0; station < 2; ++station) {
        magazine_status_t m = peripheralStatus.magazine[station];
        // Clears the lowest bit and keeps the others, so an enable value of 3 becomes 2.
        m.enable = uint8_t(m.enable & ~1u);
        // total_bullets is left as it is, since the log lines below and the end statistics still
        // need it.
        m.pushed_total = 0;
        peripheralStatus.magazine[station] = m;
        // The whole record is written to the buffer, but just its first RESET_PUSH_SIZE bytes are
        // sent.
        uint8_t bytes[magazine_status_t::WIRE_SIZE];
        m.toBytes(bytes);
        peripheralManager->sendToMagazine(station, bytes, magazine_status_t::RESET_PUSH_SIZE, PERI_CMD_STATUS);
    }
    appendServerLog(tr("Red Team Total Bullets: %1").arg(peripheralStatus.magazine[0].total_bullets),
                    LOG_TYPE_MESSAGE);
    appendServerLog(tr("Blue Team Total Bullets: %1").arg(peripheralStatus.magazine[1].total_bullets),
                    LOG_TYPE_MESSAGE);
    for (QWidget *w : {static_cast<QWidget *>(ui->BTN_RESET_ALL), static_cast<QWidget *>(ui->BTN_REBOOT_ALL),
                       static_cast<QWidget *>(ui->groupBox_prepare)})
        w->setEnabled(true);
    // The clock stops and Start is enabled again.
    matchFlow.gameOver();
    // The inner result feeds the outer call, so the changes for both sides land in one value and
    // the remaining light flags are carried along.
    peripheralStatus.light_flags = withBlueInvincible(withRedInvincible(peripheralStatus.light_flags, 0), 0);
    on_BTN_STOP_ALL_clicked();
    // Must come before showResult, whose dialog opens in this state alone. From here on a further
    // gameOver returns at once.
    gameStatus.game_state = GAME_STATE_VALIDATING;
    // Has to precede reportStatistics, which sends the teams' figures worked out here.
    saveEndStatistics();
    reportStatistics(gameDataStatistics->teams());
    showResult();
    peripheralManager->stopAll();
    // win_basis is filled in by showResult, so this line can't move above it.
    appendServerLog(tr("Game over,%1").arg(roundResult.win_basis), LOG_TYPE_ALERT);
    // The summary reads the HP-loss rows and is therefore written before the charts are cleared.
    showHpLossSummary();
    clearHpLossCharts();
    appendServerLog(tr("Committing data to database....please wait"), LOG_TYPE_MESSAGE);
    // The statistics, remaining HP and score were handed to dbWorker above, so the commit has to
    // stay behind them. The flag drops first, which keeps the same transaction from being
    // committed twice.
    if (matchTransactionOpen) {
        matchTransactionOpen = false;
        dbWorker->commit();
    } else {
        appendServerLog(tr("No match transaction was open: nothing was committed"), LOG_TYPE_ALERT);
        // Without a commit no answer would come from the database, so the failure is passed on
        // directly.
        dataCommitResult(false);
    }
    on_StopScreenCAP_clicked();
}

// Fills roundResult, writes the remaining HP and the score to the database and readies the
// confirmation dialog. It needs gameStatus.result to be set and runs inside gameOver, before the
// commit.
void SkirmixServer::showResult()
{
    gameDecided = 0;
    const current_game_info_t game = currentGameInfo();
    // Whole seconds, rounded down: 419999 ms gives 419. A negative clock reading counts as 0.
    const qint64 seconds = std::max<qint64>(0, matchClock.elapsedMs() / 1000);
    roundResult.time_interval = int32_t(seconds);
    roundResult.round = game.round;
    // Without a scheduled game the local-test ids are the sides' numbers.
    roundResult.red_team_id = game.game_id == 0 ? 1 : game.red_team.id;
    roundResult.blue_team_id = game.game_id == 0 ? 2 : game.blue_team.id;

    // The last argument is 1 for a unit that was online and 0 for one at HP_OFFLINE; in the latter
    // case the marker itself is stored as the HP.
    const auto remain = [this](uint8_t type, uint8_t id, uint16_t hp) {
        dbWorker->append_remain_hp(type, id, hp, hp != HP_OFFLINE ? 1 : 0);
    };
    roundResult.base_red_hp = gameStatus.red_base_hp;
    remain(ROBOT_TYPE_BASE, BASE_ID_RED, gameStatus.red_base_hp);
    roundResult.base_blue_hp = gameStatus.blue_base_hp;
    remain(ROBOT_TYPE_BASE, BASE_ID_BLUE, gameStatus.blue_base_hp);
    // Status slots hold the red robots first and the blue ones ROBOTS_PER_TEAM further on.
    // Database ids count from 1 in the same order, so slot 0 is id 1.
    for (int i = 0; i < ROBOTS_PER_TEAM; ++i) {
        const uint16_t red = gameStatus.robots[i].hp;
        const uint16_t blue = gameStatus.robots[i + ROBOTS_PER_TEAM].hp;
        roundResult.red_robot_hp[i] = red;
        remain(ROBOT_TYPE_ALL, uint8_t(i + 1), red);
        roundResult.blue_robot_hp[i] = blue;
        remain(ROBOT_TYPE_ALL, uint8_t(i + 1 + ROBOTS_PER_TEAM), blue);
    }

    // Winner and reason are both unpacked from the result that was set before gameOver.
    const uint8_t winner = gameStatus.winner();
    const QString reason = winReasonText(gameStatus.win_reason());
    if (winner == WINNER_DRAW) {
        roundResult.win_basis = tr("Draw");
        // -1 stands for no winner, as the team ids of a local test are 1 and 2.
        roundResult.winner_team_id = -1;
    } else if (winner == WINNER_RED) {
        roundResult.win_basis = tr("Red team win,") + reason;
        roundResult.winner_team_id = roundResult.red_team_id;
    } else if (winner == WINNER_BLUE) {
        roundResult.win_basis = tr("Blue team win,") + reason;
        roundResult.winner_team_id = roundResult.blue_team_id;
    }
    gameStatus.winner_team_id = roundResult.winner_team_id;
    updateRoundScore();
    // The dialog gets its names and the finished roundResult before the signal asks for it to be
    // shown.
    confirmDlg->setTeamNames(game.red_team.name, game.blue_team.name);
    confirmDlg->setGameInfo(roundResult);
    dbWorker->append_score(winner, reason,
                           matchClock.gameStartWallTime().toString(tr("yyyy-MM-dd hh:mm:ss")), int(seconds));
    emit s_showConfirmDlg();
}

// Adds one win for each call, so it must run once per match; the state check in gameOver sees to
// that.
void SkirmixServer::updateRoundScore()
{
    // The winner nibble decides; a draw counts for neither side.
    if (gameStatus.winner() == WINNER_RED)
        gameStatus.red_round_wins = uint8_t(gameStatus.red_round_wins + 1);
    else if (gameStatus.winner() == WINNER_BLUE)
        gameStatus.blue_round_wins = uint8_t(gameStatus.blue_round_wins + 1);
    // Red stands first: two red wins and one blue win show as 2:1.
    ui->label_score->setText(QStringLiteral("%1:%2").arg(gameStatus.red_round_wins).arg(gameStatus.blue_round_wins));
}

void SkirmixServer::onShowConfirmDlg()
{
    // The dialog opens after game over has returned; a Reset or a new match
    // in between has taken the result away, and nothing is confirmed.
    if (gameStatus.game_state != GAME_STATE_VALIDATING)
        return;
    // Opening the dialog confirms the score; its Confirm button only closes it.
    confirmDlg->confirmScore();
    // With dialogs suppressed the score is still confirmed, just without a window. exec() holds
    // this method until the dialog closes, while other events go on being handled.
    if (!operatorDialogsSuppressed())
        confirmDlg->exec();
}

// Without a valid confirmation the game stays in its present state and no result is reported.
void SkirmixServer::onScoreConfirmed(bool valid)
{
    if (!valid)
        return;
    // Fetched before reportResult, so that the remarks are part of roundResult when it is
    // reported.
    roundResult.remarks = confirmDlg->remarks;
    gameStatus.game_state = GAME_STATE_CONFIRMED;
    // Armed before the first report, so that the retries are ready should that one fail.
    resultReportRetries.arm();
    reportResult();
    appendServerLog(tr("Score confirmed!"), LOG_TYPE_OK);
}

// ---------------------------------------------------------------------------
// End-of-game statistics

void SkirmixServer::saveEndStatistics()
{
    // Gathers what the fold needs from the status, robot states, magazines and window, so the fold
    // itself reads no widgets.
    const EndOfMatchFacts facts = EndOfMatchFacts::fromStatus(
        gameStatus, robotStates.data(), peripheralStatus.magazine[0].total_bullets,
        peripheralStatus.magazine[1].total_bullets, ui->base_check->isChecked());
    // The fold fills gameDataStatistics, and recordEndStatistics then writes it out; swapped, the
    // database would get figures from before the fold.
    foldEndStatistics(robotStatistics.data(), *mileageManager, *gameDataStatistics, facts);
    recordEndStatistics(*dbWorker, robotStatistics.data(), *gameDataStatistics);
}

// Logs one line per base with its total and the causes that took HP. With 100 lost to column 0 and
// 50 to column 5, the untranslated part in brackets reads [ATTACK100  PUNISH50].
void SkirmixServer::showHpLossSummary()
{
    for (int side = 1; side <= 2; ++side) {
        const HpLossRow &row = hpLoss[side == 1 ? SLOT_RED_BASE : SLOT_BLUE_BASE];
        QString text = (side == 1 ? tr("Red base's hp lose:%1[") : tr("Blue base's hp lose:%1["))
                           .arg(hpLossTotal(row));
        for (int c = 0; c < HP_LOSS_CAUSES; ++c) {
            if (row[size_t(c)] == 0)
                continue;
            text += hpLossCauseName(c);
            // Column 5 is the last, so it gets no trailing spaces.
            text += (c < 5 ? QStringLiteral("%1  ") : QStringLiteral("%1")).arg(row[size_t(c)]);
        }
        text += QLatin1Char(']');
        appendServerLog(text, LOG_TYPE_MESSAGE);
    }
}

// ---------------------------------------------------------------------------
// Heartbeat

void SkirmixServer::onHeartbeat()
{
    // The judge runs before markUnitsSilent, so it sees the offline seconds as the previous beat
    // left them.
    judgeGame();
    mileageManager->update();
    markUnitsSilent();

    // Keeps the counter bounded: it climbs to 2000001 and starts again at 0, which counts as a
    // fifth beat too.
    const bool wrap = beatCounter > 2000000;
    beatCounter = wrap ? 0 : beatCounter + 1;
    if (beatCounter % 5 == 0) {
        // The icons are drawn before the marks are reset; the other way round they would show the
        // state just after the reset. An anchor has to report anew before the next fifth beat.
        offlineWidget->updateAnchorIcons();
        offlineWidget->resetAnchorsOnline();
        // Registrations are dropped just up to the freeze. In the fight handleHpChange compares
        // uids with the registry, and clearing it then would make it reject events from registered
        // units.
        if (gameStatus.game_state <= GAME_STATE_FREEZED) {
            requestSchedule();
            registry.clearAll();
        }
    }
    if (gameStatus.game_state == GAME_STATE_SELFCHECKING)
        runSelfCheck();
    showDeviceStatus();

    const bool fighting = gameStatus.game_state == GAME_STATE_FIGHTING;
    ui->gb_red->setEnabled(fighting);
    ui->gb_blue->setEnabled(fighting);
    ui->gb_warning->setEnabled(fighting);
    // A message in these labels lasts until the next beat at most.
    ui->label_err_msg->clear();
    ui->label_err_msg_2->clear();
    refreshHeartbeatIcons();
    sendDisplayFlags();
    sendTeamNames();
    ui->label_cur_time->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The ready box has no more use once the game is frozen or further on, so it is closed here if
    // it is still open.
    if (readyBox->isVisible() && gameStatus.game_state >= GAME_STATE_FREEZED)
        readyBox->close();

    // Runes that need no card are hit every second, whatever the state.
    if (!ui->need_swipe_card_1->isChecked())
        peripheralManager->hitBigRune(robot_property_t{ROBOT_TYPE_INFANTRY, 3}, 0);
    if (!ui->need_swipe_card_2->isChecked())
        peripheralManager->hitBigRune(robot_property_t{ROBOT_TYPE_INFANTRY, 7}, 1);
    sendClockToDevices();
}

// Adds a second to the silence of each unit. The counts just rise here, so whatever hears from a
// unit has to set its count back.
void SkirmixServer::markUnitsSilent()
{
    for (int i = 0; i < ROBOT_SLOT_COUNT; ++i) {
        uint32_t &silent = robotOfflineSeconds[size_t(i)];
        ++silent;
        // Tests for equality so that the steps below run once, on the beat that takes the count
        // from 5 to 6, and not again at 7, 8 and later.
        if (silent != 6)
            continue;
        // Units are numbered from 1 here, while the slot i counts from 0.
        setRobotOffline(uint8_t(i + 1), 1);
        // robotSilent decides from the slot and the game state whether the robot's invincibility
        // has to end as well.
        if (robotStates.robotSilent(i, gameStatus.game_state))
            endInvincibility(i);
    }
    for (int b = 0; b < 2; ++b) {
        uint32_t &silent = baseOfflineSeconds[size_t(b)];
        ++silent;
        if (silent != 6)
            continue;
        // The base's HP is remembered before its online state is changed. SLOT_RED_BASE + b needs
        // the blue base's slot to follow directly after the red one.
        hpRestore.remember(SLOT_RED_BASE + b, b == 0 ? gameStatus.red_base_hp : gameStatus.blue_base_hp);
        setBaseOnline(uint8_t(b + 1), 1);
    }
}

void SkirmixServer::refreshHeartbeatIcons()
{
    const struct {
        QLabel *label;
        uint32_t silent;
    } bases[] = {{ui->label_A_icon, baseOfflineSeconds[0]}, {ui->label_B_icon, baseOfflineSeconds[1]}};
    for (const auto &b : bases) {
        // The same limit as in markUnitsSilent: 5 seconds are still fine, from 6 on the alert
        // shows. A base that is heard again loses icon and tooltip.
        if (b.silent > 5) {
            b.label->setPixmap(QPixmap(QLatin1String(ALERT_ICON)));
            b.label->setToolTip(tr("Communication Error!"));
        } else {
            b.label->clear();
            b.label->setToolTip(QString());
        }
    }

    // The position in this array is the device key passed to isOnline, so a label must not be
    // moved or inserted without regard to the keys.
    QLabel *const devices[] = {ui->label_fn_1,      ui->label_fn_2,      ui->label_air_0, ui->label_air_1,
                               ui->label_magzine_1, ui->label_magzine_2, ui->island_peri, ui->label_arrowlightico_1};
    for (int key = 0; key < 8; ++key)
        showIcon(devices[key], peripheralManager->isOnline(key));

    // The island's modules keep their last picture while the controller is offline.
    if (!peripheralManager->isOnline(PERI_KEY_CENTRAL))
        return;
    QLabel *const pillars[PILLAR_COUNT] = {ui->label_pillar_heartbeat_0, ui->label_pillar_heartbeat_1,
                                           ui->label_pillar_heartbeat_2, ui->label_pillar_heartbeat_3,
                                           ui->label_pillar_heartbeat_4, ui->label_pillar_heartbeat_5};
    // A pillar has two modules, i and 6 + i, and counts as present when both are: pillar 2 needs
    // modules 2 and 8. The six pillars take up modules 0 to 11.
    for (int i = 0; i < PILLAR_COUNT; ++i)
        showIcon(pillars[i],
                 peripheralManager->islandModuleIsPresent(i) && peripheralManager->islandModuleIsPresent(6 + i));
    // The two shortcut icons follow with a pair each, 12 and 13 here, 14 and 15 below.
    showIcon(ui->label_shortcut_0,
             peripheralManager->islandModuleIsPresent(12) && peripheralManager->islandModuleIsPresent(13));
    showIcon(ui->label_shortcut_1,
             peripheralManager->islandModuleIsPresent(14) && peripheralManager->islandModuleIsPresent(15));
}

void SkirmixServer::sendDisplayFlags()
{
    // One bit per switch: 1 for the minimap, 2 for recording, 4 for HP details. Minimap and
    // details together give 5.
    displayFlags = (ui->cb_minimap_visible->isChecked() ? 1u : 0u) | (ui->BTN_RECORD->isChecked() ? 2u : 0u) |
                   (ui->cb_hp_details->isChecked() ? 4u : 0u);
    uint8_t payload[CLIENT_DISPLAY_FLAGS_SIZE];
    le_put_u32(payload, displayFlags);
    // Repeated on each heartbeat, so a client that joins later gets the flags with the next beat.
    sendDataToAllClients(CLIENT_CMD_DISPLAY_FLAGS, payload, CLIENT_DISPLAY_FLAGS_SIZE);
}

void SkirmixServer::sendTeamNames()
{
    const current_game_info_t game = currentGameInfo();
    QStringList labels;
    // Labels count from 1 within a team, so the first slot after the red ones becomes BLUE 1.
    for (int i = 1; i <= ROBOT_SLOT_COUNT; ++i)
        labels << (i <= ROBOTS_PER_TEAM ? tr("RED %1").arg(i) : tr("BLUE %1").arg(i - ROBOTS_PER_TEAM));
    const QByteArray bytes = gbk(teamNamesText(game.red_team.name, game.blue_team.name, labels));
    // An empty text is not sent.
    if (!bytes.isEmpty())
        sendDataToAllClients(CLIENT_CMD_TEAM_NAMES, bytes.constData(), bytes.size());
}

void SkirmixServer::sendClockToDevices()
{
    // The time is read once, so hour, minute and second belong together even when the minute turns
    // over in between.
    const QTime now = QTime::currentTime();
    clockRecord[0] = gameStatus.game_state;
    // Byte 0 is the state, bytes 1 and 2 the remaining time with the low byte first, bytes 3 to 5
    // the time of day. A remaining time of 300 is stored as 44, 1.
    le_put_u16(clockRecord.data() + 1, gameStatus.remain_time);
    clockRecord[3] = uint8_t(now.hour());
    clockRecord[4] = uint8_t(now.minute());
    clockRecord[5] = uint8_t(now.second());
    peripheralManager->sendToNonRuneDevices(PERI_CMD_CLOCK, clockRecord.data(), int(clockRecord.size()));
}

void SkirmixServer::onNotifyGameStatus()
{
    // Time and state are copied right before the record is serialised, so clients and robots
    // receive the same, current values.
    peripheralStatus.remain_time = gameStatus.remain_time;
    peripheralStatus.game_state = gameStatus.game_state;
    peripheralStatus.send_time = uint32_t(QDateTime::currentSecsSinceEpoch());
    const QByteArray bytes = peripheralStatus.toByteArray();
    sendDataToAllClients(CLIENT_CMD_FIELD_STATUS, bytes.constData(), bytes.size());
    sendDataToRobot(robot_property_t{ROBOT_TYPE_ALL, ROBOT_ID_ALL}, ROBOT_CMD_FIELD_STATUS, bytes.constData(),
                    bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
    // Starts the timer anew with the value from the box, so a changed interval applies from the
    // next round on.
    notifyTimer->start(ui->sb_notifyInterval->value());
}

void SkirmixServer::displayTotalHP()
{
    const uint8_t state = gameStatus.game_state;
    // Totals have a meaning in the fight and while its result is being validated; in other states
    // dashes stand in for them.
    if (state != GAME_STATE_FIGHTING && state != GAME_STATE_VALIDATING) {
        ui->label_redtotal_hp->setText(QStringLiteral("--"));
        ui->label_bluetotal_hp->setText(QStringLiteral("--"));
        return;
    }
    ui->label_redtotal_hp->setText(QStringLiteral("%1").arg(calculateTotalHP(1)));
    ui->label_bluetotal_hp->setText(QStringLiteral("%1").arg(calculateTotalHP(2)));
}

uint16_t SkirmixServer::calculateTotalHP(int team) const
{
    const bool red = team == 1;
    // The base's bar is part of the total. Team 1 is red, other values mean blue.
    int total = (red ? ui->pb_base_A : ui->pb_base_B)->value();
    const int first = red ? 0 : ROBOTS_PER_TEAM;
    for (int i = first; i < first + ROBOTS_PER_TEAM; ++i) {
        // The status decides whether a robot counts, the bar supplies the number. An offline robot
        // adds nothing, even if its bar still shows HP.
        if (gameStatus.robots[i].hp != HP_OFFLINE)
            total += clientPanels[i]->hpBar->value();
    }
    // The sum is built as an int and narrowed here, so it has to stay within 65535.
    return uint16_t(total);
}
