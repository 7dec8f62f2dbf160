// The end-of-match statistics of both sides: two packed team records (red
// first), each with the blocks of its five robots and its base, uploaded as
// JSON and written as database rows at game end.
//
// The records are packed wire records: read and write them through
// fromBytes()/toBytes(), never through a cast pointer, and never take a
// pointer or a reference to one of their members.
#pragma once

#include "RobotStatistics.h"

#include <QObject>
#include <QString>

#include <cstdint>

#pragma pack(push, 1)
struct player_data_t {
    static constexpr int WIRE_SIZE = 23;

    uint8_t robot_type = 0;
    uint8_t robot_id = 0;
    uint16_t remain_hp = 0;
    uint16_t shoot_num_nomal = 0;
    uint16_t shoot_num_golf = 0;
    float mileage = 0.0f;
    float max_speed = 0.0f;
    uint16_t recover_hp = 0;
    uint8_t freeze_num = 0;
    uint8_t ascend_island_num = 0;
    uint8_t pillar_achieved = 0;
    uint16_t healing_total = 0;

    static player_data_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(player_data_t) == 23, "player_data_t is 23 bytes");

#pragma pack(push, 1)
struct team_data_t {
    static constexpr int WIRE_SIZE = 183;
    static constexpr int PLAYER_COUNT = 6; // robots 1-5 of the side, then its base
    static constexpr int FIRST_LANDED_SIZE = 20;

    uint16_t remain_hp = 0;
    uint8_t kill_num = 0;
    uint16_t add_bullets = 0;
    uint16_t shoot_num = 0;
    float hit_rate = 0.0f;
    uint16_t make_attack_harm = 0;
    uint8_t foul_num = 0;
    uint8_t pillar_achieved = 0;
    uint8_t airport_achieved = 0;
    uint8_t mainbuff_achieved = 0;
    uint16_t recover_hp = 0;
    char first_landed[FIRST_LANDED_SIZE] = {}; // Latin-1, NUL-terminated
    player_data_t player_data[PLAYER_COUNT];
    uint8_t hit_target_num = 0;
    float attack_harm = 0.0f;
    uint8_t extra_airport_achieved = 0;

    // first_landed as text (up to its NUL).
    QString firstLandedText() const;

    static team_data_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(team_data_t) == 183, "team_data_t is 183 bytes");

bool operator==(const player_data_t &a, const player_data_t &b);
bool operator==(const team_data_t &a, const team_data_t &b);
inline bool operator!=(const player_data_t &a, const player_data_t &b) { return !(a == b); }
inline bool operator!=(const team_data_t &a, const team_data_t &b) { return !(a == b); }

// The fields of a unit's statistics that its player block carries.
player_data_t playerDataOf(const RobotStatistics &robot);

class GameDataStatistics : public QObject
{
    Q_OBJECT
public:
    GameDataStatistics();
    ~GameDataStatistics() override;

    // Both records all zero.
    void clear();

    // Every operation takes the side as 1 (red) or 2 (blue); any other side
    // changes nothing (and reads as zero).
    void setRemainHp(int side, uint16_t value);
    void setKillNum(int side, uint8_t value);
    void setAddBullets(int side, uint16_t value);
    void setMakeAttackHarm(int side, uint16_t value);
    void setHitRate(int side, uint16_t percent);
    void setRecoverHp(int side, uint16_t value);
    void setAttackHarm(int side, float value);
    void setExtraAirportAchieved(int side, uint8_t value);
    // Latin-1, at most 19 bytes, then a NUL.
    void setFirstLanded(int side, const QString &text);

    void addFoulNum(int side);
    void addPillarAchieved(int side);
    void addAirportAchieved(int side);
    void addMainbuffAchieved(int side);

    uint8_t airportAchieved(int side) const;

    // Copies the unit's fields into the player block of its side (slots 0-4
    // and 5-9 to index slot and slot - 5, the bases to index 5). A unit that
    // never reported (robot type 0), or one without slot or side, changes
    // nothing.
    void setPlayerData(RobotStatistics robot);

    // The record of a side (a zero record for any other side).
    team_data_t team(int side) const;
    // Both records, red first, as the statistics upload takes them.
    const team_data_t *teams() const { return m_teams; }

private:
    team_data_t *record(int side);

    team_data_t m_teams[2];
};
