/*
 * Sets up a private directory for bridge tests, points the process environment at it, and supplies
 * the byte-level ends a test uses to talk to the bridge: a raw pseudo-terminal and loopback UDP
 * sockets. The first call to Sandbox::instance() does the whole setup, so it must come before
 * anything that reads those variables or starts a child. The environment is the shared state:
 * assertSafe() reads it back, and childEnv() runs that check before copying it for a child. Bytes
 * from the terminal pass through Pty::pending, from which takeFrame() cuts checked frames. A setup
 * step that fails ends in refuse(), which aborts.
 */
#include "bridge_sandbox.h"

#include "crc.h"
#include "frame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Aborts rather than throws, so no test can catch the failure and carry on with a half-built
// sandbox.
[[noreturn]] void refuse(const std::string &why)
{
    fprintf(stderr, "bridge test sandbox refuses to run: %s\n", why.c_str());
    std::abort();
}

// Returns the full path of the first executable called name on PATH, or an empty string. skipDir
// keeps the fake tools out of the search: a wrapper that found itself would exec itself for ever.
std::string findReal(const std::string &name, const std::string &skipDir)
{
    const char *path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        if (dir.empty() || dir == skipDir)
            continue;
        const std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0)
            return p;
    }
    return std::string();
}

// Made once by the Sandbox constructor and used by sign(); it stays alive until the process ends.
EVP_PKEY *gSigningKey = nullptr;

// A null s, as getenv() gives for an unset variable, counts as no match, so assertSafe() refuses a
// missing variable just like a wrong one.
bool startsWith(const char *s, const std::string &prefix)
{
    return s && std::strncmp(s, prefix.c_str(), prefix.size()) == 0;
}

} // namespace

Sandbox &Sandbox::instance()
{
    static Sandbox box;
    return box;
}

