/*
 * Holds the two team records of a match and converts team and player records to and from a fixed
 * little-endian byte layout. Counters and setters reach a team through record(), so a side other
 * than 1 or 2 changes nothing. Unit records enter through setPlayerData, which turns them into
 * player blocks inside the team record. Equality also goes through the byte layout, so a field
 * left out of toBytes would not be compared either.
 */
#include "GameDataStatistics.h"

#include "le.h"

#include <cstring>

// ---------------------------------------------------------------------------
// player_data_t

player_data_t player_data_t::fromBytes(const uint8_t *p)
{
    // Fields are packed without gaps, so healing_total sits at the odd offset 21 and the block
    // ends after 23 bytes. No length is passed: p must point to at least that many readable bytes.
    player_data_t r;
    r.robot_type = p[0];
    r.robot_id = p[1];
    r.remain_hp = le_get_u16(p + 2);
    r.shoot_num_nomal = le_get_u16(p + 4);
    r.shoot_num_golf = le_get_u16(p + 6);
    r.mileage = le_get_f32(p + 8);
    r.max_speed = le_get_f32(p + 12);
    r.recover_hp = le_get_u16(p + 16);
    r.freeze_num = p[18];
    r.ascend_island_num = p[19];
    r.pillar_achieved = p[20];
    r.healing_total = le_get_u16(p + 21);
    return r;
}

void player_data_t::toBytes(uint8_t *p) const
{
    // The offsets must stay the same as in fromBytes; a change to one side alone shifts or garbles
    // fields for the reader.
    p[0] = robot_type;
    p[1] = robot_id;
    le_put_u16(p + 2, remain_hp);
    le_put_u16(p + 4, shoot_num_nomal);
    le_put_u16(p + 6, shoot_num_golf);
    le_put_f32(p + 8, mileage);
    le_put_f32(p + 12, max_speed);
    le_put_u16(p + 16, recover_hp);
    p[18] = freeze_num;
    p[19] = ascend_island_num;
    p[20] = pillar_achieved;
    le_put_u16(p + 21, healing_total);
}

