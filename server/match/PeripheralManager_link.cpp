// The field-device manager's link: building and addressing frames, the
// 200 ms push of the record to every device, and what each frame a device
// sends does.
#include "PeripheralManager.h"

#include "ConsoleLog.h"
#include "PeripheralHelpers.h"
#include "RobotProtocol.h"
#include "crc.h"
#include "le.h"

#include <QHostAddress>

#include <climits>
#include <cmath>
#include <cstring>

using periph::validSideIndex;

// ---------------------------------------------------------------------------
// Frames

QByteArray PeripheralManager::buildFrame(uint16_t seq, uint8_t deviceType, uint8_t deviceIndex,
                                         uint16_t cmd, const uint8_t *data, int length)
{
    // A negative length counts as an empty payload, so the buffer is never smaller than the frame
    // overhead.
    if (length < 0)
        length = 0;
    // The buffer starts zero-filled, so a positive length with null data sends that many zero
    // bytes.
    QByteArray frame(length + static_cast<int>(FRAME_OVERHEAD), '\0');
    auto *p = reinterpret_cast<uint8_t *>(frame.data());
    p[FRAME_OFF_SOF] = FRAME_SOF;
    // The length field holds 16 bits and no upper limit is applied here; sendToDevice refuses
    // anything above FRAME_MAX_DATA before it calls.
    le_put_u16(p + FRAME_OFF_LEN, static_cast<uint16_t>(length));
    le_put_u16(p + FRAME_OFF_CMD, cmd);
    le_put_u16(p + FRAME_OFF_SEQ, seq);
    p[FRAME_OFF_ROBOT_TYPE] = deviceType;
    p[FRAME_OFF_ROBOT_ID] = deviceIndex;
    p[FRAME_OFF_RECV_TYPE] = MODULE_TYPE_MAIN_CONTROL;
    p[FRAME_OFF_RECV_ID] = 0;
    p[FRAME_OFF_SEND_TYPE] = MODULE_TYPE_SERVER;
    p[FRAME_OFF_SEND_ID] = 0;
    // Both checksums depend on bytes already in place: this one runs over the header, the one at
    // the end over the whole frame with its payload. Writing a covered byte after its checksum
    // would leave the frame invalid.
    Append_CRC8_Check_Sum(p, FRAME_HEADER_SIZE);
    if (data && length > 0)
        std::memcpy(p + FRAME_OFF_DATA, data, static_cast<size_t>(length));
    Append_CRC16_Check_Sum(p, static_cast<uint32_t>(frame.size()));
    return frame;
}

// The octet alone decides where the frame goes; the device type and index only fill its header.
// One sequence counter serves all devices, so a single device sees gaps in the numbers it
// receives. An oversized payload is logged and dropped before the counter moves.
void PeripheralManager::sendToDevice(int octet, robot_property_t device, uint16_t cmd,
                                     const uint8_t *data, int length)
{
    if (length < 0)
        length = 0;
    if (length > static_cast<int>(FRAME_MAX_DATA)) {
        consoleLog(CONSOLE_ERROR, "Peripheral", "Frame of %d bytes not sent", length);
        return;
    }
    const QByteArray frame =
        buildFrame(frameSeq, device.robot_type, device.robot_id, cmd, data, length);
    ++frameSeq;
    emit SendDataToPeri(frame, deviceAddress(octet), devicePort);
}

// The prefix in deviceNet must come without a trailing dot, since the dot is added here.
QString PeripheralManager::deviceAddress(int octet) const
{
    return deviceNet + QLatin1Char('.') + QString::number(octet);
}

// The index picks the address and also goes into the frame as the device index, so both name the
// same side. It is checked before the lookup because octets has just two entries; a bad index
// sends nothing and reports nothing.
void PeripheralManager::sendToSideDevice(uint8_t index, const int octets[2], uint8_t type, const uint8_t *data,
                                         int length, uint16_t cmd)
{
    if (!validSideIndex(index))
        return;
    sendToDevice(octets[index], {type, index}, cmd, data, length);
}

void PeripheralManager::sendToBigRune(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    sendToSideDevice(index, PERI_OCTET_RUNE, PERI_TYPE_RUNE, data, length, cmd);
}

void PeripheralManager::sendToAirport(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    sendToSideDevice(index, PERI_OCTET_AIRPORT, PERI_TYPE_AIRPORT, data, length, cmd);
}

void PeripheralManager::sendToMagazine(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    sendToSideDevice(index, PERI_OCTET_BULLET, PERI_TYPE_BULLET, data, length, cmd);
}

void PeripheralManager::sendToCentral(uint8_t index, const uint8_t *data, int length, uint16_t cmd)
{
    // One controller, at one address, whichever index the frame names.
    const int octets[2] = {PERI_OCTET_CENTRAL, PERI_OCTET_CENTRAL};
    sendToSideDevice(index, octets, PERI_TYPE_CENTRAL, data, length, cmd);
}

