// What one robot or base did during a match: shots, HP lost and healed by
// cause, island landings, pillars. The main window keeps twelve of them, one
// per statistics slot, and folds them into the team records at game end.
#pragma once

#include "frame.h" // robot_property_t

#include <QObject>
#include <QString>

#include <cstdint>

// Statistics slot of a unit: red robots 1-5 -> 0-4, blue robots 6-10 -> 5-9,
// red base (0x80, 1) -> 10, blue base (0x80, 2) -> 11; anything else (id 0,
// ids above 10, id 0xFF, other base ids) -> 255.
uint8_t statisticsSlot(uint8_t robot_type, uint8_t robot_id);
// Side of a unit: 1 red (robot ids 1-5, base 1), 2 blue (6-10, base 2), 0 none.
int statisticsTeam(uint8_t robot_type, uint8_t robot_id);

class RobotStatistics : public QObject
{
    Q_OBJECT
public:
    RobotStatistics();
    // A copy is a new object without parent carrying every field of the source.
    RobotStatistics(const RobotStatistics &other);
    RobotStatistics &operator=(const RobotStatistics &other);
    ~RobotStatistics() override;

    // Type 0, id 1, every counter 0, first_landed empty.
    void reset();

    void setRobot(robot_property_t robot);
    void setRemainHp(uint16_t hp) { remain_hp = hp; }
    void setMileage(float value) { mileage = value; }
    void setMaxSpeed(float value) { max_speed = value; }

    void addShootNumNomal() { ++shoot_num_nomal; }
    void addShootNumGolf() { ++shoot_num_golf; }
    void addDamageNum() { ++damage_num; }
    void addFreezeNum() { ++freeze_num; }
    void addAscendIslandNum() { ++ascend_island_num; }
    void addPillarAchieved() { ++pillar_achieved; }

    void addRecoverHp(uint16_t v) { recover_hp = static_cast<uint16_t>(recover_hp + v); }
    void addDamageHp(uint16_t v) { damage_hp = static_cast<uint16_t>(damage_hp + v); }
    void addFreezeHp(uint16_t v) { freeze_hp = static_cast<uint16_t>(freeze_hp + v); }
    void addAirportHealHp(uint16_t v) { airport_heal_hp = static_cast<uint16_t>(airport_heal_hp + v); }
    void addAreaHealHp(uint16_t v) { area_heal_hp = static_cast<uint16_t>(area_heal_hp + v); }
    void addRecoverHealHp(uint16_t v) { recover_heal_hp = static_cast<uint16_t>(recover_heal_hp + v); }
    void addPillarHealHp(uint16_t v) { pillar_heal_hp = static_cast<uint16_t>(pillar_heal_hp + v); }
    void addHealingTotal(uint16_t v) { healing_total = static_cast<uint16_t>(healing_total + v); }

    void setFirstLanded(const QString &text) { first_landed = text; }
    QString firstLanded() const { return first_landed; }
    uint16_t freezeHp() const { return freeze_hp; }
    uint16_t areaHealHp() const { return area_heal_hp; }

    // Slot of the record's identity (255 when none) and its side (0 when none).
    uint8_t tableIndex() const { return statisticsSlot(robot_type, robot_id); }
    int team() const { return statisticsTeam(robot_type, robot_id); }

    // Counts what an HP-change report with reason `reason`, event id
    // `event_id` and value `value` means for this unit (any match state).
    void countHpChange(uint8_t reason, uint8_t event_id, uint16_t value);

    uint8_t robot_type = 0;
    uint8_t robot_id = 1;
    uint16_t remain_hp = 0;
    uint16_t shoot_num_nomal = 0;
    uint16_t shoot_num_golf = 0;
    float mileage = 0.0f;
    float max_speed = 0.0f;
    uint16_t recover_hp = 0;
    uint8_t freeze_num = 0;
    uint16_t freeze_hp = 0;
    uint16_t damage_num = 0;
    uint16_t damage_hp = 0;
    uint8_t ascend_island_num = 0;
    QString first_landed;
    uint8_t pillar_achieved = 0;
    uint16_t airport_heal_hp = 0;
    uint16_t area_heal_hp = 0;
    uint16_t recover_heal_hp = 0;
    uint16_t pillar_heal_hp = 0;
    uint16_t healing_total = 0;
};
