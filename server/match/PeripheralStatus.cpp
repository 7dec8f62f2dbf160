/*
 * Converts the device records to and from their wire bytes, field by field at fixed offsets. The
 * full record delegates to the nested records, so changing the size of one moves every offset
 * after it. Each fromBytes must mirror its toBytes, or a value would change on a round trip. The
 * pointer versions check no length and need WIRE_SIZE bytes; only the QByteArray overload tests
 * the size. Bytes that pack several fields are copied whole and split elsewhere.
 */
#include "PeripheralStatus.h"

#include "le.h"

#include <cstring>

rune_status_t rune_status_t::fromBytes(const uint8_t *p)
{
    rune_status_t r;
    r.status_owner = p[0];
    r.refresh_interval = p[1];
    r.test = p[2];
    r.reserved = p[3];
    r.device_report = le_get_u32(p + 4);
    r.data = le_get_u16(p + 8);
    return r;
}

// Bytes 0-3 are what pushRune sends to the device, so a field moved across that boundary changes
// the push as well.
void rune_status_t::toBytes(uint8_t *p) const
{
    p[0] = status_owner;
    p[1] = refresh_interval;
    p[2] = test;
    p[3] = reserved;
    le_put_u32(p + 4, device_report);
    le_put_u16(p + 8, data);
}

airport_status_t airport_status_t::fromBytes(const uint8_t *p)
{
    airport_status_t a;
    a.status_flags = p[0];
    a.airport_param = le_get_u16(p + 1);
    a.reserved = p[3];
    a.occupancy = p[4];
    a.weight = p[5];
    a.load = le_get_u16(p + 6);
    return a;
}

// The 16-bit fields are written low byte first: an airport_param of 500 (0x01F4) puts 0xF4 in byte
// 1 and 0x01 in byte 2.
void airport_status_t::toBytes(uint8_t *p) const
{
    p[0] = status_flags;
    le_put_u16(p + 1, airport_param);
    p[3] = reserved;
    p[4] = occupancy;
    p[5] = weight;
    le_put_u16(p + 6, load);
}

// Cards fill bytes 0-5, LEDs 6-11, lifts 12-15. The literal 6 and 12 assume a PILLAR_COUNT of 6
// and must change with it.
island_report_t island_report_t::fromBytes(const uint8_t *p)
{
    island_report_t r;
    for (int i = 0; i < PILLAR_COUNT; ++i)
        r.pillar_card[i] = p[i];
    for (int i = 0; i < PILLAR_COUNT; ++i)
        r.pillar_led[i] = p[6 + i];
    for (int i = 0; i < 4; ++i)
        r.lift[i] = p[12 + i];
    // The unused bytes are carried along so that all 18 survive a round trip.
    r.unused[0] = p[16];
    r.unused[1] = p[17];
    return r;
}

void island_report_t::toBytes(uint8_t *p) const
{
    for (int i = 0; i < PILLAR_COUNT; ++i)
        p[i] = pillar_card[i];
    for (int i = 0; i < PILLAR_COUNT; ++i)
        p[6 + i] = pillar_led[i];
    for (int i = 0; i < 4; ++i)
        p[12 + i] = lift[i];
    p[16] = unused[0];
    p[17] = unused[1];
}

magazine_status_t magazine_status_t::fromBytes(const uint8_t *p)
{
    magazine_status_t m;
    m.enable = p[0];
    m.pushed_total = le_get_u16(p + 1);
    m.device_count = le_get_u16(p + 3);
    m.device_count_copy = le_get_u16(p + 5);
    m.heartbeat = p[7];
    m.reserved = p[8];
    m.total_bullets = le_get_u16(p + 9);
    m.real_total_bullets = le_get_u16(p + 11);
    return m;
}

// The single-byte enable field puts the counts at odd offsets, 1, 3 and 5, then 9 and 11 after
// heartbeat and reserved.
void magazine_status_t::toBytes(uint8_t *p) const
{
    p[0] = enable;
    le_put_u16(p + 1, pushed_total);
    le_put_u16(p + 3, device_count);
    le_put_u16(p + 5, device_count_copy);
    p[7] = heartbeat;
    p[8] = reserved;
    le_put_u16(p + 9, total_bullets);
    le_put_u16(p + 11, real_total_bullets);
}

