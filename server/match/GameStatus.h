// The match status record broadcast to the team clients ten times a second,
// the enumerations carried in it, the per-unit state kept beside it, the win
// conditions of the judge table and the record of the last round.
//
// game_status_t is a packed wire record: read and write it through
// fromBytes()/toBytes(), never through a cast pointer, and never take a pointer
// or reference to one of its members.
#pragma once

#include "RobotProtocol.h" // gps_data_t

#include <QString>

#include <cstdint>

// Match state (game_status_t::game_state).
enum game_state_t : uint8_t {
    GAME_STATE_READY = 0,
    GAME_STATE_PREPARING = 1,
    GAME_STATE_SELFCHECKING = 2,
    GAME_STATE_FREEZED = 3,    // the five-second start countdown
    GAME_STATE_FIGHTING = 4,
    GAME_STATE_VALIDATING = 5,
    GAME_STATE_REPLAY = 6,     // never entered
    GAME_STATE_CONFIRMED = 7,
};

// Display name of a match state byte ("Ready" ... "Confirmed", translated in
// the main window's context); "--" for a byte outside 0-7.
QString gameStateName(uint8_t game_state);

// Winner (high nibble of game_status_t::result).
enum winner_t : uint8_t {
    WINNER_NONE = 0,
    WINNER_RED = 1,
    WINNER_BLUE = 2,
    WINNER_DRAW = 3,
};

// Win reason (low nibble of game_status_t::result).
enum win_reason_t : uint8_t {
    WIN_REASON_NONE = 0,
    WIN_REASON_ARTIFICIAL = 1,         // judged by the referee
    WIN_REASON_BASE_DESTROYED = 2,     // the other base was destroyed
    WIN_REASON_TIMEOUT_ALL_HP = 3,     // time up, remaining HP (base and robots, or robots only)
    WIN_REASON_ALL_KILLED = 4,         // all opposing robots killed
    WIN_REASON_TIMEOUT_BASE_HP = 5,    // time up, base HP
    WIN_REASON_TIMEOUT_SURVIVORS = 6,  // never set
    WIN_REASON_BASE_OFFLINE = 7,       // a base was offline too long
    WIN_REASON_PILLAR = 8,             // pillars achieved
};

// Ids of the five win conditions of the judge table.
enum win_condition_t : uint8_t {
    WIN_CONDITION_BASE_DESTROYED = 0,
    WIN_CONDITION_ALL_KILLED = 1,
    WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP = 2,
    WIN_CONDITION_TIMEOUT_ROBOT_HP = 3,
    WIN_CONDITION_TIMEOUT_BASE_HP = 4,
};
constexpr int WIN_CONDITION_COUNT = 5;

// Per-unit state, one byte per slot (twelve slots, see slotOfRobot).
enum robot_state_t : uint8_t {
    ROBOT_STATE_FIGHTING = 1, // in the fight
    ROBOT_STATE_KILLED = 2,
    ROBOT_STATE_ABSENT = 3,   // value at start-up and after every match data clear
    ROBOT_STATE_LOST = 4,     // silent for 6 heartbeats during the fight
};

// HP of an absent or offline robot or base.
constexpr uint16_t HP_OFFLINE = 0xFFFF;
// pause_flags while the countdown is paused (bits 14 and 15).
constexpr uint16_t GAME_PAUSE_FLAGS = 0xC000;
// Length of the start countdown in seconds.
constexpr int GAME_START_COUNTDOWN_SECONDS = 5;

// One robot entry of game_status_t.
#pragma pack(push, 1)
struct robot_entry_t {
    static constexpr int WIRE_SIZE = 23;

    uint8_t robot_type = 0; // robot_type_t of the last report; 0 while offline
    uint16_t hp = 0;        // HP_OFFLINE while absent or offline
    gps_data_t gps;

    static robot_entry_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(robot_entry_t) == 23, "robot_entry_t is 23 bytes");

// The match status record, payload of CLIENT_CMD_GAME_STATUS.
#pragma pack(push, 1)
struct game_status_t {
    static constexpr int WIRE_SIZE = 253;
    static constexpr int ROBOT_COUNT = 10;

    uint8_t game_state = GAME_STATE_READY; // game_state_t
    uint16_t remain_time = 0;              // seconds left on the match clock
    uint16_t pause_flags = 0;              // GAME_PAUSE_FLAGS while paused, else 0
    uint8_t result = 0;                    // winner << 4 | win_reason; 0 while undecided
    int32_t winner_team_id = 0;            // -1 draw, 0 undecided
    robot_entry_t robots[ROBOT_COUNT];     // slot k: robot number k + 1
    uint16_t red_base_hp = 0;
    uint16_t blue_base_hp = 0;
    uint8_t red_round_wins = 0;
    uint8_t blue_round_wins = 0;
    uint8_t reserved = 0;
    uint16_t game_duration = 0;            // D, seconds
    uint16_t prepare_time = 0;             // P, seconds
    uint16_t selfcheck_time = 0;           // S, seconds; 0 when the self-check is off

    uint8_t winner() const { return static_cast<uint8_t>(result >> 4); }
    uint8_t win_reason() const { return static_cast<uint8_t>(result & 0x0F); }
    void setResult(uint8_t winning_side, uint8_t reason)
    {
        result = static_cast<uint8_t>(((winning_side & 0x0F) << 4) | (reason & 0x0F));
    }

    static game_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(game_status_t) == 253, "game_status_t is 253 bytes");

// Offsets inside game_status_t on the wire.
enum : int {
    GAME_STATUS_OFF_GAME_STATE = 0,
    GAME_STATUS_OFF_REMAIN_TIME = 1,
    GAME_STATUS_OFF_PAUSE_FLAGS = 3,
    GAME_STATUS_OFF_RESULT = 5,
    GAME_STATUS_OFF_WINNER_TEAM_ID = 6,
    GAME_STATUS_OFF_ROBOTS = 10,
    GAME_STATUS_OFF_RED_BASE_HP = 240,
    GAME_STATUS_OFF_BLUE_BASE_HP = 242,
    GAME_STATUS_OFF_RED_ROUND_WINS = 244,
    GAME_STATUS_OFF_BLUE_ROUND_WINS = 245,
    GAME_STATUS_OFF_RESERVED = 246,
    GAME_STATUS_OFF_GAME_DURATION = 247,
    GAME_STATUS_OFF_PREPARE_TIME = 249,
    GAME_STATUS_OFF_SELFCHECK_TIME = 251,
};

// The result of the last round, kept by the main window and read by the
// round-result dialog and the result report. Not a wire record.
struct round_result_t {
    int32_t game_id = 0;          // id of the current game
    int32_t round = 0;
    int32_t red_team_id = 0;
    int32_t blue_team_id = 0;
    int32_t winner_team_id = 0;   // red_team_id or blue_team_id, -1 for a draw
    QString win_basis;            // "Draw", or "Red team win,"/"Blue team win," + reason text
    QString start_time;           // "hh:mm:ss" of the start of the fight
    int32_t time_interval = 0;    // seconds from the start of the fight to the result
    int32_t base_red_hp = 0;      // HP_OFFLINE when offline
    int32_t base_blue_hp = 0;
    int32_t red_robot_hp[5] = {0, 0, 0, 0, 0};  // slots 0-4, HP_OFFLINE when absent
    int32_t blue_robot_hp[5] = {0, 0, 0, 0, 0}; // slots 5-9
    QString remarks;
};
