// A tournament day against one running referee window: many short matches
// back to back, played through the window's own buttons, while ten robots
// report at 50 Hz each the whole time (every report shown and relayed to the
// team clients; in the fight also recorded as a row). Each match is started
// with the Start button, its start countdown skipped by moving the match
// clock on, fought for a moment and ended in turn by Red Win, Blue Win, Kill
// All and the fight's time running out (the clock moved past its end); the
// result is confirmed and the match's rows committed before the next Start.
// Every block of ten matches ends its matches in the same order, so blocks
// differ in nothing but their place in the day.
//
// Per block of ten matches it prints what the GUI thread spends on a robot
// report in the fights, and the process's resident memory after the block,
// so what a window keeps from every match shows as a figure that creeps from
// block to block. A fight's cost is taken between two points where no report
// is on its way (the robots are held until every report sent has been
// relayed): the GUI thread's CPU time between them (and, where the processor
// lets a program count them, its instructions) divided by the reports sent
// and relayed between them. The block's figure is the median of its ten
// fights, so one fight disturbed by other work on the machine does not move
// it. Beside it: the thread's wake-ups a report in the fights (fewer wake-ups
// a report means reports handled in batches, which costs less a report); the
// GUI thread's CPU time around each fight (start, countdown, ending,
// confirmation and commit; the median of the block's matches), which does not
// go with the number of reports; the GUI thread's CPU time over the whole
// block per report relayed in it, the figure printed before; and the CPU time
// of a fixed reference task run before each fight, with a report's
// cost as a share of it: where the processor's counters cannot be read, that
// tells a core that runs slower for a while (other work on the machine) from
// a window that does more.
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
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// The number after `key` in a /proc status file; 0 when it is not there.
long statusField(const char *path, const char *key)
{
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0) {
            value = std::atol(line + n);
            break;
        }
    }
    std::fclose(f);
    return value;
}

// Resident set size of the process, in MB.
double rssMb() { return double(statusField("/proc/self/status", "VmRSS:")) / 1024.0; }

// The calling thread's wake-ups so far (the times it gave up the processor to wait).
long threadWakeUps() { return statusField("/proc/thread-self/status", "voluntary_ctxt_switches:"); }

// The instructions the calling thread has carried out in user space, counted
// by the processor; not available on every machine (virtual machines often
// give no counters), which available() says.
class InstructionCounter {
public:
    InstructionCounter()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = int(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd >= 0 && read() < 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~InstructionCounter()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool available() const { return fd >= 0; }
    long long read() const
    {
        long long value = 0;
        if (fd < 0 || ::read(fd, &value, sizeof value) != ssize_t(sizeof value))
            return -1;
        return value;
    }

private:
    int fd = -1;
};

// A fixed task of the kind the window does for a report (numbers
// made into texts, laid out and painted into an image, small allocations),
// the same in every match; its CPU time in microseconds tells how fast the
// GUI thread's core runs at the moment (other work on the machine, the
// processor's clock), which the CPU time of the window's own work follows.
double referenceWorkUs()
{
    const double from = threadCpuSeconds();
    QImage image(240, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int round = 0; round < 20; ++round) {
        image.fill(Qt::white);
        for (int row = 0; row < 10; ++row) {
            const QString text = QStringLiteral("%1 HP  %2 V  %3").arg(1500 - row * 7).arg(24.0 - row * 0.1, 0, 'f', 1).arg(round);
            painter.drawText(4, 12 + row * 11, text);
        }
    }
    painter.end();
    return (threadCpuSeconds() - from) * 1e6;
}

// The middle value (the mean of the middle two for an even count).
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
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
    const InstructionCounter instructions;
    std::printf("tournament: %d matches of %.1f s of fight, %d robots at %d Hz throughout; per block of %d matches: "
                "GUI thread per report in the fights (median of the block's fights), its wake-ups a report, "
                "a fixed reference work's CPU and a report's share of it, its CPU around a fight, "
                "its CPU per report relayed in the whole block, resident memory after it\n",
                matches, fightSeconds, kRobots, hz, kBlock);
    if (!instructions.available())
        std::printf("instructions are not counted: the processor's counters are not available here\n");
    std::fflush(stdout);

    // What the GUI thread has used so far, and the reports relayed.
    struct Reading {
        double cpu;
        long long instructions;
        long wakeUps;
        long long relays;
    };
    auto read = [&] { return Reading{threadCpuSeconds(), instructions.read(), threadWakeUps(), seen.relays.load()}; };

