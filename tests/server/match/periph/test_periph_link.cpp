// The field-device manager's side of the link: the frames it builds (byte for
// byte), where they go, the 200 ms push order and sequence numbers, and what
// each incoming frame does - heartbeats, status reports, module logs and
// bullet statistics - including frames that must change nothing.
#include "PeriphTestKit.h"
#include "RobotProtocol.h"

#include "ConsoleLog.h"

#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace periphtest;

// Checks run in two directions against a fresh Rig per case, which holds a manager, its match
// record and a list of the frames it sends. Outgoing tests trigger a send or a push and take the
// frames from that list; incoming tests deliver a frame with a sender address and then look at the
// record, the device ages and the signals. The device net and port come from environment
// variables, which are process-wide, so they are set before a Rig is built and put back by the
// tests that change them. Test seams set the frame counter and read the ages.
Q_DECLARE_METATYPE(Sent)

class TestPeriphLink : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function. The expected 127.0.0.x addresses
    // further down depend on it.
    void initTestCase() { setNetEnv(); }

    void runeZeroPushIsByteExact();
    void builtFrameIsByteExact();
    void pushOrderAndSlices();
    void constructionResetsTheStations();
    void sequenceWrapsAt16Bits();
    // Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same
    // name without the suffix once for each row.
    void sendersAddressTheirDevice_data();
    void sendersAddressTheirDevice();
    void nonRuneDevicesInOrder();
    void oversizedSendIsDropped();

    void onlineAges_data();
    void onlineAges();
    void allOfflineAfterConstruction();
    void centralHeartbeatDoesNotCount();
    void unknownKeyCountsAsOnline();
    void agesOnlyGrow();

    void airportWeight_data();
    void airportWeight();
    void bulletStationFrames();
    void bulletStatistics();
    void centralReportPresence();

    void wrongSenderChangesNothing_data();
    void wrongSenderChangesNothing();
    void shortDataIsIgnored_data();
    void shortDataIsIgnored();

    void moduleLogText_data();
    void moduleLogText();
    void moduleLogLine();

    void deviceNetOverride_data();
    void deviceNetOverride();
    void devicePortOverride();
    void mappedSenderAddressAccepted();
    void signalInterface();
};

void TestPeriphLink::runeZeroPushIsByteExact()
{
    Rig rig;
    // Rune 0 is the sixth frame of a push: start five below the wrap so it
    // gets sequence number 0.
    rig.seams().setFrameSeq(65531);
    // Taking the list also empties it, so the count of seven below covers the push alone.
    rig.takeSent();
    rig.m->sendNotifyInfo();
    const QList<Sent> sent = rig.takeSent();
    QCOMPARE(sent.size(), 7);
    const Sent &rune0 = sent.at(5);
    // These are 14 header bytes ending in the CRC8 (1B), the four data bytes 00 0F 00 00 and the
    // CRC16 in two bytes. The 0F is the refresh interval of 15 that the match reset leaves in a
    // rune.
    QCOMPARE(rune0.frame.toHex(' ').toUpper(),
             QByteArray("5A 04 00 00 00 31 00 01 00 80 00 09 00 1B 00 0F 00 00 A3 A7"));
    QCOMPARE(rune0.ip, QStringLiteral("127.0.0.21"));
    QCOMPARE(rune0.port, 6000);
}

void TestPeriphLink::builtFrameIsByteExact()
{
    // The same four data bytes as in the rune 0 push. Building the frame by hand must give the
    // bytes the push gave, so the push adds nothing of its own to a frame.
    const uint8_t data[4] = {0x00, 0x0F, 0x00, 0x00};
    const QByteArray f = PeripheralManager::buildFrame(0, PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, data, 4);
    QCOMPARE(f.toHex(' ').toUpper(),
             QByteArray("5A 04 00 00 00 31 00 01 00 80 00 09 00 1B 00 0F 00 00 A3 A7"));
    // An empty frame is 16 bytes with good checksums.
    const QByteArray e = PeripheralManager::buildFrame(3, PERI_TYPE_CENTRAL, 0, PERI_CMD_CLOCK, nullptr, 0);
    QCOMPARE(e.size(), 16);
    const auto *p = reinterpret_cast<const uint8_t *>(e.constData());
    // The CRC8 closes the 14-byte header and the CRC16 closes the whole frame, so with no data the
    // frame is 14 + 2 = 16 bytes.
    QVERIFY(crc8_frame_ok(p, 14));
    QVERIFY(crc16_frame_ok(p, 16));
}

