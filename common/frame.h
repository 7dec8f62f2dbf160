// The 0x5A long frame shared by the robot, field-device and serial links and
// by the radio bridge: a 14-byte header with its own CRC8, the data, and a
// CRC16 over everything before it. All fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t FRAME_SOF = 0x5A;
constexpr uint32_t FRAME_HEADER_SIZE = 14;    // CommonHeader
constexpr uint32_t FRAME_OVERHEAD = 16;       // header + CRC16
constexpr uint32_t FRAME_MAX_DATA = 2048;     // largest data_length accepted
constexpr uint32_t FRAME_MAX_SIZE = FRAME_MAX_DATA + FRAME_OVERHEAD; // 2064

constexpr uint8_t MODULE_TYPE_MAIN_CONTROL = 0x01;
constexpr uint8_t MODULE_TYPE_RADIO = 0x08;
constexpr uint8_t MODULE_TYPE_SERVER = 0x80;
constexpr uint8_t MODULE_TYPE_ALL = 0xFF;

// The two address bytes of a frame: which robot or field device it is about.
struct robot_property_t {
    uint8_t robot_type = 0;
    uint8_t robot_id = 0;
};
static_assert(sizeof(robot_property_t) == 2, "robot_property_t is two bytes");

inline bool operator==(const robot_property_t &a, const robot_property_t &b)
{
    return a.robot_type == b.robot_type && a.robot_id == b.robot_id;
}
inline bool operator!=(const robot_property_t &a, const robot_property_t &b) { return !(a == b); }

// Decoded view of bytes 0..13 of a frame.
struct CommonHeader {
    uint8_t sof = FRAME_SOF;
    uint16_t data_length = 0;
    uint16_t seq = 0;
    robot_property_t robot;
    uint8_t receiver_type = 0;
    uint8_t receiver_id = 0;
    uint8_t sender_type = 0;
    uint8_t sender_id = 0;
    uint16_t cmd_id = 0;
    uint8_t crc8 = 0;

    // Reads the header from at least 14 bytes.
    static CommonHeader read(const uint8_t *p);
    // Writes the 14 header bytes as they stand (crc8 included, not recomputed).
    void write(uint8_t *p) const;
};

// Offsets of the header fields inside a frame.
enum : uint32_t {
    FRAME_OFF_SOF = 0,
    FRAME_OFF_LEN = 1,
    FRAME_OFF_SEQ = 3,
    FRAME_OFF_ROBOT_TYPE = 5,
    FRAME_OFF_ROBOT_ID = 6,
    FRAME_OFF_RECV_TYPE = 7,
    FRAME_OFF_RECV_ID = 8,
    FRAME_OFF_SEND_TYPE = 9,
    FRAME_OFF_SEND_ID = 10,
    FRAME_OFF_CMD = 11,
    FRAME_OFF_CRC8 = 13,
    FRAME_OFF_DATA = 14,
};

// Position of the first valid header (0x5A followed by a matching header CRC8)
// with room for a whole empty frame behind it, or -1.
int findLongFrame(const uint8_t *data, uint32_t n);

enum UnpackResult : int {
    UNPACK_NONE = 0,     // nothing taken: no header, header skipped, or frame incomplete
    UNPACK_OK = 1,       // a frame with a good CRC16 was copied to dst
    UNPACK_BAD_CRC = 2,  // a whole frame was there but its CRC16 is wrong; nothing copied
};

// Takes at most one frame from the front of data. Returns how many bytes the
// caller must drop from the front; *result tells whether a frame was copied.
// dst must hold FRAME_MAX_SIZE bytes. With n == 0 the result is left untouched.
uint32_t unpackLongFrame(const uint8_t *data, uint32_t n, uint8_t *dst, int *result);

// Writes a complete frame (header CRC8 and CRC16 filled in) into out, which
// holds capacity bytes; returns its length n + 16, or 0 (nothing written) when
// it does not fit. data may be null with n > 0, in which case the data bytes
// are zero. Allocates nothing.
size_t writeLongFrame(uint8_t *out, size_t capacity, uint16_t cmd_id, robot_property_t robot,
                      uint8_t receiver_type, uint8_t receiver_id,
                      uint8_t sender_type, uint8_t sender_id, uint16_t seq,
                      const uint8_t *data, uint16_t n);

// The same frame in a buffer of its own.
std::vector<uint8_t> buildLongFrame(uint16_t cmd_id, robot_property_t robot,
                                    uint8_t receiver_type, uint8_t receiver_id,
                                    uint8_t sender_type, uint8_t sender_id, uint16_t seq,
                                    const uint8_t *data, uint16_t n);

// Convenience accessors on a frame buffer of at least 14 bytes.
inline uint16_t frameDataLength(const uint8_t *f) { return static_cast<uint16_t>(f[1] | (f[2] << 8)); }
inline uint16_t frameCmdId(const uint8_t *f) { return static_cast<uint16_t>(f[11] | (f[12] << 8)); }
inline uint16_t frameSeq(const uint8_t *f) { return static_cast<uint16_t>(f[3] | (f[4] << 8)); }
