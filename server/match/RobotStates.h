// The state of each unit in the match (robots in slots 0-9, the bases in
// slots 10 and 11) and the island landings of the robots.
//
// Every unit starts absent and is absent again when the match data are
// cleared. In the fight a robot's status report puts it in the fight unless
// it was killed; a report with HP 0 while the match is in the fight or being
// validated kills a robot that was in the fight, and a killed robot stays
// killed. A base's report in the fight sets it killed at HP 0 and back in the
// fight above. A unit that has been silent for six heartbeats in the fight,
// and was not absent, is lost. A robot counts one landing on the island per
// match, in any match state: the arrow light shows robots on the island
// before and after the fight as well, and Start clears the landings, so one
// made before Start does not reach the fight's statistics.
//
// The owner passes the match state and what the report says and carries out
// what is returned (the mini map, recording rows, the invincible marks, the
// HP-loss chart, the landing statistics, the arrow light).
#pragma once

#include "GameStatus.h"
#include "RobotProtocol.h"

#include <array>
#include <cstdint>

class RobotStates {
public:
    RobotStates();

    // The match data are cleared: every unit absent, no landing.
    void clear();

    // robot_state_t of a slot (0-11).
    uint8_t state(int slot) const { return states[size_t(slot)]; }
    // The twelve state bytes, for the records and reports that carry them.
    const uint8_t *data() const { return states.data(); }
    // Per robot slot 0-9: 1 once the robot has landed on the island in this
    // match (the arrow light's flags).
    const uint8_t *landings() const { return landed.data(); }

    struct RobotReport {
        bool landed = false;    // the first landing of this robot in the match (any match state)
        bool showOnMap = false; // in the fight, or no match running: show its place
        bool record = false;    // in the fight: its status is recorded
        bool killed = false;    // killed by this report: its team loses the invincible mark
    };
    // A status report of robot slot 0-9 with its HP; onIsland: its position
    // lies on the island.
    RobotReport robotReport(int slot, uint8_t gameState, uint16_t hp, bool onIsland);
    // A status report of a base, slot 10 or 11.
    void baseReport(int slot, uint8_t gameState, uint16_t hp);
    // Robot slot 0-9 has been silent for six heartbeats. True when it was
    // lost in the fight by it: its team loses the invincible mark.
    bool robotSilent(int slot, uint8_t gameState);

private:
    std::array<uint8_t, SLOT_COUNT> states{};
    std::array<uint8_t, ROBOT_SLOT_COUNT> landed{};
};
