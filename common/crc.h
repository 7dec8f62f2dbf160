// CRC8 (Dallas/Maxim, reflected 0x8C) and CRC16 (reflected CCITT 0x8408) used on
// every 0x5A frame. Both tables are built at compile time from their polynomials.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t CRC8_INIT = 0x77;
constexpr uint16_t CRC16_INIT = 0x1862;

namespace crc_detail {

struct Crc8Table {
    uint8_t v[256];
};
struct Crc16Table {
    uint16_t v[256];
};

constexpr Crc8Table makeCrc8Table()
{
    Crc8Table t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b)
            c = (c & 1u) ? static_cast<uint8_t>((c >> 1) ^ 0x8Cu) : static_cast<uint8_t>(c >> 1);
        t.v[i] = c;
    }
    return t;
}

constexpr Crc16Table makeCrc16Table()
{
    Crc16Table t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int b = 0; b < 8; ++b)
            c = (c & 1u) ? static_cast<uint16_t>((c >> 1) ^ 0x8408u) : static_cast<uint16_t>(c >> 1);
        t.v[i] = c;
    }
    return t;
}

} // namespace crc_detail

inline constexpr crc_detail::Crc8Table crc8_table = crc_detail::makeCrc8Table();
inline constexpr crc_detail::Crc16Table crc16_table = crc_detail::makeCrc16Table();

// Spot checks against the well-known table entries.
static_assert(crc8_table.v[1] == 0x5E && crc8_table.v[255] == 0x35, "CRC8 table");
static_assert(crc16_table.v[1] == 0x1189 && crc16_table.v[255] == 0x0F78, "CRC16 table");

// CRC8 of len bytes starting from init. len 0 gives init.
uint8_t cal_crc_8(const uint8_t *buf, uint32_t len, uint8_t init);
// CRC16 of len bytes starting from init. A null buffer gives 0xFFFF; len 0 gives init.
uint16_t cal_crc_16(const uint8_t *buf, uint32_t len, uint16_t init);

// True when buf is not null, n > 2 and its last byte is the CRC8 of the bytes before it.
bool crc8_frame_ok(const uint8_t *buf, uint32_t n);
// True when buf is not null, n > 2 and its last two bytes (low first) are the CRC16 of the rest.
bool crc16_frame_ok(const uint8_t *buf, uint32_t n);
// Stores the CRC8 of the first n-1 bytes into byte n-1 (nothing when null or n <= 2).
void Append_CRC8_Check_Sum(uint8_t *buf, uint32_t n);
// Stores the CRC16 of the first n-2 bytes into bytes n-2 (low) and n-1 (nothing when null or n <= 2).
void Append_CRC16_Check_Sum(uint8_t *buf, uint32_t n);
