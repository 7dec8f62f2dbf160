// Feeds the real linkrelay (client role) over a pseudo-terminal at the serial
// line's full rate, 92,160 bytes/s of back-to-back frames, for a few seconds,
// and prints the serial-to-UDP latency and how many frames passed each stage:
// written to the pty, read by the bridge (written minus what is still queued
// at the pty's slave), sent by the bridge (UDP datagrams sent in this network
// namespace, which the test runner keeps private), arrived at the receiving
// socket (taken, dropped because its buffer was full, still queued) and taken
// by the receiver. A frame that goes missing is thus charged to a place.
// Exits non-zero when a frame is lost in the bridge (never read, or read and
// never sent) or comes twice; drops at the receiving socket are this
// program's own slowness and are only reported.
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

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    constexpr double kBytesPerSecond = 92160.0;
    constexpr size_t kData = 50; // 66-byte frames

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
    // Drain whatever the bridge writes to the controller (heartbeats).
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        while (!stop)
            pty.readBytes(1 << 16, 50);
    });

    const size_t frameSize = kData + 16;
    const size_t total = static_cast<size_t>(seconds * kBytesPerSecond / frameSize);
    std::vector<Clock::time_point> sentAt(total), recvAt(total);
    std::vector<uint8_t> received(total, 0);
    std::atomic<size_t> receivedCount{0};
    std::atomic<size_t> duplicates{0}, strays{0};

    std::thread receiver([&] {
        while (!stop) {
            const auto d = server.receive(100);
            if (d.empty())
                continue;
            const auto now = Clock::now();
            if (d.size() != frameSize || !frameChecksumsOk(d)) {
                ++strays;
                continue;
            }
            uint32_t index;
            std::memcpy(&index, d.data() + 14, 4);
            if (index >= total) {
                ++strays;
                continue;
            }
            if (received[index]++) {
                ++duplicates;
                continue;
            }
            recvAt[index] = now;
            ++receivedCount;
        }
    });

    const std::map<std::string, long long> udpBefore = udpCounters();
    std::vector<uint8_t> data(kData, 0);
    const auto start = Clock::now();
    size_t written = 0;
    while (written < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const size_t budget = static_cast<size_t>(elapsed * kBytesPerSecond);
        std::vector<uint8_t> burst;
        std::vector<size_t> inBurst;
        size_t next = written;
        while (next < total && (next + 1) * frameSize <= budget) {
            const uint32_t index = static_cast<uint32_t>(next);
            std::memcpy(data.data(), &index, 4);
            for (size_t i = 4; i < kData; ++i)
                data[i] = static_cast<uint8_t>(index + i);
            const auto f = makeFrame(0x0001, 1, 3, 0x80, 0, data, 1, 3, static_cast<uint16_t>(index));
            burst.insert(burst.end(), f.begin(), f.end());
            inBurst.push_back(next++);
        }
        if (!burst.empty()) {
            pty.writeAll(burst); // blocks while the pty is full: nothing is dropped here
            const auto now = Clock::now();
            for (size_t i : inBurst)
                sentAt[i] = now;
            written = next;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Where the frames are as the last one has been written: a bridge that
    // lags shows a backlog at the pty (or between reading and sending).
    int unreadWhenWritten = 0;
    if (ioctl(pty.slave, FIONREAD, &unreadWhenWritten) != 0)
        unreadWhenWritten = -1;
    const std::map<std::string, long long> udpWhenWritten = udpCounters();
    const size_t receivedWhenWritten = receivedCount;

    // A late frame is not a lost one: wait while frames still come in (a
    // sanitizer build on a loaded machine may lag seconds behind), and stop
    // once all are in or none has come for two seconds.
    size_t seen = receivedCount;
    auto lastProgress = Clock::now();
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (receivedCount < total && Clock::now() < giveUp &&
           Clock::now() - lastProgress < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (receivedCount != seen) {
            seen = receivedCount;
            lastProgress = Clock::now();
        }
    }
    const double drainSeconds = std::chrono::duration<double>(Clock::now() - start).count() - sendSeconds;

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
    const long long writtenBytes = static_cast<long long>(written * frameSize);
    const long long readBytes = unreadAtPty >= 0 ? writtenBytes - unreadAtPty : -1;
    const long long readFrames = readBytes >= 0 ? readBytes / static_cast<long long>(frameSize) : -1;
    const long long sent = udpDelta(udpAfter, "OutDatagrams");
    const long long sendErrors = udpDelta(udpAfter, "SndbufErrors");
    const long long taken = static_cast<long long>(receivedCount + duplicates + strays);
    const long long arrived = socket.found ? taken + socket.drops : -1;

    std::vector<double> latencyMs;
    for (size_t i = 0; i < total; ++i) {
        if (received[i])
            latencyMs.push_back(std::chrono::duration<double, std::milli>(recvAt[i] - sentAt[i]).count());
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    auto pct = [&](double p) {
        return latencyMs.empty() ? 0.0 : latencyMs[std::min(latencyMs.size() - 1, static_cast<size_t>(p * latencyMs.size()))];
    };

    const long long lostInPty = unreadAtPty >= 0 ? (unreadAtPty + static_cast<long long>(frameSize) - 1) /
                                                       static_cast<long long>(frameSize)
                                                 : -1;
    const long long lostInBridge = (readFrames >= 0 && sent >= 0) ? std::max(0LL, readFrames - sent) : -1;
    const long long lostBetweenSockets = (sent >= 0 && arrived >= 0) ? std::max(0LL, sent - arrived) : -1;
    const long long lostAtSocket = socket.found ? socket.drops : -1;
    const size_t missing = total - receivedCount;

    printf("serial input: %zu frames of %zu bytes in %.2f s (%.0f bytes/s), then %.2f s for the rest to arrive\n",
           total, frameSize, sendSeconds, static_cast<double>(writtenBytes) / sendSeconds, drainSeconds);
    printf("when the last frame was written: %d bytes unread at the pty, %lld datagrams sent, %zu frames taken\n",
           unreadWhenWritten, udpDelta(udpWhenWritten, "OutDatagrams"), receivedWhenWritten);
    printf("stage 1, written to the pty:       %zu frames\n", written);
    printf("stage 2, read by the bridge:       %lld frames (%d bytes still unread at the pty)\n", readFrames,
           unreadAtPty);
    printf("stage 3, sent by the bridge:       %lld datagrams (send errors: %lld)\n", sent, sendErrors);
    printf("stage 4, arrived at the socket:    %lld datagrams (%lld dropped as its buffer was full, %lld bytes "
           "queued when counted)\n",
           arrived, lostAtSocket, socket.queuedBytes);
    printf("stage 5, taken by the receiver:    %zu frames (duplicates: %zu, stray datagrams: %zu)\n",
           static_cast<size_t>(receivedCount), static_cast<size_t>(duplicates), static_cast<size_t>(strays));
    printf("frames missing: %zu = left in the pty %lld + lost in the bridge %lld + lost between the sockets %lld + "
           "dropped at the receiving socket %lld\n",
           missing, lostInPty, lostInBridge, lostBetweenSockets, lostAtSocket);
    printf("bridge's own loss lines: ring buffer full %zu, header CRC %zu, data CRC %zu, too long %zu\n",
           linesWith(bridgeOutput, "some data lose when write uart buffer"),
           linesWith(bridgeOutput, "header crc8 failed"), linesWith(bridgeOutput, "crc16 failed"),
           linesWith(bridgeOutput, "data is too big"));
    printf("serial-to-UDP latency: median %.3f ms, p99 %.3f ms, max %.3f ms\n", pct(0.5), pct(0.99),
           latencyMs.empty() ? 0.0 : latencyMs.back());

    // Where a stage could not be counted, every missing frame counts against
    // the bridge.
    const bool stagesCounted = lostInPty >= 0 && lostInBridge >= 0;
    const bool bridgeLost = stagesCounted ? (lostInPty > 0 || lostInBridge > 0) : missing > 0;
    return (!bridgeLost && duplicates == 0 && receivedCount > 0) ? 0 : 1;
}
