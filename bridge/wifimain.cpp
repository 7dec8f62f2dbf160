/*
 * Relays data between the serial line and UDP, and carries out module commands on the way.
 * linkrelay_main opens the line and two sockets, then starts threads: one fills gUartRxBuf from
 * the line, one works through that buffer, one writes received datagrams to the line, and in the
 * client role one sends heartbeats. Command handlers sit in a table filled by
 * register_module_handlers and answer through KV_Potocol_Transmit. The role, server address and
 * descriptors are shared without a lock, so they must be set before the threads start. Ahead of
 * all this, change_rcs_setup may edit the start script and reboot.
 */
#include "wifimain.h"

#include "encrypt_aes.h"
#include "iwinfo.h"
#include "le.h"
#include "platform.h"
#include "protocal.h"
#include "uart.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

int apptype = APP_CLIENT;
uint8_t g_debug_status = 0;
int serverfd = -1;
int clientfd = -1;
// Filled once at start-up. QueryVersionCmdHandler sends its address bytes, which are zero when the
// interface could not be asked.
struct ifreq ifr_mac;
FIFO_S *gUartRxBuf = nullptr;
// Atomic because SetHeartBeatFreqCmdHandler stores it while the heartbeat thread reads it.
std::atomic<int64_t> gHeartBeartTime{HEARTBEAT_DEFAULT_US};
sockaddr_in gServerAddr;
FIFO_S *(*gCreateRxBuffer)(uint32_t size) = FIFO_S_Create;

namespace {

// The shell takes the part from '#' on as a comment, so the program gets only "sta", while
// change_rcs_setup can still find the marker in the text.
constexpr const char *kStartLine = "linkrelay sta & #firstChangeflag";
constexpr const char *kMarker = "firstChangeflag";
constexpr size_t kRcsMaxSize = 1024 * 1024;

// On failure *text keeps its old content and *why is left as lr_read_file set it.
bool readText(const std::string &path, std::string *text, std::string *why)
{
    std::vector<uint8_t> raw;
    if (!lr_read_file(path, kRcsMaxSize, &raw, why))
        return false;
    text->assign(raw.begin(), raw.end());
    return true;
}

// Writes text to path through a new file in the same directory and a rename,
// keeping the file's mode.
bool replaceText(const std::string &path, const std::string &text, mode_t mode)
{
    // The new file lies beside the old one because rename cannot cross file systems. The swap is a
    // single step, so a reader sees either the old script or the new one, never half of it.
    const std::string tmp = path + ".linkrelay-new";
    // A file left by an interrupted run would make O_EXCL fail.
    unlink(tmp.c_str());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
    if (fd < 0)
        return false;
    size_t off = 0;
    bool ok = true;
    while (off < text.size()) {
        const ssize_t w = write(fd, text.data() + off, text.size() - off);
        if (w < 0 && errno == EINTR)
            continue;
        // A short write is no error: off moves on by what was taken and the loop writes the rest.
        if (w <= 0) {
            ok = false;
            break;
        }
        off += static_cast<size_t>(w);
    }
    // The mode given to open is cut by the umask, so it is set again here. The data is synced
    // before the rename, because a reboot soon follows and must not find an empty script under the
    // real name.
    ok = ok && fchmod(fd, mode & 07777) == 0 && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is closed even when an earlier
    // step failed.
    ok = (close(fd) == 0) && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

// True when the line is not a comment and its first word starts with airjoin.
bool startsAirjoin(const std::string &line)
{
    const size_t b = line.find_first_not_of(" \t");
    // "  airjoin sta start" matches, "#airjoin" does not. A program named with its path, such as
    // "/sbin/airjoin", does not match either.
    return b != std::string::npos && line.compare(b, 7, "airjoin") == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The characters that end a shell word here; quotes are not among them, so a quoted name stays one
// word with its quotes.
bool endsWord(char c)
{
    return isBlank(c) || c == ';' || c == '&' || c == '|' || c == '(' || c == ')';
}

size_t skipBlanks(const std::string &line, size_t pos)
{
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    return pos;
}

// True when the command at pos is "linkrelay sta &", the program named by
// any path or none ("/sbin/linkrelay sta &").
bool startsBridgeInClientRole(const std::string &line, size_t pos)
{
    size_t end = pos;
    while (end < line.size() && !endsWord(line[end]))
        ++end;
    const std::string program = line.substr(pos, end - pos);
    static const std::string kName = "linkrelay";
    // A longer name must end in "/linkrelay". For "/sbin/linkrelay" the comparison starts at 15 -
    // 9 - 1 = 5, the last slash; "mylinkrelay" fails because a letter stands where the slash
    // should be.
    const bool named = program == kName ||
                       (program.size() > kName.size() &&
                        program.compare(program.size() - kName.size() - 1, std::string::npos, "/" + kName) == 0);
    if (!named)
        return false;
    pos = skipBlanks(line, end);
    // pos == end means that no blank follows the program name, as in "linkrelay;sta".
    if (pos == end || line.compare(pos, 3, "sta") != 0)
        return false;
    // A blank is needed after the role too, so "linkrelay station &" is not taken for a start:
    // skipBlanks does not move and pos stays equal to end.
    end = pos + 3;
    pos = skipBlanks(line, end);
    // Started in the background: a single '&' (not "&&") after a blank.
    return pos != end && pos < line.size() && line[pos] == '&' && (pos + 1 == line.size() || line[pos + 1] != '&');
}

// True for a line that starts the bridge in the client role anywhere before
// its comment: such a line is an earlier start and goes whole.
bool isOldStartLine(const std::string &line)
{
    // Tries each word start, not just the first word, so a start behind another command is found
    // too, as in "sleep 1; linkrelay sta &".
    for (size_t pos = 0; pos < line.size(); ++pos) {
        if (pos > 0 && !endsWord(line[pos - 1]))
            continue; // not the start of a word
        // Reached only at a word start, as in the shell: the '#' inside "a#b" opens no comment.
        if (line[pos] == '#')
            return false; // the rest is a comment
        if (startsBridgeInClientRole(line, pos))
            return true;
    }
    return false;
}

// The text without its earlier start lines.
std::string withoutOldStartLines(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // next lies behind the newline, so a dropped line takes its newline along and leaves no
        // empty line. A last line without a newline ends at the text's end.
        const size_t next = eol == std::string::npos ? text.size() : eol + 1;
        if (eol == std::string::npos)
            eol = text.size();
        if (!isOldStartLine(text.substr(pos, eol - pos)))
            out.append(text, pos, next - pos);
        pos = next;
    }
    return out;
}

bool hasMarkerLine(const std::string &text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        // The whole line must be equal: leading blanks or a changed tail do not count, which makes
        // this stricter than the search for kMarker in change_rcs_setup.
        if (text.compare(pos, eol - pos, kStartLine) == 0)
            return true;
        // After a last line without a newline this is one past the size, which ends the loop.
        pos = eol + 1;
    }
    return false;
}

} // namespace

