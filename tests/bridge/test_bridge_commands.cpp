// Module commands, the heartbeat, the first-start edit of the start script and
// the command runner, each checked by the reply frames on the serial line and
// the exact tool commands the fake tools recorded.
#include "bridge_sandbox.h"
#include "platform.h"
#include "protocal.h"
#include "uart.h"
#include "wifimain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

// Drives the bridge's command handlers, heartbeat and start-script edit by calling them directly,
// then reads what came out on three sides: frames at the far end of a pseudo terminal, the log of
// the fake tools, and the files in the sandbox. The terminal, the sandbox, the receive FIFO and
// the bridge's globals outlive a single test. SetUp therefore empties the tool log and the line,
// while a test that changes a global, an environment variable or a fake tool has to put it back
// itself. Derived parameterised fixtures inherit all of this and add just a case table.
struct CommandTest : ::testing::Test {
    static Pty *pty;
    Sandbox &box = Sandbox::instance();

    // The derived fixtures inherit this static function and gtest calls it once per suite, so it
    // runs many times in one program. The pty pointer belongs to the base class and is shared by
    // them, which is why a non-null value means the line is already open.
    static void SetUpTestSuite()
    {
        Sandbox::instance();
        if (pty)
            return; // one serial line for every suite of this program
        pty = new Pty;
        // The path has to be in the environment before open_uart runs, so that the bridge opens
        // the sandbox's terminal.
        setenv("LINKRELAY_TTY", pty->slavePath.c_str(), 1);
        Sandbox::instance().assertSafe();
        testing::internal::CaptureStdout();
        ASSERT_EQ(open_uart(APP_CLIENT), 0);
        testing::internal::GetCapturedStdout();
        // The join tests put bytes into this FIFO themselves and count them afterwards, so it must
        // exist even when opening the line did not create it.
        if (!gUartRxBuf)
            gUartRxBuf = FIFO_S_Create(UART_RX_BUFFER_SIZE);
    }
    void SetUp() override
    {
        box.assertSafe();
        box.clearTools();
        pty->readBytes(100000, 10); // drop anything left over
        // Bytes already taken off the line but not yet consumed have to go as well, or a late
        // frame of the previous test would pass for this test's reply.
        pty->pending.clear();
    }
    // Runs a handler on a frame from the controller (sender 1, 0) and returns its stdout.
    std::string run(void (*handler)(const uint8_t *, uint16_t), const std::vector<uint8_t> &frame)
    {
        // gtest allows one stdout capture at a time, so a test must not hold a capture of its own
        // while it calls run().
        testing::internal::CaptureStdout();
        handler(frame.data(), static_cast<uint16_t>(frame.size()));
        return testing::internal::GetCapturedStdout();
    }
    std::vector<std::vector<uint8_t>> replies(size_t n = 1, int timeoutMs = 1000)
    {
        return pty->readFrames(n, timeoutMs);
    }
    // No reply: a frame the bridge writes to the line behind the handler is
    // the next thing on it.
    bool noReply()
    {
        // Built like one of the bridge's own frames, from 8, 0 to 1, 0. It is written after the
        // handler has returned, so anything the handler sent lies in front of it and makes the
        // comparison fail. Silence is thus proved by order, without waiting out a timeout.
        const std::vector<uint8_t> marker = makeFrame(0x0F0F, 1, 3, 1, 0, {0x4D}, 8, 0);
        write_uart(marker.data(), static_cast<int>(marker.size()));
        return pty->nextBytesAre(marker, 2000);
    }
};
Pty *CommandTest::pty = nullptr;

// Checks the header bytes: 5 and 6 name the robot the frame is about, 7 and 8 the receiver, 9 and
// 10 the sender. The sender is 8, 0 in all replies, even when the request was addressed to 0xFF as
// in the version test.
void expectAddressedTo(const std::vector<uint8_t> &f, uint16_t cmd, uint8_t robotType, uint8_t robotId,
                       uint8_t recvType, uint8_t recvId)
{
    EXPECT_EQ(frameCmd(f), cmd);
    EXPECT_EQ(f[5], robotType);
    EXPECT_EQ(f[6], robotId);
    EXPECT_EQ(f[7], recvType);
    EXPECT_EQ(f[8], recvId);
    EXPECT_EQ(f[9], 8);
    EXPECT_EQ(f[10], 0);
}

// ---- version ---------------------------------------------------------------------