// Sends seven frames: two stations, two airports, the controller and the two second airport
// addresses. The result is true even when sendToDevice drops an oversized payload, so it says
// nothing about delivery.
bool PeripheralManager::sendToNonRuneDevices(uint16_t cmd, const uint8_t *data, int length)
{
    sendToMagazine(0, data, length, cmd);
    sendToMagazine(1, data, length, cmd);
    sendToAirport(0, data, length, cmd);
    sendToAirport(1, data, length, cmd);
    sendToCentral(0, data, length, cmd);
    // sendToAirport knows one address per side, so the second ones are addressed directly, with
    // the same type and index as the first.
    for (uint8_t i = 0; i < 2; ++i)
        sendToDevice(PERI_OCTET_AIRPORT_SECOND[i], {PERI_TYPE_AIRPORT, i}, cmd, data, length);
    return true;
}

// The whole record is encoded but only bytes 0-3 leave: status and owner, refresh interval, test
// and reserved. The tick count and the device's own report stay on the server. The record is
// indexed before any range check, so rune must be 0 or 1.
void PeripheralManager::pushRune(int rune)
{
    uint8_t bytes[rune_status_t::WIRE_SIZE];
    status->big_rune[rune].toBytes(bytes);
    sendToBigRune(static_cast<uint8_t>(rune), bytes, rune_status_t::PUSH_SIZE, PERI_CMD_STATUS);
}

// Takes encoded bytes instead of reading the record, so a caller can send something that differs
// from what is stored. At least PUSH_SIZE bytes must be readable.
void PeripheralManager::pushAirport(int airport, const uint8_t *bytes4)
{
    sendToAirport(static_cast<uint8_t>(airport), bytes4, airport_status_t::PUSH_SIZE,
                  PERI_CMD_STATUS);
}

// The length selects a prefix of the encoded record and must not exceed WIRE_SIZE. device_count
// sits in bytes 3-4, so a 4-byte push carries only its low byte and a 5-byte push carries both.
void PeripheralManager::pushMagazine(int station, int length)
{
    uint8_t bytes[magazine_status_t::WIRE_SIZE];
    status->magazine[station].toBytes(bytes);
    sendToMagazine(static_cast<uint8_t>(station), bytes, length, PERI_CMD_STATUS);
}

// The slice is bytes 39-50 of the full record: six pillars, two shortcuts and four reserved bytes.
void PeripheralManager::pushCentral()
{
    uint8_t bytes[peripheral_status_t::WIRE_SIZE];
    status->toBytes(bytes);
    sendToCentral(0, bytes + peripheral_status_t::CENTRAL_PUSH_OFFSET,
                  peripheral_status_t::CENTRAL_PUSH_SIZE, PERI_CMD_STATUS);
}

void PeripheralManager::sendNotifyInfo()
{
    pushMagazine(0, magazine_status_t::PUSH_SIZE);
    pushMagazine(1, magazine_status_t::PUSH_SIZE);
    for (int a = 0; a < 2; ++a) {
        uint8_t bytes[airport_status_t::WIRE_SIZE];
        status->airport[a].toBytes(bytes);
        pushAirport(a, bytes);
    }
    pushCentral();
    pushRune(0);
    pushRune(1);
}

// ---------------------------------------------------------------------------
// Receiving

uint8_t PeripheralManager::weightByte(float weight)
{
    // NaN and infinities have no integer value, so they are reported as 0.
    if (!std::isfinite(weight))
        return 0;
    double w = std::trunc(static_cast<double>(weight));
    // Clamping to the int range keeps the conversion below defined for huge floats.
    if (w > static_cast<double>(INT_MAX))
        w = static_cast<double>(INT_MAX);
    if (w < static_cast<double>(INT_MIN))
        w = static_cast<double>(INT_MIN);
    const auto whole = static_cast<int64_t>(w);
    // Keeps the low 8 bits, so larger weights wrap: 300.7 becomes 300 and then 44, and -1.5
    // becomes -1 and then 255.
    return static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
}

// Returns -1 for an unknown type or a bad side index. The controller has one address, so its index
// is not checked.
int PeripheralManager::expectedOctet(uint8_t type, uint8_t index) const
{
    switch (type) {
    case PERI_TYPE_CENTRAL:
        return PERI_OCTET_CENTRAL;
    case PERI_TYPE_RUNE:
        return validSideIndex(index) ? PERI_OCTET_RUNE[index] : -1;
    case PERI_TYPE_AIRPORT:
        return validSideIndex(index) ? PERI_OCTET_AIRPORT[index] : -1;
    case PERI_TYPE_BULLET:
        return validSideIndex(index) ? PERI_OCTET_BULLET[index] : -1;
    default:
        return -1;
    }
}

