// The serial line over a pseudo-terminal: opening and its messages, a fully
// raw line that passes every byte value both ways, and a reader that never
// takes more than the ring buffer has room for.
#include "bridge_sandbox.h"
#include "uart.h"
#include "wifimain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Gives 0 to 255 in order, the whole run repeated the given number of times. A byte that is lost,
// doubled or changed on the way therefore shows in a plain comparison.
std::vector<uint8_t> allByteValues(int times)
{
    std::vector<uint8_t> b;
    for (int t = 0; t < times; ++t)
        for (int v = 0; v < 256; ++v)
            b.push_back(static_cast<uint8_t>(v));
    return b;
}

// These run in order: closed line first, then the pseudo-terminal is opened.
TEST(Uart, MissingDeviceIsReportedAndTheLineStaysClosed)
{
    Sandbox &box = Sandbox::instance();
    // open_uart returns 0 on a line that is already open, so the line is closed first to make it
    // try the path.
    close_uart();
    const std::string path = box.root + "/no-tty";
    setenv("LINKRELAY_TTY", path.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_uart(APP_CLIENT), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open " + path + " failed:No such file or directory\n");
    EXPECT_FALSE(check_uart());
}

// A device that opens but takes no terminal settings is closed again.
TEST(Uart, DeviceThatCannotBeSetUpIsClosedAgain)
{
    Sandbox &box = Sandbox::instance();
    close_uart();
    const std::string path = box.root + "/not-a-tty";
    // A regular file can be opened but is no terminal, so the terminal calls on it fail. That
    // tells the setup step apart from the open step.
    box.writeFile(path, "", 0600);
    setenv("LINKRELAY_TTY", path.c_str(), 1);
    box.assertSafe();
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_uart(APP_CLIENT), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open " + path + " successed\nsetup " + path + " failed\n");
    EXPECT_FALSE(check_uart());
    // The read has to give -1. An empty file still held open would give 0, the end of the file.
    uint8_t b[1] = {0};
    EXPECT_EQ(read_uart(b, 1), -1);
}

TEST(Uart, WriteAndReadWhileClosedFail)
{
    uint8_t b[4] = {1, 2, 3, 4};
    close_uart();
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_uart(b, 4), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "uart have closed!\n");
    // The capture has ended by now, so only the return value of the read is checked, not what it
    // may print.
    EXPECT_EQ(read_uart(b, 4), -1);
}

// Without its receive ring buffer the bridge cannot run: it says so and ends
// before it looks at the arguments or opens the serial line.
TEST(Startup, RingBufferThatCannotBeMadeEndsTheProgram)
{
    Sandbox &box = Sandbox::instance();
    close_uart();
    setenv("LINKRELAY_TTY", (box.root + "/no-tty").c_str(), 1);
    box.assertSafe();
    // The script already carries the #firstChangeflag marker, so a start has no reason to edit it
    // and reboot; this is why the tool log can be expected empty at the end.
    box.writeFile(box.rcs, "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start Kovrant-red pw\n", 0755);
    box.clearTools();
    // gCreateRxBuffer is a global function pointer. It is saved here and put back after the loop,
    // and the loop uses only EXPECT checks, so a failed check cannot skip the restore.
    FIFO_S *(*const saved)(uint32_t) = gCreateRxBuffer;
    gCreateRxBuffer = [](uint32_t) -> FIFO_S * { return nullptr; };
    // One argument list would lead to the usage text, the other to a failed open of the missing
    // device. Output that holds the ring buffer message alone shows that neither point was
    // reached.
    for (std::vector<std::string> args : {std::vector<std::string>{"linkrelay"}, {"linkrelay", "sta"}}) {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        // argv ends with a null pointer as in a real program start, while the count passed on
        // comes from args and leaves it out.
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int rc = linkrelay_main(static_cast<int>(args.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(rc, 0) << args.size();
        EXPECT_EQ(out, "create uart ring buffer failed!\n") << args.size();
        EXPECT_EQ(gUartRxBuf, nullptr);
        EXPECT_FALSE(check_uart());
    }
    gCreateRxBuffer = saved;
    EXPECT_TRUE(box.tools().empty());
}

// Opens the serial line once, on the slave end of a pseudo-terminal, and lets all tests of the
// suite share it. The tests use the global mcu_uart_fd, so one that changes it must put it back
// for the next.
struct UartOpen : ::testing::Test {
    static Pty *pty;
    static void SetUpTestSuite()
    {
        Sandbox::instance();
        if (!pty)
            pty = new Pty;
        setenv("LINKRELAY_TTY", pty->slavePath.c_str(), 1);
        Sandbox::instance().assertSafe();
        testing::internal::CaptureStdout();
        ASSERT_EQ(open_uart(APP_SERVER), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "open " + pty->slavePath + " successed\nsetup " + pty->slavePath + " successed B921600\n");
    }
};
Pty *UartOpen::pty = nullptr;

TEST_F(UartOpen, SecondOpenChangesNothing)
{
    // The second call asks for the other role, yet it must return 0, print nothing and keep the
    // same descriptor.
    const int fd = mcu_uart_fd;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_uart(APP_CLIENT), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mcu_uart_fd, fd);
    // With close-on-exec set, programs started by the bridge do not inherit the serial line.
    EXPECT_TRUE(fcntl(mcu_uart_fd, F_GETFD) & FD_CLOEXEC);
}

TEST_F(UartOpen, LineIsFullyRaw)
{
    termios tio;
    ASSERT_EQ(tcgetattr(mcu_uart_fd, &tio), 0);
    // Each of these flags would change or swallow some byte value: ICRNL turns 0x0D into 0x0A,
    // IXON takes out 0x11 and 0x13, and ISTRIP clears the top bit.
    EXPECT_EQ(tio.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // VMIN 1 with VTIME 0 makes a read block until at least one byte is there, without a timeout.
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B921600));
}

