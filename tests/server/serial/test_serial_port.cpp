// The serial port classes on pseudo-terminals: opening (its configuration,
// exclusiveness, failures), the outcome codes of every call on a closed port,
// per-call time-outs, writes that go on after partial writes, event waits,
// and the listener thread: its events arrive in a thread of its own, and
// stopping or closing wakes and joins it.
#include "CSerialEx.h"
#include "SerialEvent.h"
#include "SerialTestUtil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A listener that reads every byte it is told of and keeps them with the
// events and the thread they came in.
class Recorder : public CSerialEx {
public:
    // Closes here and not just in the base class: close() joins the listener thread, so no
    // callback can still be running when the lock, the gate and the recorded data below are
    // destroyed.
    ~Recorder() override { close(); }

    // Runs in the listener thread while the test thread looks on. It passes the gate, reads with
    // the lock released, then takes the lock again to record, so the getters do not have to wait
    // for a read in progress.
    void onSerialEvent(uint32_t events, uint32_t errors) override
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            // Set under the lock before waiting, so waitingAtGate() can first see it true once the
            // wait has given the lock up. With the gate open it stays false and the wait returns
            // at once.
            atGate = !gateOpen;
            gate.wait(guard, [this] { return gateOpen; });
            atGate = false;
        }
        char buf[4096];
        // Stays 0 for an event without received bytes, so the append below adds nothing and the
        // unfilled buffer is not used.
        uint32_t got = 0;
        if (events & SERIAL_EVENT_RXCHAR)
            read(buf, sizeof buf, &got, nullptr, 1000);
        std::lock_guard<std::mutex> guard(lock);
        eventLog.push_back(events);
        lineErrors |= errors;
        bytes.append(buf, static_cast<int>(got));
        // A set, so events from one thread count once; more than one entry means that the callback
        // ran in different threads.
        threads.insert(std::this_thread::get_id());
    }

    // Hands out a copy made under the lock, so a test can compare it while the listener goes on
    // appending.
    QByteArray received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return bytes;
    }
    std::vector<uint32_t> events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return eventLog;
    }
    std::set<std::thread::id> eventThreads()
    {
        std::lock_guard<std::mutex> guard(lock);
        return threads;
    }
    // Holds the next event in onSerialEvent until released.
    void hold()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Needs no notify: a thread at the gate waits for this flag to become true, and closing
        // the gate wakes nobody.
        gateOpen = false;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            gateOpen = true;
        }
        // Notified after the inner scope has given up the lock, so the woken listener does not run
        // straight into a mutex still held here.
        gate.notify_all();
    }
    bool waitingAtGate()
    {
        std::lock_guard<std::mutex> guard(lock);
        return atGate;
    }

    // Guards the two gate flags and all the recorded data, since the listener thread writes what
    // the test thread reads.
    std::mutex lock;
    std::condition_variable gate;
    // Open from the start, so events pass straight through unless a test calls hold().
    bool gateOpen = true;
    bool atGate = false;
    std::vector<uint32_t> eventLog;
    uint32_t lineErrors = 0;
    QByteArray bytes;
    std::set<std::thread::id> threads;
};

// A listener that records nothing; for opening and closing.
class Quiet : public CSerialEx {
public:
    // Joins a running listener while the object is still a Quiet; in the base destructor the
    // override below would no longer be the one called.
    ~Quiet() override { close(); }
    void onSerialEvent(uint32_t, uint32_t) override {}
};

// One call on a closed port and what it must give: 6 for every operation,
// -1 or 0 for the getters; the last error is 6 after each.
struct ClosedCall {
    const char *name;
    // Returns long so that outcome codes and the widened getter values fit one table.
    std::function<long(CSerial &)> call;
    long expected;
};

