// Command ids and payload records of the robot link (0x5A long frames) and of
// the team-client link (client packages), with the codes carried inside them.
//
// Every wire record is a packed struct whose fields are named as on the wire;
// fromBytes()/toBytes() convert to and from the little-endian bytes. Never
// cast a byte pointer to one of these records and never take a pointer or a
// reference to one of their members: copy the value out instead.
#pragma once

#include "frame.h" // robot_property_t, MODULE_TYPE_*
#include "ClientPackage.h" // client package format and command ids

#include <QByteArray>
#include <QMetaType>

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Units

// Values of robot_property_t::robot_type. Field devices use the types 0x30-0x33
// of the field-device manager.
enum robot_type_t : uint8_t {
    ROBOT_TYPE_INFANTRY = 1,
    ROBOT_TYPE_HERO = 2,
    ROBOT_TYPE_ENGINEER = 3,
    ROBOT_TYPE_BASE = 0x80,
    ROBOT_TYPE_ANY = 0xFE, // any robot, addressed by its id alone (server sends only)
    ROBOT_TYPE_ALL = 0xFF, // everybody, with robot_id 0xFF (field status only)
};

// Robot ids: 1-5 red robots 1-5, 6-10 blue robots 1-5. Base ids: 1 red, 2 blue.
constexpr uint8_t ROBOT_ID_MIN = 1;
constexpr uint8_t ROBOT_ID_MAX = 10;
constexpr uint8_t ROBOTS_PER_TEAM = 5;
constexpr uint8_t BASE_ID_RED = 1;
constexpr uint8_t BASE_ID_BLUE = 2;
constexpr uint8_t ROBOT_ID_ALL = 0xFF;

// Per-unit tables have twelve slots: 0-4 red robots 1-5, 5-9 blue robots 1-5,
// 10 the red base, 11 the blue base.
constexpr int SLOT_COUNT = 12;
constexpr int ROBOT_SLOT_COUNT = 10;
constexpr uint8_t SLOT_RED_BASE = 10;
constexpr uint8_t SLOT_BLUE_BASE = 11;
constexpr uint8_t SLOT_NONE = 255;

// Slot of a unit: base 1 -> 10, base 2 -> 11, a unit with id 1-10 -> id - 1
// whatever its type (so a base with id 3 lands in slot 2), anything else
// (id 0, ids above 10, id 0xFF) -> SLOT_NONE. The answer is always either
// below SLOT_COUNT or SLOT_NONE.
uint8_t slotOfRobot(uint8_t robot_type, uint8_t robot_id);
inline uint8_t slotOfRobot(const robot_property_t &robot)
{
    return slotOfRobot(robot.robot_type, robot.robot_id);
}

// ---------------------------------------------------------------------------
// Robot-link commands (cmd_id of a long frame)

enum robot_cmd_t : uint16_t {
    ROBOT_CMD_STATUS = 0x0001,       // robot/base -> server, robot_status_t
    ROBOT_CMD_CONTROL = 0x0002,      // server -> robot/base, robot_command_t
    ROBOT_CMD_RUNE = 0x0003,         // robot -> server, rune_report_t
    ROBOT_CMD_MODULE_LOG = 0x0005,   // module -> server, u8 (not read) then text
    ROBOT_CMD_FIELD_STATUS = 0x0006, // server -> all robots, peripheral_status_t
    ROBOT_CMD_HP_CHANGE = 0x0013,    // robot/base -> server, hp_change_t
    ROBOT_CMD_SET_HP = 0x0015,       // server -> robot/base, u16 HP
    ROBOT_CMD_WEAPON_FIRE = 0x1200,  // robot -> server, weapon_fire_t
    ROBOT_CMD_RELAY = 0x1800,        // robot -> server, relayed whole to the clients
};

// Size of the ROBOT_CMD_SET_HP payload (one u16).
constexpr int ROBOT_SET_HP_SIZE = 2;
// Text of a module log starts at this payload offset.
constexpr int ROBOT_MODULE_LOG_TEXT_OFFSET = 1;

// The text of a module-log payload (robot or field device): from byte 1 up to
// the first NUL or the end of the payload, never beyond it; control characters
// (0x01-0x1F, 0x7F) become '?', so the text is safe for one log line. A payload
// of 0 or 1 bytes has an empty text. The bytes are returned as sent (local 8-bit).
QByteArray moduleLogText(const uint8_t *payload, int length);
inline QByteArray moduleLogText(const QByteArray &payload)
{
    return moduleLogText(reinterpret_cast<const uint8_t *>(payload.constData()), payload.size());
}

// ---------------------------------------------------------------------------
// Payload records of the robot link

// Position and heading as a robot reports it.
#pragma pack(push, 1)
struct gps_data_t {
    static constexpr int WIRE_SIZE = 20;

    float x = 0.0f;           // along the field, metres
    float y = 0.0f;           // across the field, metres
    float z = 0.0f;           // height; not read by the server
    float compass = 0.0f;     // heading, degrees
    uint8_t anchor_mask = 0;  // bit i (0-5): UWB anchor i is heard
    uint8_t reserved[3] = {0, 0, 0};

