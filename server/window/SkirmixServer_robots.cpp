// Robot frames, the robot command queue, the reconnect restore of HP, HP
// changes, weapon fire, the HP-loss charts and the maximum-HP settings. The
// rules live in RobotFrame, RobotCommandQueue, RobotRegistry, HpRestore,
// HpLoss and Island; this file carries out what they decide.
#include "SkirmixServer.h"

#include "ClientDataItem.h"
#include "ConfirmDlg.h"
#include "ConsoleLog.h"
#include "HpLoss.h"
#include "Island.h"
#include "MileageManager.h"
#include "MiniMapItem.h"
#include "NightchartsWidget.h"
#include "PeripheralManager.h"
#include "RefereeTexts.h"
#include "RobotFrame.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServerForm.h"
#include "le.h"
#include "sqlWorker.h"

#include <QGraphicsView>
#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

// Names and colours of the HP-loss chart's slices, by cause column.
struct LossSlice {
    const char *name;
    QColor colour;
};
const LossSlice kLossSlices[HP_LOSS_CAUSES] = {
    {QT_TRANSLATE_NOOP("SkirmixServer", "ATTACK"), QColor(200, 10, 50, 255)},
    {QT_TRANSLATE_NOOP("SkirmixServer", "OVERSPEED"), QColor(155, 187, 88, 255)},
    {QT_TRANSLATE_NOOP("SkirmixServer", "OVERCLOCK"), QColor(91, 91, 91, 255)},
    {QT_TRANSLATE_NOOP("SkirmixServer", "POWEROVERFLOW"), QColor(203, 176, 97, 255)},
    {QT_TRANSLATE_NOOP("SkirmixServer", "MODULEOFFLINE"), QColor(80, 130, 180, 255)},
    {QT_TRANSLATE_NOOP("SkirmixServer", "PUNISH"), QColor(125, 125, 125, 255)},
};

// The three caption labels of robot panel n (1-10).
QStringList panelCaptionNames(int n)
{
    if (n == 1)
        return {QStringLiteral("label_7"), QStringLiteral("label_8"), QStringLiteral("label_11")};
    if (n == 2)
        return {QStringLiteral("label_10"), QStringLiteral("label_12"), QStringLiteral("label_13")};
    QStringList names;
    for (int k = 3; k <= 5; ++k)
        names << QStringLiteral("label_%1").arg(4 * n + k);
    return names;
}

// The robot a slot's commands are addressed to: robots by id, bases as bases.
robot_property_t unitOfSlot(int slot)
{
    robot_property_t unit;
    if (slot == SLOT_RED_BASE || slot == SLOT_BLUE_BASE) {
        unit.robot_type = ROBOT_TYPE_BASE;
        unit.robot_id = uint8_t(slot - SLOT_RED_BASE + 1);
    } else {
        unit.robot_type = ROBOT_TYPE_ANY;
        unit.robot_id = uint8_t(slot + 1);
    }
    return unit;
}

robot_command_t command(uint16_t code, uint16_t value)
{
    robot_command_t c;
    c.code = code;
    c.value = value;
    return c;
}

bool sideIsRed(int slot) { return slot < ROBOTS_PER_TEAM; }

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

void SkirmixServer::onRobotCmdReceived(QByteArray bytes)
{
    const RobotFrame frame = RobotFrame::read(bytes);
    if (frame.kind == RobotFrame::Invalid)
        return;
    SetStatisticsData(frame);
    switch (frame.kind) {
    case RobotFrame::Status:
        handleStatusReport(frame);
        break;
    case RobotFrame::Rune:
        handleRuneReport(frame);
        break;
    case RobotFrame::HpChange:
    case RobotFrame::WeaponFire:
        handleRobotEvent(frame);
        break;
    case RobotFrame::ModuleLog:
        consoleLog(CONSOLE_WARNING, "Device", "Module:0x%.2X.%d,Log:%s", unsigned(frame.header.sender_type),
                   int(frame.header.sender_id), frame.logText.constData());
        break;
    case RobotFrame::Relay:
        sendDataToAllClients(CLIENT_CMD_FRAME_RELAY, frame.bytes.constData(), frame.bytes.size());
        break;
    default:
        break;
    }
}

void SkirmixServer::SetStatisticsData(const RobotFrame &frame)
{
    ClientDataItem item = ClientDataItem::fromFrame(frame.bytes);
    emit updateStatisticsData(3, &item);
}