void help()
{
    printf("you can choose the linkrelay to server or client.\n"
           "             linkrelay sta\n"
           "             linkrelay ap\n"
           "             linkrelay ap debug\n");
}

int change_rcs_setup()
{
    const std::string path = lr_rcs_path();
    std::string text, why;
    if (!readText(path, &text, &why)) {
        printf("read %s failed: %s\n", path.c_str(), why.c_str());
        return -1;
    }
    // The marker anywhere in the script means the edit was made before. This stops the edit and
    // its reboot from repeating at each start.
    if (text.find(kMarker) != std::string::npos)
        return 0;
    printf("change %s\n", path.c_str());

    // Remove every earlier start of the bridge, whole lines with their path ...
    text = withoutOldStartLines(text);
    // ... and start it once, ahead of the Wi-Fi set-up.
    size_t pos = 0;
    bool inserted = false;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        // Inserting shifts the rest of the text, so the eol found above no longer holds; the loop
        // ends here, and only the first airjoin line gets a start ahead of it.
        if (startsAirjoin(text.substr(pos, eol - pos))) {
            text.insert(pos, std::string(kStartLine) + "\n");
            inserted = true;
            break;
        }
        pos = eol + 1;
    }
    struct stat st;
    // st_mode also carries the file type bits; replaceText masks them off with 07777. The fallback
    // keeps the script executable.
    const mode_t mode = stat(path.c_str(), &st) == 0 ? st.st_mode : 0755;
    // Nothing has reached the disk yet: the old start lines were removed from the copy in memory
    // only, so the script stays as it was.
    if (!inserted) {
        printf("change %s failed: no airjoin line\n", path.c_str());
        return -1;
    }
    if (!replaceText(path, text, mode)) {
        printf("change %s failed: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    printf("inserted \"%s\" before the first airjoin line of %s\n", kStartLine, path.c_str());

    // A second look: reboot only when the start line really is there.
    std::string check;
    if (!readText(path, &check, &why) || !hasMarkerLine(check)) {
        printf("change %s failed: start line not found after the edit\n", path.c_str());
        return -1;
    }
    run_command({"reboot"});
    return 0;
}

