/*
 * Maps a unit's type and id to its slot and side, and keeps the counters of one unit. HP reports
 * enter through countHpChange(), which sorts them by reason into the add methods of the header.
 * Copying is written out because a QObject has no copy operations of its own, and reset() relies
 * on the same assignment.
 */
#include "RobotStatistics.h"

namespace {
constexpr uint8_t kBaseType = 0x80;
constexpr uint8_t kNoSlot = 255;
} // namespace

uint8_t statisticsSlot(uint8_t robot_type, uint8_t robot_id)
{
    // Bases are handled first: their ids 1 and 2 would otherwise fall into the slots of robots 1
    // and 2.
    if (robot_type == kBaseType) {
        if (robot_id == 1)
            return 10;
        if (robot_id == 2)
            return 11;
        return kNoSlot;
    }
    if (robot_id >= 1 && robot_id <= 10)
        return static_cast<uint8_t>(robot_id - 1);
    return kNoSlot;
}

int statisticsTeam(uint8_t robot_type, uint8_t robot_id)
{
    if (robot_type == kBaseType) {
        if (robot_id == 1)
            return 1;
        if (robot_id == 2)
            return 2;
        return 0;
    }
    if (robot_id >= 1 && robot_id <= 5)
        return 1;
    if (robot_id >= 6 && robot_id <= 10)
        return 2;
    return 0;
}

RobotStatistics::RobotStatistics() : QObject(nullptr) {}

RobotStatistics::RobotStatistics(const RobotStatistics &other) : QObject(nullptr)
{
    *this = other;
}

RobotStatistics &RobotStatistics::operator=(const RobotStatistics &o)
{
    if (this == &o)
        return *this;
    // A field added to the class must be added here as well, or copies and reset() would leave it
    // out.
    robot_type = o.robot_type;
    robot_id = o.robot_id;
    remain_hp = o.remain_hp;
    shoot_num_nomal = o.shoot_num_nomal;
    shoot_num_golf = o.shoot_num_golf;
    mileage = o.mileage;
    max_speed = o.max_speed;
    recover_hp = o.recover_hp;
    freeze_num = o.freeze_num;
    freeze_hp = o.freeze_hp;
    damage_num = o.damage_num;
    damage_hp = o.damage_hp;
    ascend_island_num = o.ascend_island_num;
    first_landed = o.first_landed;
    pillar_achieved = o.pillar_achieved;
    airport_heal_hp = o.airport_heal_hp;
    area_heal_hp = o.area_heal_hp;
    recover_heal_hp = o.recover_heal_hp;
    pillar_heal_hp = o.pillar_heal_hp;
    healing_total = o.healing_total;
    return *this;
}

RobotStatistics::~RobotStatistics() = default;

void RobotStatistics::reset()
{
    RobotStatistics fresh;
    *this = fresh;
}

void RobotStatistics::setRobot(robot_property_t robot)
{
    robot_type = robot.robot_type;
    robot_id = robot.robot_id;
}

void RobotStatistics::countHpChange(uint8_t reason, uint8_t event_id, uint16_t value)
{
    switch (reason) {
    case 0: // attacked
        addDamageNum();
        addDamageHp(value);
        // These events count as damage and as freeze: a value of 50 with event 4 raises damage_hp
        // and freeze_hp by 50 each.
        if (event_id == 4 || event_id == 5) {
            addFreezeNum();
            addFreezeHp(value);
        }
        return;
    case 8: // occupy add-blood area
        addAreaHealHp(value);
        break;
    case 10: // airport add blood
        addAirportHealHp(value);
        break;
    case 11: // recover
        addRecoverHealHp(value);
        break;
    case 14: // pillar recover
        addPillarHealHp(value);
        break;
    default:
        return;
    }
    // Only the four healing reasons get here, so the value is added twice: to the total of its
    // cause above and to recover_hp across causes. Damage has already returned.
    addRecoverHp(value);
}
