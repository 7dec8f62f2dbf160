// Byte conversion of the robot-link and client-link payload records.
#include "RobotProtocol.h"

#include "le.h"

uint8_t slotOfRobot(uint8_t robot_type, uint8_t robot_id)
{
    // Bases are tested first, because the id rule below would put base 1 in slot 0, which belongs
    // to red robot 1.
    if (robot_type == ROBOT_TYPE_BASE) {
        if (robot_id == BASE_ID_RED)
            return SLOT_RED_BASE;
        if (robot_id == BASE_ID_BLUE)
            return SLOT_BLUE_BASE;
    }
    if (robot_id >= ROBOT_ID_MIN && robot_id <= ROBOT_ID_MAX)
        return static_cast<uint8_t>(robot_id - 1);
    return SLOT_NONE;
}

QByteArray moduleLogText(const uint8_t *payload, int length)
{
    QByteArray text;
    // Also covers a negative length, so the loop below starts only with at least one text byte.
    if (payload == nullptr || length <= ROBOT_MODULE_LOG_TEXT_OFFSET)
        return text;
    for (int i = ROBOT_MODULE_LOG_TEXT_OFFSET; i < length; ++i) {
        // Read as unsigned, so bytes from 0x80 up are not taken for control characters and pass
        // unchanged. The payload 07 4F 4B 0A 00 58 gives "OK?": the first byte is skipped, the
        // line feed replaced, and the NUL ends the text.
        const uint8_t c = payload[i];
        if (c == 0)
            break;
        text.append((c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c));
    }
    return text;
}

// --- gps_data_t -------------------------------------------------------------

gps_data_t gps_data_t::fromBytes(const uint8_t *p)
{
    // Fields are read one by one at fixed offsets, so neither the host's byte order nor the
    // alignment of p matters. No length is passed: p has to point to WIRE_SIZE readable bytes,
    // which recordFromByteArray() checks for its callers. The same holds for the other records
    // below.
    gps_data_t r;
    r.x = le_get_f32(p + 0);
    r.y = le_get_f32(p + 4);
    r.z = le_get_f32(p + 8);
    r.compass = le_get_f32(p + 12);
    r.anchor_mask = p[16];
    r.reserved[0] = p[17];
    r.reserved[1] = p[18];
    r.reserved[2] = p[19];
    return r;
}

// Writes exactly the bytes fromBytes() reads, reserved ones included, so a record survives the
// round trip. The caller provides WIRE_SIZE writable bytes, as recordToByteArray() does.
void gps_data_t::toBytes(uint8_t *p) const
{
    le_put_f32(p + 0, x);
    le_put_f32(p + 4, y);
    le_put_f32(p + 8, z);
    le_put_f32(p + 12, compass);
    p[16] = anchor_mask;
    p[17] = reserved[0];
    p[18] = reserved[1];
    p[19] = reserved[2];
}

// --- module_status_t --------------------------------------------------------

module_status_t module_status_t::fromBytes(const uint8_t *p)
{
    // The two bit fields are copied without interpretation, and the reserved word is kept so that
    // toBytes() can return it.
    module_status_t r;
    r.module_bits = le_get_u32(p + 0);
    r.extra_bits = le_get_u32(p + 4);
    r.reserved = le_get_u16(p + 8);
    return r;
}

void module_status_t::toBytes(uint8_t *p) const
{
    le_put_u32(p + 0, module_bits);
    le_put_u32(p + 4, extra_bits);
    le_put_u16(p + 8, reserved);
}

// --- robot_status_t ---------------------------------------------------------

robot_status_t robot_status_t::fromBytes(const uint8_t *p)
{
    // The nested records fill their places without gaps: 15 + 10 = 25 for the position, 25 + 20 =
    // 45 for the reserved bytes, 45 + 4 = 49 for the last byte. A change to the size of either one
    // moves everything after it.
    robot_status_t r;
    r.hp = le_get_u16(p + ROBOT_STATUS_OFF_HP);
    r.voltage = le_get_f32(p + ROBOT_STATUS_OFF_VOLTAGE);
    r.current = le_get_f32(p + ROBOT_STATUS_OFF_CURRENT);
    r.rssi = p[ROBOT_STATUS_OFF_RSSI];
    r.uid = le_get_u32(p + ROBOT_STATUS_OFF_UID);
    r.module_status = module_status_t::fromBytes(p + ROBOT_STATUS_OFF_MODULE_STATUS);
    r.gps = gps_data_t::fromBytes(p + ROBOT_STATUS_OFF_GPS);
    for (int i = 0; i < 4; ++i)
        r.reserved[i] = p[ROBOT_STATUS_OFF_RESERVED + i];
    // A single byte can also hold 251 to 255, which are not filtered here;
    // RobotCommandQueue::acknowledge() ignores them.
    r.cmd_ack_seq = p[ROBOT_STATUS_OFF_CMD_ACK_SEQ];
    return r;
}