// Entries with output counts preset them to values such as 7 or 9 and return -9 if the call has
// not reset them to 0. As -9 is no expected value, a count left untouched fails the row. The
// unknown handshaking mode shows the order of checks: mode 3 gives SERIAL_ERR_INVALID_ARG on an
// open port, but on a closed one the port's state is reported first.
const std::vector<ClosedCall> &closedCalls()
{
    const long notOpen = SERIAL_ERR_NOT_OPEN;
    // Built once and kept, so an index taken when the rows are made names the same entry when the
    // test runs, and references to entries stay valid.
    static const std::vector<ClosedCall> calls = {
        {"setup", [](CSerial &s) { return s.setup(9600, 8, 0, 0); }, notOpen},
        {"setEventChar", [](CSerial &s) { return s.setEventChar('\n', true); }, notOpen},
        {"setMask", [](CSerial &s) { return s.setMask(SERIAL_DEFAULT_MASK); }, notOpen},
        {"waitEvent", [](CSerial &s) { return s.waitEvent(nullptr, 10); }, notOpen},
        {"setHandshaking", [](CSerial &s) { return s.setHandshaking(0); }, notOpen},
        {"setHandshaking with an unknown mode", [](CSerial &s) { return s.setHandshaking(3); }, notOpen},
        {"setReadTimeouts", [](CSerial &s) { return s.setReadTimeouts(1); }, notOpen},
        {"write", [](CSerial &s) { uint32_t n = 7; long rc = s.write("ab", 2, &n, nullptr, 10); return n == 0 ? rc : -9L; }, notOpen},
        {"writeString", [](CSerial &s) { return s.writeString("ab"); }, notOpen},
        {"read", [](CSerial &s) { char b[4]; uint32_t n = 7; long rc = s.read(b, 4, &n, nullptr, 10); return n == 0 ? rc : -9L; }, notOpen},
        {"cancelIo", [](CSerial &s) { return s.cancelIo(); }, notOpen},
        {"clearError", [](CSerial &s) { uint32_t e = 9, q = 9; long rc = s.clearError(&e, &q); return e == 0 && q == 0 ? rc : -9L; }, notOpen},
        {"getBaudrate", [](CSerial &s) { return long(s.getBaudrate()); }, -1},
        {"getDataBits", [](CSerial &s) { return long(s.getDataBits()); }, -1},
        {"getParity", [](CSerial &s) { return long(s.getParity()); }, -1},
        {"getStopBits", [](CSerial &s) { return long(s.getStopBits()); }, -1},
        {"getHandshaking", [](CSerial &s) { return long(s.getHandshaking()); }, -1},
        {"getEventMask", [](CSerial &s) { return long(s.getEventMask()); }, 0},
        {"getEventChar", [](CSerial &s) { return long(s.getEventChar()); }, 0},
    };
    return calls;
}

// Runs fn in a thread and waits for it at most ms; false when it did not end.
bool finishesWithin(const std::function<void()> &fn, int ms)
{
    // The launch policy matters: a deferred call would not start by itself, and wait_for would
    // report it as deferred instead of ready.
    auto done = std::async(std::launch::async, fn);
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself but fills
// the rows for the slot of the same name, which then runs once per row.
class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void opensRaw921600EightNoneOneWithDefaultMask();
    void openTwiceGives1247AndKeepsTheFirstOpening();
    void secondOpenerOfTheDeviceIsRefused();
    void failedOpenLeavesThePortClosed_data();
    void failedOpenLeavesThePortClosed();
    void closedPortCalls_data();
    void closedPortCalls();
    void unknownModesRefusedWithoutChange();
    void setupReadsBackOnTheLine();
    void portWithoutOverlappedNeedsUnlimitedCalls_data();
    void portWithoutOverlappedNeedsUnlimitedCalls();
    void readTimesOutAfterItsTimeout_data();
    void readTimesOutAfterItsTimeout();
    void nonBlockingReadTakesWhatIsThere();
    void writeGoesOnAfterPartialWrites();
    void writeTimeoutCountsWhatWentOut();
    void waitEventReportsReceivedBytesAndSignalsCompletion();
    void waitEventTimesOut();
    void waitCompletions_data();
    void waitCompletions();
    void waitEventFailsWhenTheDeviceGoes();
    void listenerReportsEventsInItsOwnThread();
    void stopListenerWithoutListener();
    void stopListenerWakesAndJoins();
    void closeEndsTheListener();
    void stopWaitsForABusyListener();
    void listenerEndsWhenTheDeviceGoes();
};