void TestPeriphLink::pushOrderAndSlices()
{
    Rig rig;
    // Different values go into the stations, an airport, a pillar, a shortcut and a rune, so a
    // slice taken from the wrong place or a swapped pair of devices shows up in the comparison.
    rig.rec.magazine[0].enable = 1;
    // The station is told pushed_total. The total_bullets field stays 0 here and would show as 00
    // 00 in the frame if it were sent instead.
    rig.rec.magazine[0].pushed_total = 300;
    rig.rec.magazine[0].device_count = 0x0807;
    rig.rec.magazine[1].pushed_total = 0x1234;
    rig.rec.airport[1].status_flags = AIRPORT_STATUS_OPEN | AIRPORT_FLAG_FORCED;
    rig.rec.pillar_status[2] = PILLAR_CAPTURING_BLUE;
    rig.rec.shortcut_status[1] = SHORTCUT_OPEN;
    rig.rec.big_rune[1].status_owner = runeStatusOwner(RUNE_STATUS_BEING_HIT, 7);
    rig.seams().setFrameSeq(100);
    rig.takeSent();
    rig.m->sendNotifyInfo();
    const QList<Sent> s = rig.takeSent();
    QCOMPARE(s.size(), 7);

    // One expected frame of the push: the device type and index in its header, the last part of
    // its address, and the part of the record it must carry.
    struct Expect {
        uint8_t type;
        uint8_t index;
        int octet;
        QByteArray data;
    };
    // The wire form of the whole record. Each device gets a slice of it: stations 5 bytes at 69
    // and 82, airports 4 bytes at 23 and 31, the central controller 12 bytes at 39, and runes 4
    // bytes at 3 and 13. A change of the record's layout moves these offsets.
    const QByteArray w = rig.rec.toByteArray();
    const QList<Expect> expected = {
        {PERI_TYPE_BULLET, 0, 41, w.mid(69, 5)},
        {PERI_TYPE_BULLET, 1, 42, w.mid(82, 5)},
        {PERI_TYPE_AIRPORT, 0, 31, w.mid(23, 4)},
        {PERI_TYPE_AIRPORT, 1, 32, w.mid(31, 4)},
        {PERI_TYPE_CENTRAL, 0, 10, w.mid(39, 12)},
        {PERI_TYPE_RUNE, 0, 21, w.mid(3, 4)},
        {PERI_TYPE_RUNE, 1, 22, w.mid(13, 4)},
    };
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(s.at(i).type, expected.at(i).type);
        QCOMPARE(s.at(i).index, expected.at(i).index);
        QCOMPARE(s.at(i).ip, ip(expected.at(i).octet));
        QCOMPARE(s.at(i).port, 6000);
        QCOMPARE(s.at(i).cmd, uint16_t(PERI_CMD_STATUS));
        // The counter was set to 100, so the push uses 100 to 106 without a gap, in the order of
        // the table.
        QCOMPARE(s.at(i).seq, uint16_t(100 + i));
        QCOMPARE(s.at(i).data.toHex(), expected.at(i).data.toHex());
        const auto *p = reinterpret_cast<const uint8_t *>(s.at(i).frame.constData());
        QVERIFY(crc16_frame_ok(p, uint32_t(s.at(i).frame.size())));
        // These four header fields are the same for each device; the type and index checked above
        // tell the devices apart.
        QCOMPARE(int(p[FRAME_OFF_RECV_TYPE]), 1);
        QCOMPARE(int(p[FRAME_OFF_RECV_ID]), 0);
        QCOMPARE(int(p[FRAME_OFF_SEND_TYPE]), 0x80);
        QCOMPARE(int(p[FRAME_OFF_SEND_ID]), 0);
    }
    // The slices hold what was set: station 0 enable and 300, the central
    // bytes carry the pillars and shortcuts.
    QCOMPARE(s.at(0).data.toHex(), QByteArray("012c010708"));
    // Pillar states fill bytes 0 to 5 and the shortcuts follow. Pillar 2 therefore shows as 03 at
    // byte 2, and shortcut 1 as 01 at byte 6 + 1 = 7.
    QCOMPARE(s.at(4).data.toHex(), QByteArray("000003000000000100000000"));
    // 0x72 packs the owner 7 into the high four bits and the being-hit status 2 into the low four;
    // 0F is the refresh interval of 15.
    QCOMPARE(s.at(6).data.toHex(), QByteArray("720f0000"));
}

void TestPeriphLink::constructionResetsTheStations()
{
    // Construction runs the match reset: both bullet stations get their
    // cleared bytes 0-3 and both runes their reset bytes, numbered from 0.
    Rig rig;
    // Two station frames and two rune frames used the numbers 0 to 3. The counter holds the number
    // of the next frame, not of the last one sent.
    QCOMPARE(rig.seams().nextFrameSeq(), uint16_t(4));
    QCOMPARE(rig.rec.airport[0].status_flags, uint8_t(AIRPORT_FLAG_LOCKED));
    QCOMPARE(int(rig.rec.airport[1].airport_param), 500);
    QCOMPARE(int(rig.rec.big_rune[0].refresh_interval), 15);
    QCOMPARE(int(rig.rec.light_flags), 0);
    rig.m->sendToCentral(0, nullptr, 0, PERI_CMD_CLOCK);
    // The first frame in the list is number 4: the four frames of construction went out before the
    // list could collect them.
    QCOMPARE(rig.takeSent().at(0).seq, uint16_t(4));
}

// The number is a 16-bit count that goes from 65535 to 0. The counter must already stand at 1
// after the second frame.
void TestPeriphLink::sequenceWrapsAt16Bits()
{
    Rig rig;
    rig.seams().setFrameSeq(65535);
    rig.takeSent();
    rig.m->sendToBigRune(0, nullptr, 0, PERI_CMD_STATUS);
    rig.m->sendToBigRune(1, nullptr, 0, PERI_CMD_STATUS);
    const QList<Sent> s = rig.takeSent();
    QCOMPARE(s.at(0).seq, uint16_t(65535));
    QCOMPARE(s.at(1).seq, uint16_t(0));
    QCOMPARE(rig.seams().nextFrameSeq(), uint16_t(1));
}

