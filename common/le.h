// Little-endian load/store helpers for packed wire records. They work byte by
// byte, so they never read or write through a misaligned pointer.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t le_get_u16(const uint8_t *p)
{
    // The bytes are promoted to int before the shift, so the high byte is not lost: 34 12 gives
    // 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le_get_u32(const uint8_t *p)
{
    // Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t le_get_i16(const uint8_t *p) { return static_cast<int16_t>(le_get_u16(p)); }
inline int32_t le_get_i32(const uint8_t *p) { return static_cast<int32_t>(le_get_u32(p)); }
inline float le_get_f32(const uint8_t *p)
{
    const uint32_t u = le_get_u32(p);
    float f;
    // Copies the bit pattern, since a pointer cast would break the aliasing rules: 00 00 80 3F
    // gives 1.0.
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline void le_put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void le_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// The conversion to unsigned keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
inline void le_put_i16(uint8_t *p, int16_t v) { le_put_u16(p, static_cast<uint16_t>(v)); }
inline void le_put_i32(uint8_t *p, int32_t v) { le_put_u32(p, static_cast<uint32_t>(v)); }
inline void le_put_f32(uint8_t *p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    le_put_u32(p, u);
}
