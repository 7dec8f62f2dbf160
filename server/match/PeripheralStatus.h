// The field-device status record: the state of both big runes, both airports,
// the six pillars and two shortcuts of the resource island, both bullet
// stations, every robot's defence bonus and the arrow light. The main window
// owns one, the field-device manager keeps it current, and the same 172 bytes
// go to every team client and every robot; slices of it are what the manager
// pushes to the devices.
//
// Every record here is packed and little-endian. Read and write the wire form
// only through fromBytes()/toBytes(); never cast a byte pointer to a record
// and never take a pointer or reference to a multi-byte member. Several bytes
// carry more than one field (a status in the low nibble, flags above it): the
// inline helpers below split and join them.
#pragma once

#include <QByteArray>

#include <cstdint>

// ---------------------------------------------------------------------------
// Big rune

enum rune_state_t : uint8_t {
    RUNE_STATUS_OFF = 0,
    RUNE_STATUS_AVAILABLE = 1,
    RUNE_STATUS_BEING_HIT = 2,
    RUNE_STATUS_ACTIVE = 3,
};

// `round` value of a rune's device report meaning that every stage was hit.
constexpr uint8_t RUNE_ROUND_COMPLETE = 5;

#pragma pack(push, 1)
struct rune_status_t {
    static constexpr int WIRE_SIZE = 10;
    static constexpr int PUSH_SIZE = 4; // bytes 0-3 go to the rune device

    uint8_t status_owner = 0;     // bits 0-3 status (rune_state_t), bits 4-7 owner (robot id & 0xF)
    uint8_t refresh_interval = 0; // device refresh interval, 100 ms units
    uint8_t test = 0;             // 1 only while the pre-match pulse is sent
    uint8_t reserved = 0;
    uint32_t device_report = 0;   // last status word of the device; bits 24-27 `round`
    uint16_t data = 0;            // active ticks (100 ms) left while active

    static rune_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(rune_status_t) == 10, "rune_status_t is 10 bytes");

inline uint8_t runeStatusOf(uint8_t statusOwner) { return statusOwner & 0x0F; }
inline uint8_t runeOwnerOf(uint8_t statusOwner) { return statusOwner >> 4; }
inline uint8_t runeStatusOwner(uint8_t status, uint8_t owner)
{
    return static_cast<uint8_t>((status & 0x0F) | ((owner & 0x0F) << 4));
}
// The `round` count (bits 24-27) of a rune device's status word.
inline uint8_t runeRoundOf(uint32_t deviceReport) { return (deviceReport >> 24) & 0x0F; }

// ---------------------------------------------------------------------------
// Airport

enum airport_state_t : uint8_t {
    AIRPORT_STATUS_OFF = 0,
    AIRPORT_STATUS_OPEN = 1,
    AIRPORT_STATUS_OCCUPYING = 2,
    AIRPORT_STATUS_ACHIEVED = 3,
    AIRPORT_STATUS_COOLING = 4,
    AIRPORT_STATUS_PRESTART = 5,
};

// Flags above the status nibble of airport_status_t::status_flags.
constexpr uint8_t AIRPORT_FLAG_WEIGHT_RESET = 0x10; // only in frames built for the device
constexpr uint8_t AIRPORT_FLAG_LOCKED = 0x20;
constexpr uint8_t AIRPORT_FLAG_FORCED = 0x40;       // occupation started by the operator

// Value the server always writes to airport_param.
constexpr uint16_t AIRPORT_PARAM_DEFAULT = 500;

// Occupancy reported by an airport device (2 is treated like empty).
enum airport_occupancy_t : uint8_t {
    AIRPORT_EMPTY = 0,
    AIRPORT_OCCUPIED = 1,
    AIRPORT_OTHER = 2,
};

#pragma pack(push, 1)
struct airport_status_t {
    static constexpr int WIRE_SIZE = 8;
    static constexpr int PUSH_SIZE = 4; // bytes 0-3 go to the airport device

    uint8_t status_flags = 0;   // bits 0-3 status (airport_state_t), bits 4-6 AIRPORT_FLAG_*
    uint16_t airport_param = 0; // always AIRPORT_PARAM_DEFAULT once set
    uint8_t reserved = 0;
    uint8_t occupancy = 0;      // bits 0-3: last reported occupancy; bits 4-7 stay 0
    uint8_t weight = 0;         // low 8 bits of the integer part of the reported weight
    uint16_t load = 0;          // last reported load; non-zero: something on the platform

    static airport_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(airport_status_t) == 8, "airport_status_t is 8 bytes");

inline uint8_t airportStatusOf(uint8_t statusFlags) { return statusFlags & 0x0F; }
inline uint8_t airportWithStatus(uint8_t statusFlags, uint8_t status)
{
    return static_cast<uint8_t>((statusFlags & 0xF0) | (status & 0x0F));
}

// ---------------------------------------------------------------------------
// Resource island

constexpr int PILLAR_COUNT = 6;
constexpr int SHORTCUT_COUNT = 2;

enum pillar_state_t : uint8_t {
    PILLAR_IDLE = 0,
    PILLAR_AVAILABLE = 1,
    PILLAR_CAPTURING_RED = 2,
    PILLAR_CAPTURING_BLUE = 3,
    PILLAR_WON_RED = 4,
    PILLAR_WON_BLUE = 5,
    PILLAR_PRESTART = 6,
};

enum shortcut_state_t : uint8_t {
    SHORTCUT_CLOSED = 0,
    SHORTCUT_OPEN = 1,
    SHORTCUT_PRESTART = 4,
};

// Card seen on a pillar by the central controller.
enum pillar_card_t : uint8_t {
    PILLAR_CARD_NONE = 0,
    PILLAR_CARD_RED = 1,
    PILLAR_CARD_BLUE = 2,
    PILLAR_CARD_ABSENT = 255, // the reader itself is absent
};

