// A serial port as a channel of 0x5A frames: the listener gathers received
// bytes, takes whole frames out of them and hands every good frame addressed
// to the server to its ICallBack; sendFrame builds and writes frames.
#pragma once

#include "CSerialEx.h"
#include "SerialFrameStream.h"
#include "frame.h"

#include <atomic>
#include <mutex>
#include <vector>

// Receiver of a channel's frames and write failures; called in the
// channel's listener thread (onPortWriteError in the sending thread).
class ICallBack {
public:
    virtual ~ICallBack() = default;
    // A good frame addressed to the server, length (data_length + 16) bytes;
    // the bytes are valid only during the call.
    virtual void onPackageDecodeSuccess(const uint8_t *frame, uint32_t length) = 0;
    // A write to the port failed or timed out.
    virtual void onPortWriteError() = 0;
};

class CommandManager : public CSerialEx {
public:
    static constexpr uint32_t READ_TIMEOUT_MS = 1000;
    static constexpr uint32_t WRITE_TIMEOUT_MS = 500;

    CommandManager();
    // Stops the listener and closes the port first, so no event arrives
    // while the channel is taken apart.
    ~CommandManager() override;

    void onSerialEvent(uint32_t events, uint32_t errors) override;

    // Builds one frame (sender: the server) numbered with the sequence
    // counter and writes it; the counter advances only when the whole frame
    // was written. Data of more than 2048 bytes is refused.
    bool sendFrame(const robot_property_t &robot, uint16_t cmd_id, const uint8_t *data, int length,
                   uint8_t receiver_type, uint8_t receiver_id);
    // Writes all bytes under the lock within 500 ms; true only when every
    // byte went out. A failure is logged and reported to the callback.
    bool writeData(const char *data, int length);
    // Hands a frame to the callback when one is set and the frame is
    // addressed to the server.
    void dispatchPackage(const uint8_t *frame, uint32_t length);
    void setCallBack(ICallBack *callback);
    // Only while the listener is stopped: the buffer belongs to it.
    void clearReceiveBuffer();

    // Sequence number of the next frame sent.
    uint16_t sequence() const { return seq; }

private:
    void receive();

    std::mutex portLock; // around every read from and write to the port
    std::atomic<ICallBack *> callBack{nullptr};
    SerialFrameStream stream;
    std::vector<uint8_t> readBuffer;
    uint16_t seq = 0;
};
