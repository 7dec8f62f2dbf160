/*
 * Takes checked frames out of the receive ring buffer, runs the handlers registered for their
 * command and relays frames over serverfd, and also builds the bridge's own frames and carries out
 * its self-update. PRO_read_package repeats PRO_read_step, which copies one good frame into the
 * shared tmpbuf and passes it to dispatch. Handlers run inside that step and answer on the serial
 * line through KV_Potocol_Transmit. An update is a start frame, data frames in index order and an
 * end frame, tied together by gUpdateParam, gUpdateActive and outfile. ModuleCmdIdFuncTableInit
 * must run before handlers are registered, because it empties the table.
 */
#include "protocal.h"

#include "encrypt_aes.h"
#include "le.h"
#include "platform.h"
#include "uart.h"
#include "wifimain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

ModuleCmdEntry gModuleCmdFunctionTable[MODULE_CMD_TABLE_SIZE];
std::atomic<uint16_t> m_seq_number{0};

namespace {
// The frame being handled: header at 0, data at 14, CRC16 behind the data.
uint8_t tmpbuf[1024];
// With 1000 data bytes a frame takes 1016 of the 1024 bytes; a data limit above 1008 would stop
// the build here.
static_assert(sizeof(tmpbuf) >= PRO_MAX_FRAME, "tmpbuf holds the largest frame");
} // namespace

void ModuleCmdIdFuncTableInit()
{
    for (ModuleCmdEntry &e : gModuleCmdFunctionTable)
        e = ModuleCmdEntry{0, nullptr};
}

// Takes the first free entry, so the used entries stay packed at the front, which dispatch relies
// on to stop early. An id registered twice gets two entries. Returns -1 when the table is full.
int ProPackageHandleFuncRegister(uint16_t cmd_id, ModuleCmdHandler handler)
{
    for (ModuleCmdEntry &e : gModuleCmdFunctionTable) {
        if (e.cmd_id == 0 && e.handler == nullptr) {
            e.cmd_id = cmd_id;
            e.handler = handler;
            return 0;
        }
    }
    return -1;
}

// Computes the CRC over the next n stored bytes without consuming them. The caller must know that
// n bytes are stored, as only the buffer size limits n here.
uint8_t fifo_cal_crc_8(FIFO_S *fifo, uint32_t n)
{
    if (!fifo)
        return 0xFF;
    if (n > fifo->size)
        n = fifo->size;
    // The bytes may wrap round the end of the ring, so the sum is taken in two parts, the second
    // continuing from the first. With size 8, readIndex 6 and n 5, it covers 2 bytes at the end
    // and then 3 from the start.
    const uint32_t first = std::min(n, fifo->size - fifo->readIndex);
    const uint8_t crc = cal_crc_8(fifo->start + fifo->readIndex, first);
    return cal_crc_8(fifo->start, n - first, crc);
}

uint16_t fifo_cal_crc_16(FIFO_S *fifo, uint32_t n)
{
    if (!fifo)
        return 0xFFFF;
    if (n > fifo->size)
        n = fifo->size;
    const uint32_t first = std::min(n, fifo->size - fifo->readIndex);
    const uint16_t crc = cal_crc_16(fifo->start + fifo->readIndex, first);
    return cal_crc_16(fifo->start, n - first, crc);
}

void print_package(const uint8_t *data, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        printf("%02x,", data[i]);
    printf("\n");
}

// Turns 2*n hex characters into n bytes, high digit first: "5a" gives 0x5A. n must be even and
// positive, and text must hold all 2*n characters, since no terminator is looked for. Only
// lower-case digits are understood, so callers check the text beforehand.
int string_to_num(const char *text, uint8_t *output, int n)
{
    if (!text || n <= 0 || (n % 2) != 0)
        return -1;
    uint8_t value = 0;
    for (int i = 0; i < 2 * n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            value = static_cast<uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = static_cast<uint8_t>(c - 'a' + 10);
        // any other character keeps the previous value
        if (i % 2 == 0)
            output[i / 2] = static_cast<uint8_t>(value << 4);
        else
            output[i / 2] = static_cast<uint8_t>(output[i / 2] | value);
    }
    return 0;
}

