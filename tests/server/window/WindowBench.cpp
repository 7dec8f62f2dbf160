/*
 * Plays both ends of the network around a real main window on the loopback, so that a benchmark
 * can follow a robot's report through the window to the clients. BenchWindow points the window at
 * the two local sockets and shows it, then connectRobots() repeats reports until the window's
 * commands have synchronised the units. After that, RobotRadio::report() puts a mark into a status
 * record, ClientListener hands the packages that arrive to its handler with their time, and
 * relayMark() reads the mark back out of the payload. The remaining functions measure: wall time,
 * a thread's CPU time and wake-ups, percentiles.
 */
#include "WindowBench.h"

#include "ClientPackage.h"
#include "RobotProtocol.h"
#include "SkirmixResources.h"
#include "WindowTestSupport.h"
#include "frame.h"
#include "le.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace windowbench {

namespace {

// A UDP socket bound to a port of the system's choice on 127.0.0.1; -1 on failure.
int bindLoopback(uint16_t *port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    // The port in `at` is still 0, which lets the kernel pick a free one; getsockname() then reads
    // back which one it was.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(at.sin_port);
    return fd;
}

QtMessageHandler previousHandler = nullptr;

// Everything but the two expected kinds of message goes on to the handler that was installed
// before.
void dropExpectedMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (windowtest::isSoundWarning(text) || text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    previousHandler(type, context, text);
}

} // namespace

// Steady time, which a change of the system's date does not move. Only differences between two
// readings mean anything.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------
// The robots' radio

RobotRadio::RobotRadio()
{
    fd = bindLoopback(&localPort);
}

RobotRadio::~RobotRadio()
{
    if (fd >= 0)
        ::close(fd);
}

void RobotRadio::setServerPort(uint16_t port)
{
    serverPort = port;
}

// Sends one status frame for a slot. Slots below kRobots become infantry with id slot + 1; from
// kRobots on they are bases counted from 1 again, so slot kRobots is base 1. The mark travels in
// the record's reserved bytes.
void RobotRadio::report(int slot, uint32_t mark)
{
    robot_status_t st;
    st.hp = 1500;
    st.voltage = 24.0f;
    st.current = 1.5f;
    st.rssi = 60;
    st.uid = 0x5A000100u + uint32_t(slot);
    st.gps.x = 3.0f;
    st.gps.y = 4.0f;
    le_put_u32(st.reserved, mark);
    // Acknowledges the commands taken so far; without the current number the window could not see
    // that the unit has followed.
    st.cmd_ack_seq = expects[size_t(slot)];
    uint8_t data[robot_status_t::WIRE_SIZE];
    st.toBytes(data);
    const bool base = slot >= kRobots;
    const robot_property_t unit =
        base ? robot_property_t{ROBOT_TYPE_BASE, uint8_t(slot - kRobots + 1)} : robot_property_t{ROBOT_TYPE_INFANTRY, uint8_t(slot + 1)};
    const uint8_t id = unit.robot_id;
    const std::vector<uint8_t> f = buildLongFrame(ROBOT_CMD_STATUS, unit,
                                                  MODULE_TYPE_SERVER, 0, MODULE_TYPE_MAIN_CONTROL, id, ++frameSeq,
                                                  data, uint16_t(sizeof data));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(serverPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, f.data(), f.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

// Empties the socket without waiting and moves each addressed unit's expected command number on.
// The next report() of that slot carries the new number, so call this between rounds of reports.
void RobotRadio::followCommands()
{
    uint8_t buf[FRAME_MAX_SIZE];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0)
            return;
        // A datagram too short for a whole command is skipped before its header is read.
        if (size_t(n) < FRAME_OVERHEAD + robot_command_t::WIRE_SIZE)
            continue;
        const CommonHeader h = CommonHeader::read(buf);
        if (h.cmd_id != ROBOT_CMD_CONTROL || h.data_length < robot_command_t::WIRE_SIZE)
            continue;
        const uint8_t slot = slotOfRobot(h.robot);
        if (slot >= kUnits)
            continue;
        const robot_command_t c = robot_command_t::fromBytes(buf + FRAME_HEADER_SIZE);
        expects[slot] = windowtest::expectedAfter(expects[slot], c);
    }
}

// An expected number of 0 marks a unit that has not taken its synchronisation yet.
bool RobotRadio::synchronised(int units) const
{
    return std::all_of(expects.begin(), expects.begin() + units, [](uint8_t e) { return e != 0; });
}

// Counterpart of RobotRadio::report(). On a payload that is too short, `mark` stays as it was.
bool relayMark(const uint8_t *data, size_t n, uint32_t *mark)
{
    // Type and id, then the status record as the robot sent it.
    if (n < 2 + robot_status_t::WIRE_SIZE)
        return false;
    *mark = le_get_u32(data + 2 + ROBOT_STATUS_OFF_RESERVED);
    return true;
}

// ---------------------------------------------------------------------------
// The team clients' side

ClientListener::ClientListener(Handler h)
    : handler(std::move(h))
{
    fd = bindLoopback(&localPort);
    // Room for bursts, so that a datagram is not dropped while this thread
    // waits for a core.
    const int want = 8 << 20;
    // SO_RCVBUFFORCE may exceed the system's limit but needs privileges; the plain option is the
    // fallback and is capped at that limit.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
    thread = std::thread([this] { run(); });
}