Sandbox::Sandbox()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/linkrelay-test-XXXXXX";
    // mkdtemp() writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        refuse("cannot make a sandbox directory");
    root = buf.data();
    fakeBin = root + "/fakebin";
    toolLog = root + "/tools.log";
    rcs = root + "/rcS";
    sbin = root + "/sbin";
    updateDir = root + "/update";
    keyFile = root + "/update.key";
    pubKey = root + "/update_pub.pem";
    privKeyPem = root + "/update_priv.pem";
    wifiSecrets = root + "/wifi.secrets";
    iwinfoOut = root + "/iwinfo.out";
    // Only these two directories are made here; updateDir is just a path at this point.
    mkdir(fakeBin.c_str(), 0755);
    mkdir(sbin.c_str(), 0755);

    // Tools that must never run for real: record only.
    for (const char *t : {"reboot", "killall", "macset", "airjoin", "udhcpc", "iw"}) {
        // The script logs its own base name and its arguments joined by single spaces: "airjoin
        // sta start" becomes that same line. An argument that contains a space therefore looks
        // like two in the log.
        writeFile(fakeBin + "/" + t,
                  "#!/bin/sh\nline=${0##*/}\nfor a in \"$@\"; do line=\"$line $a\"; done\n"
                  "printf '%s\\n' \"$line\" >> \"$FAKE_TOOL_LOG\"\nexit 0\n",
                  0755);
    }
    // iwinfo prints what the test put in iwinfo.out, and ends with status 1
    // when FAKE_IWINFO_FAIL is set.
    writeFile(fakeBin + "/iwinfo",
              "#!/bin/sh\nprintf '%s\\n' iwinfo >> \"$FAKE_TOOL_LOG\"\n"
              "[ -f \"$FAKE_IWINFO\" ] && " + findReal("cat", fakeBin) + " \"$FAKE_IWINFO\"\n"
              "[ -n \"$FAKE_IWINFO_FAIL\" ] && exit 1\nexit 0\n",
              0755);
    // Harmless tools: record, then run the real one (on sandbox files only).
    for (const char *t : {"sed", "cat", "grep", "awk", "md5sum", "mv", "cp"}) {
        // The real path is looked up now and written into the script in full. A bare name in the
        // exec line would resolve through the changed PATH to the wrapper again.
        const std::string real = findReal(t, fakeBin);
        if (real.empty())
            refuse(std::string("no real ") + t);
        std::string extra;
        // With FAKE_MD5SUM_SILENT set, md5sum still logs its run but then exits with status 1 and
        // prints no sum, which lets a test provoke a failed checksum tool.
        if (std::string(t) == "md5sum")
            extra = "[ -n \"$FAKE_MD5SUM_SILENT\" ] && exit 1\n";
        writeFile(fakeBin + "/" + t,
                  "#!/bin/sh\nline=${0##*/}\nfor a in \"$@\"; do line=\"$line $a\"; done\n"
                  "printf '%s\\n' \"$line\" >> \"$FAKE_TOOL_LOG\"\n" +
                      extra + "exec " + real + " \"$@\"\n",
                  0755);
    }

    // Signing key pair (Ed25519) and the update key file.
    gSigningKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!gSigningKey)
        refuse("cannot make an Ed25519 key");
    FILE *f = std::fopen(pubKey.c_str(), "w");
    if (!f || PEM_write_PUBKEY(f, gSigningKey) != 1)
        refuse("cannot write the public key");
    std::fclose(f);
    RAND_bytes(key, sizeof key);
    RAND_bytes(iv, sizeof iv);
    // Mode 0600 matters: the key file tests expect ENCRYPT_Init() to refuse the same kind of file
    // when group or others can read it.
    writeFile(keyFile, "# update key\nkey=" + hexOf(key, 32) + "\niv=" + hexOf(iv, 16) + "\n", 0600);
    writeFile(wifiSecrets, "ready=12345678\nside=abcd1234\n", 0600);
    writeFile(rcs, "#!/bin/sh\n# airjoin below\nairjoin sta start Kovrant-red secret\n", 0755);
    writeFile(toolLog, "");

    const char *oldPath = std::getenv("PATH");
    setenv("PATH", (fakeBin + ":" + (oldPath ? oldPath : "/usr/bin:/bin")).c_str(), 1);
    setenv("FAKE_TOOL_LOG", toolLog.c_str(), 1);
    setenv("FAKE_IWINFO", iwinfoOut.c_str(), 1);
    setenv("LINKRELAY_RCS", rcs.c_str(), 1);
    setenv("LINKRELAY_SBIN", sbin.c_str(), 1);
    setenv("LINKRELAY_UPDATE_DIR", updateDir.c_str(), 1);
    setenv("LINKRELAY_KEYFILE", keyFile.c_str(), 1);
    setenv("LINKRELAY_PUBKEY", pubKey.c_str(), 1);
    setenv("LINKRELAY_WIFI_SECRETS", wifiSecrets.c_str(), 1);
    setenv("LINKRELAY_IFNAME", "lr-test-none0", 1);
    // A bridge started without addresses of its test's own reaches nobody:
    // the discard port, which no test binds.
    setenv("LINKRELAY_SERVER", "127.0.0.1:9", 1);
    setenv("LINKRELAY_BROADCAST", "127.0.0.1:9", 1);
    // Nothing here creates this path. A test that wants a serial line sets the variable to a Pty's
    // slavePath instead, and assertSafe() accepts either form.
    setenv("LINKRELAY_TTY", (root + "/no-tty").c_str(), 1);
    assertSafe();
}

// Reads the environment afresh on each call, because tests change these variables with setenv()
// after the sandbox is built.
void Sandbox::assertSafe() const
{
    // The colon makes the whole first entry match, so a directory whose name merely begins with
    // the fakeBin path is refused.
    if (!startsWith(std::getenv("PATH"), fakeBin + ":"))
        refuse("PATH does not start with the fake tools");
    for (const char *v : {"LINKRELAY_RCS", "LINKRELAY_SBIN", "LINKRELAY_UPDATE_DIR", "LINKRELAY_KEYFILE",
                          "LINKRELAY_PUBKEY", "LINKRELAY_WIFI_SECRETS"}) {
        if (!startsWith(std::getenv(v), root + "/"))
            refuse(std::string(v) + " is outside the sandbox");
    }
    const char *tty = std::getenv("LINKRELAY_TTY");
    if (!startsWith(tty, "/dev/pts/") && !startsWith(tty, root + "/"))
        refuse("LINKRELAY_TTY is not a pseudo-terminal");
    for (const char *v : {"LINKRELAY_SERVER", "LINKRELAY_BROADCAST"}) {
        if (!startsWith(std::getenv(v), "127."))
            refuse(std::string(v) + " is not a loopback address");
    }
}

