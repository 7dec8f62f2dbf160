// What one thread is doing, as Linux shows it in the "syscall" file of the
// thread's /proc directory: the system call it is blocked in and that call's
// arguments, for the tests that must see a thread asleep in a wait before
// they change what it waits for.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct TaskSyscall {
    // The call's number, or -1 while the thread runs (or the file is gone).
    long nr = -1;
    // Its first six arguments.
    unsigned long long arg[6] = {};
    // The line as read, for a report.
    std::string text;
};

// taskDir: "/proc/<pid>/task/<tid>" (or "/proc/self/task/<tid>").
inline TaskSyscall readTaskSyscall(const std::string &taskDir)
{
    TaskSyscall s;
    std::ifstream in(taskDir + "/syscall");
    std::getline(in, s.text);
    std::istringstream f(s.text);
    long nr = -1;
    if (!(f >> nr))
        return s; // "running"
    std::string arg;
    for (unsigned long long &a : s.arg) {
        if (!(f >> arg))
            return s;
        a = std::strtoull(arg.c_str(), nullptr, 16);
    }
    s.nr = nr;
    return s;
}
