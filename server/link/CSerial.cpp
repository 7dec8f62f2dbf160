/*
 * Drives one serial port through non-blocking descriptor calls and poll(), which together give
 * blocking calls, time-outs and waits that another thread can end. A successful open comes first;
 * the other calls answer with the not-open code until then. A read or write tries the descriptor
 * first and polls only when it would block, while an event wait polls the port together with a
 * wake descriptor that setMask and cancelIo set. What a wait found is kept for takeEvent, and line
 * errors gather until clearError fetches them. The outcome of a call is also stored for lastError,
 * so the next call on the port replaces it.
 */
#include "CSerial.h"

#include "SerialEvent.h"

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The time left of a call's time-out, as poll() takes it.
class Deadline {
public:
    // The no-limit value is a marker and not a duration: zero is added in its place, and the flag
    // alone decides. The end is fixed here, so all waits of one call share a single time budget.
    explicit Deadline(uint32_t timeoutMs)
        : unlimited(timeoutMs == SERIAL_INFINITE)
        , end(Clock::now() + std::chrono::milliseconds(unlimited ? 0 : timeoutMs))
    {
    }
    // Gives -1 for no limit, which poll() takes as waiting forever, and 0 once the time is up,
    // which still lets poll() look once without waiting. Part of a millisecond is cut off, so 0.9
    // ms left gives 0.
    int remainingMs() const
    {
        if (unlimited)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return 0;
        // Time-outs go up to 4294967294 ms, past the range of int. Without the cap, 3000000000
        // would turn negative in the cast and poll() would wait without limit.
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }

private:
    bool unlimited;
    Clock::time_point end;
};

// A hung-up or vanished device reports itself through poll; its reads and
// writes fail from then on.
bool deviceGone(short revents) { return (revents & (POLLHUP | POLLNVAL)) != 0; }

// Waits until fd is ready for events within the deadline. Returns SERIAL_OK,
// the time-out code, EIO when the device has gone, or the errno of poll.
long waitPort(int fd, short events, const Deadline &deadline)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // The time left is worked out anew each round, so a signal that interrupts the wait does
        // not lengthen it. A hang-up that comes with the wanted event still counts as ready, which
        // lets a reader fetch the bytes left before it meets the end.
        const int rc = ::poll(&p, 1, deadline.remainingMs());
        if (rc > 0)
            return deviceGone(p.revents) && !(p.revents & events) ? EIO : SERIAL_OK;
        if (rc == 0)
            return SERIAL_ERR_TIMEOUT;
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

// Only what the mask asks for gets through: POLLIN with POLLERR makes 0x81, and a mask of 0x01
// leaves 0x01. A hang-up sets no bit, so callers have to test for it themselves.
uint32_t serialEventsFromPoll(short revents, uint32_t mask)
{
    uint32_t bits = 0;
    if (revents & POLLIN)
        bits |= SERIAL_EVENT_RXCHAR;
    if (revents & POLLPRI)
        bits |= SERIAL_EVENT_BREAK;
    if (revents & POLLERR)
        bits |= SERIAL_EVENT_ERR;
    return bits & mask;
}

CSerial::CSerial() = default;

CSerial::~CSerial()
{
    // A virtual call in a destructor reaches this class's own close, not an override in a derived
    // class.
    close();
}