void TestSerialPort::opensRaw921600EightNoneOneWithDefaultMask()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    // The last argument asks for overlapped operation. Without it the time-limited calls further
    // down would give SERIAL_ERR_NEEDS_OVERLAPPED.
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    QVERIFY(port.isOpen());
    QCOMPARE(port.getBaudrate(), 921600);
    QCOMPARE(port.getDataBits(), 8);
    QCOMPARE(port.getParity(), 0);
    QCOMPARE(port.getStopBits(), 0);
    QCOMPARE(port.getHandshaking(), 0);
    QCOMPARE(port.getEventMask(), SERIAL_DEFAULT_MASK);
    QCOMPARE(port.lastError(), SERIAL_OK);
    // Raw: bytes pass both ways untranslated (no CR/LF mapping, no echo).
    const QByteArray bytes("\r\n\x03\x11\x13\xff\x00z", 8);
    // A terminal that is not raw would treat several of these bytes specially: carriage return and
    // line feed, the interrupt character 0x03 and the flow control characters 0x11 and 0x13. The
    // explicit length of 8 keeps the zero byte from ending the string early.
    QCOMPARE(port.write(bytes.constData(), 8, nullptr, nullptr, 1000), SERIAL_OK);
    QCOMPARE(pty.read(8), bytes);
    QVERIFY(pty.write(bytes));
    char buf[8];
    // After opening, a read returns with whatever is there, which could be fewer than 8 bytes. In
    // blocking mode it waits for the full count or its time-out.
    QCOMPARE(port.setReadTimeouts(SERIAL_READ_BLOCKING), SERIAL_OK);
    uint32_t got = 0;
    QCOMPARE(port.read(buf, 8, &got, nullptr, 5000), SERIAL_OK);
    QCOMPARE(QByteArray(buf, int(got)), bytes);
    // Nothing echoed: what the port writes next is the first thing back.
    QCOMPARE(port.write("marker", 6, nullptr, nullptr, 1000), SERIAL_OK);
    QCOMPARE(pty.read(6), QByteArray("marker"));
    QCOMPARE(pty.drain(), QByteArray());
}

void TestSerialPort::openTwiceGives1247AndKeepsTheFirstOpening()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_ERR_ALREADY_OPEN);
    QCOMPARE(port.lastError(), SERIAL_ERR_ALREADY_OPEN);
    QVERIFY(port.isOpen());
    QCOMPARE(port.writeString("still here", nullptr, nullptr, 1000), SERIAL_OK);
    QCOMPARE(pty.read(10), QByteArray("still here"));
    QCOMPARE(port.close(), SERIAL_OK);
    // Closing a closed port is no error, so callers may close without asking first.
    QCOMPARE(port.close(), SERIAL_OK);
    // Closed, the device can be opened again.
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
}

void TestSerialPort::secondOpenerOfTheDeviceIsRefused()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial first;
    CSerial second;
    QCOMPARE(first.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    // The same device through another object gives the system's EBUSY, not 1247, which is for one
    // object opened twice. The cast is needed because QCOMPARE wants the same type on both sides.
    QCOMPARE(second.open(pty.path().constData(), 0, 0, true), long(EBUSY));
    QVERIFY(!second.isOpen());
    QCOMPARE(first.writeString("x", nullptr, nullptr, 1000), SERIAL_OK);
    QCOMPARE(pty.read(1), QByteArray("x"));
    first.close();
    // Uses the object that was refused before: the refusal left nothing behind in it, and closing
    // the first port gave the device free.
    QCOMPARE(second.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
}

void TestSerialPort::failedOpenLeavesThePortClosed_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<long>("code");
    QTest::newRow("no such device") << QStringLiteral("ttyNone") << long(ENOENT);
    // ENOTTY is the system's error for a terminal call on something that is no terminal. The
    // directory in the next row already refuses to be opened for writing.
    QTest::newRow("a file that is no terminal") << QStringLiteral("plain") << long(ENOTTY);
    QTest::newRow("a directory") << QStringLiteral("dir") << long(EISDIR);
}

