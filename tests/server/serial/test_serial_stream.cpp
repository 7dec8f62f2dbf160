// Frames taken out of a serial byte stream, chunk by chunk as reads deliver
// them: every good frame comes out once, in order, as soon as its last byte
// is there, whatever junk, false headers or broken frames came before it, and
// the reader never keeps more than one partial frame.
#include "SerialFrameStream.h"
#include "SerialTestUtil.h"

#include <QtTest>

namespace {

using Chunks = QList<QByteArray>;
using Frames = QList<QByteArray>;

// The second argument is the number of data bytes, so the four frames carry 10, 50, 0 and 2048.
const QByteArray kA = makeFrame(0x0001, 10, 1);
const QByteArray kB = makeFrame(0x0002, 50, 2);
const QByteArray kEmpty = makeFrame(0x0003, 0, 3);
const QByteArray kLargest = makeFrame(0x0004, 2048, 4);

QByteArray junk(int n, char seed = 0x11)
{
    QByteArray j(n, '\0');
    for (int i = 0; i < n; ++i) {
        // Steps of 3 wrap around through all 256 byte values, so long junk does hit the start
        // byte: with the default seed, i = 195 gives 17 + 585 = 602, whose low byte is 0x5A.
        j[i] = char(seed + i * 3);
        if (uint8_t(j[i]) == FRAME_SOF)
            j[i] = 0x5B; // no start byte, so certainly no header
    }
    return j;
}

} // namespace

// Chunks and Frames name the same type, so one declaration serves both, and Qt handles a QList of
// a known type by itself, which covers the "after" column.
Q_DECLARE_METATYPE(Chunks)

class TestSerialStream : public QObject {
    Q_OBJECT
private slots:
    void framesTakenAsTheirLastByteArrives_data();
    void framesTakenAsTheirLastByteArrives();
    void junkIsNeverKeptBeyondAHeader();
    void aPartialFrameIsAllThatIsKept();
    void byteByByteDelivery();
    void clearForgetsPartialFrames();
};

void TestSerialStream::framesTakenAsTheirLastByteArrives_data()
{
    // Each chunk is appended and then everything takeable is taken; "after"
    // lists the frames expected after each chunk.
    QTest::addColumn<Chunks>("chunks");
    // Holds one list per chunk; an empty one says that nothing may come out yet.
    QTest::addColumn<QList<Frames>>("after");

    QTest::newRow("one frame") << Chunks{kA} << QList<Frames>{{kA}};
    QTest::newRow("two frames in one read, in order") << Chunks{kA + kB} << QList<Frames>{{kA, kB}};
    QTest::newRow("frame split over two reads")
        << Chunks{kB.left(20), kB.mid(20)} << QList<Frames>{{}, {kB}};
    QTest::newRow("header split in the middle")
        << Chunks{kA.left(7), kA.mid(7)} << QList<Frames>{{}, {kA}};
    QTest::newRow("30 bytes of junk, the frame later")
        << Chunks{junk(30), kA} << QList<Frames>{{}, {kA}};
    QTest::newRow("junk and a frame in one read") << Chunks{junk(30) + kA} << QList<Frames>{{kA}};
    // 3000 is more than the largest frame's 2048 data bytes. The frame is expected from this one
    // chunk, so the reader must not wait for the claimed bytes.
    QTest::newRow("a header claiming 3000 bytes before a frame")
        << Chunks{junk(7) + falseHeader(3000) + kA} << QList<Frames>{{kA}};
    // The claimed 20 bytes reach past the 3 of junk into the first frame. Skipping the whole
    // claimed span would lose that frame, so the search has to resume inside it.
    QTest::newRow("a false header whose claimed span covers a frame")
        << Chunks{falseHeader(20) + junk(3) + kA + kB} << QList<Frames>{{kA, kB}};
    QTest::newRow("a false header right on a frame's heels")
        << Chunks{falseHeader(0) + kA} << QList<Frames>{{kA}};
    QTest::newRow("a broken frame before a good one")
        << Chunks{corrupted(kB) + kA} << QList<Frames>{{kA}};
    // After 40 bytes the broken frame is still incomplete and could be good, so it is kept; it can
    // be rejected only in the second read.
    QTest::newRow("a broken frame whose last bytes come with the next frame")
        << Chunks{corrupted(kB).left(40), corrupted(kB).mid(40) + kA} << QList<Frames>{{}, {kA}};
    QTest::newRow("a frame without data") << Chunks{kEmpty} << QList<Frames>{{kEmpty}};
    QTest::newRow("the largest frame, in three reads")
        << Chunks{kLargest.left(1000), kLargest.mid(1000, 1000), kLargest.mid(2000)}
        << QList<Frames>{{}, {}, {kLargest}};
    QTest::newRow("frames behind the largest frame")
        << Chunks{kA + kLargest + kEmpty + kB} << QList<Frames>{{kA, kLargest, kEmpty, kB}};
    QTest::newRow("a start byte in the junk") << Chunks{QByteArray(1, 0x5A) + junk(20) + kA}
                                              << QList<Frames>{{kA}};
}