    static gps_data_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(gps_data_t) == 20, "gps_data_t is 20 bytes");

// Module fault bits of a status report; their meaning per robot type belongs
// to the module self-check.
#pragma pack(push, 1)
struct module_status_t {
    static constexpr int WIRE_SIZE = 10;

    uint32_t module_bits = 0;
    uint32_t extra_bits = 0; // only the low byte is used, by bases
    uint16_t reserved = 0;

    static module_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(module_status_t) == 10, "module_status_t is 10 bytes");

// Payload of ROBOT_CMD_STATUS.
#pragma pack(push, 1)
struct robot_status_t {
    static constexpr int WIRE_SIZE = 50;

    uint16_t hp = 0;
    float voltage = 0.0f;         // V
    float current = 0.0f;         // A
    uint8_t rssi = 0;             // 70 shows as 100 %
    uint32_t uid = 0;             // identity of the unit's main controller
    module_status_t module_status;
    gps_data_t gps;
    uint8_t reserved[4] = {0, 0, 0, 0};
    uint8_t cmd_ack_seq = 0;      // seq of the next command the unit expects, 0 = not synchronised

    static robot_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(robot_status_t) == 50, "robot_status_t is 50 bytes");

// Offsets inside robot_status_t on the wire.
enum : int {
    ROBOT_STATUS_OFF_HP = 0,
    ROBOT_STATUS_OFF_VOLTAGE = 2,
    ROBOT_STATUS_OFF_CURRENT = 6,
    ROBOT_STATUS_OFF_RSSI = 10,
    ROBOT_STATUS_OFF_UID = 11,
    ROBOT_STATUS_OFF_MODULE_STATUS = 15,
    ROBOT_STATUS_OFF_GPS = 25,
    ROBOT_STATUS_OFF_RESERVED = 45,
    ROBOT_STATUS_OFF_CMD_ACK_SEQ = 49,
};

// Operation codes of robot_command_t.
enum robot_op_t : uint16_t {
    ROBOT_OP_SYNC = 0,         // value 1, seq 0; sent at once to an unsynchronised unit
    ROBOT_OP_KILL = 2,         // value 1
    ROBOT_OP_RESET = 3,        // value 1
    ROBOT_OP_REBOOT = 4,       // value 1
    ROBOT_OP_TEST = 5,         // no value of the server's own
    ROBOT_OP_HEAL_PILLAR = 6,  // value: heal percentage
    ROBOT_OP_NOTIFY = 7,       // value: notification code (5 for a level-2 warning)
    ROBOT_OP_HEAL_AIRPORT = 9, // value: heal percentage
};

// Command sequence numbers run 1..250 per unit and wrap to 1.
constexpr uint16_t ROBOT_CMD_SEQ_MIN = 1;
constexpr uint16_t ROBOT_CMD_SEQ_MAX = 250;

// Payload of ROBOT_CMD_CONTROL.
#pragma pack(push, 1)
struct robot_command_t {
    static constexpr int WIRE_SIZE = 6;

    uint16_t code = 0;  // ROBOT_OP_*
    uint16_t value = 0;
    uint16_t seq = 0;   // 1-250 (0 only with ROBOT_OP_SYNC)

    static robot_command_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(robot_command_t) == 6, "robot_command_t is 6 bytes");

// Reasons of an HP change (high nibble of hp_change_t::event).
enum hp_change_reason_t : uint8_t {
    HP_REASON_ATTACKED = 0,
    HP_REASON_OVER_SPEED = 1,
    HP_REASON_OVER_CLOCK = 2,
    HP_REASON_POWER_OVERFLOW = 3,
    HP_REASON_MODULE_OFFLINE = 4,
    HP_REASON_OCCUPY_DEC_BLOOD_AREA = 5,
    HP_REASON_PUNISH = 6,
    HP_REASON_UAV_ILLEGAL = 7,
    HP_REASON_OCCUPY_ADD_BLOOD_AREA = 8,
    HP_REASON_SERVER_TEST = 9,
    HP_REASON_AIRPORT_ADD_BLOOD = 10,
    HP_REASON_RECOVER = 11,
    HP_REASON_SERVER_RESET = 12,
    HP_REASON_SERVER_KILL = 13,
    HP_REASON_PILLAR_RECOVER = 14,
};

// Whether an HP change of this reason gives HP back (healing areas, airport,
// recovery, reset, pillar); every other reason takes HP away.
inline bool hpReasonGains(uint8_t reason)
{
    return reason == HP_REASON_OCCUPY_ADD_BLOOD_AREA || reason == HP_REASON_AIRPORT_ADD_BLOOD ||
           reason == HP_REASON_RECOVER || reason == HP_REASON_SERVER_RESET ||
           reason == HP_REASON_PILLAR_RECOVER;
}

// Payload of ROBOT_CMD_HP_CHANGE: one event that changed the sender's HP.
#pragma pack(push, 1)
struct hp_change_t {
    static constexpr int WIRE_SIZE = 11;