void TestSerialPort::failedOpenLeavesThePortClosed()
{
    QFETCH(QString, device);
    QFETCH(long, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath("plain"));
    // Opening for writing creates the empty file that the "plain" row needs; the "ttyNone" row
    // relies on nothing of that name being made.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(dir.path()).mkdir("dir"));
    // A listening class is used so that the test also shows that a failed open starts no listener.
    Quiet port;
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // the pointer passed to open().
    QCOMPARE(port.open(QFile::encodeName(dir.filePath(device)).constData()), code);
    QCOMPARE(port.lastError(), code);
    QVERIFY(!port.isOpen());
    QVERIFY(!port.isListening());
    // Not half open: a real device opens next, not 1247.
    PtyPair pty;
    QVERIFY(pty.ok());
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    QVERIFY(port.isListening());
}

void TestSerialPort::closedPortCalls_data()
{
    QTest::addColumn<int>("index");
    // Rows carry an index instead of the entry itself, because a test column needs a type known to
    // Qt's meta-type system and ClosedCall is not declared as one.
    for (size_t i = 0; i < closedCalls().size(); ++i)
        QTest::newRow(closedCalls()[i].name) << int(i);
}

void TestSerialPort::closedPortCalls()
{
    QFETCH(int, index);
    const ClosedCall &c = closedCalls()[size_t(index)];
    // A port that was never opened and one that was opened and closed must answer alike; state
    // left over from an earlier opening would show in the second round only.
    for (const bool everOpened : {false, true}) {
        CSerial port;
        if (everOpened) {
            PtyPair pty;
            QVERIFY(pty.ok());
            QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
            QCOMPARE(port.close(), SERIAL_OK);
        }
        QCOMPARE(c.call(port), c.expected);
        // Holds for the getters too: their -1 or 0 alone does not say why, the last error does.
        QCOMPARE(port.lastError(), SERIAL_ERR_NOT_OPEN);
        QCOMPARE(port.close(), SERIAL_OK);
        // A successful close clears the error that the call before it left.
        QCOMPARE(port.lastError(), SERIAL_OK);
    }
}

void TestSerialPort::unknownModesRefusedWithoutChange()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    // Sets a mode other than the 0 that opening leaves, so a refused call that fell back to the
    // default would be noticed by the getter.
    QCOMPARE(port.setHandshaking(SERIAL_HANDSHAKE_SOFTWARE), SERIAL_OK);
    QCOMPARE(port.setHandshaking(3), SERIAL_ERR_INVALID_ARG);
    QCOMPARE(port.lastError(), SERIAL_ERR_INVALID_ARG);
    QCOMPARE(port.getHandshaking(), int(SERIAL_HANDSHAKE_SOFTWARE));
    QCOMPARE(port.setHandshaking(SERIAL_HANDSHAKE_HARDWARE), SERIAL_OK);
    QCOMPARE(port.getHandshaking(), int(SERIAL_HANDSHAKE_HARDWARE));
    QCOMPARE(port.setHandshaking(SERIAL_HANDSHAKE_OFF), SERIAL_OK);
    QCOMPARE(port.getHandshaking(), int(SERIAL_HANDSHAKE_OFF));

    // Reads stay blocking after a refused mode: a read of an empty line
    // still waits for its time-out.
    QCOMPARE(port.setReadTimeouts(SERIAL_READ_BLOCKING), SERIAL_OK);
    QCOMPARE(port.setReadTimeouts(2), SERIAL_ERR_INVALID_ARG);
    char buf[4];
    // Tells the two modes apart: a non-blocking read of an empty line would return SERIAL_OK with
    // no bytes instead of timing out.
    QCOMPARE(port.read(buf, 4, nullptr, nullptr, 20), SERIAL_ERR_TIMEOUT);
}

