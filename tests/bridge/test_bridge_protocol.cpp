// Frame reader, frame builder and command table: resynchronisation, checksum
// and length errors, frames split over reads and over the end of the ring
// buffer, which frames go to the network in each role, and the frames the
// bridge builds itself.
#include "GoldenFrames.h"
#include "bridge_sandbox.h"
#include "protocal.h"
#include "uart.h"
#include "wifimain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// Calls made by recordA and recordB, in call order: the recorder's tag (1 for A, 2 for B) and a
// copy of the frame. SetUp clears it, so each reader test sees only its own calls.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> gHandled;

// Copies all total bytes, header and checksums included, so a test can compare the frame after the
// reader has moved on.
void recordA(const uint8_t *frame, uint16_t total)
{
    gHandled.push_back({1, std::vector<uint8_t>(frame, frame + total)});
}
void recordB(const uint8_t *frame, uint16_t total)
{
    gHandled.push_back({2, std::vector<uint8_t>(frame, frame + total)});
}

// Recomputes both checksums after a test has edited header bytes. The header's CRC8 goes first
// because it sits at byte 13, inside the range that the CRC16 at the end of the frame covers; the
// other order would leave a stale CRC16.
void resign(std::vector<uint8_t> &f)
{
    Append_CRC8_Check_Sum(f.data(), 14);
    Append_CRC16_Check_Sum(f.data(), static_cast<uint32_t>(f.size()));
}

// Feeds bytes to the reader through a ring buffer and collects what it relays on a local UDP
// socket. The usual sequence is put, drain, sent; the tests on a single rejection call
// PRO_read_step directly so they can look at the buffer after one step.
struct ReaderTest : ::testing::Test {
    FIFO_S *fifo = nullptr;
    Udp server;
    sockaddr_in remote;

    void SetUp() override
    {
        Sandbox::instance();
        fifo = FIFO_S_Create(1024);
        remote = server.address();
        // The bridge's global socket, through which relayed frames leave for remote. TearDown
        // closes it and sets it back to -1, the value check_sock rejects.
        serverfd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        apptype = APP_CLIENT;
        g_debug_status = 0;
        gHandled.clear();
        // The command table is global, so entries left by an earlier test must go before recordA
        // becomes the only handler, for 0x0080.
        ModuleCmdIdFuncTableInit();
        ProPackageHandleFuncRegister(0x0080, recordA);
    }
    void TearDown() override
    {
        close(serverfd);
        serverfd = -1;
        FIFO_S_Destroy(fifo);
    }
    // Fails if the ring takes fewer bytes than given. The ASSERT leaves only this helper; the
    // calling test carries on.
    void put(const std::vector<uint8_t> &b) { ASSERT_EQ(FIFO_S_Puts(fifo, b.data(), b.size()), (int)b.size()); }
    // Steps the reader until it needs more bytes; returns the statuses seen.
    std::vector<ProStatus> drain()
    {
        std::vector<ProStatus> seen;
        // The bound keeps a reader that stops making progress from hanging the test. The last
        // status returned is normally the one that ended the loop, which the split-frame test
        // relies on.
        for (int i = 0; i < 10000; ++i) {
            const ProStep s = PRO_read_step(fifo, &remote);
            seen.push_back(s.status);
            if (s.status == PRO_EMPTY || s.status == PRO_WAIT_HEADER || s.status == PRO_WAIT_FRAME ||
                s.status == PRO_NO_SOF)
                break;
        }
        return seen;
    }
    // Gathers datagrams until one wait of timeoutMs brings nothing, so every call costs at least
    // one full timeout, also when frames did arrive.
    std::vector<std::vector<uint8_t>> sent(int timeoutMs = 50)
    {
        std::vector<std::vector<uint8_t>> out;
        for (;;) {
            auto d = server.receive(timeoutMs);
            if (d.empty())
                break;
            out.push_back(d);
        }
        return out;
    }
};