    const char *failure = nullptr;
    int played = 0;
    Reading blockFrom = read();
    int64_t blockStart = nowNs();
    std::vector<double> fightUs, fightInstructions, fightWakeUps, betweenMs, referenceMs, fightInReference;
    std::vector<double> fightUsPerBlock, instructionsPerBlock, blockUs, inReferencePerBlock;
    std::vector<double> rss;
    for (int m = 0; m < matches && !failure; ++m) {
        const Ending ending = Ending((m % kBlock) % 4);
        // Start, then the countdown skipped.
        const Reading matchFrom = read();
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
        // The fight's cost is read between two points with no report on its
        // way: every report counted was sent, handled and relayed in between.
        const double referenceUs = referenceWorkUs();
        holdRobots(robots, seen);
        const Reading fightFrom = read();
        robots.hold(false);
        const int64_t fightStart = nowNs();
        runUntil([&] { return nowNs() - fightStart >= int64_t(fightSeconds * 1e9); }, int(fightSeconds * 1000) + 1000);

        // The robots hold while the reports on their way arrive, so every
        // relay seen as in the fight was handled in it; then the match ends.
        holdRobots(robots, seen);
        const Reading fightTo = read();
        const long long fightReports = fightTo.relays - fightFrom.relays;
        if (fightReports > 0) {
            fightUs.push_back((fightTo.cpu - fightFrom.cpu) * 1e6 / double(fightReports));
            referenceMs.push_back(referenceUs / 1e3);
            fightInReference.push_back(fightUs.back() / referenceUs);
            fightWakeUps.push_back(double(fightTo.wakeUps - fightFrom.wakeUps) / double(fightReports));
            if (instructions.available())
                fightInstructions.push_back(double(fightTo.instructions - fightFrom.instructions) / double(fightReports));
        }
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
        betweenMs.push_back((read().cpu - matchFrom.cpu - (fightTo.cpu - fightFrom.cpu)) * 1e3 - referenceUs / 1e3);

        if (played % kBlock == 0) {
            const Reading to = read();
            const int64_t now = nowNs();
            const long long relays = to.relays - blockFrom.relays;
            const double wholeUs = relays > 0 ? (to.cpu - blockFrom.cpu) * 1e6 / double(relays) : 0;
            const double fightMedian = median(fightUs);
            fightUsPerBlock.push_back(fightMedian);
            blockUs.push_back(wholeUs);
            rss.push_back(rssMb());
            std::sort(fightUs.begin(), fightUs.end());
            std::printf("matches %3d-%3d: fights %6.1f us a report (%.1f - %.1f)", played - kBlock + 1, played,
                        fightMedian, fightUs.empty() ? 0.0 : fightUs.front(), fightUs.empty() ? 0.0 : fightUs.back());
            if (instructions.available()) {
                instructionsPerBlock.push_back(median(fightInstructions));
                std::printf(", %.0f instructions a report", instructionsPerBlock.back());
            }
            inReferencePerBlock.push_back(median(fightInReference) * 1000.0);
            std::printf(", reference work %.2f ms, a report %.1f thousandths of it", median(referenceMs), inReferencePerBlock.back());
            std::printf(", %.2f wake-ups a report; around the fights %5.1f ms a match; whole block %6lld reports in "
                        "%5.1f s, GUI thread %.2f s CPU, %6.1f us a report; RSS %.1f MB\n",
                        median(fightWakeUps), median(betweenMs), relays, double(now - blockStart) / 1e9, to.cpu - blockFrom.cpu, wholeUs,
                        rss.back());
            std::fflush(stdout);
            fightUs.clear();
            fightInstructions.clear();
            fightWakeUps.clear();
            betweenMs.clear();
            referenceMs.clear();
            fightInReference.clear();
            blockFrom = to;
            blockStart = now;
        }
    }

    // Whatever is still on its way arrives before the count.
    holdRobots(robots, seen);
    const long long sent = robots.sent();
    const long long relays = seen.relays.load();
    const long long inFight = seen.relaysInFight.load();
    const long long rows = recordstest::countRows(bench.databaseFile(), QStringLiteral("robot_info"));

    if (rss.size() >= 2) {
        auto change = [](const std::vector<double> &v) { return v[1] > 0 ? (v.back() - v[1]) * 100.0 / v[1] : 0.0; };
        const double grown = rss.back() - rss[1];
        const size_t between = rss.size() - 2;
        std::printf("last block against the second: GUI time a report in the fights %+.1f %%", change(fightUsPerBlock));
        std::printf(", in reference work %+.1f %%", change(inReferencePerBlock));
        if (instructionsPerBlock.size() >= 2)
            std::printf(", instructions a report %+.1f %%", change(instructionsPerBlock));
        std::printf(", over the whole block %+.1f %%; RSS %+.2f MB", change(blockUs), grown);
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
