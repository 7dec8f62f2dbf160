// Wire layout of the match status record and of the robot/client payload
// records: known byte images decode to the right fields, fields land at their
// offsets, and any byte image survives a decode/encode round trip unchanged.
#include "GameStatus.h"
#include "RobotProtocol.h"

#include <QtTest>

#include <cstring>
#include <random>

namespace {

// Pins the byte layout of the records by comparing them with images written out by hand. The
// images are hex text, which hex() turns into bytes after removing the spaces used for grouping;
// fromBytes() decodes them, encode() goes the other way, and copyOf() lifts single fields out for
// comparison. Multi-byte numbers are little-endian throughout. Tables of codes, slots and log
// texts cover the functions and constants around the records. The expected numbers are literals,
// so a changed offset, size or code shows up as a failure here.
QByteArray hex(const char *h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

// The pointer refers to the array's own buffer and is valid only while that array lives unchanged.
// A temporary, as in bytesOf(hex(...)), lasts until the end of the full expression, which is long
// enough for a fromBytes() call in the same statement.
const uint8_t *bytesOf(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

// Reads a field of a packed record by value: QCOMPARE binds references, and a
// reference to a packed member may be misaligned.
template <typename T>
T copyOf(T value) { return value; }

template <typename Record>
QByteArray encode(const Record &r) { return recordToByteArray(r); }

// Decodes then re-encodes `count` random byte images of a record.
template <typename Record>
void checkRandomRoundTrip(int count)
{
    // The fixed seed makes a failing image come up again on the next run with the same standard
    // library.
    std::mt19937 gen(12345);
    // The distribution is over int because the standard does not allow 8-bit types here; the cast
    // below narrows each value to a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < count; ++n) {
        QByteArray in(Record::WIRE_SIZE, '\0');
        for (int i = 0; i < in.size(); ++i)
            in[i] = static_cast<char>(byte(gen));
        const Record r = Record::fromBytes(bytesOf(in));
        // The comparison is made on bytes, not on fields: random bits in a float may form a NaN,
        // which is not equal even to itself. A mismatch returns from this helper only, so the
        // calling slot goes on to the next record type with the test already marked as failed.
        QCOMPARE(encode(r).toHex(), in.toHex());
    }
}

} // namespace

class TestMatchRecords : public QObject
{
    Q_OBJECT

private slots:
    void everyByteImageRoundTrips();
    void gameStatusFieldOffsets();
    void gameStatusRobotEntries();
    void gameStatusDecodesKnownImage();
    void gameStatusStartsZeroed();
    void robotStatusDecodesReport();
    void robotCommandLayout_data();
    void robotCommandLayout();
    void hpChangeDecodesEvent();
    void weaponFireAndRuneReport();
    void buffNoticeLayout();
    void byteArrayHelpersRefuseShortInput();
    void slotOfRobot_data();
    void slotOfRobot();
    void commandIds();
    void vocabularyCodes_data();
    void vocabularyCodes();
    void gameStateNames_data();
    void gameStateNames();
    void moduleLogTexts_data();
    void moduleLogTexts();
};

void TestMatchRecords::everyByteImageRoundTrips()
{
    // The template argument has to be spelled out, since the only function parameter is the count
    // and the record type cannot be deduced from it.
    checkRandomRoundTrip<game_status_t>(200);
    checkRandomRoundTrip<robot_entry_t>(200);
    checkRandomRoundTrip<robot_status_t>(200);
    checkRandomRoundTrip<module_status_t>(200);
    checkRandomRoundTrip<gps_data_t>(200);
    checkRandomRoundTrip<robot_command_t>(200);
    checkRandomRoundTrip<hp_change_t>(200);
    checkRandomRoundTrip<weapon_fire_t>(200);
    checkRandomRoundTrip<rune_report_t>(50);
    checkRandomRoundTrip<buff_notice_t>(200);
}

void TestMatchRecords::gameStatusFieldOffsets()
{
    // Fields not assigned below keep their initial zeros, and the checks on byte 246 and on the
    // robot entries rely on that.
    game_status_t s;
    s.game_state = GAME_STATE_FIGHTING;
    s.remain_time = 0x01A4;             // 420 s
    s.pause_flags = GAME_PAUSE_FLAGS;
    // Winner and reason share one byte, the winner in the high four bits and the reason in the low
    // four: draw is 3 and the reason is 5, which gives 0x35.
    s.setResult(WINNER_DRAW, WIN_REASON_TIMEOUT_BASE_HP);
    s.winner_team_id = -1;
    s.red_base_hp = 0x2710;             // 10000
    s.blue_base_hp = HP_OFFLINE;
    // The two win counts differ so that swapped red and blue fields would be noticed.
    s.red_round_wins = 2;
    s.blue_round_wins = 1;
    s.game_duration = 0x0258;           // 600
    s.prepare_time = 0x00B4;            // 180
    s.selfcheck_time = 0x000F;          // 15

    const QByteArray b = encode(s);
    // The size is 10 bytes of header, 10 robot entries of 23 bytes and 13 bytes after them: 10 +
    // 230 + 13 = 253.
    QCOMPARE(b.size(), 253);
    QCOMPARE(b.mid(0, 1).toHex(), QByteArray("04"));
    // 0x01A4 is stored low byte first, as a4 01.
    QCOMPARE(b.mid(1, 2).toHex(), QByteArray("a401"));
    QCOMPARE(b.mid(3, 2).toHex(), QByteArray("00c0"));      // bits 14 and 15
    QCOMPARE(b.mid(5, 1).toHex(), QByteArray("35"));        // draw, reason 5
    QCOMPARE(b.mid(6, 4).toHex(), QByteArray("ffffffff"));  // -1
    QCOMPARE(b.mid(240, 2).toHex(), QByteArray("1027"));
    QCOMPARE(b.mid(242, 2).toHex(), QByteArray("ffff"));
    QCOMPARE(b.mid(244, 1).toHex(), QByteArray("02"));
    QCOMPARE(b.mid(245, 1).toHex(), QByteArray("01"));
    // Nothing above assigns the byte at 246, so it has to come out as zero.
    QCOMPARE(b.mid(246, 1).toHex(), QByteArray("00"));
    QCOMPARE(b.mid(247, 2).toHex(), QByteArray("5802"));
    QCOMPARE(b.mid(249, 2).toHex(), QByteArray("b400"));
    QCOMPARE(b.mid(251, 2).toHex(), QByteArray("0f00"));
    // Robot entries are all zero here.
    QCOMPARE(b.mid(10, 230), QByteArray(230, '\0'));

    // The two accessors have to split the shared byte again. The casts are there because QCOMPARE
    // wants both sides to have the same type.
    QCOMPARE(s.winner(), uint8_t(WINNER_DRAW));
    QCOMPARE(s.win_reason(), uint8_t(WIN_REASON_TIMEOUT_BASE_HP));
}

void TestMatchRecords::gameStatusRobotEntries()
{
    // Entry i sits at 10 + 23 * i: type, HP, then the 20-byte position.
    for (int i = 0; i < game_status_t::ROBOT_COUNT; ++i) {
        // A fresh record in each pass keeps the previous entry's bytes from showing up in the
        // check on the rest of the image.
        game_status_t s;
        s.robots[i].robot_type = ROBOT_TYPE_HERO;
        s.robots[i].hp = 0x1388; // 5000
        gps_data_t g;
        g.x = 1.0f;   // 0x3F800000
        g.y = -2.0f;  // 0xC0000000
        g.z = 0.0f;
        g.compass = 90.0f; // 0x42B40000
        g.anchor_mask = 0x3F;
        // The position is filled in as a separate record and assigned whole, so the test never
        // binds a reference to a float inside the packed entry.
        s.robots[i].gps = g;
        const QByteArray b = encode(s);
        // Entry 9 starts at 10 + 207 = 217 and ends just before 240, where the red base HP begins.
        const int at = 10 + 23 * i;
        // The literals join into one string: type 02, HP 0x1388 as 88 13, four floats low byte
        // first, then the mask 3f followed by three zero bytes that fill the position up to 20.
        QCOMPARE(b.mid(at, 23).toHex(),
                 QByteArray("028813" "0000803f" "000000c0" "00000000" "0000b442" "3f000000"));
        // Nothing else is touched.
        QByteArray rest = b;
        // Blanking uses the same length as it removes, so the image stays at 253 bytes and can be
        // compared with an all-zero one.
        rest.replace(at, 23, QByteArray(23, '\0'));
        QCOMPARE(rest, QByteArray(253, '\0'));
        const game_status_t back = game_status_t::fromBytes(bytesOf(b));
        QCOMPARE(copyOf(back.robots[i].hp), uint16_t(5000));
        QCOMPARE(copyOf(back.robots[i].gps.compass), 90.0f);
    }
}

void TestMatchRecords::gameStatusDecodesKnownImage()
{
    // Starting from zeros means that whatever is not set below must decode as zero, as the last
    // check does for the pause flags.
    QByteArray b(253, '\0');
    b[0] = 7;                                      // Confirmed
    // Low byte first: 0x0E10 is 14 * 256 + 16 = 3600.
    b[1] = char(0x10); b[2] = char(0x0E);          // 3600
    b[5] = char(0x11);                             // red, referee
    // 0x3039 is 12345. Bytes 8 and 9 stay zero as the upper half of the 32-bit team id.
    b[6] = char(0x39); b[7] = char(0x30);          // 12345
    b[10 + 23 * 9] = char(0x80);                   // entry 9 type
    // The HP follows the type byte, so for entry 9 it lies at 218 and 219; both bytes 0xFF give
    // HP_OFFLINE.
    b[10 + 23 * 9 + 1] = char(0xFF); b[10 + 23 * 9 + 2] = char(0xFF);
    b[244] = 3;
    const game_status_t s = game_status_t::fromBytes(bytesOf(b));
    QCOMPARE(copyOf(s.game_state), uint8_t(GAME_STATE_CONFIRMED));
    QCOMPARE(copyOf(s.remain_time), uint16_t(3600));
    QCOMPARE(s.winner(), uint8_t(WINNER_RED));
    QCOMPARE(s.win_reason(), uint8_t(WIN_REASON_ARTIFICIAL));
    QCOMPARE(copyOf(s.winner_team_id), int32_t(12345));
    QCOMPARE(copyOf(s.robots[9].robot_type), uint8_t(0x80));
    QCOMPARE(copyOf(s.robots[9].hp), HP_OFFLINE);
    QCOMPARE(copyOf(s.red_round_wins), uint8_t(3));
    QCOMPARE(copyOf(s.pause_flags), uint16_t(0));
}

void TestMatchRecords::gameStatusStartsZeroed()
{
    // A const object without an initializer compiles only when its type sets its own initial
    // values, so the declaration already depends on what is checked next.
    const game_status_t s;
    QCOMPARE(encode(s), QByteArray(253, '\0'));
    QCOMPARE(copyOf(s.winner_team_id), 0);
    // This one is checked field by field and not through an encoded image.
    const round_result_t r;
    QCOMPARE(copyOf(r.winner_team_id), 0);
    QVERIFY(r.win_basis.isEmpty() && r.remarks.isEmpty());
}

void TestMatchRecords::robotStatusDecodesReport()
{
    // A status report as a robot sends it: HP 1500, 24 V, 2.5 A, RSSI 70,
    // uid 0xDEADBEEF, module bits, position (3.5, 7.25) heading 180, anchors
    // 0, 2 and 5, next command expected 17.
    const QByteArray b = hex("dc05"          // hp
                             "0000c041"      // 24.0
                             "00002040"      // 2.5
                             "46"            // 70
                             "efbeadde"      // uid
                             "04030201" "aa000000" "0000"   // module_bits, extra_bits, reserved
                             "00006040" "0000e840" "00000000" "00003443" "25000000"
                             "00000000"      // reserved
                             "11");          // cmd_ack_seq
    // The parts add up to 2 + 4 + 4 + 1 + 4 + 10 + 20 + 4 + 1 = 50, with 10 for the module status
    // and 20 for the position.
    QCOMPARE(b.size(), 50);
    const robot_status_t r = robot_status_t::fromBytes(bytesOf(b));
    QCOMPARE(copyOf(r.hp), uint16_t(1500));
    QCOMPARE(copyOf(r.voltage), 24.0f);
    QCOMPARE(copyOf(r.current), 2.5f);
    QCOMPARE(copyOf(r.rssi), uint8_t(70));
    QCOMPARE(copyOf(r.uid), 0xDEADBEEFu);
    // Four different bytes expose a wrong byte order: 04 03 02 01 on the wire must read as
    // 0x01020304.
    QCOMPARE(copyOf(r.module_status.module_bits), 0x01020304u);
    QCOMPARE(copyOf(r.module_status.extra_bits), 0xAAu);
    QCOMPARE(copyOf(r.gps.x), 3.5f);
    QCOMPARE(copyOf(r.gps.y), 7.25f);
    QCOMPARE(copyOf(r.gps.compass), 180.0f);
    // 0x25 is binary 100101, which has bits 0, 2 and 5 set.
    QCOMPARE(copyOf(r.gps.anchor_mask), uint8_t(0x25));
    QCOMPARE(copyOf(r.cmd_ack_seq), uint8_t(17));
    // Encoding back also covers the reserved bytes, which have no check of their own.
    QCOMPARE(encode(r).toHex(), b.toHex());

    // The position also decodes on its own from payload offset 25.
    gps_data_t g;
    // The third argument is where reading starts. The 20 bytes from 25 end at 45, inside the
    // 50-byte report.
    QVERIFY(recordFromByteArray(b, &g, ROBOT_STATUS_OFF_GPS));
    QCOMPARE(copyOf(g.y), 7.25f);
    QCOMPARE(copyOf(g.anchor_mask), uint8_t(0x25));
}

void TestMatchRecords::robotCommandLayout_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("wire");
    // The wire form is three 16-bit words, code, value and seq. Seq 0 lies below
    // ROBOT_CMD_SEQ_MIN, so the record carries a number without checking its range.
    QTest::newRow("sync") << int(ROBOT_OP_SYNC) << 1 << 0 << hex("0000 0100 0000");
    QTest::newRow("kill") << int(ROBOT_OP_KILL) << 1 << 1 << hex("0200 0100 0100");
    QTest::newRow("reset") << int(ROBOT_OP_RESET) << 1 << 2 << hex("0300 0100 0200");
    QTest::newRow("reboot") << int(ROBOT_OP_REBOOT) << 1 << 3 << hex("0400 0100 0300");
    QTest::newRow("test") << int(ROBOT_OP_TEST) << 0 << 4 << hex("0500 0000 0400");
    QTest::newRow("heal pillar") << int(ROBOT_OP_HEAL_PILLAR) << 10 << 99 << hex("0600 0a00 6300");
    QTest::newRow("notify") << int(ROBOT_OP_NOTIFY) << 5 << 249 << hex("0700 0500 f900");
    // A value above 255 shows that both bytes are used: 300 is 0x012C, sent as 2c 01. The seq 250
    // is the last one of the command range.
    QTest::newRow("heal airport") << int(ROBOT_OP_HEAL_AIRPORT) << 300 << 250 << hex("0900 2c01 fa00");
}

