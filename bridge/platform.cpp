/*
 * Reads the bridge's settings from the environment, hands argument lists straight to external
 * programs, and handles the files and secrets that updates and wireless setup need. The runners
 * get_popen_result, run_command and run_background share spawnWith, and each first collects
 * finished background children from a table guarded by a mutex. The file readers check the opened
 * descriptor rather than the path, so what was checked is what gets read. Failures come back as
 * false or -1, often with the reason in why. lr_install_program checks no signature, so
 * lr_verify_image_signature has to come before it.
 */
#include "platform.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern char **environ;

namespace {

std::string envOr(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

} // namespace

std::string lr_tty_path() { return envOr("LINKRELAY_TTY", "/dev/ttyATH0"); }
std::string lr_server_address() { return envOr("LINKRELAY_SERVER", "192.168.1.2:62101"); }
std::string lr_broadcast_address() { return envOr("LINKRELAY_BROADCAST", "192.168.1.255:60000"); }
std::string lr_ifname() { return envOr("LINKRELAY_IFNAME", "wlan0"); }
std::string lr_rcs_path() { return envOr("LINKRELAY_RCS", "/etc/init.d/rcS"); }
std::string lr_update_dir() { return envOr("LINKRELAY_UPDATE_DIR", "/tmp/linkrelay_update"); }
std::string lr_sbin_dir() { return envOr("LINKRELAY_SBIN", "/sbin"); }
std::string lr_keyfile_path() { return envOr("LINKRELAY_KEYFILE", "/etc/linkrelay/update.key"); }
std::string lr_pubkey_path() { return envOr("LINKRELAY_PUBKEY", "/etc/linkrelay/update_pub.pem"); }
std::string lr_wifi_secrets_path() { return envOr("LINKRELAY_WIFI_SECRETS", "/etc/linkrelay/wifi.secrets"); }
std::string lr_update_file_path() { return lr_update_dir() + "/" + UPDATE_FILE_NAME; }

// Accepts a dotted IPv4 address with an optional port and resolves no host names; out is written
// only on success.
bool lr_parse_address(const std::string &text, uint16_t defaultPort, sockaddr_in *out)
{
    std::string host = text;
    unsigned long port = defaultPort;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string p = text.substr(colon + 1);
        // At most five digits keeps strtoul far from overflow; 99999 passes here and fails the
        // range check below. strtoul would also accept a sign or leading blanks, which the digit
        // test refuses.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::strtoul(p.c_str(), nullptr, 10);
        if (port == 0 || port > 65535)
            return false;
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return false;
    *out = addr;
    return true;
}

// ---- command runner ----------------------------------------------------------

namespace {

std::mutex gBackgroundLock;
constexpr int MAX_BACKGROUND = 16;
// 0 marks a free slot; gBackgroundLock guards the table.
pid_t gBackground[MAX_BACKGROUND];

// Asks for each remembered pid by itself: waiting for any child could take the exit status that a
// waitFor in another thread expects. WNOHANG keeps it from blocking on children still running.
void reapBackground()
{
    std::lock_guard<std::mutex> lock(gBackgroundLock);
    for (pid_t &pid : gBackground) {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = 0;
    }
}

// The entry lets a later reapBackground collect the child, which would otherwise stay a zombie
// after it ends.
void rememberBackground(pid_t child)
{
    std::lock_guard<std::mutex> lock(gBackgroundLock);
    for (pid_t &pid : gBackground) {
        if (pid <= 0) {
            pid = child;
            return;
        }
    }
    // Table full: the oldest entries are long-running; wait for nothing, the
    // child is reaped when the process ends.
}

// Holds pointers into the strings of argv, ended by the null that posix_spawnp requires. argv must
// outlive it and stay unchanged.
struct ArgvPtrs {
    explicit ArgvPtrs(const Argv &argv)
    {
        for (const std::string &a : argv)
            ptrs.push_back(const_cast<char *>(a.c_str()));
        ptrs.push_back(nullptr);
    }
    std::vector<char *> ptrs;
};

// Spawns argv with stdin on inFd and stdout on outFd (-1 keeps the bridge's).
pid_t spawnWith(const Argv &argv, int inFd, int outFd, int errFd)
{
    if (argv.empty())
        return -1;
    // The duplicates on 0, 1 and 2 survive the exec, while the callers' descriptors, opened with
    // O_CLOEXEC, close in the child.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (inFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, inFd, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    // The tools are background work beside the relay: as batch tasks they
    // get their share of the processor, but the scheduler disfavours them
    // when a relay thread wakes for a frame.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // SCHED_BATCH accepts only priority 0.
    sched_param param{};
    posix_spawnattr_setschedpolicy(&attr, SCHED_BATCH);
    posix_spawnattr_setschedparam(&attr, &param);
    // Without this flag the policy and priority set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSCHEDULER);
    ArgvPtrs args(argv);
    pid_t pid = -1;
    // Searches PATH when argv[0] has no slash. The arguments go to the program as they are, with
    // no shell to expand them. An error comes back as the result, not in errno.
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, &attr, args.ptrs.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Gives the exit status, 0 to 255; a child killed by a signal gives -1, like a failed wait.
int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Chains the commands with pipes, reads up to n bytes of the last one's output into buf and waits
// for them all. Returns the count read, or -1 if a pipe could not be made or a command not
// started. buf gets no terminating zero, so a caller that wants a string leaves room and provides
// it.
int get_popen_result(const std::vector<Argv> &pipeline, char *buf, int n)
{
    reapBackground();
    if (pipeline.empty())
        return -1;
    int prevRead = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (prevRead < 0)
        return -1;
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(prevRead);
        return -1;
    }
    std::vector<pid_t> children;
    bool failed = false;
    for (size_t i = 0; i < pipeline.size(); ++i) {
        int next[2] = {-1, -1};
        int out = outPipe[1];
        if (i + 1 < pipeline.size()) {
            if (pipe2(next, O_CLOEXEC) != 0) {
                failed = true;
                break;
            }
            out = next[1];
        }
        const pid_t pid = spawnWith(pipeline[i], prevRead, out, -1);
        // The child has its own copy. If the parent kept a read end, a stage whose reader has quit
        // would never get the broken pipe that stops it.
        close(prevRead);
        prevRead = -1;
        if (i + 1 < pipeline.size()) {
            close(next[1]);
            prevRead = next[0];
        }
        if (pid < 0) {
            failed = true;
            break;
        }
        children.push_back(pid);
    }
    if (prevRead >= 0)
        close(prevRead);
    // Must precede the read loop: while the bridge holds a write end, read would not report end of
    // file.
    close(outPipe[1]);

    int got = 0;
    if (!failed && buf && n > 0) {
        while (got < n) {
            const ssize_t r = read(outPipe[0], buf + got, static_cast<size_t>(n - got));
            if (r > 0) {
                got += static_cast<int>(r);
            } else if (r < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    // Closed before waiting, so a command with more output than n gets a broken pipe instead of
    // blocking on a full pipe while waitFor waits for it.
    close(outPipe[0]);
    for (pid_t pid : children)
        waitFor(pid);
    return failed ? -1 : got;
}

int run_command(const Argv &argv)
{
    reapBackground();
    const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = spawnWith(argv, devnull, -1, -1);
    if (devnull >= 0)
        close(devnull);
    if (pid < 0)
        return -1;
    return waitFor(pid);
}

int run_background(const Argv &argv)
{
    reapBackground();
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Both must be open, since -1 would leave the child on the bridge's own streams.
    const pid_t pid = (in >= 0 && out >= 0) ? spawnWith(argv, in, out, out) : -1;
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    if (pid < 0)
        return -1;
    rememberBackground(pid);
    return 0;
}

// A later open could otherwise land on 0, 1 or 2 and receive what is printed.
void lr_ensure_std_fds()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int nfd = open("/dev/null", O_RDWR);
            // open takes the lowest free number. Going up from 0, that is normally fd itself,
            // which then stays open; otherwise dup2 puts it there.
            if (nfd >= 0 && nfd != fd) {
                dup2(nfd, fd);
                close(nfd);
            }
        }
    }
}

// ---- files and secrets ---------------------------------------------------------

bool lr_read_file(const std::string &path, size_t maxSize, std::vector<uint8_t> *out, std::string *why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (why)
            *why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // The size limit is checked before out is sized, and reading stops at that size even if the
    // file grows meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
        if (why)
            *why = path + ": not a regular file of acceptable size";
        close(fd);
        return false;
    }
    out->assign(static_cast<size_t>(st.st_size), 0);
    size_t got = 0;
    while (got < out->size()) {
        const ssize_t r = read(fd, out->data() + got, out->size() - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    out->resize(got);
    return true;
}

namespace {

// Reads a small private file: regular, not a symbolic link, owned by root or
// by us, no access for group or others.
bool readPrivateFile(const std::string &path, std::string *text, std::string *why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    // Mode 0600 passes; 0640 leaves 040 after the mask 077 and is refused.
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 4096;
    if (!ok) {
        *why = path + ": not a small regular file";
    } else if ((st.st_mode & 077) != 0 || (st.st_uid != 0 && st.st_uid != geteuid())) {
        *why = path + ": must be owned by root and readable by its owner only";
        ok = false;
    }
    if (ok) {
        char buf[4097];
        size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t r = read(fd, buf + got, sizeof buf - 1 - got);
            if (r > 0)
                got += static_cast<size_t>(r);
            else if (r < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        text->assign(buf, got);
        std::memset(buf, 0, sizeof buf);
    }
    close(fd);
    return ok;
}

// Finds "name=value" lines; blanks around are ignored, # starts a comment.
bool findSetting(const std::string &text, const std::string &name, std::string *value)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        const size_t hash = line.find('#');
        // The cut applies anywhere in the line, so a value cannot contain #.
        if (hash != std::string::npos)
            line.erase(hash);
        const size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos)
            continue;
        const size_t e = line.find_last_not_of(" \t\r");
        line = line.substr(b, e - b + 1);
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        const size_t ke = key.find_last_not_of(" \t");
        key.erase(ke == std::string::npos ? 0 : ke + 1);
        // Names must match exactly, letter case included, and the first matching line wins.
        if (key != name)
            continue;
        std::string v = line.substr(eq + 1);
        const size_t vb = v.find_first_not_of(" \t");
        *value = vb == std::string::npos ? std::string() : v.substr(vb);
        return true;
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Wants exactly 2 * n digits, so neither a prefix nor extra characters pass; "1f" gives 1 << 4 |
// 15 = 31. out may be partly written when it fails.
bool parseHex(const std::string &hex, uint8_t *out, size_t n)
{
    if (hex.size() != 2 * n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

} // namespace

bool lr_load_update_key(uint8_t key[32], uint8_t iv[16], std::string *why)
{
    std::string text, keyHex, ivHex, reason;
    bool ok = readPrivateFile(lr_keyfile_path(), &text, &reason);
    if (ok && (!findSetting(text, "key", &keyHex) || !parseHex(keyHex, key, 32))) {
        reason = lr_keyfile_path() + ": no line key= with 64 hexadecimal digits";
        ok = false;
    }
    if (ok && (!findSetting(text, "iv", &ivHex) || !parseHex(ivHex, iv, 16))) {
        reason = lr_keyfile_path() + ": no line iv= with 32 hexadecimal digits";
        ok = false;
    }
    std::fill(text.begin(), text.end(), '\0');
    std::fill(keyHex.begin(), keyHex.end(), '\0');
    std::fill(ivHex.begin(), ivHex.end(), '\0');
    // Both settings must be valid or neither is kept: parseHex may have filled part of key or iv,
    // so a failure zeroes both.
    if (!ok) {
        std::memset(key, 0, 32);
        std::memset(iv, 0, 16);
        if (why)
            *why = reason;
    }
    return ok;
}

bool lr_load_wifi_secret(const char *name, std::string *value, std::string *why)
{
    std::string text, reason;
    if (!readPrivateFile(lr_wifi_secrets_path(), &text, &reason)) {
        if (why)
            *why = reason;
        return false;
    }
    std::string v;
    // Exactly 8 characters: digits only for "ready", digits or lower-case letters for other names.
    // value is written only when all pass.
    bool ok = findSetting(text, name, &v) && v.size() == 8;
    std::fill(text.begin(), text.end(), '\0');
    const bool ready = std::strcmp(name, "ready") == 0;
    for (size_t i = 0; ok && i < v.size(); ++i) {
        const char c = v[i];
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        ok = digit || (!ready && lower);
    }
    if (ok)
        *value = v;
    std::fill(v.begin(), v.end(), '\0');
    return ok;
}

// Returns an open descriptor that the caller must close, or -1.
int lr_open_update_dir(std::string *why)
{
    const std::string dir = lr_update_dir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = dir + ": " + std::strerror(errno);
        return -1;
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = dir + ": not a directory (" + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st;
    // Another user's directory is refused, since its owner could replace files in it at will.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        if (why)
            *why = dir + ": not a directory of this user";
        close(fd);
        return -1;
    }
    if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
        if (why)
            *why = dir + ": cannot make it private";
        close(fd);
        return -1;
    }
    return fd;
}

// The signature is the last UPDATE_SIGNATURE_SIZE bytes of the image and covers everything before
// it. why must point to a string, here and in lr_install_program.
bool lr_verify_image_signature(const uint8_t *data, size_t len, std::string *why)
{
    if (len <= UPDATE_SIGNATURE_SIZE) {
        *why = "image too short to hold a signature";
        return false;
    }
    std::vector<uint8_t> pem;
    if (!lr_read_file(lr_pubkey_path(), 16384, &pem, why))
        return false;
    BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY *pkey = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!pkey || EVP_PKEY_id(pkey) != EVP_PKEY_ED25519) {
        *why = lr_pubkey_path() + ": not an Ed25519 public key";
        EVP_PKEY_free(pkey);
        return false;
    }
    const size_t msgLen = len - UPDATE_SIGNATURE_SIZE;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, hence the null digest, and takes the whole message in one
    // EVP_DigestVerify call. Only 1 means a match; other results are a mismatch or an error.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, data + msgLen, UPDATE_SIGNATURE_SIZE, data, msgLen) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    if (!ok)
        *why = "bad signature";
    return ok;
}

namespace {

bool writeAll(int fd, const uint8_t *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes data to dir/name as a new file with the given mode, synced.
bool writeNewFile(int dirFd, const char *name, const uint8_t *data, size_t len, mode_t mode)
{
    // O_EXCL fails on an existing name, so a leftover from an interrupted run is removed first.
    unlinkat(dirFd, name, 0);
    const int fd = openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The umask may have taken bits from mode at openat; fchmod sets them exactly. fsync puts the
    // data on disk before a rename makes the file visible under its final name.
    bool ok = writeAll(fd, data, len) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        unlinkat(dirFd, name, 0);
    return ok;
}

// Makes dir/.linkrelay_backup.new a copy of the current program (a hard link
// when the file system allows it). False when there is a program but no copy.
bool stageBackup(int dirFd, const char *current, const char *staged, bool *havePrevious)
{
    struct stat st;
    *havePrevious = fstatat(dirFd, current, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // No program yet is fine: true with havePrevious false, and there is nothing to back up. Other
    // errors fail.
    if (!*havePrevious)
        return errno == ENOENT;
    unlinkat(dirFd, staged, 0);
    if (linkat(dirFd, current, dirFd, staged, 0) == 0)
        return true;
    if (!S_ISREG(st.st_mode))
        return false;
    const int in = openat(dirFd, current, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    std::vector<uint8_t> old;
    uint8_t chunk[8192];
    ssize_t r;
    while ((r = read(in, chunk, sizeof chunk)) > 0 || (r < 0 && errno == EINTR)) {
        if (r > 0)
            old.insert(old.end(), chunk, chunk + r);
    }
    close(in);
    if (r < 0)
        return false;
    return writeNewFile(dirFd, staged, old.data(), old.size(), st.st_mode & 07777);
}

} // namespace

// Replaces the program in steps that leave a complete one under its name throughout: write the new
// file, stage the backup, rename the backup, rename the new file. A rename within a directory
// replaces the target in one step, so a stop in between leaves the old program or the new one,
// never a part.
int lr_install_program(const uint8_t *image, size_t len, std::string *why)
{
    static const char kProgram[] = "linkrelay";
    static const char kBackup[] = "linkrelay_backup";
    static const char kNew[] = ".linkrelay.new";
    static const char kBackupNew[] = ".linkrelay_backup.new";
    const std::string sbin = lr_sbin_dir();
    const int dirFd = open(sbin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *why = sbin + ": " + std::strerror(errno);
        return -1;
    }
    if (!writeNewFile(dirFd, kNew, image, len, 0755)) {
        *why = sbin + ": cannot write the new program (" + std::strerror(errno) + ")";
        close(dirFd);
        return -1;
    }
    bool havePrevious = false;
    if (!stageBackup(dirFd, kProgram, kBackupNew, &havePrevious)) {
        *why = sbin + ": cannot keep the current program as backup";
        // Up to here the program and its old backup are untouched; only the temporary names have
        // to go.
        unlinkat(dirFd, kNew, 0);
        unlinkat(dirFd, kBackupNew, 0);
        close(dirFd);
        return -1;
    }
    if (havePrevious && renameat(dirFd, kBackupNew, dirFd, kBackup) != 0) {
        *why = sbin + ": cannot rename the backup (" + std::strerror(errno) + ")";
        unlinkat(dirFd, kNew, 0);
        unlinkat(dirFd, kBackupNew, 0);
        close(dirFd);
        return -1;
    }
    // If this fails, the old program stays in place and linkrelay_backup already refers to the
    // same version.
    if (renameat(dirFd, kNew, dirFd, kProgram) != 0) {
        *why = sbin + ": cannot rename the new program (" + std::strerror(errno) + ")";
        unlinkat(dirFd, kNew, 0);
        close(dirFd);
        return -1;
    }
    // The renames are entries of the directory, so the directory itself is synced.
    fsync(dirFd);
    close(dirFd);
    return 0;
}
