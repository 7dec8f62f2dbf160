// One frame from the robot link, checked and taken apart before the main
// window touches any per-unit table: its header, its data bytes and, for the
// commands the window handles, the decoded payload.
//
// The gate: status reports, rune reports, HP changes and weapon fire are
// handled only from a unit the tables have room for (robot type 1-3 with id
// 1-10, or a base, type 0x80, with id 1 or 2) and only when the data hold the
// whole payload record; anything else is Dropped. Module logs and relayed
// frames need no unit. A buffer that is not one whole frame is Invalid.
#pragma once

#include "RobotProtocol.h"
#include "frame.h"

#include <QByteArray>

#include <cstdint>

struct RobotFrame {
    enum Kind {
        Invalid,    // not a whole frame: shorter than its header says
        Dropped,    // a handled command from an unknown unit or with a short payload
        Status,     // ROBOT_CMD_STATUS, `status` decoded
        Rune,       // ROBOT_CMD_RUNE, `rune` decoded
        HpChange,   // ROBOT_CMD_HP_CHANGE, `hpChange` decoded
        WeaponFire, // ROBOT_CMD_WEAPON_FIRE, `weaponFire` decoded
        ModuleLog,  // ROBOT_CMD_MODULE_LOG, `logText` filled
        Relay,      // ROBOT_CMD_RELAY, passed on whole
        Other,      // any other command: only counted
    };

    Kind kind = Invalid;
    CommonHeader header;
    // The whole frame (header, data, CRC16) and its data bytes; empty when Invalid.
    QByteArray bytes;
    QByteArray data;
    // Slot of the sending unit (SLOT_NONE unless the unit passed the gate).
    uint8_t slot = SLOT_NONE;

    robot_status_t status;
    rune_report_t rune;
    hp_change_t hpChange;
    weapon_fire_t weaponFire;
    QByteArray logText; // module log text, made safe for one log line

    robot_property_t robot() const { return header.robot; }
    bool isBase() const { return header.robot.robot_type == ROBOT_TYPE_BASE; }

    // Reads one frame as the robot link hands it over (exactly data_length +
    // 16 bytes; bytes beyond the frame are ignored).
    static RobotFrame read(const QByteArray &frame);
};

// True for the units the per-unit tables hold: robot types 1-3 with ids 1-10
// and bases (0x80) with ids 1 and 2.
bool isKnownUnit(uint8_t robot_type, uint8_t robot_id);
inline bool isKnownUnit(const robot_property_t &robot)
{
    return isKnownUnit(robot.robot_type, robot.robot_id);
}
// True for the robot types 1-3.
inline bool isRobotType(uint8_t robot_type)
{
    return robot_type == ROBOT_TYPE_INFANTRY || robot_type == ROBOT_TYPE_HERO || robot_type == ROBOT_TYPE_ENGINEER;
}
