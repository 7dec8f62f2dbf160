// The win-condition rules of the judge table: which of the 32 combinations
// of the five conditions the save accepts, the row sets the server writes in
// full, and what survives of a stored row.
#include "WinConditions.h"

#include <QtTest>

class TestWinConditions : public QObject {
    Q_OBJECT
private slots:
    void everyCombination_data();
    void everyCombination();
    void names_data();
    void names();
    void rowSets();
    void storedRows_data();
    void storedRows();
    void eachConditionOnce_data();
    void eachConditionOnce();
};

void TestWinConditions::everyCombination_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("accepted");
    // Bit i of the mask: condition i checked. Refused: nothing checked, or
    // the three time-up conditions 2, 3 and 4 together.
    for (int mask = 0; mask < 32; ++mask) {
        const bool allTimeUp = (mask & 0x1C) == 0x1C;
        const bool accepted = mask != 0 && !allTimeUp;
        QTest::newRow(qPrintable(QStringLiteral("%1%2%3%4%5")
                                     .arg(mask & 1 ? '0' : '-')
                                     .arg(mask & 2 ? '1' : '-')
                                     .arg(mask & 4 ? '2' : '-')
                                     .arg(mask & 8 ? '3' : '-')
                                     .arg(mask & 16 ? '4' : '-')))
            << mask << accepted;
    }
}

void TestWinConditions::everyCombination()
{
    QFETCH(int, mask);
    QFETCH(bool, accepted);
    winconditions::Checks checks{};
    for (int i = 0; i < WIN_CONDITION_COUNT; ++i)
        checks[static_cast<size_t>(i)] = (mask >> i) & 1;
    QCOMPARE(winconditions::accepted(checks), accepted);
}

void TestWinConditions::names_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("base");
    QTest::newRow("0") << 0 << QStringLiteral("基地被摧毁") << true;
    QTest::newRow("1") << 1 << QStringLiteral("可移动机器人被团灭") << false;
    QTest::newRow("2") << 2 << QStringLiteral("比赛时间到，基地与机器人剩余血量") << true;
    QTest::newRow("3") << 3 << QStringLiteral("比赛时间到，机器人剩余血量") << false;
    QTest::newRow("4") << 4 << QStringLiteral("比赛时间到，基地血量") << true;
    QTest::newRow("-1") << -1 << QString() << false;
    QTest::newRow("5") << 5 << QString() << false;
}

void TestWinConditions::names()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(bool, base);
    QCOMPARE(winconditions::name(id), name);
    QCOMPARE(winconditions::isBaseCondition(id), base);
}

void TestWinConditions::rowSets()
{
    QCOMPARE(winconditions::loadDefaults(), (winconditions::Checks{true, false, true, false, false}));
    QCOMPARE(winconditions::defaultModel(), (winconditions::Checks{false, false, true, false, true}));
    QVERIFY(winconditions::accepted(winconditions::loadDefaults()));
    QVERIFY(winconditions::accepted(winconditions::defaultModel()));
    QCOMPARE(int(winconditions::USABLE_ROW_FLAGS),
             int(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
}

void TestWinConditions::storedRows_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("flags");
    QTest::newRow("usable row") << 49 << -1 << 49;
    QTest::newRow("switched-off base row") << 0 << 0 << 0;
    QTest::newRow("editable and draggable bits dropped") << 255 << -1 << 49;
    QTest::newRow("high bits dropped") << 0x131 << -1 << 49;
    QTest::newRow("last id") << 4 << 4 << 0;
    QTest::newRow("negative") << -3 << -1 << (-3 & 49);
}

void TestWinConditions::storedRows()
{
    QFETCH(int, value);
    QFETCH(int, id);
    QFETCH(int, flags);
    QCOMPARE(winconditions::storedId(value), id);
    QCOMPARE(int(winconditions::storedFlags(value)), flags);
}

void TestWinConditions::eachConditionOnce_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<bool>("once");
    QTest::newRow("in order") << QList<int>{0, 1, 2, 3, 4} << true;
    QTest::newRow("reordered") << QList<int>{4, 2, 0, 3, 1} << true;
    QTest::newRow("one twice") << QList<int>{0, 1, 2, 3, 3} << false;
    QTest::newRow("out of range") << QList<int>{0, 1, 2, 3, 7} << false;
    QTest::newRow("negative") << QList<int>{-1, 1, 2, 3, 4} << false;
}

void TestWinConditions::eachConditionOnce()
{
    QFETCH(QList<int>, ids);
    QFETCH(bool, once);
    winconditions::Ids a{};
    for (int i = 0; i < WIN_CONDITION_COUNT; ++i)
        a[static_cast<size_t>(i)] = ids[i];
    QCOMPARE(winconditions::eachOnce(a), once);
}

QTEST_MAIN(TestWinConditions)
#include "test_win_conditions.moc"
