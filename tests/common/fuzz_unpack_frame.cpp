// Feeds arbitrary bytes to the frame extractor the way the serial channel
// loops over its buffer; every copied frame must verify and fit.
#include "crc.h"
#include "frame.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> buf(data, data + size);
    std::vector<uint8_t> dst(FRAME_MAX_SIZE);
    size_t off = 0;
    while (buf.size() - off >= 16) {
        int result = 0;
        const uint32_t n = static_cast<uint32_t>(buf.size() - off);
        const uint32_t drop = unpackLongFrame(buf.data() + off, n, dst.data(), &result);
        if (drop > n)
            abort();
        if (result == UNPACK_OK) {
            const uint32_t len = frameDataLength(dst.data()) + 16u;
            if (len > FRAME_MAX_SIZE || !crc16_frame_ok(dst.data(), len) || !crc8_frame_ok(dst.data(), 14))
                abort();
        }
        off += drop;
        if (result == UNPACK_NONE)
            break;
    }
    return 0;
}
