// The running referee window for the benchmarks, with everything outside it
// on threads of its own, so the window's GUI thread does the window's work
// only: ten robots send status reports from one socket and carry out the
// commands the window sends back, and every package the window sends to all
// team clients is taken by a receiving thread. A report carries a mark in its
// reserved bytes, which its relay to the clients brings back.
#pragma once

#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"

#include <QTemporaryDir>

#include <ctime>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace windowbench {

constexpr int kRobots = 10; // robots 1-10, slots 0-9
constexpr int kUnits = 12;  // and the red and blue bases, slots 10 and 11
// The mark of the reports that synchronise the robots, before a measurement.
constexpr uint32_t kWarmUpMark = UINT32_MAX;

// Nanoseconds of the steady clock; only differences matter.
int64_t nowNs();

// The robots' radio on one UDP socket on loopback. One thread at a time
// drives it.
class RobotRadio {
public:
    RobotRadio();
    ~RobotRadio();
    RobotRadio(const RobotRadio &) = delete;
    RobotRadio &operator=(const RobotRadio &) = delete;

    // Where the window's broadcasts to the robots are to go.
    uint16_t port() const { return localPort; }
    void setServerPort(uint16_t port);

    // Sends the status report of the unit in slot (robots 0-9, bases 10
    // and 11), 1500 HP, with mark in its reserved bytes and the command it
    // expects as acknowledgement.
    void report(int slot, uint32_t mark);
    // Carries out the commands that have arrived, without waiting.
    void followCommands();
    // Whether the units in slots 0 to units - 1 have been synchronised by
    // the window.
    bool synchronised(int units) const;

private:
    int fd = -1;
    uint16_t localPort = 0;
    uint16_t serverPort = 0;
    uint16_t frameSeq = 0;
    std::array<uint8_t, kUnits> expects{};
};

// The mark of a status report, read from its relay (CLIENT_CMD_ROBOT_STATUS).
bool relayMark(const uint8_t *data, size_t n, uint32_t *mark);

// Takes every package the window sends to all clients, on a thread of its
// own, and hands each to the handler there (with its arrival time).
class ClientListener {
public:
    using Handler = std::function<void(int64_t atNs, uint16_t cmd, const uint8_t *data, size_t n)>;
    explicit ClientListener(Handler handler);
    ~ClientListener();
    ClientListener(const ClientListener &) = delete;
    ClientListener &operator=(const ClientListener &) = delete;

    uint16_t port() const { return localPort; }

private:
    void run();

    Handler handler;
    int fd = -1;
    uint16_t localPort = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The shown window in a scratch directory, its links on loopback: packages
// to all clients go to sinkPort, frames to the robots to radioPort. Timers
// run as in a real match.
class BenchWindow {
public:
    BenchWindow(uint16_t sinkPort, uint16_t radioPort);
    ~BenchWindow();

    SkirmixServer &window() { return *server; }
    SkirmixServerTestAccess &access() { return *testAccess; }
    // Points the radio at the robot link once it listens, and has the units
    // in slots 0 to units - 1 report until the window has synchronised them
    // all; says why on standard error when that does not happen in time.
    bool connectRobots(RobotRadio &radio, int units = kRobots);
    // The database file the window records into.
    QString databaseFile() const;

private:
    QTemporaryDir dir;
    std::unique_ptr<SkirmixServer> server;
    std::unique_ptr<SkirmixServerTestAccess> testAccess;
};

// The CPU time the calling thread has used so far, readable from any thread.
class ThreadCpuClock {
public:
    ThreadCpuClock(); // the calling thread's clock
    int64_t nowNs() const;
    // Whether the thread sleeps (waits for events) now.
    bool sleeping() const;

private:
    clockid_t clock;
    int tid;
};

// Runs the event loop until done() holds or timeoutMs have passed; returns done().
bool runUntil(const std::function<bool()> &done, int timeoutMs);

// Drops the Qt messages a window is expected to give here: the sound
// framework's, which finds no audio device, and the offscreen platform's
// note that it cannot pass size hints on. Every other message is printed.
void dropExpectedWarnings();

// The value below which the fraction p of the values lie (values sorted).
double percentile(const std::vector<double> &sorted, double p);

// The number after `key` in a /proc status file; 0 when it is not there.
long statusField(const char *path, const char *key);

// The calling thread's wake-ups so far (the times it gave up the processor
// to wait).
long threadWakeUps();

} // namespace windowbench
