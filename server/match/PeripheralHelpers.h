// Small helpers shared by the source files of the field-device manager.
#pragma once

#include <QtGlobal>

#include <climits>
#include <cstdint>

namespace periph {

// Milliseconds of a timer set in seconds, kept within what QTimer takes.
inline int msOfSeconds(qint64 seconds)
{
    const qint64 ms = seconds * 1000;
    if (ms < 0)
        return 0;
    if (ms > INT_MAX)
        return INT_MAX;
    return static_cast<int>(ms);
}

// Counters that grow every tick stop at INT_MAX instead of overflowing.
inline int saturatingIncrement(int v)
{
    return v < INT_MAX ? v + 1 : v;
}

// Index 0 (red) or 1 (blue) of a rune, an airport, a bullet station.
inline bool validSideIndex(int i)
{
    return i == 0 || i == 1;
}

// A 16-bit total plus an amount of any size, wrapping at 16 bits. Done in
// unsigned arithmetic: the amounts come from settings and operator buttons,
// and int arithmetic would overflow for values near the int limits.
inline uint16_t addWrapping16(uint16_t total, int amount)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

} // namespace periph