void TestSerialPort::setupReadsBackOnTheLine()
{
    // A pseudo-terminal keeps speed and stop bits (it forces 8 bits without
    // parity; those are covered by the termios test).
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    QCOMPARE(port.setup(115200, 8, SERIAL_PARITY_NONE, SERIAL_STOPBITS_TWO), SERIAL_OK);
    QCOMPARE(port.getBaudrate(), 115200);
    QCOMPARE(port.getStopBits(), int(SERIAL_STOPBITS_TWO));
    // Refused as a whole. The speed 12345 is the bad part, but the valid change to one stop bit in
    // the same call must not take effect either, so both old values are read back.
    QCOMPARE(port.setup(12345, 8, SERIAL_PARITY_NONE, SERIAL_STOPBITS_ONE), long(EINVAL));
    QCOMPARE(port.getBaudrate(), 115200);
    QCOMPARE(port.getStopBits(), int(SERIAL_STOPBITS_TWO));
    // With false only the character is stored and the mask stays as it was; with true, further
    // down, SERIAL_EVENT_RXFLAG is added to the mask.
    QCOMPARE(port.setEventChar('~', false), SERIAL_OK);
    QCOMPARE(port.getEventChar(), uint8_t('~'));
    QCOMPARE(port.getEventMask(), SERIAL_DEFAULT_MASK);
    QCOMPARE(port.setEventChar('!', true), SERIAL_OK);
    QCOMPARE(port.getEventMask(), SERIAL_DEFAULT_MASK | SERIAL_EVENT_RXFLAG);
}

void TestSerialPort::portWithoutOverlappedNeedsUnlimitedCalls_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<long>("code");
    // The first three calls each ask for something that needs overlapped operation: a time-out or
    // a completion record. Either one is enough for a refusal.
    QTest::newRow("read with a time-out") << 0 << SERIAL_ERR_NEEDS_OVERLAPPED;
    QTest::newRow("write with a completion record") << 1 << SERIAL_ERR_NEEDS_OVERLAPPED;
    QTest::newRow("wait with a time-out") << 2 << SERIAL_ERR_NEEDS_OVERLAPPED;
    QTest::newRow("write without limit") << 3 << SERIAL_OK;
    QTest::newRow("read without limit") << 4 << SERIAL_OK;
}

void TestSerialPort::portWithoutOverlappedNeedsUnlimitedCalls()
{
    QFETCH(int, index);
    QFETCH(long, code);
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    // The false is what this test is about; the other tests that spell out this argument pass
    // true.
    QCOMPARE(port.open(pty.path().constData(), 0, 0, false), SERIAL_OK);
    SerialEvent event;
    // Keeps only the address of the event, so the event has to be declared first and outlive the
    // record.
    SerialOverlapped ov{&event};
    char buf[4];
    uint32_t count = 0;
    // Remains -1 if an index matches no case, so a row added without its case does not pass as
    // SERIAL_OK.
    long rc = -1;
    switch (index) {
    case 0: rc = port.read(buf, 4, &count, nullptr, 100); break;
    case 1: rc = port.write("ab", 2, &count, &ov); break;
    case 2: rc = port.waitEvent(nullptr, 100); break;
    case 3: rc = port.write("ab", 2, &count); break;
    case 4: rc = port.read(buf, 4, &count); break; // non-blocking: at once
    }
    QCOMPARE(rc, code);
    QCOMPARE(port.lastError(), code);
    // Only the unlimited write moves bytes, the 2 of "ab". The refused write must report none
    // sent, and the unlimited read finds an empty line.
    QCOMPARE(count, index == 3 ? 2u : 0u);
    // A refused call must not signal completion, or a waiter on the event would take the write for
    // done.
    QVERIFY(!event.isSet());
}

void TestSerialPort::readTimesOutAfterItsTimeout_data()
{
    QTest::addColumn<QByteArray>("waiting");
    QTest::newRow("silent line") << QByteArray();
    QTest::newRow("four of ten bytes") << QByteArray("abcd");
}

