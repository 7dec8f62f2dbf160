// Takes 0x5A frames out of a serial byte stream. Unlike a datagram, a stream
// has no boundaries, so the reader resynchronises byte by byte: junk before a
// header is dropped as soon as it is seen, a header that claims more than the
// largest frame is skipped, and a frame whose CRC16 fails is passed over by
// one byte only, so a false header found in junk cannot swallow the real
// frames behind it. At most one partial frame (under 2064 bytes) stays
// buffered between reads.
#pragma once

#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SerialFrameStream {
public:
    void append(const uint8_t *data, size_t n);
    // The next good frame (both checksums right), data_length + 16 bytes
    // long; *frame stays valid until the next call. False when the bytes
    // buffered hold no further whole frame.
    bool next(const uint8_t **frame, uint32_t *length);
    void clear();
    size_t buffered() const { return bytes.size() - head; }

private:
    void drop(size_t n) { head += n; }

    std::vector<uint8_t> bytes;
    size_t head = 0; // bytes before head are consumed
    uint8_t frameBuffer[FRAME_MAX_SIZE] = {};
};
