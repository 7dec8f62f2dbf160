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
// it. In the same second a second window, fresh from start-up in a process
// of its own and with robots of its own, fights too (its match stays in its
// first fight all day): the tournament window's cost a report divided by the
// fresh window's is the block's ratio, which follows what the tournament
// window keeps from its matches but not the speed of the machine (on a
// virtual machine the same work's CPU time swings by tens of per cent from
// minute to minute). Beside them: the thread's wake-ups a report in the
// fights (fewer wake-ups a report means reports handled in batches, which
// costs less a report); the GUI thread's CPU time around each fight (start,
// countdown, ending, confirmation and commit; the median of the block's
// matches), which does not go with the number of reports; the GUI thread's
// CPU time over the whole block per report relayed in it.
//
//   bench_window_tournament [matches] [seconds of fight] [reports a second per robot]
//
// Exits non-zero when a match does not start, end, confirm or commit, when
// the fresh window does not start or fight, when a report is never relayed, or when fewer rows are stored than reports were
// handled in the fights (rows lost). It never fails on speed.
#include "ClientPackage.h"
#include "GameStatus.h"
#include "RecordsTestSupport.h"
#include "SkirmixServerForm.h"
#include "WindowBench.h"
#include "sqlWorker.h"

#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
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

// Resident set size of the process, in MB.
double rssMb() { return double(statusField("/proc/self/status", "VmRSS:")) / 1024.0; }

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

