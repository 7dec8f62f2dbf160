/*
 * Searches a byte stream for frames, checks and copies them out, and builds new ones. The receive
 * path scans for a start byte with a matching header CRC8, then trusts the length field enough to
 * check the CRC16 over the whole frame. The send path fills in a header, then both checksums. No
 * state is kept between calls, so the caller owns the buffer and drops the bytes it is told to.
 */
#include "frame.h"

#include "crc.h"
#include "le.h"

#include <cstring>

CommonHeader CommonHeader::read(const uint8_t *p)
{
    CommonHeader h;
    h.sof = p[FRAME_OFF_SOF];
    h.data_length = le_get_u16(p + FRAME_OFF_LEN);
    h.seq = le_get_u16(p + FRAME_OFF_SEQ);
    h.robot.robot_type = p[FRAME_OFF_ROBOT_TYPE];
    h.robot.robot_id = p[FRAME_OFF_ROBOT_ID];
    h.receiver_type = p[FRAME_OFF_RECV_TYPE];
    h.receiver_id = p[FRAME_OFF_RECV_ID];
    h.sender_type = p[FRAME_OFF_SEND_TYPE];
    h.sender_id = p[FRAME_OFF_SEND_ID];
    h.cmd_id = le_get_u16(p + FRAME_OFF_CMD);
    h.crc8 = p[FRAME_OFF_CRC8];
    return h;
}

void CommonHeader::write(uint8_t *p) const
{
    p[FRAME_OFF_SOF] = sof;
    le_put_u16(p + FRAME_OFF_LEN, data_length);
    le_put_u16(p + FRAME_OFF_SEQ, seq);
    p[FRAME_OFF_ROBOT_TYPE] = robot.robot_type;
    p[FRAME_OFF_ROBOT_ID] = robot.robot_id;
    p[FRAME_OFF_RECV_TYPE] = receiver_type;
    p[FRAME_OFF_RECV_ID] = receiver_id;
    p[FRAME_OFF_SEND_TYPE] = sender_type;
    p[FRAME_OFF_SEND_ID] = sender_id;
    le_put_u16(p + FRAME_OFF_CMD, cmd_id);
    p[FRAME_OFF_CRC8] = crc8;
}

int findLongFrame(const uint8_t *data, uint32_t n)
{
    if (!data || n < FRAME_OVERHEAD)
        return -1;
    // The last position tried is n - 16; the sum form avoids unsigned underflow. A start byte
    // inside other data is passed over unless the CRC8 of its first 13 bytes matches byte 13.
    for (uint32_t i = 0; i + FRAME_OVERHEAD <= n; ++i) {
        if (data[i] == FRAME_SOF && crc8_frame_ok(data + i, FRAME_HEADER_SIZE))
            return static_cast<int>(i);
    }
    return -1;
}

uint32_t unpackLongFrame(const uint8_t *data, uint32_t n, uint8_t *dst, int *result)
{
    if (n == 0)
        return 0;
    if (result)
        *result = UNPACK_NONE;
    const int found = findLongFrame(data, n);
    // Keeps the last 16 bytes, since a header may have begun there: with n = 40, positions 0 to 24
    // were tried and 24 bytes are dropped.
    if (found < 0)
        return n > FRAME_OVERHEAD ? n - FRAME_OVERHEAD : 0;
    const uint32_t pos = static_cast<uint32_t>(found);
    const uint32_t len = le_get_u16(data + pos + FRAME_OFF_LEN);
    // Skips only the header, so the search resumes right behind it instead of waiting for data
    // that could exceed dst.
    if (len > FRAME_MAX_DATA)
        return pos + FRAME_HEADER_SIZE;
    const uint32_t total = len + FRAME_OVERHEAD;
    // Nothing is dropped, not even bytes before pos; the caller must append more and call again.
    if (n - pos < total)
        return 0;
    if (crc16_frame_ok(data + pos, total)) {
        if (result)
            *result = UNPACK_OK;
        if (dst)
            std::memcpy(dst, data + pos, total);
    } else if (result) {
        *result = UNPACK_BAD_CRC;
    }
    // A frame with a bad CRC16 is consumed whole as well, so it cannot block the ones behind it.
    return pos + total;
}

size_t writeLongFrame(uint8_t *out, size_t capacity, uint16_t cmd_id, robot_property_t robot,
                      uint8_t receiver_type, uint8_t receiver_id,
                      uint8_t sender_type, uint8_t sender_id, uint16_t seq,
                      const uint8_t *data, uint16_t n)
{
    const size_t total = static_cast<size_t>(n) + FRAME_OVERHEAD;
    if (!out || capacity < total)
        return 0;
    CommonHeader h;
    h.data_length = n;
    h.seq = seq;
    h.robot = robot;
    h.receiver_type = receiver_type;
    h.receiver_id = receiver_id;
    h.sender_type = sender_type;
    h.sender_id = sender_id;
    h.cmd_id = cmd_id;
    h.write(out);
    // Replaces the zero crc8 just written. This must come before the CRC16, which covers this byte
    // too.
    Append_CRC8_Check_Sum(out, FRAME_HEADER_SIZE);
    if (data && n > 0)
        std::memcpy(out + FRAME_OFF_DATA, data, n);
    else
        std::memset(out + FRAME_OFF_DATA, 0, n);
    Append_CRC16_Check_Sum(out, static_cast<uint32_t>(total));
    return total;
}

std::vector<uint8_t> buildLongFrame(uint16_t cmd_id, robot_property_t robot,
                                    uint8_t receiver_type, uint8_t receiver_id,
                                    uint8_t sender_type, uint8_t sender_id, uint16_t seq,
                                    const uint8_t *data, uint16_t n)
{
    std::vector<uint8_t> buf(static_cast<size_t>(n) + FRAME_OVERHEAD);
    writeLongFrame(buf.data(), buf.size(), cmd_id, robot, receiver_type, receiver_id, sender_type, sender_id, seq,
                   data, n);
    return buf;
}