void TestMatchRecords::robotCommandLayout()
{
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(int, seq);
    QFETCH(QByteArray, wire);
    robot_command_t c;
    c.code = uint16_t(code);
    c.value = uint16_t(value);
    c.seq = uint16_t(seq);
    QCOMPARE(encode(c).toHex(), wire.toHex());
    // Decoding starts from the table's bytes and not from the encoded record, so two matching
    // mistakes in encoder and decoder cannot cancel out.
    const robot_command_t back = robot_command_t::fromBytes(bytesOf(wire));
    // The int(...) conversion yields a temporary, so no reference to a packed field is formed and
    // copyOf() is not needed.
    QCOMPARE(int(back.code), code);
    QCOMPARE(int(back.value), value);
    QCOMPARE(int(back.seq), seq);
}

void TestMatchRecords::hpChangeDecodesEvent()
{
    // Module offline (4), event id 5, 120 HP, overflow 0.5, uid 0x11223344.
    const QByteArray b = hex("45 7800 0000003f 44332211");
    // One byte for type and id, two for the HP, four for the overflow and four for the uid make
    // 11.
    QCOMPARE(b.size(), 11);
    const hp_change_t h = hp_change_t::fromBytes(bytesOf(b));
    // The type sits in the high four bits of the first byte and the id in the low four, so 0x45
    // splits into 4 and 5.
    QCOMPARE(h.event_type(), uint8_t(HP_REASON_MODULE_OFFLINE));
    QCOMPARE(h.event_id(), uint8_t(5));
    QCOMPARE(copyOf(h.data), uint16_t(120));
    QCOMPARE(copyOf(h.overflow), 0.5f);
    QCOMPARE(copyOf(h.uid), 0x11223344u);

    hp_change_t w;
    // 0x0F is the largest id that fits its four bits; with reason 14 the byte becomes 0xEF, and
    // neither half may spill into the other.
    w.setEvent(HP_REASON_PILLAR_RECOVER, 0x0F);
    w.data = 120;
    w.overflow = 0.5f;
    w.uid = 0x11223344u;
    QCOMPARE(encode(w).toHex(), QByteArray("ef78000000003f44332211"));
}