buff_status_t buff_status_t::fromBytes(const uint8_t *p)
{
    buff_status_t b;
    b.defence_flag = p[0];
    b.reserved = p[1];
    b.defense = le_get_u16(p + 2);
    b.rune_ticks = le_get_u16(p + 4);
    return b;
}

void buff_status_t::toBytes(uint8_t *p) const
{
    p[0] = defence_flag;
    p[1] = reserved;
    le_put_u16(p + 2, defense);
    le_put_u16(p + 4, rune_ticks);
}

// Each offset is the end of the previous block: runes 3 + 2 * 10 = 23, airports 23 + 2 * 8 = 39,
// pillars 45, shortcuts 47, reserved 51, island 51 + 18 = 69, stations 69 + 2 * 13 = 95, buffs 95
// + 12 * 6 = 167, send time 171, and the light byte completes 172.
peripheral_status_t peripheral_status_t::fromBytes(const uint8_t *p)
{
    peripheral_status_t s;
    s.remain_time = le_get_u16(p + 0);
    s.game_state = p[2];
    for (int i = 0; i < 2; ++i)
        s.big_rune[i] = rune_status_t::fromBytes(p + 3 + i * rune_status_t::WIRE_SIZE);
    for (int i = 0; i < 2; ++i)
        s.airport[i] = airport_status_t::fromBytes(p + 23 + i * airport_status_t::WIRE_SIZE);
    for (int i = 0; i < PILLAR_COUNT; ++i)
        s.pillar_status[i] = p[39 + i];
    for (int i = 0; i < SHORTCUT_COUNT; ++i)
        s.shortcut_status[i] = p[45 + i];
    for (int i = 0; i < 4; ++i)
        s.reserved[i] = p[47 + i];
    s.island_report = island_report_t::fromBytes(p + 51);
    for (int i = 0; i < 2; ++i)
        s.magazine[i] = magazine_status_t::fromBytes(p + 69 + i * magazine_status_t::WIRE_SIZE);
    for (int i = 0; i < BUFF_COUNT; ++i)
        s.buff[i] = buff_status_t::fromBytes(p + 95 + i * buff_status_t::WIRE_SIZE);
    s.send_time = le_get_u32(p + 167);
    s.light_flags = p[171];
    return s;
}

peripheral_status_t peripheral_status_t::fromBytes(const QByteArray &bytes)
{
    // Short input gives a default record, which a caller cannot tell from a real all-zero one.
    // Bytes beyond WIRE_SIZE are ignored.
    if (bytes.size() < WIRE_SIZE)
        return peripheral_status_t();
    return fromBytes(reinterpret_cast<const uint8_t *>(bytes.constData()));
}

// Every one of the 172 bytes must be written: pushCentral passes an uninitialised buffer, so a
// skipped byte in its slice would send stack contents to the controller.
void peripheral_status_t::toBytes(uint8_t *p) const
{
    le_put_u16(p + 0, remain_time);
    p[2] = game_state;
    for (int i = 0; i < 2; ++i)
        big_rune[i].toBytes(p + 3 + i * rune_status_t::WIRE_SIZE);
    for (int i = 0; i < 2; ++i)
        airport[i].toBytes(p + 23 + i * airport_status_t::WIRE_SIZE);
    for (int i = 0; i < PILLAR_COUNT; ++i)
        p[39 + i] = pillar_status[i];
    for (int i = 0; i < SHORTCUT_COUNT; ++i)
        p[45 + i] = shortcut_status[i];
    for (int i = 0; i < 4; ++i)
        p[47 + i] = reserved[i];
    island_report.toBytes(p + 51);
    for (int i = 0; i < 2; ++i)
        magazine[i].toBytes(p + 69 + i * magazine_status_t::WIRE_SIZE);
    for (int i = 0; i < BUFF_COUNT; ++i)
        buff[i].toBytes(p + 95 + i * buff_status_t::WIRE_SIZE);
    le_put_u32(p + 167, send_time);
    p[171] = light_flags;
}

QByteArray peripheral_status_t::toByteArray() const
{
    QByteArray out(WIRE_SIZE, '\0');
    toBytes(reinterpret_cast<uint8_t *>(out.data()));
    return out;
}
