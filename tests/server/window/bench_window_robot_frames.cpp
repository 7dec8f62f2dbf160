// Robot frames through the running referee window: ten robots' and the two
// bases' status reports go as UDP frames into the robot link's port, the link
// thread hands each through its blocking connection to the window's dispatch,
// which checks the identity, shows the report and relays it to the team
// clients. A report counts as handled when its relay arrives (marked, so each
// relay is matched to its report).
//
// Prints, for robots' and bases' reports apart:
// - frames per second with a queue of 64 reports in flight, and the GUI
//   thread's CPU time per report then (its whole time over the reports
//   handled: the dispatch, the repaints it causes and the window's timers);
// - for lone reports, the report-to-relay latency (median, p99: the wait for
//   the hand-over, the window's own handling and the relay's way out) and
//   the GUI thread's CPU time each report costs (median, p99), taken from
//   just before the report is sent until the thread sleeps again after its
//   relay;
// - the GUI thread's wake-ups a report (the times it waited for work);
// - the robot link alone (as bench_robot_link measures it), in the same run
//   and before the window exists, and the window's figures against it.
// Last, ten robots report at 50 Hz for four seconds while the benchmark holds
// the GUI thread for two of them: the reports wait in the robot socket's
// receive queue meanwhile. Prints the room the kernel granted there, the
// datagrams it dropped and the reports relayed.
//
//   bench_window_robot_frames [frames]
//
// Exits non-zero when a report is never relayed (while the GUI thread is held:
// only when the kernel granted the room asked for; with less, the lines say
// how much less).
#include "ClientPackage.h"
#include "RobotLinkBench.h"
#include "UdpReceiveQueue.h"
#include "WindowBench.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// What one phase measured.
struct Phase {
    const char *units = "";
    int count = 0;
    int inFlight = 0;
    size_t got = 0;
    double wallS = 0;
    double framesPerS = 0;
    std::vector<double> latencyUs;  // sorted
    double guiMeanUs = 0;           // GUI thread's CPU time over the reports handled
    double wakeUps = 0;             // the GUI thread's wake-ups a report
    std::vector<double> guiEachUs;  // lone reports: the GUI thread's CPU time of each, sorted
};

// Waits (bounded) until the GUI thread sleeps and its CPU time stands still.
void waitGuiIdle(const ThreadCpuClock &gui)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    int64_t before = gui.nowNs();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int64_t now = gui.nowNs();
        if (now == before && gui.sleeping())
            return;
        before = now;
    }
}

// Which unit (its slot) sends the i-th report of a phase.
using SlotOf = std::function<int(int i)>;

bool isBaseSlot(int slot) { return slot >= kRobots; }

