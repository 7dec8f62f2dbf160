// Feeds the real linkrelay (client role) over a pseudo-terminal at the serial
// line's full rate, 92,160 bytes/s of back-to-back frames, for a few seconds,
// and prints frames relayed, frames lost (must be 0) and the serial-to-UDP
// latency. Exits non-zero when a frame is lost.
#include "linkrelay_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using Clock = std::chrono::steady_clock;

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    constexpr double kBytesPerSecond = 92160.0;
    constexpr size_t kData = 50; // 66-byte frames

    Sandbox &box = Sandbox::instance();
    box.writeFile(box.rcs, "#!/bin/sh\nlinkrelay sta & #firstChangeflag\nairjoin sta start x y\n", 0755);
    Pty pty;
    Udp server("127.0.0.1", 0);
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
    size_t duplicates = 0, strays = 0;

    std::thread receiver([&] {
        while (!stop || receivedCount < total) {
            const auto d = server.receive(stop ? 500 : 100);
            if (d.empty()) {
                if (stop)
                    break;
                continue;
            }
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

    std::vector<uint8_t> data(kData, 0);
    const auto start = Clock::now();
    size_t next = 0;
    while (next < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const size_t budget = static_cast<size_t>(elapsed * kBytesPerSecond);
        std::vector<uint8_t> burst;
        std::vector<size_t> inBurst;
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
            pty.writeAll(burst);
            const auto now = Clock::now();
            for (size_t i : inBurst)
                sentAt[i] = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (receivedCount < total && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    receiver.join();
    drain.join();

    std::vector<double> latencyMs;
    for (size_t i = 0; i < total; ++i) {
        if (received[i])
            latencyMs.push_back(std::chrono::duration<double, std::milli>(recvAt[i] - sentAt[i]).count());
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    auto pct = [&](double p) {
        return latencyMs.empty() ? 0.0 : latencyMs[std::min(latencyMs.size() - 1, static_cast<size_t>(p * latencyMs.size()))];
    };
    const size_t lost = total - receivedCount;
    printf("serial input: %zu frames of %zu bytes in %.2f s (%.0f bytes/s)\n", total, frameSize, sendSeconds,
           total * frameSize / sendSeconds);
    printf("frames relayed: %zu\n", static_cast<size_t>(receivedCount));
    printf("frames lost: %zu\n", lost);
    printf("duplicates: %zu, stray datagrams: %zu\n", duplicates, strays);
    printf("serial-to-UDP latency: median %.3f ms, p99 %.3f ms, max %.3f ms\n", pct(0.5), pct(0.99),
           latencyMs.empty() ? 0.0 : latencyMs.back());
    return (lost == 0 && duplicates == 0 && receivedCount > 0) ? 0 : 1;
}