// A device's address is a base plus its index: runes from 21, airports from 31, stations from 41,
// and the central controller at 10. Index 255 is the largest the uint8_t parameter can hold. Rows
// with octet -1 leave the type at 0, because the test returns before it looks at it.
void TestPeriphLink::sendersAddressTheirDevice_data()
{
    QTest::addColumn<int>("kind"); // 0 rune, 1 airport, 2 magazine, 3 central
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("octet"); // -1: nothing sent
    QTest::addColumn<int>("type");
    QTest::newRow("rune 0") << 0 << 0 << 21 << int(PERI_TYPE_RUNE);
    QTest::newRow("rune 1") << 0 << 1 << 22 << int(PERI_TYPE_RUNE);
    QTest::newRow("rune 2") << 0 << 2 << -1 << 0;
    QTest::newRow("airport 0") << 1 << 0 << 31 << int(PERI_TYPE_AIRPORT);
    QTest::newRow("airport 1") << 1 << 1 << 32 << int(PERI_TYPE_AIRPORT);
    QTest::newRow("airport 255") << 1 << 255 << -1 << 0;
    QTest::newRow("station 0") << 2 << 0 << 41 << int(PERI_TYPE_BULLET);
    QTest::newRow("station 1") << 2 << 1 << 42 << int(PERI_TYPE_BULLET);
    QTest::newRow("station 2") << 2 << 2 << -1 << 0;
    QTest::newRow("central 0") << 3 << 0 << 10 << int(PERI_TYPE_CENTRAL);
    QTest::newRow("central 2") << 3 << 2 << -1 << 0;
}

void TestPeriphLink::sendersAddressTheirDevice()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, octet);
    QFETCH(int, type);
    Rig rig;
    rig.takeSent();
    const uint8_t data[3] = {1, 2, 3};
    const auto idx = static_cast<uint8_t>(index);
    // The command 0x0042 is none of the commands the manager's own pushes use, which shows that
    // the senders pass command and data through unchanged.
    switch (kind) {
    case 0: rig.m->sendToBigRune(idx, data, 3, 0x0042); break;
    case 1: rig.m->sendToAirport(idx, data, 3, 0x0042); break;
    case 2: rig.m->sendToMagazine(idx, data, 3, 0x0042); break;
    default: rig.m->sendToCentral(idx, data, 3, 0x0042); break;
    }
    const QList<Sent> s = rig.takeSent();
    // A bad index must be dropped without a frame, rather than reach the address that the base
    // plus the index would give, such as 23 for rune 2.
    if (octet < 0) {
        QVERIFY(s.isEmpty());
        return;
    }
    QCOMPARE(s.size(), 1);
    QCOMPARE(s.at(0).ip, ip(octet));
    QCOMPARE(int(s.at(0).type), type);
    QCOMPARE(int(s.at(0).index), index);
    QCOMPARE(s.at(0).cmd, uint16_t(0x0042));
    QCOMPARE(s.at(0).data, bytes({1, 2, 3}));
}

// The first five frames follow the order of the regular push. Two more go to a second set of
// airports at 33 and 34, which carry the same type and the indexes 0 and 1 again, so the address
// is all that tells the two sets apart.
void TestPeriphLink::nonRuneDevicesInOrder()
{
    Rig rig;
    rig.takeSent();
    const uint8_t clock[6] = {4, 0x2C, 0x01, 12, 30, 59};
    QVERIFY(rig.m->sendToNonRuneDevices(PERI_CMD_CLOCK, clock, 6));
    const QList<Sent> s = rig.takeSent();
    QCOMPARE(s.size(), 7);
    const int octets[7] = {41, 42, 31, 32, 10, 33, 34};
    const int types[7] = {PERI_TYPE_BULLET, PERI_TYPE_BULLET, PERI_TYPE_AIRPORT, PERI_TYPE_AIRPORT,
                          PERI_TYPE_CENTRAL, PERI_TYPE_AIRPORT, PERI_TYPE_AIRPORT};
    const int indexes[7] = {0, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(s.at(i).ip, ip(octets[i]));
        QCOMPARE(int(s.at(i).type), types[i]);
        QCOMPARE(int(s.at(i).index), indexes[i]);
        QCOMPARE(s.at(i).cmd, uint16_t(PERI_CMD_CLOCK));
        QCOMPARE(s.at(i).data, bytes({4, 0x2C, 0x01, 12, 30, 59}));
    }
}

void TestPeriphLink::oversizedSendIsDropped()
{
    Rig rig;
    rig.takeSent();
    // The counter is noted first because a dropped frame must not use up a number; otherwise the
    // next frame would leave a gap in the sequence.
    const uint16_t seq = rig.seams().nextFrameSeq();
    QByteArray big(int(FRAME_MAX_DATA) + 1, 'x');
    rig.m->sendToCentral(0, reinterpret_cast<const uint8_t *>(big.constData()), big.size(), 1);
    QVERIFY(rig.takeSent().isEmpty());
    QCOMPARE(rig.seams().nextFrameSeq(), seq);
    // One byte less is exactly FRAME_MAX_DATA, which must still go out, so the limit itself is
    // allowed.
    rig.m->sendToCentral(0, reinterpret_cast<const uint8_t *>(big.constData()), big.size() - 1, 1);
    QCOMPARE(rig.takeSent().at(0).data.size(), int(FRAME_MAX_DATA));
}

