// The bridge's protocol layer: the frame reader that takes checked 0x5A frames
// out of the receive ring buffer, the frame builder for the bridge's own
// frames, the module command table and the self-update commands.
#pragma once

#include "FIFO.h"
#include "crc.h"
#include "frame.h"

#include <netinet/in.h>
#include <atomic>
#include <cstdint>

// The bridge's forms of the frame checksums always start from 0x77 / 0x1862.
inline uint8_t cal_crc_8(const uint8_t *data, uint32_t n)
{
    return cal_crc_8(data, n, CRC8_INIT);
}
inline uint16_t cal_crc_16(const uint8_t *data, uint32_t n)
{
    return cal_crc_16(data, n, CRC16_INIT);
}

constexpr uint32_t PRO_MAX_DATA_LENGTH = 1000;              // longest data accepted
constexpr uint32_t PRO_MAX_FRAME = PRO_MAX_DATA_LENGTH + 16; // 1016
constexpr uint32_t KV_MAX_TRANSMIT_DATA = 112;               // longest data the builder sends

// Module command ids.
enum : uint16_t {
    MODULE_CMD_QUERY_VERSION = 0x0080,
    MODULE_CMD_UPDATE_FIRMWARE_START = 0x0081,
    MODULE_CMD_UPDATE_FIRMWARE_DATA = 0x0082,
    MODULE_CMD_UPDATE_FIRMWARE_END = 0x0083,
    MODULE_CMD_SET_WIFI_MODE = 0x1400,
    MODULE_CMD_SET_MAC_ADDR = 0x1401,
    MODULE_CMD_WIFI_AP_CONNECT = 0x1402,
    MODULE_CMD_HEARTBEAT = 0x1500,
    MODULE_CMD_SET_HEARTBEAT_FREQ = 0x1501,
    MODULE_CMD_UPDATE_FIRMWARE_PROGRESS = 0x1502,
};

// A handler gets the whole frame (header at 0, data at 14) and its total length.
typedef void (*ModuleCmdHandler)(const uint8_t *frame, uint16_t total);

struct ModuleCmdEntry {
    uint16_t cmd_id;
    ModuleCmdHandler handler;
};
constexpr int MODULE_CMD_TABLE_SIZE = 50;
extern ModuleCmdEntry gModuleCmdFunctionTable[MODULE_CMD_TABLE_SIZE];

extern std::atomic<uint16_t> m_seq_number;

void ModuleCmdIdFuncTableInit();
int ProPackageHandleFuncRegister(uint16_t cmd_id, ModuleCmdHandler handler);

// Outcome of one look at the ring buffer by the frame reader.
enum ProStatus {
    PRO_EMPTY,        // nothing stored
    PRO_NO_SOF,       // every stored byte was dropped, no 0x5A among them
    PRO_WAIT_HEADER,  // a 0x5A is first but the header is incomplete
    PRO_BAD_CRC8,     // header CRC8 wrong: one byte dropped
    PRO_TOO_BIG,      // data length above 1000: 14 bytes dropped
    PRO_WAIT_FRAME,   // header good, rest of the frame not there yet
    PRO_BAD_CRC16,    // frame CRC16 wrong: 14 bytes dropped
    PRO_FRAME,        // a good frame was taken out and handled
};
struct ProStep {
    ProStatus status;
    uint32_t need; // bytes that must be stored before the next look can progress
};

// One step of the frame reader: looks at the stored bytes and acts on at most
// one frame (drops bytes, or takes out, dispatches and relays one frame). Never
// waits. The frame goes to remote over serverfd per the role rules.
ProStep PRO_read_step(FIFO_S *fifo, const sockaddr_in *remote);
// The frame reader: steps for ever, waiting for bytes in between.
void PRO_read_package(FIFO_S *fifo, const sockaddr_in *remote);

// Builds one frame signed (8, 0) with the shared frame writer and writes it
// whole to the serial line; its sequence number is taken under the serial
// lock, so the numbers on the line rise by one whichever thread sends.
// Returns the write's result; -1 for data longer than 112 bytes.
int KV_Potocol_Transmit(uint16_t cmd_id, uint8_t robot_type, uint8_t robot_id, uint8_t receiver_type,
                        uint8_t receiver_id, const uint8_t *data, uint16_t length);

uint8_t fifo_cal_crc_8(FIFO_S *fifo, uint32_t n);
uint16_t fifo_cal_crc_16(FIFO_S *fifo, uint32_t n);
void print_package(const uint8_t *data, uint32_t n);
int string_to_num(const char *text, uint8_t *output, int n);
uint16_t bigtolitter(uint16_t v);
bool check_sock(int fd);

// Data length of a frame (12 bits) and a check that a handler's frame holds
// at least need data bytes.
inline uint32_t pro_data_length(const uint8_t *frame)
{
    return static_cast<uint32_t>(frame[1]) + (static_cast<uint32_t>(frame[2] & 0x0F) << 8);
}
inline bool pro_has_data(const uint8_t *frame, uint16_t total, uint32_t need)
{
    return total >= 16 && pro_data_length(frame) + 16 == total && pro_data_length(frame) >= need;
}

// ---- self-update --------------------------------------------------------------
struct UpdateParam {
    uint32_t size;
    uint32_t encrypted;
    int32_t lastIndex;
    uint32_t written;
};
extern UpdateParam gUpdateParam;
constexpr uint32_t UPDATE_CHUNK = 256;
constexpr uint32_t UPDATE_MAX_SIZE = 16u * 1024 * 1024; // larger images are refused

void UpdateFirmwareStartCmdHandler(const uint8_t *frame, uint16_t total);
void UpdateFirmwareDataCmdHander(const uint8_t *frame, uint16_t total);
void UpdateFirmwareEndCmdHandler(const uint8_t *frame, uint16_t total);
// Forgets any update in progress (closes the update file); for start-up and tests.
void update_reset();
// The progress byte for written of size bytes: 0-100, never dividing by zero.
uint8_t update_progress(uint32_t written, uint32_t size);
