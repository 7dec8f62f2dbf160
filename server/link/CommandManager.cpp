/*
 * Moves frames between a serial port and a callback. In the listener thread, receive reads the
 * waiting bytes into the stream and passes each frame found to dispatchPackage; sending runs in
 * the caller's thread, where sendFrame builds a frame and writeData writes it. portLock keeps the
 * two directions apart on the port.
 */
#include "CommandManager.h"

#include "ConsoleLog.h"

#include <exception>

namespace {
// The most read from the port in one go; more waiting bytes are read at the
// next event.
constexpr uint32_t kMaxRead = 64 * 1024;
} // namespace

constexpr uint32_t CommandManager::READ_TIMEOUT_MS;
constexpr uint32_t CommandManager::WRITE_TIMEOUT_MS;

CommandManager::CommandManager() = default;

CommandManager::~CommandManager()
{
    close();
    stream.clear();
    callBack.store(nullptr);
}

void CommandManager::setCallBack(ICallBack *callback)
{
    // Only the pointer is kept, so the callback object must outlive its use here; null turns
    // delivery off.
    callBack.store(callback);
}

void CommandManager::clearReceiveBuffer()
{
    stream.clear();
}

void CommandManager::onSerialEvent(uint32_t events, uint32_t)
{
    if (!(events & SERIAL_EVENT_RXCHAR))
        return;
    // An exception that left the listener's thread function would terminate the process.
    try {
        receive();
    } catch (...) {
        consoleLog(CONSOLE_ERROR, "IO", "Exception catched when Read Serial port");
    }
}

void CommandManager::receive()
{
    uint32_t waiting = 0;
    uint32_t errors = 0;
    if (clearError(&errors, &waiting) != SERIAL_OK || waiting == 0)
        return;
    if (waiting > kMaxRead)
        waiting = kMaxRead;
    readBuffer.resize(waiting);
    uint32_t got = 0;
    {
        // Released before frames are dispatched, so a callback may send from within its call
        // without deadlocking on this mutex.
        std::lock_guard<std::mutex> guard(portLock);
        read(readBuffer.data(), waiting, &got, nullptr, READ_TIMEOUT_MS);
    }
    if (got == 0)
        return;
    stream.append(readBuffer.data(), got);
    const uint8_t *frame = nullptr;
    uint32_t length = 0;
    // One read can complete a frame begun earlier and bring several more.
    while (stream.next(&frame, &length))
        dispatchPackage(frame, length);
}

void CommandManager::dispatchPackage(const uint8_t *frame, uint32_t length)
{
    // Loaded once, so the null test and the call use the same pointer even if setCallBack runs in
    // between.
    ICallBack *cb = callBack.load();
    if (cb && frame && length >= FRAME_OVERHEAD && frame[FRAME_OFF_RECV_TYPE] == MODULE_TYPE_SERVER)
        cb->onPackageDecodeSuccess(frame, length);
}

bool CommandManager::writeData(const char *data, int length)
{
    if (!isOpen() || length < 0 || (!data && length > 0))
        return false;
    uint32_t written = 0;
    long rc;
    {
        std::lock_guard<std::mutex> guard(portLock);
        rc = write(data, static_cast<uint32_t>(length), &written, nullptr, WRITE_TIMEOUT_MS);
    }
    // A short write counts as a failure even when the port reports success.
    if (rc == SERIAL_OK && written == static_cast<uint32_t>(length))
        return true;
    if (rc == SERIAL_ERR_TIMEOUT)
        consoleLog(CONSOLE_ERROR, "IO", "Write timeout!");
    else
        consoleLog(CONSOLE_ERROR, "IO", "Write error:%ld (%u of %d bytes)", rc, written, length);
    if (ICallBack *cb = callBack.load())
        cb->onPortWriteError();
    return false;
}

bool CommandManager::sendFrame(const robot_property_t &robot, uint16_t cmd_id, const uint8_t *data, int length,
                               uint8_t receiver_type, uint8_t receiver_id)
{
    if (length < 0 || length > static_cast<int>(FRAME_MAX_DATA))
        return false;
    const std::vector<uint8_t> frame = buildLongFrame(cmd_id, robot, receiver_type, receiver_id, MODULE_TYPE_SERVER,
                                                      0, seq, data, static_cast<uint16_t>(length));
    if (!writeData(reinterpret_cast<const char *>(frame.data()), static_cast<int>(frame.size())))
        return false;
    // A failed frame leaves its number to the next one sent. After 65535 the counter wraps to 0.
    ++seq;
    return true;
}
