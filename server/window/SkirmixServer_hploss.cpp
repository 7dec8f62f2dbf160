// HP changes, weapon fire and the HP-loss chart of a killed robot. The
// table and its shares live in HpLoss; this file relays, logs, counts,
// records and shows.
#include "SkirmixServer.h"

#include "HpLoss.h"
#include "NightchartsWidget.h"
#include "RefereeTexts.h"
#include "RobotFrame.h"
#include "le.h"
#include "sqlWorker.h"

namespace {

// Names and colours of the HP-loss chart's slices, by cause column.
struct LossSlice {
    // Marked by QT_TRANSLATE_NOOP but not translated here; hpLossCauseName passes it to tr() when
    // the text is needed, so a change of language still takes effect.
    const char *name;
    QColor colour;
};
// The row number is the cause column of the HpLoss table, so the order here must follow what
// hpLossColumn returns. A swapped pair would put a wrong name and colour on a slice without any
// error.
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
    // Panels 1 and 2 don't follow the numbering of the rest: label_11 belongs to panel 1 and
    // label_10 to panel 2, so both are spelled out.
    if (n == 1)
        return {QStringLiteral("label_7"), QStringLiteral("label_8"), QStringLiteral("label_11")};
    if (n == 2)
        return {QStringLiteral("label_10"), QStringLiteral("label_12"), QStringLiteral("label_13")};
    // From panel 3 on the captions run in steps of four: n = 3 gives label_15, label_16 and
    // label_17, n = 10 gives label_43 to label_45.
    QStringList names;
    for (int k = 3; k <= 5; ++k)
        names << QStringLiteral("label_%1").arg(4 * n + k);
    return names;
}

} // namespace

// Frames of other kinds fall through without effect.
void SkirmixServer::handleRobotEvent(const RobotFrame &frame)
{
    if (frame.kind == RobotFrame::WeaponFire)
        handleWeaponFire(frame);
    else if (frame.kind == RobotFrame::HpChange)
        handleHpChange(frame);
}

// Relay and log happen in any game state; the shot counters, the report and the database row are
// kept for the fight.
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
    // There are two counters, so a mode other than SHOOT_MODE_NORMAL counts as golf.
    if (fire.bullets_type == SHOOT_MODE_NORMAL)
        robotStatistics[frame.slot].addShootNumNomal();
    else
        robotStatistics[frame.slot].addShootNumGolf();
    // left() cuts off whatever follows the weapon-fire record in the frame's data.
    reportWeaponFire(frame.data.left(weapon_fire_t::WIRE_SIZE), robot);
    dbWorker->append_weapon_fire(robot.robot_type, robot.robot_id, elapsedGameTime(), mode, fire.speed,
                                 fire.frequence);
}

// Passes the event through a row of gates, each stricter than the last: count, relay and log,
// record, report. Moving a step across a gate changes which events it sees.
void SkirmixServer::handleHpChange(const RobotFrame &frame)
{
    const robot_property_t robot = frame.robot();
    const hp_change_t change = frame.hpChange;
    const uint8_t type = change.event_type();
    // Counted ahead of the state and uid checks below, so events that are later dropped still
    // reach the robot's statistics.
    robotStatistics[frame.slot].countHpChange(type, change.event_id(), change.data);
    // The direction of the change follows from the reason alone. It serves the sign in the log and
    // the database row; change.data is handed on as it came.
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
    // Bases and robots are looked up under separate kinds, so the kind has to be settled before
    // the uid can be compared.
    if (fighting) {
        const auto kind = frame.isBase() ? RobotRegistry::Kind::Base : RobotRegistry::Kind::Robot;
        if (change.uid != registry.uidOf(kind, robot.robot_id))
            return;
    }

    sendDataToAllClients(CLIENT_CMD_FRAME_RELAY, frame.bytes.constData(), frame.bytes.size());
    const QString head = tr("%1 HP changed, type: [%2,%3],HP: %4%5")
                             .arg(robotDisplayName(robot), hpChangeReasonText(type), QString::number(change.event_id()),
                                  sign, QString::number(change.data));
    // The overflow is a float, so it is held against a small threshold instead of zero; at or
    // below it the shorter text is logged.
    if (change.overflow > 0.0001f)
        appendRobotLog(tr("%1 HP changed, type: [%2,%3],HP: %4%5,Overflow:%6")
                           .arg(robotDisplayName(robot), hpChangeReasonText(type),
                                QString::number(change.event_id()), sign, QString::number(change.data),
                                QString::number(double(change.overflow), 'f', 2)),
                       LOG_TYPE_MESSAGE);
    else
        appendRobotLog(head, LOG_TYPE_MESSAGE);

    // Before the fight, relaying and logging is all that happens.
    if (!fighting)
        return;
    // A robot must itself be in the fighting state to be recorded; a base skips this check.
    const bool base = frame.isBase();
    if (!base && robotStates.state(frame.slot) != ROBOT_STATE_FIGHTING)
        return;
    dbWorker->appendhpchange(eventSeq, robot.robot_type, robot.robot_id, type, elapsedGameTime(),
                             hpChangeReasonText(type), change.event_id(), sign, change.data, change.overflow);
    // Moves on after a recorded event, so dropped events leave no gap in the numbers. It wraps
    // from 255 to 0 and can't serve as a unique key on its own.
    eventSeq = uint8_t(eventSeq + 1);
    // Base events are reported whatever their reason, robot events just for attacks.
    if (base || type == HP_REASON_ATTACKED)
        reportHpChange(frame.data.left(hp_change_t::WIRE_SIZE), robot);
}