// Swaps the two bytes, for example 0x1234 to 0x3412.
uint16_t bigtolitter(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

bool check_sock(int fd)
{
    return fd >= 0;
}

namespace {

// Returns 0 when there is no socket or no peer, otherwise sendto's result, which is -1 on failure.
// Nothing is retried.
int sendFrame(const uint8_t *frame, uint32_t len, const sockaddr_in *remote)
{
    if (!check_sock(serverfd) || !remote)
        return 0;
    const ssize_t sent = sendto(serverfd, frame, len, 0, reinterpret_cast<const sockaddr *>(remote),
                                sizeof(*remote));
    return static_cast<int>(sent);
}

void debugSendLines(int sent, const sockaddr_in *remote)
{
    if (!g_debug_status)
        return;
    char ip[INET_ADDRSTRLEN] = "0.0.0.0";
    uint16_t port = 0;
    if (remote) {
        inet_ntop(AF_INET, &remote->sin_addr, ip, sizeof ip);
        port = ntohs(remote->sin_port);
    }
    printf("uart_to_socket_thread:send %d datas \n", sent);
    printf("broacast ip address:%s, port is %d\n", ip, port);
}

// Runs the handlers for frames addressed to the radio or to all modules, and relays those only in
// the server role. Frames for other receivers are relayed in either case, without a handler being
// run. total must cover the whole frame in tmpbuf, CRC included.
void dispatch(uint32_t total, const sockaddr_in *remote)
{
    const uint8_t receiver = tmpbuf[FRAME_OFF_RECV_TYPE];
    if (receiver == MODULE_TYPE_RADIO || receiver == MODULE_TYPE_ALL) {
        const uint16_t cmd = le_get_u16(tmpbuf + FRAME_OFF_CMD);
        for (int i = 0; i < MODULE_CMD_TABLE_SIZE; ++i) {
            const ModuleCmdEntry &e = gModuleCmdFunctionTable[i];
            // Entries are filled from the front, so the first free one ends the search.
            if (e.cmd_id == 0 && e.handler == nullptr)
                break;
            // The loop goes on after a match, so each handler registered under this id is run.
            // They finish before the frame is relayed.
            if (e.cmd_id == cmd && e.handler)
                e.handler(tmpbuf, static_cast<uint16_t>(total));
        }
        if (apptype == APP_SERVER) {
            const int sent = sendFrame(tmpbuf, total, remote);
            debugSendLines(sent, remote);
        }
    } else {
        const int sent = sendFrame(tmpbuf, total, remote);
        debugSendLines(sent, remote);
    }
}

} // namespace

// Works on tmpbuf without a lock, so only one thread at a time may step. Checks run from cheap to
// costly: start byte, header CRC8, length, then the CRC16 over the whole frame. The length is not
// used until the CRC8 has vouched for the header.
ProStep PRO_read_step(FIFO_S *fifo, const sockaddr_in *remote)
{
    uint32_t used = static_cast<uint32_t>(FIFO_S_CountUsed(fifo));
    if (used == 0)
        return {PRO_EMPTY, 1};

    // Drop everything before the first start byte.
    uint32_t count = used;
    bool found = false;
    while (count > 0) {
        if (FIFO_S_PreRead(fifo, 0) == FRAME_SOF) {
            found = true;
            break;
        }
        FIFO_S_Discard(fifo, 1);
        --count;
    }
    if (!found)
        return {PRO_NO_SOF, 1};

    // Counted again because the loop above may have dropped bytes.
    used = static_cast<uint32_t>(FIFO_S_CountUsed(fifo));
    if (used < FRAME_HEADER_SIZE)
        return {PRO_WAIT_HEADER, FRAME_HEADER_SIZE};

    // The last header byte holds the CRC8 of the bytes before it.
    if (fifo_cal_crc_8(fifo, FRAME_HEADER_SIZE - 1) !=
        static_cast<uint8_t>(FIFO_S_PreRead(fifo, FRAME_HEADER_SIZE - 1))) {
        printf("header crc8 failed!\n");
        // Only the start byte goes: this 0x5A may have been ordinary data, and the real start may
        // lie in the very next bytes.
        FIFO_S_Discard(fifo, 1);
        return {PRO_BAD_CRC8, 1};
    }

    FIFO_S_PreReadS(fifo, tmpbuf, 0, FRAME_HEADER_SIZE);
    const uint32_t length = pro_data_length(tmpbuf);
    // The length field has 12 bits and can say up to 4095. Refusing more than 1000 here keeps the
    // frame within tmpbuf and avoids waiting for bytes of a frame that would not be accepted.
    if (length > PRO_MAX_DATA_LENGTH) {
        printf("packge seq:%d,data is too big!\n", le_get_u16(tmpbuf + FRAME_OFF_SEQ));
        FIFO_S_Discard(fifo, FRAME_HEADER_SIZE);
        return {PRO_TOO_BIG, 1};
    }

    // Header and CRC16 add 16 bytes, so 10 data bytes make a frame of 26. The frame stays in the
    // ring until it is complete, and the next look checks its header afresh.
    const uint32_t total = length + FRAME_OVERHEAD;
    if (used < total)
        return {PRO_WAIT_FRAME, total};

    // The CRC16 follows the data, low byte first. With 10 data bytes it sits at offsets 24 and 25
    // and covers the 24 bytes before it.
    const uint16_t stored = static_cast<uint16_t>(FIFO_S_PreRead(fifo, 14 + length) |
                                                  (FIFO_S_PreRead(fifo, 15 + length) << 8));
    if (stored != fifo_cal_crc_16(fifo, total - 2)) {
        printf("pacakge data crc16 failed!\n");
        printf("pakge seq:%d\n", le_get_u16(tmpbuf + FRAME_OFF_SEQ));
        // Only the header is dropped, so the next looks search the bytes behind it for another
        // start byte.
        FIFO_S_Discard(fifo, FRAME_HEADER_SIZE);
        return {PRO_BAD_CRC16, 1};
    }

    // The header is already in tmpbuf; this adds the data and the two CRC bytes, so that the frame
    // can be relayed unchanged.
    FIFO_S_PreReadS(fifo, tmpbuf + FRAME_HEADER_SIZE, FRAME_HEADER_SIZE, length + 2);
    // The frame leaves the ring before it is handled, so a slow handler does not hold its space.
    // From here on tmpbuf is the only copy.
    FIFO_S_Discard(fifo, total);

    dispatch(total, remote);
    if (g_debug_status)
        print_package(tmpbuf, total);
    return {PRO_FRAME, 1};
}

void PRO_read_package(FIFO_S *fifo, const sockaddr_in *remote)
{
    // Between looks the reader sleeps until the serial reader has stored the
    // bytes it lacks (one for an empty buffer, the rest of a header or of a
    // frame): only the append that completes them wakes it, so it costs
    // nothing while the line is quiet and takes a frame as soon as its last
    // byte is in.
    for (;;) {
        const ProStep step = PRO_read_step(fifo, remote);
        switch (step.status) {
        case PRO_EMPTY:
        case PRO_WAIT_HEADER:
        case PRO_WAIT_FRAME:
            FIFO_S_WaitUsed(fifo, step.need, FIFO_S_WAIT_FOREVER);
            break;
        // After a frame or a drop, more may already be stored, so the next look follows at once.
        // An emptied buffer then reports PRO_EMPTY and the loop sleeps.
        default:
            break;
        }
    }
}

int KV_Potocol_Transmit(uint16_t cmd_id, uint8_t robot_type, uint8_t robot_id, uint8_t receiver_type,
                        uint8_t receiver_id, const uint8_t *data, uint16_t length)
{
    // Refused before a number is taken, so a rejected call leaves no gap in the sequence.
    if (length > KV_MAX_TRANSMIT_DATA || (length > 0 && !data)) {
        printf("KV_Potocol_Transmit: data length %d refused\n", length);
        return -1;
    }
    uint8_t buf[KV_MAX_TRANSMIT_DATA + FRAME_OVERHEAD];
    robot_property_t robot;
    robot.robot_type = robot_type;
    robot.robot_id = robot_id;
    // The number is taken under the serial lock, so frames reach the line in
    // the order of their numbers whichever thread builds them.
    pthread_mutex_lock(&uart_mutex);
    // The counter has 16 bits and goes from 65535 back to 0.
    const uint16_t seq = m_seq_number.fetch_add(1);
    const size_t total = writeLongFrame(buf, sizeof buf, cmd_id, robot, receiver_type, receiver_id,
                                        MODULE_TYPE_RADIO, 0, seq, data, length);
    const int result = write_uart_locked(buf, static_cast<int>(total));
    pthread_mutex_unlock(&uart_mutex);
    return result;
}

// ---- self-update ------------------------------------------------------------------

UpdateParam gUpdateParam;

namespace {

int outfile = -1;          // the update file being received
bool gUpdateActive = false; // a start opened the file and no end came yet

// Answers under the same command id, with the frame's sender as the receiver. The result of the
// write is not passed on.
void replyTo(const uint8_t *frame, const uint8_t *data, uint16_t n)
{
    KV_Potocol_Transmit(le_get_u16(frame + FRAME_OFF_CMD), frame[FRAME_OFF_ROBOT_TYPE],
                        frame[FRAME_OFF_ROBOT_ID], frame[FRAME_OFF_SEND_TYPE], frame[FRAME_OFF_SEND_ID],
                        data, n);
}

// Tells all modules how the update stands: 0 to 100 is the percentage written, 0xFF means
// installed and 0xFE means not installed.
void sendProgress(const uint8_t *frame, uint8_t status)
{
    KV_Potocol_Transmit(MODULE_CMD_UPDATE_FIRMWARE_PROGRESS, frame[FRAME_OFF_ROBOT_TYPE],
                        frame[FRAME_OFF_ROBOT_ID], MODULE_TYPE_ALL, 0xFF, &status, 1);
}

// Resetting outfile to -1 makes a repeated call harmless and keeps a closed descriptor from being
// used again.
void closeUpdateFile()
{
    if (outfile >= 0)
        close(outfile);
    outfile = -1;
}

bool isLowerHex(const char *s, int n)
{
    for (int i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

uint8_t update_progress(uint32_t written, uint32_t size)
{
    // An empty image counts as done, which also keeps zero out of the division below.
    if (size == 0 || written >= size)
        return 100;
    // Rounds down, so 999 of 1000 bytes gives 99, and 100 appears only when everything is written.
    // The 64-bit product cannot overflow for any 32-bit count.
    return static_cast<uint8_t>(static_cast<uint64_t>(written) * 100u / size);
}

void update_reset()
{
    closeUpdateFile();
    gUpdateActive = false;
    gUpdateParam = UpdateParam{0, 0, 0, 0};
}

// Expects 20 data bytes: image size, encrypted flag and 12 bytes that are echoed in the reply.
// Result 0 means the file is open and chunks may follow, 4 means refused. An earlier update is
// abandoned first, even if this start is then refused.
void UpdateFirmwareStartCmdHandler(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 20))
        return;
    const uint8_t *data = frame + FRAME_OFF_DATA;
    printf("start update \n");
    closeUpdateFile();
    gUpdateActive = false;
    gUpdateParam.size = le_get_u32(data);
    gUpdateParam.encrypted = le_get_u32(data + 4);

    uint8_t result = 4;
    std::string why;
    if (gUpdateParam.size > UPDATE_MAX_SIZE) {
        printf("update refused: image of %u bytes is too large\n", gUpdateParam.size);
    } else if (gUpdateParam.encrypted && !ENCRYPT_Ready()) {
        printf("update refused: enciphered image but no update key\n");
    } else {
        const int dirFd = lr_open_update_dir(&why);
        if (dirFd >= 0) {
            // A leftover file is emptied, and a symbolic link under this name is refused rather
            // than followed.
            outfile = openat(dirFd, UPDATE_FILE_NAME, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            // The text is made before close(dirFd), which could change errno.
            if (outfile < 0)
                why = lr_update_file_path() + ": " + std::strerror(errno);
            close(dirFd);
        }
        if (outfile >= 0) {
            result = 0;
            gUpdateActive = true;
            // No chunk has come yet, so the first one accepted must have index 0.
            gUpdateParam.lastIndex = -1;
            gUpdateParam.written = 0;
        } else {
            printf("update file cannot be opened: %s\n", why.c_str());
        }
    }
    uint8_t reply[13];
    reply[0] = result;
    std::memcpy(reply + 1, data + 8, 12);
    replyTo(frame, reply, sizeof reply);
}

// Expects 272 data bytes: a 4-byte index, a 256-byte chunk and 12 bytes to echo. Chunks are taken
// strictly in order. The chunk field keeps its full length even when the image needs less of it.
void UpdateFirmwareDataCmdHander(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 272))
        return;
    const uint8_t *data = frame + FRAME_OFF_DATA;
    const uint32_t index = le_get_u32(data);

    uint8_t reply[17];
    std::memcpy(reply + 1, data, 4);
    std::memcpy(reply + 5, data + 260, 12);

    if (!gUpdateActive || outfile < 0) {
        reply[0] = 4; // no update in progress: nothing is written
        replyTo(frame, reply, sizeof reply);
        return;
    }
    // The sender repeats a chunk whose answer it missed; it is acknowledged with a single 0 byte
    // and not written twice. Comparing as 64-bit values keeps index 0xFFFFFFFF from matching the
    // initial -1.
    if (static_cast<int64_t>(index) == gUpdateParam.lastIndex) {
        const uint8_t repeated = 0;
        replyTo(frame, &repeated, 1);
        return;
    }
    // A chunk out of order is dropped without an answer, and the state stays as it was.
    if (static_cast<int64_t>(index) != static_cast<int64_t>(gUpdateParam.lastIndex) + 1)
        return;

    uint8_t chunk[UPDATE_CHUNK];
    // Copied because the frame is const and the decoding is done in place.
    std::memcpy(chunk, data + 4, UPDATE_CHUNK);
    if (gUpdateParam.encrypted)
        ENCRYPT_Decode(chunk, chunk);

    // written never exceeds size, so this cannot wrap. An image of 600 bytes is stored as 256, 256
    // and 88, and the rest of the last chunk is ignored.
    const uint32_t remaining = gUpdateParam.size - gUpdateParam.written;
    const uint32_t want = remaining < UPDATE_CHUNK ? remaining : UPDATE_CHUNK;
    uint32_t done = 0;
    while (done < want) {
        // Writing at an explicit offset puts a chunk sent again in the same place, whatever an
        // earlier attempt left behind.
        const ssize_t w = pwrite(outfile, chunk + done, want - done,
                                 static_cast<off_t>(gUpdateParam.written) + done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += static_cast<uint32_t>(w);
    }
    if (done == want) {
        // The count and the index move only when the whole chunk is stored. After a failure the
        // same index is therefore still the next one expected.
        gUpdateParam.written += want;
        gUpdateParam.lastIndex = static_cast<int32_t>(index);
        reply[0] = 0;
    } else {
        // Take back the part of the chunk that did get written, so the same
        // chunk can be sent again.
        if (ftruncate(outfile, static_cast<off_t>(gUpdateParam.written)) != 0)
            printf("update file cannot be cut back: %s\n", std::strerror(errno));
        reply[0] = 4;
    }
    replyTo(frame, reply, sizeof reply);
    sendProgress(frame, update_progress(gUpdateParam.written, gUpdateParam.size));
}

// Expects 29 data bytes: the MD5 digest is at 1 to 16 and the 12 bytes to echo at 17 to 28. The
// image is installed only if it is complete and its digest and signature are both good; result 0
// reports that, 3 any other outcome.
void UpdateFirmwareEndCmdHandler(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 29))
        return;
    const uint8_t *data = frame + FRAME_OFF_DATA;
    closeUpdateFile();
    // Read before gUpdateActive is cleared, or no update would count as complete. At least one
    // chunk must have been accepted.
    const bool complete = gUpdateActive && gUpdateParam.lastIndex >= 0 &&
                          gUpdateParam.written == gUpdateParam.size;
    gUpdateActive = false;

    uint8_t result = 3;
    uint8_t status = 0xFE;
    const std::string path = lr_update_file_path();
    if (!complete) {
        printf("update incomplete: %u of %u bytes received, nothing installed\n", gUpdateParam.written,
               gUpdateParam.size);
    } else {
        char out[200];
        // At most 64 bytes are read into the zeroed buffer, so the text is always terminated.
        std::memset(out, 0, sizeof out);
        const int got = get_popen_result({{"md5sum", path}, {"awk", "{print $1}"}}, out, 64);
        uint8_t digest[16];
        // The form is checked first because string_to_num does not report a wrong character; it
        // would reuse the digit before it.
        if (got < 32 || !isLowerHex(out, 32)) {
            printf("md5 operation faield.%d\n", 3);
        } else if (string_to_num(out, digest, 16) != 0 || std::memcmp(digest, data + 1, 16) != 0) {
            printf("\nupdate firmware md5 check failed!\n");
        } else {
            std::vector<uint8_t> image;
            std::string why;
            // The signature check and the install both use this one copy in memory, so a later
            // change to the file cannot alter what is installed.
            if (!lr_read_file(path, UPDATE_MAX_SIZE, &image, &why) || image.size() != gUpdateParam.size) {
                printf("update file cannot be read back: %s\n", why.c_str());
            } else if (!lr_verify_image_signature(image.data(), image.size(), &why)) {
                // size counts the 64 signature bytes at the end of the image. They are needed for
                // this check and are cut off for the install.
                printf("update firmware signature check failed: %s\n", why.c_str());
            } else if (lr_install_program(image.data(), image.size() - UPDATE_SIGNATURE_SIZE, &why) != 0) {
                printf("update firmware install failed: %s\n", why.c_str());
            } else {
                printf("update firmware installed.\n");
                result = 0;
                status = 0xFF;
            }
        }
    }
    uint8_t reply[13];
    reply[0] = result;
    std::memcpy(reply + 1, data + 17, 12);
    // Both answers go out before the reboot command, which ends the running bridge.
    replyTo(frame, reply, sizeof reply);
    sendProgress(frame, status);
    run_command({"reboot"});
}
