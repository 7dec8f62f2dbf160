// The serial frame channel on a pseudo-terminal: good frames addressed to the
// server reach the callback in the listener thread, once and in order, also
// behind junk and false headers; frames sent are well formed and numbered,
// and only a frame that was written whole uses up a sequence number.
#include "CommandManager.h"
#include "SerialTestUtil.h"

#include <QtTest>

#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>

namespace {

using Chunks = QList<QByteArray>;
using Frames = QList<QByteArray>;

// Callbacks arrive in the listener thread while the test thread polls, so the methods here all
// take the lock. The one object serves every test in turn: init() empties the results, but the
// object itself stays.
class Collector : public ICallBack {
public:
    void onPackageDecodeSuccess(const uint8_t *frame, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The flag is cleared before the throw, so a single frame is refused and not recorded, and
        // the next one is collected as usual. The guard frees the mutex while the exception
        // unwinds, so frames() does not hang afterwards.
        if (throwing) {
            throwing = false;
            throw std::runtime_error("receiver failed");
        }
        // This makes a copy of the bytes, so the stored frame does not depend on the caller's
        // buffer after the callback returns.
        got << QByteArray(reinterpret_cast<const char *>(frame), int(length));
        threads.insert(std::this_thread::get_id());
    }
    void onPortWriteError() override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++writeErrors;
    }
    // Throws from the next frame on, as a faulty receiver might.
    bool throwing = false;

    // Returns a copy taken under the lock, so a test can compare it while the listener goes on
    // adding frames.
    Frames frames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return got;
    }
    int errors()
    {
        std::lock_guard<std::mutex> guard(lock);
        return writeErrors;
    }

    std::mutex lock;
    Frames got;
    std::set<std::thread::id> threads;
    int writeErrors = 0;
};

// The bytes run from 0x20 to 0x51 and then start over; 30 of them end at 0x3D.
QByteArray junk(int n)
{
    QByteArray j(n, '\0');
    for (int i = 0; i < n; ++i)
        j[i] = char(0x20 + i % 50); // no start byte
    return j;
}

// A well-formed frame with 4 data bytes whose receiver is a main controller, so the receiver type
// is the one reason the channel has for not handing it on.
QByteArray toMainControl(uint16_t seq)
{
    return toQByteArray(buildLongFrame(0x0009, {1, 2}, MODULE_TYPE_MAIN_CONTROL, 0, 1, 1, seq, nullptr, 4));
}

// The frames in bytes the channel sent. Zeros behind them settle a frame
// that was cut off.
Frames framesIn(const QByteArray &bytes)
{
    SerialFrameStream s;
    // A cut-off frame still claims its full length, and the reader may wait for that many bytes.
    // FRAME_MAX_SIZE zeros are enough to complete any claim it can accept, so the checksum fails
    // and the search goes on behind the broken header.
    const QByteArray padded = bytes + QByteArray(int(FRAME_MAX_SIZE), '\0');
    s.append(reinterpret_cast<const uint8_t *>(padded.constData()), size_t(padded.size()));
    return takeFrames(s);
}

} // namespace

// Chunks and Frames name the same type, so this one declaration serves both kinds of column.
// Declaring Frames as well would define the same specialization twice and not compile.
Q_DECLARE_METATYPE(Chunks)

class TestSerialChannel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void framesReachTheCallback_data();
    void framesReachTheCallback();
    void clearedCallbackGetsNothing();
    void receivedBytesAreReadWhateverBitsComeWithThem_data();
    void receivedBytesAreReadWhateverBitsComeWithThem();
    void listenerGoesOnAfterAnException();
    void sentFramesAreWellFormedAndNumbered();
    void oversizedDataIsNotSent();
    void writeTimeoutReusesTheSequenceNumber();
    void writesToAClosedPortFail();

private:
    // Sends a marker frame and waits for it, so everything sent before it
    // has been handled; returns the frames before the marker.
    Frames settle();

    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<CommandManager> channel;
    Collector collector;
    // Counted up for each marker and not reset between tests, so a marker never equals an earlier
    // one, nor the test frames with their small numbers.
    uint16_t markerSeq = 5000;
};