// ---- module commands ------------------------------------------------------------

namespace {

// Answers under the request's own command id, with the request's sender type and id as the
// destination. The robot fields are left to the caller: some handlers send 0xFF for both, others
// go through replyOwnRobot.
void reply(const uint8_t *frame, uint8_t robotType, uint8_t robotId, const uint8_t *data, uint16_t n)
{
    KV_Potocol_Transmit(le_get_u16(frame + FRAME_OFF_CMD), robotType, robotId, frame[FRAME_OFF_SEND_TYPE],
                        frame[FRAME_OFF_SEND_ID], data, n);
}

void replyOwnRobot(const uint8_t *frame, const uint8_t *data, uint16_t n)
{
    reply(frame, frame[FRAME_OFF_ROBOT_TYPE], frame[FRAME_OFF_ROBOT_ID], data, n);
}

// Holds the last quality that could be read, 0 until there is one, so a beat without a reading
// repeats the older value.
std::atomic<uint8_t> gLinkQuality{0};

// Sleeps for periods of a second and more too (usleep need not take them).
void sleepMicroseconds(int64_t us)
{
    timespec ts;
    // tv_nsec must stay below one second, hence the split: 1500000 becomes 1 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    // When a signal interrupts the sleep, nanosleep leaves the remaining time in ts, so the next
    // round sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

void QueryVersionCmdHandler(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 0))
        return;
    // Eight fixed bytes, then the hardware address in bytes 8 to 13; bytes 14 to 23 stay zero from
    // the initialiser.
    uint8_t data[24] = {0x0A, 0x01, 0x00, 0x01, 0x0A, 0x01, 0x00, 0x01};
    std::memcpy(data + 8, ifr_mac.ifr_hwaddr.sa_data, 6);
    replyOwnRobot(frame, data, sizeof data);
}

void SetWifiModeCmdHandler(const uint8_t *frame, uint16_t total)
{
    // Starts as failure and turns to 0 only when both data bytes hold a known value; the outcome
    // of the sed runs plays no part in it.
    uint8_t result = 1;
    if (!pro_has_data(frame, total, 2)) {
        printf("set wifi mode failed!\n");
        reply(frame, 0xFF, 0xFF, &result, 1);
        return;
    }
    const uint8_t *data = frame + FRAME_OFF_DATA;
    const std::string rcs = lr_rcs_path();
    bool roleDone = false;
    bool netDone = false;
    // Each role swaps " sta " and " ap " throughout the script and comments one DHCP program out
    // and the other in. The marker of change_rcs_setup is not touched, so "linkrelay ap &
    // #firstChangeflag" still counts as edited and the next start does not put "sta" back.
    if (data[0] == 1) {
        run_command({"sed", "-i", "-e", "s# sta # ap #g", "-i", "-e", "s#udhcpc#\\#udhcpc#g", "-i", "-e",
                     "s#.*\\#\\/usr\\/sbin\\/udhcpd#\\/usr\\/sbin\\/udhcpd#g", rcs});
        roleDone = true;
    } else if (data[0] == 0) {
        // Asking for the access point role twice puts two '#' before udhcpc. The greedy ".*" here
        // removes everything up to the last one, so a single switch back is enough.
        run_command({"sed", "-i", "-e", "s# ap # sta #g", "-i", "-e", "s#.*\\#udhcpc#udhcpc#g", "-i", "-e",
                     "s#\\/usr\\/sbin\\/udhcpd#\\#\\/usr\\/sbin\\/udhcpd#g", rcs});
        roleDone = true;
    }
    if (roleDone) {
        // The second byte picks the network name, 1 for red and 2 for blue, and is looked at only
        // after a valid role.
        if (data[1] == 2) {
            run_command({"sed", "-i", "s#Kovrant-red#Kovrant-blue#g", rcs});
            netDone = true;
        } else if (data[1] == 1) {
            run_command({"sed", "-i", "s#Kovrant-blue#Kovrant-red#g", rcs});
            netDone = true;
        }
    }
    if (roleDone && netDone) {
        printf("set wifi mode successed!\n");
        result = 0;
    } else {
        printf("set wifi mode failed!\n");
    }
    // The answer has to go out before the reboot, which ends this process.
    reply(frame, 0xFF, 0xFF, &result, 1);
    run_command({"reboot", "-f"});
}

