// Test sandbox for the bridge: a private directory with fake module tools
// first on PATH (they record their arguments), a start script, /sbin and update
// stand-ins, key files, and a pseudo-terminal in place of the serial line.
// Every LINKRELAY_* variable points into the sandbox or at 127.0.0.1; the
// sandbox refuses to go on if that is not so.
#pragma once

#include <netinet/in.h>
#include <cstdint>
#include <string>
#include <vector>

struct Sandbox {
    std::string root;      // the sandbox directory
    std::string fakeBin;   // fake tools, first on PATH
    std::string toolLog;   // one line per tool run: name and arguments
    std::string rcs, sbin, updateDir, keyFile, pubKey, privKeyPem, wifiSecrets, iwinfoOut;
    uint8_t key[32];
    uint8_t iv[16];

    // Creates it under $TMPDIR (or /tmp) and exports the variables into this
    // process's environment.
    static Sandbox &instance();

    // Lines the fake tools recorded since the last clearTools().
    std::vector<std::string> tools() const;
    void clearTools() const;
    // Aborts the test program unless PATH starts with the fake tools and every
    // override points into the sandbox or at loopback.
    void assertSafe() const;
    // The environment for a child linkrelay (this process's, which holds the overrides).
    std::vector<std::string> childEnv(const std::vector<std::string> &extra) const;

    void writeFile(const std::string &path, const std::string &text, int mode = 0644) const;
    std::string readFile(const std::string &path) const;
    // Signs data with the sandbox's Ed25519 private key (64-byte signature).
    std::vector<uint8_t> sign(const std::vector<uint8_t> &data) const;
    // Enciphers whole 256-byte chunks with the sandbox key (AES-128-CBC, no padding).
    std::vector<uint8_t> encipherChunk(const uint8_t *plain) const;

private:
    Sandbox();
};

// A pseudo-terminal pair; the slave stands in for the module's serial device.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slavePath;
    Pty();
    ~Pty();
    void writeAll(const std::vector<uint8_t> &bytes) const;
    // Reads whole frames from the master until count frames (other than those
    // with cmd skipCmd) arrived or timeoutMs passed.
    std::vector<std::vector<uint8_t>> readFrames(size_t count, int timeoutMs, int skipCmd = -1);
    // Raw bytes that arrive within timeoutMs (stops early once want bytes came).
    std::vector<uint8_t> readBytes(size_t want, int timeoutMs) const;
    // True when the next bytes on the line, within timeoutMs, are exactly
    // expected: written behind what a test expects nothing of, a marker that
    // arrives first shows that nothing came before it.
    bool nextBytesAre(const std::vector<uint8_t> &expected, int timeoutMs);
    std::vector<uint8_t> pending; // bytes read but not yet part of a whole frame
};

// A UDP socket bound to 127.0.0.1 (port 0 picks one).
struct Udp {
    int fd = -1;
    uint16_t port = 0;
    explicit Udp(const char *ip = "127.0.0.1", uint16_t port = 0);
    ~Udp();
    sockaddr_in address() const;
    void sendTo(const char *ip, uint16_t port, const std::vector<uint8_t> &bytes) const;
    // One datagram within timeoutMs, or an empty vector.
    std::vector<uint8_t> receive(int timeoutMs) const;
};

// A whole frame as the controller or the server would send it.
std::vector<uint8_t> makeFrame(uint16_t cmd, uint8_t robotType, uint8_t robotId, uint8_t receiverType,
                               uint8_t receiverId, const std::vector<uint8_t> &data, uint8_t senderType = 1,
                               uint8_t senderId = 0, uint16_t seq = 0);
uint16_t frameCmd(const std::vector<uint8_t> &f);
std::vector<uint8_t> frameData(const std::vector<uint8_t> &f);
bool frameChecksumsOk(const std::vector<uint8_t> &f);
// Takes the first whole frame with good checksums out of a byte stream,
// dropping what comes before it (and a 0x5A whose frame is bad); false while
// no whole frame is there yet.
bool takeFrame(std::vector<uint8_t> *pending, std::vector<uint8_t> *frame);
std::string hexOf(const uint8_t *p, size_t n);
