// Robot frames: the dispatch of every frame of the robot link, identities,
// status reports, robots shown offline, the reconnect restore of HP and rune
// reports. The rules live in RobotFrame, RobotRegistry, RobotStates, HpRestore
// and Island; this file carries out what they decide.
#include "SkirmixServer.h"

#include "ClientDataItem.h"
#include "ConfirmDlg.h"
#include "ConsoleLog.h"
#include "HpLoss.h"
#include "Island.h"
#include "MileageManager.h"
#include "MiniMapItem.h"
#include "PeripheralManager.h"
#include "RefereeTexts.h"
#include "RobotFrame.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServerForm.h"
#include "le.h"
#include "sqlWorker.h"

#include <QGraphicsView>

#include <algorithm>
#include <cstring>

namespace {

// Tells the side from the slot number alone: slots 0 to ROBOTS_PER_TEAM - 1 are red, and slot
// ROBOTS_PER_TEAM is the first blue one. It has no range check, so callers pass a robot slot, not
// a robot id, which counts from one higher.
bool sideIsRed(int slot) { return slot < ROBOTS_PER_TEAM; }

} // namespace

// ---------------------------------------------------------------------------
// Dispatch

void SkirmixServer::onRobotCmdReceived(QByteArray bytes)
{
    const RobotFrame frame = RobotFrame::read(bytes);
    // An unreadable frame ends here, before the statistics are fed, so it leaves no trace in them.
    // A readable frame of a kind that the switch below does not handle is still counted.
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
        // The device's text goes in as the argument of %s and not as the format, so a percent sign
        // inside a module's log line is printed as it stands.
        consoleLog(CONSOLE_WARNING, "Device", "Module:0x%.2X.%d,Log:%s", unsigned(frame.header.sender_type),
                   int(frame.header.sender_id), frame.logText.constData());
        break;
    case RobotFrame::Relay:
        // The whole received frame goes out, header included, and not just its payload as in
        // relayRobotStatus; clients of this command have to parse it as a frame.
        sendDataToAllClients(CLIENT_CMD_FRAME_RELAY, frame.bytes.constData(), frame.bytes.size());
        break;
    default:
        break;
    }
}

void SkirmixServer::SetStatisticsData(const RobotFrame &frame)
{
    // The signal carries the address of this local item, which dies when the method returns. A
    // receiver may read it only during the emit: it must not keep the pointer, and a queued
    // connection would deliver it too late.
    ClientDataItem item = ClientDataItem::fromFrame(frame.bytes);
    emit updateStatisticsData(3, &item);
}

void SkirmixServer::handleStatusReport(const RobotFrame &frame)
{
    // A status report passes its gates in a fixed order: identity, command acknowledgement,
    // long-absence check, and only then the update, the relay to the clients and the judging. A
    // report stopped at a gate changes no HP display and is not relayed.
    const robot_property_t robot = frame.robot();
    const robot_status_t status = frame.status;
    const bool accepted = frame.isBase()
                              ? checkBaseId(robot.robot_id, robot.robot_type, status.uid, status.rssi)
                              : checkRobotId(robot.robot_id, status.uid, status.rssi);
    if (!accepted)
        return;
    // Done before the absence check, so the acknowledgement number in a report counts even when
    // the rest of that report is dropped.
    ackRobotCommand(robot, status.cmd_ack_seq);
    // Has to run before updateRobotStatus, which ends the robot's silence through
    // setRobotOffline(id, 0); afterwards the gap before this report could no longer be measured.
    if (!checkOfflineRobot(robot, status))
        return;
    updateRobotStatus(frame);
    relayRobotStatus(frame);
    // Last, so that the game is judged on the figures this report has just brought.
    judgeGame();
}

// ---------------------------------------------------------------------------
// Identities

bool SkirmixServer::checkIdentity(RobotRegistry::Kind kind, int id, uint32_t uid, uint8_t rssi,
                                  const std::function<QString()> &name)
{
    // Identities are judged differently before the fight and from its start on, so the registry is
    // told which it is. Its answer has independent parts: the notice, the takeover log and the
    // acceptance are each handled on their own, and only the acceptance goes back to the caller.
    // The name comes as a function, so the label text is built only when a notice or a log line
    // needs it.
    const bool beforeFight = gameStatus.game_state < GAME_STATE_FIGHTING;
    const RobotRegistry::Check c = registry.check(kind, id, uid, rssi, beforeFight);
    if (c.showNotice)
        ui->label_err_msg->setText(tr("Error:Robot ID Collision,%1!").arg(name()));
    if (c.takenOver)
        appendServerLog(tr("%1 taken over by uid %2 (was uid %3)")
                            .arg(name(), QString::number(uid, 16).toUpper(),
                                 QString::number(c.previousUid, 16).toUpper()),
                        LOG_TYPE_ALERT);
    return c.accepted;
}