TEST_F(CommandTest, VersionQueryIsAnsweredToTheSenderAboutTheSameRobot)
{
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The handler takes the address from this global at the time of the query. The 24 data bytes
    // are 8 version bytes, these 6, and 10 zeros; after the memset below, the second query shows
    // zeros at offset 8.
    std::memcpy(ifr_mac.ifr_hwaddr.sa_data, mac, 6);
    run(QueryVersionCmdHandler, makeFrame(0x0080, 1, 3, 8, 0, {}, 1, 0));
    auto r = replies();
    // An ASSERT, because r[0] is read next and a handler that sent nothing leaves the vector
    // empty.
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x0080, 1, 3, 1, 0);
    EXPECT_EQ(hexOf(frameData(r[0]).data(), 24), "0a0100010a010001021122334455" "00000000000000000000");
    std::memset(ifr_mac.ifr_hwaddr.sa_data, 0, 6);
    run(QueryVersionCmdHandler, makeFrame(0x0080, 2, 7, 0xFF, 0, {}, 0x80, 4));
    r = replies();
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x0080, 2, 7, 0x80, 4);
    EXPECT_EQ(hexOf(frameData(r[0]).data() + 8, 6), "000000000000");
}

// ---- Wi-Fi mode ----------------------------------------------------------------------

const char *kRcs = "#!/bin/sh\n"
                   "linkrelay sta & #firstChangeflag\n"
                   "airjoin sta start Kovrant-red 12345678\n"
                   "udhcpc -i br-lan -b\n"
                   "#/usr/sbin/udhcpd -S\n";

struct WifiModeCase {
    const char *name;
    // First the role, 0 for client or 1 for server, then the network, 1 for red or 2 for blue.
    std::vector<uint8_t> data;
    uint8_t result;
    const char *message;
    Lines tools;      // after the sed commands' own script path is replaced by RCS
    const char *rcs;  // expected script afterwards
};
class WifiMode : public CommandTest, public ::testing::WithParamInterface<WifiModeCase> {};

