/*
 * Folds the end-of-match facts, the unit records and the mileage into both team records, then
 * queues the result as rows. The facts are gathered first, the fold runs on them, and the same
 * records go on to the recorder. The reset has to wait until the rows are queued, since it wipes
 * the records they are read from. Inside the fold the unit records are completed first, because
 * player blocks and team totals are taken from them.
 */
#include "EndStatistics.h"

#include "GameStatus.h"
#include "sqlWorker.h"

namespace {

constexpr uint16_t kHpOffline = 0xFFFF;
constexpr uint8_t kStateAbsent = 3;

// Without this an offline unit would add 65535 to its side's remaining HP.
uint16_t hpOrZero(uint16_t hp) { return hp == kHpOffline ? 0 : hp; }

// Slots of a side: its five robots, then its base.
int unitSlot(int side, int k) // k 0-4 robots, 5 base
{
    if (k == 5)
        return side == 1 ? 10 : 11;
    // Side 2 with k 2 gives 5 + 2 = slot 7, the blue robot 3; side 1 with k 2 gives slot 2.
    return (side == 1 ? 0 : 5) + k;
}

int opponent(int side) { return side == 1 ? 2 : 1; }

} // namespace

EndOfMatchFacts EndOfMatchFacts::fromStatus(const game_status_t &status, const uint8_t robotState[12],
                                            uint16_t redAddedBullets, uint16_t blueAddedBullets, bool baseCheck)
{
    EndOfMatchFacts f;
    for (int i = 0; i < 10; ++i) {
        const robot_entry_t entry = status.robots[i];
        // The raw value is kept, 0xFFFF included, because the kill count must tell an offline
        // robot from one at 0 HP.
        f.robot_hp[i] = entry.hp;
    }
    f.red_base_hp = status.red_base_hp;
    f.blue_base_hp = status.blue_base_hp;
    for (int i = 0; i < 12; ++i)
        f.robot_state[i] = robotState[i];
    f.added_bullets[0] = redAddedBullets;
    f.added_bullets[1] = blueAddedBullets;
    f.base_check = baseCheck;
    return f;
}