long CSerial::open(const char *device, uint32_t, uint32_t, bool overlapped)
{
    setResult(SERIAL_OK);
    if (isOpen())
        return setResult(SERIAL_ERR_ALREADY_OPEN);
    if (!device)
        return setResult(ENOENT);
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // EAGAIN, on which their loops rely. O_NOCTTY keeps the port from becoming the controlling
    // terminal, and O_CLOEXEC keeps a program started later from inheriting the descriptor and the
    // lock with it.
    const int handle = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return setResult(errno);
    // Exclusive use: a lock every opener of this device honours, and the
    // terminal's own exclusive mode against programs that take no lock.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // The error is taken before the descriptor is closed, since closing may overwrite errno.
        const int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(handle);
        return setResult(e);
    }
    // Made in a local first, so a failure here leaves the object closed with its members
    // unchanged.
    auto wakeEvent = std::make_unique<SerialEvent>();
    if (!wakeEvent->valid()) {
        ::close(handle);
        return setResult(wakeEvent->error());
    }
    ::ioctl(handle, TIOCEXCL);
    wake = std::move(wakeEvent);
    overlappedIo = overlapped;
    // From here isOpen answers true. The wake is already in place because waits use it without a
    // check, and the steps below need the descriptor since they read it from this member.
    fd.store(handle);
    eventMask.store(SERIAL_DEFAULT_MASK);
    readMode.store(SERIAL_READ_NONBLOCKING);
    lastEvent.store(0);
    {
        std::lock_guard<std::mutex> guard(countersLock);
        // With no earlier counts to compare against, the next look at the counters only records
        // them. Errors from before this opening are therefore not reported.
        haveCounters = false;
        pendingLineErrors = 0;
    }
    pollLineCounters(); // the counts so far are the starting point
    termios t{};
    if (::tcgetattr(handle, &t) == 0) {
        serialtermios::makeRaw(&t);
        ::tcsetattr(handle, TCSANOW, &t); // the defaults are a best effort
    }
    // Comes after raw mode is written, because setup reads the attributes back from the device and
    // changes the format on top of them.
    const long rc = setup(921600, 8, SERIAL_PARITY_NONE, SERIAL_STOPBITS_ONE);
    if (rc != SERIAL_OK) {
        close();
        // Closing stores success as the last result, so the cause has to be stored again
        // afterwards.
        return setResult(rc);
    }
    return rc;
}

long CSerial::close()
{
    setResult(SERIAL_OK);
    // Swapping in -1 hands the descriptor to one caller only: a second close finds -1 and returns
    // success without closing a number that may have been reused.
    const int handle = fd.exchange(-1);
    if (handle < 0)
        return SERIAL_OK;
    ::ioctl(handle, TIOCNXCL);
    ::close(handle);
    wake.reset();
    overlappedIo = false;
    eventMask.store(0);
    return SERIAL_OK;
}

// On failure the cause is left in the last result, and callers return that or a substitute value
// such as -1.
bool CSerial::readAttributes(termios *t)
{
    setResult(SERIAL_OK);
    const int handle = fd.load();
    if (handle < 0) {
        setResult(SERIAL_ERR_NOT_OPEN);
        return false;
    }
    if (::tcgetattr(handle, t) != 0) {
        setResult(errno);
        return false;
    }
    return true;
}

long CSerial::writeAttributes(const termios &t)
{
    // TCSANOW applies the change at once, without waiting for output still queued to be sent.
    if (::tcsetattr(fd.load(), TCSANOW, &t) != 0)
        return setResult(errno);
    return setResult(SERIAL_OK);
}

// Starts from the port's present attributes, so whatever applyFormat leaves alone, such as a flow
// control set earlier, is written back as it was. A rejected format never reaches the device.
long CSerial::setup(int baud, int dataBits, int parity, int stopBits)
{
    termios t{};
    if (!readAttributes(&t))
        return lastError();
    const int rc = serialtermios::applyFormat(&t, baud, dataBits, parity, stopBits);
    if (rc != 0)
        return setResult(rc);
    return writeAttributes(t);
}

long CSerial::setEventChar(uint8_t c, bool adjustMask)
{
    setResult(SERIAL_OK);
    if (!isOpen())
        return setResult(SERIAL_ERR_NOT_OPEN);
    eventChar.store(c);
    // Adding the bit to the default mask 0xC1 gives 0xC3. It goes through setMask, so it also ends
    // a wait in progress; without adjustMask the waits are left alone.
    if (adjustMask)
        return setMask(eventMask.load() | SERIAL_EVENT_RXFLAG);
    return SERIAL_OK;
}

long CSerial::setMask(uint32_t events)
{
    setResult(SERIAL_OK);
    if (!isOpen())
        return setResult(SERIAL_ERR_NOT_OPEN);
    // The mask is stored before the wake, so a caller that waits again after being woken already
    // uses the new one.
    eventMask.store(events);
    wakeWaits();
    return SERIAL_OK;
}