std::vector<std::string> Sandbox::tools() const
{
    std::vector<std::string> lines;
    std::ifstream in(toolLog);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void Sandbox::clearTools() const
{
    writeFile(toolLog, "");
}

// Builds the child's variables from this process's, with each entry of extra replacing one of the
// same name. Entries must have the form NAME=value: without an equals sign the name would be empty
// and match everything.
std::vector<std::string> Sandbox::childEnv(const std::vector<std::string> &extra) const
{
    assertSafe();
    std::vector<std::string> env;
    extern char **environ;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string &x : extra) {
        // The name keeps its equals sign, so replacing "FAKE_IWINFO=" leaves "FAKE_IWINFO_FAIL=1"
        // alone.
        const std::string name = x.substr(0, x.find('=') + 1);
        // assertSafe() has checked only this process's environment, so addresses arriving through
        // extra need their own check before they replace the checked ones.
        if ((name == "LINKRELAY_SERVER=" || name == "LINKRELAY_BROADCAST=") && x.compare(name.size(), 4, "127.") != 0)
            refuse(name + " is not a loopback address");
        // Old entries are removed first, since with two of the same name the child might read the
        // stale one.
        for (auto it = env.begin(); it != env.end();) {
            if (it->compare(0, name.size(), name) == 0)
                it = env.erase(it);
            else
                ++it;
        }
        env.push_back(x);
    }
    return env;
}

void Sandbox::writeFile(const std::string &path, const std::string &text, int mode) const
{
    // Starting from a new file lets open() apply mode, which it ignores for a file that already
    // exists.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        refuse("cannot write " + path);
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        refuse("short write to " + path);
    // open() reduces mode by the umask; this sets it exactly. Under umask 077 a file asked for as
    // 0644 would otherwise come out as 0600, and the test for a key readable by others would test
    // nothing.
    fchmod(fd, static_cast<mode_t>(mode));
    close(fd);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Sandbox::readFile(const std::string &path) const
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> Sandbox::sign(const std::vector<uint8_t> &data) const
{
    std::vector<uint8_t> sig(64);
    size_t len = sig.size();
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the data is signed in one call. len
    // goes in as the buffer's size and comes back as the signature's length.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, gSigningKey) != 1 ||
        EVP_DigestSign(ctx, sig.data(), &len, data.data(), data.size()) != 1 || len != 64)
        refuse("cannot sign");
    EVP_MD_CTX_free(ctx);
    return sig;
}

// Reads exactly 256 bytes from plain. AES-128 uses the first 16 bytes of key, although the key
// file holds 32. Each call starts again from iv, so chunks do not depend on one another or on
// their order.
std::vector<uint8_t> Sandbox::encipherChunk(const uint8_t *plain) const
{
    std::vector<uint8_t> out(256 + 16);
    int len = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    // 256 bytes are 16 whole blocks, so without padding the update call yields all the output and
    // no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &len, plain, 256);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(256);
    return out;
}

// ---- Pty ----------------------------------------------------------------------------

Pty::Pty()
{
    // Holding the slave open here too keeps the master readable when the bridge closes its end; on
    // Linux, reading a master with no open slave fails.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        refuse("openpty failed");
    termios tio;
    tcgetattr(slave, &tio);
    // Raw mode passes binary frames unchanged. Otherwise the terminal would echo them back to the
    // master, hold input until a newline and turn carriage returns into newlines.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    slavePath = ttyname(slave);
    // A started bridge opens the slave by its path; these descriptors must not also leak into it
    // and hold the line open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty()
{
    close(master);
    close(slave);
}

void Pty::writeAll(const std::vector<uint8_t> &bytes) const
{
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t w = write(master, bytes.data() + off, bytes.size() - off);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            refuse("pty write failed");
        off += static_cast<size_t>(w);
    }
}

