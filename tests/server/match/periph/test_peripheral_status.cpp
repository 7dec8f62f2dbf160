// Wire layout of the field-device status record: sizes, where each field lies
// in the 172 bytes, the packed nibbles and flag bits, and that any byte image
// survives a decode/encode round trip.
#include "PeripheralStatus.h"

#include <QtTest>

#include <cstddef>
#include <random>

namespace {

// Points straight into the array's own storage without copying, so the pointer holds only while
// that QByteArray is alive and unmodified.
const uint8_t *bytesOf(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

// Works for each record type that offers `WIRE_SIZE` and `toBytes`. The buffer gets its full
// length first because `toBytes` writes through a bare pointer and cannot grow it.
template <typename Record>
QByteArray encode(const Record &r)
{
    QByteArray out(Record::WIRE_SIZE, '\0');
    r.toBytes(reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// Starts from random bytes rather than random field values, so a bit that decoding or encoding
// drops shows up even if no field test names it. A failing QCOMPARE returns from this helper only;
// `roundTrips` then goes on to the next record type.
template <typename Record>
void checkRandomRoundTrip()
{
    // The fixed seed repeats the same images on every run, so a failure can be reproduced.
    std::mt19937 gen(4242);
    // Drawn as int because the standard does not allow character types in this distribution; the
    // values are narrowed when stored.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 200; ++n) {
        QByteArray in(Record::WIRE_SIZE, '\0');
        for (int i = 0; i < in.size(); ++i)
            in[i] = static_cast<char>(byte(gen));
        // Compared as hex so that a mismatch prints readable bytes.
        QCOMPARE(encode(Record::fromBytes(bytesOf(in))).toHex(), in.toHex());
    }
}

} // namespace

// Qt Test runs the private slots as tests and pairs `sizes_data` with `sizes`, and `offsets_data`
// with `offsets`, by name. Renaming one of a pair means renaming the other.
class TestPeripheralStatus : public QObject
{
    Q_OBJECT
private slots:
    void sizes_data();
    void sizes();
    void offsets_data();
    void offsets();
    void roundTrips();
    void fieldsLandAtTheirBytes();
    void subRecordBytes();
    void nibbleHelpers();
    void lightFlags();
    void zeroRecordIsAllZero();
    void shortByteArrayGivesZeroRecord();
};

void TestPeripheralStatus::sizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    // The in-memory size must equal the wire size, which leaves no room for alignment padding.
    QTest::newRow("peripheral_status_t") << int(sizeof(peripheral_status_t)) << 172;
    QTest::newRow("rune_status_t") << int(sizeof(rune_status_t)) << 10;
    QTest::newRow("airport_status_t") << int(sizeof(airport_status_t)) << 8;
    QTest::newRow("island_report_t") << int(sizeof(island_report_t)) << 18;
    QTest::newRow("magazine_status_t") << int(sizeof(magazine_status_t)) << 13;
    QTest::newRow("buff_status_t") << int(sizeof(buff_status_t)) << 6;
}

void TestPeripheralStatus::sizes()
{
    QFETCH(int, size);
    QFETCH(int, expected);
    QCOMPARE(size, expected);
}

void TestPeripheralStatus::offsets_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expected");
// Names each row after type and field, such as "buff_status_t.defense". The cast from size_t is
// needed because the column is declared as int.
#define ROW(T, f, o) QTest::newRow(#T "." #f) << int(offsetof(T, f)) << (o)
    ROW(peripheral_status_t, remain_time, 0);
    ROW(peripheral_status_t, game_state, 2);
    ROW(peripheral_status_t, big_rune, 3);
    // Offsets accumulate from the sizes above: two 10-byte runes from 3 end at 23, two 8-byte
    // airports at 39, and further on twelve 6-byte buffs from 95 end at 167. Resizing a sub-record
    // moves each field after it.
    ROW(peripheral_status_t, airport, 23);
    ROW(peripheral_status_t, pillar_status, 39);
    ROW(peripheral_status_t, shortcut_status, 45);
    ROW(peripheral_status_t, reserved, 47);
    ROW(peripheral_status_t, island_report, 51);
    ROW(peripheral_status_t, magazine, 69);
    ROW(peripheral_status_t, buff, 95);
    ROW(peripheral_status_t, send_time, 167);
    ROW(peripheral_status_t, light_flags, 171);
    ROW(rune_status_t, status_owner, 0);
    ROW(rune_status_t, refresh_interval, 1);
    ROW(rune_status_t, test, 2);
    ROW(rune_status_t, device_report, 4);
    ROW(rune_status_t, data, 8);
    ROW(airport_status_t, status_flags, 0);
    ROW(airport_status_t, airport_param, 1);
    ROW(airport_status_t, occupancy, 4);
    ROW(airport_status_t, weight, 5);
    ROW(airport_status_t, load, 6);
    ROW(island_report_t, pillar_card, 0);
    ROW(island_report_t, pillar_led, 6);
    ROW(island_report_t, lift, 12);
    ROW(magazine_status_t, enable, 0);
    ROW(magazine_status_t, pushed_total, 1);
    ROW(magazine_status_t, device_count, 3);
    ROW(magazine_status_t, device_count_copy, 5);
    ROW(magazine_status_t, heartbeat, 7);
    ROW(magazine_status_t, total_bullets, 9);
    ROW(magazine_status_t, real_total_bullets, 11);
    ROW(buff_status_t, defence_flag, 0);
    ROW(buff_status_t, defense, 2);
    ROW(buff_status_t, rune_ticks, 4);
#undef ROW
}