bool SkirmixServer::checkRobotId(int id, uint32_t uid, uint8_t rssi)
{
    return checkIdentity(RobotRegistry::Kind::Robot, id, uid, rssi, [id] { return robotLabel(uint8_t(id)); });
}

bool SkirmixServer::checkBaseId(int id, int type, uint32_t uid, uint8_t rssi)
{
    // A frame treated as a base frame but carrying another robot type is refused here, before the
    // registry sees its uid, so it cannot take or disturb a base identity.
    if (type != ROBOT_TYPE_BASE)
        return false;
    return checkIdentity(RobotRegistry::Kind::Base, id, uid, rssi,
                         [id] { return id == BASE_ID_RED ? tr("red base") : tr("blue base"); });
}

void SkirmixServer::registerRobotType(const robot_property_t &robot)
{
    // Robots and bases share one slot numbering. A type and id that give no slot are skipped,
    // because the slot indexes both arrays below.
    const uint8_t slot = slotOfRobot(robot);
    if (slot == SLOT_NONE)
        return;
    robotSelfChecks[slot].setRobotType(robot.robot_type == ROBOT_TYPE_BASE ? ROBOT_TYPE_BASE : robot.robot_type);
    robotStatistics[slot].setRobot(robot);
}

void SkirmixServer::updateSelfCheck(module_status_t status, int slot)
{
    // The range is tested on the signed value: after the cast to size_t a slot of -1 would be a
    // huge index.
    if (slot >= 0 && slot < SLOT_COUNT)
        robotSelfChecks[size_t(slot)].decodeStatusWord(status);
}

// ---------------------------------------------------------------------------
// Status reports

void SkirmixServer::relayRobotStatus(const RobotFrame &frame)
{
    // Clients get one byte of robot type, one byte of robot id and then the status record exactly
    // as the robot sent it, cut at WIRE_SIZE so that extra bytes at the end of the frame do not
    // travel on.
    QByteArray out;
    out.append(char(frame.header.robot.robot_type));
    out.append(char(frame.header.robot.robot_id));
    out.append(frame.data.left(robot_status_t::WIRE_SIZE));
    sendDataToAllClients(CLIENT_CMD_ROBOT_STATUS, out.constData(), out.size());
}