// Sends count reports marked first.., the i-th from the unit in slotOf(i),
// with at most `inFlight` not yet relayed, and prints what the window did
// with them: for robots' and bases' reports apart when the phase has both.
// With one in flight each report's GUI time is taken as well.
std::vector<Phase> runPhase(RobotRadio &radio, Marks &marks, const ThreadCpuClock &gui, uint32_t first, int count,
                            int inFlight, const SlotOf &slotOf)
{
    const int before = marks.relayed.load();
    std::atomic<bool> giveUp{false};
    std::vector<double> guiEach(size_t(count), -1.0);
    std::thread sender([&] {
        for (int i = 0; i < count && !giveUp; ++i) {
            while (i - (marks.relayed.load() - before) >= inFlight && !giveUp)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (i % 16 == 0)
                radio.followCommands();
            int64_t cpu0 = 0;
            if (inFlight == 1) {
                waitGuiIdle(gui);
                cpu0 = gui.nowNs();
            }
            marks.sentNs[first + uint32_t(i)] = nowNs();
            radio.report(slotOf(i), first + uint32_t(i));
            if (inFlight == 1) {
                while (marks.relayed.load() - before <= i && !giveUp)
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                waitGuiIdle(gui);
                guiEach[size_t(i)] = double(gui.nowNs() - cpu0) / 1000.0;
            }
        }
    });
    const int64_t start = nowNs();
    const int64_t cpuStart = gui.nowNs();
    const long wakeUpsStart = threadWakeUps(); // runPhase runs on the GUI thread
    runUntil([&] { return marks.relayed.load() - before >= count; }, 60000);
    const int64_t cpuEnd = gui.nowNs();
    const long wakeUpsEnd = threadWakeUps();
    giveUp = true;
    sender.join();
    const double wallS = double(nowNs() - start) / 1e9;

    std::vector<Phase> phases;
    for (const bool bases : {false, true}) {
        Phase ph;
        ph.units = bases ? "bases" : "robots";
        ph.inFlight = inFlight;
        ph.wallS = wallS;
        int64_t firstRelay = INT64_MAX, lastRelay = 0;
        for (int i = 0; i < count; ++i) {
            if (isBaseSlot(slotOf(i)) != bases)
                continue;
            ++ph.count;
            if (guiEach[size_t(i)] >= 0)
                ph.guiEachUs.push_back(guiEach[size_t(i)]);
            const uint32_t m = first + uint32_t(i);
            const int64_t relay = marks.relayNs[m].load();
            if (!relay)
                continue;
            ph.latencyUs.push_back(double(relay - marks.sentNs[m]) / 1000.0);
            firstRelay = std::min(firstRelay, relay);
            lastRelay = std::max(lastRelay, relay);
        }
        if (ph.count == 0)
            continue;
        std::sort(ph.latencyUs.begin(), ph.latencyUs.end());
        ph.got = ph.latencyUs.size();
        const double spanS = ph.got > 1 ? double(lastRelay - firstRelay) / 1e9 : 0.0;
        ph.framesPerS = spanS > 0 ? double(ph.got - 1) / spanS : 0.0;
        // With both kinds in one phase the thread's time cannot be split by
        // kind; each report's own time can.
        const bool mixed = ph.count < count;
        if (!mixed && ph.got) {
            ph.guiMeanUs = double(cpuEnd - cpuStart) / 1000.0 / double(ph.got);
            ph.wakeUps = double(wakeUpsEnd - wakeUpsStart) / double(ph.got);
        } else if (!ph.guiEachUs.empty()) {
            double sum = 0;
            for (double us : ph.guiEachUs)
                sum += us;
            ph.guiMeanUs = sum / double(ph.guiEachUs.size());
            ph.wakeUps = double(wakeUpsEnd - wakeUpsStart) / double(count);
        }
        std::sort(ph.guiEachUs.begin(), ph.guiEachUs.end());

        std::printf("window %s' frames, %2d in flight%s: %zu of %d status reports relayed in %.3f s", ph.units,
                    ph.inFlight, mixed ? " (in turn with the other kind's)" : "", ph.got, ph.count, ph.wallS);
        if (ph.framesPerS > 0 && !mixed)
            std::printf(": %.0f frames/s", ph.framesPerS);
        std::printf(", report-to-relay latency median %.1f us, p99 %.1f us, max %.1f us; GUI time per report: mean "
                    "%.1f us",
                    percentile(ph.latencyUs, 0.5), percentile(ph.latencyUs, 0.99),
                    ph.latencyUs.empty() ? 0.0 : ph.latencyUs.back(), ph.guiMeanUs);
        if (!ph.guiEachUs.empty())
            std::printf(", each median %.1f us, p99 %.1f us", percentile(ph.guiEachUs, 0.5),
                        percentile(ph.guiEachUs, 0.99));
        std::printf("; %.2f wake-ups of the GUI thread a report%s\n", ph.wakeUps, mixed ? " (both kinds)" : "");
        phases.push_back(std::move(ph));
    }
    return phases;
}