void TestMatchRecords::weaponFireAndRuneReport()
{
    // One type byte and two floats low byte first: 30.0 is 0x41F00000 and 10.0 is 0x41200000.
    const QByteArray shot = hex("03 0000f041 00002041"); // strike, 30.0, 10.0
    const weapon_fire_t w = weapon_fire_t::fromBytes(bytesOf(shot));
    QCOMPARE(copyOf(w.bullets_type), uint8_t(SHOOT_MODE_STRIKE));
    QCOMPARE(copyOf(w.speed), 30.0f);
    QCOMPARE(copyOf(w.frequence), 10.0f);
    QCOMPARE(encode(w).toHex(), shot.toHex());

    const QByteArray rune = hex("0401");
    const rune_report_t r = rune_report_t::fromBytes(bytesOf(rune));
    QCOMPARE(copyOf(r.rune_type), uint8_t(RUNE_TYPE_BIG));
    QCOMPARE(copyOf(r.location), uint8_t(1));
}

void TestMatchRecords::buffNoticeLayout()
{
    buff_notice_t n;
    n.kind = BUFF_TYPE_DEFENCE_RUNE;
    n.id = 7;
    n.seconds = DEFENCE_RUNE_SECONDS;
    // The order is kind, id, value, seconds. The value was never set and is sent as 0000; the 20
    // seconds appear as 14 00.
    QCOMPARE(encode(n).toHex(), QByteArray("010700001400"));
    // The second image fills every field, the value included: f4 01 is 0x01F4 = 500 and 3c 00 is
    // 60.
    const buff_notice_t back = buff_notice_t::fromBytes(bytesOf(hex("05 01 f401 3c00")));
    QCOMPARE(copyOf(back.kind), uint8_t(BUFF_TYPE_AIRPORT));
    QCOMPARE(copyOf(back.id), uint8_t(1));
    QCOMPARE(copyOf(back.value), uint16_t(500));
    QCOMPARE(copyOf(back.seconds), uint16_t(60));
}