    uint8_t event = 0;      // high nibble event_type, low nibble event_id
    uint16_t data = 0;      // HP lost or gained
    float overflow = 0.0f;
    uint32_t uid = 0;       // uid of the reporting unit

    uint8_t event_type() const { return static_cast<uint8_t>(event >> 4); }
    uint8_t event_id() const { return static_cast<uint8_t>(event & 0x0F); }
    void setEvent(uint8_t type, uint8_t id)
    {
        event = static_cast<uint8_t>(((type & 0x0F) << 4) | (id & 0x0F));
    }

    static hp_change_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(hp_change_t) == 11, "hp_change_t is 11 bytes");

// Shot modes (weapon_fire_t::bullets_type).
enum shoot_mode_t : uint8_t {
    SHOOT_MODE_NORMAL = 1,
    SHOOT_MODE_GOLF = 2,
    SHOOT_MODE_STRIKE = 3,
};

// Payload of ROBOT_CMD_WEAPON_FIRE: one shot.
#pragma pack(push, 1)
struct weapon_fire_t {
    static constexpr int WIRE_SIZE = 9;

    uint8_t bullets_type = 0; // shoot_mode_t
    float speed = 0.0f;       // muzzle speed
    float frequence = 0.0f;   // firing frequency

    static weapon_fire_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(weapon_fire_t) == 9, "weapon_fire_t is 9 bytes");

// rune_type of a ROBOT_CMD_RUNE report; other values are ignored.
enum rune_report_type_t : uint8_t {
    RUNE_TYPE_DEFENCE = 1, // a hero took the defence rune
    RUNE_TYPE_BIG = 4,     // the sender hit the big rune at `location`
};

// Payload of ROBOT_CMD_RUNE.
#pragma pack(push, 1)
struct rune_report_t {
    static constexpr int WIRE_SIZE = 2;

    uint8_t rune_type = 0;
    uint8_t location = 0;

    static rune_report_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(rune_report_t) == 2, "rune_report_t is 2 bytes");

// ---------------------------------------------------------------------------
// Client-link commands (cmd_type of a client package)

// CLIENT_ID_*, client_cmd_t and the ready-package constants live with the
// client package format (ClientPackage.h).

constexpr int CLIENT_ROBOT_STATUS_SIZE = 2 + robot_status_t::WIRE_SIZE; // 52
constexpr int CLIENT_GAME_EVENT_SIZE = 2;
constexpr int CLIENT_WARNING_SIZE = 3;
constexpr int CLIENT_DISPLAY_FLAGS_SIZE = 4;
constexpr int CLIENT_HP_LOSS_STATS_COUNT = 6;
constexpr int CLIENT_HP_LOSS_STATS_SIZE = CLIENT_HP_LOSS_STATS_COUNT * 4; // 24

// Byte 0 of CLIENT_CMD_GAME_EVENT.
enum game_event_t : uint8_t {
    GAME_EVENT_COUNTDOWN = 0,
    GAME_EVENT_STOP_ALL = 1,
    GAME_EVENT_RESET = 2,
    GAME_EVENT_KILL = 3,
    GAME_EVENT_PREPARE = 4,
};

// Kinds of buff_notice_t.
enum buff_type_t : uint8_t {
    BUFF_TYPE_DEFENCE_RUNE = 1,
    BUFF_TYPE_BULLETS = 3,
    BUFF_TYPE_BIG_RUNE = 4,
    BUFF_TYPE_AIRPORT = 5,
    BUFF_TYPE_PILLAR_DEFENCE = 9,
};

// Seconds of a defence rune in a kind-1 notice when it is taken.
constexpr uint16_t DEFENCE_RUNE_SECONDS = 20;

// Payload of CLIENT_CMD_BUFF_NOTICE.
#pragma pack(push, 1)
struct buff_notice_t {
    static constexpr int WIRE_SIZE = 6;

    uint8_t kind = 0;     // buff_type_t
    uint8_t id = 0;       // kind 1: robot id
    uint16_t value = 0;
    uint16_t seconds = 0; // kind 1: 20 when taken, 0 when it runs out

    static buff_notice_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(buff_notice_t) == 6, "buff_notice_t is 6 bytes");

// ---------------------------------------------------------------------------
// QByteArray conveniences for any record above (and game_status_t).

// The record's wire bytes.
template <typename Record>
QByteArray recordToByteArray(const Record &r)
{
    QByteArray out(Record::WIRE_SIZE, '\0');
    r.toBytes(reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// Reads a record from the front of `bytes`. Returns false, and leaves *out
// untouched, when there are fewer bytes than the record needs.
template <typename Record>
bool recordFromByteArray(const QByteArray &bytes, Record *out, int offset = 0)
{
    if (out == nullptr || offset < 0 || bytes.size() - offset < Record::WIRE_SIZE)
        return false;
    *out = Record::fromBytes(reinterpret_cast<const uint8_t *>(bytes.constData()) + offset);
    return true;
}

Q_DECLARE_METATYPE(gps_data_t)