// Uses the same offset constants as fromBytes(), so both directions follow a change of layout
// together.
void robot_status_t::toBytes(uint8_t *p) const
{
    le_put_u16(p + ROBOT_STATUS_OFF_HP, hp);
    le_put_f32(p + ROBOT_STATUS_OFF_VOLTAGE, voltage);
    le_put_f32(p + ROBOT_STATUS_OFF_CURRENT, current);
    p[ROBOT_STATUS_OFF_RSSI] = rssi;
    le_put_u32(p + ROBOT_STATUS_OFF_UID, uid);
    module_status.toBytes(p + ROBOT_STATUS_OFF_MODULE_STATUS);
    gps.toBytes(p + ROBOT_STATUS_OFF_GPS);
    for (int i = 0; i < 4; ++i)
        p[ROBOT_STATUS_OFF_RESERVED + i] = reserved[i];
    p[ROBOT_STATUS_OFF_CMD_ACK_SEQ] = cmd_ack_seq;
}

// --- robot_command_t --------------------------------------------------------

robot_command_t robot_command_t::fromBytes(const uint8_t *p)
{
    // The number takes two bytes here but comes back as one byte in cmd_ack_seq, which works
    // because the ring ends at 250.
    robot_command_t r;
    r.code = le_get_u16(p + 0);
    r.value = le_get_u16(p + 2);
    r.seq = le_get_u16(p + 4);
    return r;
}

void robot_command_t::toBytes(uint8_t *p) const
{
    le_put_u16(p + 0, code);
    le_put_u16(p + 2, value);
    le_put_u16(p + 4, seq);
}

// --- hp_change_t ------------------------------------------------------------

hp_change_t hp_change_t::fromBytes(const uint8_t *p)
{
    // The event byte stays packed, and event_type() and event_id() split it on demand: 0x83 gives
    // type 8 and id 3. The one-byte event puts the later fields at the unaligned offsets 1, 3 and
    // 7.
    hp_change_t r;
    r.event = p[0];
    r.data = le_get_u16(p + 1);
    r.overflow = le_get_f32(p + 3);
    r.uid = le_get_u32(p + 7);
    return r;
}

void hp_change_t::toBytes(uint8_t *p) const
{
    p[0] = event;
    le_put_u16(p + 1, data);
    le_put_f32(p + 3, overflow);
    le_put_u32(p + 7, uid);
}

// --- weapon_fire_t ----------------------------------------------------------

weapon_fire_t weapon_fire_t::fromBytes(const uint8_t *p)
{
    // The mode is taken over unchecked, so a value outside shoot_mode_t reaches the reader of the
    // record.
    weapon_fire_t r;
    r.bullets_type = p[0];
    r.speed = le_get_f32(p + 1);
    r.frequence = le_get_f32(p + 5);
    return r;
}

void weapon_fire_t::toBytes(uint8_t *p) const
{
    p[0] = bullets_type;
    le_put_f32(p + 1, speed);
    le_put_f32(p + 5, frequence);
}

// --- rune_report_t ----------------------------------------------------------

rune_report_t rune_report_t::fromBytes(const uint8_t *p)
{
    // Both bytes are passed on as received; telling known rune types from others is left to the
    // caller.
    rune_report_t r;
    r.rune_type = p[0];
    r.location = p[1];
    return r;
}

void rune_report_t::toBytes(uint8_t *p) const
{
    p[0] = rune_type;
    p[1] = location;
}

// --- buff_notice_t ----------------------------------------------------------

buff_notice_t buff_notice_t::fromBytes(const uint8_t *p)
{
    // The meaning of id and seconds depends on kind, which is not examined here, so any
    // combination is decoded.
    buff_notice_t r;
    r.kind = p[0];
    r.id = p[1];
    r.value = le_get_u16(p + 2);
    r.seconds = le_get_u16(p + 4);
    return r;
}

// Six bytes in the order kind, id, value, seconds; 300 in value is written as 2C 01, low byte
// first.
void buff_notice_t::toBytes(uint8_t *p) const
{
    p[0] = kind;
    p[1] = id;
    le_put_u16(p + 2, value);
    le_put_u16(p + 4, seconds);
}
