// A serial port with a listener thread: the thread waits for port events and
// hands each one to onSerialEvent. Stopping the listener wakes it and joins
// it, so no event is delivered after stopListener or close returns.
#pragma once

#include "CSerial.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class CSerialEx : public CSerial {
public:
    CSerialEx();
    // A derived class must stop the listener in its own destructor (close
    // does), since onSerialEvent is gone once that destructor has run.
    ~CSerialEx() override;

    // Always opens for overlapped use; starts the listener unless noListener.
    long open(const char *device, uint32_t inQueue = 0, uint32_t outQueue = 0, bool noListener = false) override;
    // Stops the listener (1000 ms for it to end on its own), then closes.
    long close() override;

    // Starts the listener unless it runs (also after it ended on an error);
    // the errno when no thread can be made.
    virtual long startListener();
    // Wakes the listener and joins it. When it has not ended within the
    // time-out (its onSerialEvent is busy), this says so on the console and
    // waits on. Returns 0. Called from the listener itself, it only asks the
    // thread to end.
    virtual long stopListener(uint32_t timeoutMs = SERIAL_INFINITE);
    // One port event, in the listener thread: the event bits of the mask and
    // the line errors read (and cleared) with it.
    virtual void onSerialEvent(uint32_t events, uint32_t errors) = 0;

    bool isListening() const;

private:
    long listen();

    std::atomic<bool> stopping{false};
    std::thread listener;
    std::unique_ptr<SerialEvent> listenerEvent;
    mutable std::mutex stateLock;
    std::condition_variable ended;
    bool running = false;
};
