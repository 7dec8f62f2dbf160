// Feeds arbitrary byte runs, as robot-link frames, to the link statistics'
// frame reading and counting: never reads past the buffer, and the figures
// follow the frame's header.
#include "ClientDataItem.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const ClientDataItem item = ClientDataItem::fromFrame(data, int(size));
    if (size < FRAME_HEADER_SIZE) {
        if (item.id != 0 || item.bytes != 0 || item.hasStatus)
            abort();
        return 0;
    }
    if (item.bytes != int(frameDataLength(data)) + 16 || item.sequence != frameSeq(data))
        abort();
    if (item.hasStatus && (frameCmdId(data) != 1 || frameDataLength(data) < 11 || size < FRAME_HEADER_SIZE + 11))
        abort();
    if (item.id < 0 || item.id > 255 + 50)
        abort();

    // count the frame twice on a channel record, as the window does
    ClientDataItem channel = item;
    channel.init(item.id, item.sequence, item.bytes, item.rssi, item.power, 1000);
    channel.update(item.id, (item.sequence * 7) & 0xFFFF, item.bytes, item.rssi, item.power, 1000 + int64_t(size));
    if (channel.packages != 2 || channel.lostPackages < 0 || channel.delay != int(size))
        abort();
    return 0;
}
