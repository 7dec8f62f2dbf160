// Texts of the referee vocabulary. Source strings are the English texts the
// operator sees when no translation is installed; keep them byte for byte.
#include "RefereeTexts.h"

#include "RobotProtocol.h"

#include <QCoreApplication>

// Each translate() call uses the English text as its lookup key, and the number goes in only
// afterwards. A translated text therefore has to keep the %1 mark, or the value is lost from the
// result.
QString robotTypeName(uint8_t robot_type)
{
    switch (robot_type) {
    case ROBOT_TYPE_INFANTRY:
        return QCoreApplication::translate("QObject", "Infantry");
    case ROBOT_TYPE_HERO:
        return QCoreApplication::translate("QObject", "Hero");
    case ROBOT_TYPE_ENGINEER:
        return QCoreApplication::translate("QObject", "sapper");
    case ROBOT_TYPE_BASE:
        return QCoreApplication::translate("QObject", "Base");
    default:
        // Types without a name stay recognisable by number, in decimal: 0x30 gives "Unknown:48".
        return QCoreApplication::translate("QObject", "Unknown:%1").arg(int(robot_type));
    }
}

// Works from the id alone and checks no range, so a caller that has to tell bases from robots
// needs robotDisplayName() instead. Id 0 takes the first branch and gives "RED-0".
QString robotLabel(uint8_t robot_id)
{
    if (robot_id <= ROBOTS_PER_TEAM)
        return QCoreApplication::translate("QObject", "RED-%1").arg(int(robot_id));
    // Blue ids are counted from 1 again within their team: id 7 gives 7 - 5 = 2, so "BLUE-2".
    return QCoreApplication::translate("QObject", "BLUE-%1").arg(int(robot_id) - ROBOTS_PER_TEAM);
}

// No argument yields zero or a negative number, because the default branch takes every other type,
// including the addressing values 0xFE and 0xFF.
int maxHpOfType(uint8_t robot_type)
{
    switch (robot_type) {
    case ROBOT_TYPE_INFANTRY:
        return 1500;
    case ROBOT_TYPE_HERO:
        return 5000;
    case ROBOT_TYPE_ENGINEER:
        return 1500;
    case ROBOT_TYPE_BASE:
        return 10000;
    default:
        return 1000;
    }
}

QString winReasonText(int win_reason)
{
    switch (win_reason) {
    case 1:
        return QCoreApplication::translate("QObject", "Artificial judgment");
    case 2:
        return QCoreApplication::translate("QObject", "The other base has been destroyed");
    case 3:
        // Reasons 3, 5 and 6 are all timeouts and differ only in what was compared, so each keeps
        // a text of its own.
        return QCoreApplication::translate("QObject", "Timeout,judged by all survivors HP");
    case 4:
        return QCoreApplication::translate("QObject", "All opponents have been killed");
    case 5:
        return QCoreApplication::translate("QObject", "Timeout,judged by base HP");
    case 6:
        return QCoreApplication::translate("QObject", "Timeout,judged by survivors count");
    case 7:
        return QCoreApplication::translate("QObject", "Base offline too long time");
    case 8:
        return QCoreApplication::translate("QObject", "Win judged by achieved pillar");
    default:
        // Unlike the other fallbacks here, this one does not show the number: 0 and 9 look the
        // same to the reader.
        return QCoreApplication::translate("QObject", "Unknown");
    }
}

// The case numbers have to stay equal to the HP_REASON_* values, which are what
// hp_change_t::event_type() yields. An event byte of 0x83 has the high nibble 8 and so reads
// "Occupy Add Blood Area".
QString hpChangeReasonText(int reason)
{
    switch (reason) {
    case 0:
        return QCoreApplication::translate("QObject", "Attacked");
    case 1:
        return QCoreApplication::translate("QObject", "Over speed");
    case 2:
        return QCoreApplication::translate("QObject", "Over clock");
    case 3:
        return QCoreApplication::translate("QObject", "Power Overflow");
    case 4:
        return QCoreApplication::translate("QObject", "Module Offline");
    case 5:
        // The trailing blank belongs to the text.
        return QCoreApplication::translate("QObject", "Occupy Dec Blood Area ");
    case 6:
        return QCoreApplication::translate("QObject", "Punish");
    case 7:
        return QCoreApplication::translate("QObject", "Uav illegal");
    case 8:
        return QCoreApplication::translate("QObject", "Occupy Add Blood Area");
    case 9:
        return QCoreApplication::translate("QObject", "Server Test");
    case 10:
        return QCoreApplication::translate("QObject", "Airport Add Blood");
    case 11:
        return QCoreApplication::translate("QObject", "Recover");
    case 12:
        return QCoreApplication::translate("QObject", "Server Reset");
    case 13:
        return QCoreApplication::translate("QObject", "Server Kill");
    case 14:
        return QCoreApplication::translate("QObject", "Pillar Recover");
    default:
        // A nibble can hold 0 to 15, so a reason taken from an event byte gets here only as 15,
        // shown as "Unknown:15".
        return QCoreApplication::translate("QObject", "Unknown:%1").arg(reason);
    }
}

// A weapon_fire_t that was never filled has the mode 0, which is no named mode and gives
// "Unknown:0".
QString shootModeName(int shoot_mode)
{
    switch (shoot_mode) {
    case SHOOT_MODE_NORMAL:
        return QCoreApplication::translate("QObject", "Normal");
    case SHOOT_MODE_GOLF:
        return QCoreApplication::translate("QObject", "Golf");
    case SHOOT_MODE_STRIKE:
        return QCoreApplication::translate("QObject", "Strike");
    default:
        return QCoreApplication::translate("QObject", "Unknown:%1").arg(shoot_mode);
    }
}

// The two base tests have to come first, because base ids 1 and 2 are also robot ids. Without them
// the red base would be shown as "Red 1" and the blue base as "Red 2".
QString robotDisplayName(const robot_property_t &robot)
{
    const int n = robot.robot_id;
    if (robot.robot_type == ROBOT_TYPE_BASE && n == BASE_ID_RED)
        return QCoreApplication::translate("SkirmixServer", "Red Base");
    if (robot.robot_type == ROBOT_TYPE_BASE && n == BASE_ID_BLUE)
        return QCoreApplication::translate("SkirmixServer", "Blue Base");
    // The type is not looked at from here on: a base with id 3 becomes "Red 3", in line with
    // slotOfRobot(), which also places it by id.
    if (n >= 1 && n <= ROBOTS_PER_TEAM)
        return QCoreApplication::translate("SkirmixServer", "Red %1").arg(n);
    // The id is not reduced to a number within the team: id 7 is "Blue 7" here but "BLUE-2" in
    // robotLabel().
    if (n > ROBOTS_PER_TEAM && n <= ROBOT_ID_MAX)
        return QCoreApplication::translate("SkirmixServer", "Blue %1").arg(n);
    return QCoreApplication::translate("SkirmixServer", "Unknow");
}
