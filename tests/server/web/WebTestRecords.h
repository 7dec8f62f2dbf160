// Match records built byte by byte at the offsets the live documents and the
// result report read, for the web client's tests.
#pragma once

#include "GameStatus.h"
#include "PeripheralStatus.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace webtest {

inline void putU16(QByteArray &b, int offset, uint16_t v)
{
    b[offset] = char(v & 0xFF);
    b[offset + 1] = char(v >> 8);
}

inline void putU32(QByteArray &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((v >> (8 * i)) & 0xFF);
}

inline void putF32(QByteArray &b, int offset, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    putU32(b, offset, u);
}

// Robot entry i of the match status record: type, HP, x, y, z, compass.
inline void putRobot(QByteArray &b, int i, uint8_t type, uint16_t hp, float x, float y, float z, float compass)
{
    const int at = 10 + 23 * i;
    b[at] = char(type);
    putU16(b, at + 1, hp);
    putF32(b, at + 3, x);
    putF32(b, at + 7, y);
    putF32(b, at + 11, z);
    putF32(b, at + 15, compass);
}

// A fighting match: 300 s left of 420, self-check 60 s; red robot 1 an
// infantry with 1500 HP, red robot 2 an absent hero, blue robot 1 killed;
// red base 5000 HP, blue base absent; blue team 17 won by reason 2.
inline game_status_t fightingStatus()
{
    QByteArray b(game_status_t::WIRE_SIZE, '\0');
    b[0] = char(GAME_STATE_FIGHTING);
    putU16(b, 1, 300);
    putU16(b, 3, 0);
    b[5] = char(0x22);
    putU32(b, 6, 17);
    putRobot(b, 0, 1, 1500, 1.5f, 2.25f, 0.0f, 90.0f);
    putRobot(b, 1, 2, 0xFFFF, 3.2f, 0.1f, 0.0f, -45.5f);
    putRobot(b, 5, 3, 0, 7.0f, 1.0f, 0.5f, 180.0f);
    putU16(b, 240, 5000);
    putU16(b, 242, 0xFFFF);
    putU16(b, 247, 420);
    putU16(b, 251, 60);
    return game_status_t::fromBytes(reinterpret_cast<const uint8_t *>(b.constData()));
}

// Per-unit states of fightingStatus(): red 1 fighting, blue 1 killed, the
// rest absent.
inline void fightingStates(uint8_t states[12])
{
    for (int i = 0; i < 12; ++i)
        states[i] = ROBOT_STATE_ABSENT;
    states[0] = ROBOT_STATE_FIGHTING;
    states[5] = ROBOT_STATE_KILLED;
}

// Field devices: red rune active (owner 7, round 5, 150 tenths left), red
// airport occupying (with flags above the state), blue airport cooling,
// pillars and cards of the island, red bullet station enabled, a few
// defence values and both protection flags.
inline peripheral_status_t fieldStatus()
{
    QByteArray b(peripheral_status_t::WIRE_SIZE, '\0');
    b[3] = char(0x73);
    putU32(b, 3 + 4, 0x05000123);
    putU16(b, 3 + 8, 150);
    b[23] = char(0x22);
    b[31] = char(0x04);
    const char pillars[6] = {1, 2, 3, 0, 0, 1};
    for (int k = 0; k < 6; ++k)
        b[39 + k] = pillars[k];
    b[45] = 1;
    const uint8_t cards[6] = {255, 1, 2, 255, 255, 255};
    for (int k = 0; k < 6; ++k)
        b[51 + k] = char(cards[k]);
    b[69] = 3;
    putU16(b, 69 + 9, 200);
    putU16(b, 69 + 11, 150);
    putU16(b, 95 + 6 * 0 + 2, 50);
    putU16(b, 95 + 6 * 4 + 2, 25);
    putU16(b, 95 + 6 * 7 + 2, 30);
    putU16(b, 95 + 6 * 10 + 2, 100);
    b[171] = char(0x80 | 0x10 | 0x03);
    return peripheral_status_t::fromBytes(b);
}

} // namespace webtest
