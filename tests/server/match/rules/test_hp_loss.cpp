// The HP-loss table and the shares of the chart that replaces a killed
// robot's panel (and goes to its team client).
#include "HpLoss.h"

#include <QtTest>

#include <cmath>
#include <limits>

// HpLossRow is used as a column type, and QTest::addColumn and QFETCH work only with types known
// to the meta-type system. The declaration must stand outside any namespace and before the first
// use.
Q_DECLARE_METATYPE(HpLossRow)

class TestHpLoss : public QObject {
    Q_OBJECT
private slots:
    void shares_data();
    void shares();
    void columns_data();
    void columns();
    void onlyNonNegativeAmountsEnterAndCellsSaturate();
};

namespace {

// Fills the row from column 0 and leaves the rest at 0: row({600, 150}) has losses in columns 0
// and 1 only. The list must not be longer than the row, as the index is not checked.
HpLossRow row(std::initializer_list<uint32_t> cells)
{
    HpLossRow r{};
    size_t i = 0;
    for (uint32_t c : cells)
        r[i++] = c;
    return r;
}

} // namespace

void TestHpLoss::shares_data()
{
    QTest::addColumn<HpLossRow>("losses");
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<float>>("expected"); // six shares, the last with the unexplained rest

    // 600 and 150 of 1500 are 40 % and 10 %; the missing 750 make up the 50 % in the last share.
    QTest::newRow("infantry killed: the unexplained 750 goes to punish")
        << row({600, 150}) << 1500 << QList<float>{40, 10, 0, 0, 0, 50};
    // The losses add up to 2000, more than the maximum, so 2000 is the whole: 1500 gives 75 % and
    // 500 gives 25 %, with no rest to add.
    QTest::newRow("losses above the maximum are shares of their total")
        << row({1500, 0, 0, 0, 0, 500}) << 1500 << QList<float>{75, 0, 0, 0, 0, 25};
    QTest::newRow("no recorded loss: all punish") << row({}) << 1500 << QList<float>{0, 0, 0, 0, 0, 100};
    // Six times 100 explains 600 of 1000; the last share gets its own 100 plus the rest of 400,
    // which makes 50 %.
    QTest::newRow("every cause") << row({100, 100, 100, 100, 100, 100}) << 1000
                                 << QList<float>{10, 10, 10, 10, 10, 50};
    QTest::newRow("a maximum of 0 counts as 1, nothing divides by zero")
        << row({}) << 0 << QList<float>{0, 0, 0, 0, 0, 100};
    // The maximum counts as 1 and the loss of 10 exceeds it, so 10 is the whole and the share is
    // 100 %.
    QTest::newRow("a maximum of 0 with a loss") << row({10}) << 0 << QList<float>{100, 0, 0, 0, 0, 0};
    // Were the two 900s counted, the total would pass the maximum of 100 and no rest would be left
    // for the last share.
    QTest::newRow("columns 6 and 7 are not causes") << row({0, 0, 0, 0, 0, 0, 900, 900}) << 100
                                                    << QList<float>{0, 0, 0, 0, 0, 100};
    // Two such cells add up to 4294967294, which no longer fits a signed 32-bit sum.
    const uint32_t big = uint32_t(std::numeric_limits<int32_t>::max());
    QTest::newRow("saturated cells still give finite shares")
        << row({big, big}) << 1500 << QList<float>{50, 50, 0, 0, 0, 0};
}

void TestHpLoss::shares()
{
    QFETCH(HpLossRow, losses);
    QFETCH(int, max);
    QFETCH(QList<float>, expected);
    const HpLossShares s = hpLossShares(losses, max);
    float sum = 0;
    for (int c = 0; c < HP_LOSS_CAUSES; ++c) {
        const float v = s.share[size_t(c)];
        QVERIFY2(std::isfinite(v) && v >= 0.0f && v <= 100.0f, qPrintable(QString::number(double(v))));
        QVERIFY2(std::fabs(v - expected[c]) < 1e-3f,
                 qPrintable(QStringLiteral("cause %1: %2 instead of %3").arg(c).arg(double(v)).arg(double(expected[c]))));
        sum += v;
    }
    // The shares fill the chart completely, because the unexplained rest is part of the last one.
    QVERIFY(std::fabs(sum - 100.0f) < 1e-3f);
}

// Reason 5 has no column, so reason 6 moves down to column 5. A result of -1 means that the reason
// is not entered in the table.
void TestHpLoss::columns_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("column");
    for (int r = 0; r <= 4; ++r)
        QTest::newRow(qPrintable(QStringLiteral("reason %1").arg(r))) << r << r;
    QTest::newRow("occupied area (5)") << 5 << -1;
    QTest::newRow("punish (6)") << 6 << 5;
    QTest::newRow("uav illegal (7)") << 7 << -1;
    QTest::newRow("server kill (13)") << 13 << -1;
    QTest::newRow("beyond the table (15)") << 15 << -1;
}

void TestHpLoss::columns()
{
    QFETCH(int, reason);
    QFETCH(int, column);
    QCOMPARE(hpLossColumn(uint8_t(reason)), column);
}

void TestHpLoss::onlyNonNegativeAmountsEnterAndCellsSaturate()
{
    HpLossRow r{};
    addHpLoss(r, 0, 500);
    addHpLoss(r, 0, -700); // a restore that found more HP than remembered
    addHpLoss(r, -1, 100); // a reason that is no cause
    // Column 6 exists in the row but is no cause, so the amount is discarded and r[6] is still 0
    // at the end.
    addHpLoss(r, 6, 100);
    QCOMPARE(r[0], 500u);
    QCOMPARE(hpLossTotal(r), qint64(500));
    // The amount is far above the cell's limit and is cut to 2147483647; adding 5 more must leave
    // the cell there instead of wrapping round.
    addHpLoss(r, 1, std::numeric_limits<int64_t>::max() / 2);
    addHpLoss(r, 1, 5);
    QCOMPARE(r[1], uint32_t(std::numeric_limits<int32_t>::max()));
    QCOMPARE(r[6], 0u);
}

QTEST_APPLESS_MAIN(TestHpLoss)
#include "test_hp_loss.moc"