// Compares numeric IPv4 values, so an IPv4-mapped IPv6 sender still matches. Both conversions must
// succeed, otherwise two unparsable addresses would compare equal as 0.
bool PeripheralManager::senderMatches(const QString &senderIp, int octet) const
{
    bool okSender = false;
    bool okDevice = false;
    const quint32 sender = QHostAddress(senderIp).toIPv4Address(&okSender);
    const quint32 device = QHostAddress(deviceAddress(octet)).toIPv4Address(&okDevice);
    return okSender && okDevice && sender == device;
}

void PeripheralManager::PackageDecodeSuccessPeri(QByteArray frame, QString senderIp)
{
    if (frame.size() < static_cast<int>(FRAME_OVERHEAD))
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
    if (p[FRAME_OFF_SOF] != FRAME_SOF)
        return;
    const int len = frameDataLength(p);
    // The declared payload must fit in what arrived; extra bytes after the frame are tolerated.
    if (len + static_cast<int>(FRAME_OVERHEAD) > frame.size())
        return;
    const CommonHeader h = CommonHeader::read(p);
    const uint8_t type = h.robot.robot_type;
    const uint8_t index = h.robot.robot_id;

    // Only the device a frame names may speak for it.
    const int octet = expectedOctet(type, index);
    // This must come before the switch: for runes, airports and stations it also proves the index
    // valid, and the cases below use it as an array subscript unchecked.
    if (octet < 0 || !senderMatches(senderIp, octet))
        return;

    const uint8_t *data = p + FRAME_OFF_DATA;
    switch (h.cmd_id) {
    case PERI_CMD_HEARTBEAT:
        if (type == PERI_TYPE_RUNE) {
            deviceAge[PERI_KEY_RUNE_RED + index] = 0;
        } else if (type == PERI_TYPE_AIRPORT && len >= 6) {
            deviceAge[PERI_KEY_AIRPORT_RED + index] = 0;
            // The weight is a float at payload bytes 2-5, hence the minimum of 6.
            status->airport[index].weight = weightByte(le_get_f32(data + 2));
        } else if (type == PERI_TYPE_BULLET && len >= 1) {
            status->magazine[index].heartbeat = data[0];
            deviceAge[PERI_KEY_BULLET_RED + index] = 0;
        }
        break;
    case PERI_CMD_STATUS:
        if (type == PERI_TYPE_RUNE && len >= 4) {
            // Store the report first, because checkRuneActivation reads the round from the record.
            // A word of 0x05000000 gives round 5, which is complete.
            status->big_rune[index].device_report = le_get_u32(data);
            checkRuneActivation(index);
        } else if (type == PERI_TYPE_AIRPORT && len >= 4) {
            handleAirportReport(index, data);
        } else if (type == PERI_TYPE_BULLET && len >= 2) {
            const uint16_t v = le_get_u16(data);
            status->magazine[index].device_count = v;
            status->magazine[index].real_total_bullets = v;
            status->magazine[index].device_count_copy = v;
        } else if (type == PERI_TYPE_CENTRAL && len >= island_report_t::WIRE_SIZE) {
            // The controller has no heartbeat branch, so its status report is what marks it
            // online.
            deviceAge[PERI_KEY_CENTRAL] = 0;
            status->island_report = island_report_t::fromBytes(data);
            // The 16 bytes are six card readers, six LED modules and four lifts; the last two
            // report bytes are unused. Presence is updated before handleIslandReport runs.
            for (int i = 0; i < 16; ++i)
                islandModulePresent[i] = data[i] != ISLAND_MODULE_ABSENT;
            handleIslandReport();
        }
        break;
    case PERI_CMD_MODULE_LOG: {
        // Cutting at len keeps the checksum and any trailing bytes out of the text.
        const QByteArray text = moduleLogText(frame.mid(FRAME_OFF_DATA, len));
        consoleLog(CONSOLE_WARNING, "Device", "Module:0x%.2X.%d,Log:%s",
                   static_cast<unsigned>(h.sender_type), static_cast<int>(h.sender_id),
                   text.constData());
        break;
    }
    // The two statistics commands differ in width, 16 bits here and one byte in the next; the
    // signal's first argument tells them apart.
    case PERI_CMD_BULLETS_STATS_0:
        if (len >= 2)
            emit bulletsDevicesStatsReport(0, index, le_get_u16(data));
        break;
    case PERI_CMD_BULLETS_STATS_1:
        if (len >= 1)
            emit bulletsDevicesStatsReport(1, index, data[0]);
        break;
    default:
        break;
    }
}


// An age equal to the limit already counts as offline. The key is not range-checked.
bool PeripheralManager::isOnline(int key)
{
    return deviceAge[key] < PERI_ONLINE_AGE_LIMIT;
}

bool PeripheralManager::islandModuleIsPresent(int i) const
{
    return i >= 0 && i < static_cast<int>(islandModulePresent.size()) && islandModulePresent[i];
}

