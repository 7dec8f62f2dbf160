// The gate in front of the window's per-unit tables: which robot-link frames
// are taken apart and handled, which are dropped, and the island test of a
// reported position.
#include "Island.h"
#include "RobotFrame.h"

#include <QtTest>

namespace {

// Builds robot-link frames with the program's own frame builder, hands them to RobotFrame::read
// and checks the kind, slot and decoded content that come back. One table drives the gate by
// command, unit and data length; separate tests cover the status record, the module log text and
// damaged buffers. The island test stands apart: it builds a bare position and uses no frame. No
// state is kept between tests.
QByteArray frameOf(uint16_t cmd, robot_property_t robot, const QByteArray &data, uint8_t senderType = 1)
{
    const std::vector<uint8_t> f =
        buildLongFrame(cmd, robot, MODULE_TYPE_SERVER, 0, senderType, 2,
                       7, reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()));
    // The bytes are copied here, because the vector that holds them ends with this function.
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

// Turns the kind into the word used in the table, so a failed row prints words instead of numbers.
// A value without a case gives a null string, which matches no row.
QString kindName(RobotFrame::Kind k)
{
    switch (k) {
    case RobotFrame::Invalid: return QStringLiteral("invalid");
    case RobotFrame::Dropped: return QStringLiteral("dropped");
    case RobotFrame::Status: return QStringLiteral("status");
    case RobotFrame::Rune: return QStringLiteral("rune");
    case RobotFrame::HpChange: return QStringLiteral("hp change");
    case RobotFrame::WeaponFire: return QStringLiteral("weapon fire");
    case RobotFrame::ModuleLog: return QStringLiteral("module log");
    case RobotFrame::Relay: return QStringLiteral("relay");
    case RobotFrame::Other: return QStringLiteral("other");
    }
    return QString();
}

} // namespace

class TestRobotFrame : public QObject {
    Q_OBJECT
private slots:
    void gate_data();
    void gate();
    void statusIsDecodedFromItsBytes();
    void moduleLogTextStaysInsideTheFrame_data();
    void moduleLogTextStaysInsideTheFrame();
    void shortOrCutBuffersAreInvalid();
    void island_data();
    void island();
};

void TestRobotFrame::gate_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("kind");
    // The slot is the id minus 1 for robots (id 10 gives 9), while the bases take 10 and 11. 255
    // stands for no slot, both in dropped frames and in kinds that are accepted without one.
    QTest::addColumn<int>("slot");

    QTest::newRow("status of infantry 1") << 1 << 1 << 1 << 50 << "status" << 0;
    QTest::newRow("status of engineer 10") << 1 << 3 << 10 << 50 << "status" << 9;
    // The needed length is a minimum: 60 bytes pass where 50 are enough, and the data keeps its
    // full 60 bytes.
    QTest::newRow("status longer than its record") << 1 << 2 << 4 << 60 << "status" << 3;
    QTest::newRow("status of 49 bytes") << 1 << 1 << 1 << 49 << "dropped" << 255;
    QTest::newRow("status of robot 11") << 1 << 1 << 11 << 50 << "dropped" << 255;
    QTest::newRow("status of robot 0") << 1 << 1 << 0 << 50 << "dropped" << 255;
    QTest::newRow("status of robot type 4") << 1 << 4 << 1 << 50 << "dropped" << 255;
    QTest::newRow("status of robot type 0") << 1 << 0 << 1 << 50 << "dropped" << 255;
    QTest::newRow("status of the red base") << 1 << 0x80 << 1 << 50 << "status" << 10;
    QTest::newRow("status of the blue base") << 1 << 0x80 << 2 << 50 << "status" << 11;
    QTest::newRow("status of base 3") << 1 << 0x80 << 3 << 50 << "dropped" << 255;
    // The id 3 would fit a robot slot, but the type names no single robot, so the frame is
    // dropped.
    QTest::newRow("status addressed to any robot") << 1 << 0xFE << 3 << 50 << "dropped" << 255;
    QTest::newRow("rune of 2 bytes") << 3 << 2 << 7 << 2 << "rune" << 6;
    QTest::newRow("rune of 1 byte") << 3 << 2 << 7 << 1 << "dropped" << 255;
    QTest::newRow("hp change of 11 bytes") << 0x13 << 1 << 5 << 11 << "hp change" << 4;
    QTest::newRow("hp change of 10 bytes") << 0x13 << 1 << 5 << 10 << "dropped" << 255;
    // A base goes through the same length check as a robot, and its id 2 becomes slot 11.
    QTest::newRow("hp change of a base") << 0x13 << 0x80 << 2 << 11 << "hp change" << 11;
    QTest::newRow("weapon fire of 9 bytes") << 0x1200 << 1 << 6 << 9 << "weapon fire" << 5;
    QTest::newRow("weapon fire of 8 bytes") << 0x1200 << 1 << 6 << 8 << "dropped" << 255;
    QTest::newRow("weapon fire of robot 0xFF") << 0x1200 << 1 << 0xFF << 9 << "dropped" << 255;
    // Module logs, relays and unknown commands are not held to the unit tables: type 0x31 with id
    // 0 passes here, and so does id 99 below.
    QTest::newRow("module log of any module") << 5 << 0x31 << 0 << 4 << "module log" << 255;
    QTest::newRow("relay of any unit") << 0x1800 << 0x55 << 99 << 0 << "relay" << 255;
    QTest::newRow("an unknown command") << 0x0777 << 1 << 1 << 3 << "other" << 255;
}