ClientListener::~ClientListener()
{
    // The thread must have ended before the descriptor is closed, as it polls it until then. The
    // poll's 50 ms limit bounds how long an idle thread takes to notice `stop`.
    stop = true;
    thread.join();
    if (fd >= 0)
        ::close(fd);
}

void ClientListener::run()
{
    std::vector<uint8_t> buf(65536);
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < ssize_t(CLIENT_PACKAGE_HEADER_SIZE))
            continue;
        // Taken before the package is decoded, so that decoding does not count as delay.
        const int64_t at = nowNs();
        const common_package_t h = common_package_t::fromBytes(buf.data());
        // The length in the header is only a claim: with 100 announced and 40 bytes received after
        // the header, the handler gets 40.
        const size_t size = std::min(size_t(h.data_len), size_t(n) - CLIENT_PACKAGE_HEADER_SIZE);
        // Runs on the listener's thread, and the pointer leads into `buf`, which the next datagram
        // overwrites: a handler copies what it wants to keep.
        handler(at, h.cmd_type, buf.data() + CLIENT_PACKAGE_HEADER_SIZE, size);
    }
}

// ---------------------------------------------------------------------------
// The window

BenchWindow::BenchWindow(uint16_t sinkPort, uint16_t radioPort)
{
    // The environment and the resources come before the window is constructed, so its start-up
    // already finds them.
    windowtest::prepareWindowEnvironment(dir.path(), sinkPort);
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(radioPort));
    skirmixInitResources();
    server.reset(new SkirmixServer);
    server->show();
    if (!QTest::qWaitForWindowExposed(server.get()))
        std::fprintf(stderr, "the window was not exposed\n");
    testAccess.reset(new SkirmixServerTestAccess(*server));
}

BenchWindow::~BenchWindow()
{
    // The test access holds a reference to the window, so it goes first.
    testAccess.reset();
    server->close();
    server.reset();
}

// Waits up to 10 s for the robot link's port, then up to about 10 s more for the first `units`
// slots to synchronise.
bool BenchWindow::connectRobots(RobotRadio &radio, int units)
{
    quint16 port = 0;
    if (!runUntil([&] { return (port = testAccess->robotPort()) != 0; }, 10000)) {
        std::fprintf(stderr, "the robot link does not listen\n");
        return false;
    }
    radio.setServerPort(port);
    QElapsedTimer clock;
    clock.start();
    while (!radio.synchronised(units) && clock.elapsed() < 10000) {
        for (int slot = 0; slot < units; ++slot)
            radio.report(slot, kWarmUpMark);
        // A condition that is never true makes this a plain 50 ms wait in which the window's
        // events still run and its commands can go out.
        runUntil([] { return false; }, 50);
        radio.followCommands();
    }
    if (!radio.synchronised(units))
        std::fprintf(stderr, "the window did not synchronise the robots\n");
    return radio.synchronised(units);
}

QString BenchWindow::databaseFile() const
{
    return dir.filePath(QStringLiteral("run/databases/Kovrants.sqlite3"));
}

// Construct it on the thread to be measured: the thread id and the clock are those of the caller.
ThreadCpuClock::ThreadCpuClock()
    : tid(int(::syscall(SYS_gettid)))
{
    pthread_getcpuclockid(pthread_self(), &clock);
}

// CPU time the thread has used, which stands still while it sleeps; not comparable with the free
// nowNs().
int64_t ThreadCpuClock::nowNs() const
{
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool ThreadCpuClock::sleeping() const
{
    // The state is the letter after the command's closing parenthesis.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    buf[n] = '\0';
    // Searched from the end, because the command name may itself contain a closing parenthesis.
    const char *paren = std::strrchr(buf, ')');
    return paren && paren[1] == ' ' && paren[2] == 'S';
}

// `done` is asked at once, about every 10 ms and once more at the end, so it must bear repeated
// calls. A condition met just at the time limit still counts.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    // A nested loop that waits for events: the window's blocking deliveries
    // are taken at once, not after a sleep.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    return done();
}

// Call it once: a second call would make the filter its own predecessor, and a forwarded message
// would recurse without end.
void dropExpectedWarnings()
{
    previousHandler = qInstallMessageHandler(dropExpectedMessages);
}

// `sorted` must be ascending. With 10 values, p = 0.5 gives rank 5 and so index 4; p = 0 gives
// rank 0, which is raised to 1, the smallest value.
double percentile(const std::vector<double> &sorted, double p)
{
    // The nearest rank: the smallest value with at least p of them at or below it.
    if (sorted.empty())
        return 0.0;
    const auto rank = size_t(std::ceil(p * double(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

// The number after `key` in a /proc status file, or 0 when the file or the key is absent.
long statusField(const char *path, const char *key)
{
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // Compared from the start of the line, so "voluntary_ctxt_switches:" does not match the
        // "nonvoluntary_ctxt_switches:" line.
        if (std::strncmp(line, key, n) == 0) {
            value = std::atol(line + n);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Counts how often the calling thread gave up its core to wait, since it started; take the
// difference of two readings on the same thread.
long threadWakeUps()
{
    return statusField("/proc/thread-self/status", "voluntary_ctxt_switches:");
}

} // namespace windowbench
