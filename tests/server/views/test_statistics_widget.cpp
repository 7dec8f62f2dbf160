// The link statistics window: channel ids, what a frame counts for, the row
// figures (losses, loss rate, delay, RSSI, power), the idle colour of the
// rate tick, the 500-frame chart window, and clearing.
#include "StatisticsWidget.h"
#include "ReviewShots.h"

#include "frame.h"
#include "le.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <qcustomplot.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Background colours expected in the table: kEven for row 0, kOdd for row 1, and kIdle across a
// whole row whose channel brought no bytes since the previous rate tick.
const QColor kEven(222, 222, 255);
const QColor kOdd(Qt::lightGray);
const QColor kIdle(255, 160, 160);

// A robot-link frame from robot (type, id); a status report (command 1)
// carries voltage, current and RSSI at data bytes 2, 6 and 10.
QByteArray frame(uint8_t type, uint8_t id, uint16_t seq, uint16_t cmd, uint16_t dataLength,
                 float voltage = 0.f, float current = 0.f, uint8_t rssi = 0)
{
    // Starts zeroed, so bytes that are not set below read as 0. The two floats need data bytes 2
    // to 9, hence the check for 10 bytes.
    std::vector<uint8_t> data(dataLength, 0);
    if (dataLength >= 10) {
        le_put_f32(data.data() + 2, voltage);
        le_put_f32(data.data() + 6, current);
    }
    // The RSSI is the eleventh data byte. A length of exactly 10 therefore gives a frame with
    // voltage and current but no RSSI, a case the frame figures test relies on.
    if (dataLength >= 11)
        data[10] = rssi;
    robot_property_t robot;
    robot.robot_type = type;
    robot.robot_id = id;
    const std::vector<uint8_t> f = buildLongFrame(cmd, robot, MODULE_TYPE_SERVER, 0, MODULE_TYPE_RADIO, id, seq,
                                                  data.data(), dataLength);
    // This constructor copies the bytes, so the result stays valid after the local vector is gone.
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

// A full status report from a robot of type 1, whose channel number equals its id. With 50 data
// bytes it counts as 62 bytes in the window.
QByteArray status(uint8_t id, uint16_t seq, float voltage, float current, uint8_t rssi)
{
    return frame(1, id, seq, 1, 50, voltage, current, rssi);
}

// Feeds one frame the way the main window does.
void feed(StatisticsWidget &w, const QByteArray &f)
{
    // The item lives only for this call. Flag 3 adds a row when the channel has none yet and
    // updates the existing row otherwise, so the tests use this one helper for both cases.
    ClientDataItem item = ClientDataItem::fromFrame(f);
    w.onUpdateStatisticsWidgetData(3, &item);
}

// Opens a channel's chart the way the operator does: a double click on a
// cell of its row. Returns the chart window (null when there is no row).
QCustomPlot *openChart(StatisticsWidget &w, int id)
{
    // Looks the row up by the number in its ID cell, because the row index follows the order in
    // which channels first appeared and not their ids.
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, StatisticsWidget::ColId)->data(Qt::DisplayRole).toInt() == id) {
            // The signal is emitted directly, without mouse events, so the window need not be
            // shown. The chart is expected to exist as soon as the emit returns.
            emit table->itemDoubleClicked(table->item(r, StatisticsWidget::ColPackages));
            return w.plot(id);
        }
    }
    return nullptr;
}

// Counts every top-level chart in the process, hidden ones included, so callers compare with a
// count taken beforehand instead of expecting a fixed number.
int chartWindowsAlive()
{
    int n = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        n += qobject_cast<QCustomPlot *>(top) != nullptr;
    return n;
}

// A clock the test moves by hand, so that delays come out exact. The function from source() reads
// now through the this pointer: later changes to now are seen, but the Clock must stay where it is
// while that function is in use.
struct Clock {
    qint64 now = 1000;
    std::function<qint64()> source()
    {
        return [this]() { return now; };
    }
};

} // namespace

// Each test builds its own StatisticsWidget, feeds it frames through feed(), and reads the outcome
// back from cell texts, channel records and chart graphs. No rows or counters carry over from one
// test to the next.
class TestStatisticsWidget : public QObject
{
    Q_OBJECT

private slots:
    void channelIds_data();
    void channelIds();
    void frameFigures_data();
    void frameFigures();
    void firstFrameAddsRow();
    void lossesBySequenceGaps_data();
    void lossesBySequenceGaps();
    void rssiPercent_data();
    void rssiPercent();
    void rssiAndPowerOnlyFromOwnStatusReports();
    void newChannelTakesNoFiguresFromAnotherFrame();
    void lossCountBeyond32Bits();
    void nonFinitePowerShownAsDash();
    void delayOnMonotonicTicks();
    void rowColoursAndIdleTick();
    void plotKeepsLast500_data();
    void plotKeepsLast500();
    void chartWindowOnlyWhenOpened();
    void removeAndReset();
    void deleteKeyClears();
    void closeOnlyClosesPlots();
    void doubleClickShowsPlot();
    void formAndTable();
    void reviewShots();
};

