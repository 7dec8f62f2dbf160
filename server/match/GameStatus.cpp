// Byte conversion of the match status record and the state display names.
#include "GameStatus.h"

#include "le.h"

#include <QCoreApplication>

// Takes the raw byte rather than the enum, so a value such as 8 from a received record reaches the
// default branch. Each text is a literal inside its own translate call because Qt's lupdate
// collects only literals; a name passed in through a variable would not reach the translation
// files this way.
QString gameStateName(uint8_t game_state)
{
    // Translated in the main window's context, where the operator sees them.
    switch (game_state) {
    case GAME_STATE_READY:
        return QCoreApplication::translate("SkirmixServer", "Ready");
    case GAME_STATE_PREPARING:
        return QCoreApplication::translate("SkirmixServer", "Preparing");
    case GAME_STATE_SELFCHECKING:
        return QCoreApplication::translate("SkirmixServer", "SelfChecking");
    case GAME_STATE_FREEZED:
        return QCoreApplication::translate("SkirmixServer", "Freezed");
    case GAME_STATE_FIGHTING:
        return QCoreApplication::translate("SkirmixServer", "Fighting");
    case GAME_STATE_VALIDATING:
        return QCoreApplication::translate("SkirmixServer", "Validating");
    case GAME_STATE_REPLAY:
        return QCoreApplication::translate("SkirmixServer", "Replay");
    case GAME_STATE_CONFIRMED:
        return QCoreApplication::translate("SkirmixServer", "Confirmed");
    default:
        return QStringLiteral("--");
    }
}

// --- robot_entry_t ----------------------------------------------------------

robot_entry_t robot_entry_t::fromBytes(const uint8_t *p)
{
    // Reads exactly WIRE_SIZE (23) bytes and checks no length, so the caller must supply them all.
    robot_entry_t r;
    r.robot_type = p[0];
    r.hp = le_get_u16(p + 1);
    // The position fills the remaining 20 bytes of the entry, from offset 3 to 22.
    r.gps = gps_data_t::fromBytes(p + 3);
    return r;
}

void robot_entry_t::toBytes(uint8_t *p) const
{
    p[0] = robot_type;
    le_put_u16(p + 1, hp);
    gps.toBytes(p + 3);
}

// --- game_status_t ----------------------------------------------------------

game_status_t game_status_t::fromBytes(const uint8_t *p)
{
    // Works from the wire offsets, so p needs no alignment but must have 253 readable bytes.
    // Values are taken as they come: a state or result outside its enumeration is kept.
    game_status_t r;
    r.game_state = p[GAME_STATUS_OFF_GAME_STATE];
    r.remain_time = le_get_u16(p + GAME_STATUS_OFF_REMAIN_TIME);
    r.pause_flags = le_get_u16(p + GAME_STATUS_OFF_PAUSE_FLAGS);
    // Still packed: 0x12 means winner 1 (red) with reason 2 (base destroyed).
    r.result = p[GAME_STATUS_OFF_RESULT];
    // Read as signed so that the -1 of a draw survives.
    r.winner_team_id = le_get_i32(p + GAME_STATUS_OFF_WINNER_TEAM_ID);
    // Entry i starts at 10 + i * 23: the last one, i = 9, starts at 217 and ends just before 240,
    // the offset of the red base HP.
    for (int i = 0; i < ROBOT_COUNT; ++i)
        r.robots[i] = robot_entry_t::fromBytes(p + GAME_STATUS_OFF_ROBOTS + i * robot_entry_t::WIRE_SIZE);
    r.red_base_hp = le_get_u16(p + GAME_STATUS_OFF_RED_BASE_HP);
    r.blue_base_hp = le_get_u16(p + GAME_STATUS_OFF_BLUE_BASE_HP);
    r.red_round_wins = p[GAME_STATUS_OFF_RED_ROUND_WINS];
    r.blue_round_wins = p[GAME_STATUS_OFF_BLUE_ROUND_WINS];
    r.reserved = p[GAME_STATUS_OFF_RESERVED];
    r.game_duration = le_get_u16(p + GAME_STATUS_OFF_GAME_DURATION);
    r.prepare_time = le_get_u16(p + GAME_STATUS_OFF_PREPARE_TIME);
    r.selfcheck_time = le_get_u16(p + GAME_STATUS_OFF_SELFCHECK_TIME);
    return r;
}

// Must mirror fromBytes field by field. Together the writes cover all 253 bytes without a gap, so
// the buffer needs no clearing first; a new field needs its offset, both conversions and WIRE_SIZE
// changed together.
void game_status_t::toBytes(uint8_t *p) const
{
    p[GAME_STATUS_OFF_GAME_STATE] = game_state;
    le_put_u16(p + GAME_STATUS_OFF_REMAIN_TIME, remain_time);
    le_put_u16(p + GAME_STATUS_OFF_PAUSE_FLAGS, pause_flags);
    p[GAME_STATUS_OFF_RESULT] = result;
    le_put_i32(p + GAME_STATUS_OFF_WINNER_TEAM_ID, winner_team_id);
    for (int i = 0; i < ROBOT_COUNT; ++i)
        robots[i].toBytes(p + GAME_STATUS_OFF_ROBOTS + i * robot_entry_t::WIRE_SIZE);
    le_put_u16(p + GAME_STATUS_OFF_RED_BASE_HP, red_base_hp);
    le_put_u16(p + GAME_STATUS_OFF_BLUE_BASE_HP, blue_base_hp);
    p[GAME_STATUS_OFF_RED_ROUND_WINS] = red_round_wins;
    p[GAME_STATUS_OFF_BLUE_ROUND_WINS] = blue_round_wins;
    p[GAME_STATUS_OFF_RESERVED] = reserved;
    le_put_u16(p + GAME_STATUS_OFF_GAME_DURATION, game_duration);
    le_put_u16(p + GAME_STATUS_OFF_PREPARE_TIME, prepare_time);
    le_put_u16(p + GAME_STATUS_OFF_SELFCHECK_TIME, selfcheck_time);
}
