/*
 * Runs a background thread that blocks until the port reports an event and passes it to the
 * derived class's handler. open prepares the event object before the thread starts, and close ends
 * the thread before freeing that object, because the loop uses it through a raw pointer. The
 * stopping flag carries the request to the loop; running, guarded by stateLock and announced
 * through ended, carries the answer back.
 */
#include "CSerialEx.h"

#include "ConsoleLog.h"
#include "SerialEvent.h"

#include <chrono>
#include <system_error>

CSerialEx::CSerialEx() = default;

CSerialEx::~CSerialEx()
{
    if (listener.joinable())
        CSerialEx::close();
}

long CSerialEx::open(const char *device, uint32_t inQueue, uint32_t outQueue, bool noListener)
{
    const long rc = CSerial::open(device, inQueue, outQueue, true);
    if (rc != SERIAL_OK)
        return rc;
    auto event = std::make_unique<SerialEvent>();
    // The port is already open here, so a failure closes it again. The result is set after that
    // close, so the caller learns why the event failed.
    if (!event->valid()) {
        const long e = event->error();
        CSerial::close();
        return setResult(e);
    }
    listenerEvent = std::move(event);
    if (noListener)
        return setResult(SERIAL_OK);
    return startListener();
}

long CSerialEx::close()
{
    stopListener(1000);
    listenerEvent.reset();
    return CSerial::close();
}

bool CSerialEx::isListening() const
{
    std::lock_guard<std::mutex> guard(stateLock);
    return running;
}

long CSerialEx::startListener()
{
    setResult(SERIAL_OK);
    if (isListening())
        return SERIAL_OK;
    // Assigning a new thread to a handle that is still joinable would terminate the process.
    if (listener.joinable())
        listener.join(); // a listener that ended on an error
    if (!isOpen() || !listenerEvent)
        return setResult(SERIAL_ERR_NOT_OPEN);
    stopping.store(false);
    {
        // Set before the thread exists, so a true written late cannot overwrite the false of a
        // listener that ends at once.
        std::lock_guard<std::mutex> guard(stateLock);
        running = true;
    }
    try {
        listener = std::thread([this] { listen(); });
    } catch (const std::system_error &e) {
        std::lock_guard<std::mutex> guard(stateLock);
        running = false;
        return setResult(e.code().value());
    }
    return SERIAL_OK;
}

long CSerialEx::stopListener(uint32_t timeoutMs)
{
    if (!listener.joinable())
        return setResult(SERIAL_OK);
    stopping.store(true);
    // A thread cannot join itself, so the handle stays joinable until a later stop or start joins
    // it.
    if (listener.get_id() == std::this_thread::get_id())
        return setResult(SERIAL_OK);
    // Setting the mask completes the listener's wait. It is set again until
    // the listener has ended: one between two waits is not woken, and may
    // have looked at the stop flag just before it was set.
    constexpr auto wakeRepeat = std::chrono::milliseconds(20);
    const auto begun = std::chrono::steady_clock::now();
    bool warned = false;
    {
        std::unique_lock<std::mutex> guard(stateLock);
        while (running) {
            // The listener needs this lock to clear running, so it is not held during the port
            // call.
            guard.unlock();
            setMask(getEventMask());
            guard.lock();
            ended.wait_for(guard, wakeRepeat, [this] { return !running; });
            if (running && !warned && timeoutMs != SERIAL_INFINITE &&
                std::chrono::steady_clock::now() - begun >= std::chrono::milliseconds(timeoutMs)) {
                consoleLog(CONSOLE_WARNING, "IO", "Serial listener still busy after %u ms, waiting for it", timeoutMs);
                warned = true;
            }
        }
    }
    listener.join();
    stopping.store(false);
    return setResult(SERIAL_OK);
}

long CSerialEx::listen()
{
    long result = SERIAL_OK;
    SerialOverlapped overlapped{listenerEvent.get()};
    while (!stopping.load()) {
        // Reset before the wait is armed; doing it afterwards could wipe out a completion that has
        // already arrived.
        listenerEvent->reset();
        result = waitEvent(&overlapped, SERIAL_INFINITE);
        if (result != SERIAL_OK)
            break;
        if (listenerEvent->wait(-1) < 0) {
            result = setResult(errno);
            break;
        }
        // The wake-up sent by stopListener ends here and is not delivered as a port event.
        if (stopping.load())
            break;
        const uint32_t events = takeEvent();
        uint32_t errors = 0;
        clearError(&errors);
        if (events != 0)
            onSerialEvent(events, errors);
    }
    if (stopping.load())
        result = SERIAL_OK;
    else
        consoleLog(CONSOLE_ERROR, "IO", "Serial listener ended: error %ld", result);
    {
        // Changed under the lock, so the stopping thread cannot miss it between its check and its
        // sleep.
        std::lock_guard<std::mutex> guard(stateLock);
        running = false;
    }
    ended.notify_all();
    return result;
}