long CSerial::cancelIo()
{
    setResult(SERIAL_OK);
    if (!isOpen())
        return setResult(SERIAL_ERR_NOT_OPEN);
    wakeWaits();
    return SERIAL_OK;
}

void CSerial::wakeWaits()
{
    // The count and the wake change under one lock. A wake set while nobody waits would stay
    // pending and end the next wait at once.
    std::lock_guard<std::mutex> guard(waitsLock);
    if (waitsInProgress > 0)
        wake->set();
}

// Counts an event wait as in progress for its lifetime; the last one to end
// clears a wake that came too late for it.
class CSerial::WaitInProgress {
public:
    explicit WaitInProgress(CSerial &port)
        : port(port)
    {
        std::lock_guard<std::mutex> guard(port.waitsLock);
        ++port.waitsInProgress;
    }
    ~WaitInProgress()
    {
        std::lock_guard<std::mutex> guard(port.waitsLock);
        // Only the last wait to end clears the wake, so that one call ends them all. With two
        // waits, the first brings the count to 1 and leaves the wake set for the second, which
        // brings it to 0 and clears it.
        if (--port.waitsInProgress == 0 && port.wake) // the port may have been closed meanwhile
            port.wake->reset();
    }
    WaitInProgress(const WaitInProgress &) = delete;
    WaitInProgress &operator=(const WaitInProgress &) = delete;

private:
    CSerial &port;
};

long CSerial::checkCall(SerialOverlapped *overlapped, uint32_t timeoutMs)
{
    setResult(SERIAL_OK);
    if (!isOpen())
        return setResult(SERIAL_ERR_NOT_OPEN);
    // A port opened without overlapped accepts only calls with no record and no limit, which are
    // the defaults. A time-out of 500 there gives code 1 before any input or output is tried.
    if (!overlappedIo && (overlapped || timeoutMs != SERIAL_INFINITE))
        return setResult(SERIAL_ERR_NEEDS_OVERLAPPED);
    return SERIAL_OK;
}

// Reached only on success, which includes a wait ended by the wake. Time-outs and failures return
// earlier and leave the caller's event unset.
long CSerial::complete(SerialOverlapped *overlapped)
{
    if (overlapped && overlapped->event)
        overlapped->event->set();
    return setResult(SERIAL_OK);
}

long CSerial::waitEvent(SerialOverlapped *overlapped, uint32_t timeoutMs)
{
    const long check = checkCall(overlapped, timeoutMs);
    if (check != SERIAL_OK)
        return check;
    const int handle = fd.load();
    const Deadline deadline(timeoutMs);
    // Counted before the first poll, so a wake sent between here and the poll is still found. It
    // stands after the check because it needs an open port.
    const WaitInProgress inProgress(*this);
    for (;;) {
        const uint32_t mask = eventMask.load();
        // POLLIN is asked for only when the mask wants it; otherwise unread bytes would make every
        // poll return at once and the loop would spin. Errors and hang-ups are reported by poll()
        // without being asked for.
        short wanted = POLLPRI;
        if (mask & SERIAL_EVENT_RXCHAR)
            wanted |= POLLIN;
        pollfd p[2] = {{handle, wanted, 0}, {wake->descriptor(), POLLIN, 0}};
        const int rc = ::poll(p, 2, deadline.remainingMs());
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return setResult(errno);
        }
        if (rc == 0)
            return setResult(SERIAL_ERR_TIMEOUT);
        // Looked at before the port, so a woken wait ends with success and no bits even if an
        // event arrived at the same moment.
        if (p[1].revents & POLLIN) {
            // The mask was set again or the wait was cancelled; the wake is
            // cleared as the last wait in progress ends.
            lastEvent.store(0);
            return complete(overlapped);
        }
        if (deviceGone(p[0].revents))
            return setResult(EIO);
        // The counters add breaks and line errors that the poll flags may not show. Looking at
        // them also stores the errors for clearError, including those outside the mask, which is
        // applied to both sources.
        const uint32_t bits = (serialEventsFromPoll(p[0].revents, mask) | pollLineCounters()) & mask;
        if (bits == 0) {
            // An error condition outside the mask: it would be reported
            // again at once, so the wait ends with it as a failure.
            if (p[0].revents & POLLERR)
                return setResult(EIO);
            continue;
        }
        lastEvent.store(bits);
        return complete(overlapped);
    }
}