void TestMatchRecords::byteArrayHelpersRefuseShortInput()
{
    robot_status_t r;
    // A marker value, to show that a refused read leaves the target as it was.
    r.hp = 77;
    // 49 bytes are one short of the 50 that the record needs.
    QVERIFY(!recordFromByteArray(QByteArray(49, '\1'), &r));
    QCOMPARE(copyOf(r.hp), uint16_t(77)); // untouched
    // Length is counted from the offset: 60 - 11 leaves 49, still one short. A negative offset is
    // refused as well.
    QVERIFY(!recordFromByteArray(QByteArray(60, '\1'), &r, 11));
    QVERIFY(!recordFromByteArray(QByteArray(60, '\1'), &r, -1));
    // The record type is named here because it cannot be deduced from nullptr.
    QVERIFY(!recordFromByteArray<robot_status_t>(QByteArray(60, '\1'), nullptr));
    // 60 - 10 leaves exactly 50, the largest offset that still fits.
    QVERIFY(recordFromByteArray(QByteArray(60, '\1'), &r, 10));
    // Both HP bytes are 0x01, so a read that succeeded replaces the 77 with 0x0101.
    QCOMPARE(copyOf(r.hp), uint16_t(0x0101));
    game_status_t g;
    QVERIFY(!recordFromByteArray(QByteArray(252, '\0'), &g));
    QVERIFY(recordFromByteArray(QByteArray(253, '\0'), &g));
}