void SetMacAddrCmdHandler(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 6)) {
        printf("set mac address refused: 6 data bytes needed\n");
        return;
    }
    const uint8_t *mac = frame + FRAME_OFF_DATA;
    // The lowest bit of the first byte marks a group address: 01:... is refused, 02:... is
    // accepted.
    const bool multicast = (mac[0] & 0x01) != 0;
    const bool zero = (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) == 0;
    // A refusal sends no answer and does not reboot, so the sender sees only silence.
    if (multicast || zero) {
        printf("set mac address refused: not a unicast address\n");
        return;
    }
    // Six pairs of hex digits, five colons and the closing zero: 12 + 5 + 1 = 18.
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    run_command({"macset", text});
    const uint8_t result = 0;
    reply(frame, 0xFF, 0xFF, &result, 1);
    run_command({"reboot", "-f"});
}

namespace {

// Stops the running Wi-Fi client and joins network with the pass phrase
// stored under secretName; false (nothing run) when the phrase is missing,
// malformed or its file is not private. The phrase is never printed.
bool joinNetwork(const char *network, const char *secretName)
{
    std::string phrase, why;
    // The phrase is loaded before the running client is stopped, so a bad secret file leaves the
    // present connection up.
    if (!lr_load_wifi_secret(secretName, &phrase, &why)) {
        printf("wifi pass phrase \"%s\" missing or malformed\n", secretName);
        if (!why.empty())
            printf("%s\n", why.c_str());
        return false;
    }
    run_command({"killall", "wpa_supplicant"});
    run_command({"airjoin", "sta", "start", network, phrase});
    std::fill(phrase.begin(), phrase.end(), '\0');
    // True means that both commands were issued, not that the network was joined; their outcome is
    // not looked at.
    return true;
}

} // namespace

void WifiApConnectCmdHandler(const uint8_t *frame, uint16_t total)
{
    uint8_t result = 0;
    if (!pro_has_data(frame, total, 1)) {
        result = 1;
        replyOwnRobot(frame, &result, 1);
        return;
    }
    const uint8_t target = frame[FRAME_OFF_DATA];
    const uint8_t robotType = frame[FRAME_OFF_ROBOT_TYPE];
    const uint8_t robotId = frame[FRAME_OFF_ROBOT_ID];
    if (target == 0) {
        result = joinNetwork("Kovrant-ready", "ready") ? 0 : 1;
    } else if (target == 1) {
        const char *network = nullptr;
        // Types 1 and 2 are red for ids 0 to 5 and blue from 6 on; type 0x80 is red for id 1 only.
        // So type 2 with id 7 joins KV-blue. With another type network stays null, nothing is run
        // and the answer is 1.
        if (robotType == 1 || robotType == 2)
            network = robotId < 6 ? "KV-red" : "KV-blue";
        else if (robotType == 0x80)
            network = robotId == 1 ? "KV-red" : "KV-blue";
        if (!network || !joinNetwork(network, "side")) {
            result = 1;
        } else {
            run_background({"udhcpc", "-i", "br-lan", "-b", "-A", "1"});
            // The serial thread went on storing bytes while the join ran; they are dropped here
            // instead of being relayed late on the new network.
            if (gUartRxBuf)
                FIFO_S_Flush(gUartRxBuf);
        }
    } else if (target == 2) {
        result = joinNetwork("KV-other", "side") ? 0 : 1;
    } else {
        // An unknown target still stops the running client, and the answer is 1.
        run_command({"killall", "wpa_supplicant"});
        result = 1;
    }
    printf("set wifi ap connection!\n");
    replyOwnRobot(frame, &result, 1);
}