// Ten robots reporting at 50 Hz each on a thread of their own, at moments
// on a grid of the pace; they can be held, so the reports on their way
// arrive before the match ends.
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
    // The first moment after now on the grid of the pace, counted from the
    // steady clock's epoch: robots of another process at the same pace
    // report at the same moments.
    std::chrono::steady_clock::time_point onTheGrid() const
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::steady_clock::time_point((now / spacing + 1) * spacing);
    }

    void run()
    {
        auto next = onTheGrid();
        for (uint32_t k = 0; !stop; ++k) {
            std::this_thread::sleep_until(next);
            next += spacing;
            radio.followCommands();
            if (held) {
                // Resume at the pace, not with a burst of missed reports.
                next = onTheGrid();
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

// Starts a match on the window and skips its start countdown; true once the
// fight has begun.
bool beginFight(SkirmixServerTestAccess &access, std::atomic<qint64> &clockShiftMs)
{
    game_status_t &status = access.gameStatus();
    access.ui()->BTN_START->click();
    if (!runUntil([&] { return status.game_state == GAME_STATE_FREEZED; }, kStepBoundMs))
        return false;
    clockShiftMs += (GAME_START_COUNTDOWN_SECONDS + 1) * 1000;
    return runUntil([&] { return status.game_state == GAME_STATE_FIGHTING && access.clock().fightHasStarted(); },
                    kStepBoundMs);
}

// The other window of the benchmark: a window of the same build in a process
// of its own, started with the tournament, that plays one fight for the
// whole day (its match clock stands still once the fight has begun) and
// never a second match. When the tournament window fights, so does it, in
// the same second and with robots of its own; its cost a report is what a
// report costs a window with no day behind it on this machine at that
// moment, so the tournament window's cost divided by it changes only with
// what the tournament window keeps from match to match, not with the
// machine's speed, which on a shared or virtual machine swings by tens of
// per cent from minute to minute.
//
// It reads commands from commandFd ("fight <ms>", "quit") and answers on
// answerFd: "ready" once its fight has begun, "<us a report> <reports>"
// after each fight, "failed <why>" when it cannot go on.
int runFreshWindow(int commandFd, int answerFd, int hz)
{
    FILE *answers = fdopen(answerFd, "w");
    if (!answers)
        return 2;
    const auto answer = [answers](const std::string &line) {
        std::fprintf(answers, "%s\n", line.c_str());
        std::fflush(answers);
    };
    Seen seen;
    ClientListener sink([&seen](int64_t, uint16_t cmd, const uint8_t *data, size_t n) { seen.take(cmd, data, n); });
    RobotRadio radio;
    BenchWindow bench(sink.port(), radio.port());
    SkirmixServerTestAccess &access = bench.access();
    if (!bench.connectRobots(radio)) {
        answer("failed the robots were not synchronised");
        return 1;
    }
    std::atomic<qint64> clockShiftMs{0};
    std::atomic<bool> clockStopped{false};
    std::atomic<qint64> stoppedAtMs{0};
    access.clock().setClock([&] {
        return clockStopped ? stoppedAtMs.load() : nowNs() / 1000000 + clockShiftMs.load();
    });
    Robots robots(radio, hz);
    robots.hold(true);
    if (!beginFight(access, clockShiftMs)) {
        answer("failed the fight did not begin");
        return 1;
    }
    stoppedAtMs = nowNs() / 1000000 + clockShiftMs.load();
    clockStopped = true;
    holdRobots(robots, seen);
    answer("ready");

    std::string pending;
    bool closed = false;
    QSocketNotifier notifier(commandFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(commandFd, buffer, sizeof buffer);
        if (n <= 0) {
            closed = true;
            notifier.setEnabled(false);
            return;
        }
        pending.append(buffer, size_t(n));
    });
    for (;;) {
        runUntil([&] { return closed || pending.find('\n') != std::string::npos; }, 24 * 3600 * 1000);
        const size_t end = pending.find('\n');
        if (end == std::string::npos)
            return 0; // the tournament has gone
        const std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (command.rfind("fight ", 0) != 0)
            return 0;
        const int fightMs = std::max(1, std::atoi(command.c_str() + 6));
        const double cpuFrom = threadCpuSeconds();
        const long long relaysFrom = seen.relays.load();
        robots.hold(false);
        const int64_t start = nowNs();
        runUntil([&] { return nowNs() - start >= int64_t(fightMs) * 1000000; }, fightMs + 1000);
        holdRobots(robots, seen);
        const long long reports = seen.relays.load() - relaysFrom;
        const double us = reports > 0 ? (threadCpuSeconds() - cpuFrom) * 1e6 / double(reports) : 0.0;
        answer(std::to_string(us) + " " + std::to_string(reports));
    }
}

// The tournament's side of the fresh window: starts it, has it fight, reads
// its cost.
class FreshWindow {
public:
    ~FreshWindow()
    {
        if (commandFd >= 0)
            ::close(commandFd); // it ends at the end of its commands
        if (pid > 0) {
            for (int waited = 0; waited < 100; ++waited) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid)
                    break;
                if (waited == 99) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (answerFd >= 0)
            ::close(answerFd);
    }

    // Runs this program again as the fresh window; true once its fight has
    // begun. why says what went wrong otherwise.
    bool start(int hz, std::string *why)
    {
        int commands[2], answers[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
            *why = "no pipe";
            return false;
        }
        const std::string commandArg = std::to_string(commands[0]);
        const std::string answerArg = std::to_string(answers[1]);
        const std::string hzArg = std::to_string(hz);
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            // It goes with the tournament, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(3);
            ::fcntl(commands[0], F_SETFD, 0);
            ::fcntl(answers[1], F_SETFD, 0);
            // Its window's log would mix with the tournament's lines.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execl("/proc/self/exe", "bench_window_tournament", "--fresh-window", commandArg.c_str(),
                    answerArg.c_str(), hzArg.c_str(), static_cast<char *>(nullptr));
            ::_exit(4);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        commandFd = commands[1];
        answerFd = answers[0];
        if (pid < 0) {
            *why = "no process";
            return false;
        }
        std::string line;
        if (!readLine(&line, 60000)) {
            *why = "no answer";
            return false;
        }
        if (line != "ready") {
            *why = line;
            return false;
        }
        return true;
    }

    // Has it fight for ms; its cost comes with fightCost().
    void fight(int ms)
    {
        const std::string command = "fight " + std::to_string(ms) + "\n";
        if (::write(commandFd, command.data(), command.size()) != ssize_t(command.size()))
            std::printf("the fresh window takes no command\n");
    }

    // Its last fight's cost a report; false when it did not answer.
    bool fightCost(double *us)
    {
        std::string line;
        if (!readLine(&line, kStepBoundMs))
            return false;
        *us = std::atof(line.c_str());
        return *us > 0;
    }

private:
    // A line of its answers, waiting at most boundMs with the event loop
    // running (the tournament window goes on meanwhile).
    bool readLine(std::string *line, int boundMs)
    {
        const auto complete = [this] { return buffered.find('\n') != std::string::npos; };
        const auto take = [this] {
            pollfd p{answerFd, POLLIN, 0};
            while (::poll(&p, 1, 0) == 1) {
                char buffer[256];
                const ssize_t n = ::read(answerFd, buffer, sizeof buffer);
                if (n <= 0)
                    return true; // it has gone
                buffered.append(buffer, size_t(n));
            }
            return false;
        };
        runUntil([&] { return take() || complete(); }, boundMs);
        const size_t end = buffered.find('\n');
        if (end == std::string::npos)
            return false;
        *line = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return true;
    }

    pid_t pid = -1;
    int commandFd = -1;
    int answerFd = -1;
    std::string buffered;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    dropExpectedWarnings();
    if (argc == 5 && std::strcmp(argv[1], "--fresh-window") == 0)
        return runFreshWindow(std::atoi(argv[2]), std::atoi(argv[3]), std::max(1, std::atoi(argv[4])));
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

    FreshWindow fresh;
    std::string whyNot;
    if (!fresh.start(hz, &whyNot)) {
        std::printf("the fresh window did not start: %s\n", whyNot.c_str());
        return 2;
    }
    Robots robots(radio, hz);
    const InstructionCounter instructions;
    std::printf("tournament: %d matches of %.1f s of fight, %d robots at %d Hz throughout; per block of %d matches: "
                "GUI thread per report in the fights (median of the block's fights), its wake-ups a report, "
                "the fresh window's per report in the same fights and the ratio of the two (median of the "
                "block's fights), its CPU around a fight, "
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
    std::vector<double> fightUs, fightInstructions, fightWakeUps, betweenMs, freshUs, againstFresh;
    std::vector<double> fightUsPerBlock, instructionsPerBlock, blockUs, againstFreshPerBlock;
    std::vector<double> rss;
    for (int m = 0; m < matches && !failure; ++m) {
        const Ending ending = Ending((m % kBlock) % 4);
        // Start, then the countdown skipped.
        const Reading matchFrom = read();
        if (!beginFight(access, clockShiftMs)) {
            failure = "a match did not begin its fight";
            break;
        }
        // The fight's cost is read between two points with no report on its
        // way: every report counted was sent, handled and relayed in between.
        holdRobots(robots, seen);
        const Reading fightFrom = read();
        const int fightMs = int(fightSeconds * 1000);
        fresh.fight(fightMs);
        robots.hold(false);
        const int64_t fightStart = nowNs();
        runUntil([&] { return nowNs() - fightStart >= int64_t(fightMs) * 1000000; }, fightMs + 1000);

        // The robots hold while the reports on their way arrive, so every
        // relay seen as in the fight was handled in it; then the match ends.
        holdRobots(robots, seen);
        const Reading fightTo = read();
        const long long fightReports = fightTo.relays - fightFrom.relays;
        double freshFightUs = 0;
        if (!fresh.fightCost(&freshFightUs)) {
            failure = "the fresh window did not fight";
            break;
        }
        if (fightReports > 0) {
            fightUs.push_back((fightTo.cpu - fightFrom.cpu) * 1e6 / double(fightReports));
            freshUs.push_back(freshFightUs);
            againstFresh.push_back(fightUs.back() / freshFightUs);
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
        betweenMs.push_back((read().cpu - matchFrom.cpu - (fightTo.cpu - fightFrom.cpu)) * 1e3);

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
            againstFreshPerBlock.push_back(median(againstFresh));
            std::sort(againstFresh.begin(), againstFresh.end());
            std::printf(", fresh window %6.1f us a report, ratio %.3f (%.3f - %.3f)", median(freshUs),
                        againstFreshPerBlock.back(), againstFresh.empty() ? 0.0 : againstFresh.front(),
                        againstFresh.empty() ? 0.0 : againstFresh.back());
            std::printf(", %.2f wake-ups a report; around the fights %5.1f ms a match; whole block %6lld reports in "
                        "%5.1f s, GUI thread %.2f s CPU, %6.1f us a report; RSS %.1f MB\n",
                        median(fightWakeUps), median(betweenMs), relays, double(now - blockStart) / 1e9, to.cpu - blockFrom.cpu, wholeUs,
                        rss.back());
            std::fflush(stdout);
            fightUs.clear();
            fightInstructions.clear();
            fightWakeUps.clear();
            betweenMs.clear();
            freshUs.clear();
            againstFresh.clear();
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
        std::printf(", against the fresh window %+.1f %%", change(againstFreshPerBlock));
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