void TestMatchRecords::slotOfRobot_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("slot");
    // Bases take id + 9, so ids 1 and 2 give slots 10 and 11; the robot rule is id - 1, giving 0
    // to 9.
    QTest::newRow("red base") << 0x80 << 1 << 10;
    QTest::newRow("blue base") << 0x80 << 2 << 11;
    QTest::newRow("any robot by id 3") << 0xFE << 3 << 2;
    QTest::newRow("hero 3") << 2 << 3 << 2;
    QTest::newRow("infantry 1") << 1 << 1 << 0;
    QTest::newRow("engineer 10") << 3 << 10 << 9;
    QTest::newRow("blue robot 1") << 1 << 6 << 5;
    // Only base ids 1 and 2 have slots of their own; 3 falls through to id - 1 = 2.
    QTest::newRow("base id 3 uses the robot rule") << 0x80 << 3 << 2;
    QTest::newRow("everybody") << 0xFF << 0xFF << 255;
    QTest::newRow("robot id 0xFF") << 1 << 0xFF << 255;
    QTest::newRow("base id 0xFF") << 0x80 << 0xFF << 255;
    // Ids outside 1-10 have no slot, so they can never index a twelve-slot table.
    QTest::newRow("robot id 0") << 1 << 0 << 255;
    QTest::newRow("base id 0") << 0x80 << 0 << 255;
    // Taking one off 11 would give 10, which is the red base's slot, so the upper limit has to be
    // checked before the subtraction.
    QTest::newRow("robot id 11") << 1 << 11 << 255;
    QTest::newRow("robot id 12") << 2 << 12 << 255;
    QTest::newRow("robot id 254") << 0xFE << 254 << 255;
    QTest::newRow("field device 0") << 0x30 << 0 << 255;
    // The type is not checked for the robot rule, so a field device with id 1 lands in slot 0, the
    // same as robot 1.
    QTest::newRow("field device 1") << 0x31 << 1 << 0;
}

void TestMatchRecords::slotOfRobot()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(int, slot);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function inside the class.
    QCOMPARE(int(::slotOfRobot(uint8_t(type), uint8_t(id))), slot);
    // The overload taking a property record must agree with the one taking two bytes.
    robot_property_t p;
    p.robot_type = uint8_t(type);
    p.robot_id = uint8_t(id);
    QCOMPARE(int(::slotOfRobot(p)), slot);
}