// want is a minimum for stopping, not a maximum: with want 1 and 40 bytes waiting, all 40 may be
// returned. The deadline covers the whole call, however many pieces arrive.
std::vector<uint8_t> Pty::readBytes(size_t want, int timeoutMs) const
{
    std::vector<uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        uint8_t buf[4096];
        const ssize_t r = read(master, buf, sizeof buf);
        if (r <= 0)
            break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// Uses up pending before reading more, and compares everything it took. Extra bytes behind the
// expected ones thus make it false, and the bytes are gone whatever the result.
bool Pty::nextBytesAre(const std::vector<uint8_t> &expected, int timeoutMs)
{
    std::vector<uint8_t> got;
    got.swap(pending);
    if (got.size() < expected.size()) {
        const std::vector<uint8_t> more = readBytes(expected.size() - got.size(), timeoutMs);
        got.insert(got.end(), more.begin(), more.end());
    }
    return got == expected;
}

bool takeFrame(std::vector<uint8_t> *pending, std::vector<uint8_t> *frame)
{
    std::vector<uint8_t> &p = *pending;
    for (;;) {
        size_t i = 0;
        while (i < p.size() && p[i] != FRAME_SOF)
            ++i;
        p.erase(p.begin(), p.begin() + static_cast<long>(i));
        if (p.size() < 16)
            return false;
        // The length is 12 bits: byte 1 holds the low eight, the low half of byte 2 the rest. With
        // 0x2C and 0x01 it is 300, so the frame takes 316 bytes: 14 of header, the data, and 2 of
        // checksum.
        const size_t len = p[1] | ((p[2] & 0x0F) << 8);
        if (p.size() < len + 16)
            return false;
        // The candidate is copied before it is checked, so the caller may use frame only when the
        // result is true.
        frame->assign(p.begin(), p.begin() + static_cast<long>(len + 16));
        if (frameChecksumsOk(*frame)) {
            p.erase(p.begin(), p.begin() + static_cast<long>(len + 16));
            return true;
        }
        // Only the start byte is dropped, not the claimed length, so a good frame that begins
        // inside the bad candidate is still found.
        p.erase(p.begin());
    }
}

std::vector<std::vector<uint8_t>> Pty::readFrames(size_t count, int timeoutMs, int skipCmd)
{
    std::vector<std::vector<uint8_t>> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Take whole frames out of what has arrived, no more than asked for.
        std::vector<uint8_t> f;
        // The count is tested first. In the other order a surplus frame would be taken out of
        // pending and lost instead of waiting for the next call.
        while (frames.size() < count && takeFrame(&pending, &f)) {
            if (skipCmd < 0 || frameCmd(f) != skipCmd)
                frames.push_back(f);
        }
        if (frames.size() >= count)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        // Asking for one byte returns as soon as anything arrives, so frames are tried at once
        // instead of after the full timeout.
        const std::vector<uint8_t> more = readBytes(1, static_cast<int>(left));
        if (more.empty())
            break;
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return frames;
}

// ---- Udp ----------------------------------------------------------------------------

Udp::Udp(const char *ip, uint16_t p)
{
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        refuse(std::string("cannot bind a UDP socket on ") + ip);
    // With port 0 the kernel picks the number, so it has to be read back from the bound socket.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
}

Udp::~Udp()
{
    close(fd);
}

// The port in the result is in network byte order, unlike the port member.
sockaddr_in Udp::address() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return a;
}

void Udp::sendTo(const char *ip, uint16_t p, const std::vector<uint8_t> &bytes) const
{
    if (std::strncmp(ip, "127.", 4) != 0)
        refuse("test datagram to a non-loopback address");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p);
    inet_pton(AF_INET, ip, &a.sin_addr);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

// The buffer exceeds the largest UDP payload, so no datagram is cut short. A timeout, an error and
// an empty datagram all look the same: an empty vector.
std::vector<uint8_t> Udp::receive(int timeoutMs) const
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return {};
    std::vector<uint8_t> buf(65536);
    const ssize_t r = recv(fd, buf.data(), buf.size(), 0);
    buf.resize(r > 0 ? static_cast<size_t>(r) : 0);
    return buf;
}

// ---- frames -----------------------------------------------------------------------------

std::vector<uint8_t> makeFrame(uint16_t cmd, uint8_t robotType, uint8_t robotId, uint8_t receiverType,
                               uint8_t receiverId, const std::vector<uint8_t> &data, uint8_t senderType,
                               uint8_t senderId, uint16_t seq)
{
    robot_property_t robot;
    robot.robot_type = robotType;
    robot.robot_id = robotId;
    return buildLongFrame(cmd, robot, receiverType, receiverId, senderType, senderId, seq, data.data(),
                          static_cast<uint16_t>(data.size()));
}

// The command is little-endian: bytes 0x01, 0x14 give 0x1401. The frame must have at least 13
// bytes; takeFrame() delivers 16 or more.
uint16_t frameCmd(const std::vector<uint8_t> &f)
{
    return static_cast<uint16_t>(f[11] | (f[12] << 8));
}

// Drops the 14-byte header and 2-byte checksum, so f needs at least 16 bytes; exactly 16 gives
// empty data.
std::vector<uint8_t> frameData(const std::vector<uint8_t> &f)
{
    return std::vector<uint8_t>(f.begin() + 14, f.end() - 2);
}

// The size test comes first so that the header check never reads beyond a short vector.
bool frameChecksumsOk(const std::vector<uint8_t> &f)
{
    return f.size() >= 16 && crc8_frame_ok(f.data(), 14) && crc16_frame_ok(f.data(), static_cast<uint32_t>(f.size()));
}

std::string hexOf(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