void TestSerialPort::readTimesOutAfterItsTimeout()
{
    QFETCH(QByteArray, waiting);
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    // Needed for the wait: in the mode after opening, the read would return at once with
    // SERIAL_OK.
    QCOMPARE(port.setReadTimeouts(SERIAL_READ_BLOCKING), SERIAL_OK);
    QVERIFY(pty.write(waiting));
    char buf[10];
    // Starts at a value no read of 10 bytes can give, so the count must really be stored, even
    // when it is 0.
    uint32_t got = 99;
    QElapsedTimer t;
    t.start();
    QCOMPARE(port.read(buf, 10, &got, nullptr, 100), SERIAL_ERR_TIMEOUT);
    // Taken once, right after the read, so both checks and their messages use the same number.
    const qint64 elapsed = t.elapsed();
    // The lower limit leaves 5 ms of slack for timer rounding. The upper one is wide, so that a
    // busy machine does not fail the test.
    QVERIFY2(elapsed >= 95, QByteArray::number(elapsed));
    QVERIFY2(elapsed < 5000, QByteArray::number(elapsed));
    QCOMPARE(port.lastError(), SERIAL_ERR_TIMEOUT);
    // What did come is handed over, not lost.
    QCOMPARE(QByteArray(buf, int(got)), waiting);
}

void TestSerialPort::nonBlockingReadTakesWhatIsThere()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    char buf[10];
    uint32_t got = 99;
    // The long limit is deliberate: a read that waited for bytes would hold the test up for a
    // minute, while this one returns at once with SERIAL_OK and a count of 0.
    QCOMPARE(port.read(buf, 10, &got, nullptr, 60000), SERIAL_OK);
    QCOMPARE(got, 0u);
    QVERIFY(pty.write("hello"));
    uint32_t waiting = 0;
    // Waits until all 5 bytes have reached the port's input queue. Without this the non-blocking
    // read could come too early and take nothing or just a part of "hello".
    QTRY_VERIFY_WITH_TIMEOUT(port.clearError(nullptr, &waiting) == SERIAL_OK && waiting == 5, 5000);
    QCOMPARE(port.read(buf, 10, &got, nullptr, 60000), SERIAL_OK);
    QCOMPARE(QByteArray(buf, int(got)), QByteArray("hello"));
}

void TestSerialPort::writeGoesOnAfterPartialWrites()
{
    // Far more than a pseudo-terminal buffers: the write must go on as the
    // other end reads.
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    QByteArray big(1 << 20, '\0');
    // The second term shifts the pattern by one every 256 bytes, so a lost or repeated block of
    // 256 is noticed. For i = 0 the byte is 0; for i = 256 the product 33536 has a low byte of 0,
    // and adding 256 >> 8 makes it 1.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 + (i >> 8));
    QByteArray seen;
    // Must run beside the write: with both in one thread, the write would fill the buffer and wait
    // for a reader that has not started.
    std::thread reader([&] { seen = pty.read(big.size(), 30000); });
    uint32_t written = 0;
    // The code is kept and checked after the join. A failing QCOMPARE returns from the function,
    // and destroying a thread that is not yet joined ends the program.
    const long rc = port.write(big.constData(), uint32_t(big.size()), &written, nullptr, 30000);
    reader.join();
    QCOMPARE(rc, SERIAL_OK);
    QCOMPARE(written, uint32_t(big.size()));
    QVERIFY(seen == big);
}

void TestSerialPort::writeTimeoutCountsWhatWentOut()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    const QByteArray big(1 << 20, 'w');
    uint32_t written = 0;
    // Nobody reads the other end, so the buffer fills up and the rest of the 1048576 bytes cannot
    // go out.
    QCOMPARE(port.write(big.constData(), uint32_t(big.size()), &written, nullptr, 100), SERIAL_ERR_TIMEOUT);
    QVERIFY(written > 0);
    QVERIFY(written < uint32_t(big.size()));
    // Asks for one byte more than was counted, so a byte sent but not counted would show. In the
    // good case the extra byte does not come and this read runs into its own time-out.
    QCOMPARE(pty.read(int(written) + 1, 2000).size(), int(written));
}