void SkirmixServer::handleStatusReport(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const robot_status_t status = frame.status;
    const bool accepted = frame.isBase()
                              ? checkBaseId(robot.robot_id, robot.robot_type, status.uid, status.rssi)
                              : checkRobotId(robot.robot_id, status.uid, status.rssi);
    if (!accepted)
        return;
    ackRobotCommand(robot, status.cmd_ack_seq);
    if (!checkOfflineRobot(robot, status))
        return;
    updateRobotStatus(frame);
    relayRobotStatus(frame);
    judgeGame();
}

// ---------------------------------------------------------------------------
// Identities

bool SkirmixServer::checkIdentity(RobotRegistry::Kind kind, int id, uint32_t uid, uint8_t rssi, const QString &name)
{
    const bool beforeFight = gameStatus.game_state < GAME_STATE_FIGHTING;
    const RobotRegistry::Check c = registry.check(kind, id, uid, rssi, beforeFight);
    if (c.showNotice)
        ui->label_err_msg->setText(tr("Error:Robot ID Collision,%1!").arg(name));
    if (c.takenOver)
        appendServerLog(tr("%1 taken over by uid %2 (was uid %3)")
                            .arg(name, QString::number(uid, 16).toUpper(), QString::number(c.previousUid, 16).toUpper()),
                        LOG_TYPE_ALERT);
    return c.accepted;
}

bool SkirmixServer::checkRobotId(int id, uint32_t uid, uint8_t rssi)
{
    return checkIdentity(RobotRegistry::Kind::Robot, id, uid, rssi, robotLabel(uint8_t(id)));
}

bool SkirmixServer::checkBaseId(int id, int type, uint32_t uid, uint8_t rssi)
{
    if (type != ROBOT_TYPE_BASE)
        return false;
    return checkIdentity(RobotRegistry::Kind::Base, id, uid, rssi, id == BASE_ID_RED ? tr("red base") : tr("blue base"));
}

void SkirmixServer::registerRobotType(const robot_property_t &robot)
{
    const uint8_t slot = slotOfRobot(robot);
    if (slot == SLOT_NONE)
        return;
    robotSelfChecks[slot].setRobotType(robot.robot_type == ROBOT_TYPE_BASE ? ROBOT_TYPE_BASE : robot.robot_type);
    robotStatistics[slot].setRobot(robot);
}

void SkirmixServer::updateSelfCheck(module_status_t status, int slot)
{
    if (slot >= 0 && slot < SLOT_COUNT)
        robotSelfChecks[size_t(slot)].decodeStatusWord(status);
}

// ---------------------------------------------------------------------------
// Status reports

void SkirmixServer::relayRobotStatus(const RobotFrame &frame)
{
    QByteArray out;
    out.append(char(frame.header.robot.robot_type));
    out.append(char(frame.header.robot.robot_id));
    out.append(frame.data.left(robot_status_t::WIRE_SIZE));
    sendDataToAllClients(CLIENT_CMD_ROBOT_STATUS, out.constData(), out.size());
}