// Robot types 1 to 3 use their id as channel, and type 0x80 adds 10 to it. The device types start
// from a base of their own: 0x31 at 20, 0x32 at 40 and 0x33 at 50, so 0x32 with id 1 gives 41. The
// remaining rows expect 0.
void TestStatisticsWidget::channelIds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("channel");
    QTest::newRow("infantry 1") << 1 << 1 << 1;
    QTest::newRow("hero 2") << 2 << 2 << 2;
    QTest::newRow("engineer 10") << 3 << 10 << 10;
    QTest::newRow("red base") << 0x80 << 1 << 11;
    QTest::newRow("blue base") << 0x80 << 2 << 12;
    QTest::newRow("device '1' 0") << 0x31 << 0 << 20;
    QTest::newRow("device '1' 1") << 0x31 << 1 << 21;
    QTest::newRow("device '2' 1") << 0x32 << 1 << 41;
    QTest::newRow("device '3' 0") << 0x33 << 0 << 50;
    QTest::newRow("device '0'") << 0x30 << 1 << 0;
    QTest::newRow("any robot by id") << 0xFE << 3 << 0;
    QTest::newRow("all") << 0xFF << 0xFF << 0;
}

void TestStatisticsWidget::channelIds()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(int, channel);
    robot_property_t robot;
    robot.robot_type = uint8_t(type);
    robot.robot_id = uint8_t(id);
    QCOMPARE(statisticsChannelId(robot), channel);
    // The same robot is also sent through a whole frame. Command 0x13 with 4 data bytes is no
    // status report, so this shows that the channel doesn't depend on the kind of frame.
    QCOMPARE(ClientDataItem::fromFrame(frame(uint8_t(type), uint8_t(id), 7, 0x13, 4)).id, channel);
}

// The byte figure is the data length plus 12, for example 50 + 12 = 62, and power is voltage times
// current, for example 24 x 2.5 = 60. Without a usable status report both RSSI and power are 0.
void TestStatisticsWidget::frameFigures_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("hasStatus");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<float>("power");

    QTest::newRow("status report") << status(3, 9, 24.f, 2.5f, 70) << 62 << true << 70 << 60.f;
    // Eleven data bytes are the least that still hold the RSSI at index 10.
    QTest::newRow("status report of 11 bytes") << frame(1, 3, 9, 1, 11, 12.f, 0.5f, 44) << 23 << true << 44 << 6.f;
    // too short to hold the RSSI byte: never read from the checksum
    QTest::newRow("status report of 10 bytes") << frame(1, 3, 9, 1, 10, 12.f, 0.5f) << 22 << false << 0 << 0.f;
    // Same data as the 11-byte status report above, but another command, so the values at those
    // offsets must not be taken as voltage, current and RSSI.
    QTest::newRow("HP change report") << frame(1, 3, 9, 0x13, 11, 12.f, 0.5f, 44) << 23 << false << 0 << 0.f;
    QTest::newRow("empty frame") << frame(0x80, 1, 1, 1, 0) << 12 << false << 0 << 0.f;
}

void TestStatisticsWidget::frameFigures()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, bytes);
    QFETCH(bool, hasStatus);
    QFETCH(int, rssi);
    QFETCH(float, power);
    const ClientDataItem item = ClientDataItem::fromFrame(frame);
    QCOMPARE(item.bytes, bytes); // the frame's data length + 12
    QCOMPARE(item.sequence, int(frameSeq(reinterpret_cast<const uint8_t *>(frame.constData()))));
    QCOMPARE(item.hasStatus, hasStatus);
    QCOMPARE(item.rssi, rssi);
    QCOMPARE(item.power, power);

    // a buffer cut short never reads past its end
    const QByteArray cut = frame.left(int(FRAME_HEADER_SIZE) + 3);
    // The header is still whole, so the byte figure matches that of the uncut frame: it comes from
    // the length given in the frame and not from the size of the buffer. The status data is
    // incomplete and is not used.
    const ClientDataItem partial = ClientDataItem::fromFrame(cut);
    QCOMPARE(partial.hasStatus, false);
    QCOMPARE(partial.bytes, bytes);
    // Five bytes are too few for a header, so the item comes back with channel 0 and no bytes.
    const ClientDataItem none = ClientDataItem::fromFrame(frame.left(5));
    QCOMPARE(none.id, 0);
    QCOMPARE(none.bytes, 0);
}

