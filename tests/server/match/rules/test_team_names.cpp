// The team-names text of the clients: the two names and the ten robot
// labels joined by ";", with a ";" or NUL inside a name made a blank.
#include "TeamNames.h"

#include <QtTest>

class TestTeamNames : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
};

void TestTeamNames::text_data()
{
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain names") << "Alpha" << "Beta" << "Alpha;Beta;R1;B1";
    QTest::newRow("empty names still give the separators") << "" << "" << ";;R1;B1";
    QTest::newRow("a separator in a name") << "A;B" << "C" << "A B;C;R1;B1";
    QTest::newRow("a NUL in a name") << QString(QStringLiteral("Al") + QChar(0) + QStringLiteral("pha")) << "Beta"
                                     << "Al pha;Beta;R1;B1";
    QTest::newRow("Chinese names") << QStringLiteral("红队") << QStringLiteral("蓝队") << QStringLiteral("红队;蓝队;R1;B1");
}

void TestTeamNames::text()
{
    QFETCH(QString, red);
    QFETCH(QString, blue);
    QFETCH(QString, expected);
    const QString t = teamNamesText(red, blue, {QStringLiteral("R1"), QStringLiteral("B1")});
    QCOMPARE(t, expected);
    QCOMPARE(t.split(QLatin1Char(';')).size(), 4);
}

QTEST_APPLESS_MAIN(TestTeamNames)
#include "test_team_names.moc"