TEST_F(ReaderTest, GarbageBeforeAFrameIsDroppedSilently)
{
    const auto frame = makeFrame(0x0001, 1, 3, 0x80, 0, {1, 2, 3, 4});
    // None of these five bytes is the start byte 0x5A, so the reader has to skip them all to reach
    // the frame.
    put({0x00, 0x11, 0xA5, 0xFF, 0x13});
    put(frame);
    testing::internal::CaptureStdout();
    drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], frame);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 0);
}

TEST_F(ReaderTest, BadHeaderCrcDropsOneByteAndSearchesOn)
{
    auto bad = makeFrame(0x0001, 1, 3, 0x80, 0, {9, 9});
    // Byte 13 is the header's CRC8, the last of the 14 header bytes. Flipping one bit makes the
    // header fail before its length is used.
    bad[13] ^= 0x01;
    const auto good = makeFrame(0x0002, 1, 3, 0x80, 0, {7});
    put(bad);
    put(good);
    testing::internal::CaptureStdout();
    const ProStep first = PRO_read_step(fifo, &remote);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.status, PRO_BAD_CRC8);
    EXPECT_EQ(text, "header crc8 failed!\n");
    // Only the start byte is gone: 18 + 17 - 1 = 34 bytes stay. Dropping more could lose a real
    // frame that begins inside the bad header.
    EXPECT_EQ(FIFO_S_CountUsed(fifo), static_cast<int>(bad.size() + good.size() - 1));
    drain();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], good);
}

TEST_F(ReaderTest, OnlyTheLowTwelveBitsOfTheLengthCount)
{
    auto f = makeFrame(0x0001, 1, 3, 0x80, 0, std::vector<uint8_t>(0x10, 0x33));
    // Sets bits 12 and 14 of the little-endian length in bytes 1 and 2, turning 0x0010 into
    // 0x5010. Masked with 0x0FFF it is 16 again, the true data size, and the frame must be relayed
    // with the extra bits intact.
    f[2] |= 0x50;
    resign(f);
    put(f);
    drain();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], f);
}

TEST_F(ReaderTest, LengthOneThousandIsAcceptedOneMoreIsTooBig)
{
    // 1000 data bytes plus 14 header and 2 CRC16 bytes make 1016, which still fits the 1024-byte
    // ring.
    const auto ok = makeFrame(0x0001, 1, 3, 0x80, 0, std::vector<uint8_t>(1000, 0x42));
    put(ok);
    drain();
    auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 1016u);

    auto big = makeFrame(0x0001, 1, 3, 0x80, 0, {}, 1, 0, 0x1234);
    // Claims 1001 data bytes (0x3E9, so 0xE9 then 0x03) in a frame that has none. It is signed
    // again so that the header check passes and the size limit is what rejects it. Sequence 0x1234
    // is the 4660 in the message.
    big[1] = 1001 & 0xFF;
    big[2] = 1001 >> 8;
    resign(big);
    put(big);
    testing::internal::CaptureStdout();
    const ProStep s = PRO_read_step(fifo, &remote);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "packge seq:4660,data is too big!\n");
    EXPECT_EQ(s.status, PRO_TOO_BIG);
    EXPECT_EQ(FIFO_S_CountUsed(fifo), 2); // 14 header bytes dropped
}

TEST_F(ReaderTest, BadFrameCrcDropsFourteenBytesAndFindsTheNextFrame)
{
    auto bad = makeFrame(0x0001, 1, 3, 0x80, 0, std::vector<uint8_t>(20, 1), 1, 0, 77);
    // Byte 20 is the seventh data byte (14 + 6), so the header still passes and only the CRC16
    // fails.
    bad[20] ^= 0xFF;
    const auto good = makeFrame(0x0001, 1, 4, 0x80, 0, {5, 6});
    put(bad);
    put(good);
    testing::internal::CaptureStdout();
    const ProStep s = PRO_read_step(fifo, &remote);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pacakge data crc16 failed!\npakge seq:77\n");
    EXPECT_EQ(s.status, PRO_BAD_CRC16);
    // The header alone is dropped: 36 + 18 - 14 = 40 bytes remain. The damaged frame's data is
    // searched like any other bytes.
    EXPECT_EQ(FIFO_S_CountUsed(fifo), static_cast<int>(bad.size() + good.size() - 14));
    drain();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], good);
}

