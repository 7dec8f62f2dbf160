/*
 * Computes table-driven CRC-8 and CRC-16 values and uses them to check or fill in the end of a
 * frame. For the checking and appending functions n includes the checksum itself, so it covers the
 * first n - 1 or n - 2 bytes.
 */
#include "crc.h"

uint8_t cal_crc_8(const uint8_t *buf, uint32_t len, uint8_t init)
{
    uint8_t crc = init;
    if (!buf)
        return crc;
    for (uint32_t i = 0; i < len; ++i)
        crc = crc8_table.v[static_cast<uint8_t>(crc ^ buf[i])];
    return crc;
}

uint16_t cal_crc_16(const uint8_t *buf, uint32_t len, uint16_t init)
{
    // A null buffer gives 0xFFFF whatever init is, while cal_crc_8 returns init.
    if (!buf)
        return 0xFFFF;
    uint16_t crc = init;
    for (uint32_t i = 0; i < len; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ crc16_table.v[(crc ^ buf[i]) & 0xFFu]);
    return crc;
}

bool crc8_frame_ok(const uint8_t *buf, uint32_t n)
{
    if (!buf || n <= 2)
        return false;
    return cal_crc_8(buf, n - 1, CRC8_INIT) == buf[n - 1];
}

bool crc16_frame_ok(const uint8_t *buf, uint32_t n)
{
    if (!buf || n <= 2)
        return false;
    const uint16_t crc = cal_crc_16(buf, n - 2, CRC16_INIT);
    return buf[n - 2] == (crc & 0xFFu) && buf[n - 1] == (crc >> 8);
}

void Append_CRC8_Check_Sum(uint8_t *buf, uint32_t n)
{
    if (!buf || n <= 2)
        return;
    buf[n - 1] = cal_crc_8(buf, n - 1, CRC8_INIT);
}

void Append_CRC16_Check_Sum(uint8_t *buf, uint32_t n)
{
    if (!buf || n <= 2)
        return;
    const uint16_t crc = cal_crc_16(buf, n - 2, CRC16_INIT);
    // Low byte first, as crc16_frame_ok expects: 0x1234 is stored as 0x34, 0x12.
    buf[n - 2] = static_cast<uint8_t>(crc & 0xFFu);
    buf[n - 1] = static_cast<uint8_t>(crc >> 8);
}
