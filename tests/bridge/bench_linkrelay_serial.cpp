// The real linkrelay (client role) at the serial line's full rate, 92,160
// bytes/s of back-to-back frames, for a few seconds in each direction, and
// socat relaying between the same kind of pseudo-terminal and UDP sockets in
// the same run, as the reference for the latency a relay needs.
//
// Serial to UDP: frames written to a pseudo-terminal; prints the latency and
// how many frames passed each stage: written to the pty, read by the bridge
// (written minus what is still queued at the pty's slave), sent by the bridge
// (UDP datagrams sent in this network namespace, which the test runner keeps
// private), arrived at the receiving socket (taken, dropped because its
// buffer was full, still queued) and taken by the receiver. A frame that goes
// missing is thus charged to a place. socat sends what each read of the pty
// gave as one datagram, so its frames are taken out of the datagrams' bytes.
//
// UDP to serial: datagrams from the server's address to the bridge's port at
// the same rate; prints the latency and how many were sent, dropped at the
// bridge's socket and read from the pty's master by the controller.
//
// The bridge runs twice: with the sandbox's iwinfo, a shell script, and with
// a compiled stand-in printing the same text, as the module's iwinfo is a
// compiled program; both are printed against the same socat run.
//
// Idle: before any traffic, how often each thread of the relay woke (its
// voluntary context switches) and how much processor time it and the tools
// it ran took over two seconds.
//
//   bench_linkrelay_serial [seconds per direction]
//
// Exits non-zero when a frame is lost in the bridge (never read, read and
// never sent, or dropped at the bridge's own socket) or comes twice; drops at
// the serial-to-UDP receiving socket are this program's own slowness and are
// only reported, and so is whatever socat does.
#include "IwinfoSample.h"
#include "linkrelay_process.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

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
#include <unistd.h>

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

// ---- idle cost ----------------------------------------------------------------------

// One thread's counters: times it gave up the processor (blocked, so woke
// again afterwards) and its processor time.
struct ThreadCounters {
    long long voluntary = 0;
    long long cpuNs = 0;
};

long long fieldAfter(const std::string &text, const char *name)
{
    const size_t at = text.find(name);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + std::strlen(name));
}

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every thread of pid by thread id (ascending ids are the start order).
std::map<int, ThreadCounters> threadCounters(pid_t pid)
{
    std::map<int, ThreadCounters> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent *e = readdir(d)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string task = dir + "/" + e->d_name;
        ThreadCounters c;
        c.voluntary = fieldAfter(readText(task + "/status"), "voluntary_ctxt_switches:");
        c.cpuNs = std::atoll(readText(task + "/schedstat").c_str()); // first field: time on a processor
        out[tid] = c;
    }
    closedir(d);
    return out;
}