void SetHeartBeatFreqCmdHandler(const uint8_t *frame, uint16_t total)
{
    if (!pro_has_data(frame, total, 2))
        return;
    // The request is in milliseconds and the stored value in microseconds: 5 is raised to 10 and
    // stored as 10000, while the largest request, 65535, gives about 65.5 s. A sleep already begun
    // runs out first, so the new period counts from the next beat.
    int64_t period = le_get_u16(frame + FRAME_OFF_DATA);
    if (period < HEARTBEAT_MIN_MS)
        period = HEARTBEAT_MIN_MS;
    gHeartBeartTime.store(period * 1000);
}

uint8_t heartbeat_link_quality()
{
    return gLinkQuality.load();
}

void heartbeat_once()
{
    // One run of iwinfo a beat; both values are taken from its text here
    // (iwinfo.h), without a pipeline of text tools beside the relay.
    std::vector<char> out(IWINFO_OUTPUT_MAX);
    // A failed or empty run gives an empty text to iwinfo_reading, and the beat is sent all the
    // same.
    const int got = get_popen_result({{"iwinfo"}}, out.data(), static_cast<int>(out.size()));
    const IwinfoReading reading = iwinfo_reading(got > 0 ? std::string(out.data(), static_cast<size_t>(got))
                                                         : std::string());
    if (reading.haveQuality)
        gLinkQuality.store(reading.quality);
    // The quality may come from an earlier beat, but the kind is that of this reading.
    const uint8_t data[2] = {gLinkQuality.load(), reading.kind};
    KV_Potocol_Transmit(MODULE_CMD_HEARTBEAT, 0xFF, 0xFF, MODULE_TYPE_MAIN_CONTROL, 0, data, 2);
}

void *heartBeat_task_thread(void *)
{
    for (;;) {
        heartbeat_once();
        int64_t period = gHeartBeartTime.load();
        // The limit is applied again because the period is a global that other code can set
        // without the command handler; a value of 0 would make this loop spin.
        if (period < HEARTBEAT_MIN_MS * 1000)
            period = HEARTBEAT_MIN_MS * 1000;
        sleepMicroseconds(period);
    }
    return nullptr;
}

// ---- threads ----------------------------------------------------------------------

void register_module_handlers(int role)
{
    // Clearing must come first, since it would wipe handlers registered before it. The server role
    // keeps just the two commands registered next.
    ModuleCmdIdFuncTableInit();
    ProPackageHandleFuncRegister(MODULE_CMD_SET_WIFI_MODE, SetWifiModeCmdHandler);
    ProPackageHandleFuncRegister(MODULE_CMD_SET_MAC_ADDR, SetMacAddrCmdHandler);
    if (role == APP_CLIENT) {
        printf("register update cmd handler in client mode.\n");
        ProPackageHandleFuncRegister(MODULE_CMD_UPDATE_FIRMWARE_START, UpdateFirmwareStartCmdHandler);
        ProPackageHandleFuncRegister(MODULE_CMD_UPDATE_FIRMWARE_DATA, UpdateFirmwareDataCmdHander);
        ProPackageHandleFuncRegister(MODULE_CMD_UPDATE_FIRMWARE_END, UpdateFirmwareEndCmdHandler);
        ProPackageHandleFuncRegister(MODULE_CMD_QUERY_VERSION, QueryVersionCmdHandler);
        ProPackageHandleFuncRegister(MODULE_CMD_SET_HEARTBEAT_FREQ, SetHeartBeatFreqCmdHandler);
        ProPackageHandleFuncRegister(MODULE_CMD_WIFI_AP_CONNECT, WifiApConnectCmdHandler);
    }
}

int read_uart_once(FIFO_S *fifo)
{
    // Read only as much as the ring buffer can take: what does not fit stays
    // in the serial driver's queue until the frame reader has made room.
    const int room = FIFO_S_WaitFree(fifo, 100000);
    // A full buffer is no error: 0 sends read_uart_thread straight back here to wait again,
    // without its pause.
    if (room <= 0)
        return 0;
    uint8_t buf[UART_RX_BUFFER_SIZE];
    // With 300 bytes free at most 300 are read; with more room than buf holds, the size of buf is
    // the limit.
    const int want = room < static_cast<int>(sizeof buf) ? room : static_cast<int>(sizeof buf);
    const int n = read_uart(buf, want);
    // A read of 0 bytes counts as an error too. The line is set to block until a byte comes, so 0
    // points to a hang-up, and the pause in read_uart_thread keeps that from becoming a busy loop.
    if (n <= 0)
        return -1;
    const int stored = FIFO_S_Puts(fifo, buf, static_cast<uint32_t>(n));
    if (stored < n) {
        printf("read uart data:%d,write uart buffer:%d\n", n, stored);
        uint32_t readIndex = 0, writeIndex = 0, used = 0;
        FIFO_S_Indices(fifo, &readIndex, &writeIndex, &used);
        printf("readindex:%d,writeindex:%d,used:%d\n", static_cast<int>(readIndex), static_cast<int>(writeIndex),
               static_cast<int>(used));
        printf("read_uart_thread:some data lose when write uart buffer!\n");
    }
    return stored;
}