void TestStatisticsWidget::firstFrameAddsRow()
{
    StatisticsWidget w;
    feed(w, status(4, 321, 24.f, 2.5f, 70));
    QCOMPARE(w.rowCount(), 1);
    // One entry per column, in column order. A first frame writes its figures without decimals,
    // "0%" and "60", while an update writes two, which is why the power cell reads "60.00" after
    // the second frame below.
    const QStringList expected{"0 bytes/s", "4", "321", "62", "1", "0", "0%", "0", "100%", "60"};
    for (int c = 0; c < StatisticsWidget::ColumnCount; ++c)
        QCOMPARE(w.cellText(0, c), expected.at(c));
    // no chart window until the operator opens it; the chart gets its first
    // point only with the second frame
    QVERIFY(!w.plot(4));
    QVERIFY(openChart(w, 4));
    // The chart is open but empty, because the first frame leaves no point to draw.
    QCOMPARE(w.plot(4)->graph(0)->dataCount(), 0);
    feed(w, status(4, 322, 24.f, 2.5f, 70));
    QCOMPARE(w.plot(4)->graph(0)->dataCount(), 1);
    QCOMPARE(w.plot(4)->graph(1)->dataCount(), 1);
    QCOMPARE(w.cellText(0, StatisticsWidget::ColTotalBytes), QStringLiteral("124"));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPower), QStringLiteral("60.00"));
    // numbers are stored as numbers
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // The variant type is checked because cellText would look the same for a number stored as
    // text. The loss rate is a string since it carries a per cent sign.
    QCOMPARE(table->item(0, StatisticsWidget::ColId)->data(Qt::DisplayRole).type(), QVariant::LongLong);
    QCOMPARE(table->item(0, StatisticsWidget::ColLossRate)->data(Qt::DisplayRole).type(), QVariant::String);
}

// A number higher than the previous one counts the numbers skipped between them: 10 then 14 loses
// 11, 12 and 13. A lower or equal number loses nothing but becomes the new reference, so 14, 2, 4
// loses only the 3. The rate is lost / (received + lost), here 3 / (2 + 3) = 60%.
void TestStatisticsWidget::lossesBySequenceGaps_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("lossRate");
    QTest::newRow("10 then 14") << QList<int>{10, 14} << 3 << "60.00%";
    QTest::newRow("14 then 2 (wrap or reorder)") << QList<int>{14, 2} << 0 << "0.00%";
    QTest::newRow("gap measured from the low one") << QList<int>{14, 2, 4} << 1 << "25.00%";
    QTest::newRow("repeat") << QList<int>{5, 5, 6} << 0 << "0.00%";
    // The step from 65535 down to 0 is treated like any other lower number, so a wrap adds no
    // losses.
    QTest::newRow("16-bit wrap") << QList<int>{65534, 65535, 0, 1} << 0 << "0.00%";
    QTest::newRow("one in three") << QList<int>{1, 3, 5} << 2 << "40.00%";
}

void TestStatisticsWidget::lossesBySequenceGaps()
{
    QFETCH(QList<int>, sequences);
    QFETCH(int, lost);
    QFETCH(QString, lossRate);
    StatisticsWidget w;
    for (int seq : sequences)
        feed(w, status(2, uint16_t(seq), 1.f, 1.f, 10));
    QCOMPARE(w.rowCount(), 1);
    QCOMPARE(w.cellText(0, StatisticsWidget::ColLoss), QString::number(lost));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPackages), QString::number(sequences.size()));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColLossRate), lossRate);
    // The cell shows the latest number received, even when it is lower than an earlier one.
    QCOMPARE(w.cellText(0, StatisticsWidget::ColSequence), QString::number(sequences.last()));
}

// The percentage is RSSI x 100 / 70 with the fraction dropped: 69 gives 98.57, shown as 98%. It
// isn't capped, so values above 70 go past 100%.
void TestStatisticsWidget::rssiPercent_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<QString>("shown");
    QTest::newRow("70") << 70 << "100%";
    QTest::newRow("35") << 35 << "50%";
    QTest::newRow("80") << 80 << "114%";
    QTest::newRow("0") << 0 << "0%";
    QTest::newRow("69") << 69 << "98%";
    QTest::newRow("255") << 255 << "364%";
}

