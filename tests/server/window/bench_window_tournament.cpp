// A tournament day against one running referee window: many short matches
// back to back, played through the window's own buttons, while ten robots
// report at 50 Hz each the whole time (every report shown and relayed to the
// team clients; in the fight also recorded as a row). Each match is started
// with the Start button, its start countdown skipped by moving the match
// clock on, fought for a moment and ended in turn by Red Win, Blue Win, Kill
// All and the fight's time running out (the clock moved past its end); the
// result is confirmed and the match's rows committed before the next Start.
//
// Per block of ten matches it prints the GUI thread's CPU time per robot
// report relayed in the block and the process's resident memory after the
// block, so what a window keeps from every match shows as a figure that
// creeps from block to block.
//
//   bench_window_tournament [matches] [seconds of fight] [reports a second per robot]
//
// Exits non-zero when a match does not start, end, confirm or commit, when
// a report is never relayed, or when fewer rows are stored than reports were
// handled in the fights (rows lost). It never fails on speed.
#include "ClientPackage.h"
#include "GameStatus.h"
#include "RecordsTestSupport.h"
#include "SkirmixServerForm.h"
#include "WindowBench.h"
#include "sqlWorker.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

using namespace windowbench;

namespace {

constexpr int kBlock = 10;
// How long the bench waits for a step of a match before it gives up.
constexpr int kStepBoundMs = 20000;

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Resident set size of the process, in MB (VmRSS of /proc/self/status).
double rssMb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::atol(line + 6);
            break;
        }
    }
    std::fclose(f);
    return double(kb) / 1024.0;
}

// What the team clients' listener sees: the relays of the robots' reports,
// those while the last status package said Fighting counted apart (the
// window sends the fight's first status package as soon as the fight has
// begun, and relays a report after it has recorded it).
struct Seen {
    std::mutex lock;
    bool fighting = false;
    std::atomic<long long> relays{0};
    std::atomic<long long> relaysInFight{0};

    bool inFight()
    {
        std::lock_guard<std::mutex> hold(lock);
        return fighting;
    }

    void take(uint16_t cmd, const uint8_t *data, size_t n)
    {
        if (cmd == CLIENT_CMD_GAME_STATUS && n == size_t(game_status_t::WIRE_SIZE)) {
            std::lock_guard<std::mutex> hold(lock);
            fighting = data[GAME_STATUS_OFF_GAME_STATE] == GAME_STATE_FIGHTING;
            return;
        }
        uint32_t mark = 0;
        if (cmd != CLIENT_CMD_ROBOT_STATUS || !relayMark(data, n, &mark) || mark == kWarmUpMark)
            return;
        std::lock_guard<std::mutex> hold(lock);
        ++relays;
        if (fighting)
            ++relaysInFight;
    }
};

// Ten robots reporting at 50 Hz each on a thread of their own; they can be
// held, so the reports on their way arrive before the match ends.
class Robots {
public:
    Robots(RobotRadio &radio, int hz)
        : radio(radio), spacing(std::chrono::microseconds(1000000 / (kRobots * hz)))
    {
        thread = std::thread([this] { run(); });
    }
    ~Robots()
    {
        stop = true;
        thread.join();
    }
    void hold(bool h) { held = h; }
    long long sent() const { return sentCount.load(); }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        for (uint32_t k = 0; !stop; ++k) {
            next += spacing;
            std::this_thread::sleep_until(next);
            radio.followCommands();
            if (held) {
                // Resume at the pace, not with a burst of missed reports.
                next = std::chrono::steady_clock::now();
                continue;
            }
            radio.report(int(k % kRobots), k % kWarmUpMark);
            ++sentCount;
        }
    }

    RobotRadio &radio;
    const std::chrono::microseconds spacing;
    std::atomic<bool> stop{false};
    std::atomic<bool> held{false};
    std::atomic<long long> sentCount{0};
    std::thread thread;
};

// Holds the robots and waits until every report sent has been relayed (a
// report lost on its way is left to the count at the end).
void holdRobots(Robots &robots, Seen &seen)
{
    robots.hold(true);
    // A report being sent as the hold begins is counted before the wait.
    runUntil([] { return false; }, 10);
    const long long sent = robots.sent();
    runUntil([&] { return seen.relays.load() >= sent; }, kStepBoundMs);
}

enum class Ending { RedWin, BlueWin, KillAll, TimeUp };