TEST_P(WifiMode, EditsTheScriptRepliesAndReboots)
{
    const WifiModeCase &c = GetParam();
    box.writeFile(box.rcs, kRcs, 0755);
    const std::string out = run(SetWifiModeCmdHandler, makeFrame(0x1400, 1, 3, 8, 0, c.data, 1, 0));
    EXPECT_EQ(out, c.message);
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    // The reply carries 0xFF, 0xFF as its robot, not the 1, 3 of the request.
    expectAddressedTo(r[0], 0x1400, 0xFF, 0xFF, 1, 0);
    EXPECT_EQ(frameData(r[0]), std::vector<uint8_t>{c.result});
    Lines expected;
    // Taken by value because the text is changed. The case table cannot hold the script's path,
    // which the sandbox decides at run time, so RCS stands in for it and is replaced here.
    for (std::string t : c.tools) {
        const size_t p = t.find("RCS");
        if (p != std::string::npos)
            t.replace(p, 3, box.rcs);
        expected.push_back(t);
    }
    // The sed commands are recorded and also take effect, so the log pins the exact arguments and
    // their order while the script's text below pins the result.
    EXPECT_EQ(box.tools(), expected);
    EXPECT_EQ(box.readFile(box.rcs), c.rcs);
    struct stat st;
    ASSERT_EQ(stat(box.rcs.c_str(), &st), 0);
    // The edit must keep the permission bits, since a start script that lost its execute bits
    // could not be run directly at boot.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// As logged, without shell quotes. It turns " sta " into " ap ", puts a # before udhcpc, and drops
// everything up to the last # in front of /usr/sbin/udhcpd. Because .* is greedy,
// "##/usr/sbin/udhcpd -S" loses both marks at once.
const char *kServerSed = "sed -i -e s# sta # ap #g -i -e s#udhcpc#\\#udhcpc#g -i -e "
                         "s#.*\\#\\/usr\\/sbin\\/udhcpd#\\/usr\\/sbin\\/udhcpd#g RCS";
// The reverse edit. Uncommenting udhcpc needs a # in front of it, so an active line stays as it
// is, but the # before /usr/sbin/udhcpd is added without looking for one: "#/usr/sbin/udhcpd"
// becomes "##/usr/sbin/udhcpd".
const char *kClientSed = "sed -i -e s# ap # sta #g -i -e s#.*\\#udhcpc#udhcpc#g -i -e "
                         "s#\\/usr\\/sbin\\/udhcpd#\\#\\/usr\\/sbin\\/udhcpd#g RCS";

// The role is applied before the network is looked at. An unknown role therefore runs no sed,
// while a good role with an unknown network leaves the role edit in the script; both answer 1 and
// still reboot. A good pair runs the role edit, then the network rename, then the reboot.
INSTANTIATE_TEST_SUITE_P(
    Cases, WifiMode,
    ::testing::Values(
        WifiModeCase{"server_blue", {1, 2}, 0, "set wifi mode successed!\n",
                     {kServerSed, "sed -i s#Kovrant-red#Kovrant-blue#g RCS", "reboot -f"},
                     "#!/bin/sh\nlinkrelay ap & #firstChangeflag\nairjoin ap start Kovrant-blue 12345678\n"
                     "#udhcpc -i br-lan -b\n/usr/sbin/udhcpd -S\n"},
        WifiModeCase{"client_red", {0, 1}, 0, "set wifi mode successed!\n",
                     {kClientSed, "sed -i s#Kovrant-blue#Kovrant-red#g RCS", "reboot -f"},
                     // The client edit comments the DHCP server line once more.
                     "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red 12345678\n"
                     "udhcpc -i br-lan -b\n##/usr/sbin/udhcpd -S\n"},
        WifiModeCase{"bad_role", {5, 1}, 1, "set wifi mode failed!\n", {"reboot -f"}, kRcs},
        WifiModeCase{"client_bad_network", {0, 3}, 1, "set wifi mode failed!\n", {kClientSed, "reboot -f"},
                     // The client edit comments the DHCP server line once more.
                     "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red 12345678\n"
                     "udhcpc -i br-lan -b\n##/usr/sbin/udhcpd -S\n"},
        // Too short to hold role and network: refused, nothing run, no reboot.
        WifiModeCase{"short", {1}, 1, "set wifi mode failed!\n", {}, kRcs}),
    [](const ::testing::TestParamInfo<WifiModeCase> &i) { return std::string(i.param.name); });

// Starting from a script with one # before udhcpd, the server edit removes it and the client edit
// adds one, so the text comes back byte for byte. The two replies are left unread here; the next
// SetUp drops them.
TEST_F(CommandTest, WifiModeServerThenClientRestoresTheRoleLines)
{
    box.writeFile(box.rcs, kRcs, 0755);
    run(SetWifiModeCmdHandler, makeFrame(0x1400, 1, 3, 8, 0, {1, 2}));
    run(SetWifiModeCmdHandler, makeFrame(0x1400, 1, 3, 8, 0, {0, 1}));
    EXPECT_EQ(box.readFile(box.rcs), kRcs);
}

// ---- MAC address -------------------------------------------------------------------------

TEST_F(CommandTest, MacAddressIsSetInLowerCaseThenReboots)
{
    const std::string out = run(SetMacAddrCmdHandler, makeFrame(0x1401, 1, 3, 8, 0, {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x1401, 0xFF, 0xFF, 1, 0);
    EXPECT_EQ(frameData(r[0]), std::vector<uint8_t>{0});
    // The bytes AA BB CC must come out as aa:bb:cc, and the address has to be set before the
    // reboot is asked for.
    EXPECT_EQ(box.tools(), (Lines{"macset 00:11:22:aa:bb:cc", "reboot -f"}));
}

// A refused address is reported on stdout and gets no reply frame, unlike a refused Wi-Fi mode or
// join, which answers with result 1.
class MacRefused : public CommandTest, public ::testing::WithParamInterface<std::vector<uint8_t>> {};
TEST_P(MacRefused, NothingRunsAndNoReboot)
{
    const std::string out = run(SetMacAddrCmdHandler, makeFrame(0x1401, 1, 3, 8, 0, GetParam()));
    EXPECT_NE(out.find("set mac address refused"), std::string::npos);
    EXPECT_TRUE(noReply());
    EXPECT_TRUE(box.tools().empty());
}
// The last two have the lowest bit of the first byte set, which marks a group address: 0x01 and
// 0xFF both do, while the 0x00 of the accepted address above does not. The first two fail on
// length, the third because it is all zero.
INSTANTIATE_TEST_SUITE_P(Cases, MacRefused,
                         ::testing::Values(std::vector<uint8_t>{0x00, 0x11, 0x22, 0xAA, 0xBB},       // 5 bytes
                                           std::vector<uint8_t>{},                                   // none
                                           std::vector<uint8_t>{0, 0, 0, 0, 0, 0},                   // zero
                                           std::vector<uint8_t>{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, // multicast
                                           std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

// ---- joining a network -----------------------------------------------------------------------

struct JoinCase {
    const char *name;
    // Target 0 is the ready network, 1 the network of the robot's own side, 2 the other one. Type
    // and id matter for target 1: in the table ids 3 and 7 give red and blue, and type 0x80 gives
    // red for id 1 and blue for id 2.
    uint8_t target, robotType, robotId;
    uint8_t result;
    Lines tools;
    // Whether the join empties the receive FIFO. In the table this goes together with starting
    // udhcpc, that is, with a successful join of the side's network.
    bool flushed;
};
class WifiJoin : public CommandTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(WifiJoin, JoinsTheRightNetwork)
{
    const JoinCase &c = GetParam();
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    // The FIFO is shared by the tests, so it is emptied first; the 5 bytes put in next then give a
    // count that shows whether the handler flushed it.
    FIFO_S_Flush(gUartRxBuf);
    FIFO_S_Puts(gUartRxBuf, junk, 5);
    const std::string out = run(WifiApConnectCmdHandler, makeFrame(0x1402, c.robotType, c.robotId, 8, 0, {c.target}, 1, 0));
    EXPECT_EQ(out, "set wifi ap connection!\n");
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x1402, c.robotType, c.robotId, 1, 0);
    EXPECT_EQ(frameData(r[0]), std::vector<uint8_t>{c.result});
    // udhcpc runs in the background: wait (seconds at most, on a busy
    // machine) until it has recorded itself.
    Lines seen;
    // Polls for up to about 10 s and stops once as many tools are logged as expected. A case that
    // expects none passes the first check at once and is compared right away.
    for (int i = 0; i < 1000; ++i) {
        seen = box.tools();
        if (seen.size() >= c.tools.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, c.tools);
    EXPECT_EQ(FIFO_S_CountUsed(gUartRxBuf), c.flushed ? 0 : 5);
}
// The two refusals stop at different points. A robot without a side is turned away before any tool
// runs, but an unknown target is noticed after killall has already ended wpa_supplicant. The ready
// network uses the "ready" phrase of the secrets file, the others the "side" phrase.
INSTANTIATE_TEST_SUITE_P(
    Cases, WifiJoin,
    ::testing::Values(
        JoinCase{"ready", 0, 1, 3, 0, {"killall wpa_supplicant", "airjoin sta start Kovrant-ready 12345678"}, false},
        JoinCase{"red_infantry", 1, 1, 3, 0,
                 {"killall wpa_supplicant", "airjoin sta start KV-red abcd1234", "udhcpc -i br-lan -b -A 1"}, true},
        JoinCase{"blue_hero", 1, 2, 7, 0,
                 {"killall wpa_supplicant", "airjoin sta start KV-blue abcd1234", "udhcpc -i br-lan -b -A 1"}, true},
        JoinCase{"red_base", 1, 0x80, 1, 0,
                 {"killall wpa_supplicant", "airjoin sta start KV-red abcd1234", "udhcpc -i br-lan -b -A 1"}, true},
        JoinCase{"blue_base", 1, 0x80, 2, 0,
                 {"killall wpa_supplicant", "airjoin sta start KV-blue abcd1234", "udhcpc -i br-lan -b -A 1"}, true},
        JoinCase{"engineer_has_no_side", 1, 3, 1, 1, {}, false},
        JoinCase{"other", 2, 1, 3, 0, {"killall wpa_supplicant", "airjoin sta start KV-other abcd1234"}, false},
        JoinCase{"bad_target", 7, 1, 3, 1, {"killall wpa_supplicant"}, false}),
    [](const ::testing::TestParamInfo<JoinCase> &i) { return std::string(i.param.name); });

// A join request without its target byte is refused without running anything.
TEST_F(CommandTest, WifiJoinWithoutTargetIsRefused)
{
    FIFO_S_Flush(gUartRxBuf);
    const uint8_t junk[5] = {1, 2, 3, 4, 5};
    FIFO_S_Puts(gUartRxBuf, junk, 5);
    // The data part is empty, so there is no target byte to read. The request is still answered,
    // about the same robot, with result 1.
    run(WifiApConnectCmdHandler, makeFrame(0x1402, 1, 3, 8, 0, {}, 1, 0));
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x1402, 1, 3, 1, 0);
    EXPECT_EQ(frameData(r[0]), std::vector<uint8_t>{1});
    // A join runs its tools in the foreground before it answers; only the
    // DHCP client, which follows them, goes to the background.
    EXPECT_TRUE(box.tools().empty());
    EXPECT_EQ(FIFO_S_CountUsed(gUartRxBuf), 5);
}

struct SecretCase {
    const char *name;
    std::string file;
    // Decides which phrase is needed: 0 takes "ready", 1 and 2 take "side". In the cases about a
    // side phrase the ready phrase is valid, so the refusal can come from the side phrase alone.
    uint8_t target;
    int mode;
    const char *why; // a line that says what is wrong with the file, or nullptr
};
class WifiSecretRefused : public CommandTest, public ::testing::WithParamInterface<SecretCase> {};
TEST_P(WifiSecretRefused, NothingRunsAndThePhraseIsNotPrinted)
{
    box.writeFile(box.wifiSecrets, GetParam().file, GetParam().mode);
    // Robot 1, 3 has a side and joins with this same request when the secrets are good, so a
    // refusal here comes from the file.
    const std::string out = run(WifiApConnectCmdHandler, makeFrame(0x1402, 1, 3, 8, 0, {GetParam().target}));
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(frameData(r[0]), std::vector<uint8_t>{1});
    EXPECT_TRUE(box.tools().empty());
    EXPECT_NE(out.find("missing or malformed"), std::string::npos) << out;
    if (GetParam().why)
        EXPECT_NE(out.find(GetParam().why), std::string::npos) << out;
    EXPECT_EQ(out.find("ABCD"), std::string::npos);
    // These seven digits begin all the ready phrases in the table, so one search covers the good
    // one, the short one and the one ending in a letter.
    EXPECT_EQ(out.find("1234567"), std::string::npos);
    EXPECT_EQ(out.find("abcd1234"), std::string::npos);
    // The sandbox is shared, so valid secrets with owner-only permissions are put back for the
    // joins of later tests.
    box.writeFile(box.wifiSecrets, "ready=12345678\nside=abcd1234\n", 0600);
}
const char *kNotPrivate = "readable by its owner only";
INSTANTIATE_TEST_SUITE_P(
    Cases, WifiSecretRefused,
    ::testing::Values(SecretCase{"ready_with_letters", "ready=1234567a\nside=abcd1234\n", 0, 0600, nullptr},
                      SecretCase{"ready_too_short", "ready=1234567\nside=abcd1234\n", 0, 0600, nullptr},
                      SecretCase{"side_upper_case", "ready=12345678\nside=ABCD1234\n", 1, 0600, nullptr},
                      SecretCase{"side_with_shell_text", "ready=12345678\nside=a;reboot\n", 2, 0600, nullptr},
                      SecretCase{"side_missing", "ready=12345678\n", 1, 0600, nullptr},
                      // Good phrases in a file others may read are not used.
                      SecretCase{"readable_by_others", "ready=12345678\nside=abcd1234\n", 0, 0644, kNotPrivate},
                      SecretCase{"readable_by_group", "ready=12345678\nside=abcd1234\n", 1, 0640, kNotPrivate},
                      SecretCase{"writable_by_group", "ready=12345678\nside=abcd1234\n", 2, 0620, kNotPrivate}),
    [](const ::testing::TestParamInfo<SecretCase> &i) { return std::string(i.param.name); });

// A DHCP client that keeps running (and keeps its output open) must not hold
// up the frame reader.
TEST_F(CommandTest, BackgroundDhcpClientDoesNotHoldUpTheHandler)
{
    const std::string slow = box.fakeBin + "/udhcpc";
    const std::string saved = box.readFile(slow);
    // It logs itself before it sleeps, so the test can see that it started, and it keeps its
    // stdout open for the 5 s that a waiting handler would lose.
    box.writeFile(slow, "#!/bin/sh\nprintf '%s\\n' \"udhcpc $*\" >> \"$FAKE_TOOL_LOG\"\nsleep 5\necho done\n", 0755);
    const auto start = std::chrono::steady_clock::now();
    const auto frame = makeFrame(0x1402, 1, 3, 8, 0, {1});
    WifiApConnectCmdHandler(frame.data(), static_cast<uint16_t>(frame.size())); // stdout not captured here
    const auto took = std::chrono::steady_clock::now() - start;
    // The third entry, after killall and airjoin, is the DHCP client. The usual fake is put back
    // once that entry is there or after about 2 s; restoring it earlier could let the quick script
    // start in place of the slow one.
    for (int i = 0; i < 200 && box.tools().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    box.writeFile(slow, saved, 0755);
    // Waiting for the DHCP client would take its 5 s.
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_EQ(replies().size(), 1u);
}

// ---- heartbeat period ----------------------------------------------------------------------------

struct PeriodCase {
    // The period in milliseconds, low byte first: E8 03 is 0x03E8, or 1000 ms, giving 1000000 us.
    // Periods under 10 ms are raised to 10000 us, so 0 and 5 end up there, and a single byte is
    // too short and changes nothing.
    std::vector<uint8_t> data;
    int64_t expectedUs;
};
class HeartbeatPeriod : public CommandTest, public ::testing::WithParamInterface<PeriodCase> {};
TEST_P(HeartbeatPeriod, SetsThePeriodWithoutReply)
{
    // No valid case yields this value, so finding it afterwards shows that the handler left the
    // period alone.
    gHeartBeartTime = 777000;
    run(SetHeartBeatFreqCmdHandler, makeFrame(0x1501, 1, 3, 8, 0, GetParam().data));
    EXPECT_EQ(gHeartBeartTime.load(), GetParam().expectedUs);
    EXPECT_TRUE(noReply());
    // The period is a global of the bridge and would otherwise carry over into later tests.
    gHeartBeartTime = HEARTBEAT_DEFAULT_US;
}
INSTANTIATE_TEST_SUITE_P(Cases, HeartbeatPeriod,
                         ::testing::Values(PeriodCase{{0xE8, 0x03}, 1000000}, PeriodCase{{0x00, 0x00}, 10000},
                                           PeriodCase{{0x05, 0x00}, 10000}, PeriodCase{{0x0A, 0x00}, 10000},
                                           PeriodCase{{0xFF, 0xFF}, 65535000}, PeriodCase{{0x10}, 777000}));

// ---- heartbeat -----------------------------------------------------------------------------------

struct BeatCase {
    const char *name;
    const char *iwinfo; // nullptr: iwinfo prints nothing
    // Kind is 1 for the ready network, 2 for a KV- network and 0 for a foreign or unknown one.
    // Quality is a single byte, so a reading of 300 is reported as 300 - 256 = 44.
    uint8_t quality, kind;
    const char *how = ""; // "fails": iwinfo ends with status 1; "missing": no iwinfo on PATH
};
class Heartbeat : public CommandTest, public ::testing::WithParamInterface<BeatCase> {};
TEST_P(Heartbeat, ReportsLinkQualityAndNetworkKind)
{
    // A known previous reading.
    box.writeFile(box.iwinfoOut, "wlan0     ESSID: \"x\"\n          Signal: -50 dBm  Link Quality: 33/70\n");
    // This beat makes 33 the remembered quality. A later beat that gets no text from iwinfo
    // reports 33 again, which is what the silent and "missing" cases expect.
    heartbeat_once();
    // Takes the first beat's frame off the line, so that the replies() below returns the frame of
    // the beat under test.
    replies();
    if (GetParam().iwinfo)
        box.writeFile(box.iwinfoOut, GetParam().iwinfo);
    else
        unlink(box.iwinfoOut.c_str());
    box.clearTools();
    const std::string how = GetParam().how;
    // Copied into a string because the pointer from getenv may no longer be valid after setenv
    // changes PATH.
    const std::string path = std::getenv("PATH");
    const std::string emptyDir = box.root + "/empty-bin";
    if (how == "fails")
        setenv("FAKE_IWINFO_FAIL", "1", 1);
    // The prepared text still holds a quality of 12 in this case, so a reported 33 shows that
    // nothing was read from iwinfo.
    if (how == "missing") {
        mkdir(emptyDir.c_str(), 0755);
        setenv("PATH", emptyDir.c_str(), 1); // nothing to start: the runner reports it
    }
    heartbeat_once();
    // The environment is restored before any assertion, so a failed ASSERT cannot leave later
    // tests with an empty PATH or a failing iwinfo.
    unsetenv("FAKE_IWINFO_FAIL");
    setenv("PATH", path.c_str(), 1);
    auto r = replies();
    ASSERT_EQ(r.size(), 1u);
    expectAddressedTo(r[0], 0x1500, 0xFF, 0xFF, 1, 0);
    EXPECT_EQ(frameData(r[0]), (std::vector<uint8_t>{GetParam().quality, GetParam().kind}));
    // iwinfo runs once a beat; its text is read by the bridge itself.
    EXPECT_EQ(box.tools(), how == "missing" ? Lines{} : Lines{"iwinfo"});
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Heartbeat,
    ::testing::Values(
        BeatCase{"ready", "wlan0     ESSID: \"Kovrant-ready\"\n          Signal: -53 dBm  Link Quality: 57/70\n", 57, 1},
        BeatCase{"team", "wlan0     ESSID: \"KV-blue\"\n          Signal: -53 dBm  Link Quality: 70/70\n", 70, 2},
        BeatCase{"foreign", "wlan0     ESSID: \"Office\"\n          Signal: -53 dBm  Link Quality: 300/70\n", 44, 0},
        BeatCase{"nothing", nullptr, 33, 0},
        // What iwinfo printed before failing still counts, as it did through the pipelines.
        BeatCase{"fails_after_printing", "wlan0     ESSID: \"KV-red\"\n  Signal: -53 dBm  Link Quality: 12/70\n", 12, 2,
                 "fails"},
        BeatCase{"fails_silently", nullptr, 33, 0, "fails"},
        BeatCase{"missing", "wlan0     ESSID: \"KV-red\"\n  Signal: -53 dBm  Link Quality: 12/70\n", 33, 0,
                 "missing"}),
    [](const ::testing::TestParamInfo<BeatCase> &i) { return std::string(i.param.name); });

// ---- first start ------------------------------------------------------------------------------------

struct RcsCase {
    const char *name;
    const char *before;
    const char *after; // nullptr: unchanged
    bool reboot;
};
class FirstStart : public CommandTest, public ::testing::WithParamInterface<RcsCase> {};
TEST_P(FirstStart, StartLineOnceBeforeTheFirstAirjoin)
{
    const RcsCase &c = GetParam();
    // Mode 0750 differs from the 0755 used elsewhere, so the check below shows that the rewrite
    // keeps the script's own mode and does not apply a fixed one.
    box.writeFile(box.rcs, c.before, 0750);
    testing::internal::CaptureStdout();
    const int rc = change_rcs_setup();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(box.readFile(box.rcs), c.after ? c.after : c.before);
    // The first start asks for a plain "reboot", whereas the command handlers use "reboot -f".
    EXPECT_EQ(box.tools(), c.reboot ? Lines{"reboot"} : Lines{});
    // There are three outcomes. A changed script returns 0 and prints a line starting with "change
    // " (7 characters) and the path. A script that already has the flag stays as it is, and its
    // return value is not checked. A script with no place for the line returns -1 and prints a
    // failure.
    if (c.after) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out.substr(0, 7 + box.rcs.size()), "change " + box.rcs);
        struct stat st;
        ASSERT_EQ(stat(box.rcs.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0750u);
    } else if (!c.reboot && std::strstr(c.before, "firstChangeflag") == nullptr) {
        EXPECT_EQ(rc, -1);
        EXPECT_NE(out.find("failed"), std::string::npos);
    }
}
// The rule behind the cases: start lines for "linkrelay sta &" are removed wherever they stand,
// even after airjoin, and one flagged line goes directly before the first airjoin line that is not
// a comment. With airjoin in a comment alone there is no such place, so no_airjoin fails and the
// script is left untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstStart,
    ::testing::Values(
        RcsCase{"already_done", "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start x y\n", nullptr, false},
        RcsCase{"plain", "#!/bin/sh\nairjoin sta start Kovrant-red pw\n",
                "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red pw\n", true},
        RcsCase{"comments_and_old_start",
                "#!/bin/sh\n# airjoin is started below\nlinkrelay sta &\n  airjoin sta start A pw\nairjoin ap start B pw\n",
                "#!/bin/sh\n# airjoin is started below\nlinkrelay sta & #firstChangeflag\n  airjoin sta start A pw\n"
                "airjoin ap start B pw\n",
                true},
        // An old start line goes whole, whatever path names the program:
        // nothing of it ("/sbin/") is left to run at boot.
        RcsCase{"old_start_with_path",
                "#!/bin/sh\n/sbin/linkrelay sta &\nairjoin sta start A pw\n",
                "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start A pw\n", true},
        RcsCase{"old_starts_indented_with_comment_and_after_airjoin",
                "#!/bin/sh\n\t/usr/local/bin/linkrelay  sta\t&  # radio bridge\nairjoin sta start A pw\n"
                "./linkrelay sta &\n",
                "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start A pw\n", true},
        RcsCase{"old_start_behind_a_test",
                "#!/bin/sh\n[ -x /sbin/linkrelay ] && /sbin/linkrelay sta &\nairjoin sta start A pw\n",
                "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start A pw\n", true},
        // Lines that only mention the program are not start lines: left as they are.
        RcsCase{"mentions_kept",
                "#!/bin/sh\n# linkrelay sta &\necho ok # /sbin/linkrelay sta &\n/sbin/linkrelay ap &\n"
                "/sbin/xlinkrelay sta &\nlinkrelay sta && echo\nairjoin sta start A pw\n",
                "#!/bin/sh\n# linkrelay sta &\necho ok # /sbin/linkrelay sta &\n/sbin/linkrelay ap &\n"
                "/sbin/xlinkrelay sta &\nlinkrelay sta && echo\nlinkrelay sta & #firstChangeflag\n"
                "airjoin sta start A pw\n",
                true},
        RcsCase{"no_airjoin", "#!/bin/sh\necho hello\n# airjoin sta start x y\n", nullptr, false}),
    [](const ::testing::TestParamInfo<RcsCase> &i) { return std::string(i.param.name); });

TEST_F(CommandTest, FirstStartWithoutAScriptDoesNotReboot)
{
    unlink(box.rcs.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(change_rcs_setup(), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(box.tools().empty());
}

// The edit cannot be written (the new file's name is taken by a directory):
// the script stays as it was, a failure line is printed and nothing reboots.
TEST_F(CommandTest, FirstStartThatCannotWriteTheScriptDoesNotReboot)
{
    const char *before = "#!/bin/sh\nairjoin sta start Kovrant-red pw\n";
    box.writeFile(box.rcs, before, 0755);
    // The edit is written to a new file of this name beside the script. A directory there cannot
    // be opened for writing, and with a file inside it cannot be removed by rmdir either. Unlike
    // permission bits, this also stops a process running as root.
    const std::string blocker = box.rcs + ".linkrelay-new";
    ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
    box.writeFile(blocker + "/keep", "x");
    testing::internal::CaptureStdout();
    const int rc = change_rcs_setup();
    const std::string out = testing::internal::GetCapturedStdout();
    // The file goes first because rmdir takes only an empty directory. Both are removed before the
    // checks, so that later edits of the script can be written again.
    unlink((blocker + "/keep").c_str());
    rmdir(blocker.c_str());
    EXPECT_EQ(rc, -1);
    EXPECT_NE(out.find("failed"), std::string::npos) << out;
    EXPECT_EQ(box.readFile(box.rcs), before);
    EXPECT_TRUE(box.tools().empty());
}

// ---- command runner ------------------------------------------------------------------------------------

TEST_F(CommandTest, RunnerReadsAtMostNBytesOfThePipelineOutput)
{
    box.writeFile(box.root + "/text", "alpha beta\ngamma delta\n");
    char buf[64];
    std::memset(buf, 0, sizeof buf);
    // Each inner list is one stage with its arguments, and the output of one feeds the next: grep
    // keeps "gamma delta", awk prints its second word, and "delta" with its newline makes 6 bytes.
    EXPECT_EQ(get_popen_result({{"cat", box.root + "/text"}, {"grep", "gamma"}, {"awk", "{print $2}"}}, buf, 64), 6);
    EXPECT_STREQ(buf, "delta\n");
    // Without clearing, the 4 bytes "alph" would land on the old "delta\n" and the buffer would
    // read "alpha\n". The limit counts data bytes alone: with 4 asked for, 4 are returned and no
    // room is kept for a terminator.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(get_popen_result({{"cat", box.root + "/text"}}, buf, 4), 4);
    EXPECT_STREQ(buf, "alph");
    // A program that cannot be started gives -1, which a caller can tell apart from empty output.
    EXPECT_EQ(get_popen_result({{"lr-no-such-tool"}}, buf, 4), -1);
}

TEST_F(CommandTest, RunnerPassesArgumentsWithoutAShell)
{
    // A shell would split at the semicolon and expand $(reboot), leaving reboot entries of their
    // own in the log. The single entry with the text unchanged shows that the arguments reached
    // macset as they were given.
    EXPECT_EQ(run_command({"macset", "00:11:22:33:44:55; reboot", "$(reboot)"}), 0);
    EXPECT_EQ(box.tools(), Lines{"macset 00:11:22:33:44:55; reboot $(reboot)"});
}

} // namespace