void SkirmixServer::updateRobotStatus(const RobotFrame &frame)
{
    // The steps up to the base branch serve robots and bases alike. After it everything works on
    // the robot's client panel, so bases must have left by then. Within the robot part the order
    // matters: the bar's range before its value, and the HP restore before the robot is marked as
    // heard.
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

    // One call decides what this report means: a landing, a kill, whether to show the robot on the
    // map and whether to record it. The steps below only act on these flags.
    const RobotStates::RobotReport report =
        robotStates.robotReport(slot, gameStatus.game_state, st.hp, isOn_Island(st.gps));
    if (report.landed) {
        // The first-landing time is the time since this match's fight
        // began, 0 for a landing before it (no match running, preparation,
        // self-check, the start countdown): a robot counts one landing a
        // match, so one that stays on the island into the fight has no later
        // landing to take a time from. Before the fight the clock's start is
        // not this fight's (a preparation's start, a finished fight's), so
        // it is read only once the fight has begun. Start, Reset and the
        // preparation start clear the time with the rest of the match data.
        if (robotStatistics[s].firstLanded().isEmpty()) {
            const qint64 sinceFight = matchClock.fightHasStarted() ? matchClock.elapsedMs() / 1000 : 0;
            // The integer division has left whole seconds, so 83500 ms count as 83. A clock
            // reading below zero is taken as 0.
            robotStatistics[s].setFirstLanded(formatMinutes(int(std::max<qint64>(0, sinceFight))));
        }
        robotStatistics[s].addAscendIslandNum();
    }
    peripheralManager->updateArrowLight(robotStates.landings());

    // The labels are set on every report (another text may have taken a
    // label meanwhile); the texts are made only when their figures change.
    panel->powerLabel->setText(panel->typeText.get(robot.robot_type, [&] { return robotTypeName(robot.robot_type); }));
    // The cache key packs the uid above the 8 RSSI bits; without the cast to 64 bits the shift
    // would push out the uid's top byte. For uid 0x12345678 and RSSI 35 the key is 0x1234567823
    // and the text shows 12-34-56-78.
    panel->statusLabel->setText(panel->statusText.get((uint64_t(st.uid) << 8) | st.rssi, [&] {
        const QString uidText = QStringLiteral("%1-%2-%3-%4")
                                    .arg(uint((st.uid >> 24) & 0xFF), 2, 16, QLatin1Char('0'))
                                    .arg(uint((st.uid >> 16) & 0xFF), 2, 16, QLatin1Char('0'))
                                    .arg(uint((st.uid >> 8) & 0xFF), 2, 16, QLatin1Char('0'))
                                    .arg(uint(st.uid & 0xFF), 2, 16, QLatin1Char('0'))
                                    .toUpper();
        // RSSI is shown as a share of 70 in whole percent: 35 gives 50. It is not capped, so a
        // reading of 77 shows 110.
        return QStringLiteral("<font color=green><b>%1</b></font>/RSSI: %2%").arg(uidText).arg(int(st.rssi) * 100 / 70);
    }));
    const int max = configuredMaxHp(robot.robot_type);
    // The range comes before the value because QProgressBar ignores a value outside its range:
    // with the smaller range of an earlier robot type still set, a higher HP would not appear.
    panel->hpBar->setRange(0, max);
    // Only %1 is filled in here; %v stays in the text for the bar, which puts its current value
    // there. A maximum of 1500 gives "%v/1500".
    panel->hpBar->setFormat(panel->hpFormat.get(max, [&] { return tr("%v/%1").arg(max); }));

    // restoreRobotHp measures how long the robot was silent, so it runs before setRobotOffline(id,
    // 0) further down tells hpRestore that the robot was heard.
    if (fighting)
        restoreRobotHp(frame, slot);
    panel->hpBar->setValue(st.hp);

    if (report.showOnMap) {
        MiniMapItem *item = panel->miniMapItem;
        item->setGpsData(st.gps);
        if (uwbShowDirection) {
            item->setIconMode(true);
            // The compass angle is negated and the operator's offset is then subtracted: a compass
            // of 30 with an offset of 10 gives a yaw of -40.
            item->setYaw(-st.gps.compass - float(uwbAngleOffset));
        } else {
            item->setIconMode(false);
        }
        item->setHp(st.hp);
        item->setShowPosValue(miniMapView->isVisible() && ui->cb_show_minimap_pos_value->isChecked());
        item->show();
        // The entry is copied, changed and written back whole, so its HP and type survive the
        // position update.
        robot_entry_t entry = gameStatus.robots[slot];
        entry.gps = st.gps;
        gameStatus.robots[slot] = entry;
    }

    setRobotOffline(robot.robot_id, 0);

    if (report.record) {
        // Taken once, so that the position row and the status row of one report carry the same
        // time. Rows are filed under the slot plus one, so slot 0 is robot 1.
        const QString time = elapsedGameTime();
        if (uwbEnabled)
            dbWorker->append_gps(uint8_t(slot + 1), time, st.gps);
        dbWorker->append_robot_status(uint8_t(slot + 1), time, st.hp, st.voltage, st.current, power, st.rssi);
    }

    if (report.killed) {
        endInvincibility(slot);
        displayPieChart(slot, robot.robot_type);
    }

    // Compared by their bits: a NaN never equals itself as a float.
    uint32_t voltageBits = 0, currentBits = 0;
    std::memcpy(&voltageBits, &st.voltage, sizeof voltageBits);
    std::memcpy(&currentBits, &st.current, sizeof currentBits);
    // Both values are padded to six characters with two decimals, so 24.5 appears as " 24.50". The
    // key holds the voltage's bits in its upper half and the current's in its lower half, and a
    // change in either one renews the text.
    panel->nameLabel->setText(panel->voltageText.get((uint64_t(voltageBits) << 32) | currentBits, [&] {
        return tr("V:%1, A:%2").arg(double(st.voltage), 6, 'f', 2).arg(double(st.current), 6, 'f', 2);
    }));

    // Before validation the reports fill in who takes part and with how much HP. From
    // GAME_STATE_VALIDATING on this block leaves the entry alone.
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
    // Whole seconds since the base's last report, on the clock (its
    // heartbeat count may be one off either way).
    const uint32_t silentBefore = hpRestore.silentSeconds(SLOT_RED_BASE + base - 1);
    setBaseOnline(uint8_t(base), 0);
    const bool fighting = gameStatus.game_state == GAME_STATE_FIGHTING;
    robotStates.baseReport(slot, gameStatus.game_state, st.hp);
    if (fighting)
        restoreBaseHp(frame, base, silentBefore);
    (base == BASE_ID_RED ? ui->pb_base_A : ui->pb_base_B)->setValue(st.hp);
    if (gameStatus.game_state < GAME_STATE_VALIDATING) {
        if (base == BASE_ID_RED)
            gameStatus.red_base_hp = st.hp;
        else
            gameStatus.blue_base_hp = st.hp;
    }
    // Bases are recorded only during the fight, under the number that sqlWorker gives them; the
    // slot plus one is used for robots only.
    if (fighting)
        dbWorker->append_robot_status(uint8_t(sqlWorker::robotNumber(ROBOT_TYPE_BASE, uint8_t(base))),
                                      elapsedGameTime(), st.hp, st.voltage, st.current, st.voltage * st.current,
                                      st.rssi);
}

