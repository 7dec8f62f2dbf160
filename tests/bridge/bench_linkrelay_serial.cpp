// The real linkrelay (client role) at the serial line's full rate, 92,160
// bytes/s of back-to-back frames, for a few seconds in each direction.
//
// Serial to UDP: frames written to a pseudo-terminal; prints the latency and
// how many frames passed each stage: written to the pty, read by the bridge
// (written minus what is still queued at the pty's slave), sent by the bridge
// (UDP datagrams sent in this network namespace, which the test runner keeps
// private), arrived at the receiving socket (taken, dropped because its
// buffer was full, still queued) and taken by the receiver. A frame that goes
// missing is thus charged to a place.
//
// UDP to serial: datagrams from the server's address to the bridge's port at
// the same rate; prints the latency and how many were sent, dropped at the
// bridge's socket and read from the pty's master by the controller.
//
//   bench_linkrelay_serial [seconds per direction]
//
// Exits non-zero when a frame is lost in the bridge (never read, read and
// never sent, or dropped at the bridge's own socket) or comes twice; drops at
// the serial-to-UDP receiving socket are this program's own slowness and are
// only reported.
#include "linkrelay_process.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// The "Udp:" counters of /proc/net/snmp by name (empty when unreadable).
std::map<std::string, long long> udpCounters()
{
    std::ifstream in("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(in, line)) {
        if (line.rfind("Udp: ", 0) != 0)
            continue;
        if (names.empty())
            names = line;
        else
            values = line;
    }
    std::map<std::string, long long> out;
    std::istringstream n(names), v(values);
    std::string name, skip;
    n >> skip;
    v >> skip;
    long long value = 0;
    while (n >> name && v >> value)
        out[name] = value;
    return out;
}

// What the kernel holds for the IPv4 UDP socket bound to a local port.
struct SocketState {
    bool found = false;
    long long queuedBytes = 0; // rx_queue
    long long drops = 0;       // datagrams dropped because the buffer was full
};

SocketState udpSocketState(uint16_t port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line); // header
    SocketState s;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode, ref, pointer;
        long long drops = 0;
        if (!(f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode >> ref >>
              pointer >> drops))
            continue;
        const size_t colon = local.find(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        s.found = true;
        s.queuedBytes = std::stoll(queues.substr(queues.find(':') + 1), nullptr, 16);
        s.drops = drops;
    }
    return s;
}

// Lines of the bridge's output that contain text.
size_t linesWith(const std::string &output, const char *text)
{
    size_t n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

constexpr double kBytesPerSecond = 92160.0; // the serial line, 921,600 baud 8N1
constexpr size_t kData = 50;                 // 66-byte frames
constexpr size_t kFrameSize = kData + 16;

// The frame with index n: the index in its first four data bytes.
std::vector<uint8_t> indexedFrame(uint16_t cmd, uint32_t index)
{
    std::vector<uint8_t> data(kData, 0);
    std::memcpy(data.data(), &index, 4);
    for (size_t i = 4; i < kData; ++i)
        data[i] = static_cast<uint8_t>(index + i);
    return makeFrame(cmd, 1, 3, cmd == 0x0001 ? 0x80 : 1, 0, data, 1, 3, static_cast<uint16_t>(index));
}

// When each of `total` indexed frames left and arrived, once each.
struct Arrivals {
    explicit Arrivals(size_t total)
        : total(total), sentAt(total), recvAt(total), received(total, 0)
    {
    }
    // Takes one arrived frame; anything else than an indexed frame of this
    // run counts as a stray.
    void take(const std::vector<uint8_t> &d, Clock::time_point now)
    {
        uint32_t index = 0;
        if (d.size() != kFrameSize || !frameChecksumsOk(d) || (std::memcpy(&index, d.data() + 14, 4), index >= total)) {
            ++strays;
            return;
        }
        if (received[index]++) {
            ++duplicates;
            return;
        }
        recvAt[index] = now;
        ++receivedCount;
    }
    // Sorted latencies of the frames that arrived, in milliseconds.
    std::vector<double> latencyMs() const
    {
        std::vector<double> out;
        for (size_t i = 0; i < total; ++i) {
            if (received[i])
                out.push_back(std::chrono::duration<double, std::milli>(recvAt[i] - sentAt[i]).count());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    size_t total;
    std::vector<Clock::time_point> sentAt, recvAt;
    std::vector<uint8_t> received;
    std::atomic<size_t> receivedCount{0};
    std::atomic<size_t> duplicates{0}, strays{0};
};

double percentile(const std::vector<double> &sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * sorted.size()))];
}