// A module byte of 255 in the central controller's report: module absent.
constexpr uint8_t ISLAND_MODULE_ABSENT = 255;

#pragma pack(push, 1)
struct island_report_t {
    static constexpr int WIRE_SIZE = 18;

    uint8_t pillar_card[PILLAR_COUNT] = {}; // pillar_card_t per pillar
    uint8_t pillar_led[PILLAR_COUNT] = {};  // one byte per pillar LED module
    uint8_t lift[4] = {};                   // one byte per lift module
    uint8_t unused[2] = {};

    static island_report_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(island_report_t) == 18, "island_report_t is 18 bytes");

// ---------------------------------------------------------------------------
// Bullet station

#pragma pack(push, 1)
struct magazine_status_t {
    static constexpr int WIRE_SIZE = 13;
    static constexpr int RESET_PUSH_SIZE = 4; // resets and pulses send bytes 0-3
    static constexpr int PUSH_SIZE = 5;       // the periodic push sends bytes 0-4

    uint8_t enable = 0;             // bit 0 set only during the pre-match pulse
    uint16_t pushed_total = 0;      // bullets the device shows: total_bullets after each grant
    uint16_t device_count = 0;      // last reported value
    uint16_t device_count_copy = 0; // the same value again
    uint8_t heartbeat = 0;          // first data byte of the last heartbeat
    uint8_t reserved = 0;
    uint16_t total_bullets = 0;     // bullets granted since the last reset
    uint16_t real_total_bullets = 0;// the reported value once more

    static magazine_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(magazine_status_t) == 13, "magazine_status_t is 13 bytes");

// ---------------------------------------------------------------------------
// Defence bonus of a robot or base

#pragma pack(push, 1)
struct buff_status_t {
    static constexpr int WIRE_SIZE = 6;

    uint8_t defence_flag = 0; // 1 while a defence bonus is in force
    uint8_t reserved = 0;
    uint16_t defense = 0;     // bonus in percent
    uint16_t rune_ticks = 0;  // 100 ms ticks left of a defence rune

    static buff_status_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
#pragma pack(pop)
static_assert(sizeof(buff_status_t) == 6, "buff_status_t is 6 bytes");

// ---------------------------------------------------------------------------
// Arrow light and invincible marks (peripheral_status_t::light_flags)

enum arrow_light_t : uint8_t {
    ARROW_LIGHT_OFF = 0,
    ARROW_LIGHT_RED = 1,
    ARROW_LIGHT_BLUE = 2,
    ARROW_LIGHT_BOTH = 3,
};

inline uint8_t arrowLightOf(uint8_t lightFlags) { return lightFlags & 0x0F; }
inline uint8_t withArrowLight(uint8_t lightFlags, uint8_t value)
{
    return static_cast<uint8_t>((lightFlags & 0xF0) | (value & 0x0F));
}
inline uint8_t redInvincibleOf(uint8_t lightFlags) { return (lightFlags >> 4) & 0x03; }
inline uint8_t blueInvincibleOf(uint8_t lightFlags) { return (lightFlags >> 6) & 0x03; }
inline uint8_t withRedInvincible(uint8_t lightFlags, uint8_t v)
{
    return static_cast<uint8_t>((lightFlags & ~0x30) | ((v & 0x03) << 4));
}
inline uint8_t withBlueInvincible(uint8_t lightFlags, uint8_t v)
{
    return static_cast<uint8_t>((lightFlags & ~0xC0) | ((v & 0x03) << 6));
}

// ---------------------------------------------------------------------------
// The whole record

// Indexes of buff[]: 0-4 red robots 1-5, 5-9 blue robots 1-5, then the bases.
constexpr int BUFF_COUNT = 12;
constexpr int BUFF_RED_BASE = 10;
constexpr int BUFF_BLUE_BASE = 11;

#pragma pack(push, 1)
struct peripheral_status_t {
    static constexpr int WIRE_SIZE = 172;

    // Byte range pushed to the central controller: pillars, shortcuts, reserved.
    static constexpr int CENTRAL_PUSH_OFFSET = 39;
    static constexpr int CENTRAL_PUSH_SIZE = 12;
    // Byte range cleared with the island by a match reset (39-68).
    static constexpr int ISLAND_RESET_OFFSET = 39;
    static constexpr int ISLAND_RESET_SIZE = 30;

    uint16_t remain_time = 0;                 // seconds left in the current match phase
    uint8_t game_state = 0;                   // game_state_t of the match
    rune_status_t big_rune[2];                // 0 red, 1 blue
    airport_status_t airport[2];              // 0 red, 1 blue
    uint8_t pillar_status[PILLAR_COUNT] = {}; // pillar_state_t
    uint8_t shortcut_status[SHORTCUT_COUNT] = {}; // shortcut_state_t
    uint8_t reserved[4] = {};                 // always 0
    island_report_t island_report;            // last report of the central controller
    magazine_status_t magazine[2];            // 0 red, 1 blue
    buff_status_t buff[BUFF_COUNT];
    uint32_t send_time = 0;                   // broadcast time, seconds since 1970 UTC
    uint8_t light_flags = 0;                  // bits 0-3 arrow, 4-5 red invincible, 6-7 blue

    static peripheral_status_t fromBytes(const uint8_t *p);
    static peripheral_status_t fromBytes(const QByteArray &bytes); // zero record when too short
    void toBytes(uint8_t *p) const;
    QByteArray toByteArray() const;
};
#pragma pack(pop)
static_assert(sizeof(peripheral_status_t) == 172, "peripheral_status_t is 172 bytes");