uint32_t CSerial::pollLineCounters()
{
    serial_icounter_struct c{};
    if (::ioctl(fd.load(), TIOCGICOUNT, &c) != 0)
        return 0; // this driver keeps no counts (a pseudo-terminal, for one)
    // The order has to match counters and lineBits, since all three share one index; 3 is the
    // break.
    const int now[5] = {c.overrun, c.parity, c.frame, c.brk, c.buf_overrun};
    std::lock_guard<std::mutex> guard(countersLock);
    uint32_t events = 0;
    if (haveCounters) {
        static const uint32_t lineBits[5] = {SERIAL_LINE_OVERRUN, SERIAL_LINE_PARITY, SERIAL_LINE_FRAME,
                                             SERIAL_LINE_BREAK, SERIAL_LINE_BUFFER_OVERRUN};
        for (int i = 0; i < 5; ++i) {
            // Tests for a difference and not an increase, so a count that wraps around still
            // shows. If parity goes from 2 to 3, 0x04 becomes pending and SERIAL_EVENT_ERR is
            // returned.
            if (now[i] != counters[i])
                pendingLineErrors |= lineBits[i];
        }
        if (now[3] != counters[3])
            events |= SERIAL_EVENT_BREAK;
        if (now[0] != counters[0] || now[1] != counters[1] || now[2] != counters[2] || now[4] != counters[4])
            events |= SERIAL_EVENT_ERR;
    }
    std::memcpy(counters, now, sizeof counters);
    haveCounters = true;
    return events;
}

long CSerial::clearError(uint32_t *errors, uint32_t *inQueue, uint32_t *outQueue)
{
    setResult(SERIAL_OK);
    // The outputs are zeroed before anything can fail, so a caller never reads old values after an
    // error.
    if (errors)
        *errors = 0;
    if (inQueue)
        *inQueue = 0;
    if (outQueue)
        *outQueue = 0;
    const int handle = fd.load();
    if (handle < 0)
        return setResult(SERIAL_ERR_NOT_OPEN);
    pollLineCounters();
    {
        std::lock_guard<std::mutex> guard(countersLock);
        if (errors)
            *errors = pendingLineErrors;
        // Cleared even when the caller passed no place for the errors, so a call made only for the
        // queue sizes discards them.
        pendingLineErrors = 0;
    }
    int count = 0;
    if (inQueue) {
        if (::ioctl(handle, FIONREAD, &count) != 0)
            return setResult(errno);
        *inQueue = static_cast<uint32_t>(count > 0 ? count : 0);
    }
    if (outQueue) {
        if (::ioctl(handle, TIOCOUTQ, &count) != 0)
            return setResult(errno);
        *outQueue = static_cast<uint32_t>(count > 0 ? count : 0);
    }
    return SERIAL_OK;
}

uint32_t CSerial::takeEvent()
{
    // The mask of this moment applies, not that of the wait: if 0x81 was found and the mask has
    // since become 0x80, the result is 0x80 and the other bit is lost.
    return lastEvent.exchange(0) & eventMask.load();
}

long CSerial::setHandshaking(int mode)
{
    termios t{};
    if (!readAttributes(&t))
        return lastError();
    bool raise = false;
    // An unknown mode is refused before anything is written, so the port keeps its flow control
    // and its modem lines.
    if (!serialtermios::applyHandshake(&t, mode, &raise))
        return setResult(SERIAL_ERR_INVALID_ARG);
    const long rc = writeAttributes(t);
    if (rc != SERIAL_OK)
        return rc;
    // Ports without modem lines (pseudo-terminals, some adapters) refuse
    // this; their flow control above still holds.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd.load(), raise ? TIOCMBIS : TIOCMBIC, &lines);
    return setResult(SERIAL_OK);
}