void TestSerialPort::waitEventReportsReceivedBytesAndSignalsCompletion()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    // Written before the wait begins: bytes already waiting must complete it, not just bytes that
    // arrive during it.
    QVERIFY(pty.write("z"));
    SerialEvent event;
    SerialOverlapped ov{&event};
    QCOMPARE(port.waitEvent(&ov, 5000), SERIAL_OK);
    QVERIFY(event.isSet());
    QCOMPARE(port.takeEvent(), SERIAL_EVENT_RXCHAR);
    // Taking the event bits clears them, so a second call finds none.
    QCOMPARE(port.takeEvent(), 0u);
    // Outside the mask, waiting bytes are no event.
    QCOMPARE(port.setMask(SERIAL_EVENT_ERR), SERIAL_OK);
    // The "z" was not read and is still in the line; the mask alone keeps it from ending this
    // wait.
    QCOMPARE(port.waitEvent(nullptr, 50), SERIAL_ERR_TIMEOUT);
    QCOMPARE(port.takeEvent(), 0u);
}

void TestSerialPort::waitEventTimesOut()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    SerialEvent event;
    SerialOverlapped ov{&event};
    QElapsedTimer t;
    t.start();
    QCOMPARE(port.waitEvent(&ov, 100), SERIAL_ERR_TIMEOUT);
    QVERIFY(t.elapsed() >= 95);
    // A time-out is not a completion, so the event of the record stays unset.
    QVERIFY(!event.isSet());
}

void TestSerialPort::waitCompletions_data()
{
    QTest::addColumn<bool>("setMask"); // false: cancelIo
    QTest::newRow("setMask") << true;
    QTest::newRow("cancelIo") << false;
}

void TestSerialPort::waitCompletions()
{
    QFETCH(bool, setMask);
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    // Setting the mask to its present value ends a wait without changing which events later waits
    // report.
    const auto complete = [&] { return setMask ? port.setMask(port.getEventMask()) : port.cancelIo(); };

    // With no wait in progress nothing is left behind: the next wait waits
    // for its events and times out without one.
    QCOMPARE(complete(), SERIAL_OK);
    QCOMPARE(port.waitEvent(nullptr, 100), SERIAL_ERR_TIMEOUT);
    QCOMPARE(port.takeEvent(), 0u);

    // A wait in progress completes with no event bits. The waiter may not
    // have begun when the call is made, so it is made until the wait ends.
    std::atomic<long> rc{-1};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        // The result is stored before done is set, so whoever sees done as true also finds the
        // final code.
        rc = port.waitEvent(nullptr, SERIAL_INFINITE);
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // Bounded to 10 seconds, because the waiter itself has no time limit and a completion that did
    // not work would otherwise loop for good.
    while (!done && t.elapsed() < 10000) {
        QCOMPARE(complete(), SERIAL_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Taken before the master is closed, since closing also ends the wait and would make a failure
    // look like success.
    const bool ended = done.load();
    if (!ended)
        pty.closeMaster(); // ends the wait with an error
    // Joined before anything is checked, as a failed check would leave the function with the
    // thread still running.
    waiter.join();
    QVERIFY(ended);
    QCOMPARE(rc.load(), SERIAL_OK);
    QCOMPARE(port.takeEvent(), 0u);
    // Nor does that completion reach the wait after it; received bytes still do.
    QCOMPARE(port.waitEvent(nullptr, 100), SERIAL_ERR_TIMEOUT);
    QVERIFY(pty.write("z"));
    QCOMPARE(port.waitEvent(nullptr, 5000), SERIAL_OK);
    QCOMPARE(port.takeEvent(), SERIAL_EVENT_RXCHAR);
}

void TestSerialPort::waitEventFailsWhenTheDeviceGoes()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    CSerial port;
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    pty.closeMaster();
    QCOMPARE(port.waitEvent(nullptr, 5000), long(EIO));
    char buf[4];
    // Leaves the exact code open; what counts is that a read on a lost device does not report
    // success.
    QVERIFY(port.read(buf, 4, nullptr, nullptr, 100) != SERIAL_OK);
}

void TestSerialPort::listenerReportsEventsInItsOwnThread()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    Recorder port;
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    QVERIFY(port.isListening());
    QVERIFY(pty.write("first"));
    // Compares the collected bytes and not the number of events, because one write may arrive in
    // several pieces.
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("first"), 5000);
    QVERIFY(pty.write("second"));
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("firstsecond"), 5000);
    for (uint32_t e : port.events())
        QVERIFY(e & SERIAL_EVENT_RXCHAR);
    const auto threads = port.eventThreads();
    // The second write followed after the first was received, so at least two events were handled,
    // and both by the same thread.
    QCOMPARE(threads.size(), size_t(1));
    QVERIFY(*threads.begin() != std::this_thread::get_id());
}