void SkirmixServer::updateRobotStatus(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const robot_status_t st = frame.status;
    registerRobotType(robot);
    offlineWidget->setAnchorsOnline(st.gps);
    mileageManager->setPosition(robot, st.gps);
    hpRestore.noteReport(frame.slot);
    if (frame.isBase()) {
        updateBaseStatus(frame);
        return;
    }

    const int slot = frame.slot;
    const auto s = size_t(slot);
    ClientPanel *panel = clientPanels[slot];
    const bool fighting = gameStatus.game_state == GAME_STATE_FIGHTING;
    const float power = st.voltage * st.current;
    updateSelfCheck(st.module_status, slot);

    // A landing counts in the fight only, once per robot and match.
    if (fighting && !onIsland[s] && isOn_Island(st.gps)) {
        onIsland[s] = 1;
        if (robotStatistics[s].firstLanded().isEmpty())
            robotStatistics[s].setFirstLanded(formatMinutes(int(matchClock.elapsedMs() / 1000)));
        robotStatistics[s].addAscendIslandNum();
    }
    peripheralManager->updateArrowLight(onIsland.data());

    panel->powerLabel->setText(robotTypeName(robot.robot_type));
    const QString uidText = QStringLiteral("%1-%2-%3-%4")
                                .arg(uint((st.uid >> 24) & 0xFF), 2, 16, QLatin1Char('0'))
                                .arg(uint((st.uid >> 16) & 0xFF), 2, 16, QLatin1Char('0'))
                                .arg(uint((st.uid >> 8) & 0xFF), 2, 16, QLatin1Char('0'))
                                .arg(uint(st.uid & 0xFF), 2, 16, QLatin1Char('0'))
                                .toUpper();
    panel->statusLabel->setText(QStringLiteral("<font color=green><b>%1</b></font>/RSSI: %2%")
                                    .arg(uidText)
                                    .arg(int(st.rssi) * 100 / 70));
    const int max = configuredMaxHp(robot.robot_type);
    panel->hpBar->setRange(0, max);
    panel->hpBar->setFormat(tr("%v/%1").arg(max));

    if (fighting) {
        if (robotStates[s] != ROBOT_STATE_KILLED)
            robotStates[s] = ROBOT_STATE_FIGHTING;
        restoreRobotHp(frame, slot);
    }
    panel->hpBar->setValue(st.hp);

    if (robotStates[s] == ROBOT_STATE_FIGHTING || robotStates[s] == ROBOT_STATE_ABSENT) {
        MiniMapItem *item = panel->miniMapItem;
        item->setGpsData(st.gps);
        if (uwbShowDirection) {
            item->setIconMode(true);
            item->setYaw(-st.gps.compass - float(uwbAngleOffset));
        } else {
            item->setIconMode(false);
        }
        item->setHp(st.hp);
        item->setShowPosValue(miniMapView->isVisible() && ui->cb_show_minimap_pos_value->isChecked());
        item->show();
        robot_entry_t entry = gameStatus.robots[slot];
        entry.gps = st.gps;
        gameStatus.robots[slot] = entry;
    }

    setRobotOffline(robot.robot_id, 0);

    if (fighting && robotStates[s] == ROBOT_STATE_FIGHTING) {
        const QString time = elapsedGameTime();
        if (uwbEnabled)
            dbWorker->append_gps(uint8_t(slot + 1), time, st.gps);
        dbWorker->append_robot_status(uint8_t(slot + 1), time, st.hp, st.voltage, st.current, power, st.rssi);
    }

    const bool inPlay = fighting || gameStatus.game_state == GAME_STATE_VALIDATING;
    if (st.hp == 0 && inPlay && robotStates[s] == ROBOT_STATE_FIGHTING) {
        robotStates[s] = ROBOT_STATE_KILLED;
        peripheralStatus.light_flags = sideIsRed(slot) ? withRedInvincible(peripheralStatus.light_flags, 0)
                                                       : withBlueInvincible(peripheralStatus.light_flags, 0);
        displayPieChart(slot, robot.robot_type);
    }

    panel->nameLabel->setText(tr("V:%1, A:%2")
                                  .arg(double(st.voltage), 6, 'f', 2)
                                  .arg(double(st.current), 6, 'f', 2));

    if (gameStatus.game_state < GAME_STATE_VALIDATING) {
        confirmDlg->setRobotType(uint8_t(slot), robot.robot_type);
        robot_entry_t entry = gameStatus.robots[slot];
        entry.hp = st.hp;
        entry.robot_type = robot.robot_type;
        gameStatus.robots[slot] = entry;
    }
}

void SkirmixServer::updateBaseStatus(const RobotFrame &frame)
{
    const robot_status_t st = frame.status;
    const int base = frame.header.robot.robot_id;
    const int slot = frame.slot;
    updateSelfCheck(st.module_status, slot);
    const uint32_t silentBefore = baseOfflineSeconds[size_t(base - 1)];
    setBaseOnline(uint8_t(base), 0);
    const bool fighting = gameStatus.game_state == GAME_STATE_FIGHTING;
    if (fighting) {
        robotStates[size_t(slot)] = st.hp > 0 ? ROBOT_STATE_FIGHTING : ROBOT_STATE_KILLED;
        restoreBaseHp(frame, base, silentBefore);
    }
    (base == BASE_ID_RED ? ui->pb_base_A : ui->pb_base_B)->setValue(st.hp);
    if (gameStatus.game_state < GAME_STATE_VALIDATING) {
        if (base == BASE_ID_RED)
            gameStatus.red_base_hp = st.hp;
        else
            gameStatus.blue_base_hp = st.hp;
    }
    if (fighting)
        dbWorker->append_robot_status(uint8_t(sqlWorker::robotNumber(ROBOT_TYPE_BASE, uint8_t(base))),
                                      elapsedGameTime(), st.hp, st.voltage, st.current, st.voltage * st.current,
                                      st.rssi);
}