// A real frame that starts inside a damaged one is still found.
TEST_F(ReaderTest, FrameHiddenInsideADamagedFrameIsFound)
{
    const auto inner = makeFrame(0x0001, 2, 2, 0x80, 0, {1});
    std::vector<uint8_t> outerData(40, 0);
    // The inner frame starts at byte 14 + 5 = 19 of the outer one. After the outer CRC16 fails,
    // the reader drops 14 bytes, skips five zeros and meets the inner start byte; discarding the
    // whole outer frame would lose it.
    std::copy(inner.begin(), inner.end(), outerData.begin() + 5);
    auto outer = makeFrame(0x0001, 1, 1, 0x80, 0, outerData);
    outer.back() ^= 0x55;
    put(outer);
    drain();
    const auto out = sent();
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0], inner);
}

TEST_F(ReaderTest, FrameSplitOverReadsIsHandledWhenTheLastByteArrives)
{
    const auto f = makeFrame(0x0001, 1, 3, 0x80, 0, std::vector<uint8_t>(30, 0xAB));
    // Sends all but the last of the 46 bytes one at a time. After each one the reader must be
    // waiting, not rejecting the partial frame or dropping its bytes.
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        put({f[i]});
        const auto st = drain();
        EXPECT_TRUE(st.back() == PRO_WAIT_HEADER || st.back() == PRO_WAIT_FRAME) << "byte " << i;
    }
    EXPECT_TRUE(sent(10).empty());
    put({f.back()});
    drain();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], f);
}

TEST_F(ReaderTest, FrameAcrossTheEndOfTheStoragePassesBothChecksums)
{
    const std::vector<uint8_t> filler(1000, 0);
    // Moves both indices to 1000 and leaves the ring empty. The 66-byte frame then has 24 bytes at
    // the end of the storage and 42 at its start, so both checksums have to follow the wrap.
    put(filler);
    FIFO_S_Discard(fifo, 1000);
    const auto f = makeFrame(0x0001, 1, 3, 0x80, 0, std::vector<uint8_t>(50, 0x5A));
    put(f);
    ASSERT_LT(fifo->writeIndex, fifo->readIndex); // the frame wraps
    drain();
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], f);
}

// One routing rule: for a role, receiver and command, whether a local handler runs and whether the
// frame goes to the network. The two are independent; both or neither can be true.
struct RouteCase {
    int role;
    uint8_t receiver;
    uint16_t cmd;
    bool handled;
    bool relayed;
};
class ReaderRoute : public ReaderTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ReaderRoute, FramesGoToHandlersAndNetworkByRole)
{
    const RouteCase c = GetParam();
    apptype = c.role;
    const auto f = makeFrame(c.cmd, 1, 3, c.receiver, 0, {1, 2});
    put(f);
    drain();
    EXPECT_EQ(!gHandled.empty(), c.handled);
    const auto out = sent();
    EXPECT_EQ(out.size(), c.relayed ? 1u : 0u);
    if (c.relayed && !out.empty())
        EXPECT_EQ(out[0], f);
}
// Receivers 1 and 0x80 are only relayed, even when the command has a handler. Receivers 8 and 0xFF
// are offered to the handlers, and the server relays them as well while the client does not. So
// 0xFF with the unregistered 0x0999 vanishes on a client but still reaches the network from a
// server.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderRoute,
    ::testing::Values(RouteCase{APP_CLIENT, 1, 0x0080, false, true}, RouteCase{APP_SERVER, 1, 0x0080, false, true},
                      RouteCase{APP_CLIENT, 0x80, 0x0001, false, true},
                      RouteCase{APP_CLIENT, 8, 0x0080, true, false}, RouteCase{APP_SERVER, 8, 0x0080, true, true},
                      RouteCase{APP_CLIENT, 0xFF, 0x0999, false, false},
                      RouteCase{APP_SERVER, 0xFF, 0x0999, false, true},
                      RouteCase{APP_CLIENT, 0xFF, 0x0080, true, false}));

