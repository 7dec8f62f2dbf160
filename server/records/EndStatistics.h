// The game-end fold of the statistics records: from the twelve unit records,
// the mileage and what the match status says at the end, fill both team
// records; then hand the statistics rows to the recording thread.
#pragma once

#include "GameDataStatistics.h"
#include "MileageManager.h"
#include "RobotStatistics.h"

#include <cstdint>

class sqlWorker;
struct game_status_t;

// What the match status holds at game end.
struct EndOfMatchFacts {
    uint16_t robot_hp[10] = {};   // robots 1-10; 0xFFFF absent or offline
    uint16_t red_base_hp = 0;     // 0xFFFF absent or offline
    uint16_t blue_base_hp = 0;
    uint8_t robot_state[12] = {}; // robot_state_t per slot (3 = absent)
    uint16_t added_bullets[2] = {}; // red, blue: bullets added by the side's bullet station
    bool base_check = true;       // the match is played with bases

    static EndOfMatchFacts fromStatus(const game_status_t &status, const uint8_t robotState[12],
                                      uint16_t redAddedBullets, uint16_t blueAddedBullets, bool baseCheck);
};

// Twelve unit records, one per statistics slot.
constexpr int STATISTICS_SLOTS = 12;

// Fills the unit records (remaining HP, healing of each side's robot 3,
// mileage and largest step) and both team records, in the order the game end
// does. A base counts as destroyed for the other side's kill count only when
// the match is played with bases and the base took part in the fight (its
// state is not absent); then an offline base counts as destroyed.
void foldEndStatistics(RobotStatistics robots[STATISTICS_SLOTS], const MileageManager &mileage,
                       GameDataStatistics &teams, const EndOfMatchFacts &facts);

// Queues the statistics rows: one robot row per unit that reported (robot
// type not 0), slots in order, then the red and the blue team rows.
void recordEndStatistics(sqlWorker &recorder, const RobotStatistics robots[STATISTICS_SLOTS],
                         const GameDataStatistics &teams);

// The match data reset: mileage, the twelve unit records and both team
// records, so one match's counts never carry into the next.
void resetMatchStatistics(RobotStatistics robots[STATISTICS_SLOTS], MileageManager &mileage,
                          GameDataStatistics &teams);
