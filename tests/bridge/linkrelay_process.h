// Runs the real linkrelay binary inside the test sandbox and collects its
// standard output. Only the process started here is ever signalled; it is
// killed when the thread that started it ends, so start it from a thread that
// outlives it (the main thread).
#pragma once

#include "bridge_sandbox.h"

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LinkrelayProcess {
    LinkrelayProcess(const std::vector<std::string> &args, const std::vector<std::string> &env);
    // Another program (found on PATH), run the same way: a reference relay
    // that a benchmark measures beside the bridge.
    LinkrelayProcess(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env);
    ~LinkrelayProcess();
    // True once text has appeared on its standard output within timeoutMs.
    bool waitForOutput(const std::string &text, int timeoutMs);
    // Waits for the process to end by itself; its exit status, or -1000 on timeout.
    int waitExit(int timeoutMs);
    std::string output();

    pid_t pid = -1;
    int outFd = -1;
    bool exited = false;
    int status = 0;
    std::mutex lock;
    std::string text;
    std::thread reader;
};

// A free UDP port on loopback (bound and released at once).
uint16_t freeUdpPort();