long CSerial::setReadTimeouts(int mode)
{
    setResult(SERIAL_OK);
    if (!isOpen())
        return setResult(SERIAL_ERR_NOT_OPEN);
    if (mode != SERIAL_READ_NONBLOCKING && mode != SERIAL_READ_BLOCKING)
        return setResult(SERIAL_ERR_INVALID_ARG);
    // Only the mode is stored; the descriptor stays non-blocking either way. A read takes the mode
    // as it starts, so one in progress keeps the old mode.
    readMode.store(mode);
    return SERIAL_OK;
}

int CSerial::lineSetting(int (*read)(const termios &))
{
    termios t{};
    return readAttributes(&t) ? read(t) : -1;
}

int CSerial::getBaudrate() { return lineSetting(serialtermios::baudRate); }
int CSerial::getDataBits() { return lineSetting(serialtermios::dataBits); }
int CSerial::getParity() { return lineSetting(serialtermios::parity); }
int CSerial::getStopBits() { return lineSetting(serialtermios::stopBits); }
int CSerial::getHandshaking() { return lineSetting(serialtermios::handshake); }

uint32_t CSerial::getEventMask()
{
    setResult(SERIAL_OK);
    // Zero is also a valid mask, so only lastError tells a closed port from an empty mask.
    if (!isOpen()) {
        setResult(SERIAL_ERR_NOT_OPEN);
        return 0;
    }
    return eventMask.load();
}

uint8_t CSerial::getEventChar()
{
    setResult(SERIAL_OK);
    if (!isOpen()) {
        setResult(SERIAL_ERR_NOT_OPEN);
        return 0;
    }
    return eventChar.load();
}

long CSerial::writeString(const char *text, uint32_t *written, SerialOverlapped *overlapped, uint32_t timeoutMs)
{
    // A null text counts as length 0, which write completes on an open port without touching the
    // pointer.
    return write(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, written, overlapped, timeoutMs);
}

long CSerial::write(const void *data, uint32_t length, uint32_t *written, SerialOverlapped *overlapped,
                    uint32_t timeoutMs)
{
    uint32_t local = 0;
    uint32_t &count = written ? *written : local;
    count = 0;
    const long check = checkCall(overlapped, timeoutMs);
    if (check != SERIAL_OK)
        return check;
    const int handle = fd.load();
    const auto *bytes = static_cast<const uint8_t *>(data);
    const Deadline deadline(timeoutMs);
    while (count < length) {
        // Tried before any waiting, so even a time-out of 0 sends what the driver takes at once.
        // If it takes 6 of 10 bytes and no room comes in time, the call returns 1460 with a count
        // of 6.
        const ssize_t n = ::write(handle, bytes + count, length - count);
        if (n > 0) {
            count += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return setResult(errno);
        const long rc = waitPort(handle, POLLOUT, deadline);
        if (rc != SERIAL_OK)
            return setResult(rc);
    }
    return complete(overlapped);
}

long CSerial::read(void *buffer, uint32_t length, uint32_t *got, SerialOverlapped *overlapped, uint32_t timeoutMs)
{
    uint32_t local = 0;
    uint32_t &count = got ? *got : local;
    count = 0;
    const long check = checkCall(overlapped, timeoutMs);
    if (check != SERIAL_OK)
        return check;
    const int handle = fd.load();
    auto *bytes = static_cast<uint8_t *>(buffer);
    const bool blocking = readMode.load() == SERIAL_READ_BLOCKING;
    const Deadline deadline(timeoutMs);
    while (count < length) {
        const ssize_t n = ::read(handle, bytes + count, length - count);
        if (n > 0) {
            count += static_cast<uint32_t>(n);
            continue;
        }
        if (n == 0)
            return setResult(EIO); // end of file: the other end hung up
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return setResult(errno);
        // Having nothing more to read is success in this mode: asked for 100 with 30 there, the
        // call returns 0 and a count of 30, and with none there a count of 0. A blocking read
        // would wait for the other 70 and on time-out return 1460, still with the count of 30.
        if (!blocking)
            break;
        const long rc = waitPort(handle, POLLIN, deadline);
        if (rc != SERIAL_OK)
            return setResult(rc);
    }
    return complete(overlapped);
}
