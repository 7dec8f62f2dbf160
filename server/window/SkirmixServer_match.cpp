// The match data reset, the defence-rune expiry, the commands to all robots
// and the send operations to the team clients.
#include "SkirmixServer.h"

#include "ClientPackage.h"
#include "ConsoleLog.h"
#include "EndStatistics.h"
#include "GameDataStatistics.h"
#include "MileageManager.h"
#include "PeripheralManager.h"
#include "SkirmixServerForm.h"

#include <QSettings>
#include <QTextCodec>

namespace {

// Encodes operator text as GBK for the team clients, or in the system's local encoding if Qt has
// no GBK codec.
QByteArray toLocal8Bit(const QString &text)
{
    // Looked up once and kept. Qt owns the codec, so it must not be deleted here.
    static QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->fromUnicode(text) : text.toLocal8Bit();
}

} // namespace

void SkirmixServer::resetGameData()
{
    // Both teams' invincible marks (bits 4-7) go; the arrow light stays.
    peripheralStatus.light_flags = static_cast<uint8_t>(peripheralStatus.light_flags & 0x0F);
    robotUids.fill(0);
    baseUids.fill(0);

    gameStatus.result = 0;
    // An online base starts at 0 until its next report sets its HP; an
    // offline one keeps the offline mark, which the heartbeat would not set
    // again while it stays silent.
    gameStatus.red_base_hp = baseIsOffline(0) ? HP_OFFLINE : 0;
    gameStatus.blue_base_hp = baseIsOffline(1) ? HP_OFFLINE : 0;
    gameStatus.pause_flags = 0;
    gameStatus.winner_team_id = 0;
    gameStatus.reserved = 0;

    warningCounts.fill(0);
    for (QLabel *label : {ui->label_red_wcnt, ui->label_blue_wcnt, ui->label_red_wcnt_level_2,
                          ui->label_blue_wcnt_level_2})
        label->setText(QStringLiteral("%1").arg(0));

    arrowLightStatus = 0;
    for (auto &row : hpLoss)
        row.fill(0);

    ui->label_countdown_game->clear();
    // setChecked does not emit clicked, so a slot bound to that signal does not run during the
    // reset.
    ui->BTN_PAUSE_RESUME->setChecked(false);

    // An HP remembered when a base went offline belongs to the old match and must not be carried
    // into the next.
    pendingSetHp.fill(0);
    rememberedHp.fill(0);
    clearRobotMatchState();

    peripheralManager->clearArrowLightOverride();
    peripheralManager->resetAll();
    // This also brings the normal robot panels back, through showRobotPanels.
    clearHpLossCharts();

    robotStates.clear();
    eventSeq = 1;
    defenceBuffTaken.fill(0);

    resetMatchStatistics(robotStatistics.data(), *mileageManager, *gameDataStatistics);
}

// Takes 0 for red and 1 for blue, unlike setBaseOnline, which counts from 1. A base that has not
// reported yet is offline whatever its counter says, and a counter exactly at BASE_SILENT still
// counts as online.
bool SkirmixServer::baseIsOffline(int base) const
{
    const size_t b = static_cast<size_t>(base);
    return !baseHasReported[b] || baseOfflineSeconds[b] > Judge::BASE_SILENT;
}

// Each call ages every active defence rune by one tick and takes the bonus of 50 off once the
// ticks have run out. With rune_ticks at 2, two calls count down to 0 and the third removes the
// bonus and tells the clients.
void SkirmixServer::expireDefenceRunes()
{
    for (int j = 0; j < ROBOT_SLOT_COUNT; ++j) {
        buff_status_t &buff = peripheralStatus.buff[j];
        if (buff.defence_flag != 1)
            continue;
        if (buff.rune_ticks != 0) {
            buff.rune_ticks = static_cast<uint16_t>(buff.rune_ticks - 1);
            continue;
        }
        // The mark is cleared after the bonus is taken off, so one rune cannot cost a robot 50
        // twice, even if defence_flag stays at 1.
        if (!defenceBuffTaken[static_cast<size_t>(j)])
            continue;
        // Keeps the unsigned subtraction below from wrapping: 30 less 50 would become 65516.
        if (buff.defense < 50)
            continue;
        // A defence of exactly 50 came from the rune alone, so the flag goes with it. With 80, the
        // remaining 30 stays and so does the flag.
        if (buff.defense == 50) {
            buff.defence_flag = 0;
            buff.defense = 0;
        } else {
            buff.defense = static_cast<uint16_t>(buff.defense - 50);
        }
        defenceBuffTaken[static_cast<size_t>(j)] = 0;
        buff_notice_t notice;
        notice.kind = BUFF_TYPE_DEFENCE_RUNE;
        // Slots count from 0 and robot ids from 1. Zero seconds are sent because the rune has just
        // ended.
        notice.id = static_cast<uint8_t>(j + 1);
        notice.seconds = 0;
        const QByteArray bytes = recordToByteArray(notice);
        sendDataToAllClients(CLIENT_CMD_BUFF_NOTICE, bytes.constData(), bytes.size());
    }
}