void TestStatisticsWidget::rssiPercent()
{
    QFETCH(int, rssi);
    QFETCH(QString, shown);
    StatisticsWidget w;
    feed(w, status(1, 1, 1.f, 1.f, uint8_t(rssi)));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColRssi), shown);
    // The first frame creates the row and the second updates it. Both paths write the RSSI cell,
    // so both are checked.
    feed(w, status(1, 2, 1.f, 1.f, uint8_t(rssi)));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColRssi), shown);
}

void TestStatisticsWidget::rssiAndPowerOnlyFromOwnStatusReports()
{
    StatisticsWidget w;
    feed(w, status(1, 1, 24.f, 2.f, 70)); // channel 1: 100%, 48
    feed(w, status(2, 1, 10.f, 1.f, 35)); // channel 2: 50%, 10
    // a non-status frame of channel 1 keeps channel 1's own figures
    feed(w, frame(1, 1, 2, 0x13, 11, 99.f, 99.f, 7));
    // The third frame carried 99, 99 and 7 at the status offsets. Had they been read, or had
    // channel 2's figures leaked in, these cells would differ from 100% and 48.00.
    QCOMPARE(w.cellText(0, StatisticsWidget::ColRssi), QStringLiteral("100%"));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPower), QStringLiteral("48.00"));
    QCOMPARE(w.record(1)->rssi, 70);
    QVERIFY(openChart(w, 1));
    // The chart's first point belongs to the second frame of channel 1, which was no status
    // report. It repeats the RSSI and power kept from the first frame.
    QCOMPARE(w.plot(1)->graph(0)->data()->at(0)->value, 70.0);
    QCOMPARE(w.plot(1)->graph(1)->data()->at(0)->value, 48.0);
    // the first frame of a channel that is no status report starts at 0
    feed(w, frame(0x80, 1, 1, 0x13, 4));
    // Rows are in order of first appearance, so channel 11 is in row 2, after channels 1 and 2.
    QCOMPARE(w.cellText(2, StatisticsWidget::ColId), QStringLiteral("11"));
    QCOMPARE(w.cellText(2, StatisticsWidget::ColRssi), QStringLiteral("0%"));
    QCOMPARE(w.cellText(2, StatisticsWidget::ColPower), QStringLiteral("0"));
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRssi), QStringLiteral("50%"));
}

void TestStatisticsWidget::newChannelTakesNoFiguresFromAnotherFrame()
{
    // One record reused for every frame still holds the figures of the last
    // status report (channel 1's); a new channel's first frame that is no
    // status report must not take them over.
    StatisticsWidget w;
    ClientDataItem record = ClientDataItem::fromFrame(status(1, 1, 24.f, 2.f, 70));
    w.onUpdateStatisticsWidgetData(3, &record);
    const ClientDataItem other = ClientDataItem::fromFrame(frame(0x80, 2, 9, 0x13, 4));
    // Only these four fields are replaced. RSSI 70 and power 48 stay behind in the record on
    // purpose, and the comparison below confirms it before the record is fed.
    record.id = other.id;
    record.sequence = other.sequence;
    record.bytes = other.bytes;
    record.hasStatus = other.hasStatus;
    QCOMPARE(record.rssi, 70);
    w.onUpdateStatisticsWidgetData(3, &record);
    QCOMPARE(w.rowCount(), 2);
    QCOMPARE(w.cellText(1, StatisticsWidget::ColId), QStringLiteral("12"));
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRssi), QStringLiteral("0%"));
    QCOMPARE(w.cellText(1, StatisticsWidget::ColPower), QStringLiteral("0"));
    QCOMPARE(w.record(12)->rssi, 0);
    // and its own status report does set them
    ClientDataItem own = ClientDataItem::fromFrame(frame(0x80, 2, 10, 1, 50, 10.f, 3.f, 35));
    // The same channel now sends a real status report: 35 gives 50%, and 10 x 3 gives 30.00.
    // Channel 1's row must stay as it was.
    w.onUpdateStatisticsWidgetData(3, &own);
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRssi), QStringLiteral("50%"));
    QCOMPARE(w.cellText(1, StatisticsWidget::ColPower), QStringLiteral("30.00"));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColRssi), QStringLiteral("100%"));
}

