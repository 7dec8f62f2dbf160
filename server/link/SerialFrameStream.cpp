#include "SerialFrameStream.h"

void SerialFrameStream::append(const uint8_t *data, size_t n)
{
    if (head > 0) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    if (data && n > 0)
        bytes.insert(bytes.end(), data, data + n);
}

bool SerialFrameStream::next(const uint8_t **frame, uint32_t *length)
{
    while (buffered() >= FRAME_OVERHEAD) {
        const uint8_t *data = bytes.data() + head;
        const uint32_t n = static_cast<uint32_t>(buffered());
        const int found = findLongFrame(data, n);
        if (found < 0) {
            // The last 15 bytes may still start a header; so may the 16th
            // from the end once more bytes arrive behind it.
            drop(n - FRAME_OVERHEAD);
            return false;
        }
        // No position before a header can start one: every such position
        // had its whole header present and failed the CRC8.
        drop(static_cast<size_t>(found));
        int result = UNPACK_NONE;
        const uint32_t used = unpackLongFrame(bytes.data() + head, n - static_cast<uint32_t>(found), frameBuffer,
                                              &result);
        if (result == UNPACK_OK) {
            drop(used);
            *frame = frameBuffer;
            *length = used;
            return true;
        }
        if (result == UNPACK_BAD_CRC) {
            drop(1); // resynchronise at the next start byte
            continue;
        }
        if (used == 0)
            return false; // the frame is still arriving
        drop(used);       // a header that claims too much
    }
    return false;
}

void SerialFrameStream::clear()
{
    bytes.clear();
    head = 0;
}
