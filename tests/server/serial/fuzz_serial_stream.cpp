// Fuzz target of the serial frame reader: the input is cut into reads by its
// own bytes and fed in; every frame that comes out must be whole and pass
// both checksums, and after each read the reader keeps less than one
// largest frame.
#include "SerialFrameStream.h"
#include "crc.h"
#include "frame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialFrameStream stream;
    size_t pos = 0;
    while (pos < size) {
        // The first byte of each read gives its length (1-256 bytes).
        const size_t chunk = static_cast<size_t>(data[pos]) + 1;
        ++pos;
        const size_t n = chunk < size - pos ? chunk : size - pos;
        stream.append(data + pos, n);
        pos += n;
        const uint8_t *frame = nullptr;
        uint32_t length = 0;
        while (stream.next(&frame, &length)) {
            if (length < FRAME_OVERHEAD || length > FRAME_MAX_SIZE || frame[0] != FRAME_SOF ||
                frameDataLength(frame) + FRAME_OVERHEAD != length || !crc8_frame_ok(frame, FRAME_HEADER_SIZE) ||
                !crc16_frame_ok(frame, length))
                std::abort();
        }
        if (stream.buffered() >= FRAME_MAX_SIZE)
            std::abort();
    }
    return 0;
}