void TestStatisticsWidget::lossCountBeyond32Bits()
{
    // A sender whose sequence numbers swing between 0 and 65535 counts 65534
    // lost frames at every upward jump; over a long run that passes 2^31.
    ClientDataItem channel;
    // Starts the channel at sequence number 0 and counts as its first package, which is the extra
    // 1 in the package total below.
    channel.init(5, 0, 66, 0, 0.f, 0);
    // Each round goes up once and down once, and only the way up loses frames. 40000 x 65534 is
    // 2621360000, above the 2147483647 an int can hold; with jumps as qint64 the expected product
    // is computed in 64 bits too.
    const qint64 jumps = 40000;
    for (qint64 i = 0; i < jumps; ++i) {
        channel.update(5, 65535, 66, 0, 0.f, 2 * i + 1);
        channel.update(5, 0, 66, 0, 0.f, 2 * i + 2);
    }
    QCOMPARE(channel.lostPackages, jumps * 65534);
    QVERIFY(channel.lostPackages > qint64(INT_MAX));
    QCOMPARE(channel.packages, int(2 * jumps + 1));

    // the window shows the full count and a rate below 100 per cent
    StatisticsWidget w;
    // Six frames with three upward jumps, the first frame only setting the reference: 3 x 65534 =
    // 196602 lost, out of 196608 sent.
    for (int i = 0; i < 3; ++i) {
        feed(w, status(5, 0, 1.f, 1.f, 1));
        feed(w, status(5, 65535, 1.f, 1.f, 1));
    }
    QCOMPARE(w.cellText(0, StatisticsWidget::ColLoss), QString::number(3 * 65534));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColLossRate), QStringLiteral("%1%").arg(3.0 * 65534 * 100 / (6 + 3 * 65534), 0, 'f', 2));
}

void TestStatisticsWidget::nonFinitePowerShownAsDash()
{
    StatisticsWidget w;
    // A NaN voltage makes the power NaN, and the infinite voltage below makes it infinite. The
    // first frame tests the new row, the second the update.
    feed(w, status(5, 1, std::numeric_limits<float>::quiet_NaN(), 1.f, 70));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPower), QStringLiteral("-"));
    feed(w, status(5, 2, std::numeric_limits<float>::infinity(), 2.f, 70));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPower), QStringLiteral("-"));
    QVERIFY(openChart(w, 5));
    // Each graph decides for itself: the second frame still gives a signal point, though its power
    // can't be drawn.
    QCOMPARE(w.plot(5)->graph(0)->dataCount(), 1); // signal plotted
    QCOMPARE(w.plot(5)->graph(1)->dataCount(), 0); // power not
    feed(w, status(5, 3, 3.f, 2.f, 70));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPower), QStringLiteral("6.00"));
    QCOMPARE(w.plot(5)->graph(1)->dataCount(), 1);
}

void TestStatisticsWidget::delayOnMonotonicTicks()
{
    StatisticsWidget w;
    Clock clock;
    clock.now = 5000000000LL; // beyond 32 bits
    // Set before the first frame, so that both ends of the first delay are taken from the same
    // clock.
    w.setTickSource(clock.source());
    feed(w, status(3, 1, 1.f, 1.f, 1));
    clock.now += 250;
    feed(w, status(3, 2, 1.f, 1.f, 1));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColDelay), QStringLiteral("250"));
    clock.now += 40;
    feed(w, status(3, 3, 1.f, 1.f, 1));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColDelay), QStringLiteral("40"));
    // The start value plus both steps, 5000000000 + 250 + 40. A tick cut down to 32 bits would not
    // match.
    QCOMPARE(w.record(3)->lastTick, 5000000290LL);
}

void TestStatisticsWidget::rowColoursAndIdleTick()
{
    StatisticsWidget w;
    feed(w, status(1, 1, 1.f, 1.f, 1)); // counted as 62 bytes
    feed(w, status(2, 1, 1.f, 1.f, 1));
    for (int c = 0; c < StatisticsWidget::ColumnCount; ++c) {
        QCOMPARE(w.cellBackground(0, c), kEven);
        QCOMPARE(w.cellBackground(1, c), kOdd);
    }
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // Column 3 is Total Bytes, whose text is blue.
    QCOMPARE(table->item(1, 3)->foreground().color(), QColor(Qt::blue));

    feed(w, status(1, 2, 1.f, 1.f, 1));
    w.onCalcByteRate();
    // The tick shows the bytes gathered since the tick before it, or since the row was added.
    // Channel 1 had two frames of 62 bytes, channel 2 had one.
    QCOMPARE(w.cellText(0, StatisticsWidget::ColRate), QStringLiteral("124 bytes/s"));
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRate), QStringLiteral("62 bytes/s"));
    QCOMPARE(w.cellBackground(0, 5), kEven);
    QCOMPARE(w.cellBackground(1, 5), kOdd);

    // a second without frames of channel 2
    feed(w, status(1, 3, 1.f, 1.f, 1));
    w.onCalcByteRate();
    // The previous tick started the byte count again from 0. Since then only channel 1 has sent,
    // so the whole row of channel 2 changes colour.
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRate), QStringLiteral("0 bytes/s"));
    for (int c = 0; c < StatisticsWidget::ColumnCount; ++c)
        QCOMPARE(w.cellBackground(1, c), kIdle);
    QCOMPARE(w.cellBackground(0, 0), kEven);

    // it comes back
    feed(w, status(2, 2, 1.f, 1.f, 1));
    w.onCalcByteRate();
    // The row gets back the colour of its own position, not a fixed one.
    QCOMPARE(w.cellBackground(1, 0), kOdd);
    QCOMPARE(w.cellText(1, StatisticsWidget::ColRate), QStringLiteral("62 bytes/s"));
}