const char *endingName(Ending e)
{
    switch (e) {
    case Ending::RedWin:
        return "Red Win";
    case Ending::BlueWin:
        return "Blue Win";
    case Ending::KillAll:
        return "Kill All";
    case Ending::TimeUp:
        return "time up";
    }
    return "";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    dropExpectedWarnings();
    const int matches = argc > 1 ? std::max(kBlock, std::atoi(argv[1])) : 100;
    const double fightSeconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 1.0;
    const int hz = argc > 3 ? std::max(1, std::min(500, std::atoi(argv[3]))) : 50;

    Seen seen;
    ClientListener sink([&seen](int64_t, uint16_t cmd, const uint8_t *data, size_t n) { seen.take(cmd, data, n); });
    RobotRadio radio;
    BenchWindow bench(sink.port(), radio.port());
    SkirmixServerTestAccess &access = bench.access();
    if (!bench.connectRobots(radio))
        return 2;

    // The match clock runs on the steady clock, moved on by the bench to
    // skip the start countdown and to let a fight's time run out.
    std::atomic<qint64> clockShiftMs{0};
    access.clock().setClock([&clockShiftMs] { return nowNs() / 1000000 + clockShiftMs.load(); });
    game_status_t &status = access.gameStatus();
    Ui::SkirmixServerClass *ui = access.ui();

    int commits = 0;
    int failedCommits = 0;
    QObject::connect(access.dbWorker(), &sqlWorker::_commitResult, [&](bool ok) { ok ? ++commits : ++failedCommits; });

    Robots robots(radio, hz);
    std::printf("tournament: %d matches of %.1f s of fight, %d robots at %d Hz throughout; per block of %d matches: "
                "GUI thread CPU per report relayed in the block, resident memory after it\n",
                matches, fightSeconds, kRobots, hz, kBlock);
    std::fflush(stdout);

    const char *failure = nullptr;
    int played = 0;
    double blockCpu = threadCpuSeconds();
    long long blockRelays = seen.relays.load();
    int64_t blockStart = nowNs();
    std::vector<double> cpuPerReportUs;
    std::vector<double> rss;
    for (int m = 0; m < matches && !failure; ++m) {
        const Ending ending = Ending(m % 4);
        // Start, then the countdown skipped.
        ui->BTN_START->click();
        if (!runUntil([&] { return status.game_state == GAME_STATE_FREEZED; }, kStepBoundMs)) {
            failure = "the start countdown did not begin";
            break;
        }
        clockShiftMs += (GAME_START_COUNTDOWN_SECONDS + 1) * 1000;
        if (!runUntil([&] { return status.game_state == GAME_STATE_FIGHTING && access.clock().fightHasStarted(); },
                      kStepBoundMs)) {
            failure = "the fight did not begin";
            break;
        }
        const int64_t fightFrom = nowNs();
        runUntil([&] { return nowNs() - fightFrom >= int64_t(fightSeconds * 1e9); }, int(fightSeconds * 1000) + 1000);

        // The robots hold while the reports on their way arrive, so every
        // relay seen as in the fight was handled in it; then the match ends.
        holdRobots(robots, seen);
        const int committedBefore = commits + failedCommits;
        switch (ending) {
        case Ending::RedWin:
            ui->BTN_RED_WIN->click();
            break;
        case Ending::BlueWin:
            ui->BTN_BLUE_WIN->click();
            break;
        case Ending::KillAll:
            ui->BTN_KILL_ALL->click();
            break;
        case Ending::TimeUp:
            clockShiftMs += qint64(access.gameDuration()) * 1000;
            break;
        }
        // The robots go on once the clients have seen the fight end, so a
        // relay they count as in the fight was handled in it.
        const bool ended = runUntil([&] { return status.game_state >= GAME_STATE_VALIDATING && !seen.inFight(); },
                                    kStepBoundMs);
        robots.hold(false);
        if (!ended) {
            std::printf("match %d (%s) did not end\n", m + 1, endingName(ending));
            failure = "a match did not end";
            break;
        }
        if (!runUntil([&] { return status.game_state == GAME_STATE_CONFIRMED && commits + failedCommits > committedBefore; },
                      kStepBoundMs)) {
            std::printf("match %d (%s): state %d, %d commit(s) reported\n", m + 1, endingName(ending),
                        int(status.game_state), commits + failedCommits - committedBefore);
            failure = "a match was not confirmed and committed";
            break;
        }
        ++played;

        if (played % kBlock == 0) {
            const double cpu = threadCpuSeconds();
            const long long relays = seen.relays.load();
            const int64_t now = nowNs();
            const double perReportUs = relays > blockRelays ? (cpu - blockCpu) * 1e6 / double(relays - blockRelays) : 0;
            cpuPerReportUs.push_back(perReportUs);
            rss.push_back(rssMb());
            std::printf("matches %3d-%3d: %6lld reports relayed in %5.1f s, GUI thread %.2f s CPU, %6.1f us a report; "
                        "RSS %.1f MB\n",
                        played - kBlock + 1, played, relays - blockRelays, double(now - blockStart) / 1e9,
                        cpu - blockCpu, perReportUs, rss.back());
            std::fflush(stdout);
            blockCpu = cpu;
            blockRelays = relays;
            blockStart = now;
        }
    }

    // Whatever is still on its way arrives before the count.
    holdRobots(robots, seen);
    const long long sent = robots.sent();
    const long long relays = seen.relays.load();
    const long long inFight = seen.relaysInFight.load();
    const long long rows = recordstest::countRows(bench.databaseFile(), QStringLiteral("robot_info"));

    if (cpuPerReportUs.size() >= 2) {
        const double second = cpuPerReportUs[1];
        const double last = cpuPerReportUs.back();
        const double grown = rss.back() - rss[1];
        const size_t between = rss.size() - 2;
        std::printf("last block against the second: GUI time a report %+.1f %%, RSS %+.2f MB",
                    second > 0 ? (last - second) * 100.0 / second : 0.0, grown);
        if (between > 0)
            std::printf(" (%.3f MB a match)", grown / double(kBlock * between));
        std::printf("\n");
    }
    std::printf("%d of %d matches played, %d committed (%d commits failed); robot reports: %lld sent, %lld relayed, "
                "%lld handled in the fights; rows recorded: %lld\n",
                played, matches, commits, failedCommits, sent, relays, inFight, rows);

    if (failure) {
        std::printf("%s\n", failure);
        return 1;
    }
    if (failedCommits) {
        std::printf("a match's rows were not committed\n");
        return 1;
    }
    if (relays < sent) {
        std::printf("reports lost: %lld of %lld were never relayed\n", sent - relays, sent);
        return 1;
    }
    if (rows < inFight) {
        std::printf("rows lost: %lld of %lld reports handled in the fights were recorded\n", rows, inFight);
        return 1;
    }
    return 0;
}