void TestMatchRecords::commandIds()
{
    // The ids peers put on the wire.
    QCOMPARE(int(ROBOT_CMD_STATUS), 0x0001);
    QCOMPARE(int(ROBOT_CMD_CONTROL), 0x0002);
    QCOMPARE(int(ROBOT_CMD_RUNE), 0x0003);
    QCOMPARE(int(ROBOT_CMD_MODULE_LOG), 0x0005);
    QCOMPARE(int(ROBOT_CMD_FIELD_STATUS), 0x0006);
    QCOMPARE(int(ROBOT_CMD_HP_CHANGE), 0x0013);
    QCOMPARE(int(ROBOT_CMD_SET_HP), 0x0015);
    QCOMPARE(int(ROBOT_CMD_WEAPON_FIRE), 0x1200);
    QCOMPARE(int(ROBOT_CMD_RELAY), 0x1800);
    // Position in the array is the expected id, so the order of the entries matters and a new
    // entry belongs at the index equal to its id.
    const int client[] = {CLIENT_CMD_LOGIN, CLIENT_CMD_MESSAGE, CLIENT_CMD_ROBOT_STATUS,
                          CLIENT_CMD_FRAME_RELAY, CLIENT_CMD_GAME_STATUS, CLIENT_CMD_GAME_EVENT,
                          CLIENT_CMD_FIELD_STATUS, CLIENT_CMD_READY, CLIENT_CMD_WARNING,
                          CLIENT_CMD_TEAM_NAMES, CLIENT_CMD_DISPLAY_FLAGS, CLIENT_CMD_HEARTBEAT};
    // The bound is written by hand and has to grow with the array, or added entries would go
    // unchecked.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(client[i], i);
    QCOMPARE(int(CLIENT_CMD_HP_LOSS_STATS), 14);
    QCOMPARE(int(CLIENT_CMD_BUFF_NOTICE), 15);
    QCOMPARE(CLIENT_ROBOT_STATUS_SIZE, 52);
    QCOMPARE(CLIENT_HP_LOSS_STATS_SIZE, 24);
}