TEST_F(ReaderTest, HandlersSeeTheWholeFrameInRegistrationOrder)
{
    // The same command is registered twice, B before A. Both entries must be kept and called,
    // giving tags 2 then 1; a table that replaced duplicates would record one call.
    ProPackageHandleFuncRegister(0x0555, recordB);
    ProPackageHandleFuncRegister(0x0555, recordA);
    const auto f = makeFrame(0x0555, 1, 3, 8, 0, {4, 5, 6});
    put(f);
    drain();
    ASSERT_EQ(gHandled.size(), 2u);
    EXPECT_EQ(gHandled[0].first, 2);
    EXPECT_EQ(gHandled[1].first, 1);
    EXPECT_EQ(gHandled[0].second, f);
}

TEST_F(ReaderTest, DebugModePrintsTheSendAndTheFrame)
{
    g_debug_status = 1;
    const auto f = makeFrame(0x0001, 1, 3, 0x80, 0, {});
    put(f);
    testing::internal::CaptureStdout();
    drain();
    const std::string text = testing::internal::GetCapturedStdout();
    // The server's port is known only at run time, so the expected text is built here. The 16 is
    // the size of a frame without data.
    char expect[128];
    snprintf(expect, sizeof expect, "uart_to_socket_thread:send 16 datas \nbroacast ip address:127.0.0.1, port is %d\n",
             server.port);
    EXPECT_EQ(text.substr(0, std::strlen(expect)), expect);
    // The start byte followed by a zero length, which shows that the frame dump was printed too.
    EXPECT_NE(text.find("5a,00,00,"), std::string::npos);
}

// A full table refuses a new entry with -1, and initialising it again empties it and makes room.
TEST(CommandTable, FiftyEntriesThenRefused)
{
    ModuleCmdIdFuncTableInit();
    for (int i = 0; i < MODULE_CMD_TABLE_SIZE; ++i)
        EXPECT_EQ(ProPackageHandleFuncRegister(static_cast<uint16_t>(0x100 + i), recordA), 0);
    EXPECT_EQ(ProPackageHandleFuncRegister(0x0777, recordA), -1);
    ModuleCmdIdFuncTableInit();
    EXPECT_EQ(gModuleCmdFunctionTable[0].handler, nullptr);
    EXPECT_EQ(ProPackageHandleFuncRegister(0x0777, recordA), 0);
}

TEST(RegisteredCommands, RolesGetTheirHandlers)
{
    testing::internal::CaptureStdout();
    register_module_handlers(APP_SERVER);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gModuleCmdFunctionTable[0].cmd_id, MODULE_CMD_SET_WIFI_MODE);
    EXPECT_EQ(gModuleCmdFunctionTable[1].cmd_id, MODULE_CMD_SET_MAC_ADDR);
    // A null handler marks the end of the entries. The table is not initialised in this test, so
    // this also shows that registering for a role leaves nothing from earlier registrations.
    EXPECT_EQ(gModuleCmdFunctionTable[2].handler, nullptr);
    testing::internal::CaptureStdout();
    register_module_handlers(APP_CLIENT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "register update cmd handler in client mode.\n");
    const uint16_t expected[] = {0x1400, 0x1401, 0x0081, 0x0082, 0x0083, 0x0080, 0x1501, 0x1402};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gModuleCmdFunctionTable[i].cmd_id, expected[i]);
    // Had the client's eight entries been added behind the server's two, slot 8 would be in use.
    EXPECT_EQ(gModuleCmdFunctionTable[8].handler, nullptr);
}

TEST(Checksums, BridgeFormsStartFromTheFrameValues)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(cal_crc_8(abc, 3), 0xD7);
    EXPECT_EQ(cal_crc_16(abc, 3), 0xB34D);
}

TEST(Checksums, RingBufferFormsMatchAcrossTheWrap)
{
    FIFO_S *fifo = FIFO_S_Create(32);
    // With both indices at 27 of 32, the twelve bytes lie five before the end and seven after it.
    // The flat forms over the same bytes give the expected values.
    std::vector<uint8_t> filler(27, 0);
    FIFO_S_Puts(fifo, filler.data(), 27);
    FIFO_S_Discard(fifo, 27);
    const uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c'};
    FIFO_S_Puts(fifo, bytes, sizeof bytes);
    EXPECT_EQ(fifo_cal_crc_8(fifo, sizeof bytes), cal_crc_8(bytes, sizeof bytes));
    EXPECT_EQ(fifo_cal_crc_16(fifo, sizeof bytes), cal_crc_16(bytes, sizeof bytes));
    EXPECT_EQ(fifo_cal_crc_8(nullptr, 3), 0xFF);
    EXPECT_EQ(fifo_cal_crc_16(nullptr, 3), 0xFFFF);
    FIFO_S_Destroy(fifo);
}

