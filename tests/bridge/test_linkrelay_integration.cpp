// The real linkrelay program in both roles: a pseudo-terminal stands in for
// the controller's serial line, loopback UDP sockets for the server and the
// field network, fake tools for the module's own programs.
#include "IwinfoSample.h"
#include "TaskSyscall.h"
#include "linkrelay_process.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <signal.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;
const char *kMarkedRcs = "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red pw\n";
const char *kUsage = "you can choose the linkrelay to server or client.\n"
                     "             linkrelay sta\n"
                     "             linkrelay ap\n"
                     "             linkrelay ap debug\n";

struct Integration : ::testing::Test {
    Sandbox &box = Sandbox::instance();
    Pty pty;
    Udp server{"127.0.0.1", 0};   // the referee server's socket
    uint16_t fieldPort = freeUdpPort(); // the port a client-role bridge listens on

    void SetUp() override
    {
        box.writeFile(box.rcs, kMarkedRcs, 0755);
        box.clearTools();
    }
    std::vector<std::string> env(const std::string &tty = "") const
    {
        return {"LINKRELAY_TTY=" + (tty.empty() ? pty.slavePath : tty),
                "LINKRELAY_SERVER=127.0.0.1:" + std::to_string(server.port),
                "LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(fieldPort)};
    }
    // Writes frame to the serial line until a datagram arrives (the bridge may
    // still be starting); returns the datagram.
    Bytes relayOnce(const Bytes &frame, const Udp &receiver)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            pty.writeAll(frame);
            Bytes d = receiver.receive(100);
            if (!d.empty())
                return d;
        }
        return {};
    }
};

TEST_F(Integration, WrongArgumentCountPrintsUsageAfterTheFirstStartEdit)
{
    box.writeFile(box.rcs, "#!/bin/sh\nairjoin sta start Kovrant-red pw\n", 0755);
    for (const auto &args : std::vector<std::vector<std::string>>{{}, {"sta", "debug", "more"}}) {
        LinkrelayProcess p(args, env());
        EXPECT_EQ(p.waitExit(5000), 0);
        const std::string out = p.output();
        EXPECT_NE(out.find(kUsage), std::string::npos) << out;
    }
    EXPECT_EQ(box.readFile(box.rcs), "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red pw\n");
    EXPECT_EQ(box.tools(), std::vector<std::string>{"reboot"}); // once: the second start found the marker
}

TEST_F(Integration, MissingSerialDeviceEndsWithStatusZero)
{
    const std::string tty = box.root + "/no-tty";
    LinkrelayProcess p({"sta"}, env(tty));
    EXPECT_EQ(p.waitExit(5000), 0);
    EXPECT_NE(p.output().find("open " + tty + " failed:No such file or directory\n"), std::string::npos);
}

TEST_F(Integration, InvalidServerAddressEndsWithStatusZero)
{
    auto e = env();
    e.push_back("LINKRELAY_SERVER=127.0.0.1.5");
    LinkrelayProcess p({"sta"}, e);
    EXPECT_EQ(p.waitExit(5000), 0);
    EXPECT_NE(p.output().find("inet_pton error for 127.0.0.1.5\n"), std::string::npos);
}

