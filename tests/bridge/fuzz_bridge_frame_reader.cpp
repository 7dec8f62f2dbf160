// Fuzzes the frame reader: arbitrary serial bytes, arriving in arbitrary
// pieces, must never crash it, never stall it with a full ring buffer, keep
// the buffer consistent, and hand handlers only whole frames that pass both
// checksums. No real command handler is registered, so nothing runs tools.
#include "FIFO.h"
#include "protocal.h"
#include "wifimain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

FIFO_S *gFifo = nullptr;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkingHandler(const uint8_t *frame, uint16_t total)
{
    check(total >= 16 && total <= PRO_MAX_FRAME);
    check(pro_data_length(frame) + 16 == total);
    check(crc8_frame_ok(frame, 14));
    check(crc16_frame_ok(frame, total));
}

void setUp()
{
    // The reader reports bad frames on stdout; keep the fuzzer quiet and fast.
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    close(devnull);
    gFifo = FIFO_S_Create(UART_RX_BUFFER_SIZE);
    serverfd = -1; // frames for the network go nowhere
    ModuleCmdIdFuncTableInit();
    for (uint16_t cmd : {0x0000, 0x0001, 0x0080, 0x0081, 0x0082, 0x0083, 0x1400, 0x1401, 0x1402, 0x1501, 0xFFFF})
        ProPackageHandleFuncRegister(cmd, checkingHandler);
}

void runReader()
{
    for (int guard = 0; guard < 100000; ++guard) {
        const ProStep s = PRO_read_step(gFifo, nullptr);
        check(static_cast<uint32_t>(gFifo->free) + gFifo->used == gFifo->size);
        check(gFifo->writeIndex == (gFifo->readIndex + gFifo->used) % gFifo->size);
        if (s.status == PRO_EMPTY || s.status == PRO_NO_SOF)
            return;
        if (s.status == PRO_WAIT_HEADER || s.status == PRO_WAIT_FRAME) {
            // What it waits for must fit, or a full buffer would stall it for ever.
            check(s.need <= gFifo->size);
            check(FIFO_S_CountUsed(gFifo) < static_cast<int>(s.need));
            return;
        }
    }
    check(false); // the reader must make progress
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!gFifo)
        setUp();
    FIFO_S_Flush(gFifo);
    if (size == 0)
        return 0;
    apptype = (data[0] & 0x80) ? APP_SERVER : APP_CLIENT;
    const size_t piece = 1 + (data[0] & 0x3F) * 7; // serial reads of 1 to 442 bytes
    size_t off = 1;
    while (off < size) {
        const size_t n = std::min(piece, size - off);
        size_t stored = 0;
        while (stored < n) {
            const int k = FIFO_S_Puts(gFifo, data + off + stored, static_cast<uint32_t>(n - stored));
            check(k >= 0);
            stored += static_cast<size_t>(k);
            runReader();
        }
        off += n;
    }
    return 0;
}