TEST(Conversions, StringToNum)
{
    uint8_t out[4] = {};
    // The last argument counts output bytes, not characters: eight digits fill four bytes.
    EXPECT_EQ(string_to_num("00ff1a9c", out, 4), 0);
    EXPECT_EQ(hexOf(out, 4), "00ff1a9c");
    // A character that is no lower-case hex digit repeats the previous value.
    uint8_t two[2] = {};
    // The x repeats the 1 and the Z repeats the 3, giving 0x11 and 0x33. Bad characters do not
    // make the call fail.
    EXPECT_EQ(string_to_num("1x3Z", two, 2), 0);
    EXPECT_EQ(hexOf(two, 2), "1133");
    EXPECT_EQ(string_to_num(nullptr, out, 2), -1);
    EXPECT_EQ(string_to_num("00", out, 0), -1);
    // A count of 3 is refused even with six digits supplied, whereas 2 and 4 are accepted above.
    EXPECT_EQ(string_to_num("000000", out, 3), -1);
    EXPECT_EQ(bigtolitter(0x1234), 0x3412);
    // Descriptor 0 counts as valid; only the negative one is refused here.
    EXPECT_TRUE(check_sock(0));
    EXPECT_FALSE(check_sock(-1));
}

TEST(Conversions, PrintPackage)
{
    const uint8_t b[] = {0x5A, 0x00, 0xFF};
    testing::internal::CaptureStdout();
    print_package(b, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "5a,00,ff,\n");
}

// ---- frame builder (writes to a pseudo-terminal standing in for the serial line) ----

struct BuilderTest : ::testing::Test {
    // Shared by all builder tests and kept for the rest of the run, so each test must read
    // everything it causes to be written, or the next one finds leftovers.
    static Pty *pty;
    static void SetUpTestSuite()
    {
        Sandbox::instance();
        if (pty)
            return; // one serial line for the whole program
        pty = new Pty;
        // Has to be set before open_uart, so that the bridge opens the pseudo-terminal and its
        // frames can be read from pty.
        setenv("LINKRELAY_TTY", pty->slavePath.c_str(), 1);
        Sandbox::instance().assertSafe();
        testing::internal::CaptureStdout();
        ASSERT_EQ(open_uart(APP_CLIENT), 0);
        testing::internal::GetCapturedStdout();
    }
};
Pty *BuilderTest::pty = nullptr;

TEST_F(BuilderTest, EmptyFrameIsSixteenBytesSignedByTheModule)
{
    // Read before sending, because the builder puts the current number in the frame and then
    // advances it.
    const uint16_t seq = m_seq_number.load();
    ASSERT_EQ(KV_Potocol_Transmit(0x1234, 0xFE, 7, 1, 2, nullptr, 0), 16);
    const auto frames = pty->readFrames(1, 1000);
    ASSERT_EQ(frames.size(), 1u);
    const auto &f = frames[0];
    ASSERT_EQ(f.size(), 16u);
    EXPECT_TRUE(frameChecksumsOk(f));
    EXPECT_EQ(f[0], 0x5A);
    EXPECT_EQ(f[3] | (f[4] << 8), seq);
    EXPECT_EQ(f[5], 0xFE);
    EXPECT_EQ(f[6], 7);
    EXPECT_EQ(f[7], 1);
    EXPECT_EQ(f[8], 2);
    EXPECT_EQ(f[9], 8);
    // Bytes 9 and 10 name the sender. The caller passes only the receiver, so the builder fills
    // these in itself.
    EXPECT_EQ(f[10], 0);
    EXPECT_EQ(frameCmd(f), 0x1234);
}