// Qt Test runs this before every test function and every data row, so each starts with a new
// terminal, a new channel and an empty collector. The callback is set before the listener starts,
// so no frame can be read while there is nobody to take it.
void TestSerialChannel::init()
{
    pty.reset(new PtyPair);
    QVERIFY(pty->ok());
    channel.reset(new CommandManager);
    {
        std::lock_guard<std::mutex> guard(collector.lock);
        collector.got.clear();
        collector.threads.clear();
        collector.writeErrors = 0;
    }
    QCOMPARE(channel->open(pty->path().constData(), 0, 0, true), SERIAL_OK);
    channel->setCallBack(&collector);
    channel->clearReceiveBuffer();
    QCOMPARE(channel->startListener(), SERIAL_OK);
}

void TestSerialChannel::cleanup()
{
    // The channel goes first, while its terminal still exists and the collector it calls is alive;
    // in the other order the line could hang up under a running listener.
    channel.reset();
    pty.reset();
}

Frames TestSerialChannel::settle()
{
    const QByteArray marker = makeFrame(0x7777, 2, ++markerSeq);
    // A failure is returned as a list holding a text in place of a frame. It matches no expected
    // list, so the caller's comparison fails and shows the reason.
    if (!pty->write(marker))
        return {QByteArray("marker not written")};
    if (!QTest::qWaitFor([&] { return collector.frames().contains(marker); }, 5000))
        return {QByteArray("marker not delivered")};
    Frames got = collector.frames();
    got.removeAll(marker);
    return got;
}

void TestSerialChannel::framesReachTheCallback_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Frames>("expected");
    const QByteArray a = makeFrame(0x0001, 10, 1);
    const QByteArray b = makeFrame(0x0002, 60, 2);
    const QByteArray largest = makeFrame(0x0003, 2048, 3);
    QTest::newRow("one frame") << Chunks{a} << Frames{a};
    QTest::newRow("two frames in one write, in order") << Chunks{a + b} << Frames{a, b};
    // b is 76 bytes long, 60 of data and 16 around them, so the writes carry 30 and 46 bytes and
    // the reader must keep the first part until the rest comes.
    QTest::newRow("a frame split over two writes") << Chunks{b.left(30), b.mid(30)} << Frames{b};
    QTest::newRow("junk and a false header before a frame")
        << Chunks{junk(30) + falseHeader(8) + junk(2) + a} << Frames{a};
    // Taken at its word, this header would have the reader wait for 3000 bytes while only the 26
    // of a follow, and the frame would never come out.
    QTest::newRow("a header claiming 3000 bytes before a frame") << Chunks{falseHeader(3000) + a} << Frames{a};
    QTest::newRow("30 bytes of junk, the frame in a later write") << Chunks{junk(30), a} << Frames{a};
    QTest::newRow("a broken frame, then a good one") << Chunks{corrupted(b) + a} << Frames{a};
    QTest::newRow("a frame to a main controller is not handed on")
        << Chunks{toMainControl(9) + a} << Frames{a};
    QTest::newRow("the largest frame") << Chunks{largest} << Frames{largest};
}

void TestSerialChannel::framesReachTheCallback()
{
    QFETCH(Chunks, chunks);
    QFETCH(Frames, expected);
    for (const QByteArray &chunk : chunks) {
        QVERIFY(pty->write(chunk));
        QVERIFY(pty->waitTaken()); // each write is read on its own
    }
    // Delivered from the bytes written, without waiting for more...
    QTRY_COMPARE_WITH_TIMEOUT(collector.frames(), expected, 5000);
    // ...and nothing else.
    QCOMPARE(settle(), expected);
    // The marker's callback added its thread id before it released the lock, and nothing is sent
    // after the marker. The set no longer changes, so it can be read here without the lock.
    QCOMPARE(collector.threads.size(), size_t(1));
    QVERIFY(*collector.threads.begin() != std::this_thread::get_id());
}