// The keys run runes 0 and 1, airports 2 and 3, stations 4 and 5, central controller 6. An airport
// heartbeat needs six bytes, two and then a float. The central controller counts as alive through
// its status report, and its index is not looked at: index 9 works like index 0.
void TestPeriphLink::onlineAges_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::newRow("rune 0 heartbeat") << deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {}) << runeIp(0) << 0;
    QTest::newRow("rune 1 heartbeat") << deviceFrame(PERI_TYPE_RUNE, 1, PERI_CMD_HEARTBEAT, {}) << runeIp(1) << 1;
    QTest::newRow("airport 0 heartbeat")
        << deviceFrame(PERI_TYPE_AIRPORT, 0, PERI_CMD_HEARTBEAT, bytes({0, 0}) + f32le(1.0f))
        << airportIp(0) << 2;
    QTest::newRow("airport 1 heartbeat")
        << deviceFrame(PERI_TYPE_AIRPORT, 1, PERI_CMD_HEARTBEAT, bytes({0, 0}) + f32le(1.0f))
        << airportIp(1) << 3;
    QTest::newRow("station 0 heartbeat") << deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_HEARTBEAT, bytes({1}))
                                         << bulletIp(0) << 4;
    QTest::newRow("station 1 heartbeat") << deviceFrame(PERI_TYPE_BULLET, 1, PERI_CMD_HEARTBEAT, bytes({1}))
                                         << bulletIp(1) << 5;
    QTest::newRow("central status, index 0")
        << deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, islandReport({})) << centralIp() << 6;
    QTest::newRow("central status, index 9")
        << deviceFrame(PERI_TYPE_CENTRAL, 9, PERI_CMD_STATUS, islandReport({})) << centralIp() << 6;
}

void TestPeriphLink::onlineAges()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, from);
    QFETCH(int, key);
    Rig rig;
    // Without this check the test would also pass for a device that was online from the start.
    QVERIFY(!rig.m->isOnline(key));
    rig.deliver(frame, from);
    QCOMPARE(rig.seams().deviceAgeOf(key), 0);
    QVERIFY(rig.m->isOnline(key));
    // Only the named device came to life.
    for (int other = 0; other < PERI_DEVICE_KEY_COUNT; ++other) {
        if (other != key)
            QVERIFY(!rig.m->isOnline(other));
    }
    // A device stays online through 29 ticks after its last sign of life and goes offline with the
    // 30th. Both sides of the limit are checked, so moving it by one tick fails here.
    rig.ticks(29);
    QVERIFY(rig.m->isOnline(key));
    rig.ticks(1);
    QVERIFY(!rig.m->isOnline(key));
}

void TestPeriphLink::allOfflineAfterConstruction()
{
    Rig rig;
    for (int key = 0; key < PERI_DEVICE_KEY_COUNT; ++key) {
        // The starting age of 100 is well past the 30-tick limit, so nothing counts as online
        // until it has been heard from.
        QCOMPARE(rig.seams().deviceAgeOf(key), 100);
        QVERIFY(!rig.m->isOnline(key));
    }
}

// Even a well-formed heartbeat from the right address leaves the central controller offline; its
// status report is what resets the age.
void TestPeriphLink::centralHeartbeatDoesNotCount()
{
    Rig rig;
    rig.deliver(deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_HEARTBEAT, bytes({1, 2, 3, 4, 5, 6})), centralIp());
    QVERIFY(!rig.m->isOnline(PERI_KEY_CENTRAL));
}

void TestPeriphLink::unknownKeyCountsAsOnline()
{
    // The liveness table answers an unknown key with a fresh entry of age 0.
    Rig rig;
    QVERIFY(rig.m->isOnline(42));
    QCOMPARE(rig.seams().deviceAgeOf(42), 0);
    // The entry that the lookups above left in the table ages like the others, so the key goes
    // offline after 30 ticks. Asking about a key is therefore not a pure read.
    rig.ticks(30);
    QVERIFY(!rig.m->isOnline(42));
}

void TestPeriphLink::agesOnlyGrow()
{
    // Ticks without a device never bring the age back towards "online".
    Rig rig;
    int last = rig.seams().deviceAgeOf(PERI_KEY_CENTRAL);
    for (int i = 0; i < 5000; ++i) {
        rig.m->onTick();
        const int now = rig.seams().deviceAgeOf(PERI_KEY_CENTRAL);
        // Equal ages are allowed, since an age that has reached its limit stops growing.
        QVERIFY(now >= last);
        last = now;
    }
    QVERIFY(!rig.m->isOnline(PERI_KEY_CENTRAL));
}