// Processor time of the process's waited-for children (the tools it ran), in seconds.
double childrenCpuSeconds(pid_t pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream f(stat.substr(close + 2));
    std::string field;
    long long cutime = 0, cstime = 0;
    for (int i = 3; i <= 17 && f >> field; ++i) {
        if (i == 16)
            cutime = std::atoll(field.c_str());
        if (i == 17)
            cstime = std::atoll(field.c_str());
    }
    return static_cast<double>(cutime + cstime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Latency figures of one direction.
struct Direction {
    bool ok = false;       // nothing lost in the relay, nothing twice
    size_t frames = 0;
    long long lost = 0;
    double medianMs = 0, p99Ms = 0, maxMs = 0;
    double wakeupsPerFrame = 0; // the relay's threads, all together
};

// Times the relay's threads blocked (and so woke again) in all.
long long wakeups(pid_t pid)
{
    long long n = 0;
    for (const auto &t : threadCounters(pid))
        n += t.second.voluntary;
    return n;
}

Direction summarise(bool ok, size_t frames, long long lost, const std::vector<double> &latencyMs,
                    double wakeupsPerFrame)
{
    Direction d;
    d.wakeupsPerFrame = wakeupsPerFrame;
    d.ok = ok;
    d.frames = frames;
    d.lost = lost;
    d.medianMs = percentile(latencyMs, 0.5);
    d.p99Ms = percentile(latencyMs, 0.99);
    d.maxMs = latencyMs.empty() ? 0.0 : latencyMs.back();
    return d;
}

// A relay under test: the bridge, or socat as the reference.
struct Relay {
    const char *name;
    LinkrelayProcess *process;
    bool wholeFrames; // every datagram it sends is one frame (the bridge); else a byte stream
};

// The controller writes frames to the serial line; they are to come out of
// the relay as datagrams to the server. ok when none was lost in the bridge
// and none came twice.
Direction serialToUdp(Pty &pty, Udp &server, Relay &relay, double seconds)
{
    // Drain whatever the relay writes to the controller (heartbeats).
    std::atomic<bool> stop{false};
    std::thread drain([&] {
        while (!stop)
            pty.readBytes(1 << 16, 50);
    });

    const size_t total = static_cast<size_t>(seconds * kBytesPerSecond / kFrameSize);
    Arrivals arrivals(total);
    std::thread receiver([&] {
        std::vector<uint8_t> stream, frame;
        while (!stop) {
            const auto d = server.receive(100);
            if (d.empty())
                continue;
            const auto now = Clock::now();
            if (relay.wholeFrames) {
                arrivals.take(d, now);
                continue;
            }
            stream.insert(stream.end(), d.begin(), d.end());
            while (takeFrame(&stream, &frame))
                arrivals.take(frame, now);
        }
    });

    const std::map<std::string, long long> udpBefore = udpCounters();
    const long long wakeupsBefore = wakeups(relay.process->pid);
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
    // Where the frames are as the last one has been written: a relay that
    // lags shows a backlog at the pty (or between reading and sending).
    int unreadWhenWritten = 0;
    if (ioctl(pty.slave, FIONREAD, &unreadWhenWritten) != 0)
        unreadWhenWritten = -1;
    const std::map<std::string, long long> udpWhenWritten = udpCounters();
    const size_t receivedWhenWritten = arrivals.receivedCount;
    const double drainSeconds = waitForStragglers(arrivals);
    const double perFrame = static_cast<double>(wakeups(relay.process->pid) - wakeupsBefore) / static_cast<double>(total);

    // Read every stage before anything is torn down.
    int unreadAtPty = 0;
    if (ioctl(pty.slave, FIONREAD, &unreadAtPty) != 0)
        unreadAtPty = -1;
    const std::map<std::string, long long> udpAfter = udpCounters();
    const SocketState socket = udpSocketState(server.port);
    stop = true;
    receiver.join();
    drain.join();
    const std::string relayOutput = relay.process->output();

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
    const size_t missing = total - receivedCount;

    printf("[%s] serial input: %zu frames of %zu bytes in %.2f s (%.0f bytes/s), then %.2f s for the rest to "
           "arrive\n",
           relay.name, total, kFrameSize, sendSeconds, static_cast<double>(writtenBytes) / sendSeconds, drainSeconds);
    printf("[%s] when the last frame was written: %d bytes unread at the pty, %lld datagrams sent, %zu frames "
           "taken\n",
           relay.name, unreadWhenWritten, udpDelta(udpWhenWritten, "OutDatagrams"), receivedWhenWritten);
    if (!relay.wholeFrames) {
        // Datagrams are not frames here: only what went missing in all counts.
        printf("[%s] %zu frames written, %lld bytes read from the pty, %lld datagrams sent (%lld dropped at the "
               "receiving socket), %zu frames taken (duplicates: %zu)\n",
               relay.name, written, readBytes, sent, socket.found ? socket.drops : -1LL, receivedCount, duplicates);
        printLatency("serial-to-UDP", latencyMs);
        printf("%s at full line rate, serial to UDP: %zu frames, %zu missing, p99 latency %.3f ms\n", relay.name,
               total, missing, percentile(latencyMs, 0.99));
        printf("%s wakes %.2f times a frame\n", relay.name, perFrame);
        return summarise(missing == 0 && duplicates == 0, total, static_cast<long long>(missing), latencyMs, perFrame);
    }

    const long long lostInPty = unreadAtPty >= 0 ? (unreadAtPty + static_cast<long long>(kFrameSize) - 1) /
                                                       static_cast<long long>(kFrameSize)
                                                 : -1;
    const long long lostInBridge = (readFrames >= 0 && sent >= 0) ? std::max(0LL, readFrames - sent) : -1;
    const long long lostBetweenSockets = (sent >= 0 && arrived >= 0) ? std::max(0LL, sent - arrived) : -1;
    const long long lostAtSocket = socket.found ? socket.drops : -1;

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
           linesWith(relayOutput, "some data lose when write uart buffer"),
           linesWith(relayOutput, "header crc8 failed"), linesWith(relayOutput, "crc16 failed"),
           linesWith(relayOutput, "data is too big"));
    printLatency("serial-to-UDP", latencyMs);

    // Where a stage could not be counted, every missing frame counts against
    // the bridge.
    const bool stagesCounted = lostInPty >= 0 && lostInBridge >= 0;
    const long long bridgeLost = stagesCounted ? lostInPty + lostInBridge : static_cast<long long>(missing);
    printf("bridge at full line rate, serial to UDP: %zu frames, %lld lost in the bridge, p99 latency %.3f ms\n",
           total, bridgeLost, percentile(latencyMs, 0.99));
    printf("%s wakes %.2f times a frame\n", relay.name, perFrame);
    return summarise(bridgeLost == 0 && duplicates == 0 && receivedCount > 0, total, bridgeLost, latencyMs, perFrame);
}

// The server sends datagrams to the relay's port at the serial line's rate;
// they are to come out of the serial line to the controller unchanged. ok
// when none was lost (at the relay's socket or inside it) and none came twice.
Direction udpToSerial(Pty &pty, uint16_t relayPort, const Relay &relay, double seconds)
{
    const char *name = relay.name;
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
    const SocketState before = udpSocketState(relayPort);
    const long long wakeupsBefore = wakeups(relay.process->pid);
    size_t sendErrors = 0;
    const double sendSeconds = paceAtLineRate(total, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            const auto f = indexedFrame(kCommand, static_cast<uint32_t>(i));
            sockaddr_in to = server.address();
            to.sin_port = htons(relayPort);
            arrivals.sentAt[i] = Clock::now();
            if (sendto(server.fd, f.data(), f.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0)
                ++sendErrors;
        }
    });
    const size_t receivedWhenSent = arrivals.receivedCount;
    const SocketState whenSent = udpSocketState(relayPort);
    const double drainSeconds = waitForStragglers(arrivals);
    const double perFrame = static_cast<double>(wakeups(relay.process->pid) - wakeupsBefore) / static_cast<double>(total);

    int unreadAtPty = 0;
    if (ioctl(pty.master, FIONREAD, &unreadAtPty) != 0)
        unreadAtPty = -1;
    const SocketState after = udpSocketState(relayPort);
    stop = true;
    controller.join();

    const size_t receivedCount = arrivals.receivedCount, duplicates = arrivals.duplicates;
    const long long sent = static_cast<long long>(total - sendErrors);
    const long long dropped = after.found && before.found ? after.drops - before.drops : -1;
    const long long taken = static_cast<long long>(receivedCount);
    const long long missing = static_cast<long long>(total) - taken;
    const long long lostInRelay = dropped >= 0 ? std::max(0LL, sent - dropped - taken) : -1;
    const std::vector<double> latencyMs = arrivals.latencyMs();

    printf("[%s] UDP input: %zu datagrams of %zu bytes in %.2f s (%.0f bytes/s), then %.2f s for the rest to "
           "arrive\n",
           name, total, kFrameSize, sendSeconds, static_cast<double>(total * kFrameSize) / sendSeconds,
           drainSeconds);
    printf("[%s] when the last datagram was sent: %lld bytes queued at the relay's socket, %zu frames taken\n", name,
           whenSent.queuedBytes, receivedWhenSent);
    printf("stage 1, sent to the relay:        %lld datagrams (send errors: %zu)\n", sent, sendErrors);
    printf("stage 2, dropped at its socket:    %lld datagrams as its buffer was full (%lld bytes still queued)\n",
           dropped, after.queuedBytes);
    printf("stage 3, taken by the controller:  %zu frames (duplicates: %zu, stray frames: %zu, %d bytes unread at "
           "the pty)\n",
           receivedCount, duplicates, static_cast<size_t>(arrivals.strays), unreadAtPty);
    printf("frames missing: %lld = dropped at the relay's socket %lld + lost in the relay %lld\n", missing, dropped,
           lostInRelay);
    printLatency("UDP-to-serial", latencyMs);
    printf("%s at full line rate, UDP to serial: %zu frames, %lld lost, p99 latency %.3f ms\n", name, total,
           missing, percentile(latencyMs, 0.99));
    printf("%s wakes %.2f times a frame\n", name, perFrame);
    return summarise(missing == 0 && duplicates == 0, total, missing, latencyMs, perFrame);
}

