// The match status broadcast's period under load: the running window is in
// the fight while ten robots report at 50 Hz each (one report every 2 ms), so
// every report is shown, relayed to the team clients and recorded as a row by
// the recording thread. A listener takes the 253-byte status packages the
// window sends to all clients every 100 ms and prints how far the gaps between
// them stray from the period (median, p99, max). Then the referee ends the
// match, the rows are committed, and the rows in the database are compared
// with the reports the window handled in the fight.
//
//   bench_window_status_period [seconds of fight]
//
// Exits non-zero when the fight does not start, no status package arrives,
// the match's rows are not committed or fewer rows are stored than reports
// were handled in the fight (rows lost). A report lost on its way to the
// window under load is only counted.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using namespace windowbench;

namespace {

constexpr double kPeriodMs = 100.0;
constexpr auto kReportSpacing = std::chrono::microseconds(1000000 / (kRobots * 50));

// What the listener sees: the status packages' arrival times in the fight
// and the relays of reports, those after the fight began counted apart.
struct Seen {
    std::mutex lock;
    std::vector<int64_t> fightStatusNs;
    bool fighting = false;
    std::atomic<int> statusPackages{0};
    std::atomic<int> relays{0};
    std::atomic<int> relaysInFight{0};

    void take(int64_t at, uint16_t cmd, const uint8_t *data, size_t n)
    {
        if (cmd == CLIENT_CMD_GAME_STATUS && n == size_t(game_status_t::WIRE_SIZE)) {
            std::lock_guard<std::mutex> hold(lock);
            fighting = data[GAME_STATUS_OFF_GAME_STATE] == GAME_STATE_FIGHTING;
            if (fighting)
                fightStatusNs.push_back(at);
            ++statusPackages;
            return;
        }
        uint32_t mark = 0;
        if (cmd != CLIENT_CMD_ROBOT_STATUS || !relayMark(data, n, &mark) || mark == kWarmUpMark)
            return;
        ++relays;
        // The window relays a report after it has recorded it, and sends the
        // fight's first status package as soon as the fight has begun: a
        // relay after that package is of a report handled in the fight.
        std::lock_guard<std::mutex> hold(lock);
        if (fighting)
            ++relaysInFight;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    dropExpectedWarnings();
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;

    Seen seen;
    ClientListener sink([&seen](int64_t at, uint16_t cmd, const uint8_t *data, size_t n) {
        seen.take(at, cmd, data, n);
    });
    RobotRadio radio;
    BenchWindow bench(sink.port(), radio.port());
    SkirmixServerTestAccess &access = bench.access();
    if (!bench.connectRobots(radio))
        return 2;

    // The robots report from here on, each at 50 Hz, in turn.
    std::atomic<bool> reporting{true};
    int sent = 0;
    std::thread robots([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; reporting; ++k) {
            std::this_thread::sleep_until(start + k * kReportSpacing);
            radio.report(k % kRobots, uint32_t(k));
            radio.followCommands();
            sent = k + 1;
        }
    });

    // Start; the start countdown is skipped by moving the match clock on.
    std::atomic<qint64> clockShiftMs{0};
    access.clock().setClock([&clockShiftMs] { return nowNs() / 1000000 + clockShiftMs.load(); });
    access.ui()->BTN_START->click();
    game_status_t &status = access.gameStatus();
    bool fought = runUntil([&] { return status.game_state == GAME_STATE_FREEZED; }, 5000);
    clockShiftMs = (GAME_START_COUNTDOWN_SECONDS + 1) * 1000;
    fought = fought && runUntil([&] {
                 return status.game_state == GAME_STATE_FIGHTING && access.clock().fightHasStarted();
             }, 5000);
    const int64_t fightFrom = nowNs();
    if (fought)
        runUntil([&] { return nowNs() - fightFrom >= int64_t(seconds * 1e9); }, int(seconds * 1000) + 5000);
    fought = fought && status.game_state == GAME_STATE_FIGHTING;
    reporting = false;
    robots.join();
    // A report still on its way is not a lost one.
    runUntil([&] { return seen.relays.load() >= sent; }, 2000);

    // Every report relayed so far was recorded in the fight; one relayed
    // from here on may have been handled after the end.
    const int handledInFight = seen.relaysInFight.load();

    // The referee ends the match (the dialogs answer as the operator would)
    // and the rows are committed.
    bool committed = false;
    bool commitDone = false;
    const QMetaObject::Connection commitWatch =
        QObject::connect(access.dbWorker(), &sqlWorker::_commitResult, [&](bool ok) {
            committed = ok;
            commitDone = true;
        });
    if (fought) {
        bench.window().on_BTN_RED_WIN_clicked();
        runUntil([&] { return commitDone; }, 20000);
    }
    QObject::disconnect(commitWatch);
    const long long rows = committed ? recordstest::countRows(bench.databaseFile(), QStringLiteral("robot_info")) : -1;

    std::vector<int64_t> at;
    {
        std::lock_guard<std::mutex> hold(seen.lock);
        at = seen.fightStatusNs;
    }
    std::vector<double> jitterMs;
    std::vector<double> gapsMs;
    for (size_t i = 1; i < at.size(); ++i) {
        const double gap = double(at[i] - at[i - 1]) / 1e6;
        gapsMs.push_back(gap);
        jitterMs.push_back(std::fabs(gap - kPeriodMs));
    }
    std::sort(jitterMs.begin(), jitterMs.end());
    double meanGap = 0;
    for (double g : gapsMs)
        meanGap += g / double(gapsMs.size());
    const long long late = std::count_if(gapsMs.begin(), gapsMs.end(), [](double g) { return g > 1.5 * kPeriodMs; });

    std::printf("status broadcast in the fight, %d robots at 50 Hz, recording: %zu packages in %.1f s, mean period "
                "%.2f ms; |gap - 100 ms| median %.2f ms, p99 %.2f ms, max %.2f ms; gaps over 150 ms: %lld\n",
                kRobots, at.size(), seconds, meanGap, percentile(jitterMs, 0.5), percentile(jitterMs, 0.99),
                jitterMs.empty() ? 0.0 : jitterMs.back(), late);
    std::printf("robot reports: %d sent, %d relayed (%d lost on the way), %d handled in the fight; rows recorded: "
                "%lld\n",
                sent, seen.relays.load(), std::max(0, sent - seen.relays.load()), handledInFight, rows);

    if (!fought) {
        std::printf("the fight did not start or did not last\n");
        return 1;
    }
    if (at.size() < 2) {
        std::printf("too few status packages in the fight\n");
        return 1;
    }
    if (!committed) {
        std::printf("the match's rows were not committed\n");
        return 1;
    }
    if (rows < handledInFight) {
        std::printf("rows lost: %lld of %d reports handled in the fight were recorded\n", rows, handledInFight);
        return 1;
    }
    return 0;
}