bool operator==(const player_data_t &a, const player_data_t &b)
{
    // Comparing encoded bytes keeps struct padding out of the result. Floats therefore count by
    // their stored bytes, not by numeric comparison.
    uint8_t x[player_data_t::WIRE_SIZE];
    uint8_t y[player_data_t::WIRE_SIZE];
    a.toBytes(x);
    b.toBytes(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

// ---------------------------------------------------------------------------
// team_data_t

QString team_data_t::firstLandedText() const
{
    // The extra zero byte ends the text even when all bytes of first_landed are in use, which can
    // happen after fromBytes copies them unchecked.
    char text[FIRST_LANDED_SIZE + 1] = {};
    std::memcpy(text, first_landed, FIRST_LANDED_SIZE);
    return QString::fromLatin1(text);
}

team_data_t team_data_t::fromBytes(const uint8_t *p)
{
    team_data_t r;
    r.remain_hp = le_get_u16(p + 0);
    r.kill_num = p[2];
    r.add_bullets = le_get_u16(p + 3);
    r.shoot_num = le_get_u16(p + 5);
    r.hit_rate = le_get_f32(p + 7);
    r.make_attack_harm = le_get_u16(p + 11);
    r.foul_num = p[13];
    r.pillar_achieved = p[14];
    r.airport_achieved = p[15];
    r.mainbuff_achieved = p[16];
    r.recover_hp = le_get_u16(p + 17);
    std::memcpy(r.first_landed, p + 19, FIRST_LANDED_SIZE);
    // Player blocks follow each other from offset 39. Block 5 starts at 39 + 5 * 23 = 154 and ends
    // at 176, just before hit_target_num at 177.
    for (int i = 0; i < PLAYER_COUNT; ++i)
        r.player_data[i] = player_data_t::fromBytes(p + 39 + i * player_data_t::WIRE_SIZE);
    r.hit_target_num = p[177];
    r.attack_harm = le_get_f32(p + 178);
    // The last field: a whole team record takes 183 bytes, which the caller's buffer must hold.
    r.extra_airport_achieved = p[182];
    return r;
}

void team_data_t::toBytes(uint8_t *p) const
{
    le_put_u16(p + 0, remain_hp);
    p[2] = kill_num;
    le_put_u16(p + 3, add_bullets);
    le_put_u16(p + 5, shoot_num);
    le_put_f32(p + 7, hit_rate);
    le_put_u16(p + 11, make_attack_harm);
    p[13] = foul_num;
    p[14] = pillar_achieved;
    p[15] = airport_achieved;
    p[16] = mainbuff_achieved;
    le_put_u16(p + 17, recover_hp);
    std::memcpy(p + 19, first_landed, FIRST_LANDED_SIZE);
    for (int i = 0; i < PLAYER_COUNT; ++i)
        player_data[i].toBytes(p + 39 + i * player_data_t::WIRE_SIZE);
    p[177] = hit_target_num;
    le_put_f32(p + 178, attack_harm);
    p[182] = extra_airport_achieved;
}

bool operator==(const team_data_t &a, const team_data_t &b)
{
    // This covers the player blocks and every byte of first_landed, including those after the end
    // of its text.
    uint8_t x[team_data_t::WIRE_SIZE];
    uint8_t y[team_data_t::WIRE_SIZE];
    a.toBytes(x);
    b.toBytes(y);
    return std::memcmp(x, y, sizeof x) == 0;
}

player_data_t playerDataOf(const RobotStatistics &robot)
{
    // Copied field by field, so a new player field has to be added here as well as in fromBytes
    // and toBytes.
    player_data_t p;
    p.robot_type = robot.robot_type;
    p.robot_id = robot.robot_id;
    p.remain_hp = robot.remain_hp;
    p.shoot_num_nomal = robot.shoot_num_nomal;
    p.shoot_num_golf = robot.shoot_num_golf;
    p.mileage = robot.mileage;
    p.max_speed = robot.max_speed;
    p.recover_hp = robot.recover_hp;
    p.freeze_num = robot.freeze_num;
    p.ascend_island_num = robot.ascend_island_num;
    p.pillar_achieved = robot.pillar_achieved;
    p.healing_total = robot.healing_total;
    return p;
}

// ---------------------------------------------------------------------------
// GameDataStatistics

GameDataStatistics::GameDataStatistics() : QObject(nullptr) {}

GameDataStatistics::~GameDataStatistics() = default;

void GameDataStatistics::clear()
{
    m_teams[0] = team_data_t();
    m_teams[1] = team_data_t();
}

// Maps side 1 or 2 to index 0 or 1. The null for any other side is what lets the setters ignore
// it, so each caller must test the pointer.
team_data_t *GameDataStatistics::record(int side)
{
    if (side == 1 || side == 2)
        return &m_teams[side - 1];
    return nullptr;
}

team_data_t GameDataStatistics::team(int side) const
{
    if (side == 1 || side == 2)
        return m_teams[side - 1];
    // The caller gets a copy either way; an unknown side reads as a fresh record rather than
    // failing.
    return team_data_t();
}

void GameDataStatistics::setRemainHp(int side, uint16_t value)
{
    if (team_data_t *t = record(side))
        t->remain_hp = value;
}

void GameDataStatistics::setKillNum(int side, uint8_t value)
{
    if (team_data_t *t = record(side))
        t->kill_num = value;
}

void GameDataStatistics::setAddBullets(int side, uint16_t value)
{
    if (team_data_t *t = record(side))
        t->add_bullets = value;
}

void GameDataStatistics::setMakeAttackHarm(int side, uint16_t value)
{
    if (team_data_t *t = record(side))
        t->make_attack_harm = value;
}

void GameDataStatistics::setHitRate(int side, uint16_t percent)
{
    // A whole percentage is stored in a float field: 23 becomes 23.0.
    if (team_data_t *t = record(side))
        t->hit_rate = static_cast<float>(percent);
}

void GameDataStatistics::setRecoverHp(int side, uint16_t value)
{
    if (team_data_t *t = record(side))
        t->recover_hp = value;
}

void GameDataStatistics::setAttackHarm(int side, float value)
{
    if (team_data_t *t = record(side))
        t->attack_harm = value;
}

void GameDataStatistics::setExtraAirportAchieved(int side, uint8_t value)
{
    if (team_data_t *t = record(side))
        t->extra_airport_achieved = value;
}

void GameDataStatistics::setFirstLanded(int side, const QString &text)
{
    team_data_t *t = record(side);
    if (t == nullptr)
        return;
    const QByteArray latin1 = text.toLatin1();
    char field[team_data_t::FIRST_LANDED_SIZE] = {};
    // At most FIRST_LANDED_SIZE - 1 characters are taken, so the last byte stays zero. The field
    // has 20 bytes, from offset 19 to 38, so a 25-character text keeps its first 19.
    const int n = qMin(latin1.size(), team_data_t::FIRST_LANDED_SIZE - 1);
    std::memcpy(field, latin1.constData(), static_cast<size_t>(n));
    // Copying the whole zero-filled buffer also erases the tail of a longer earlier text, so equal
    // texts set here compare equal byte for byte.
    std::memcpy(t->first_landed, field, sizeof field);
}

void GameDataStatistics::addFoulNum(int side)
{
    // The cast keeps the count in one byte, so 255 is followed by 0; the other counters below work
    // the same way.
    if (team_data_t *t = record(side))
        t->foul_num = static_cast<uint8_t>(t->foul_num + 1);
}

void GameDataStatistics::addPillarAchieved(int side)
{
    if (team_data_t *t = record(side))
        t->pillar_achieved = static_cast<uint8_t>(t->pillar_achieved + 1);
}

void GameDataStatistics::addAirportAchieved(int side)
{
    // The game-end fold copies this count to extra_airport_achieved, so an airport added after the
    // fold would show in one field only.
    if (team_data_t *t = record(side))
        t->airport_achieved = static_cast<uint8_t>(t->airport_achieved + 1);
}

void GameDataStatistics::addMainbuffAchieved(int side)
{
    if (team_data_t *t = record(side))
        t->mainbuff_achieved = static_cast<uint8_t>(t->mainbuff_achieved + 1);
}

uint8_t GameDataStatistics::airportAchieved(int side) const
{
    return team(side).airport_achieved;
}

void GameDataStatistics::setPlayerData(RobotStatistics robot)
{
    // A unit that never reported has type 0 and id 1: by the slot rules it
    // would land on red robot 1's block, over that robot's own data.
    if (robot.robot_type == 0)
        return;
    const uint8_t slot = robot.tableIndex();
    team_data_t *t = record(robot.team());
    if (slot > 11 || t == nullptr)
        return;
    // Slots become places within a team, with the base last: slot 7 gives index 2, slots 10 and 11
    // both give 5. The team was chosen separately above, so the two bases do not collide.
    int index = slot;
    if (slot >= 10)
        index = 5;
    else if (slot >= 5)
        index = slot - 5;
    // The whole block is replaced, so a repeated call for the same unit leaves only its latest
    // values.
    t->player_data[index] = playerDataOf(robot);
}