// The bridge's own frames are the hand-written ones, byte for byte.
TEST_F(BuilderTest, RadioFramesAreTheHandWrittenBytes)
{
    int checked = 0;
    for (const GoldenFrame &g : goldenFrames()) {
        // The builder has no sender argument, so golden frames from other senders cannot be
        // reproduced with it.
        if (g.senderType != MODULE_TYPE_RADIO || g.senderId != 0)
            continue;
        // The sequence number is part of the frame and of its CRC16, so it must match the golden
        // one for the bytes to be equal.
        m_seq_number = g.seq;
        ASSERT_EQ(KV_Potocol_Transmit(g.cmd, g.robot.robot_type, g.robot.robot_id, g.receiverType, g.receiverId,
                                      g.data.data(), static_cast<uint16_t>(g.data.size())),
                  static_cast<int>(g.bytes.size()));
        EXPECT_EQ(pty->readBytes(g.bytes.size(), 1000), g.bytes) << g.name;
        // The number is 16 bits wide, so the cast makes 65535 be followed by 0.
        EXPECT_EQ(m_seq_number.load(), static_cast<uint16_t>(g.seq + 1));
        ++checked;
    }
    // Without this the test would pass if the filter skipped every golden frame.
    EXPECT_GT(checked, 0);
}

TEST_F(BuilderTest, DataUpTo112BytesOnly)
{
    std::vector<uint8_t> data(113, 0x11);
    testing::internal::CaptureStdout();
    // One byte over the limit must return -1 and write nothing. The 112-byte frame that follows is
    // 14 + 112 + 2 = 128 bytes, so any stray output would shift the 128 bytes read below.
    EXPECT_EQ(KV_Potocol_Transmit(0x0001, 0, 0, 1, 0, data.data(), 113), -1);
    testing::internal::GetCapturedStdout();
    // The frame sent next is the first thing on the line.
    EXPECT_EQ(KV_Potocol_Transmit(0x0001, 0, 0, 1, 0, data.data(), 112), 128);
    const std::vector<uint8_t> line = pty->readBytes(128, 1000);
    // Hands the bytes back to the reader so that readFrames can parse them without waiting for
    // more.
    pty->pending = line;
    const auto frames = pty->readFrames(1, 0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], line);
    EXPECT_EQ(frameData(frames[0]), std::vector<uint8_t>(112, 0x11));
}

// The heartbeat thread and the frame reader build frames at the same time:
// each frame reaches the line whole, and the sequence numbers on the line rise
// by one from frame to frame (a number is never taken by one thread while the
// other writes the next).
TEST_F(BuilderTest, FramesFromTwoThreadsStayWholeWithNumbersRisingByOne)
{
    constexpr int kEach = 3000;
    auto burst = [](uint8_t tag) {
        for (int i = 0; i < kEach; ++i) {
            uint8_t d[40];
            std::memset(d, tag, sizeof d);
            KV_Potocol_Transmit(0x1500, 0xFF, 0xFF, 1, 0, d, sizeof d);
        }
    };
    std::vector<std::vector<uint8_t>> frames;
    // Reading starts before the writers because 6000 frames of 56 bytes are far more than a
    // pseudo-terminal buffers; without a reader the writers would stall.
    std::thread reader([&] { frames = pty->readFrames(2 * kEach, 20000); });
    std::thread a(burst, 0xAA), b(burst, 0xBB);
    a.join();
    b.join();
    reader.join();
    ASSERT_EQ(frames.size(), static_cast<size_t>(2 * kEach));
    int outOfOrder = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto d = frameData(frames[i]);
        // Each thread fills its data with a single tag, so a mix of 0xAA and 0xBB in one frame
        // means that two writes were interleaved.
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [&](uint8_t x) { return x == d[0]; })) << "frame " << i;
        // Compares neighbours on the line, whichever thread sent them. The cast accepts the step
        // from 65535 to 0.
        if (i > 0 && frameSeq(frames[i].data()) != static_cast<uint16_t>(frameSeq(frames[i - 1].data()) + 1))
            ++outOfOrder;
    }
    EXPECT_EQ(outOfOrder, 0);
}

} // namespace
