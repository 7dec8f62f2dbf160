/*
 * Decodes a robot-link frame into a record and keeps running link counters for a channel. The
 * figures from fromFrame are meant for init on a channel's first frame and for update on later
 * ones. That order matters, because update measures sequence gaps and delay against the
 * lastSequence and lastTick left by the call before it.
 */
#include "ClientDataItem.h"

#include "le.h"

#include <climits>

namespace {
constexpr uint16_t kStatusReportCmd = 0x0001;
constexpr int kStatusMinData = 11; // power floats at 2 and 6, rssi at 10
} // namespace

void ClientDataItem::init(int newId, int newSequence, int newBytes, int newRssi, float newPower, qint64 tick)
{
    id = newId;
    sequence = newSequence;
    bytes = newBytes;
    rssi = newRssi;
    power = newPower;
    totalBytes = newBytes;
    bytesThisSecond = newBytes;
    // Counts on from the value already held, so a fresh record arrives at 1.
    packages = packages + 1;
    lostPackages = 0;
    delay = 0;
    lastTick = tick;
    lastSequence = newSequence;
}

// After sequence 5, a 9 adds 3 lost frames; a 7 after that adds none, and a following 8 counts as
// its direct successor.
void ClientDataItem::update(int newId, int newSequence, int newBytes, int newRssi, float newPower, qint64 tick)
{
    id = newId;
    sequence = newSequence;
    bytes = newBytes;
    rssi = newRssi;
    power = newPower;
    totalBytes += newBytes;
    packages += 1;
    // A sequence that does not grow (wrap-around, repeat, reordering) adds no
    // loss; the next gap is measured from it.
    if (newSequence > lastSequence)
        lostPackages += qint64(newSequence) - lastSequence - 1;
    bytesThisSecond += newBytes;
    const qint64 elapsed = tick - lastTick;
    delay = elapsed > qint64(INT_MAX) ? INT_MAX : int(elapsed);
    lastTick = tick;
    lastSequence = newSequence;
}

ClientDataItem ClientDataItem::fromFrame(const uint8_t *frame, int size)
{
    ClientDataItem item;
    if (!frame || size < int(FRAME_HEADER_SIZE))
        return item;
    const CommonHeader header = CommonHeader::read(frame);
    item.id = statisticsChannelId(header.robot);
    item.sequence = header.seq;
    item.bytes = int(header.data_length) + COUNTED_OVERHEAD;
    const int dataAvailable = size - int(FRAME_HEADER_SIZE);
    // The declared length and the bytes really present are both checked, since either can be the
    // shorter and the reads below reach data byte 10.
    if (header.cmd_id == kStatusReportCmd && header.data_length >= kStatusMinData
        && dataAvailable >= kStatusMinData) {
        const uint8_t *data = frame + FRAME_OFF_DATA;
        item.rssi = data[10];
        item.power = le_get_f32(data + 2) * le_get_f32(data + 6);
        item.hasStatus = true;
    }
    return item;
}

ClientDataItem ClientDataItem::fromFrame(const QByteArray &frame)
{
    return fromFrame(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
}

int statisticsChannelId(robot_property_t robot)
{
    switch (robot.robot_type) {
    case 1:
    case 2:
    case 3:
        return robot.robot_id;
    // Base 1 becomes channel 11, clear of robots 1 to 10.
    case 0x80:
        return robot.robot_id + 10;
    case 0x31:
        return robot.robot_id + 20;
    case 0x32:
        return robot.robot_id + 40;
    case 0x33:
        return robot.robot_id + 50;
    default:
        return 0;
    }
}