void TestSerialStream::framesTakenAsTheirLastByteArrives()
{
    QFETCH(Chunks, chunks);
    QFETCH(QList<Frames>, after);
    // Guards the after[i] below against a row with too few entries.
    QCOMPARE(after.size(), chunks.size());
    SerialFrameStream s;
    for (int i = 0; i < chunks.size(); ++i) {
        s.append(reinterpret_cast<const uint8_t *>(chunks[i].constData()), size_t(chunks[i].size()));
        // Compared after each chunk, so a frame that comes out too late fails just like a wrong
        // one.
        QCOMPARE(takeFrames(s), after[i]);
    }
}

void TestSerialStream::junkIsNeverKeptBeyondAHeader()
{
    SerialFrameStream s;
    for (int i = 0; i < 100; ++i) {
        // A different seed each round changes the bytes on which the junk ends.
        const QByteArray j = junk(1000, char(i));
        s.append(reinterpret_cast<const uint8_t *>(j.constData()), size_t(j.size()));
        QCOMPARE(takeFrames(s), Frames{});
        // The bound is checked after taking, and it must hold each round: 100000 bytes of junk in
        // all may leave no more than one frame's overhead.
        QVERIFY(s.buffered() <= FRAME_OVERHEAD);
    }
    s.append(reinterpret_cast<const uint8_t *>(kA.constData()), size_t(kA.size()));
    QCOMPARE(takeFrames(s), Frames{kA});
}

void TestSerialStream::aPartialFrameIsAllThatIsKept()
{
    // Junk, then the start of the largest frame: only that start stays.
    SerialFrameStream s;
    const QByteArray bytes = junk(500) + kLargest.left(2000);
    s.append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    QCOMPARE(takeFrames(s), Frames{});
    // 2500 bytes went in; the 500 of junk are dropped and the 2000 that begin the frame stay.
    QCOMPARE(s.buffered(), size_t(2000));
    const QByteArray rest = kLargest.mid(2000);
    s.append(reinterpret_cast<const uint8_t *>(rest.constData()), size_t(rest.size()));
    QCOMPARE(takeFrames(s), Frames{kLargest});
    QCOMPARE(s.buffered(), size_t(0));
}

void TestSerialStream::byteByByteDelivery()
{
    // The false header claims 30 bytes that lie in the good frame behind it, and the broken frame
    // is followed directly by a good one.
    const QByteArray bytes = junk(9) + kA + falseHeader(30) + kB + corrupted(kA) + kEmpty;
    SerialFrameStream s;
    Frames got;
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        s.append(&b, 1);
        // Taking after every byte makes the reader decide on each possible partial state of the
        // stream.
        got += takeFrames(s);
    }
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(got, (Frames{kA, kB, kEmpty}));
}

void TestSerialStream::clearForgetsPartialFrames()
{
    SerialFrameStream s;
    s.append(reinterpret_cast<const uint8_t *>(kB.constData()), 30);
    s.clear();
    QCOMPARE(s.buffered(), size_t(0));
    // The missing tail of the frame: had clear() left the first 30 bytes, this would complete kB
    // and it would come out before kA.
    s.append(reinterpret_cast<const uint8_t *>(kB.constData()) + 30, size_t(kB.size() - 30));
    s.append(reinterpret_cast<const uint8_t *>(kA.constData()), size_t(kA.size()));
    QCOMPARE(takeFrames(s), Frames{kA});
}

QTEST_GUILESS_MAIN(TestSerialStream)
#include "test_serial_stream.moc"