void TestSerialChannel::clearedCallbackGetsNothing()
{
    channel->setCallBack(nullptr);
    QVERIFY(pty->write(makeFrame(0x0001, 10, 1)));
    // Waits until the bytes were taken from the line; otherwise the empty list below could just
    // mean that they had not been read yet.
    QVERIFY(pty->waitTaken());
    channel->close(); // joins the listener: whatever it read is handled
    QCOMPARE(collector.frames(), Frames{});
}

void TestSerialChannel::receivedBytesAreReadWhateverBitsComeWithThem_data()
{
    QTest::addColumn<uint>("events");
    QTest::addColumn<bool>("read");
    QTest::newRow("received") << uint(SERIAL_EVENT_RXCHAR) << true;
    QTest::newRow("received and a line error") << uint(SERIAL_EVENT_RXCHAR | SERIAL_EVENT_ERR) << true;
    QTest::newRow("received and a break") << uint(SERIAL_EVENT_RXCHAR | SERIAL_EVENT_BREAK) << true;
    QTest::newRow("all three") << uint(SERIAL_DEFAULT_MASK) << true;
    QTest::newRow("a line error alone") << uint(SERIAL_EVENT_ERR) << false;
    QTest::newRow("a break alone") << uint(SERIAL_EVENT_BREAK) << false;
}

void TestSerialChannel::receivedBytesAreReadWhateverBitsComeWithThem()
{
    QFETCH(uint, events);
    QFETCH(bool, read);
    // The listener is stopped, so the event is handed in by hand.
    QCOMPARE(channel->stopListener(5000), SERIAL_OK);
    const QByteArray frame = makeFrame(0x0001, 10, 1);
    QVERIFY(pty->write(frame));
    // The event is handed in once and reads what is there, so the whole frame of 26 bytes must be
    // waiting first.
    QTRY_COMPARE_WITH_TIMEOUT(pty->unread(), frame.size(), 5000);
    channel->onSerialEvent(events, 0);
    // With the listener stopped the callback runs inside onSerialEvent(), in this thread, so the
    // result is complete and needs no waiting.
    QCOMPARE(collector.frames(), read ? Frames{frame} : Frames{});
    QCOMPARE(pty->unread(), read ? 0 : frame.size());
}

void TestSerialChannel::listenerGoesOnAfterAnException()
{
    ConsoleCapture console;
    {
        std::lock_guard<std::mutex> guard(collector.lock);
        collector.throwing = true;
    }
    QVERIFY(pty->write(makeFrame(0x0001, 10, 1)));
    // The second frame is written only after the exception was reported. Sent earlier, it could
    // land in the same read as the first, and the test would not show that the listener survives
    // to read again.
    QTRY_VERIFY_WITH_TIMEOUT(console.text().contains("] Exception catched when Read Serial port\n"), 5000);
    const QByteArray next = makeFrame(0x0002, 10, 2);
    QVERIFY(pty->write(next));
    QTRY_COMPARE_WITH_TIMEOUT(collector.frames(), Frames{next}, 5000);
    QVERIFY(channel->isListening());
}

void TestSerialChannel::sentFramesAreWellFormedAndNumbered()
{
    const QByteArray data("\x01\x02\x03\x04\x05", 5);
    QVERIFY(channel->sendFrame({2, 7}, 0x0102, reinterpret_cast<const uint8_t *>(data.constData()), data.size(),
                               MODULE_TYPE_MAIN_CONTROL, 0));
    QVERIFY(channel->sendFrame({0xFF, 0xFF}, 0x0004, nullptr, 0, MODULE_TYPE_ALL, 3));
    QCOMPARE(channel->sequence(), uint16_t(2));
    // Every frame has 16 bytes around its data: 5 data bytes make 21, no data makes 16.
    const Frames sent = framesIn(pty->read(21 + 16));
    QCOMPARE(sent.size(), 2);
    const QByteArray expected0 = toQByteArray(buildLongFrame(
        0x0102, {2, 7}, MODULE_TYPE_MAIN_CONTROL, 0, MODULE_TYPE_SERVER, 0, 0,
        reinterpret_cast<const uint8_t *>(data.constData()), 5));
    const QByteArray expected1 =
        toQByteArray(buildLongFrame(0x0004, {0xFF, 0xFF}, MODULE_TYPE_ALL, 3, MODULE_TYPE_SERVER, 0, 1, nullptr, 0));
    QCOMPARE(sent[0], expected0);
    QCOMPARE(sent[1], expected1);
    // Spot checks of the bytes themselves.
    QCOMPARE(uint8_t(sent[0][0]), FRAME_SOF);
    QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(sent[1].constData())), uint16_t(1));
    QCOMPARE(uint8_t(sent[1][FRAME_OFF_SEND_TYPE]), MODULE_TYPE_SERVER);
    QCOMPARE(collector.errors(), 0);
}