bool SkirmixServer::isOn_Island(gps_data_t currentgps)
{
    return isOnIsland(currentgps);
}

void SkirmixServer::endInvincibility(int slot)
{
    // Invincibility is held per side and not per robot: a kill in slot 0 ends it in the red part
    // of the light flags, for the whole red team.
    peripheralStatus.light_flags = sideIsRed(slot) ? withRedInvincible(peripheralStatus.light_flags, 0)
                                                   : withBlueInvincible(peripheralStatus.light_flags, 0);
}

void SkirmixServer::setRobotOffline(uint8_t id, int offline)
{
    // Ids outside the robot range, such as those a caller might pass for other devices, are
    // dropped here because id - 1 indexes the panels and the game status. An offline value of 0
    // means the robot was heard; every other value shows it offline.
    if (id < ROBOT_ID_MIN || id > ROBOT_ID_MAX)
        return;
    const int slot = id - 1;
    ClientPanel *panel = clientPanels[slot];
    if (offline == 0) {
        robotOfflineSeconds[size_t(slot)] = 0;
        hpRestore.heard(slot);
        // Setting a style sheet restyles the bar even when it is the same:
        // cleared only when the robot was shown offline.
        if (!panel->hpBar->styleSheet().isEmpty())
            panel->hpBar->setStyleSheet(QString());
        return;
    }
    panel->nameLabel->setText(tr("--"));
    panel->statusLabel->setText(tr("--"));
    panel->powerLabel->setText(QStringLiteral("--"));
    panel->hpBar->setStyleSheet(QStringLiteral("QProgressBar{background-color:yellow;}"));
    panel->hpBar->setValue(0);
    robot_entry_t entry = gameStatus.robots[slot];
    // The HP is remembered before the next line overwrites it with HP_OFFLINE; the other way round
    // the restore would get the marker instead of the robot's last HP.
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
    // Only a robot in a running fight can be turned away. Bases pass, and so does a report of 0
    // HP, since there is nothing left to kill. For the rest a long silence costs the robot its
    // life, and the returned false makes handleStatusReport drop the report that still shows HP.
    if (gameStatus.game_state != GAME_STATE_FIGHTING || !isRobotType(robot.robot_type))
        return true;
    const uint32_t silent = hpRestore.silentSeconds(robot.robot_id - 1);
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
    // The low byte goes first: 1500, which is 0x05DC, is sent as DC 05.
    le_put_u16(value, hp);
    sendDataToRobot(robot, ROBOT_CMD_SET_HP, value, ROBOT_SET_HP_SIZE, MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::restoreRobotHp(const RobotFrame &frame, int slot)
{
    const robot_status_t st = frame.status;
    const int id = slot + 1;
    const uint32_t silent = hpRestore.silentSeconds(slot);
    // hpRestore decides and this method carries out. The step may ask for a first set, for a
    // repeat when the robot has not taken the HP over, or report that it has; the figures in the
    // log come from the same step.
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
    // The loss is booked only once the robot's own report confirms the new HP, not when the
    // command is sent. Until then a resend repeats the command with the step's HP.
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
    // Works as restoreRobotHp does, with two differences: the silence is measured by the caller,
    // and a confirmed set books no HP loss.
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
    // Clears only what hpRestore holds for the match. Robot identities in the registry stay, so
    // robots need not be registered anew.
    hpRestore.clearMatch();
}

// ---------------------------------------------------------------------------
// Runes

void SkirmixServer::handleRuneReport(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const rune_report_t rune = frame.rune;
    // Big-rune hits of all robot types are left to peripheralManager. The defence rune is dealt
    // with here and counts for a hero only; other rune reports are ignored.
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
    // The bonus of 50 is added once while defenceBuffTaken is set: a defense of 100 becomes 150
    // and stays 150 on a second hit, which only sets the flag and the ticks again.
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
    // The notice goes only to the hero's own client, whose index is the robot id less one.
    sendDataToClient(uint8_t(n - 1), CLIENT_CMD_BUFF_NOTICE, bytes.constData(), bytes.size());
}
