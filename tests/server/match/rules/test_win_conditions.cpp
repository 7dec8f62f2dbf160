// The win-condition rules of the judge table: which of the 32 combinations
// of the five conditions the save accepts, the row sets the server writes in
// full, and what survives of a stored row.
#include "WinConditions.h"

#include <QtTest>

// Runs the win-condition functions against tables of expected answers. Qt Test calls a slot once
// for each row added by the slot of the same name ending in _data, and QFETCH pulls the row's
// columns by name, so a column and its fetch must agree in name and type. rowSets() has no table
// and runs once. Each slot builds its own input, so no slot depends on another having run before
// it.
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
    // The row name is itself the input: everyCombination() decodes it, so editing a name changes
    // the case being tested.
    QTest::addColumn<bool>("accepted");
    // The row name lists the checked conditions by id ('-': unchecked).
    // Refused: nothing checked, or the three time-up conditions 2, 3 and 4
    // together.
    QTest::newRow("-----") << false;
    QTest::newRow("0----") << true;
    QTest::newRow("-1---") << true;
    QTest::newRow("01---") << true;
    QTest::newRow("--2--") << true;
    QTest::newRow("0-2--") << true;
    QTest::newRow("-12--") << true;
    QTest::newRow("012--") << true;
    QTest::newRow("---3-") << true;
    QTest::newRow("0--3-") << true;
    QTest::newRow("-1-3-") << true;
    QTest::newRow("01-3-") << true;
    QTest::newRow("--23-") << true;
    QTest::newRow("0-23-") << true;
    QTest::newRow("-123-") << true;
    QTest::newRow("0123-") << true;
    QTest::newRow("----4") << true;
    QTest::newRow("0---4") << true;
    QTest::newRow("-1--4") << true;
    QTest::newRow("01--4") << true;
    QTest::newRow("--2-4") << true;
    QTest::newRow("0-2-4") << true;
    QTest::newRow("-12-4") << true;
    QTest::newRow("012-4") << true;
    QTest::newRow("---34") << true;
    QTest::newRow("0--34") << true;
    QTest::newRow("-1-34") << true;
    QTest::newRow("01-34") << true;
    // From here on 2, 3 and 4 are all checked, and adding 0 or 1 does not make the set acceptable.
    QTest::newRow("--234") << false;
    QTest::newRow("0-234") << false;
    QTest::newRow("-1234") << false;
    QTest::newRow("01234") << false;
}

void TestWinConditions::everyCombination()
{
    QFETCH(bool, accepted);
    // Character i stands for condition i, and anything but '-' counts as checked: "0-2-4" becomes
    // {true, false, true, false, true}. A name shorter than WIN_CONDITION_COUNT would make at(i)
    // read out of range.
    const QString checked = QString::fromLatin1(QTest::currentDataTag());
    winconditions::Checks checks{};
    for (int i = 0; i < WIN_CONDITION_COUNT; ++i)
        checks[static_cast<size_t>(i)] = checked.at(i) != QLatin1Char('-');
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
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The first set has conditions 0 and 2 on, the second 2 and 4.
    QCOMPARE(winconditions::loadDefaults(), (winconditions::Checks{true, false, true, false, false}));
    QCOMPARE(winconditions::defaultModel(), (winconditions::Checks{false, false, true, false, true}));
    QVERIFY(winconditions::accepted(winconditions::loadDefaults()));
    QVERIFY(winconditions::accepted(winconditions::defaultModel()));
    // In Qt these flags are 1, 16 and 32, which add up to the 49 that storedRows_data() expects.
    QCOMPARE(int(winconditions::USABLE_ROW_FLAGS),
             int(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
}

void TestWinConditions::storedRows_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("flags");
    // 49 is no condition id, so the id is -1, while its three flag bits are kept.
    QTest::newRow("usable row") << 49 << -1 << 49;
    QTest::newRow("switched-off base row") << 0 << 0 << 0;
    QTest::newRow("editable and draggable bits dropped") << 255 << -1 << 49;
    // 0x131 is 256 + 49, so masking with 49 drops the 256.
    QTest::newRow("high bits dropped") << 0x131 << -1 << 49;
    QTest::newRow("last id") << 4 << 4 << 0;
    // In two's complement -3 ends in the bits 11111101, so all three bits of 49 are set in it and
    // the expected flags are 49.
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
    // Each list needs at least WIN_CONDITION_COUNT entries, because ids[i] is read without looking
    // at the list's length.
    for (int i = 0; i < WIN_CONDITION_COUNT; ++i)
        a[static_cast<size_t>(i)] = ids[i];
    QCOMPARE(winconditions::eachOnce(a), once);
}

QTEST_MAIN(TestWinConditions)
#include "test_win_conditions.moc"