// The weight is cut toward zero to an int and the low byte is kept: 1234.9 gives 1234 = 4 * 256 +
// 210, so 210, and -1.5 gives -1, whose low byte is 255. Values beyond the int range are clamped
// first, so 1e20 ends in FF and -1e20 in 00. NaN and the infinities give 0 before any clamping; a
// clamped +inf would give 255.
void TestPeriphLink::airportWeight_data()
{
    QTest::addColumn<float>("weight");
    QTest::addColumn<int>("expected");
    QTest::newRow("1234.9") << 1234.9f << 210;
    QTest::newRow("300.7") << 300.7f << 44;
    QTest::newRow("0.99") << 0.99f << 0;
    QTest::newRow("255.5") << 255.5f << 255;
    QTest::newRow("-0.5 toward zero") << -0.5f << 0;
    QTest::newRow("-1.5") << -1.5f << 255;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
    QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0;
    QTest::newRow("1e20 clamped to INT_MAX") << 1e20f << 0xFF;
    QTest::newRow("-1e20 clamped to INT_MIN") << -1e20f << 0x00;
}

void TestPeriphLink::airportWeight()
{
    QFETCH(float, weight);
    QFETCH(int, expected);
    Rig rig;
    // No row expects 77, so a result of 0 proves that the heartbeat wrote the field.
    rig.rec.airport[1].weight = 77;
    // The two leading bytes are 9 so that reading the float from the wrong offset would spoil the
    // result; it starts at byte 2.
    rig.deliver(deviceFrame(PERI_TYPE_AIRPORT, 1, PERI_CMD_HEARTBEAT, bytes({9, 9}) + f32le(weight)),
                airportIp(1));
    QCOMPARE(int(rig.rec.airport[1].weight), expected);
    QCOMPARE(int(PeripheralManager::weightByte(weight)), expected);
}

void TestPeriphLink::bulletStationFrames()
{
    Rig rig;
    rig.deliver(deviceFrame(PERI_TYPE_BULLET, 1, PERI_CMD_HEARTBEAT, bytes({0xA5, 0x01})), bulletIp(1));
    // The heartbeat field takes the first byte alone; the 01 after it must not be mixed in.
    QCOMPARE(int(rig.rec.magazine[1].heartbeat), 0xA5);
    rig.deliver(deviceFrame(PERI_TYPE_BULLET, 1, PERI_CMD_STATUS, u16le(0x0304)), bulletIp(1));
    QCOMPARE(int(rig.rec.magazine[1].device_count), 0x0304);
    // One status report fills three fields with the device's own count. The server's total_bullets
    // is kept apart from them and must stay as it was, as must the other station.
    QCOMPARE(int(rig.rec.magazine[1].device_count_copy), 0x0304);
    QCOMPARE(int(rig.rec.magazine[1].real_total_bullets), 0x0304);
    QCOMPARE(int(rig.rec.magazine[1].total_bullets), 0);
    QCOMPARE(int(rig.rec.magazine[0].device_count), 0);
    // A status report is not a sign of life for a bullet station.
    QVERIFY(rig.m->isOnline(PERI_KEY_BULLET_BLUE));
}

void TestPeriphLink::bulletStatistics()
{
    Rig rig;
    QSignalSpy spy(rig.m.get(), &PeripheralManager::bulletsDevicesStatsReport);
    rig.deliver(deviceFrame(PERI_TYPE_BULLET, 1, PERI_CMD_BULLETS_STATS_0, u16le(0x1234)), bulletIp(1));
    rig.deliver(deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_BULLETS_STATS_1, bytes({0x56, 0x78})), bulletIp(0));
    rig.deliver(deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_BULLETS_STATS_0, bytes({0x56})), bulletIp(0));
    // The arguments are the statistic (0 or 1), the station and the value. Statistic 0 is a 16-bit
    // value with the low byte first, while statistic 1 takes a single byte, so 56 78 gives 0x56.
    // The third frame has one byte where statistic 0 needs two, and gives no signal.
    QCOMPARE(intArgs(spy), (QList<QList<int>>{{0, 1, 0x1234}, {1, 0, 0x56}}));
}

void TestPeriphLink::centralReportPresence()
{
    Rig rig;
    // The value 255 marks a module as absent and the 0 of the others counts as present. The first
    // six bytes are the pillar cards, the LED modules start at 6 and the lifts at 12, so LED
    // module 2 is byte 8 and lift 3 is byte 15.
    QByteArray report = islandReport({0, 0, 0, 255, 0, 0});
    report[8] = char(255);  // LED module 2
    report[15] = char(255); // lift 3
    report[16] = char(0x11);
    rig.deliver(deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, report), centralIp());
    for (int i = 0; i < 16; ++i)
        QCOMPARE(rig.m->islandModuleIsPresent(i), i != 3 && i != 8 && i != 15);
    QCOMPARE(int(rig.rec.island_report.pillar_card[3]), 255);
    // Byte 16 lies behind the sixteen modules. It is kept in the record but has no part in their
    // presence.
    QCOMPARE(int(rig.rec.island_report.unused[0]), 0x11);
}

