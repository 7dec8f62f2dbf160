// Robot commands: the one send path to robots with the per-unit command
// queue, the acknowledgements of status reports, the operator's robot
// commands and the maximum-HP and position display settings. The queue's
// rules live in RobotCommandQueue.
#include "SkirmixServer.h"

#include "ConsoleLog.h"
#include "RefereeTexts.h"
#include "SkirmixServerForm.h"

#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

// The robot a slot's commands are addressed to: robots by id, bases as bases.
robot_property_t unitOfSlot(int slot)
{
    // Slots count from 0 and ids from 1: slot 0 is robot 1, and SLOT_RED_BASE is base 1. Robots
    // are addressed with ROBOT_TYPE_ANY, so their type need not be known.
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

// Leaves seq alone, because the queue numbers the command when it is sent.
robot_command_t command(uint16_t code, uint16_t value)
{
    robot_command_t c;
    c.code = code;
    c.value = value;
    return c;
}

} // namespace

// Control commands to a known unit go through the command queue, which numbers them and may hold
// them back. Everything else is emitted straight away.
void SkirmixServer::sendDataToRobot(const robot_property_t &robot, uint16_t cmd, const void *data, int len,
                                    uint8_t receiver_type, uint8_t receiver_id)
{
    if (len < 0 || (len > 0 && data == nullptr))
        return;
    // Works on a copy, so the number written in below does not change the caller's buffer.
    // sendCommandToAll relies on this when it reuses one buffer for all slots.
    QByteArray copy(static_cast<const char *>(data), len);
    if (cmd == ROBOT_CMD_CONTROL) {
        // The command is decoded from these bytes and written back over them, so a shorter buffer
        // would be overrun.
        if (len < robot_command_t::WIRE_SIZE) {
            consoleLog(CONSOLE_WARNING, "Robot", "command of %d bytes refused", len);
            return;
        }
        const uint8_t slot = slotOfRobot(robot);
        // A unit without a slot has no queue, so its command goes out with the sequence number the
        // caller gave it.
        if (slot != SLOT_NONE) {
            robot_command_t c;
            recordFromByteArray(copy, &c);
            const RobotCommandQueue::Queued q = commandQueue.enqueue(slot, c);
            q.command.toBytes(reinterpret_cast<uint8_t *>(copy.data()));
            // A command held back here is not lost: it stays with the queue, and ackRobotCommand
            // sends what the queue hands back.
            if (!q.sendNow)
                return;
        }
    }
    emit sendBroadcastDatatoRobot(robot, cmd, copy, receiver_type, receiver_id);
}

// Emits a command that already has its number. Going through sendDataToRobot instead would queue
// and number it a second time.
void SkirmixServer::sendRobotCommandNow(const robot_property_t &robot, const robot_command_t &c)
{
    emit sendBroadcastDatatoRobot(robot, ROBOT_CMD_CONTROL, recordToByteArray(c), MODULE_TYPE_MAIN_CONTROL, 0);
}

// Passes the sequence number a unit echoes to the queue and carries out the queue's answer.
// Commands the queue gave up are logged first, then a sync or resend goes out; any other action
// sends nothing.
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

// Addresses every slot, robots and bases alike. Each slot has its own queue, so the same command
// can leave at once for one unit and wait for another.
void SkirmixServer::sendCommandToAll(uint16_t code)
{
    const QByteArray bytes = recordToByteArray(command(code, 1));
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        sendDataToRobot(unitOfSlot(slot), ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(),
                        MODULE_TYPE_MAIN_CONTROL, 0);
}

// Without this check, a unit that has no slot would still get the command, since sendDataToRobot
// emits it unqueued.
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
    // Used for any type without a setting of its own.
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
    // The reason itself becomes the command code and the percentage its value, so the reason must
    // be a valid operation code. Both are cut to 16 bits.
    const QByteArray bytes = recordToByteArray(command(uint16_t(reason), uint16_t(percentage)));
    sendDataToRobot(robot, ROBOT_CMD_CONTROL, bytes.constData(), bytes.size(), MODULE_TYPE_MAIN_CONTROL, 0);
}

void SkirmixServer::onKickOffClicked()
{
    for (int i = 0; i < clientPanels.size(); ++i) {
        // sender() is only meaningful while a signal is being delivered, so this slot cannot be
        // called directly to kick a client. The panel index doubles as the client index.
        if (sender() == clientPanels[i]->kickButton) {
            emit sendDisconnectFromHost(i);
            return;
        }
    }
}

// Kills the robot whose button was pressed, tells the team client with the same index, and logs it
// with the number inside the team: n = ROBOTS_PER_TEAM + 1 is logged as BLUE-1.
void SkirmixServer::onShutdownClicked()
{
    for (int i = 0; i < clientPanels.size(); ++i) {
        if (sender() != clientPanels[i]->shutdownButton)
            continue;
        const int n = i + 1;
        robot_property_t robot;
        // The type is taken from the current match status, while the id follows from the button's
        // position.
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
    // Valid ids are the robots, followed by the two bases. ROBOT_SLOT_COUNT + 1 therefore becomes
    // base 1 below.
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

// Prints the sequence counters of each slot, the next number to send beside the last one echoed.
// Slots count from 0, so NO:0 is robot 1.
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
    // Only unlocks the boxes. New values take effect when on_hpset_save_clicked reads them and
    // locks the boxes again.
    for (QSpinBox *box : {ui->spinBox_basehp, ui->spinBox_herohp, ui->spinBox_infantry, ui->spinBox_engineer})
        box->setEnabled(true);
}

void SkirmixServer::on_hpset_save_clicked()
{
    // Parses the displayed text, which includes any prefix or suffix of the box. Text that is not
    // a plain positive number gives 0, and configuredMaxHp later raises that to 1.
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
    // The key must keep this exact spelling, or values already saved would no longer be found.
    settings.setValue(QStringLiteral("extra/max_enginerhp"), maxHp[3]);
    for (QSpinBox *box : {ui->spinBox_basehp, ui->spinBox_herohp, ui->spinBox_infantry, ui->spinBox_engineer})
        box->setEnabled(false);
}

void SkirmixServer::on_save_uwb_angel_clicked()
{
    uwbAngleOffset = uint32_t(ui->direction_adjust->value());
    // The temporary QSettings writes its changes out when it is destroyed at the end of the
    // statement.
    QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
        .setValue(QStringLiteral("extra/display_uwb_angle"), uwbAngleOffset);
}

void SkirmixServer::uwb_checked(bool checked)
{
    // The member holds 0 or 1, while the setting is stored as a bool.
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
