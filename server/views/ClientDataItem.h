// One channel's link figures for the link statistics window. The main window
// fills one record per robot-link frame (fromFrame) and hands it over; the
// window keeps a copy per channel and maintains the running counters there.
#pragma once

#include "frame.h"

#include <QByteArray>
#include <QtGlobal>

struct ClientDataItem {
    // The link statistics count a frame as its data and 12 bytes, whatever
    // the header and checksums add on the wire.
    static constexpr int COUNTED_OVERHEAD = 12;

    int id = 0;              // channel (statisticsChannelId)
    int rssi = 0;            // RSSI byte of the channel's last status report
    int sequence = 0;        // header sequence number of the frame
    int bytes = 0;           // bytes counted for the frame: data_length + COUNTED_OVERHEAD
    float power = 0.0f;      // power of the channel's last status report
    int delay = 0;           // milliseconds between the channel's two last frames
    int lastSequence = 0;    // sequence number of the previous frame
    qint64 lastTick = 0;     // monotonic millisecond tick of the previous frame
    int packages = 0;        // frames received
    qint64 totalBytes = 0;   // sum of bytes
    // Frames missing by sequence gaps. A sender whose sequence numbers jump
    // about can add up to 65534 per frame, so this needs more than 32 bits.
    qint64 lostPackages = 0;
    int bytesThisSecond = 0; // bytes since the last rate tick
    // True when this frame is a status report that carried rssi and power
    // (fromFrame sets it; a caller filling the record by hand sets it together
    // with rssi and power). The window takes rssi and power only from such
    // frames; other frames leave the channel's last values alone.
    bool hasStatus = false;

    // Stores the frame's figures and starts the counters of a new channel.
    void init(int id, int sequence, int bytes, int rssi, float power, qint64 tick);
    // Counts one more frame of the channel (losses, delay, totals).
    void update(int id, int sequence, int bytes, int rssi, float power, qint64 tick);

    // The figures of one robot-link frame (header, then data, then CRC16):
    // channel, sequence and size always; rssi and power only from a status
    // report (command 1) of at least 11 data bytes: rssi from data byte 10,
    // power as the product of the floats at data bytes 2 and 6. A buffer too
    // short for a header gives a zero record.
    static ClientDataItem fromFrame(const uint8_t *frame, int size);
    static ClientDataItem fromFrame(const QByteArray &frame);
};

// Channel of a frame by its robot_property_t: robots (types 1-3) by id 1-10,
// bases (0x80) id + 10, field devices '1' id + 20, '2' id + 40, '3' id + 50,
// anything else 0.
int statisticsChannelId(robot_property_t robot);
