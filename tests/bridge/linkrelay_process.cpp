/*
 * Starts a program with the sandbox's environment, gathers what it prints, and ends it with the
 * test. The constructor forks and execs, then a reader thread copies the pipe into text, which it
 * shares with waitForOutput() and output() under lock. waitExit() reaps the process and sets
 * exited, which tells the destructor that nothing is left to signal.
 */
#include "linkrelay_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#ifndef LINKRELAY_BINARY
#error "LINKRELAY_BINARY must name the linkrelay program"
#endif

namespace {

// The program's path: as given when it names a directory, else the first
// executable of that name on PATH (looked up before the fork, which must
// not allocate in the child).
std::string onPath(const std::string &program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    // An unset end is taken as the string's length, so after the last entry pos becomes size + 1
    // and the loop ends. Empty entries are skipped.
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(pos, end - pos) + "/" + program;
        if (end > pos && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        pos = end + 1;
    }
    return program;
}

} // namespace

LinkrelayProcess::LinkrelayProcess(const std::vector<std::string> &args, const std::vector<std::string> &env)
    : LinkrelayProcess(LINKRELAY_BINARY, args, env)
{
}

LinkrelayProcess::LinkrelayProcess(const std::string &program, const std::vector<std::string> &args,
                                   const std::vector<std::string> &env)
{
    // childEnv() aborts on an unsafe environment before anything is started. argv and envp only
    // borrow pointers, so envStrings, prog and args must stay unchanged until the fork.
    std::vector<std::string> envStrings = Sandbox::instance().childEnv(env);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        std::abort();
    const pid_t parent = getpid();
    std::vector<char *> argv, envp;
    std::string prog = onPath(program);
    argv.push_back(const_cast<char *>(prog.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : envStrings)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    // Forked rather than spawned so the child can ask to be killed when this
    // program ends, however it ends: no bridge outlives its test. Between
    // fork and exec the child only makes system calls.
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl() took effect, no signal would ever come; a changed
        // parent id reveals that case.
        if (getppid() != parent)
            _exit(127); // the test program has already gone
        // The pipe ends close on exec, but copies made by dup2() do not, so the program keeps just
        // its standard output and error.
        dup2(p[1], 1);
        dup2(p[1], 2);
        execve(prog.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While this copy of the write end stayed open, the reader would never see end of file and
    // joining it would hang.
    close(p[1]);
    outFd = p[0];
    // Reading all the time also keeps the child from blocking on a full pipe.
    reader = std::thread([this] {
        char buf[4096];
        for (;;) {
            const ssize_t r = read(outFd, buf, sizeof buf);
            if (r <= 0)
                break;
            std::lock_guard<std::mutex> g(lock);
            text.append(buf, static_cast<size_t>(r));
        }
    });
}

LinkrelayProcess::~LinkrelayProcess()
{
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (pid > 0 && !exited) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    // The reader uses outFd, so it must finish before the descriptor is closed.
    if (reader.joinable())
        reader.join();
    close(outFd);
}

// Searches everything printed since the start, so text that appeared before the call counts too.
bool LinkrelayProcess::waitForOutput(const std::string &want, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (text.find(want) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int LinkrelayProcess::waitExit(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            // Joining here makes output() complete once the exit status is returned. A process
            // ended by a signal gives -1.
            if (reader.joinable())
                reader.join();
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1000;
}

std::string LinkrelayProcess::output()
{
    std::lock_guard<std::mutex> g(lock);
    return text;
}

uint16_t freeUdpPort()
{
    Udp probe("127.0.0.1", 0);
    // The number is copied before probe closes its socket; nothing reserves it afterwards.
    return probe.port;
}