void TestSerialChannel::oversizedDataIsNotSent()
{
    const QByteArray data(2049, 'd');
    QVERIFY(!channel->sendFrame({1, 1}, 1, reinterpret_cast<const uint8_t *>(data.constData()), data.size(),
                                MODULE_TYPE_MAIN_CONTROL, 0));
    // A negative length must be refused as well; turned into an unsigned size it would be huge.
    QVERIFY(!channel->sendFrame({1, 1}, 1, nullptr, -1, MODULE_TYPE_MAIN_CONTROL, 0));
    // The refused calls used up no number, so the frame of 2048 bytes, the largest allowed, goes
    // out with number 0.
    QCOMPARE(channel->sequence(), uint16_t(0));
    QVERIFY(channel->sendFrame({1, 1}, 1, reinterpret_cast<const uint8_t *>(data.constData()), 2048,
                               MODULE_TYPE_MAIN_CONTROL, 0));
    const Frames sent = framesIn(pty->read(2064));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(sent[0].constData())), uint16_t(0));
}

void TestSerialChannel::writeTimeoutReusesTheSequenceNumber()
{
    ConsoleCapture console;
    // Nobody reads the line: frames go out until the line's buffers are
    // full and a write times out.
    const QByteArray data(2048, 'q');
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    int sent = 0;
    while (channel->sendFrame({1, 1}, 0x0042, bytes, data.size(), MODULE_TYPE_MAIN_CONTROL, 0)) {
        ++sent;
        QVERIFY2(sent < 10000, "the line never filled up");
    }
    // The frames written whole carry 0 to sent - 1, so the one that failed had the number sent.
    // After 30 good frames, for example, the last is 29 and the failed one 30.
    const uint16_t failedSeq = uint16_t(sent);
    QCOMPARE(channel->sequence(), failedSeq);
    QVERIFY(console.text().contains("[IO       @ "));
    QVERIFY(console.text().contains("] Write timeout!\n"));
    QCOMPARE(collector.errors(), 1);

    // Once the line drains, the next frame carries the failed frame's number.
    const QByteArray before = pty->drain();
    QVERIFY(channel->sendFrame({1, 1}, 0x0043, nullptr, 0, MODULE_TYPE_MAIN_CONTROL, 0));
    QCOMPARE(channel->sequence(), uint16_t(failedSeq + 1));
    // The drained bytes may end in a part of the failed frame. The 16 bytes of the empty frame
    // follow right behind it, and framesIn() has to get past that part to find them.
    const Frames frames = framesIn(before + pty->read(16));
    QVERIFY(frames.size() >= sent + 1);
    QCOMPARE(frames.size(), sent + 1); // the cut-off frame is not one
    for (int i = 0; i < sent; ++i)
        QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(frames[i].constData())), uint16_t(i));
    QCOMPARE(frameCmdId(reinterpret_cast<const uint8_t *>(frames.last().constData())), uint16_t(0x0043));
    QCOMPARE(frameSeq(reinterpret_cast<const uint8_t *>(frames.last().constData())), failedSeq);
}

void TestSerialChannel::writesToAClosedPortFail()
{
    channel->close();
    QVERIFY(!channel->writeData("abc", 3));
    QVERIFY(!channel->sendFrame({1, 1}, 1, nullptr, 0, MODULE_TYPE_MAIN_CONTROL, 0));
    // Failed sends leave the count where it was, on a closed port too.
    QCOMPARE(channel->sequence(), uint16_t(0));
}

QTEST_GUILESS_MAIN(TestSerialChannel)
#include "test_serial_channel.moc"
