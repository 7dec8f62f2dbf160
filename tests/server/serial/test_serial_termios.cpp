// The line settings of the serial classes as termios flags: every value the
// setters take reads back through the getters, values a line cannot take are
// refused without a change, and the events poll() reports map to the event
// bits of the port's mask.
#include "CSerial.h"
#include "SerialTermios.h"

#include <QtTest>

#include <cstring>

#include <poll.h>

namespace {
void addFormatColumns()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stops");
}
} // namespace

class TestSerialTermios : public QObject {
    Q_OBJECT
private slots:
    void formatReadsBack_data();
    void formatReadsBack();
    void refusedFormats_data();
    void refusedFormats();
    void handshakeReadsBack_data();
    void handshakeReadsBack();
    void rawModeTakesBytesAsTheyAre();
    void pollEventsToEventBits_data();
    void pollEventsToEventBits();
};

void TestSerialTermios::formatReadsBack_data()
{
    addFormatColumns();
    // The row names give the codes: parity 0 is none, 1 odd, 2 even, 3 mark and 4 space; stop code
    // 0 is one bit, 1 is one and a half and 2 is two. So 7E1 at 9600 baud streams 9600, 7, 2, 0.
    QTest::newRow("921600 8N1 (the opening setup)") << 921600 << 8 << 0 << 0;
    QTest::newRow("9600 7E1") << 9600 << 7 << 2 << 0;
    QTest::newRow("115200 8O2") << 115200 << 8 << 1 << 2;
    QTest::newRow("57600 6 mark 2") << 57600 << 6 << 3 << 2;
    QTest::newRow("230400 8 space 1") << 230400 << 8 << 4 << 0;
    QTest::newRow("1200 5N1.5") << 1200 << 5 << 0 << 1;
    QTest::newRow("4000000 8N1") << 4000000 << 8 << 0 << 0;
}

void TestSerialTermios::formatReadsBack()
{
    QFETCH(int, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stops);
    // For the 9600 7E1 row t first holds 300 baud 8O1, so a size or parity flag left over from
    // that shows up in the getters below.
    termios t{};
    // Start from the opposite of everything, so each field is really set.
    serialtermios::applyFormat(&t, 300, bits == 8 ? 5 : 8, parity == 1 ? 2 : 1, 0);
    QCOMPARE(serialtermios::applyFormat(&t, baud, bits, parity, stops), 0);
    QCOMPARE(serialtermios::baudRate(t), baud);
    QCOMPARE(serialtermios::dataBits(t), bits);
    QCOMPARE(serialtermios::parity(t), parity);
    QCOMPARE(serialtermios::stopBits(t), stops);
    // Parity is checked on input exactly when there is parity.
    QCOMPARE(bool(t.c_iflag & INPCK), parity != 0);
}

void TestSerialTermios::refusedFormats_data()
{
    addFormatColumns();
    // Up to the stop-bit code 3 row a single value is out of range. The last two rows use values
    // that are accepted elsewhere and are refused only for their combination.
    QTest::newRow("unknown baud rate") << 12345 << 8 << 0 << 0;
    QTest::newRow("negative baud rate") << -9600 << 8 << 0 << 0;
    QTest::newRow("4 data bits") << 9600 << 4 << 0 << 0;
    QTest::newRow("9 data bits") << 9600 << 9 << 0 << 0;
    QTest::newRow("parity code 5") << 9600 << 8 << 5 << 0;
    QTest::newRow("stop-bit code 3") << 9600 << 8 << 0 << 3;
    QTest::newRow("1.5 stop bits with 8 data bits") << 9600 << 8 << 0 << 1;
    QTest::newRow("2 stop bits with 5 data bits") << 9600 << 5 << 0 << 2;
}

void TestSerialTermios::refusedFormats()
{
    QFETCH(int, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stops);
    termios t{};
    QCOMPARE(serialtermios::applyFormat(&t, 921600, 8, 0, 0), 0);
    // t holds an accepted format before the bad call, and the whole struct is compared afterwards.
    // A refusal that came after, say, the size flags had been cleared would fail here.
    const termios before = t;
    QCOMPARE(serialtermios::applyFormat(&t, baud, bits, parity, stops), EINVAL);
    QVERIFY(std::memcmp(&t, &before, sizeof t) == 0);
}

