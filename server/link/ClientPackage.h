// The package of the team-client link and the reader that cuts a TCP byte
// stream into packages. Plain C++ without Qt, so the reader can be fuzzed on
// its own.
//
// Package: u8 receiver_id, u8 sender_id, u16 cmd_type, u16 data_len, then
// data_len data bytes; little-endian, no start byte, no checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t CLIENT_ID_SERVER = 0x80;
constexpr uint8_t CLIENT_ID_ALL = 0xFF;
constexpr int CLIENT_COUNT = 10; // client indexes 0-9

// Commands of the client link (cmd_type of a client package). The client
// server itself interprets LOGIN, MESSAGE, READY and HEARTBEAT; the others
// are built by the match logic.
enum client_cmd_t : uint16_t {
    CLIENT_CMD_LOGIN = 0,          // client -> server; reply int32 status
    CLIENT_CMD_MESSAGE = 1,        // both; local 8-bit text
    CLIENT_CMD_ROBOT_STATUS = 2,   // server -> all; type, id, robot_status_t (52 bytes)
    CLIENT_CMD_FRAME_RELAY = 3,    // server -> all; one whole long frame
    CLIENT_CMD_GAME_STATUS = 4,    // server -> all; game_status_t
    CLIENT_CMD_GAME_EVENT = 5,     // server -> all or one; u8 event, u8 value (0)
    CLIENT_CMD_FIELD_STATUS = 6,   // server -> all; peripheral_status_t
    CLIENT_CMD_READY = 7,          // client -> server; ready when byte 2 is 8
    CLIENT_CMD_WARNING = 8,        // server -> all; u8 team, u8 level, u8 value
    CLIENT_CMD_TEAM_NAMES = 9,     // server -> all; local 8-bit text
    CLIENT_CMD_DISPLAY_FLAGS = 10, // server -> all; u32
    CLIENT_CMD_HEARTBEAT = 11,     // client -> server; no payload
    CLIENT_CMD_HP_LOSS_STATS = 14, // server -> one; 6 floats
    CLIENT_CMD_BUFF_NOTICE = 15,   // server -> all or one; buff_notice_t
};
using ClientCmd = client_cmd_t;

// Status of the login reply.
enum LoginStatus : int32_t {
    LOGIN_ACCEPTED = 0,
    LOGIN_ALREADY_ONLINE = 1,
    LOGIN_DIGEST_ERROR = 2,
};

#pragma pack(push, 1)
struct common_package_t {
    uint8_t receiver_id;
    uint8_t sender_id;
    uint16_t cmd_type;
    uint16_t data_len;

    static common_package_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
static_assert(sizeof(common_package_t) == 6, "common_package_t is 6 bytes");

// Fixed part of the login data; the client's name follows it.
struct client_login_t {
    uint32_t version;
    uint8_t robot;
    uint8_t digest[16];

    static client_login_t fromBytes(const uint8_t *p);
    void toBytes(uint8_t *p) const;
};
static_assert(sizeof(client_login_t) == 21, "client_login_t is 21 bytes");
#pragma pack(pop)

constexpr size_t CLIENT_PACKAGE_HEADER_SIZE = sizeof(common_package_t);
constexpr size_t CLIENT_LOGIN_SIZE = sizeof(client_login_t);
constexpr size_t CLIENT_READY_MIN_SIZE = 3;
constexpr uint8_t CLIENT_READY_VALUE = 8; // data byte 2 of a "team ready" package

// One whole package taken from a connection.
struct ClientPackage {
    common_package_t header{};
    std::vector<uint8_t> data;
};

// Reassembles packages from the bytes of one TCP connection: bytes are
// appended as they arrive, whole packages are taken from the front, and an
// incomplete package waits for the rest of its bytes.
class ClientPackageReader {
public:
    void append(const uint8_t *bytes, size_t n);
    // Takes the next whole package; false when none is complete yet.
    bool next(ClientPackage *out);
    // Bytes held that do not yet form a whole package.
    size_t buffered() const { return buf_.size() - start_; }

private:
    std::vector<uint8_t> buf_;
    size_t start_ = 0;
};

// A whole package (header and data) ready to send. len is cut to 65535.
std::vector<uint8_t> buildClientPackage(uint8_t receiver, uint8_t sender, uint16_t cmd,
                                        const uint8_t *data, size_t len);

// The 10-byte login reply carrying status.
std::vector<uint8_t> buildLoginReply(uint8_t receiver, int32_t status);

// Reads the login data; false when it holds fewer than 21 bytes. name gets the
// bytes behind the fixed part up to the first NUL or the end.
bool parseClientLogin(const uint8_t *data, size_t len, client_login_t *login, std::string *name);

// The bytes of data up to the first NUL or the end.
std::string textUntilNul(const uint8_t *data, size_t len);

// A client version as "a.b.c.d", from the most significant byte.
std::string clientVersionText(uint32_t version);
