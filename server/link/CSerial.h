// One serial port of the system on the POSIX terminal interface: open,
// configure, read, write and wait for port events with per-call time-outs,
// every outcome reported as an error code (0 success, 6 not open, 1247
// already open, 1460 time-out, 1 a call the port's opening cannot serve,
// 0x80070057 an unknown mode, any other code the errno of a failed call).
#pragma once

#include "SerialTermios.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class SerialEvent;

// Outcome codes of the serial classes.
constexpr long SERIAL_OK = 0;
constexpr long SERIAL_ERR_NEEDS_OVERLAPPED = 1; // time-out or completion event on a port opened without them
constexpr long SERIAL_ERR_NOT_OPEN = 6;
constexpr long SERIAL_ERR_ALREADY_OPEN = 1247;
constexpr long SERIAL_ERR_TIMEOUT = 1460;
constexpr long SERIAL_ERR_INVALID_ARG = 0x80070057L;

// Time-out value that means "without limit".
constexpr uint32_t SERIAL_INFINITE = 0xFFFFFFFFu;

// Event bits of waitEvent, setMask and takeEvent.
constexpr uint32_t SERIAL_EVENT_RXCHAR = 0x01; // bytes are waiting to be read
constexpr uint32_t SERIAL_EVENT_RXFLAG = 0x02; // the event character (kept, never reported here)
constexpr uint32_t SERIAL_EVENT_BREAK = 0x40;
constexpr uint32_t SERIAL_EVENT_ERR = 0x80;    // a line error
constexpr uint32_t SERIAL_DEFAULT_MASK = SERIAL_EVENT_RXCHAR | SERIAL_EVENT_BREAK | SERIAL_EVENT_ERR;

// Line-error bits reported by clearError.
constexpr uint32_t SERIAL_LINE_BUFFER_OVERRUN = 0x01; // the driver's input buffer overflowed
constexpr uint32_t SERIAL_LINE_OVERRUN = 0x02;        // the UART lost a character
constexpr uint32_t SERIAL_LINE_PARITY = 0x04;
constexpr uint32_t SERIAL_LINE_FRAME = 0x08;
constexpr uint32_t SERIAL_LINE_BREAK = 0x10;

// Read modes of setReadTimeouts.
constexpr int SERIAL_READ_NONBLOCKING = 0; // a read returns at once with what is there
constexpr int SERIAL_READ_BLOCKING = 1;    // a read waits for the full count

// Event bits for what poll() reported on a port, limited to the mask.
// Receiving is reported while bytes wait, so every event that has the
// received-character bit also finds bytes to read.
uint32_t serialEventsFromPoll(short revents, uint32_t mask);

// A caller's completion record: when a call that gets one completes, its
// event is set. Calls on this platform complete before they return, so the
// event is already set when the caller goes to wait for it.
struct SerialOverlapped {
    SerialEvent *event = nullptr;
};

class CSerial {
public:
    CSerial();
    virtual ~CSerial();
    CSerial(const CSerial &) = delete;
    CSerial &operator=(const CSerial &) = delete;

    // Opens the device (a path) exclusively for reading and writing, then
    // sets the event mask to SERIAL_DEFAULT_MASK, non-blocking reads, raw
    // mode and 921600 baud 8N1. With overlapped, calls may carry time-outs
    // and completion records. Queue sizes are kept by the driver and ignored.
    // A port that cannot be set up is closed again.
    virtual long open(const char *device, uint32_t inQueue = 0, uint32_t outQueue = 0, bool overlapped = false);
    // Closes the port; 0 also when it was closed.
    virtual long close();
    virtual long setup(int baud, int dataBits, int parity, int stopBits);
    virtual long setEventChar(uint8_t eventChar, bool adjustMask = true);
    // Sets the event mask. A wait in progress completes with no event bits;
    // a later wait is not affected.
    virtual long setMask(uint32_t events);
    // Waits until an event of the mask occurs; takeEvent then tells which.
    virtual long waitEvent(SerialOverlapped *overlapped = nullptr, uint32_t timeoutMs = SERIAL_INFINITE);
    virtual long setHandshaking(int mode);
    virtual long setReadTimeouts(int mode);
    virtual int getBaudrate();
    virtual int getDataBits();
    virtual int getParity();
    virtual int getStopBits();
    virtual int getHandshaking();
    virtual uint32_t getEventMask();
    virtual uint8_t getEventChar();
    // Writes the text without its terminating NUL.
    virtual long writeString(const char *text, uint32_t *written = nullptr, SerialOverlapped *overlapped = nullptr,
                             uint32_t timeoutMs = SERIAL_INFINITE);
    // Writes all length bytes, going on after partial writes until the
    // time-out; *written counts what went out, also when the call failed.
    virtual long write(const void *data, uint32_t length, uint32_t *written = nullptr,
                       SerialOverlapped *overlapped = nullptr, uint32_t timeoutMs = SERIAL_INFINITE);
    // Reads by the read mode; *read counts what was read, also on failure.
    virtual long read(void *buffer, uint32_t length, uint32_t *read = nullptr, SerialOverlapped *overlapped = nullptr,
                      uint32_t timeoutMs = SERIAL_INFINITE);

    // The events of the last wait that are in the mask; clears them.
    uint32_t takeEvent();
    bool isOpen() const { return fd.load() >= 0; }
    // Completes a wait in progress with no event bits; a later wait is not
    // affected.
    long cancelIo();
    // Reads and clears the line errors counted since the last call (bits
    // SERIAL_LINE_*, 0 where the driver keeps no counts) and tells how many
    // bytes wait to be read and to be sent. Null outputs are skipped.
    long clearError(uint32_t *errors, uint32_t *inQueue = nullptr, uint32_t *outQueue = nullptr);
    long lastError() const { return lastErrorCode.load(); }

protected:
    long setResult(long code)
    {
        lastErrorCode.store(code);
        return code;
    }

private:
    bool readAttributes(termios *t);
    // A value read from the line's settings; -1 when they cannot be read.
    int lineSetting(int (*read)(const termios &));
    long writeAttributes(const termios &t);
    // Reads the driver's line counters; returns the event bits of what
    // changed since the last look and adds the line-error bits to the
    // pending ones.
    uint32_t pollLineCounters();
    long checkCall(SerialOverlapped *overlapped, uint32_t timeoutMs);
    long complete(SerialOverlapped *overlapped);
    // Completes the waits in progress, if any, with no event bits.
    void wakeWaits();
    class WaitInProgress;

    std::atomic<long> lastErrorCode{0};
    std::atomic<int> fd{-1};
    std::unique_ptr<SerialEvent> wake; // completes event waits (setMask, cancelIo)
    // Event waits in progress. The wake is set only while there is one and
    // cleared when the last one ends, so it never completes a later wait.
    std::mutex waitsLock;
    int waitsInProgress = 0;
    bool overlappedIo = false;
    std::atomic<uint32_t> lastEvent{0};
    std::atomic<uint32_t> eventMask{0};
    std::atomic<int> readMode{SERIAL_READ_NONBLOCKING};
    std::atomic<uint8_t> eventChar{0};

    std::mutex countersLock;
    bool haveCounters = false;
    int counters[5] = {0, 0, 0, 0, 0}; // overrun, parity, frame, break, buffer overrun
    uint32_t pendingLineErrors = 0;
};