// The codes peers and stored records carry, each with the value it has on the
// wire (match states, results, unit kinds, robot operations, event codes).
void TestMatchRecords::vocabularyCodes_data()
{
    // The code column comes from the constants, while the wire column holds literals. Renumbering
    // a constant therefore fails its row, and the literal should change only together with the
    // peers and the stored records.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("wire");

    QTest::newRow("state Ready") << int(GAME_STATE_READY) << 0;
    QTest::newRow("state Preparing") << int(GAME_STATE_PREPARING) << 1;
    QTest::newRow("state SelfChecking") << int(GAME_STATE_SELFCHECKING) << 2;
    QTest::newRow("state Freezed") << int(GAME_STATE_FREEZED) << 3;
    QTest::newRow("state Fighting") << int(GAME_STATE_FIGHTING) << 4;
    QTest::newRow("state Validating") << int(GAME_STATE_VALIDATING) << 5;
    QTest::newRow("state Replay") << int(GAME_STATE_REPLAY) << 6;
    QTest::newRow("state Confirmed") << int(GAME_STATE_CONFIRMED) << 7;

    // The winner shares a byte with the reason in the status record, so both groups of codes have
    // to stay within four bits, 0 to 15.
    QTest::newRow("winner none") << int(WINNER_NONE) << 0;
    QTest::newRow("winner red") << int(WINNER_RED) << 1;
    QTest::newRow("winner blue") << int(WINNER_BLUE) << 2;
    QTest::newRow("winner draw") << int(WINNER_DRAW) << 3;

    QTest::newRow("reason referee") << int(WIN_REASON_ARTIFICIAL) << 1;
    QTest::newRow("reason base destroyed") << int(WIN_REASON_BASE_DESTROYED) << 2;
    QTest::newRow("reason time up, all HP") << int(WIN_REASON_TIMEOUT_ALL_HP) << 3;
    QTest::newRow("reason all killed") << int(WIN_REASON_ALL_KILLED) << 4;
    QTest::newRow("reason time up, base HP") << int(WIN_REASON_TIMEOUT_BASE_HP) << 5;
    QTest::newRow("reason time up, survivors") << int(WIN_REASON_TIMEOUT_SURVIVORS) << 6;
    QTest::newRow("reason base offline") << int(WIN_REASON_BASE_OFFLINE) << 7;
    QTest::newRow("reason pillars") << int(WIN_REASON_PILLAR) << 8;

    QTest::newRow("condition base destroyed") << int(WIN_CONDITION_BASE_DESTROYED) << 0;
    QTest::newRow("condition all killed") << int(WIN_CONDITION_ALL_KILLED) << 1;
    QTest::newRow("condition base and robot HP") << int(WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP) << 2;
    QTest::newRow("condition robot HP") << int(WIN_CONDITION_TIMEOUT_ROBOT_HP) << 3;
    QTest::newRow("condition base HP") << int(WIN_CONDITION_TIMEOUT_BASE_HP) << 4;

    QTest::newRow("unit in the fight") << int(ROBOT_STATE_FIGHTING) << 1;
    QTest::newRow("unit killed") << int(ROBOT_STATE_KILLED) << 2;
    QTest::newRow("unit absent") << int(ROBOT_STATE_ABSENT) << 3;
    QTest::newRow("unit lost") << int(ROBOT_STATE_LOST) << 4;

    QTest::newRow("type infantry") << int(ROBOT_TYPE_INFANTRY) << 1;
    QTest::newRow("type hero") << int(ROBOT_TYPE_HERO) << 2;
    QTest::newRow("type engineer") << int(ROBOT_TYPE_ENGINEER) << 3;
    QTest::newRow("type base") << int(ROBOT_TYPE_BASE) << 0x80;
    QTest::newRow("type any robot") << int(ROBOT_TYPE_ANY) << 0xFE;
    QTest::newRow("type everybody") << int(ROBOT_TYPE_ALL) << 0xFF;

    // The operation codes are not contiguous: 1 and 8 have no row, so a code cannot be worked out
    // from its place in the list.
    QTest::newRow("op sync") << int(ROBOT_OP_SYNC) << 0;
    QTest::newRow("op kill") << int(ROBOT_OP_KILL) << 2;
    QTest::newRow("op reset") << int(ROBOT_OP_RESET) << 3;
    QTest::newRow("op reboot") << int(ROBOT_OP_REBOOT) << 4;
    QTest::newRow("op test") << int(ROBOT_OP_TEST) << 5;
    QTest::newRow("op heal pillar") << int(ROBOT_OP_HEAL_PILLAR) << 6;
    QTest::newRow("op notify") << int(ROBOT_OP_NOTIFY) << 7;
    QTest::newRow("op heal airport") << int(ROBOT_OP_HEAL_AIRPORT) << 9;

    // An HP event packs its reason into four bits, which leaves 15 as the highest possible code;
    // the last one here is 14.
    QTest::newRow("HP attacked") << int(HP_REASON_ATTACKED) << 0;
    QTest::newRow("HP over speed") << int(HP_REASON_OVER_SPEED) << 1;
    QTest::newRow("HP over clock") << int(HP_REASON_OVER_CLOCK) << 2;
    QTest::newRow("HP power overflow") << int(HP_REASON_POWER_OVERFLOW) << 3;
    QTest::newRow("HP module offline") << int(HP_REASON_MODULE_OFFLINE) << 4;
    QTest::newRow("HP occupy dec area") << int(HP_REASON_OCCUPY_DEC_BLOOD_AREA) << 5;
    QTest::newRow("HP punish") << int(HP_REASON_PUNISH) << 6;
    QTest::newRow("HP uav illegal") << int(HP_REASON_UAV_ILLEGAL) << 7;
    QTest::newRow("HP occupy add area") << int(HP_REASON_OCCUPY_ADD_BLOOD_AREA) << 8;
    QTest::newRow("HP server test") << int(HP_REASON_SERVER_TEST) << 9;
    QTest::newRow("HP airport") << int(HP_REASON_AIRPORT_ADD_BLOOD) << 10;
    QTest::newRow("HP recover") << int(HP_REASON_RECOVER) << 11;
    QTest::newRow("HP server reset") << int(HP_REASON_SERVER_RESET) << 12;
    QTest::newRow("HP server kill") << int(HP_REASON_SERVER_KILL) << 13;
    QTest::newRow("HP pillar recover") << int(HP_REASON_PILLAR_RECOVER) << 14;

    QTest::newRow("shot normal") << int(SHOOT_MODE_NORMAL) << 1;
    QTest::newRow("shot golf") << int(SHOOT_MODE_GOLF) << 2;
    QTest::newRow("shot strike") << int(SHOOT_MODE_STRIKE) << 3;

    QTest::newRow("rune report defence") << int(RUNE_TYPE_DEFENCE) << 1;
    QTest::newRow("rune report big rune") << int(RUNE_TYPE_BIG) << 4;

    QTest::newRow("event countdown") << int(GAME_EVENT_COUNTDOWN) << 0;
    QTest::newRow("event stop all") << int(GAME_EVENT_STOP_ALL) << 1;
    QTest::newRow("event reset") << int(GAME_EVENT_RESET) << 2;
    QTest::newRow("event kill") << int(GAME_EVENT_KILL) << 3;
    QTest::newRow("event prepare") << int(GAME_EVENT_PREPARE) << 4;

    QTest::newRow("buff defence rune") << int(BUFF_TYPE_DEFENCE_RUNE) << 1;
    QTest::newRow("buff bullets") << int(BUFF_TYPE_BULLETS) << 3;
    QTest::newRow("buff big rune") << int(BUFF_TYPE_BIG_RUNE) << 4;
    QTest::newRow("buff airport") << int(BUFF_TYPE_AIRPORT) << 5;
    QTest::newRow("buff pillar defence") << int(BUFF_TYPE_PILLAR_DEFENCE) << 9;
    QTest::newRow("defence rune seconds") << int(DEFENCE_RUNE_SECONDS) << 20;

    // The conversion to int also shows that the constant is unsigned: a signed 16-bit value with
    // the same bits would come out as -1.
    QTest::newRow("offline HP") << int(HP_OFFLINE) << 0xFFFF;
    // 0xC000 is 0x8000 + 0x4000, the two top bits of the 16-bit field.
    QTest::newRow("paused countdown") << int(GAME_PAUSE_FLAGS) << 0xC000;
    QTest::newRow("start countdown seconds") << GAME_START_COUNTDOWN_SECONDS << 5;
    QTest::newRow("first command seq") << int(ROBOT_CMD_SEQ_MIN) << 1;
    QTest::newRow("last command seq") << int(ROBOT_CMD_SEQ_MAX) << 250;
    QTest::newRow("server client id") << int(CLIENT_ID_SERVER) << 0x80;
    QTest::newRow("all clients id") << int(CLIENT_ID_ALL) << 0xFF;
    QTest::newRow("ready byte") << int(CLIENT_READY_VALUE) << 8;
}