// Adds to the table behind the pie chart, for robots in the fight. It checks state and uid itself
// because handleHpChange calls it before its own gates. The :: in the last statement picks the
// free function from HpLoss; without it the name would mean this method.
void SkirmixServer::addHpLoss(const robot_property_t &robot, const hp_change_t &change)
{
    if (gameStatus.game_state != GAME_STATE_FIGHTING || robot.robot_type == ROBOT_TYPE_BASE)
        return;
    // The slot is checked before it indexes hpLoss, and the uid must be the registered one, so a
    // unit that isn't registered under this id adds nothing.
    const uint8_t slot = slotOfRobot(robot);
    if (slot >= ROBOT_SLOT_COUNT || change.uid != registry.uidOf(RobotRegistry::Kind::Robot, robot.robot_id))
        return;
    ::addHpLoss(hpLoss[slot], hpLossColumn(change.event_type()), change.data);
}

// Gives an empty string for a column outside the table.
QString SkirmixServer::hpLossCauseName(int column)
{
    return column >= 0 && column < HP_LOSS_CAUSES ? tr(kLossSlices[column].name) : QString();
}

// Puts the chart in the place of the robot's panel and sends the same shares to that robot's
// client. The index is the zero-based slot; one out of range is ignored.
void SkirmixServer::displayPieChart(int index, uint8_t robottype)
{
    if (index < 0 || index >= ROBOT_SLOT_COUNT)
        return;
    NightchartsWidget *chart = pieCharts[size_t(index)];
    chart->clearItems();
    chart->show();
    const HpLossShares shares = hpLossShares(hpLoss[size_t(index)], configuredMaxHp(robottype));
    for (int c = 0; c < HP_LOSS_CAUSES; ++c) {
        // A cause that took no HP gets no slice, while the payload below still carries its zero.
        if (shares.share[size_t(c)] != 0.0f)
            chart->addItem(hpLossCauseName(c), kLossSlices[c].colour, shares.share[size_t(c)]);
    }
    // Column c lies at byte 4 * c as a little-endian float, so column 2 starts at byte 8. The size
    // constant must cover four bytes for each column sent.
    uint8_t payload[CLIENT_HP_LOSS_STATS_SIZE];
    for (int c = 0; c < CLIENT_HP_LOSS_STATS_COUNT; ++c)
        le_put_f32(payload + 4 * c, shares.share[size_t(c)]);
    sendDataToClient(uint8_t(index), CLIENT_CMD_HP_LOSS_STATS, payload, CLIENT_HP_LOSS_STATS_SIZE);

    // Widget names count from 1: index 0 hides BTN_KICK_OFF_1, pb_1 and so on.
    const int n = index + 1;
    const QString num = QString::number(n);
    QStringList names = {QStringLiteral("BTN_KICK_OFF_"), QStringLiteral("BTN_SHUTDOWN_"), QStringLiteral("label_n_"),
                         QStringLiteral("label_name_"), QStringLiteral("label_power_"),
                         QStringLiteral("label_status_"), QStringLiteral("pb_")};
    for (QString &name : names)
        name += num;
    names += panelCaptionNames(n);
    for (const QString &name : names) {
        // A name without a widget is skipped. The widgets are just hidden, and nothing here shows
        // them again.
        if (QWidget *w = findChild<QWidget *>(name))
            w->hide();
    }
}
