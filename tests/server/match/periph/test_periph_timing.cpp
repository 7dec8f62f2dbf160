// The field's rule times on the real clock: an airport occupied by a device
// report through the field-device link on loopback is achieved no earlier
// than its occupation time. The two airports are occupied half a second
// apart: whatever the phase of the clock, the end of one of them falls where
// a coarse timer of that length would fire early.
#include "PeriphTestKit.h"

#include "SocketManager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>

using namespace periphtest;

class TestPeriphTiming : public QObject
{
    Q_OBJECT
private slots:
    void occupationLastsAtLeastItsTime();
};

void TestPeriphTiming::occupationLastsAtLeastItsTime()
{
    setNetEnv();
    QTemporaryDir appDir;
    QVERIFY(appDir.isValid());
    qputenv("SKIRMIX_APP_DIR", appDir.path().toLocal8Bit());
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    qputenv("SKIRMIX_DEVICE_PORT", "0");
    SocketManager link;
    link.startServer();
    QVERIFY(link.devicePort() != 0);

    peripheral_status_t rec{};
    PeripheralManager m(nullptr, &rec);
    PeripheralManagerTestAccess(m).setPeriodicTimersEnabled(false);
    connect(&link, &SocketManager::PackageDecodeSuccessPeri, &m, &PeripheralManager::PackageDecodeSuccessPeri);
    PeripheralConfig cfg = m.getConfig();
    const qint64 occupationMs = 5000;
    cfg.airport_occupation_time = int(occupationMs / 1000);
    m.setConfig(cfg);

    QElapsedTimer clock;
    clock.start();
    qint64 begun[2] = {-1, -1};
    qint64 achieved[2] = {-1, -1};
    connect(&m, &PeripheralManager::airportChange, this, [&](int a, int status) {
        if (status == AIRPORT_STATUS_OCCUPYING)
            begun[a] = clock.nsecsElapsed();
        else if (status == AIRPORT_STATUS_ACHIEVED)
            achieved[a] = clock.nsecsElapsed();
    });

    QUdpSocket airports[2];
    for (int a = 0; a < 2; ++a) {
        QVERIFY(airports[a].bind(QHostAddress(airportIp(a)), 0));
        m.startAirPort(a);
    }
    const QByteArray occupied = bytes({AIRPORT_OCCUPIED, 0}) + u16le(0);
    for (int a = 0; a < 2; ++a) {
        if (a == 1)
            QTest::qWait(500);
        airports[a].writeDatagram(deviceFrame(PERI_TYPE_AIRPORT, uint8_t(a), PERI_CMD_STATUS, occupied),
                                  QHostAddress(QHostAddress::LocalHost), link.devicePort());
        QTRY_VERIFY_WITH_TIMEOUT(begun[a] >= 0, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(achieved[0] >= 0 && achieved[1] >= 0, 20000);
    for (int a = 0; a < 2; ++a) {
        const double lastedMs = double(achieved[a] - begun[a]) / 1e6;
        qInfo("airport %d: occupation of %lld ms lasted %.1f ms", a, occupationMs, lastedMs);
        QVERIFY2(lastedMs >= double(occupationMs), qPrintable(QString::number(lastedMs)));
        QCOMPARE(int(airportStatusOf(rec.airport[a].status_flags)), int(AIRPORT_STATUS_ACHIEVED));
    }
}

QTEST_GUILESS_MAIN(TestPeriphTiming)
#include "test_periph_timing.moc"