void TestSerialTermios::handshakeReadsBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("raise");
    QTest::newRow("off") << int(SERIAL_HANDSHAKE_OFF) << false;
    QTest::newRow("hardware") << int(SERIAL_HANDSHAKE_HARDWARE) << true;
    QTest::newRow("software") << int(SERIAL_HANDSHAKE_SOFTWARE) << false;
}

void TestSerialTermios::handshakeReadsBack()
{
    QFETCH(int, mode);
    QFETCH(bool, raise);
    // From each other mode to this one.
    for (int from = 0; from < 3; ++from) {
        termios t{};
        // Starts as the opposite of the wanted answer, though the first call already writes it.
        // Going from hardware to software, the second call has to turn true back into false.
        bool lines = !raise;
        QVERIFY(serialtermios::applyHandshake(&t, from, &lines));
        QVERIFY(serialtermios::applyHandshake(&t, mode, &lines));
        QCOMPARE(serialtermios::handshake(t), mode);
        QCOMPARE(lines, raise);
    }
    termios t{};
    QVERIFY(serialtermios::applyHandshake(&t, mode, &raise));
    const termios before = t;
    QVERIFY(!serialtermios::applyHandshake(&t, 3, &raise));
    QVERIFY(std::memcmp(&t, &before, sizeof t) == 0);
}

void TestSerialTermios::rawModeTakesBytesAsTheyAre()
{
    termios t{};
    // These flags would alter or hold back bytes: with ICRNL a received 0x0D arrives as 0x0A, with
    // ISTRIP 0x8A becomes 0x0A, and ICANON waits for a whole line.
    t.c_iflag = ICRNL | IXON | ISTRIP;
    t.c_oflag = OPOST;
    t.c_lflag = ECHO | ICANON | ISIG;
    serialtermios::makeRaw(&t);
    QCOMPARE(t.c_iflag & (ICRNL | IXON | ISTRIP), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(t.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(0));
    // t started with no control flags, so makeRaw itself must set these: CREAD turns the receiver
    // on and CLOCAL ignores the modem status lines.
    QVERIFY(t.c_cflag & CREAD);
    QVERIFY(t.c_cflag & CLOCAL);
}

void TestSerialTermios::pollEventsToEventBits_data()
{
    QTest::addColumn<int>("revents");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("bits");
    const uint all = SERIAL_DEFAULT_MASK;
    // QTest checks the type of each streamed value against its column, hence the casts and the 0u.
    QTest::newRow("bytes waiting") << int(POLLIN) << all << uint(SERIAL_EVENT_RXCHAR);
    QTest::newRow("bytes and a line error") << int(POLLIN | POLLERR) << all
                                            << uint(SERIAL_EVENT_RXCHAR | SERIAL_EVENT_ERR);
    QTest::newRow("break and bytes") << int(POLLPRI | POLLIN) << all << uint(SERIAL_EVENT_RXCHAR | SERIAL_EVENT_BREAK);
    // POLLIN is reported but its bit is missing from the mask, so only the error bit may come
    // back.
    QTest::newRow("receiving outside the mask") << int(POLLIN | POLLERR) << uint(SERIAL_EVENT_ERR)
                                                << uint(SERIAL_EVENT_ERR);
    QTest::newRow("nothing") << 0 << all << 0u;
    QTest::newRow("writable only") << int(POLLOUT) << all << 0u;
}

void TestSerialTermios::pollEventsToEventBits()
{
    QFETCH(int, revents);
    QFETCH(uint, mask);
    QFETCH(uint, bits);
    QCOMPARE(serialEventsFromPoll(static_cast<short>(revents), mask), bits);
}

// No GUI is started, so the test runs without a display. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSerialTermios)
#include "test_serial_termios.moc"
