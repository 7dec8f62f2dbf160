// A manual-reset event on an eventfd: it stays signalled from set() until
// reset(), any number of threads may wait for it, and its descriptor can sit
// in a poll() set beside a port. Used for the completion events of serial
// calls and for waking a serial port's event wait.
#pragma once

#include <cstdint>

class SerialEvent {
public:
    SerialEvent();
    ~SerialEvent();
    SerialEvent(const SerialEvent &) = delete;
    SerialEvent &operator=(const SerialEvent &) = delete;

    // False when the eventfd could not be made; error() then holds errno.
    bool valid() const { return fd >= 0; }
    int error() const { return createError; }
    int descriptor() const { return fd; }

    void set();
    void reset();
    bool isSet() const;
    // Waits until the event is set, at most timeoutMs (-1: without limit).
    // Returns 1 when set, 0 on time-out, -1 on a failed wait (errno kept).
    int wait(int timeoutMs) const;

private:
    int fd = -1;
    int createError = 0;
};