void TestPeriphLink::wrongSenderChangesNothing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("from");
    // The hit value 5 sits in the top byte of a little-endian 32-bit word, so it is the last of
    // the four data bytes.
    const QByteArray runeHit = deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, u32le(0x05000000));
    QTest::newRow("rune 0 from rune 1") << runeHit << runeIp(1);
    QTest::newRow("rune 0 from elsewhere") << runeHit << ip(99);
    // The last octet is right and the net is wrong, which shows that the full address is compared.
    QTest::newRow("rune 0 from its octet on another net") << runeHit << QStringLiteral("127.9.9.21");
    QTest::newRow("rune 0 from an empty address") << runeHit << QString();
    QTest::newRow("rune 0 from a name") << runeHit << QStringLiteral("localhost");
    QTest::newRow("rune heartbeat, index 2")
        << deviceFrame(PERI_TYPE_RUNE, 2, PERI_CMD_HEARTBEAT, {}) << runeIp(0);
    // The second airport set receives frames, but a report from it must not count as one from
    // airport 0 although the index matches.
    QTest::newRow("airport report from the second set")
        << deviceFrame(PERI_TYPE_AIRPORT, 0, PERI_CMD_STATUS, bytes({1, 0, 5, 0})) << ip(33);
    QTest::newRow("station heartbeat from the other station")
        << deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_HEARTBEAT, bytes({1})) << bulletIp(1);
    QTest::newRow("central report from a rune")
        << deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, islandReport({1, 1, 1, 1, 1, 1}))
        << runeIp(0);
    QTest::newRow("statistics from the central controller")
        << deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_BULLETS_STATS_0, u16le(5)) << centralIp();
    QTest::newRow("unknown device type")
        << deviceFrame(0x34, 0, PERI_CMD_HEARTBEAT, bytes({1})) << ip(41);
    QTest::newRow("unknown command") << deviceFrame(PERI_TYPE_RUNE, 0, 0x0077, u32le(5)) << runeIp(0);
    QTest::newRow("too short") << QByteArray::fromHex("5a00000000") << runeIp(0);
    QTest::newRow("bad start byte") << QByteArray(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {})).replace(0, 1, "\x5b")
                                    << runeIp(0);
    QByteArray truncated = deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, u32le(0x05000000));
    // Three bytes off the 20-byte frame take the CRC16 and the last data byte. The length field
    // still says 4 while 3 data bytes are left, so a reader that trusted it would run past the end
    // of the buffer.
    truncated.chop(3);
    QTest::newRow("data length beyond the frame") << truncated << runeIp(0);
}

void TestPeriphLink::wrongSenderChangesNothing()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, from);
    Rig rig;
    // A rune being hit, an open airport and an available pillar give the frames something to
    // change; on an idle field an accepted frame could go unnoticed.
    rig.m->startMainBuff1();
    rig.m->hitBigRune({1, 3}, 0);
    rig.rec.airport[0].status_flags = AIRPORT_STATUS_OPEN;
    rig.rec.pillar_status[0] = PILLAR_AVAILABLE;
    rig.takeSent();
    const QByteArray before = rig.rec.toByteArray();
    QList<int> ages;
    for (int k = 0; k < PERI_DEVICE_KEY_COUNT; ++k)
        ages << rig.seams().deviceAgeOf(k);
    // The spies are made after the setup, so the signals it raises are not counted.
    QSignalSpy rune(rig.m.get(), &PeripheralManager::buffBigStatusChanged);
    QSignalSpy airport(rig.m.get(), &PeripheralManager::airportChange);
    QSignalSpy stats(rig.m.get(), &PeripheralManager::bulletsDevicesStatsReport);

    rig.deliver(frame, from);

    QCOMPARE(rig.rec.toByteArray().toHex(), before.toHex());
    for (int k = 0; k < PERI_DEVICE_KEY_COUNT; ++k)
        QCOMPARE(rig.seams().deviceAgeOf(k), ages.at(k));
    QVERIFY(rune.isEmpty());
    QVERIFY(airport.isEmpty());
    QVERIFY(stats.isEmpty());
    QVERIFY(rig.takeSent().isEmpty());
    // No module counts as present before a valid central report, so this also catches a refused
    // report that was partly taken over.
    for (int i = 0; i < 16; ++i)
        QVERIFY(!rig.m->islandModuleIsPresent(i));
}

// Each row is a frame from the right device that is too short for its command. An airport
// heartbeat of six bytes is accepted and one of five is not; a station heartbeat needs one byte
// and a station status two.
void TestPeriphLink::shortDataIsIgnored_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("from");
    QTest::newRow("rune status, 3 bytes")
        << deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, bytes({0, 0, 5})) << runeIp(0);
    QTest::newRow("airport heartbeat, 5 bytes")
        << deviceFrame(PERI_TYPE_AIRPORT, 0, PERI_CMD_HEARTBEAT, bytes({0, 0, 1, 2, 3})) << airportIp(0);
    QTest::newRow("airport status, 3 bytes")
        << deviceFrame(PERI_TYPE_AIRPORT, 0, PERI_CMD_STATUS, bytes({1, 0, 5})) << airportIp(0);
    QTest::newRow("station heartbeat, empty")
        << deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_HEARTBEAT, {}) << bulletIp(0);
    QTest::newRow("station status, 1 byte")
        << deviceFrame(PERI_TYPE_BULLET, 0, PERI_CMD_STATUS, bytes({9})) << bulletIp(0);
    QTest::newRow("central status, 17 bytes")
        << deviceFrame(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, islandReport({1, 1}).left(17)) << centralIp();
}