TEST_F(Integration, TakenPortEndsWithStatusZero)
{
    Udp taken("0.0.0.0", 0);
    auto e = env();
    e.push_back("LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(taken.port));
    LinkrelayProcess p({"sta"}, e);
    EXPECT_EQ(p.waitExit(5000), 0);
    EXPECT_NE(p.output().find("bind client socket failed!\n"), std::string::npos);
}

TEST_F(Integration, ClientRoleRelaysBothWaysAndAnswersTheModuleCommands)
{
    box.writeFile(box.iwinfoOut, kStationIwinfo);
    LinkrelayProcess p({"sta"}, env());
    // Line-buffered output: the line shows while the program runs.
    ASSERT_TRUE(p.waitForOutput("register update cmd handler in client mode.\n", 5000)) << p.output();

    // Controller to server: one frame, one datagram, unchanged.
    const Bytes status = makeFrame(0x0001, 1, 3, 0x80, 0, Bytes(50, 0x21), 1, 3, 9);
    const Bytes got = relayOnce(status, server);
    EXPECT_EQ(got, status);

    // Server to controller: any bytes from the server's address, unchanged.
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7);
    server.sendTo("127.0.0.1", fieldPort, garbage);
    Bytes seen = pty.readBytes(garbage.size(), 2000);
    // Heartbeats may come in between: look for the datagram as one run of bytes.
    for (int i = 0; i < 20 && std::search(seen.begin(), seen.end(), garbage.begin(), garbage.end()) == seen.end(); ++i) {
        const Bytes more = pty.readBytes(garbage.size(), 200);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_NE(std::search(seen.begin(), seen.end(), garbage.begin(), garbage.end()), seen.end());

    // A datagram of 1500 bytes reaches the line as its first 1024.
    Bytes big(1500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(0x80 | (i % 100));
    server.sendTo("127.0.0.1", fieldPort, big);
    seen = pty.readBytes(1024, 2000);
    for (int i = 0; i < 20 && std::search(seen.begin(), seen.end(), big.begin(), big.begin() + 1024) == seen.end(); ++i) {
        const Bytes more = pty.readBytes(1024, 200);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_NE(std::search(seen.begin(), seen.end(), big.begin(), big.begin() + 1024), seen.end());
    EXPECT_EQ(std::search(seen.begin(), seen.end(), big.begin(), big.begin() + 1025), seen.end());

    // Not from the server's address: dropped.
    Udp stranger("127.0.0.2", 0);
    const Bytes foreign(40, 0x77);
    stranger.sendTo("127.0.0.1", fieldPort, foreign);
    // The server's datagram behind it reaches the line; the stranger's never.
    const Bytes after(40, 0x55);
    server.sendTo("127.0.0.1", fieldPort, after);
    seen = pty.readBytes(after.size(), 2000);
    for (int i = 0; i < 20 && std::search(seen.begin(), seen.end(), after.begin(), after.end()) == seen.end(); ++i) {
        const Bytes more = pty.readBytes(after.size(), 200);
        seen.insert(seen.end(), more.begin(), more.end());
    }
    EXPECT_NE(std::search(seen.begin(), seen.end(), after.begin(), after.end()), seen.end());
    EXPECT_EQ(std::search(seen.begin(), seen.end(), foreign.begin(), foreign.end()), seen.end());

    // Version query: answered on the serial line, never put on the network.
    pty.pending.clear();
    pty.writeAll(makeFrame(0x0080, 1, 3, 8, 0, {}, 1, 0));
    auto replies = pty.readFrames(1, 3000, 0x1500);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(frameCmd(replies[0]), 0x0080);
    EXPECT_EQ(replies[0][7], 1);
    EXPECT_EQ(hexOf(frameData(replies[0]).data(), 24), "0a0100010a010001" "000000000000" "00000000000000000000");
    // The controller's next frame is the first datagram to reach the server.
    const Bytes next = makeFrame(0x0001, 1, 3, 0x80, 0, Bytes(10, 0x42), 1, 3, 10);
    EXPECT_EQ(relayOnce(next, server), next);

    // Heartbeats reach the controller.
    auto beats = pty.readFrames(1, 10000, 0x0080);
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(frameCmd(beats[0]), 0x1500);
    // Link quality 55 and a Kovrant network, from one iwinfo run a beat.
    EXPECT_EQ(frameData(beats[0]), (Bytes{55, 1}));
    for (const std::string &tool : box.tools())
        EXPECT_EQ(tool, "iwinfo");
}

TEST_F(Integration, ServerRoleRelaysEveryFrameAndDatagramsFromAnyone)
{
    Udp field("127.0.0.1", 0); // stands for the field network's broadcast address
    auto e = env();
    e.push_back("LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(field.port));
    e.push_back("LINKRELAY_SERVER=127.0.0.1:" + std::to_string(fieldPort));
    LinkrelayProcess p({"ap", "debug"}, e);

    const Bytes command = makeFrame(0x0002, 1, 3, 1, 0, {1, 0, 0, 0, 5, 0}, 0x80, 0, 1);
    EXPECT_EQ(relayOnce(command, field), command);
    // A frame for the module is relayed too; the version query has no handler here.
    const Bytes version = makeFrame(0x0080, 1, 3, 8, 0, {}, 1, 0);
    pty.writeAll(version);
    EXPECT_EQ(field.receive(2000), version);
    // Nothing answers it on the line: the next bytes there are the robot's
    // report below.
    EXPECT_TRUE(p.waitForOutput("uart_to_socket_thread:send 16 datas \n", 2000));

    Udp robot("127.0.0.3", 0);
    const Bytes report = makeFrame(0x0001, 2, 7, 0x80, 0, Bytes(20, 3), 1, 7);
    robot.sendTo("127.0.0.1", fieldPort, report);
    EXPECT_EQ(pty.readBytes(report.size(), 2000), report);
    EXPECT_TRUE(p.waitForOutput("socket_to_uart_thread:received data length:" + std::to_string(report.size()), 2000));
}

TEST_F(Integration, UpdateIsReceivedVerifiedAndInstalled)
{
    box.writeFile(box.sbin + "/linkrelay", "old program\n", 0755);
    unlink((box.sbin + "/linkrelay_backup").c_str());
    Bytes program(3000);
    RAND_bytes(program.data(), static_cast<int>(program.size()));
    Bytes image = program;
    const Bytes sig = box.sign(program);
    image.insert(image.end(), sig.begin(), sig.end());
    Bytes digest(16);
    unsigned dlen = 0;
    EVP_Digest(image.data(), image.size(), digest.data(), &dlen, EVP_md5(), nullptr);

    LinkrelayProcess p({"sta"}, env());
    ASSERT_TRUE(p.waitForOutput("register update cmd handler in client mode.\n", 5000));
    const Bytes tail(12, 0x3C);
    auto le32 = [](uint32_t v) {
        return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes o;
        for (const Bytes &b : parts)
            o.insert(o.end(), b.begin(), b.end());
        return o;
    };
    auto reply = [&](uint16_t cmd) {
        auto f = pty.readFrames(1, 3000, 0x1500);
        return (f.empty() || frameCmd(f[0]) != cmd) ? Bytes{} : frameData(f[0]);
    };

    pty.writeAll(makeFrame(0x0081, 1, 3, 8, 0, join({le32(uint32_t(image.size())), le32(0), tail})));
    ASSERT_EQ(reply(0x0081), join({{0}, tail}));
    const uint32_t chunks = uint32_t((image.size() + 255) / 256);
    for (uint32_t i = 0; i < chunks; ++i) {
        Bytes chunk(image.begin() + i * 256, image.begin() + std::min<size_t>(image.size(), (i + 1) * 256));
        chunk.resize(256, 0);
        pty.writeAll(makeFrame(0x0082, 1, 3, 8, 0, join({le32(i), chunk, tail})));
        ASSERT_EQ(reply(0x0082), join({{0}, le32(i), tail})) << "chunk " << i;
        const Bytes progress = reply(0x1502);
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0], uint8_t(uint64_t(std::min<size_t>(image.size(), (i + 1) * 256)) * 100 / image.size()));
    }
    pty.writeAll(makeFrame(0x0083, 1, 3, 8, 0, join({{0}, digest, tail})));
    EXPECT_EQ(reply(0x0083), join({{0}, tail}));
    EXPECT_EQ(reply(0x1502), Bytes{0xFF});

    EXPECT_EQ(box.readFile(box.sbin + "/linkrelay"), std::string(program.begin(), program.end()));
    EXPECT_EQ(box.readFile(box.sbin + "/linkrelay_backup"), "old program\n");
    struct stat st;
    ASSERT_EQ(stat((box.sbin + "/linkrelay").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The reboot follows the reply; on a busy machine its start can take a
    // while.
    for (int i = 0; i < 1000; ++i) {
        const auto t = box.tools();
        if (std::find(t.begin(), t.end(), "reboot") != t.end())
            break;
        usleep(10000);
    }
    const auto t = box.tools();
    EXPECT_NE(std::find(t.begin(), t.end(), "reboot"), t.end());
}

// The hardware address is printed when the interface has one; without the
// interface the system's error text is printed and the bridge runs on.
TEST_F(Integration, HardwareAddressLineOrErrorText)
{
    {
        auto e = env();
        e.push_back("LINKRELAY_IFNAME=lo");
        LinkrelayProcess p({"ap"}, e);
        EXPECT_TRUE(p.waitForOutput("mac adress:00.00.00.00.00.00\n", 5000)) << p.output();
    }
    LinkrelayProcess p({"sta"}, env()); // the sandbox names an interface that does not exist
    EXPECT_TRUE(p.waitForOutput(std::string(strerror(ENODEV)) + "\n", 5000)) << p.output();
    const Bytes frame = makeFrame(0x0001, 1, 3, 0x80, 0, {4});
    EXPECT_EQ(relayOnce(frame, server), frame);
}

// The heartbeat period set by the controller takes effect at the next pause,
// made longer and then shorter. No beats are counted in a window: the test
// looks at the gap between two beats that both follow the change on the line
// (a version reply sent behind the period command marks the change), against
// a long period that a pause can only exceed.
TEST_F(Integration, HeartbeatPeriodChangeTakesEffectAtTheNextPause)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kLongMs = 4000;
    constexpr int kSlackMs = 1000; // how late the test may read a beat
    LinkrelayProcess p({"sta"}, env());
    ASSERT_TRUE(p.waitForOutput("register update cmd handler in client mode.\n", 5000));
    // Sets the period, then waits for the marker reply: every beat after it
    // on the line pauses with the new period.
    auto setPeriod = [&](uint16_t ms) {
        pty.pending.clear();
        pty.writeAll(makeFrame(0x1501, 1, 3, 8, 0, {uint8_t(ms & 0xFF), uint8_t(ms >> 8)}));
        pty.writeAll(makeFrame(0x0080, 1, 3, 8, 0, {}));
        for (;;) {
            const auto f = pty.readFrames(1, 10000);
            if (f.empty())
                return false;
            if (frameCmd(f[0]) == 0x0080)
                return true;
        }
    };
    // The gap between the next two beats, in milliseconds (-1 when one is missing).
    auto gapBetweenNextTwoBeats = [&] {
        Clock::time_point first;
        for (int seen = 0; seen < 2;) {
            const auto f = pty.readFrames(1, kLongMs + 15000);
            if (f.empty())
                return -1L;
            EXPECT_EQ(frameCmd(f[0]), 0x1500);
            if (++seen == 1)
                first = Clock::now();
        }
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count());
    };

    ASSERT_TRUE(setPeriod(kLongMs));
    const long longGap = gapBetweenNextTwoBeats();
    EXPECT_GE(longGap, kLongMs - kSlackMs);

    ASSERT_TRUE(setPeriod(100));
    const long shortGap = gapBetweenNextTwoBeats();
    ASSERT_GE(shortGap, 0);
    EXPECT_LT(shortGap, kLongMs - kSlackMs);
}

struct RoleCase {
    const char *name;
    std::vector<std::string> args;
    bool client;
    bool debug;
};
class IntegrationRole : public Integration, public ::testing::WithParamInterface<RoleCase> {};

// The first argument picks the role (exactly "sta" is the client), any second
// one turns on debug output; the role decides where serial frames go.
TEST_P(IntegrationRole, ArgumentsChooseRoleAndDebug)
{
    const RoleCase &c = GetParam();
    Udp remote("127.0.0.1", 0);
    const uint16_t localPort = freeUdpPort();
    const std::string remoteText = "127.0.0.1:" + std::to_string(remote.port);
    const std::string localText = "127.0.0.1:" + std::to_string(localPort);
    auto e = env();
    e.push_back("LINKRELAY_SERVER=" + (c.client ? remoteText : localText));
    e.push_back("LINKRELAY_BROADCAST=" + (c.client ? localText : remoteText));
    LinkrelayProcess p(c.args, e);
    const Bytes frame = makeFrame(0x0001, 1, 3, 0x80, 0, {1, 2, 3});
    EXPECT_EQ(relayOnce(frame, remote), frame);
    // A line that must come is waited for; one that must not is looked for briefly.
    EXPECT_EQ(p.waitForOutput("register update cmd handler in client mode.", c.client ? 5000 : 300), c.client);
    EXPECT_EQ(p.waitForOutput("uart_to_socket_thread:send 19 datas", c.debug ? 5000 : 300), c.debug);
}
INSTANTIATE_TEST_SUITE_P(Cases, IntegrationRole,
                         ::testing::Values(RoleCase{"sta", {"sta"}, true, false},
                                           RoleCase{"sta_debug", {"sta", "x"}, true, true},
                                           RoleCase{"ap", {"ap"}, false, false},
                                           RoleCase{"ap_debug", {"ap", "debug"}, false, true},
                                           RoleCase{"capital_STA", {"STA"}, false, false},
                                           RoleCase{"other_debug", {"relay", "1"}, false, true}),
                         [](const ::testing::TestParamInfo<RoleCase> &i) { return std::string(i.param.name); });

// What one thread of a process is doing: blocked in a system call that ends
// only when something arrives (no timeout), or anything else, as text.
bool blockedWithoutTimeout(const std::string &task, std::string *seen)
{
    const TaskSyscall s = readTaskSyscall(task);
    *seen = s.text;
    if (s.nr == SYS_read || s.nr == SYS_recvfrom)
        return true; // the serial line and the UDP socket block for ever
    if (s.nr == SYS_futex)
        return s.arg[3] == 0; // no timeout given
    return false;
}

// Idle, the bridge waits for data and nothing else: each of its threads is
// blocked in a read, a receive or a wait without a timeout, so none of them
// wakes until a byte or a datagram comes. (The server role, which has no
// heartbeat: the client role's heartbeat thread sleeps its period.)
TEST_F(Integration, IdleServerRoleWaitsWithoutATimeout)
{
    Udp field("127.0.0.1", 0);
    auto e = env();
    e.push_back("LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(field.port));
    e.push_back("LINKRELAY_SERVER=127.0.0.1:" + std::to_string(fieldPort));
    LinkrelayProcess p({"ap"}, e);
    // Up, and back to waiting after a frame has gone through.
    const Bytes frame = makeFrame(0x0002, 1, 3, 1, 0, {1, 2, 3}, 0x80, 0, 1);
    ASSERT_EQ(relayOnce(frame, field), frame);

    const std::string taskDir = "/proc/" + std::to_string(p.pid) + "/task";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string report;
    bool allBlocked = false;
    while (!allBlocked && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report.clear();
        size_t threads = 0, blocked = 0;
        DIR *d = opendir(taskDir.c_str());
        ASSERT_NE(d, nullptr);
        while (dirent *t = readdir(d)) {
            if (t->d_name[0] == '.')
                continue;
            std::string seen;
            ++threads;
            if (blockedWithoutTimeout(taskDir + "/" + t->d_name, &seen))
                ++blocked;
            report += std::string(t->d_name) + ": " + seen + "\n";
        }
        closedir(d);
        // The main thread and the frame reader, UDP receiver and serial reader.
        allBlocked = threads >= 4 && blocked == threads;
    }
    EXPECT_TRUE(allBlocked) << report;
}

// Tools the bridge runs inherit none of its sockets, its serial line or the
// update file it is receiving.
TEST_F(Integration, ToolsInheritNoSocketOrSerialDescriptor)
{
    const std::string killall = box.fakeBin + "/killall";
    const std::string saved = box.readFile(killall);
    box.writeFile(killall,
                  "#!/bin/sh\nfor f in /proc/$$/fd/*; do printf 'fd %s\\n' \"$(readlink \"$f\")\" >> \"$FAKE_TOOL_LOG\"; done\n",
                  0755);
    {
        LinkrelayProcess p({"sta"}, env());
        ASSERT_TRUE(p.waitForOutput("register update cmd handler in client mode.\n", 5000));
        // An update in progress: its file is open while the tool runs.
        Bytes start{0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        start.resize(20, 0x3C);
        pty.writeAll(makeFrame(0x0081, 1, 3, 8, 0, start));
        const auto started = pty.readFrames(1, 3000, 0x1500);
        ASSERT_EQ(started.size(), 1u);
        ASSERT_EQ(frameCmd(started[0]), 0x0081);
        ASSERT_EQ(frameData(started[0])[0], 0);
        pty.writeAll(makeFrame(0x1402, 1, 3, 8, 0, {7})); // stops wpa_supplicant only
        const auto joined = pty.readFrames(1, 3000, 0x1500);
        ASSERT_EQ(joined.size(), 1u);
        ASSERT_EQ(frameCmd(joined[0]), 0x1402);
    }
    box.writeFile(killall, saved, 0755);
    const auto lines = box.tools();
    std::vector<std::string> fds;
    for (const auto &l : lines)
        if (l.rfind("fd ", 0) == 0)
            fds.push_back(l);
    ASSERT_FALSE(fds.empty());
    for (const auto &l : fds) {
        EXPECT_EQ(l.find("socket:"), std::string::npos) << l;
        EXPECT_EQ(l.find(pty.slavePath), std::string::npos) << l;
        EXPECT_EQ(l.find(box.updateDir), std::string::npos) << l;
    }
}

// A test program that dies without ending its bridge does not leave the
// bridge running: the bridge is killed with it.
TEST_F(Integration, BridgeEndsWithTheProgramThatStartedIt)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        LinkrelayProcess bridge({"sta"}, env());
        bridge.waitForOutput("register update cmd handler in client mode.\n", 5000);
        const pid_t pid = bridge.pid;
        (void)!write(p[1], &pid, sizeof pid);
        _exit(0); // no destructor runs
    }
    close(p[1]);
    pid_t bridgePid = -1;
    const ssize_t got = read(p[0], &bridgePid, sizeof bridgePid);
    close(p[0]);
    waitpid(program, nullptr, 0);
    ASSERT_EQ(got, ssize_t(sizeof bridgePid));
    ASSERT_GT(bridgePid, 0);
    // Gone, or dead and waiting to be reaped by whoever adopted it.
    const auto ended = [bridgePid] {
        if (kill(bridgePid, 0) != 0)
            return true;
        std::ifstream stat("/proc/" + std::to_string(bridgePid) + "/stat");
        std::string pid, comm, state;
        stat >> pid >> comm >> state;
        return state == "Z";
    };
    for (int i = 0; i < 500 && !ended(); ++i)
        usleep(10000);
    EXPECT_TRUE(ended()) << "linkrelay " << bridgePid << " outlived the program that started it";
    if (!ended())
        kill(bridgePid, SIGKILL);
}

} // namespace