void TestSerialPort::stopListenerWithoutListener()
{
    Quiet closed;
    // This object was never opened; stopping is still no error.
    QCOMPARE(closed.stopListener(1000), SERIAL_OK);
    PtyPair pty;
    QVERIFY(pty.ok());
    Quiet port;
    // Opened with these arguments the port has no listener, as the next check confirms, so this
    // covers an open port with nothing to stop.
    QCOMPARE(port.open(pty.path().constData(), 0, 0, true), SERIAL_OK);
    QVERIFY(!port.isListening());
    QCOMPARE(port.stopListener(1000), SERIAL_OK);
    QVERIFY(port.isOpen());
}

void TestSerialPort::stopListenerWakesAndJoins()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    Recorder port;
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    // An unlimited stop only returns because the wait is woken.
    QVERIFY(finishesWithin([&] { QCOMPARE(port.stopListener(SERIAL_INFINITE), SERIAL_OK); }, 10000));
    QVERIFY(!port.isListening());
    QVERIFY(port.isOpen());
    // Bytes that come now are not reported...
    QVERIFY(pty.write("late"));
    QVERIFY(port.events().empty());
    // ...until a new listener starts.
    QCOMPARE(port.startListener(), SERIAL_OK);
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("late"), 5000);
}

void TestSerialPort::closeEndsTheListener()
{
    PtyPair pty;
    QVERIFY(pty.ok());
    Recorder port;
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    QVERIFY(pty.write("x"));
    // Makes sure that the listener thread is up and has been through its callback before the port
    // is closed.
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("x"), 5000);
    QVERIFY(finishesWithin([&] { QCOMPARE(port.close(), SERIAL_OK); }, 10000));
    QVERIFY(!port.isListening());
    QVERIFY(!port.isOpen());
}

void TestSerialPort::stopWaitsForABusyListener()
{
    // Declared before the port, so it is capturing from before the listener starts until after the
    // port is gone.
    ConsoleCapture console;
    PtyPair pty;
    QVERIFY(pty.ok());
    Recorder port;
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    // The gate must be closed before the bytes are written, or the listener could be through it
    // already.
    port.hold();
    QVERIFY(pty.write("held"));
    // Wait until the listener sits in its callback.
    QTRY_VERIFY_WITH_TIMEOUT(port.waitingAtGate(), 5000);
    std::atomic<bool> stopped{false};
    // Needs a thread of its own: the stop waits for the callback, and the callback waits for this
    // test to open the gate.
    std::thread stopper([&] {
        port.stopListener(10);
        stopped = true;
    });
    // The stop outlasts its time-out while the callback is busy...
    QTRY_VERIFY_WITH_TIMEOUT(console.text().contains("Serial listener still busy after 10 ms"), 5000);
    QVERIFY(!stopped.load());
    // ...and returns once the callback has finished.
    port.release();
    stopper.join();
    QVERIFY(stopped.load());
    QVERIFY(!port.isListening());
    // The held event was finished, not dropped: its bytes were read and recorded before the
    // listener ended.
    QCOMPARE(port.received(), QByteArray("held"));
}

void TestSerialPort::listenerEndsWhenTheDeviceGoes()
{
    ConsoleCapture console;
    PtyPair pty;
    QVERIFY(pty.ok());
    Recorder port;
    QCOMPARE(port.open(pty.path().constData()), SERIAL_OK);
    pty.closeMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!port.isListening(), 5000);
    // Error 5 is EIO on Linux, the code waitEvent gives when the other end is closed. The text is
    // checked once without retrying, so the message has to be out before isListening() turns
    // false.
    QVERIFY(console.text().contains("Serial listener ended: error 5"));
    // The thread has ended by itself here, and closing must still return instead of waiting for it
    // to wake.
    QVERIFY(finishesWithin([&] { port.close(); }, 10000));
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serial_port.moc"
