// The stored forms of the USB device ids (read from the text the masked
// field displays, so leading zeros survive) and the live-broadcast
// addresses the settings page accepts.
#include "SettingsValues.h"

#include <QtTest>

using namespace settingsvalues;

// Checks the text forms of settings: device ids are turned into text and back, and broadcast
// addresses are accepted or refused. The round trip starts from numbers and runs both conversions,
// while the displayed ids start from text in looser forms and run the reading alone. The functions
// are called directly, with no settings page and no stored state.
class TestSettingsValues : public QObject {
    Q_OBJECT
private slots:
    void deviceIdRoundTrip_data();
    void deviceIdRoundTrip();
    void displayedDeviceIds_data();
    void displayedDeviceIds();
    void liveServerUrl_data();
    void liveServerUrl();
};

void TestSettingsValues::deviceIdRoundTrip_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("vendor default") << DEFAULT_VID << QStringLiteral("0x1a86");
    QTest::newRow("product default") << DEFAULT_PID << QStringLiteral("0x7523");
    // Four digits are written even for small ids: 0x403 becomes 0x0403, which keeps the text the
    // same length.
    QTest::newRow("leading zero") << 0x0403u << QStringLiteral("0x0403");
    // The u suffix is needed, because Qt Test checks the streamed type against the column's and
    // would reject a plain int.
    QTest::newRow("zero") << 0u << QStringLiteral("0x0000");
    QTest::newRow("largest") << MAX_DEVICE_ID << QStringLiteral("0xffff");
}

void TestSettingsValues::deviceIdRoundTrip()
{
    QFETCH(unsigned, id);
    QFETCH(QString, text);
    QCOMPARE(settingsvalues::deviceIdText(id), text);
    QCOMPARE(deviceIdFromText(text), id);
}

void TestSettingsValues::displayedDeviceIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<unsigned>("id");
    QTest::newRow("displayed with zeros") << QStringLiteral("0x0403") << 0x0403u;
    QTest::newRow("missing digits shown as 0") << QStringLiteral("0x1a00") << 0x1a00u;
    QTest::newRow("upper case") << QStringLiteral("0X7523") << 0x7523u;
    QTest::newRow("without prefix") << QStringLiteral("1a86") << 0x1a86u;
    QTest::newRow("prefix only") << QStringLiteral("0x") << 0u;
    // One bad digit rejects the whole text; the valid 12 at its end is not used.
    QTest::newRow("not hexadecimal") << QStringLiteral("0xzz12") << 0u;
    // Unreadable text gives 0, the same as a real id of zero, so a caller cannot tell the two
    // apart by the result.
    QTest::newRow("empty") << QString() << 0u;
}

void TestSettingsValues::displayedDeviceIds()
{
    QFETCH(QString, text);
    QFETCH(unsigned, id);
    QCOMPARE(settingsvalues::deviceIdFromText(text), id);
}

void TestSettingsValues::liveServerUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Empty text is a valid choice that switches the server off, so it must not be refused as a
    // missing host.
    QTest::newRow("empty: no server") << QString() << true;
    QTest::newRow("http with port") << QStringLiteral("http://127.0.0.1:3005") << true;
    QTest::newRow("https host") << QStringLiteral("https://live.example.org") << true;
    // The scheme is matched without regard to case.
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://127.0.0.2:3006") << true;
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:3005") << false;
    QTest::newRow("bare host") << QStringLiteral("live.example.org") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/") << false;
    // A permitted scheme is not enough; a host has to follow it.
    QTest::newRow("no host") << QStringLiteral("http://") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("blank in host") << QStringLiteral("http://exa mple.org") << false;
}

void TestSettingsValues::liveServerUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(isLiveServerUrl(text), accepted);
}

QTEST_MAIN(TestSettingsValues)
#include "test_settings_values.moc"