void TestPeriphLink::shortDataIsIgnored()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, from);
    Rig rig;
    rig.m->startMainBuff1();
    rig.m->hitBigRune({1, 3}, 0);
    rig.rec.airport[0].status_flags = AIRPORT_STATUS_OPEN;
    const QByteArray before = rig.rec.toByteArray();
    QList<int> ages;
    for (int k = 0; k < PERI_DEVICE_KEY_COUNT; ++k)
        ages << rig.seams().deviceAgeOf(k);
    rig.deliver(frame, from);
    // Nothing may be taken over from the bytes that did arrive, and the ages below must not reset
    // either: a heartbeat that is too short is no sign of life.
    QCOMPARE(rig.rec.toByteArray().toHex(), before.toHex());
    for (int k = 0; k < PERI_DEVICE_KEY_COUNT; ++k)
        QCOMPARE(rig.seams().deviceAgeOf(k), ages.at(k));
}

// Byte 0 is skipped whatever it holds, even a NUL, so 00 C4 E3 00 gives C4 E3. The explicit length
// 11 keeps the NUL and the text behind it in the data; without it the literal would end at the
// NUL.
void TestPeriphLink::moduleLogText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no data") << QByteArray() << QByteArray();
    QTest::newRow("only the unread byte") << bytes({'x'}) << QByteArray();
    QTest::newRow("ends at NUL") << QByteArray("xHello\0junk", 11) << QByteArray("Hello");
    QTest::newRow("ends with the data") << QByteArray("xno terminator") << QByteArray("no terminator");
    QTest::newRow("control characters") << QByteArray("x\tA\r\nB\x1b[31m\x7f") << QByteArray("?A??B?[31m?");
    QTest::newRow("high bytes kept") << bytes({0, 0xC4, 0xE3, 0}) << bytes({0xC4, 0xE3});
    QTest::newRow("format characters are text") << QByteArray("x%s%n%d") << QByteArray("%s%n%d");
}

// The module-log line carries the frame's data through the one text rule of
// robots and devices: from byte 1 up to the first NUL or the data's end,
// control characters as '?', the rest as sent.
void TestPeriphLink::moduleLogText()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, text);
    Rig rig;
    const QByteArray all = consoleOutputOf(
        [&] { rig.deliver(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_MODULE_LOG, data), runeIp(0)); });
    // The line starts with a prefix, so its end is compared. The row with %s and %n must come out
    // literally, which it would not if the text were used as a format string.
    QVERIFY2(all.endsWith("Module:0x31.0,Log:" + text + "\n"), all.constData());
    // The module's own line breaks come out as '?', so one frame cannot produce a second line that
    // looks like a separate entry.
    QCOMPARE(all.count('\n'), 1);
}

void TestPeriphLink::moduleLogLine()
{
    Rig rig;
    const QByteArray all = consoleOutputOf([&] {
        QByteArray frame =
            deviceFrame(PERI_TYPE_AIRPORT, 1, PERI_CMD_MODULE_LOG, QByteArray("\x01weight\nsensor\0tail", 19));
        rig.deliver(frame, airportIp(1));
        // The text stops at the end of the data even when the frame buffer goes on.
        QByteArray padded = deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_MODULE_LOG, QByteArray("\x01" "abc"));
        // The extra bytes come after the CRC16. The text must end where the frame's data length
        // says, not where the buffer ends.
        padded.append("TRAILING");
        rig.deliver(padded, runeIp(0));
        rig.deliver(deviceFrame(PERI_TYPE_RUNE, 1, PERI_CMD_MODULE_LOG, {}), runeIp(1));
    });
    QVERIFY2(all.contains("Module:0x32.1,Log:weight?sensor\n"), all.constData());
    QVERIFY2(all.contains("Module:0x31.0,Log:abc\n"), all.constData());
    // A frame without data still gives its line, with an empty text.
    QVERIFY2(all.contains("Module:0x31.1,Log:\n"), all.constData());
    QVERIFY(!all.contains("TRAILING"));
    QVERIFY(!all.contains("tail"));
    // Every module-log line comes from the module "Device".
    int lines = 0;
    // The capture may hold other console lines, so those without a module text are skipped and the
    // rest are counted: three frames, three lines.
    for (const QByteArray &l : all.split('\n')) {
        if (!l.contains("Module:"))
            continue;
        ++lines;
        QVERIFY2(l.startsWith("[Device ") && l.contains(" @ "), l.constData());
    }
    QCOMPARE(lines, 3);
}

void TestPeriphLink::deviceNetOverride_data()
{
    // An empty expected net means: the override is refused and the built-in
    // default is kept. The default is only compared, never addressed.
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<QString>("net");
    QTest::newRow("loopback") << QByteArray("127.0.0") << QStringLiteral("127.0.0");
    QTest::newRow("unset") << QByteArray() << QString();
    QTest::newRow("four octets") << QByteArray("127.0.0.1") << QString();
    QTest::newRow("octet too big") << QByteArray("127.0.256") << QString();
    QTest::newRow("not numbers") << QByteArray("a.b.c") << QString();
    QTest::newRow("empty octet") << QByteArray("127..0") << QString();
    QTest::newRow("other loopback net") << QByteArray("127.1.2") << QStringLiteral("127.1.2");
}