// Ten robots report at 50 Hz for `seconds`; from one second on the GUI
// thread is held for holdMs. True when every report was relayed, or when
// reports were lost only for want of the room the kernel would not grant.
bool runHeldWindow(RobotRadio &radio, Marks &marks, BenchWindow &bench, uint32_t first, int seconds, int holdMs)
{
    const int count = seconds * kRobots * 50;
    const auto spacing = std::chrono::microseconds(1000000 / (kRobots * 50));
    int granted = 0;
    quint32 droppedBefore = 0, droppedAfter = 0;
    bench.access().robotReceiveQueue(&granted, &droppedBefore);
    const int before = marks.relayed.load();
    std::atomic<bool> giveUp{false};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count && !giveUp; ++i) {
            std::this_thread::sleep_until(start + i * spacing);
            if (i % 16 == 0)
                radio.followCommands();
            marks.sentNs[first + uint32_t(i)] = nowNs();
            radio.report(i % kRobots, first + uint32_t(i));
        }
    });
    // The benchmark's own code holds the GUI thread, as a modal box or a
    // slow disk would.
    QTimer::singleShot(1000, [holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); });
    const int64_t start = nowNs();
    runUntil([&] { return marks.relayed.load() - before >= count; }, seconds * 1000 + 30000);
    giveUp = true;
    sender.join();
    runUntil([] { return false; }, 200); // the last relays
    const double wallS = double(nowNs() - start) / 1e9;
    bench.access().robotReceiveQueue(&granted, &droppedAfter);

    int got = 0;
    double worstUs = 0;
    for (uint32_t m = first; m < first + uint32_t(count); ++m) {
        const int64_t relay = marks.relayNs[m].load();
        if (!relay)
            continue;
        ++got;
        worstUs = std::max(worstUs, double(relay - marks.sentNs[m]) / 1000.0);
    }
    const int wanted = UdpReceiveQueue::WANTED_BYTES;
    std::printf("window held %.1f s while %d robots reported at 50 Hz for %d s: %d of %d status reports relayed "
                "in %.3f s (longest wait %.0f ms); the robot socket's receive buffer %d bytes (%d asked), "
                "%u datagrams dropped there\n",
                holdMs / 1000.0, kRobots, seconds, got, count, wallS, worstUs / 1000.0, granted, wanted,
                unsigned(droppedAfter - droppedBefore));
    if (got == count)
        return true;
    if (granted < wanted) {
        std::printf("window held: the kernel granted less room than asked (net.core.rmem_max); the loss is not "
                    "counted as the window's\n");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    dropExpectedWarnings();
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int baseFrames = std::max(100, frames / 2);
    const int lone = std::max(100, frames / 10);
    constexpr int kHeldSeconds = 4;
    constexpr int kHoldMs = 2000;

    // The robot link alone first, in this process, before the window exists.
    const robotlinkbench::Figures linkQueue = robotlinkbench::run(frames, 64);
    robotlinkbench::print(linkQueue, 64);
    const robotlinkbench::Figures linkLone = robotlinkbench::run(lone, 1);
    robotlinkbench::print(linkLone, 1);

    const uint32_t total = uint32_t(frames + baseFrames + 2 * lone + kHeldSeconds * kRobots * 50);
    Marks marks(total);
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
    if (!bench.connectRobots(radio, kUnits))
        return 2;
    const ThreadCpuClock gui;

    // Throughput with a queue of reports, robots and bases apart; then the
    // latency and the cost of a lone report, a robot's and a base's in turn,
    // so both kinds meet the same moments of the machine (whatever runs
    // first after the queues is slower for it).
    uint32_t next = 0;
    const auto phase = [&](int count, int inFlight, const SlotOf &slotOf) {
        std::vector<Phase> p = runPhase(radio, marks, gui, next, count, inFlight, slotOf);
        next += uint32_t(count);
        return p;
    };
    const Phase robots = phase(frames, 64, [](int i) { return i % kRobots; }).at(0);
    const Phase bases = phase(baseFrames, 64, [](int i) { return kRobots + i % (kUnits - kRobots); }).at(0);
    const std::vector<Phase> loneBoth =
        phase(2 * lone, 1, [](int i) { return i % 2 ? kRobots + (i / 2) % (kUnits - kRobots) : (i / 2) % kRobots; });
    const Phase &loneRobot = loneBoth.at(0);
    const Phase &loneBase = loneBoth.at(1);
    bool ok = robots.got == size_t(frames) && bases.got == size_t(baseFrames) && loneRobot.got == size_t(lone) &&
              loneBase.got == size_t(lone);

    if (linkQueue.framesPerS > 0 && linkLone.medianUs > 0)
        std::printf("window against the robot link alone, same run: frames/s %.2f (robots), %.2f (bases); lone "
                    "report latency median %.1fx (robots), %.1fx (bases)\n",
                    robots.framesPerS / linkQueue.framesPerS, bases.framesPerS / linkQueue.framesPerS,
                    percentile(loneRobot.latencyUs, 0.5) / linkLone.medianUs,
                    percentile(loneBase.latencyUs, 0.5) / linkLone.medianUs);

    ok = runHeldWindow(radio, marks, bench, next, kHeldSeconds, kHoldMs) && ok;
    if (marks.duplicates)
        std::printf("window robot frames: %d report(s) relayed twice\n", marks.duplicates.load());
    const bool linkOk = linkQueue.delivered == size_t(frames) && linkLone.delivered == size_t(lone);
    return ok && linkOk && !marks.duplicates ? 0 : 1;
}
