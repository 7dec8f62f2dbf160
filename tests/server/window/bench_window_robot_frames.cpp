// Robot frames through the running referee window: ten robots' status
// reports go as UDP frames into the robot link's port, the link thread hands
// each through its blocking connection to the window's dispatch, which checks
// the identity, shows the report and relays it to the team clients. A report
// counts as handled when its relay arrives (marked, so each relay is matched
// to its report). Prints frames per second with a queue of reports in flight,
// and the report-to-relay latency (median, p99) of that queue and of lone
// reports, the time a frame waits for the hand-over to the window plus the
// window's own handling and the relay's way out.
//
//   bench_window_robot_frames [frames]
//
// Exits non-zero when a report is never relayed.
#include "ClientPackage.h"
#include "WindowBench.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace windowbench;

namespace {

struct Marks {
    explicit Marks(size_t n)
        : sentNs(n, 0), relayNs(n)
    {
    }
    std::vector<int64_t> sentNs;
    std::vector<std::atomic<int64_t>> relayNs; // 0 until relayed
    std::atomic<int> relayed{0};
    std::atomic<int> duplicates{0};
};

// Sends count reports marked first.. with at most `inFlight` not yet relayed;
// true when every one was relayed.
bool runPhase(RobotRadio &radio, Marks &marks, uint32_t first, int count, int inFlight)
{
    const int before = marks.relayed.load();
    std::atomic<bool> giveUp{false};
    std::thread sender([&] {
        for (int i = 0; i < count && !giveUp; ++i) {
            while (i - (marks.relayed.load() - before) >= inFlight && !giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (i % 16 == 0)
                radio.followCommands();
            marks.sentNs[first + uint32_t(i)] = nowNs();
            radio.report(i % kRobots, first + uint32_t(i));
        }
    });
    const int64_t start = nowNs();
    const bool all = runUntil([&] { return marks.relayed.load() - before >= count; }, 30000);
    giveUp = true;
    sender.join();
    const double wallS = double(nowNs() - start) / 1e9;

    std::vector<double> latencyUs;
    int64_t firstRelay = INT64_MAX, lastRelay = 0;
    for (uint32_t m = first; m < first + uint32_t(count); ++m) {
        const int64_t relay = marks.relayNs[m].load();
        if (!relay)
            continue;
        latencyUs.push_back(double(relay - marks.sentNs[m]) / 1000.0);
        firstRelay = std::min(firstRelay, relay);
        lastRelay = std::max(lastRelay, relay);
    }
    std::sort(latencyUs.begin(), latencyUs.end());
    const size_t got = latencyUs.size();
    const double spanS = got > 1 ? double(lastRelay - firstRelay) / 1e9 : 0.0;
    std::printf("window robot frames, %2d in flight: %zu of %d status reports relayed in %.3f s", inFlight, got,
                count, wallS);
    if (spanS > 0)
        std::printf(": %.0f frames/s", double(got - 1) / spanS);
    std::printf(", report-to-relay latency median %.1f us, p99 %.1f us, max %.1f us\n", percentile(latencyUs, 0.5),
                percentile(latencyUs, 0.99), latencyUs.empty() ? 0.0 : latencyUs.back());
    return all && got == size_t(count);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    dropExpectedWarnings();
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int lone = std::max(100, frames / 10);

    Marks marks(size_t(frames + lone));
    ClientListener sink([&marks](int64_t at, uint16_t cmd, const uint8_t *data, size_t n) {
        uint32_t mark = 0;
        if (cmd != CLIENT_CMD_ROBOT_STATUS || !relayMark(data, n, &mark) || mark >= marks.relayNs.size())
            return;
        if (marks.relayNs[mark].exchange(at)) {
            ++marks.duplicates;
            return;
        }
        ++marks.relayed;
    });
    RobotRadio radio;
    BenchWindow bench(sink.port(), radio.port());
    if (!bench.connectRobots(radio))
        return 2;

    // Throughput with a queue of reports, then the latency of a lone report.
    bool ok = runPhase(radio, marks, 0, frames, 64);
    ok = runPhase(radio, marks, uint32_t(frames), lone, 1) && ok;
    if (marks.duplicates)
        std::printf("window robot frames: %d report(s) relayed twice\n", marks.duplicates.load());
    return ok && !marks.duplicates ? 0 : 1;
}