bool SkirmixServer::isOn_Island(gps_data_t currentgps)
{
    return isOnIsland(currentgps);
}

void SkirmixServer::setRobotOffline(uint8_t id, int offline)
{
    if (id < ROBOT_ID_MIN || id > ROBOT_ID_MAX)
        return;
    const int slot = id - 1;
    ClientPanel *panel = clientPanels[slot];
    if (offline == 0) {
        robotOfflineSeconds[size_t(slot)] = 0;
        panel->hpBar->setStyleSheet(QString());
        return;
    }
    panel->nameLabel->setText(tr("--"));
    panel->statusLabel->setText(tr("--"));
    panel->powerLabel->setText(QStringLiteral("--"));
    panel->hpBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:yellow;}"));
    panel->hpBar->setValue(0);
    robot_entry_t entry = gameStatus.robots[slot];
    hpRestore.remember(slot, entry.hp);
    entry.hp = HP_OFFLINE;
    entry.robot_type = 0;
    gameStatus.robots[slot] = entry;
    registry.clearRobot(id);
    panel->miniMapItem->hide();
    emit appendToLogManager(QStringLiteral("Robot [%1] offline!").arg(id));
}

// ---------------------------------------------------------------------------
// Reconnect restore of HP

bool SkirmixServer::checkOfflineRobot(const robot_property_t &robot, const robot_status_t &status)
{
    if (gameStatus.game_state != GAME_STATE_FIGHTING || !isRobotType(robot.robot_type))
        return true;
    const uint32_t silent = robotOfflineSeconds[size_t(robot.robot_id - 1)];
    if (HpRestore::silenceOf(silent) != HpRestore::Silence::Long || status.hp == 0)
        return true;
    killRobot(robot);
    appendServerLog(tr("Robot[%1] came back after %2 s offline and was killed").arg(robot.robot_id).arg(silent),
                    LOG_TYPE_ALERT);
    return false;
}