void TestStatisticsWidget::plotKeepsLast500_data()
{
    // A chart opened late shows what one open all along shows.
    QTest::addColumn<int>("openedAfter");
    QTest::newRow("opened at the first frame") << 1;
    QTest::newRow("opened midway") << 300;
    QTest::newRow("opened at the end") << 600;
}

void TestStatisticsWidget::plotKeepsLast500()
{
    QFETCH(int, openedAfter);
    StatisticsWidget w;
    QCustomPlot *plot = nullptr;
    for (int i = 1; i <= 600; ++i) {
        // Power is 12 x (i % 5), so it runs from 0 to 48, while the RSSI reaches 69. The two
        // ranges differ so that the axis check below can tell which graph the value axis was
        // fitted to.
        feed(w, status(7, uint16_t(i), 12.f, float(i % 5), uint8_t(i % 70)));
        if (i == openedAfter)
            plot = openChart(w, 7);
    }
    QVERIFY(plot);
    QCOMPARE(w.plot(7), plot);
    for (int g = 0; g < 2; ++g) {
        QCPGraph *graph = plot->graph(g);
        // The key is the package number. After frame 600 the points from 600 - 500 = 100 on are
        // kept, both ends included, which makes 501 points.
        QCOMPARE(graph->data()->constBegin()->key, 100.0);
        QCOMPARE((graph->data()->constEnd() - 1)->key, 600.0);
        QCOMPARE(graph->dataCount(), 501);
    }
    // 600 % 70 = 40, the RSSI of the last frame. constEnd points one past the last point, hence
    // the step back.
    QCOMPARE((plot->graph(0)->data()->constEnd() - 1)->value, double(600 % 70));
    QCOMPARE(plot->xAxis->range().lower, 100.0);
    QCOMPARE(plot->xAxis->range().upper, 600.0);
    // value axis fitted to the power graph (0 .. 48)
    QCOMPARE(plot->yAxis->range().lower, 0.0);
    QCOMPARE(plot->yAxis->range().upper, 48.0);
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPackages), QStringLiteral("600"));
}

// Frames with garbled or spoofed channel ids each add a row, but no chart
// window is built for a channel until the operator opens it.
void TestStatisticsWidget::chartWindowOnlyWhenOpened()
{
    const int before = chartWindowsAlive();
    StatisticsWidget w;
    for (int type : {0x31, 0x32, 0x33})
        for (int id = 0; id < 256; ++id)
            feed(w, frame(uint8_t(type), uint8_t(id), 1, 3, 8));
    // Different type and id pairs may lead to the same channel number, so far fewer rows than the
    // 768 frames are to be expected.
    QVERIFY(w.rowCount() > 250);
    QCOMPARE(w.plotCount(), 0);
    QCOMPARE(chartWindowsAlive(), before);

    QVERIFY(openChart(w, 41));
    QCOMPARE(w.plotCount(), 1);
    // Exactly one more window than before: opening one channel must not build charts for the
    // others.
    QCOMPARE(chartWindowsAlive(), before + 1);
    QCOMPARE(openChart(w, 41), w.plot(41)); // opening again reuses it
    QCOMPARE(chartWindowsAlive(), before + 1);
    w.plot(41)->hide();
}