void SkirmixServer::resetAllRobots()
{
    sendCommandToAll(ROBOT_OP_RESET);
}

void SkirmixServer::on_BTN_RESET_ALL_clicked()
{
    resetAllRobots();
    appendServerLog(tr("Reset All Robots"), LOG_TYPE_ALERT);
}

void SkirmixServer::on_BTN_REBOOT_ALL_clicked()
{
    sendCommandToAll(ROBOT_OP_REBOOT);
    appendServerLog(tr("Reboot All Robots"), LOG_TYPE_ALERT);
}

// Sends a notify command to each robot of one team, but not to its base. Any team number other
// than 1 or 2 is ignored.
void SkirmixServer::sendTeamCommand(int team, uint16_t value)
{
    if (team != 1 && team != 2)
        return;
    // Red holds the lowest ids, so the literal 6 must stay one above ROBOTS_PER_TEAM.
    const int first = team == 1 ? 1 : 6;
    for (int id = first; id < first + ROBOTS_PER_TEAM; ++id) {
        robot_property_t robot;
        robot.robot_type = ROBOT_TYPE_ANY;
        robot.robot_id = static_cast<uint8_t>(id);
        robot_command_t command;
        command.code = ROBOT_OP_NOTIFY;
        command.value = value;
        command.seq = 0; // the queue numbers it
        const QByteArray bytes = recordToByteArray(command);
        // Control commands pass through the command queue, so a notice may be held back instead of
        // leaving at once.
        sendDataToRobot(robot, ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
    }
}

void SkirmixServer::on_PREPARE_TIME_SAVE_clicked()
{
    QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    settings.setValue(QStringLiteral("extra/prepare_time"), ui->lineEdit_prepareTime->value());
    consoleLog(CONSOLE_SUCCESS, "Config", "Config saved !");
}

// Sends gameStatus as it stands, so changes to it must be made before the call.
void SkirmixServer::broadcastGameStatus()
{
    const QByteArray bytes = recordToByteArray(gameStatus);
    sendDataToAllClients(CLIENT_CMD_GAME_STATUS, bytes.constData(), bytes.size());
}

void SkirmixServer::sendDataToAllClients(uint16_t cmd, const void *data, int len)
{
    // QByteArray reads a negative length as "up to the terminating zero", which would run past a
    // binary record.
    if (len < 0)
        return;
    // The bytes are copied into the QByteArray, so callers may pass a local buffer that dies after
    // the call.
    emit sendBroadcastData(cmd, QByteArray(static_cast<const char *>(data), len));
}

void SkirmixServer::sendDataToClient(uint8_t index, uint16_t cmd, const void *data, int len)
{
    if (len < 0)
        return;
    emit sendDataToSingleClient(index, cmd, QByteArray(static_cast<const char *>(data), len));
}

void SkirmixServer::sendMessageToAll(const QString &text)
{
    const QByteArray bytes = toLocal8Bit(text);
    if (bytes.isEmpty())
        return;
    sendDataToAllClients(CLIENT_CMD_MESSAGE, bytes.constData(), bytes.size());
}

// Event and value are cut to one byte each, so 256 would arrive as 0.
void SkirmixServer::sendGameEvent(int event, int value)
{
    const uint8_t bytes[CLIENT_GAME_EVENT_SIZE] = {static_cast<uint8_t>(event), static_cast<uint8_t>(value)};
    sendDataToAllClients(CLIENT_CMD_GAME_EVENT, bytes, CLIENT_GAME_EVENT_SIZE);
}