void SkirmixServer::sendSetHp(const robot_property_t &robot, uint16_t hp)
{
    uint8_t value[ROBOT_SET_HP_SIZE];
    le_put_u16(value, hp);
    sendDataToRobot(robot, ROBOT_CMD_SET_HP, value, ROBOT_SET_HP_SIZE, MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::restoreRobotHp(const RobotFrame &frame, int slot)
{
    const robot_status_t st = frame.status;
    const int id = slot + 1;
    const uint32_t silent = robotOfflineSeconds[size_t(slot)];
    const HpRestore::Step step =
        hpRestore.onReport(slot, silent, st.hp, configuredMaxHp(frame.header.robot.robot_type));
    const auto logSet = [&](uint16_t newHp) {
        appendServerLog(tr("Reconnect hp:%1 from robot:%2").arg(st.hp).arg(id), LOG_TYPE_MESSAGE);
        appendServerLog(tr("Old remain hp:%1").arg(step.remembered), LOG_TYPE_MESSAGE);
        appendServerLog(tr("New remain hp:%1").arg(newHp), LOG_TYPE_MESSAGE);
        sendSetHp(frame.robot(), newHp);
    };
    if (step.restore) {
        appendServerLog(tr("Robot[%1] base set HP again after offline< 15s").arg(id), LOG_TYPE_MESSAGE);
        logSet(step.newHp);
    } else if (HpRestore::silenceOf(silent) == HpRestore::Silence::Restore) {
        appendServerLog(tr("Robot[%1] back after %2 s offline; no HP of this match to restore").arg(id).arg(silent),
                        LOG_TYPE_MESSAGE);
    } else if (step.longSilence) {
        appendServerLog(tr("Robot[%1]  offline > 15s and  be killed").arg(id), LOG_TYPE_MESSAGE);
    }
    if (step.confirmed) {
        ::addHpLoss(hpLoss[size_t(slot)], 0, step.loss);
        appendServerLog(tr("Robot[%1] Set hp success!").arg(id), LOG_TYPE_MESSAGE);
    } else if (step.resend) {
        logSet(step.newHp);
    }
}

void SkirmixServer::restoreBaseHp(const RobotFrame &frame, int base, uint32_t offlineSeconds)
{
    const robot_status_t st = frame.status;
    const QString team = base == BASE_ID_RED ? tr("Red") : tr("Blue");
    const HpRestore::Step step =
        hpRestore.onReport(SLOT_RED_BASE + base - 1, offlineSeconds, st.hp, configuredMaxHp(ROBOT_TYPE_BASE));
    const auto logSet = [&](uint16_t newHp) {
        appendServerLog(tr("Reconnect hp from %1 base:%2").arg(team).arg(st.hp), LOG_TYPE_MESSAGE);
        appendServerLog(tr("Old remain hp:%1").arg(step.remembered), LOG_TYPE_MESSAGE);
        appendServerLog(tr("New remain hp:%1").arg(newHp), LOG_TYPE_MESSAGE);
        sendSetHp(frame.robot(), newHp);
    };
    if (step.restore) {
        appendServerLog(tr("%1 base set HP again after offline< 15s").arg(team), LOG_TYPE_MESSAGE);
        logSet(step.newHp);
    } else if (step.longSilence) {
        appendServerLog(tr("%1 base offline > 15s").arg(team), LOG_TYPE_MESSAGE);
    }
    if (step.confirmed)
        appendServerLog(tr("%1 base set hp success!").arg(team), LOG_TYPE_MESSAGE);
    else if (step.resend)
        logSet(step.newHp);
}

void SkirmixServer::clearRobotMatchState()
{
    hpRestore.clearMatch();
}

// ---------------------------------------------------------------------------
// Runes

void SkirmixServer::handleRuneReport(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const rune_report_t rune = frame.rune;
    if (rune.rune_type == RUNE_TYPE_BIG) {
        peripheralManager->hitBigRune(robot, rune.location);
        return;
    }
    if (rune.rune_type != RUNE_TYPE_DEFENCE || robot.robot_type != ROBOT_TYPE_HERO)
        return;
    const int n = robot.robot_id;
    const auto s = size_t(n - 1);
    buff_status_t buff = peripheralStatus.buff[s];
    buff.defence_flag = 1;
    buff.rune_ticks = 200;
    if (!defenceBuffTaken[s])
        buff.defense = uint16_t(buff.defense + 50);
    peripheralStatus.buff[s] = buff;
    defenceBuffTaken[s] = 1;
    appendRobotLog(tr("Robot[%1,%2] achive denfence rune")
                       .arg(uint(robot.robot_type), 2, 16, QLatin1Char('0'))
                       .arg(uint(robot.robot_id), 2, 16, QLatin1Char('0')),
                   LOG_TYPE_MESSAGE);
    reportRune(rune.rune_type, rune.location, robot);
    buff_notice_t notice;
    notice.kind = BUFF_TYPE_DEFENCE_RUNE;
    notice.id = uint8_t(n);
    notice.seconds = DEFENCE_RUNE_SECONDS;
    const QByteArray bytes = recordToByteArray(notice);
    sendDataToClient(uint8_t(n - 1), CLIENT_CMD_BUFF_NOTICE, bytes.constData(), bytes.size());
}

// ---------------------------------------------------------------------------
// HP changes, weapon fire and the HP-loss chart

void SkirmixServer::handleRobotEvent(const RobotFrame &frame)
{
    if (frame.kind == RobotFrame::WeaponFire)
        handleWeaponFire(frame);
    else if (frame.kind == RobotFrame::HpChange)
        handleHpChange(frame);
}

void SkirmixServer::handleWeaponFire(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const weapon_fire_t fire = frame.weaponFire;
    sendDataToAllClients(CLIENT_CMD_FRAME_RELAY, frame.bytes.constData(), frame.bytes.size());
    const QString mode = shootModeName(fire.bullets_type);
    appendRobotLog(tr("%1 weapon fire, bullet type:[%2], speed: %3, freq: %4")
                       .arg(robotDisplayName(robot), mode, QString::number(double(fire.speed), 'f', 2),
                            QString::number(double(fire.frequence), 'f', 2)),
                   LOG_TYPE_MESSAGE);
    if (gameStatus.game_state != GAME_STATE_FIGHTING)
        return;
    if (fire.bullets_type == SHOOT_MODE_NORMAL)
        robotStatistics[frame.slot].addShootNumNomal();
    else
        robotStatistics[frame.slot].addShootNumGolf();
    reportWeaponFire(frame.data.left(weapon_fire_t::WIRE_SIZE), robot);
    dbWorker->append_weapon_fire(robot.robot_type, robot.robot_id, elapsedGameTime(), mode, fire.speed,
                                 fire.frequence);
}

void SkirmixServer::handleHpChange(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const hp_change_t change = frame.hpChange;
    const uint8_t type = change.event_type();
    robotStatistics[frame.slot].countHpChange(type, change.event_id(), change.data);
    const bool gain = type == HP_REASON_OCCUPY_ADD_BLOOD_AREA || type == HP_REASON_AIRPORT_ADD_BLOOD ||
                      type == HP_REASON_RECOVER || type == HP_REASON_SERVER_RESET ||
                      type == HP_REASON_PILLAR_RECOVER;
    const QString sign = gain ? QStringLiteral("+") : QStringLiteral("-");
    addHpLoss(robot, change);

    // Before the fight every event goes on; in the fight only from the
    // registered unit; afterwards none.
    const uint8_t state = gameStatus.game_state;
    if (state > GAME_STATE_FIGHTING)
        return;
    const bool fighting = state == GAME_STATE_FIGHTING;
    if (fighting) {
        const auto kind = frame.isBase() ? RobotRegistry::Kind::Base : RobotRegistry::Kind::Robot;
        if (change.uid != registry.uidOf(kind, robot.robot_id))
            return;
    }

    sendDataToAllClients(CLIENT_CMD_FRAME_RELAY, frame.bytes.constData(), frame.bytes.size());
    const QString head = tr("%1 HP changed, type: [%2,%3],HP: %4%5")
                             .arg(robotDisplayName(robot), hpChangeReasonText(type), QString::number(change.event_id()),
                                  sign, QString::number(change.data));
    if (change.overflow > 0.0001f)
        appendRobotLog(tr("%1 HP changed, type: [%2,%3],HP: %4%5,Overflow:%6")
                           .arg(robotDisplayName(robot), hpChangeReasonText(type),
                                QString::number(change.event_id()), sign, QString::number(change.data),
                                QString::number(double(change.overflow), 'f', 2)),
                       LOG_TYPE_MESSAGE);
    else
        appendRobotLog(head, LOG_TYPE_MESSAGE);

    if (!fighting)
        return;
    const bool base = frame.isBase();
    if (!base && robotStates[frame.slot] != ROBOT_STATE_FIGHTING)
        return;
    dbWorker->appendhpchange(eventSeq, robot.robot_type, robot.robot_id, type, elapsedGameTime(),
                             hpChangeReasonText(type), change.event_id(), sign, change.data, change.overflow);
    eventSeq = uint8_t(eventSeq + 1);
    if (base || type == HP_REASON_ATTACKED)
        reportHpChange(frame.data.left(hp_change_t::WIRE_SIZE), robot);
}

void SkirmixServer::addHpLoss(const robot_property_t &robot, const hp_change_t &change)
{
    if (gameStatus.game_state != GAME_STATE_FIGHTING || robot.robot_type == ROBOT_TYPE_BASE)
        return;
    const uint8_t slot = slotOfRobot(robot);
    if (slot >= ROBOT_SLOT_COUNT || change.uid != registry.uidOf(RobotRegistry::Kind::Robot, robot.robot_id))
        return;
    ::addHpLoss(hpLoss[slot], hpLossColumn(change.event_type()), change.data);
}

QString SkirmixServer::hpLossCauseName(int column)
{
    return column >= 0 && column < HP_LOSS_CAUSES ? tr(kLossSlices[column].name) : QString();
}

void SkirmixServer::displayPieChart(int index, uint8_t robottype)
{
    if (index < 0 || index >= ROBOT_SLOT_COUNT)
        return;
    NightchartsWidget *chart = pieCharts[size_t(index)];
    chart->clearItems();
    chart->show();
    const HpLossShares shares = hpLossShares(hpLoss[size_t(index)], configuredMaxHp(robottype));
    for (int c = 0; c < HP_LOSS_CAUSES; ++c) {
        if (shares.share[size_t(c)] != 0.0f)
            chart->addItem(hpLossCauseName(c), kLossSlices[c].colour, shares.share[size_t(c)]);
    }
    uint8_t payload[CLIENT_HP_LOSS_STATS_SIZE];
    for (int c = 0; c < CLIENT_HP_LOSS_STATS_COUNT; ++c)
        le_put_f32(payload + 4 * c, shares.share[size_t(c)]);
    sendDataToClient(uint8_t(index), CLIENT_CMD_HP_LOSS_STATS, payload, CLIENT_HP_LOSS_STATS_SIZE);

    const int n = index + 1;
    const QString num = QString::number(n);
    QStringList names = {QStringLiteral("BTN_KICK_OFF_"), QStringLiteral("BTN_SHUTDOWN_"), QStringLiteral("label_n_"),
                         QStringLiteral("label_name_"), QStringLiteral("label_power_"),
                         QStringLiteral("label_status_"), QStringLiteral("pb_")};
    for (QString &name : names)
        name += num;
    names += panelCaptionNames(n);
    for (const QString &name : names) {
        if (QWidget *w = findChild<QWidget *>(name))
            w->hide();
    }
}

// ---------------------------------------------------------------------------
// The command queue and the one send path to robots

void SkirmixServer::sendDataToRobot(const robot_property_t &robot, uint16_t cmd, const void *data, int len,
                                    uint8_t receiver_type, uint8_t receiver_id)
{
    if (len < 0 || (len > 0 && data == nullptr))
        return;
    QByteArray copy(static_cast<const char *>(data), len);
    if (cmd == ROBOT_CMD_CONTROL) {
        if (len < robot_command_t::WIRE_SIZE) {
            consoleLog(CONSOLE_WARNING, "Robot", "command of %d bytes refused", len);
            return;
        }
        const uint8_t slot = slotOfRobot(robot);
        if (slot != SLOT_NONE) {
            robot_command_t c;
            recordFromByteArray(copy, &c);
            const RobotCommandQueue::Queued q = commandQueue.enqueue(slot, c);
            q.command.toBytes(reinterpret_cast<uint8_t *>(copy.data()));
            if (!q.sendNow)
                return;
        }
    }
    emit sendBroadcastDatatoRobot(robot, cmd, copy, receiver_type, receiver_id);
}

void SkirmixServer::sendRobotCommandNow(const robot_property_t &robot, const robot_command_t &c)
{
    emit sendBroadcastDatatoRobot(robot, ROBOT_CMD_CONTROL, recordToByteArray(c), MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::ackRobotCommand(const robot_property_t &robot, uint8_t ack)
{
    const uint8_t slot = slotOfRobot(robot);
    if (slot == SLOT_NONE)
        return;
    const RobotCommandQueue::Reply reply = commandQueue.acknowledge(slot, ack);
    logDroppedCommands(slot, reply.dropped);
    if (reply.action == RobotCommandQueue::Reply::Sync || reply.action == RobotCommandQueue::Reply::Resend)
        sendRobotCommandNow(robot, reply.command);
}

void SkirmixServer::logDroppedCommands(int slot, const QVector<robot_command_t> &dropped)
{
    const QString unit = robotDisplayName(unitOfSlot(slot));
    for (const robot_command_t &c : dropped)
        appendServerLog(tr("Command %1 (value %2, seq %3) to %4 given up: the unit was resynchronised")
                            .arg(c.code)
                            .arg(c.value)
                            .arg(c.seq)
                            .arg(unit),
                        LOG_TYPE_ALERT);
}

void SkirmixServer::sendCommandToAll(uint16_t code)
{
    const QByteArray bytes = recordToByteArray(command(code, 1));
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        sendDataToRobot(unitOfSlot(slot), ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(),
                        MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::killRobot(const robot_property_t &robot)
{
    if (slotOfRobot(robot) == SLOT_NONE)
        return;
    const QByteArray bytes = recordToByteArray(command(ROBOT_OP_KILL, 1));
    sendDataToRobot(robot, ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::killAllRobots()
{
    sendCommandToAll(ROBOT_OP_KILL);
}

void SkirmixServer::clearCommandQueue()
{
    commandQueue.clearCounters();
}

void SkirmixServer::requestResync(int slot)
{
    commandQueue.requestResync(slot);
}

int SkirmixServer::configuredMaxHp(uint8_t type) const
{
    uint32_t value = 1000;
    switch (type) {
    case ROBOT_TYPE_BASE:
        value = maxHp[0];
        break;
    case ROBOT_TYPE_HERO:
        value = maxHp[1];
        break;
    case ROBOT_TYPE_INFANTRY:
        value = maxHp[2];
        break;
    case ROBOT_TYPE_ENGINEER:
        value = maxHp[3];
        break;
    default:
        break;
    }
    // A maximum of 0 would leave nothing to divide by.
    return int(std::min<uint32_t>(std::max<uint32_t>(value, 1), INT_MAX));
}

// ---------------------------------------------------------------------------
// Operator robot commands

void SkirmixServer::HealRobot(const robot_property_t &robot, int percentage, int reason)
{
    const QByteArray bytes = recordToByteArray(command(uint16_t(reason), uint16_t(percentage)));
    sendDataToRobot(robot, ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::onKickOffClicked()
{
    for (int i = 0; i < clientPanels.size(); ++i) {
        if (sender() == clientPanels[i]->kickButton) {
            emit sendDisconnectFromHost(i);
            return;
        }
    }
}

void SkirmixServer::onShutdownClicked()
{
    for (int i = 0; i < clientPanels.size(); ++i) {
        if (sender() != clientPanels[i]->shutdownButton)
            continue;
        const int n = i + 1;
        robot_property_t robot;
        robot.robot_type = gameStatus.robots[i].robot_type;
        robot.robot_id = uint8_t(n);
        killRobot(robot);
        const uint8_t event[CLIENT_GAME_EVENT_SIZE] = {GAME_EVENT_KILL, 0};
        sendDataToClient(uint8_t(i), CLIENT_CMD_GAME_EVENT, event, CLIENT_GAME_EVENT_SIZE);
        const bool red = n <= ROBOTS_PER_TEAM;
        appendServerLog(tr("Robot[%1-%2] was killed by Server")
                            .arg(red ? tr("RED") : tr("BLUE"))
                            .arg(red ? n : n - ROBOTS_PER_TEAM),
                        LOG_TYPE_ALERT);
        return;
    }
}

void SkirmixServer::onRobotProgressBarDBClicked(int robotId)
{
    if (robotId < 1 || robotId > SLOT_COUNT)
        return;
    consoleLog(CONSOLE_WARNING, "Test", "Robot %d Test ...", robotId);
    robot_property_t unit;
    if (robotId <= ROBOT_SLOT_COUNT) {
        unit.robot_type = gameStatus.robots[robotId - 1].robot_type;
        unit.robot_id = uint8_t(robotId);
    } else {
        unit.robot_type = ROBOT_TYPE_BASE;
        unit.robot_id = uint8_t(robotId - ROBOT_SLOT_COUNT);
    }
    const QByteArray bytes = recordToByteArray(command(ROBOT_OP_TEST, 0));
    sendDataToRobot(unit, ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::on_text_amp_clicked()
{
    for (int i = 0; i < SLOT_COUNT; ++i)
        appendServerLog(tr(" NO:%1  send:%2  ack:%3 ").arg(i).arg(cmdNextSeq[size_t(i)]).arg(cmdEchoedSeq[size_t(i)]),
                        LOG_TYPE_MESSAGE);
}

// ---------------------------------------------------------------------------
// Maximum HP and position display settings

void SkirmixServer::on_hpset_change_clicked()
{
    for (QSpinBox *box : {ui->spinBox_basehp, ui->spinBox_herohp, ui->spinBox_infantry, ui->spinBox_engineer})
        box->setEnabled(true);
}

void SkirmixServer::on_hpset_save_clicked()
{
    const auto read = [](QSpinBox *box) {
        bool ok = false;
        const int v = box->text().toInt(&ok);
        return uint32_t(ok && v > 0 ? v : 0);
    };
    maxHp[0] = read(ui->spinBox_basehp);
    maxHp[1] = read(ui->spinBox_herohp);
    maxHp[2] = read(ui->spinBox_infantry);
    maxHp[3] = read(ui->spinBox_engineer);
    QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    settings.setValue(QStringLiteral("extra/max_basehp"), maxHp[0]);
    settings.setValue(QStringLiteral("extra/max_herohp"), maxHp[1]);
    settings.setValue(QStringLiteral("extra/max_infantryhp"), maxHp[2]);
    settings.setValue(QStringLiteral("extra/max_enginerhp"), maxHp[3]);
    for (QSpinBox *box : {ui->spinBox_basehp, ui->spinBox_herohp, ui->spinBox_infantry, ui->spinBox_engineer})
        box->setEnabled(false);
}

void SkirmixServer::on_save_uwb_angel_clicked()
{
    uwbAngleOffset = uint32_t(ui->direction_adjust->value());
    QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
        .setValue(QStringLiteral("extra/display_uwb_angle"), uwbAngleOffset);
}

void SkirmixServer::uwb_checked(bool checked)
{
    uwbEnabled = checked ? 1 : 0;
    QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
        .setValue(QStringLiteral("extra/need_uwb"), checked);
}

void SkirmixServer::uwb_direction_checked(bool checked)
{
    uwbShowDirection = checked ? 1 : 0;
    QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
        .setValue(QStringLiteral("extra/display_uwb_direction"), checked);
}