void TestPeripheralStatus::offsets()
{
    QFETCH(int, offset);
    QFETCH(int, expected);
    QCOMPARE(offset, expected);
}

void TestPeripheralStatus::roundTrips()
{
    checkRandomRoundTrip<peripheral_status_t>();
    checkRandomRoundTrip<rune_status_t>();
    checkRandomRoundTrip<airport_status_t>();
    checkRandomRoundTrip<island_report_t>();
    checkRandomRoundTrip<magazine_status_t>();
    checkRandomRoundTrip<buff_status_t>();
}

// Each field written alone shows up little-endian at its offset in the wire image.
void TestPeripheralStatus::fieldsLandAtTheirBytes()
{
    peripheral_status_t s;
    // The two bytes differ, so a swapped order would show: 0x0102 must appear as 02 then 01.
    s.remain_time = 0x0102;
    s.game_state = 4;
    s.big_rune[1].device_report = 0x05AABBCC;
    s.big_rune[1].data = 0x0265;
    s.airport[0].airport_param = 500;
    s.airport[1].load = 0x1234;
    s.pillar_status[5] = 5;
    s.shortcut_status[1] = 4;
    s.island_report.pillar_card[3] = 255;
    s.magazine[1].total_bullets = 0xBEEF;
    s.buff[11].defense = 0x0A0B;
    s.send_time = 0x11223344;
    s.light_flags = 0x53;
    const QByteArray w = s.toByteArray();
    QCOMPARE(w.size(), 172);
    const auto at = [&w](int i) { return static_cast<uint8_t>(w.at(i)); };
    QCOMPARE(at(0), uint8_t(0x02));
    QCOMPARE(at(1), uint8_t(0x01));
    QCOMPARE(at(2), uint8_t(4));
    // big_rune[1] starts at 13: device_report at 17-20, data at 21-22
    QCOMPARE(w.mid(17, 4).toHex(), QByteArray("ccbbaa05"));
    QCOMPARE(w.mid(21, 2).toHex(), QByteArray("6502"));
    // airport[0] at 23: airport_param at 24-25; airport[1] at 31: load at 37-38
    QCOMPARE(w.mid(24, 2).toHex(), QByteArray("f401"));
    QCOMPARE(w.mid(37, 2).toHex(), QByteArray("3412"));
    // Single-byte array elements: `pillar_status[5]` is at 39 + 5, `shortcut_status[1]` at 45 + 1
    // and `island_report.pillar_card[3]` at 51 + 3.
    QCOMPARE(at(44), uint8_t(5));
    QCOMPARE(at(46), uint8_t(4));
    QCOMPARE(at(54), uint8_t(255));
    // magazine[1] at 82: total_bullets at 91-92
    QCOMPARE(w.mid(91, 2).toHex(), QByteArray("efbe"));
    // buff[11] at 161: defense at 163-164
    QCOMPARE(w.mid(163, 2).toHex(), QByteArray("0b0a"));
    QCOMPARE(w.mid(167, 4).toHex(), QByteArray("44332211"));
    QCOMPARE(at(171), uint8_t(0x53));

    const peripheral_status_t back = peripheral_status_t::fromBytes(w);
    QCOMPARE(back.toByteArray().toHex(), w.toHex());
    // The cast hands QCOMPARE a temporary of the expected type instead of a reference to a field
    // at the odd offset 17.
    QCOMPARE(uint32_t(back.big_rune[1].device_report), 0x05AABBCCu);
    QCOMPARE(int(back.magazine[1].total_bullets), 0xBEEF);
}