struct Idle {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;      // of one core, the relay's own threads
    double toolsCpuPercent = 0; // of one core, the tools it ran meanwhile
};

// The relay's wake-ups and processor time while no data flows, per thread.
Idle measureIdle(const Relay &relay, double seconds)
{
    const pid_t pid = relay.process->pid;
    const auto before = threadCounters(pid);
    const double childrenBefore = childrenCpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = threadCounters(pid);
    const double childrenAfter = childrenCpuSeconds(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    Idle idle;
    long long wakeups = 0, cpuNs = 0;
    std::string perThread;
    for (const auto &t : after) {
        const auto b = before.find(t.first);
        const ThreadCounters from = b == before.end() ? ThreadCounters() : b->second;
        const long long w = t.second.voluntary - from.voluntary;
        wakeups += w;
        cpuNs += t.second.cpuNs - from.cpuNs;
        perThread += (perThread.empty() ? "" : ", ") + std::to_string(w);
    }
    idle.wakeupsPerSecond = static_cast<double>(wakeups) / elapsed;
    idle.cpuPercent = 100.0 * static_cast<double>(cpuNs) / 1e9 / elapsed;
    idle.toolsCpuPercent = 100.0 * (childrenAfter - childrenBefore) / elapsed;
    printf("[%s] idle %.1f s: %.1f wake-ups a second (per thread in start order: %s), %.3f %% of a core, the "
           "tools it ran %.2f %%\n",
           relay.name, elapsed, idle.wakeupsPerSecond, perThread.c_str(), idle.cpuPercent, idle.toolsCpuPercent);
    return idle;
}

// ---- one relay ------------------------------------------------------------------------

struct RelayFigures {
    bool measured = false;
    Idle idle;
    Direction up, down;
};

// A relay's figures: idle, then each direction at the line's full rate.
RelayFigures measureRelay(Relay relay, Pty &pty, Udp &server, uint16_t fieldPort, double seconds)
{
    RelayFigures f;
    f.idle = measureIdle(relay, 2.0);
    f.up = serialToUdp(pty, server, relay, seconds);
    f.down = udpToSerial(pty, fieldPort, relay, seconds);
    f.measured = true;
    return f;
}

// A generous receive buffer, so that this program's receiver, slower in a
// sanitizer build, does not make drops of its own.
void growReceiveBuffer(const Udp &socket)
{
    const int wantBuffer = 8 << 20;
    if (setsockopt(socket.fd, SOL_SOCKET, SO_RCVBUFFORCE, &wantBuffer, sizeof wantBuffer) != 0)
        setsockopt(socket.fd, SOL_SOCKET, SO_RCVBUF, &wantBuffer, sizeof wantBuffer);
}

// Starts the bridge on a fresh pty and sockets and measures it; extraEnv for
// its environment besides the sandbox's.
RelayFigures runBridge(const char *name, double seconds, const std::vector<std::string> &extraEnv)
{
    Pty pty;
    Udp server("127.0.0.1", 0);
    growReceiveBuffer(server);
    const uint16_t fieldPort = freeUdpPort();
    std::vector<std::string> env{"LINKRELAY_TTY=" + pty.slavePath,
                                 "LINKRELAY_SERVER=127.0.0.1:" + std::to_string(server.port),
                                 "LINKRELAY_BROADCAST=127.0.0.1:" + std::to_string(fieldPort)};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    LinkrelayProcess bridge({"sta"}, env);
    if (!bridge.waitForOutput("register update cmd handler in client mode.\n", 5000)) {
        fprintf(stderr, "linkrelay did not start:\n%s\n", bridge.output().c_str());
        return {};
    }
    // Its first heartbeat has gone out once the serial line carries a frame.
    pty.readFrames(1, 5000);
    return measureRelay(Relay{name, &bridge, true}, pty, server, fieldPort, seconds);
}

// socat between the same kind of pty and sockets: the serial line's bytes go
// as datagrams to the server, datagrams to its port go to the serial line.
RelayFigures runSocat(double seconds)
{
    Pty pty;
    Udp server("127.0.0.1", 0);
    growReceiveBuffer(server);
    const uint16_t fieldPort = freeUdpPort();
    LinkrelayProcess socat("socat", {"-d", "-d", "FILE:" + pty.slavePath + ",rawer",
                                     "UDP4-DATAGRAM:127.0.0.1:" + std::to_string(server.port) +
                                         ",bind=127.0.0.1:" + std::to_string(fieldPort)},
                           {});
    if (!socat.waitForOutput("starting data transfer loop", 5000)) {
        printf("socat did not start (is it installed?): no reference figures\n%s\n", socat.output().c_str());
        return {};
    }
    return measureRelay(Relay{"socat", &socat, false}, pty, server, fieldPort, seconds);
}

void printRatio(const char *what, const Direction &bridge, const Direction &socat)
{
    printf("  %s at full line rate: bridge median %.3f ms, p99 %.3f ms, max %.3f ms, %.2f wake-ups a frame; socat "
           "median %.3f ms, p99 %.3f ms, max %.3f ms, %.2f wake-ups a frame; p99 ratio %.1f\n",
           what, bridge.medianMs, bridge.p99Ms, bridge.maxMs, bridge.wakeupsPerFrame, socat.medianMs, socat.p99Ms,
           socat.maxMs, socat.wakeupsPerFrame, socat.p99Ms > 0 ? bridge.p99Ms / socat.p99Ms : 0.0);
}

// A directory holding only a link named iwinfo to the compiled stand-in, to go
// first on the bridge's PATH; empty when it cannot be made.
std::string compiledIwinfoDir(const Sandbox &box)
{
    const std::string dir = box.root + "/compiled-iwinfo";
    mkdir(dir.c_str(), 0755);
    const std::string link = dir + "/iwinfo";
    unlink(link.c_str());
    if (symlink(FAKE_IWINFO_BINARY, link.c_str()) != 0 || access(link.c_str(), X_OK) != 0)
        return std::string();
    return dir;
}

void printComparison(const char *label, const RelayFigures &bridge, const RelayFigures &socat)
{
    printf("in this run, %s against socat:\n", label);
    printRatio("serial to UDP", bridge.up, socat.up);
    printRatio("UDP to serial", bridge.down, socat.down);
    printf("  idle: bridge %.1f wake-ups a second, %.3f %% of a core (the heartbeat's tools %.2f %%); socat %.1f "
           "wake-ups a second, %.3f %% of a core\n",
           bridge.idle.wakeupsPerSecond, bridge.idle.cpuPercent, bridge.idle.toolsCpuPercent,
           socat.idle.wakeupsPerSecond, socat.idle.cpuPercent);
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;

    Sandbox &box = Sandbox::instance();
    box.writeFile(box.rcs, "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start x y\n", 0755);
    box.writeFile(box.iwinfoOut, kStationIwinfo);

    // The sandbox's iwinfo is a shell script, dearer to start than the
    // module's compiled iwinfo: the bridge is measured with each.
    const RelayFigures bridge = runBridge("bridge, iwinfo a shell script", seconds, {});
    if (!bridge.measured)
        return 2;
    RelayFigures compiled;
    const std::string compiledDir = compiledIwinfoDir(box);
    if (compiledDir.empty())
        printf("no compiled iwinfo stand-in (%s): the bridge is measured with the script only\n", FAKE_IWINFO_BINARY);
    else
        compiled = runBridge("bridge, iwinfo compiled", seconds,
                             {"PATH=" + compiledDir + ":" + std::string(std::getenv("PATH"))});
    const RelayFigures socat = runSocat(seconds);
    if (socat.measured) {
        printComparison("the bridge with the sandbox's iwinfo (a shell script)", bridge, socat);
        if (compiled.measured)
            printComparison("the bridge with a compiled iwinfo stand-in", compiled, socat);
    }
    bool ok = bridge.up.ok && bridge.down.ok;
    if (compiled.measured)
        ok = ok && compiled.up.ok && compiled.down.ok;
    return ok ? 0 : 1;
}