TEST_F(UartOpen, EveryByteValuePassesUnchangedBothWays)
{
    const auto bytes = allByteValues(2);
    pty->writeAll(bytes);
    std::vector<uint8_t> got;
    // A read may return fewer bytes than were sent, so the parts are joined until all 512 have
    // come; an error or a 0 ends the test instead of looping for ever.
    while (got.size() < bytes.size()) {
        uint8_t b[600];
        const int n = read_uart(b, sizeof b);
        ASSERT_GT(n, 0);
        got.insert(got.end(), b, b + n);
    }
    EXPECT_EQ(got, bytes);

    ASSERT_EQ(write_uart(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(pty->readBytes(bytes.size(), 2000), bytes);
}

TEST_F(UartOpen, DescriptorZeroCountsAsOpen)
{
    // Descriptor 0 is a valid one, so the check must treat only negative values as closed. The
    // real descriptor goes back at the end because later tests still need it.
    const int saved = mcu_uart_fd;
    mcu_uart_fd = 0;
    EXPECT_TRUE(check_uart());
    mcu_uart_fd = -1;
    EXPECT_FALSE(check_uart());
    mcu_uart_fd = saved;
}

// The reader takes only what fits: with the ring buffer full nothing is read
// and nothing is lost; once room is made the rest follows in order.
TEST_F(UartOpen, ReaderTakesNoMoreThanTheRingBufferHolds)
{
    FIFO_S *fifo = FIFO_S_Create(1024);
    const auto bytes = allByteValues(12); // 3072 bytes
    pty->writeAll(bytes);
    std::vector<uint8_t> got;
    testing::internal::CaptureStdout();
    // The 3072 bytes are three times what the ring holds, so it has to be filled and emptied
    // several times before got is complete.
    while (got.size() < bytes.size()) {
        int n = read_uart_once(fifo);
        ASSERT_GE(n, 0);
        if (FIFO_S_CountFree(fifo) == 0) {
            EXPECT_EQ(read_uart_once(fifo), 0); // full: waits, reads nothing
            uint8_t out[1024];
            const uint32_t k = FIFO_S_PreReadS(fifo, out, 0, 1024);
            got.insert(got.end(), out, out + k);
            FIFO_S_Discard(fifo, k);
        } else if (n == 0) {
            // There was room but nothing was read: leaving the loop lets the comparison below
            // report the missing bytes.
            break;
        }
        // The last bytes need not fill the ring, so the branch for a full ring might not take
        // them. Once the bytes in the ring and those in got add up to the total, the rest is taken
        // out here.
        if (FIFO_S_CountUsed(fifo) + got.size() == bytes.size()) {
            uint8_t out[1024];
            const uint32_t k = FIFO_S_PreReadS(fifo, out, 0, 1024);
            got.insert(got.end(), out, out + k);
            FIFO_S_Discard(fifo, k);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // no loss reported
    EXPECT_EQ(got, bytes);
    FIFO_S_Destroy(fifo);
}

} // namespace
