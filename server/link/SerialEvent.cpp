/*
 * Maps the event onto an eventfd counter: a count above zero means set, and reading it brings it
 * back to zero. Waiting polls the descriptor without reading, so one waiter does not clear the
 * event for the others.
 */
#include "SerialEvent.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

SerialEvent::SerialEvent()
{
    fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        createError = errno;
}

SerialEvent::~SerialEvent()
{
    if (fd >= 0)
        ::close(fd);
}

void SerialEvent::set()
{
    if (fd < 0)
        return;
    const uint64_t one = 1;
    // The counter only saturates after 2^64-2 sets; a failed write (EAGAIN)
    // therefore still leaves the event signalled.
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void SerialEvent::reset()
{
    if (fd < 0)
        return;
    // The descriptor does not block, so resetting an event that is not set returns at once.
    uint64_t value = 0;
    while (::read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool SerialEvent::isSet() const
{
    return wait(0) == 1;
}

int SerialEvent::wait(int timeoutMs) const
{
    // poll() ignores a negative descriptor and would just sit out the time-out, so the failure is
    // reported here.
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0)
            return 1;
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}
