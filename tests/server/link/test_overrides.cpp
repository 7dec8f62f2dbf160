// Every address, port and directory of the links has the field network's
// default and an environment override; bad values fall back to the default.
#include "ConsoleLog.h"
#include "Overrides.h"

#include <QtTest>

#include <cstdio>

// Checks the getters that read link addresses, ports and directories from the environment, first
// with nothing set, then with valid values, then with malformed ones, and calls the endpoint and
// subnet parsers directly on text. The tests share one piece of state, the process environment. Qt
// Test runs cleanup() after each test function and each data row, so a value set in one row is
// gone before the next. The functions ending in _data build the rows that their namesakes fetch by
// column name, so column names and types must match on both sides.
class TestOverrides : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void defaults();
    void overridden();
    void badValuesKeepDefaults_data();
    void badValuesKeepDefaults();
    void endpointParser_data();
    void endpointParser();
    void subnetParser_data();
    void subnetParser();

private:
    // A variable that a test sets must be listed here, otherwise its value leaks into the rows and
    // tests that follow.
    const QList<QByteArray> vars = {"SKIRMIX_ROBOT_PORT",  "SKIRMIX_ROBOT_BROADCAST",  "SKIRMIX_ROBOT_SOURCES",
                                    "SKIRMIX_CLIENT_PORT", "SKIRMIX_CLIENT_MULTICAST", "SKIRMIX_DEVICE_PORT",
                                    "SKIRMIX_DEVICE_NET",  "SKIRMIX_APP_DIR"};
    FILE *sink = nullptr;
};

void TestOverrides::initTestCase()
{
    // Runs once before the tests, so the log output is already redirected when the first getter is
    // called.
    sink = std::tmpfile();
    consolelog::setOutput(sink, 0);
}

void TestOverrides::cleanup()
{
    for (const QByteArray &v : vars)
        qunsetenv(v.constData());
}

void TestOverrides::defaults()
{
    // Qt Test calls cleanup() only after a test, and this one runs first, so variables inherited
    // from the shell must be removed by hand.
    cleanup();
    QCOMPARE(skirmixRobotPort(), quint16(62101));
    QCOMPARE(skirmixRobotBroadcast().address, QHostAddress(QStringLiteral("192.168.1.255")));
    QCOMPARE(skirmixRobotBroadcast().port, quint16(60000));
    QCOMPARE(skirmixRobotSources(), qMakePair(QHostAddress(QStringLiteral("192.168.1.0")), 24));
    QCOMPARE(skirmixClientPort(), quint16(5555));
    QCOMPARE(skirmixClientMulticast().address, QHostAddress(QStringLiteral("239.255.43.22")));
    QCOMPARE(skirmixClientMulticast().port, quint16(53628));
    QCOMPARE(skirmixDevicePort(), quint16(6000));
    QCOMPARE(skirmixDeviceNet(), QStringLiteral("192.168.0"));
    QCOMPARE(skirmixAppDir(), QCoreApplication::applicationDirPath());
}