void TestStatisticsWidget::removeAndReset()
{
    StatisticsWidget w;
    feed(w, status(1, 1, 1.f, 1.f, 1));
    feed(w, status(2, 1, 1.f, 1.f, 1));
    QPointer<QCustomPlot> plot1 = openChart(w, 1);
    QVERIFY(plot1);
    ClientDataItem item;
    item.id = 1;
    // Flag 2 removes the channel. Only the id of the item is filled in, so that is all a removal
    // needs.
    w.onUpdateStatisticsWidgetData(2, &item);
    QCOMPARE(w.rowCount(), 1);
    // A QPointer turns null when its object is destroyed. No event loop runs in between, so the
    // chart has to be gone by the time the call returns.
    QVERIFY(plot1.isNull());
    QVERIFY(!w.record(1));
    // Channel 2 has moved up into row 0.
    QCOMPARE(w.cellText(0, StatisticsWidget::ColId), QStringLiteral("2"));
    // removing a channel without row changes nothing
    item.id = 9;
    w.onUpdateStatisticsWidgetData(2, &item);
    QCOMPARE(w.rowCount(), 1);

    // flag 1 always adds
    item = ClientDataItem::fromFrame(status(3, 5, 1.f, 1.f, 1));
    w.onUpdateStatisticsWidgetData(1, &item);
    QCOMPARE(w.rowCount(), 2);

    // Start of a match: clearAll
    QPointer<QCustomPlot> plot2 = openChart(w, 2);
    QVERIFY(plot2);
    // Drops rows, charts and records together. A chart or record left behind would tie old data to
    // a channel that appears again.
    w.clearAll();
    QCOMPARE(w.rowCount(), 0);
    QCOMPARE(w.plotCount(), 0);
    QVERIFY(plot2.isNull());
    QVERIFY(!w.record(2));
    // counting starts afresh
    feed(w, status(2, 50, 1.f, 1.f, 1));
    QCOMPARE(w.cellText(0, StatisticsWidget::ColPackages), QStringLiteral("1"));
    // Before the clear, channel 2 stood at sequence number 1. Had that been kept, number 50 would
    // count 48 losses.
    QCOMPARE(w.cellText(0, StatisticsWidget::ColLoss), QStringLiteral("0"));
}

void TestStatisticsWidget::deleteKeyClears()
{
    StatisticsWidget w;
    for (uint8_t id = 1; id <= 4; ++id)
        feed(w, status(id, 1, 1.f, 1.f, 1));
    QPointer<QCustomPlot> plot = openChart(w, 3);
    QVERIFY(plot);
    // Another key must leave the table alone. The clearing is triggered by the release event, and
    // no press is sent at all.
    QTest::keyRelease(&w, Qt::Key_A);
    QCOMPARE(w.rowCount(), 4);
    QTest::keyRelease(&w, Qt::Key_Delete);
    QCOMPARE(w.rowCount(), 0);
    QCOMPARE(w.plotCount(), 0);
    QVERIFY(plot.isNull());
}

void TestStatisticsWidget::closeOnlyClosesPlots()
{
    StatisticsWidget w;
    feed(w, status(1, 1, 1.f, 1.f, 1));
    QPointer<QCustomPlot> plot = openChart(w, 1);
    QVERIFY(plot);
    QVERIFY(plot->isVisible());
    // The window was never shown, but Qt sends a close event to a hidden widget as well.
    w.close();
    // Unlike clearing, closing only hides the chart: the object and the channel's row both remain.
    QVERIFY(!plot.isNull());
    QVERIFY(!plot->isVisible());
    QCOMPARE(w.rowCount(), 1);
}

void TestStatisticsWidget::doubleClickShowsPlot()
{
    StatisticsWidget w;
    feed(w, status(1, 1, 1.f, 1.f, 1));
    feed(w, status(6, 1, 1.f, 1.f, 1));
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // Row 1 belongs to channel 6, so using the row index as channel would open the wrong chart.
    // Column 4 stands for any cell of the row.
    emit table->itemDoubleClicked(table->item(1, 4));
    QVERIFY(w.plot(6));
    QVERIFY(w.plot(6)->isVisible());
    QVERIFY(!w.plot(1)); // the other channel's chart was never opened
    w.plot(6)->hide();
}