void TestRobotFrame::gate()
{
    QFETCH(int, cmd);
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(int, length);
    QFETCH(QString, kind);
    QFETCH(int, slot);
    // The data is one repeated byte, so rows differ just in command, unit and length.
    const QByteArray bytes = frameOf(uint16_t(cmd), robot_property_t{uint8_t(type), uint8_t(id)}, QByteArray(length, '\x01'));
    const RobotFrame f = RobotFrame::read(bytes);
    QCOMPARE(kindName(f.kind), kind);
    QCOMPARE(int(f.slot), slot);
    // The frame is kept whole, header included, while data holds the payload alone.
    QCOMPARE(f.bytes, bytes);
    QCOMPARE(f.data.size(), length);
}

void TestRobotFrame::statusIsDecodedFromItsBytes()
{
    robot_status_t st;
    st.hp = 1234;
    st.voltage = 24.5f;
    st.current = 2.0f;
    st.rssi = 35;
    st.uid = 0x0A1B2C3D;
    st.gps.x = 14.0f;
    st.cmd_ack_seq = 250;
    const RobotFrame f = RobotFrame::read(frameOf(1, robot_property_t{2, 8}, recordToByteArray(st)));
    QCOMPARE(f.kind, RobotFrame::Status);
    QCOMPARE(int(f.status.hp), 1234);
    // The cast hands QCOMPARE a temporary copy of the field and gives both sides the same type,
    // which the comparison needs.
    QCOMPARE(uint32_t(f.status.uid), 0x0A1B2C3Du);
    QCOMPARE(int(f.status.cmd_ack_seq), 250);
    const float x = f.status.gps.x; // a packed field, read by copy
    QCOMPARE(x, 14.0f);
    QCOMPARE(int(f.robot().robot_id), 8);
    QVERIFY(!f.isBase());
}

void TestRobotFrame::moduleLogTextStaysInsideTheFrame_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("text");
    // The explicit length of 8 counts the leading byte, two letters, the NUL and four more
    // letters. Without it the constructor would stop at the NUL and the tail would never reach the
    // reader.
    QTest::newRow("text to its NUL") << QByteArray("\x07" "ok\0tail", 8) << QByteArray("ok");
    // The literal is split because a, b and c are hexadecimal digits and would otherwise be read
    // as part of the \x escape.
    QTest::newRow("text without NUL ends with the data") << QByteArray("\x07" "abc") << QByteArray("abc");
    // The carriage return, line feed and escape each become a question mark, while the percent
    // signs stay as they are. Code that logs this text must therefore not use it as a format
    // string.
    QTest::newRow("control characters and a format") << QByteArray("\x07%s%n\r\n\x1b") << QByteArray("%s%n???");
    QTest::newRow("only the unread byte") << QByteArray("\x07") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestRobotFrame::moduleLogTextStaysInsideTheFrame()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, text);
    const RobotFrame f = RobotFrame::read(frameOf(5, robot_property_t{1, 1}, data, 8));
    QCOMPARE(f.kind, RobotFrame::ModuleLog);
    QCOMPARE(f.logText, text);
}

void TestRobotFrame::shortOrCutBuffersAreInvalid()
{
    QCOMPARE(RobotFrame::read(QByteArray()).kind, RobotFrame::Invalid);
    QCOMPARE(RobotFrame::read(QByteArray(15, '\x5A')).kind, RobotFrame::Invalid);
    const QByteArray whole = frameOf(1, robot_property_t{1, 1}, QByteArray(50, '\0'));
    // One missing byte at the end is enough to make an otherwise valid status frame invalid.
    QCOMPARE(RobotFrame::read(whole.left(whole.size() - 1)).kind, RobotFrame::Invalid);
    // Bytes behind the frame are not part of it.
    const RobotFrame longer = RobotFrame::read(whole + QByteArray(9, '\xEE'));
    QCOMPARE(longer.kind, RobotFrame::Status);
    // The nine extra bytes must be cut off, or they would travel on with the stored frame.
    QCOMPARE(longer.bytes, whole);
}

void TestRobotFrame::island_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<bool>("on");
    QTest::newRow("centre") << 14.0f << 7.5f << true;
    QTest::newRow("near the right corner") << 16.7f << 7.5f << true;
    QTest::newRow("inside a slanted edge") << 15.0f << 8.5f << true;
    QTest::newRow("past the right corner") << 16.8f << 7.5f << false;
    // Here dy is 2.45, past the flat edge, though dx is 0.
    QTest::newRow("above the top edge") << 14.0f << 9.95f << false;
    // The flat edges lie at dy = 2.4, a little outside the true hexagon's
    // 2.771 * sqrt(3) / 2 = 2.39976: dy 2.3999 is still on.
    QTest::newRow("flat edge at dy 2.4, not the hexagon's 2.39976") << 14.0f << 9.8999f << true;
    // 7.5 - 5.1 is exactly 2.4 in single precision: on the flat edge, on.
    QTest::newRow("exactly on the flat edge is on") << 14.0f << 5.1f << true;
    QTest::newRow("outside a slanted edge") << 16.0f << 9.0f << false;
    // dy / sqrt(3) and 2.771 - dx are both 1.38000011 in single precision:
    // a point exactly on a slanted edge is off.
    QTest::newRow("exactly on a slanted edge is off") << 15.391f << 9.89023018f << false;
    QTest::newRow("near the left corner") << 11.5f << 7.4f << true;
    // Comparisons such as less-than are false for a NaN. A test that asks whether the point is
    // inside therefore says no, whereas one that asks whether it is outside and negates the answer
    // would say yes.
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 7.5f << false;
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 7.5f << false;
}

void TestRobotFrame::island()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(bool, on);
    gps_data_t g;
    g.x = x;
    g.y = y;
    QCOMPARE(isOnIsland(g), on);
}

QTEST_APPLESS_MAIN(TestRobotFrame)
#include "test_robot_frame.moc"