void *read_uart_thread(void *)
{
    // linkrelay_main gives up before starting threads when the buffer is missing, so this guards
    // other callers.
    if (!gUartRxBuf) {
        printf("read_uart_thread:create read uart buffer failed!\n");
        return nullptr;
    }
    for (;;) {
        if (read_uart_once(gUartRxBuf) < 0)
            usleep(2000); // read error: try again shortly
    }
    return nullptr;
}

void *uart_to_socket_thread(void *arg)
{
    const auto *remote = static_cast<const sockaddr_in *>(arg);
    // The handlers and ENCRYPT_Init come before PRO_read_package, so no frame is handled while the
    // table is still being filled.
    register_module_handlers(apptype);
    ENCRYPT_Init();
    PRO_read_package(gUartRxBuf, remote);
    return nullptr;
}

int socket_to_uart_once()
{
    uint8_t buf[1024];
    sockaddr_in from;
    socklen_t fromLen = sizeof from;
    std::memset(&from, 0, sizeof from);
    const ssize_t n = recvfrom(clientfd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
    // An empty datagram is valid in UDP and gives 0, so only a real receive error makes the thread
    // pause.
    if (n <= 0)
        return n < 0 ? -1 : 0;
    // Only the IP address is compared, not the port, and only in the client role.
    if (apptype == APP_CLIENT && from.sin_addr.s_addr != gServerAddr.sin_addr.s_addr) {
        if (g_debug_status) {
            char ip[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            printf("socket_to_uart_thread:datagram from %s dropped\n", ip);
        }
        return 0;
    }
    if (g_debug_status)
        printf("socket_to_uart_thread:received data length:%d\n", static_cast<int>(n));
    // The whole datagram goes out in one call under uart_mutex, so another thread's frame cannot
    // land in the middle of it.
    write_uart(buf, static_cast<int>(n));
    return static_cast<int>(n);
}

void *socket_to_uart_thread(void *)
{
    // The receive blocks until a datagram is there, so the next one is taken
    // at once: a pause after every datagram would cap the relay at 200
    // datagrams a second, below what ten robots send a bridge in the server
    // role, and the socket would drop the rest.
    for (;;) {
        if (socket_to_uart_once() < 0)
            usleep(5000); // receive error: try again shortly
    }
    return nullptr;
}

// ---- start-up -----------------------------------------------------------------------

int linkrelay_main(int argc, char **argv)
{
    // Line buffering makes each message appear at once even when stdout is a file or a pipe, which
    // would otherwise be fully buffered.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    lr_ensure_std_fds();

    // The result is ignored on purpose of the flow below: the relay starts whether or not the
    // script could be edited.
    change_rcs_setup();

    gUartRxBuf = gCreateRxBuffer(UART_RX_BUFFER_SIZE);
    if (!gUartRxBuf) {
        printf("create uart ring buffer failed!\n");
        return -1;
    }

    if (argc < 2 || argc > 3) {
        help();
        return 0;
    }
    // Any first argument other than "sta" selects the server role, and any second argument, not
    // just "debug", turns on the debug output.
    apptype = std::strcmp(argv[1], "sta") == 0 ? APP_CLIENT : APP_SERVER;
    g_debug_status = argc == 3 ? 1 : 0;

    if (open_uart(apptype) != 0)
        return 0;

    serverfd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (serverfd < 0) {
        printf("create server socket failed!\n");
        return 0;
    }

    std::memset(&ifr_mac, 0, sizeof ifr_mac);
    const std::string ifname = lr_ifname();
    // At most 15 characters are copied into the 16 byte field, and the memset above has left the
    // last one zero, so the name is always terminated.
    std::strncpy(ifr_mac.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    if (ioctl(serverfd, SIOCGIFHWADDR, &ifr_mac) < 0) {
        printf("%s\n", std::strerror(errno));
        // A missing hardware address does not stop the start; the version answer then carries
        // zeros.
        std::memset(ifr_mac.ifr_hwaddr.sa_data, 0, sizeof ifr_mac.ifr_hwaddr.sa_data);
    } else {
        const auto *m = reinterpret_cast<const uint8_t *>(ifr_mac.ifr_hwaddr.sa_data);
        printf("mac adress:%02x.%02x.%02x.%02x.%02x.%02x\n", m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    // Client role: frames go to the server, datagrams come on the broadcast port.
    // Server role: the other way round.
    const std::string serverText = lr_server_address();
    const std::string broadcastText = lr_broadcast_address();
    sockaddr_in broadcastAddr;
    // Both addresses are parsed in either role, but only the one that frames are sent to must be
    // valid. The other supplies just the local port, and a default port takes its place when
    // parsing fails.
    const bool serverOk = lr_parse_address(serverText, SERVER_PORT, &gServerAddr);
    const bool broadcastOk = lr_parse_address(broadcastText, CLIENT_PORT, &broadcastAddr);
    sockaddr_in remote;
    uint16_t localPort;
    if (apptype == APP_CLIENT) {
        if (!serverOk) {
            printf("inet_pton error for %s\n", serverText.c_str());
            close(serverfd);
            return 0;
        }
        remote = gServerAddr;
        localPort = broadcastOk ? ntohs(broadcastAddr.sin_port) : CLIENT_PORT;
    } else {
        if (!broadcastOk) {
            printf("inet_pton error for %s\n", broadcastText.c_str());
            close(serverfd);
            return 0;
        }
        remote = broadcastAddr;
        localPort = serverOk ? ntohs(gServerAddr.sin_port) : SERVER_PORT;
    }

    const int on = 1;
    // Without this option the kernel refuses to send to a broadcast address, which is the
    // destination in the server role.
    if (setsockopt(serverfd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        printf("set socket to brocast failed\n");

    // This socket receives in both roles: it is bound to localPort below, while serverfd is not
    // bound here.
    clientfd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (clientfd < 0) {
        printf("create client socket failed!\n");
        close(serverfd);
        return 0;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    if (setsockopt(clientfd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        printf("set socket to brocast failed\n");
    if (bind(clientfd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        printf("bind client socket failed!\n");
        close(clientfd);
        close(serverfd);
        return 0;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);

    pthread_t reader, receiver, heartbeat, serialReader;
    // The thread gets a pointer to a local variable, so this function must not return while the
    // thread runs; the joins below see to that.
    if (pthread_create(&reader, &attr, uart_to_socket_thread, &remote) != 0) {
        printf("create uart to socket  thread failed\n");
        close(clientfd);
        close(serverfd);
        return -1;
    }
    if (pthread_create(&receiver, &attr, socket_to_uart_thread, &local) != 0) {
        printf("create socket to uart thread failed!\n");
        close(clientfd);
        close(serverfd);
        return -1;
    }
    // Remembers whether the thread id was set, since joining an id that pthread_create never
    // filled in is undefined.
    bool heartbeatStarted = false;
    if (apptype == APP_CLIENT) {
        heartbeatStarted = pthread_create(&heartbeat, &attr, heartBeat_task_thread, nullptr) == 0;
        if (!heartbeatStarted)
            printf("create heartBeat task failed!\n");
    }
    const bool serialStarted = pthread_create(&serialReader, &attr, read_uart_thread, nullptr) == 0;
    if (!serialStarted)
        printf("create read uart thread failed!\n");
    pthread_attr_destroy(&attr);

    // socket_to_uart_thread loops without end, so these joins normally hold the function, and with
    // it remote, for the life of the process.
    pthread_join(reader, nullptr);
    pthread_join(receiver, nullptr);
    if (serialStarted)
        pthread_join(serialReader, nullptr);
    if (heartbeatStarted)
        pthread_join(heartbeat, nullptr);

    printf("task is end.\n");
    if (clientfd >= 0)
        close(clientfd);
    if (serverfd >= 0)
        close(serverfd);
    return 0;
}