void foldEndStatistics(RobotStatistics robots[STATISTICS_SLOTS], const MileageManager &mileage,
                       GameDataStatistics &teams, const EndOfMatchFacts &facts)
{
    // 1. Remaining HP of every unit and of each side.
    for (int slot = 0; slot < 10; ++slot)
        robots[slot].setRemainHp(hpOrZero(facts.robot_hp[slot]));
    robots[10].setRemainHp(hpOrZero(facts.red_base_hp));
    robots[11].setRemainHp(hpOrZero(facts.blue_base_hp));
    for (int side = 1; side <= 2; ++side) {
        uint32_t sum = 0;
        for (int k = 0; k < 6; ++k)
            sum += robots[unitSlot(side, k)].remain_hp;
        teams.setRemainHp(side, static_cast<uint16_t>(sum));
    }

    // 2. Robot 3 of a side is credited with the area heals of its four mates.
    for (int side = 1; side <= 2; ++side) {
        uint32_t sum = 0;
        for (int k = 0; k < 5; ++k) {
            // k 2 is robot 3 itself: only its mates' heals are summed.
            if (k != 2)
                sum += robots[unitSlot(side, k)].areaHealHp();
        }
        robots[unitSlot(side, 2)].addHealingTotal(static_cast<uint16_t>(sum));
    }

    // 3. Mileage, largest step and the player blocks.
    for (int slot = 0; slot < STATISTICS_SLOTS; ++slot) {
        robots[slot].setMileage(mileage.mileage(slot));
        robots[slot].setMaxSpeed(mileage.maxSpeed(slot));
        // This copies the unit record into the team's player block, so it has to follow the
        // remaining HP and healing steps above; a value set later would be missing from the block.
        teams.setPlayerData(robots[slot]);
    }

    for (int side = 1; side <= 2; ++side) {
        const int other = opponent(side);

        // 4. Opponent units brought to 0 HP.
        int kills = 0;
        for (int k = 0; k < 5; ++k) {
            const int slot = unitSlot(other, k);
            // The comparison uses the raw HP, so a robot that is offline at 0xFFFF is no kill. The
            // base below goes through hpOrZero and is treated the other way.
            if (facts.robot_state[slot] != kStateAbsent && facts.robot_hp[slot] == 0)
                ++kills;
        }
        // A base counts once it took part in the fight; an offline base
        // that did counts as destroyed.
        const uint16_t otherBaseHp = (other == 1) ? facts.red_base_hp : facts.blue_base_hp;
        const bool basePresent = facts.robot_state[unitSlot(other, 5)] != kStateAbsent;
        if (facts.base_check && basePresent && hpOrZero(otherBaseHp) == 0)
            ++kills;
        teams.setKillNum(side, static_cast<uint8_t>(kills));

        // 5. Bullets added to the side's station.
        teams.setAddBullets(side, facts.added_bullets[side - 1]);

        // 6. HP the opponent lost by attacks; 7. hit rate.
        uint32_t harm = 0;
        uint32_t hits = 0;
        for (int k = 0; k < 6; ++k) {
            // Damage is kept with the unit that took it, so what this side inflicted is read from
            // the other side's six records.
            const RobotStatistics &r = robots[unitSlot(other, k)];
            harm += r.damage_hp;
            hits += r.damage_num;
        }
        teams.setMakeAttackHarm(side, static_cast<uint16_t>(harm));

        uint32_t shots = 0;
        for (int k = 0; k < 5; ++k) {
            const RobotStatistics &r = robots[unitSlot(side, k)];
            shots += r.shoot_num_nomal + r.shoot_num_golf;
        }
        // The loop stops before the base because only the base's normal shots enter the total.
        shots += robots[unitSlot(side, 5)].shoot_num_nomal;
        uint16_t hitRate = 0;
        // The fraction is cut off: 7 hits from 30 shots is 23.3 and is stored as 23. With no shots
        // the rate stays 0 and the division is skipped. Hits come from the opponent's records and
        // shots from this side's, so nothing here limits the result to 100.
        if (shots != 0)
            hitRate = static_cast<uint16_t>(static_cast<int64_t>(hits * 100.0 / shots));
        teams.setHitRate(side, hitRate);

        // 8. HP healed on the side.
        uint32_t healed = 0;
        for (int k = 0; k < 6; ++k)
            healed += robots[unitSlot(side, k)].recover_hp;
        teams.setRecoverHp(side, static_cast<uint16_t>(healed));

        // 9. First landing of the side's robot 2; 10. airports again.
        teams.setFirstLanded(side, robots[unitSlot(side, 1)].firstLanded());
        // The count has been collected during the match; copying it here makes both airport fields
        // of the record agree.
        teams.setExtraAirportAchieved(side, teams.airportAchieved(side));

        // 11. Share of the side's attack losses that its robot 2 took frozen.
        uint32_t ownHarm = 0;
        for (int k = 0; k < 6; ++k)
            ownHarm += robots[unitSlot(side, k)].damage_hp;
        float share = 0.0f;
        // A robot 2 with 30 HP of frozen loss on a side that lost 120 gives 25.0. Unlike the hit
        // rate, the fraction is kept. A side without losses keeps 0, which avoids dividing by
        // zero.
        if (ownHarm != 0)
            share = static_cast<float>(robots[unitSlot(side, 1)].freezeHp() * 100.0 / ownHarm);
        teams.setAttackHarm(side, share);
    }
}

void recordEndStatistics(sqlWorker &recorder, const RobotStatistics robots[STATISTICS_SLOTS],
                         const GameDataStatistics &teams)
{
    for (int slot = 0; slot < STATISTICS_SLOTS; ++slot) {
        const RobotStatistics &r = robots[slot];
        if (r.robot_type == 0)
            continue;
        recorder.append_robot_data_statistics(r.robot_type, r.robot_id, r.remain_hp, r.shoot_num_nomal,
                                              r.shoot_num_golf, r.mileage, r.max_speed, r.recover_hp,
                                              r.freeze_num, r.ascend_island_num);
    }
    for (int side = 1; side <= 2; ++side) {
        // A copy of the record; the side number 1 or 2 goes into the row unchanged.
        const team_data_t t = teams.team(side);
        recorder.append_team_data_statistics(side, t.remain_hp, t.kill_num, t.add_bullets, t.shoot_num,
                                             t.hit_rate, t.make_attack_harm, t.foul_num, t.pillar_achieved,
                                             t.airport_achieved, t.mainbuff_achieved, t.recover_hp,
                                             t.firstLandedText());
    }
}

void resetMatchStatistics(RobotStatistics robots[STATISTICS_SLOTS], MileageManager &mileage,
                          GameDataStatistics &teams)
{
    mileage.reset();
    for (int slot = 0; slot < STATISTICS_SLOTS; ++slot)
        robots[slot].reset();
    teams.clear();
}