void TestPeriphLink::deviceNetOverride()
{
    QFETCH(QByteArray, env);
    QFETCH(QString, net);
    // A null array stands for an unset variable, which setting an empty value would not express.
    if (env.isNull())
        qunsetenv("SKIRMIX_DEVICE_NET");
    else
        qputenv("SKIRMIX_DEVICE_NET", env);
    {
        Rig rig;
        if (net.isEmpty()) {
            QCOMPARE(rig.m->deviceAddress(21), QStringLiteral("192.168.0.21")); // the default
        } else {
            QCOMPARE(rig.m->deviceAddress(21), net + QStringLiteral(".21"));
            rig.takeSent();
            rig.m->sendToAirport(1, nullptr, 0, PERI_CMD_STATUS);
            QCOMPARE(rig.takeSent().at(0).ip, net + QStringLiteral(".32"));
        }
    }
    // The variable outlives this row, so the loopback net is set again for the tests that follow.
    setNetEnv();
}

void TestPeriphLink::devicePortOverride()
{
    // Each call builds a new Rig, so the port it reports belongs to the environment as it stands
    // at that moment.
    const auto portOfNextFrame = [] {
        Rig rig;
        rig.takeSent();
        rig.m->sendToCentral(0, nullptr, 0, PERI_CMD_STATUS);
        return rig.takeSent().at(0).port;
    };
    qunsetenv("SKIRMIX_DEVICE_PORT");
    QCOMPARE(portOfNextFrame(), 6000);
    // 70000 does not fit a 16-bit port. It must give the default 6000 and not its wrapped value
    // 70000 - 65536 = 4464.
    qputenv("SKIRMIX_DEVICE_PORT", "70000");
    QCOMPARE(portOfNextFrame(), 6000);
    qputenv("SKIRMIX_DEVICE_PORT", "16000");
    QCOMPARE(portOfNextFrame(), 16000);
    // Tests that run later expect port 6000 again.
    qunsetenv("SKIRMIX_DEVICE_PORT");
}

// A socket that serves IPv4 and IPv6 reports an IPv4 sender in this mapped form. It must be
// compared as the plain IPv4 address.
void TestPeriphLink::mappedSenderAddressAccepted()
{
    Rig rig;
    rig.deliver(deviceFrame(PERI_TYPE_RUNE, 1, PERI_CMD_HEARTBEAT, {}), QStringLiteral("::ffff:127.0.0.22"));
    QVERIFY(rig.m->isOnline(PERI_KEY_RUNE_BLUE));
    // The mapped form does not loosen the sender check: rune 0 at the address of rune 1 is still
    // refused.
    rig.deliver(deviceFrame(PERI_TYPE_RUNE, 0, PERI_CMD_HEARTBEAT, {}), QStringLiteral("::ffff:127.0.0.22"));
    QVERIFY(!rig.m->isOnline(PERI_KEY_RUNE_RED));
}

// The main window connects to these by name: the sixteen signals in their
// order, and the slots the timers and the link reach.
void TestPeriphLink::signalInterface()
{
    const QMetaObject &mo = PeripheralManager::staticMetaObject;
    QStringList signalList;
    QStringList slotList;
    // Starting at methodOffset leaves out what QObject itself declares. Both lists are compared in
    // order, so adding, renaming or moving a signal or slot fails here and the expected list must
    // change with it.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            signalList << QString::fromLatin1(m.methodSignature());
        else if (m.methodType() == QMetaMethod::Slot)
            slotList << QString::fromLatin1(m.methodSignature());
    }
    QCOMPARE(signalList, (QStringList{
        "appendServerLog(QString,int)", "showMessage(QString)", "showMessagetoAll(QString)",
        "buffBigStatusChanged(int,int)", "bulletsDevicesStatsReport(int,int,int)",
        "bigBuffAtcivated(uint8_t,uint8_t)", "updateSourceArrowLightStatus(uint8_t)",
        "SendDataToPeri(QByteArray,QString,int)", "airportChange(int,int)",
        "HealRobot(robot_property_t,int,int)", "notifyAppendBullets(int,int)",
        "notifyPillarDefenceBuff(int,int,int)", "winByPillar(int)", "notifyPlayMediaAddBullets()",
        "pillarChange(int,int)", "shortChange(int,int)"}));
    QCOMPARE(slotList, (QStringList{
        "onTick()", "sendNotifyInfo()", "onAutoAppendBullets()", "startMainBuff1()", "startMainBuff2()",
        "startAllAirPort()", "startAirPort(int)", "AirPortAchieved_0()", "AirPortAchieved_1()",
        "airportHealRobot(int)", "airportHealRobotPerSecond_0()", "airportHealRobotPerSecond_1()",
        "pillarActived_0()", "pillarActived_1()", "pillarActived_2()", "pillarActived_3()",
        "pillarActived_4()", "pillarActived_5()", "shortcutInactive_0()", "shortcutInactive_1()",
        "startPillar()", "startMagazine()", "PackageDecodeSuccessPeri(QByteArray,QString)"}));
    // Every type a signal carries is known to the meta-type system once a
    // manager exists, so the signals can be queued and watched.
    Rig rig;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        // Slots are walked as well as signals. A parameter type that was never registered reads as
        // UnknownType, and Qt cannot copy such an argument for a queued call.
        for (int p = 0; p < m.parameterCount(); ++p)
            QVERIFY2(m.parameterType(p) != QMetaType::UnknownType, m.methodSignature().constData());
    }
}

// A main function without a GUI application: the tests need an event loop and signals at most, no
// display.
QTEST_GUILESS_MAIN(TestPeriphLink)
#include "test_periph_link.moc"