// Hands frames [first, end) to send() whenever the serial line's rate has
// made room for them since the start, until all `total` are out; returns the
// seconds it took.
double paceAtLineRate(size_t total, const std::function<void(size_t first, size_t end)> &send)
{
    const auto start = Clock::now();
    size_t written = 0;
    while (written < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const size_t budget = static_cast<size_t>(elapsed * kBytesPerSecond);
        size_t next = written;
        while (next < total && (next + 1) * kFrameSize <= budget)
            ++next;
        if (next > written) {
            send(written, next);
            written = next;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A late frame is not a lost one: waits while frames still come in (a
// sanitizer build on a loaded machine may lag seconds behind), and stops once
// all are in or none has come for two seconds. Returns the seconds waited.
double waitForStragglers(const Arrivals &a)
{
    const auto start = Clock::now();
    size_t seen = a.receivedCount;
    auto lastProgress = Clock::now();
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (a.receivedCount < a.total && Clock::now() < giveUp &&
           Clock::now() - lastProgress < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (a.receivedCount != seen) {
            seen = a.receivedCount;
            lastProgress = Clock::now();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void printLatency(const char *direction, const std::vector<double> &latencyMs)
{
    printf("%s latency: median %.3f ms, p99 %.3f ms, max %.3f ms\n", direction, percentile(latencyMs, 0.5),
           percentile(latencyMs, 0.99), latencyMs.empty() ? 0.0 : latencyMs.back());
}

// The controller writes frames to the serial line; they are to come out of
// the bridge as datagrams to the server. Returns true when none was lost in
// the bridge and none came twice.
bool serialToUdp(Pty &pty, Udp &server, LinkrelayProcess &bridge, double seconds)
{
    // Drain whatever the bridge writes to the controller (heartbeats).
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        while (!stop)
            pty.readBytes(1 << 16, 50);
    });

    const size_t total = static_cast<size_t>(seconds * kBytesPerSecond / kFrameSize);
    Arrivals arrivals(total);
    std::thread receiver([&] {
        while (!stop) {
            const auto d = server.receive(100);
            if (!d.empty())
                arrivals.take(d, Clock::now());
        }
    });

    const std::map<std::string, long long> udpBefore = udpCounters();
    const double sendSeconds = paceAtLineRate(total, [&](size_t first, size_t end) {
        std::vector<uint8_t> burst;
        for (size_t i = first; i < end; ++i) {
            const auto f = indexedFrame(0x0001, static_cast<uint32_t>(i));
            burst.insert(burst.end(), f.begin(), f.end());
        }
        pty.writeAll(burst); // blocks while the pty is full: nothing is dropped here
        const auto now = Clock::now();
        for (size_t i = first; i < end; ++i)
            arrivals.sentAt[i] = now;
    });
    const size_t written = total;
    // Where the frames are as the last one has been written: a bridge that
    // lags shows a backlog at the pty (or between reading and sending).
    int unreadWhenWritten = 0;
    if (ioctl(pty.slave, FIONREAD, &unreadWhenWritten) != 0)
        unreadWhenWritten = -1;
    const std::map<std::string, long long> udpWhenWritten = udpCounters();
    const size_t receivedWhenWritten = arrivals.receivedCount;
    const double drainSeconds = waitForStragglers(arrivals);

    // Read every stage before anything is torn down.
    int unreadAtPty = 0;
    if (ioctl(pty.slave, FIONREAD, &unreadAtPty) != 0)
        unreadAtPty = -1;
    const std::map<std::string, long long> udpAfter = udpCounters();
    const SocketState socket = udpSocketState(server.port);
    stop = true;
    receiver.join();
    drain.join();
    const std::string bridgeOutput = bridge.output();

    // How much a UDP counter grew from the start to `at` (-1 when unreadable).
    const auto udpDelta = [&](const std::map<std::string, long long> &at, const char *name) {
        const auto b = udpBefore.find(name), a = at.find(name);
        return (b == udpBefore.end() || a == at.end()) ? -1LL : a->second - b->second;
    };
    const size_t receivedCount = arrivals.receivedCount, duplicates = arrivals.duplicates, strays = arrivals.strays;
    const long long writtenBytes = static_cast<long long>(written * kFrameSize);
    const long long readBytes = unreadAtPty >= 0 ? writtenBytes - unreadAtPty : -1;
    const long long readFrames = readBytes >= 0 ? readBytes / static_cast<long long>(kFrameSize) : -1;
    const long long sent = udpDelta(udpAfter, "OutDatagrams");
    const long long sendErrors = udpDelta(udpAfter, "SndbufErrors");
    const long long taken = static_cast<long long>(receivedCount + duplicates + strays);
    const long long arrived = socket.found ? taken + socket.drops : -1;
    const std::vector<double> latencyMs = arrivals.latencyMs();

    const long long lostInPty = unreadAtPty >= 0 ? (unreadAtPty + static_cast<long long>(kFrameSize) - 1) /
                                                       static_cast<long long>(kFrameSize)
                                                 : -1;
    const long long lostInBridge = (readFrames >= 0 && sent >= 0) ? std::max(0LL, readFrames - sent) : -1;
    const long long lostBetweenSockets = (sent >= 0 && arrived >= 0) ? std::max(0LL, sent - arrived) : -1;
    const long long lostAtSocket = socket.found ? socket.drops : -1;
    const size_t missing = total - receivedCount;

    printf("serial input: %zu frames of %zu bytes in %.2f s (%.0f bytes/s), then %.2f s for the rest to arrive\n",
           total, kFrameSize, sendSeconds, static_cast<double>(writtenBytes) / sendSeconds, drainSeconds);
    printf("when the last frame was written: %d bytes unread at the pty, %lld datagrams sent, %zu frames taken\n",
           unreadWhenWritten, udpDelta(udpWhenWritten, "OutDatagrams"), receivedWhenWritten);
    printf("stage 1, written to the pty:       %zu frames\n", written);
    printf("stage 2, read by the bridge:       %lld frames (%d bytes still unread at the pty)\n", readFrames,
           unreadAtPty);
    printf("stage 3, sent by the bridge:       %lld datagrams (send errors: %lld)\n", sent, sendErrors);
    printf("stage 4, arrived at the socket:    %lld datagrams (%lld dropped as its buffer was full, %lld bytes "
           "queued when counted)\n",
           arrived, lostAtSocket, socket.queuedBytes);
    printf("stage 5, taken by the receiver:    %zu frames (duplicates: %zu, stray datagrams: %zu)\n", receivedCount,
           duplicates, strays);
    printf("frames missing: %zu = left in the pty %lld + lost in the bridge %lld + lost between the sockets %lld + "
           "dropped at the receiving socket %lld\n",
           missing, lostInPty, lostInBridge, lostBetweenSockets, lostAtSocket);
    printf("bridge's own loss lines: ring buffer full %zu, header CRC %zu, data CRC %zu, too long %zu\n",
           linesWith(bridgeOutput, "some data lose when write uart buffer"),
           linesWith(bridgeOutput, "header crc8 failed"), linesWith(bridgeOutput, "crc16 failed"),
           linesWith(bridgeOutput, "data is too big"));
    printLatency("serial-to-UDP", latencyMs);

    // Where a stage could not be counted, every missing frame counts against
    // the bridge.
    const bool stagesCounted = lostInPty >= 0 && lostInBridge >= 0;
    const long long bridgeLost = stagesCounted ? lostInPty + lostInBridge : static_cast<long long>(missing);
    printf("bridge at full line rate, serial to UDP: %zu frames, %lld lost in the bridge, p99 latency %.3f ms\n",
           total, bridgeLost, percentile(latencyMs, 0.99));
    return bridgeLost == 0 && duplicates == 0 && receivedCount > 0;
}

// The server sends datagrams to the bridge's port at the serial line's rate;
// they are to come out of the serial line to the controller unchanged.
// Returns true when none was lost (at the bridge's socket or inside it) and
// none came twice.
bool udpToSerial(Pty &pty, uint16_t bridgePort, double seconds)
{
    constexpr uint16_t kCommand = 0x0002; // a command to the robot
    const size_t total = static_cast<size_t>(seconds * kBytesPerSecond / kFrameSize);
    Arrivals arrivals(total);
    std::atomic<bool> stop{false};
    std::thread controller([&] {
        while (!stop) {
            for (const auto &f : pty.readFrames(1, 50)) {
                if (frameCmd(f) == kCommand) // the bridge's heartbeats pass by
                    arrivals.take(f, Clock::now());
            }
        }
    });

    Udp server("127.0.0.1", 0); // the server's address, from which the bridge takes datagrams
    const SocketState before = udpSocketState(bridgePort);
    size_t sendErrors = 0;
    const double sendSeconds = paceAtLineRate(total, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            const auto f = indexedFrame(kCommand, static_cast<uint32_t>(i));
            sockaddr_in to = server.address();
            to.sin_port = htons(bridgePort);
            arrivals.sentAt[i] = Clock::now();
            if (sendto(server.fd, f.data(), f.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
                ++sendErrors;
        }
    });
    const size_t receivedWhenSent = arrivals.receivedCount;
    const SocketState whenSent = udpSocketState(bridgePort);
    const double drainSeconds = waitForStragglers(arrivals);

    int unreadAtPty = 0;
    if (ioctl(pty.master, FIONREAD, &unreadAtPty) != 0)
        unreadAtPty = -1;
    const SocketState after = udpSocketState(bridgePort);
    stop = true;
    controller.join();

    const size_t receivedCount = arrivals.receivedCount, duplicates = arrivals.duplicates;
    const long long sent = static_cast<long long>(total - sendErrors);
    const long long dropped = after.found && before.found ? after.drops - before.drops : -1;
    const long long taken = static_cast<long long>(receivedCount);
    const long long missing = static_cast<long long>(total) - taken;
    const long long lostInBridge = dropped >= 0 ? std::max(0LL, sent - dropped - taken) : -1;
    const std::vector<double> latencyMs = arrivals.latencyMs();

    printf("UDP input: %zu datagrams of %zu bytes in %.2f s (%.0f bytes/s), then %.2f s for the rest to arrive\n",
           total, kFrameSize, sendSeconds, static_cast<double>(total * kFrameSize) / sendSeconds, drainSeconds);
    printf("when the last datagram was sent: %lld bytes queued at the bridge's socket, %zu frames taken\n",
           whenSent.queuedBytes, receivedWhenSent);
    printf("stage 1, sent to the bridge:       %lld datagrams (send errors: %zu)\n", sent, sendErrors);
    printf("stage 2, dropped at its socket:    %lld datagrams as its buffer was full (%lld bytes still queued)\n",
           dropped, after.queuedBytes);
    printf("stage 3, taken by the controller:  %zu frames (duplicates: %zu, stray frames: %zu, %d bytes unread at "
           "the pty)\n",
           receivedCount, duplicates, static_cast<size_t>(arrivals.strays), unreadAtPty);
    printf("frames missing: %lld = dropped at the bridge's socket %lld + lost in the bridge %lld\n", missing, dropped,
           lostInBridge);
    printLatency("UDP-to-serial", latencyMs);
    printf("bridge at full line rate, UDP to serial: %zu frames, %lld lost in the bridge, p99 latency %.3f ms\n",
           total, missing, percentile(latencyMs, 0.99));
    return missing == 0 && duplicates == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;

    Sandbox &box = Sandbox::instance();
    box.writeFile(box.rcs, "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start x y\n", 0755);
    Pty pty;
    Udp server("127.0.0.1", 0);
    // A generous receive buffer, so that this program's receiver, slower in
    // a sanitizer build, does not make drops of its own.
    const int wantBuffer = 8 << 20;
    if (setsockopt(server.fd, SOL_SOCKET, SO_RCVBUFFORCE, &wantBuffer, sizeof wantBuffer) != 0)
        setsockopt(server.fd, SOL_SOCKET, SO_RCVBUF, &wantBuffer, sizeof wantBuffer);
    const uint16_t fieldPort = freeUdpPort();
    LinkrelayProcess bridge({"sta"}, {"LINKRELAY_TTY=" + pty.slavePath,
                                      "LINKRELAY_SERVER=127.0.0.1:" + std::to_string(server.port),
                                      "LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(fieldPort)});
    if (!bridge.waitForOutput("register update cmd handler in client mode.\n", 5000)) {
        fprintf(stderr, "linkrelay did not start:\n%s\n", bridge.output().c_str());
        return 2;
    }
    const bool upOk = serialToUdp(pty, server, bridge, seconds);
    const bool downOk = udpToSerial(pty, fieldPort, seconds);
    return upOk && downOk ? 0 : 1;
}