void TestStatisticsWidget::formAndTable()
{
    StatisticsWidget w;
    QCOMPARE(w.objectName(), QStringLiteral("StatisticsWidget"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Statistics - press Del to clean datas"));
    QCOMPARE(w.size(), QSize(1041, 607));
    QVERIFY(!w.isModal());
    auto *reset = w.findChild<QPushButton *>(QStringLiteral("btn_reset"));
    QVERIFY(reset);
    QCOMPARE(reset->text(), QStringLiteral("Reset"));
    // isHidden tells whether the button itself was hidden. isVisible would be false for every
    // child here, because the window was never shown.
    QVERIFY(reset->isHidden());
    auto *box = w.findChild<QGroupBox *>(QStringLiteral("groupBox"));
    QCOMPARE(box->title(), QStringLiteral("Statistics"));

    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    // The order must match the column constants of StatisticsWidget, which the other tests use to
    // address cells.
    const QStringList headers{"Rate", "ID", "Sequence", "Total Bytes", "Total Packages",
                              "Loss Packages", "Loss Rate", "Delay", "RSSI", "Power"};
    QCOMPARE(table->columnCount(), 10);
    for (int c = 0; c < 10; ++c)
        QCOMPARE(table->horizontalHeaderItem(c)->text(), headers.at(c));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The grid is switched on, but with no pen it draws no lines.
    QCOMPARE(table->gridStyle(), Qt::NoPen);
    QVERIFY(table->showGrid());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->horizontalHeader()->height(), 25);
    QVERIFY(!table->horizontalHeader()->sectionsClickable());
    QVERIFY(table->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(table->iconSize(), QSize(24, 24));
    QCOMPARE(table->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(w.styleSheet().contains(QStringLiteral("rgba(60, 60, 60, 200)")));

    feed(w, status(2, 1, 1.f, 1.f, 1));
    QCustomPlot *plot = openChart(w, 2);
    QVERIFY(plot);
    plot->hide();
    QCOMPARE(plot->windowTitle(), QStringLiteral("Plot 2"));
    QCOMPARE(plot->size(), QSize(800, 300));
    QCOMPARE(plot->graphCount(), 2);
    QCOMPARE(plot->graph(0)->name(), QStringLiteral("Signal"));
    QCOMPARE(plot->graph(0)->pen().color(), QColor(Qt::red));
    QCOMPARE(plot->graph(0)->pen().width(), 2);
    QCOMPARE(plot->graph(1)->name(), QStringLiteral("Power"));
    QCOMPARE(plot->graph(1)->pen().color(), QColor(Qt::blue));
    // After a single frame the chart has no points yet, so both axes still have their starting
    // ranges, not fitted ones.
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 500));
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 72));
    QVERIFY(!plot->xAxis->ticks());
    QCOMPARE(plot->yAxis->upperEnding().style(), QCPLineEnding::esSpikeArrow);
    QVERIFY(plot->legend->visible());
    QCOMPARE(plot->itemCount(), 1);
    auto *line = qobject_cast<QCPItemStraightLine *>(plot->item(0));
    QVERIFY(line);
    // Both points have the value 60, so the straight line runs level across the chart at 60.
    QCOMPARE(line->point1->coords(), QPointF(0, 60));
    QCOMPARE(line->point2->coords(), QPointF(1, 60));
}

void TestStatisticsWidget::reviewShots()
{
    StatisticsWidget w;
    Clock clock;
    w.setTickSource(clock.source());
    for (int i = 1; i <= 240; ++i) {
        clock.now += 20;
        const float wave = float(10 + 8 * std::sin(i / 15.0));
        // Robot 3 skips every seventh frame. That leaves 34 gaps of one frame within the 240, so
        // its row shows losses in the picture.
        for (uint8_t id : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(7)})
            if (!(id == 3 && i % 7 == 0))
                feed(w, status(id, uint16_t(i), 24.f, wave / 10.f * id, uint8_t(50 + (i + id * 9) % 25)));
    }
    feed(w, frame(0x80, 1, 1, 1, 50, 24.f, 1.f, 60));
    feed(w, frame(0x31, 1, 1, 3, 8));
    // The first tick uses up all bytes so far. Then only channel 1 sends before the second tick,
    // so its row keeps a rate and the other five appear in the idle colour.
    w.onCalcByteRate();
    feed(w, status(1, 241, 24.f, 1.f, 66));
    w.onCalcByteRate();
    takeReviewShot(w.grab().toImage(), QStringLiteral("statistics_window"));
    // A failed check inside a helper returns only from that helper, so the test has to stop here
    // by itself.
    if (QTest::currentTestFailed())
        return;

    QCustomPlot *plot = openChart(w, 2);
    QVERIFY(plot);
    plot->hide();
    plot->replot();
    // Drawn straight to a pixmap of the given size, so the chart window can stay hidden.
    takeReviewShot(plot->toPixmap(800, 300).toImage(), QStringLiteral("statistics_plot"));
}

// Creates the QApplication that widgets need before any slot runs.
QTEST_MAIN(TestStatisticsWidget)
#include "test_statistics_widget.moc"