void TestOverrides::overridden()
{
    // defaults() has already called these getters in the same process, so this test passes only if
    // they read the environment again on each call.
    qputenv("SKIRMIX_ROBOT_PORT", "40001");
    qputenv("SKIRMIX_ROBOT_BROADCAST", "127.0.0.1:40002");
    qputenv("SKIRMIX_ROBOT_SOURCES", "127.0.0.0/8");
    // Zero is valid for a port to bind, unlike the port of an endpoint, which endpointParser
    // expects to be refused.
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    // The surrounding spaces must be ignored, and a unicast address is accepted here too.
    qputenv("SKIRMIX_CLIENT_MULTICAST", " 127.0.0.9:40003 ");
    qputenv("SKIRMIX_DEVICE_PORT", "40004");
    qputenv("SKIRMIX_DEVICE_NET", "127.0.0");
    qputenv("SKIRMIX_APP_DIR", "/tmp/some app dir");
    QCOMPARE(skirmixRobotPort(), quint16(40001));
    QCOMPARE(skirmixRobotBroadcast().address, QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(skirmixRobotBroadcast().port, quint16(40002));
    QCOMPARE(skirmixRobotSources(), qMakePair(QHostAddress(QStringLiteral("127.0.0.0")), 8));
    QCOMPARE(skirmixClientPort(), quint16(0)); // 0: any free port
    QCOMPARE(skirmixClientMulticast().address, QHostAddress(QStringLiteral("127.0.0.9")));
    QCOMPARE(skirmixClientMulticast().port, quint16(40003));
    QCOMPARE(skirmixDevicePort(), quint16(40004));
    QCOMPARE(skirmixDeviceNet(), QStringLiteral("127.0.0"));
    QCOMPARE(skirmixAppDir(), QStringLiteral("/tmp/some app dir"));
}

void TestOverrides::badValuesKeepDefaults_data()
{
    QTest::addColumn<QByteArray>("var");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("port not a number") << QByteArray("SKIRMIX_ROBOT_PORT") << QByteArray("abc");
    // Cut to 16 bits, 70000 would become 4464, a plausible port, so the range has to be checked
    // before narrowing.
    QTest::newRow("port too large") << QByteArray("SKIRMIX_CLIENT_PORT") << QByteArray("70000");
    QTest::newRow("port negative") << QByteArray("SKIRMIX_DEVICE_PORT") << QByteArray("-5");
    QTest::newRow("broadcast without port") << QByteArray("SKIRMIX_ROBOT_BROADCAST") << QByteArray("127.0.0.1");
    QTest::newRow("broadcast host name") << QByteArray("SKIRMIX_ROBOT_BROADCAST") << QByteArray("localhost:1");
    // Split at the last colon, this leaves ::1, a valid IPv6 address, so the row passes only if
    // the address must be IPv4.
    QTest::newRow("multicast IPv6") << QByteArray("SKIRMIX_CLIENT_MULTICAST") << QByteArray("::1:53628");
    QTest::newRow("sources bad mask") << QByteArray("SKIRMIX_ROBOT_SOURCES") << QByteArray("127.0.0.0/33");
    QTest::newRow("device net four octets") << QByteArray("SKIRMIX_DEVICE_NET") << QByteArray("127.0.0.1");
    QTest::newRow("device net octet too big") << QByteArray("SKIRMIX_DEVICE_NET") << QByteArray("127.0.256");
}

void TestOverrides::badValuesKeepDefaults()
{
    QFETCH(QByteArray, var);
    QFETCH(QByteArray, value);
    qputenv(var.constData(), value);
    QCOMPARE(skirmixRobotPort(), quint16(62101));
    QCOMPARE(skirmixClientPort(), quint16(5555));
    QCOMPARE(skirmixDevicePort(), quint16(6000));
    QCOMPARE(skirmixRobotBroadcast().address, QHostAddress(QStringLiteral("192.168.1.255")));
    QCOMPARE(skirmixClientMulticast().address, QHostAddress(QStringLiteral("239.255.43.22")));
    QCOMPARE(skirmixRobotSources(), qMakePair(QHostAddress(QStringLiteral("192.168.1.0")), 24));
    QCOMPARE(skirmixDeviceNet(), QStringLiteral("192.168.0"));
}

void TestOverrides::endpointParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("plain") << "127.0.0.1:53628" << true << "127.0.0.1" << 53628;
    QTest::newRow("default multicast group, compared only") << "239.255.43.22:1" << true << "239.255.43.22" << 1;
    QTest::newRow("port zero") << "127.0.0.1:0" << false << "" << 0;
    QTest::newRow("three octets") << "127.0.1:5" << false << "" << 0;
    QTest::newRow("empty port") << "127.0.0.1:" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestOverrides::endpointParser()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    SkirmixEndpoint e;
    QCOMPARE(overrides::parseEndpoint(text, &e), ok);
    // For refused text the address and port columns are only fillers, and nothing is asserted
    // about what e holds.
    if (ok) {
        QCOMPARE(e.address.toString(), address);
        QCOMPARE(int(e.port), port);
    }
}

void TestOverrides::subnetParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QString>("outside");
    QTest::newRow("/24") << "127.0.1.0/24" << true << "127.0.1.77" << "127.0.2.1";
    QTest::newRow("/8") << "127.0.0.0/8" << true << "127.3.4.5" << "128.0.0.1";
    QTest::newRow("single host") << "127.0.0.1" << true << "127.0.0.1" << "127.0.0.2";
    QTest::newRow("/32") << "127.0.0.1/32" << true << "127.0.0.1" << "127.0.0.2";
    QTest::newRow("bad") << "nonsense" << false << "" << "";
}

void TestOverrides::subnetParser()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, inside);
    QFETCH(QString, outside);
    QPair<QHostAddress, int> net;
    QCOMPARE(overrides::parseSubnet(text, &net), ok);
    if (ok) {
        // Testing membership on both sides of the boundary catches a prefix that is too long as
        // well as one that is too short.
        QVERIFY(QHostAddress(inside).isInSubnet(net));
        QVERIFY(!QHostAddress(outside).isInSubnet(net));
    }
}

// Creates a QCoreApplication, which applicationDirPath() in defaults() needs, without requiring a
// display.
QTEST_GUILESS_MAIN(TestOverrides)
#include "test_overrides.moc"