void TestPeripheralStatus::subRecordBytes()
{
    rune_status_t r;
    // Packs the owner in the high nibble and the status in the low one: owner 7 with status 2
    // gives 0x72, the first expected byte.
    r.status_owner = runeStatusOwner(RUNE_STATUS_BEING_HIT, 7);
    r.refresh_interval = 15;
    r.test = 1;
    r.device_report = 0x05000000;
    r.data = 605;
    QCOMPARE(encode(r).toHex(), QByteArray("720f0100000000055d02"));

    airport_status_t a;
    // Status and flag share one byte, 0x20 here. Byte 3 is assigned by no line below, yet the
    // expected image has it as 00, so it relies on the record starting zeroed.
    a.status_flags = AIRPORT_STATUS_OFF | AIRPORT_FLAG_LOCKED;
    a.airport_param = AIRPORT_PARAM_DEFAULT;
    a.occupancy = 1;
    a.weight = 210;
    a.load = 3;
    QCOMPARE(encode(a).toHex(), QByteArray("20f4010001d20300"));

    magazine_status_t m;
    m.enable = 1;
    m.pushed_total = 300;
    m.device_count = 2;
    m.device_count_copy = 2;
    m.heartbeat = 9;
    m.total_bullets = 300;
    m.real_total_bullets = 2;
    QCOMPARE(encode(m).toHex(), QByteArray("012c010200020009002c010200"));

    buff_status_t b;
    b.defence_flag = 1;
    b.defense = 60;
    b.rune_ticks = 200;
    QCOMPARE(encode(b).toHex(), QByteArray("01003c00c800"));
}

void TestPeripheralStatus::nibbleHelpers()
{
    // An owner id above 15 keeps its low four bits: 18 -> 2.
    const uint8_t b = runeStatusOwner(RUNE_STATUS_BEING_HIT, 18);
    // 18 is 0x12, so the packed byte is 0x22: the owner's excess bit must not spill into the
    // status.
    QCOMPARE(runeStatusOf(b), uint8_t(2));
    QCOMPARE(runeOwnerOf(b), uint8_t(2));
    // The round is the low nibble of the top byte. The next two inputs fill the neighbouring bits
    // with ones to show that neither the nibble above nor the 24 bits below affect it.
    QCOMPARE(runeRoundOf(0x05000000u), uint8_t(5));
    QCOMPARE(runeRoundOf(0xF5FFFFFFu), uint8_t(5));
    QCOMPARE(runeRoundOf(0x04FFFFFFu), uint8_t(4));

    uint8_t f = AIRPORT_FLAG_LOCKED | AIRPORT_FLAG_FORCED | AIRPORT_STATUS_ACHIEVED;
    // Must replace the low nibble rather than OR into it, and leave the flags in the high nibble
    // alone.
    f = airportWithStatus(f, AIRPORT_STATUS_COOLING);
    QCOMPARE(airportStatusOf(f), uint8_t(AIRPORT_STATUS_COOLING));
    QCOMPARE(int(f & 0xF0), int(AIRPORT_FLAG_LOCKED | AIRPORT_FLAG_FORCED));
}

void TestPeripheralStatus::lightFlags()
{
    uint8_t f = 0;
    f = withArrowLight(f, ARROW_LIGHT_BOTH);
    f = withRedInvincible(f, 1);
    f = withBlueInvincible(f, 1);
    // 0x53 is arrow value 3 in the low nibble, plus 0x10 for red and 0x40 for blue.
    QCOMPARE(int(f), 0x53);
    QCOMPARE(arrowLightOf(f), uint8_t(3));
    QCOMPARE(redInvincibleOf(f), uint8_t(1));
    QCOMPARE(blueInvincibleOf(f), uint8_t(1));
    f = withRedInvincible(f, 0);
    QCOMPARE(int(f), 0x43);
    // The argument's 0x10 bit would land on the red flag just cleared. It must be masked off,
    // leaving 0x0F beside blue's 0x40.
    f = withArrowLight(f, 0x1F);
    QCOMPARE(int(f), 0x4F);
}

void TestPeripheralStatus::zeroRecordIsAllZero()
{
    // Declared without braces on purpose to the test: the zeros must come from the type's own
    // default initialisation.
    const peripheral_status_t s;
    QCOMPARE(s.toByteArray(), QByteArray(172, '\0'));
}

void TestPeripheralStatus::shortByteArrayGivesZeroRecord()
{
    // One byte short of 172, and filled with 0x7F so that even a partial decode would leave
    // non-zero bytes. Short input must be rejected whole.
    const peripheral_status_t s = peripheral_status_t::fromBytes(QByteArray(171, '\x7F'));
    QCOMPARE(s.toByteArray(), QByteArray(172, '\0'));
}

QTEST_GUILESS_MAIN(TestPeripheralStatus)
#include "test_peripheral_status.moc"