void TestMatchRecords::vocabularyCodes()
{
    QFETCH(int, code);
    QFETCH(int, wire);
    QCOMPARE(code, wire);
}

void TestMatchRecords::gameStateNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Ready";
    QTest::newRow("1") << 1 << "Preparing";
    QTest::newRow("2") << 2 << "SelfChecking";
    QTest::newRow("3") << 3 << "Freezed";
    QTest::newRow("4") << 4 << "Fighting";
    QTest::newRow("5") << 5 << "Validating";
    QTest::newRow("6") << 6 << "Replay";
    QTest::newRow("7") << 7 << "Confirmed";
    // 8 is the first value after the last state and 255 the largest that fits the byte; both give
    // the placeholder.
    QTest::newRow("8") << 8 << "--";
    QTest::newRow("255") << 255 << "--";
}

void TestMatchRecords::gameStateNames()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QCOMPARE(gameStateName(uint8_t(state)), name);
}

void TestMatchRecords::moduleLogTexts_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty payload") << QByteArray() << QByteArray();
    QTest::newRow("only the unread byte") << QByteArray("\x07", 1) << QByteArray();
    // The first byte is skipped even when it is a printable character.
    QTest::newRow("byte 0 is not read") << QByteArray("Xhello") << QByteArray("hello");
    // The length is given because the constructor without one would stop at the NUL and lose the
    // bytes after it.
    QTest::newRow("ends at the first NUL") << QByteArray("\x01ok\0junk", 8) << QByteArray("ok");
    QTest::newRow("NUL right away") << QByteArray("\x01\0abc", 5) << QByteArray();
    // The literal is split so that the hex escape ends after 01; otherwise the a of armour would
    // be read as another hex digit.
    QTest::newRow("no NUL ends at the end of the data") << QByteArray("\x01" "armour 3 lost") << QByteArray("armour 3 lost");
    // Each control byte becomes one question mark, so \r\n gives two and the text keeps its
    // length. Of the escape sequence only the 0x1b byte is replaced, and 0x7f counts as a control
    // character too.
    QTest::newRow("control characters replaced") << QByteArray("\x01" "a\r\nb\tc\x1b[31m\x7f", 13)
                                                  << QByteArray("a??b?c?[31m?");
    // Where char is signed these bytes are negative, so a reader that compared them with 0x20
    // without converting to unsigned would replace them.
    QTest::newRow("8-bit text kept") << QByteArray("\x01\xba\xec\xb7\xbd") << QByteArray("\xba\xec\xb7\xbd");
    QTest::newRow("percent signs are plain text") << QByteArray("\x01%s%n") << QByteArray("%s%n");
}

void TestMatchRecords::moduleLogTexts()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);
    QCOMPARE(moduleLogText(payload), text);
    // Only the given length is read, even when more bytes follow in memory.
    QByteArray longer = payload + QByteArray("tail", 4);
    // The length passed is the payload's, not that of the longer array. For "Xhello" a reader that
    // ran on would return "hellotail", and for the empty payload it would return "ail".
    QCOMPARE(moduleLogText(reinterpret_cast<const uint8_t *>(longer.constData()), payload.size()), text);
}

// This variant creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMatchRecords)
#include "test_match_records.moc"
