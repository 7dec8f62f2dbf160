// The bases' HP as the team clients, the database and the result see it: a
// base that is offline when the match data are cleared keeps the offline
// mark 0xFFFF through the whole match, and one that reports starts at 0
// until its next report. Matches run on the running window with a fake
// radio on loopback; the match clock and the heartbeat are stepped.
#include "ClientPackage.h"
#include "GameStatus.h"
#include "RecordsTestSupport.h"
#include "RobotProtocol.h"
#include "ShowOnTestClock.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"
#include "frame.h"
#include "le.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

using windowtest::ClientSink;
using windowtest::readLog;

namespace {

constexpr uint16_t NO_HP = HP_OFFLINE;

// The two base HP of a status package.
struct BaseHp {
    uint16_t red = 0;
    uint16_t blue = 0;
    bool operator==(const BaseHp &o) const { return red == o.red && blue == o.blue; }
};

char *toString(const BaseHp &hp)
{
    return QTest::toString(QStringLiteral("red %1, blue %2").arg(hp.red, 0, 16).arg(hp.blue, 0, 16));
}

// The robots' side of the radio: what the window broadcasts to the robots
// arrives here and is dropped; base reports go from here to the window.
class BaseRadio {
public:
    BaseRadio()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] { windowtest::readDatagrams(socket); });
    }
    quint16 port() const { return socket.localPort(); }
    quint16 serverPort = 0;

    void report(uint8_t base, uint16_t hp)
    {
        robot_status_t st;
        st.hp = hp;
        st.voltage = 24.0f;
        st.current = 1.0f;
        st.rssi = 60;
        st.uid = 0xBA5E0000u + base;
        const QByteArray data = recordToByteArray(st);
        const std::vector<uint8_t> f =
            buildLongFrame(ROBOT_CMD_STATUS, robot_property_t{ROBOT_TYPE_BASE, base}, MODULE_TYPE_SERVER, 0,
                           MODULE_TYPE_MAIN_CONTROL, base, ++seq, reinterpret_cast<const uint8_t *>(data.constData()),
                           uint32_t(data.size()));
        socket.writeDatagram(reinterpret_cast<const char *>(f.data()), qint64(f.size()),
                             QHostAddress(QHostAddress::LocalHost), serverPort);
    }

private:
    QUdpSocket socket;
    uint16_t seq = 0;
};

} // namespace

// Compares the base HP of the next status package in state with expected;
// the test function ends where a package does not arrive.
#define COMPARE_NEXT_STATUS(state, expected)                                                                 \
    do {                                                                                                     \
        BaseHp next_;                                                                                        \
        nextStatus(state, &next_);                                                                           \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
        QCOMPARE(next_, expected);                                                                           \
    } while (false)

class TestWindowBases : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void matchWithoutBases();
    void matchWithAReportingBase();
    void silentBaseIsOfflineAtTheNextReset_data();
    void silentBaseIsOfflineAtTheNextReset();

private:
    // The base HP of the next status package sent in state, after a tick.
    // The test fails there when that package, or the marker sent before
    // the tick, does not arrive.
    void nextStatus(uint8_t state, BaseHp *hp);
    // A base report, waited for until the record shows it.
    void report(uint8_t base, uint16_t hp);
    // Start, the countdown stepped through to the fight.
    void startFight();
    // The referee decides for red; once the match is committed, rows holds
    // the remaining-HP rows (robot number, HP, status) of the two bases.
    void endAndReadBaseRows(QList<QVariantList> *rows);

    QTemporaryDir dir;
    QString appDir;
    qint64 nowMs = 1000000;
    int commits = 0;
    std::unique_ptr<ClientSink> sink;
    std::unique_ptr<BaseRadio> radio;
    std::unique_ptr<SkirmixServer> window;
    std::unique_ptr<SkirmixServerTestAccess> access;
};

void TestWindowBases::initTestCase()
{
    installWarningGuard();
    QVERIFY(dir.isValid());
    appDir = dir.filePath(QStringLiteral("app"));
    sink.reset(new ClientSink);
    radio.reset(new BaseRadio);
    windowtest::prepareWindowEnvironment(dir.path(), sink->port());
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(radio->port()));
    skirmixInitResources();
    window.reset(new SkirmixServer);
    windowtest::showOnTestClock(*window, access, [this] { return nowMs; }, takeUnexpectedWarnings);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT((radio->serverPort = access->robotPort()) != 0, 10000);

    auto *ui = access->ui();
    ui->lineEdit_prepareTime->setValue(60);
    ui->selfcheck->setChecked(false);
    ui->selfcheck_save->click();
    // Nothing is decided by the judge: the referee ends each match.
    access->winConditionEnabled() = {0, 0, 0, 0, 0};
}

void TestWindowBases::cleanupTestCase()
{
    access.reset();
    window->close();
    window.reset();
}

void TestWindowBases::cleanup()
{
    windowtest::expectOnlySoundWarnings(takeUnexpectedWarnings());
}

void TestWindowBases::nextStatus(uint8_t state, BaseHp *hp)
{
    // Packages of earlier ticks may still be on their way: once a message
    // sent behind them has arrived, so have they, and the first status
    // package after it is this tick's.
    const int sent = sink->packages.size();
    window->onMessagetoAll(QStringLiteral("marker"));
    const auto marked = [&] {
        for (const windowtest::Received &r : sink->ofCommand(CLIENT_CMD_MESSAGE, sent))
            if (r.data == "marker")
                return true;
        return false;
    };
    QVERIFY2(QTest::qWaitFor(marked, 10000), "the marker message sent before the tick did not arrive");
    const int from = sink->packages.size();
    access->onTimeTick();
    const auto arrived = [&] {
        for (const windowtest::Received &r : sink->ofCommand(CLIENT_CMD_GAME_STATUS, from)) {
            const auto *d = reinterpret_cast<const uint8_t *>(r.data.constData());
            if (r.data.size() != game_status_t::WIRE_SIZE || d[GAME_STATUS_OFF_GAME_STATE] != state)
                continue;
            hp->red = le_get_u16(d + GAME_STATUS_OFF_RED_BASE_HP);
            hp->blue = le_get_u16(d + GAME_STATUS_OFF_BLUE_BASE_HP);
            return true;
        }
        return false;
    };
    QVERIFY2(QTest::qWaitFor(arrived, 10000),
             qPrintable(QStringLiteral("no status package in state %1 arrived after the tick").arg(state)));
}

void TestWindowBases::report(uint8_t base, uint16_t hp)
{
    radio->report(base, hp);
    const uint16_t &field = base == BASE_ID_RED ? access->gameStatus().red_base_hp : access->gameStatus().blue_base_hp;
    QTRY_COMPARE_WITH_TIMEOUT(field, hp, 10000);
}

void TestWindowBases::startFight()
{
    access->ui()->BTN_START->click();
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_FREEZED), 10000);
    QVERIFY(access->matchTransactionOpen());
    for (int i = 0; i < 100 && !access->clock().fightHasStarted(); ++i) {
        nowMs += 100;
        access->onTimeTick();
    }
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_FIGHTING));
}

void TestWindowBases::endAndReadBaseRows(QList<QVariantList> *rows)
{
    window->on_BTN_RED_WIN_clicked();
    ++commits;
    QTRY_COMPARE_WITH_TIMEOUT(readLog(appDir).count(QStringLiteral("[S] - Committed success!")), commits, 10000);
    const QString db = QDir::current().filePath(QStringLiteral("databases/Kovrants.sqlite3"));
    // The match's rows begin with the red base and the blue base.
    *rows = recordstest::queryFile(
        db, QStringLiteral("SELECT robot_number, hp, status FROM remainhp ORDER BY rowid DESC LIMIT 12"));
    std::reverse(rows->begin(), rows->end());
    *rows = rows->mid(0, 2);
}

void TestWindowBases::matchWithoutBases()
{
    auto *ui = access->ui();
    // Before any heartbeat: neither base has ever reported.
    ui->BTN_3MIN->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_PREPARING));
    COMPARE_NEXT_STATUS(GAME_STATE_PREPARING, (BaseHp{NO_HP, NO_HP}));
    // Heartbeats change nothing: the bases were marked offline long ago.
    for (int i = 0; i < 3; ++i)
        access->heartbeat();
    startFight();
    COMPARE_NEXT_STATUS(GAME_STATE_FIGHTING, (BaseHp{NO_HP, NO_HP}));
    for (int i = 0; i < 3; ++i)
        access->heartbeat();
    COMPARE_NEXT_STATUS(GAME_STATE_FIGHTING, (BaseHp{NO_HP, NO_HP}));

    QList<QVariantList> rows;
    endAndReadBaseRows(&rows);
    QCOMPARE(rows.size(), 2);
    for (int b = 0; b < 2; ++b) {
        QCOMPARE(rows[b][0].toInt(), 11 + b);
        QCOMPARE(rows[b][1].toInt(), int(NO_HP));
        QCOMPARE(rows[b][2].toInt(), 0);
    }
    ui->BTN_RESET->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_READY));
}

void TestWindowBases::matchWithAReportingBase()
{
    auto *ui = access->ui();
    report(BASE_ID_RED, 3000);
    ui->BTN_3MIN->click();
    // The red base is online: 0 until its next report; blue stays offline.
    COMPARE_NEXT_STATUS(GAME_STATE_PREPARING, (BaseHp{0, NO_HP}));
    report(BASE_ID_RED, 2900);
    COMPARE_NEXT_STATUS(GAME_STATE_PREPARING, (BaseHp{2900, NO_HP}));

    startFight();
    COMPARE_NEXT_STATUS(GAME_STATE_FIGHTING, (BaseHp{0, NO_HP}));
    report(BASE_ID_RED, 2500);
    access->heartbeat();
    COMPARE_NEXT_STATUS(GAME_STATE_FIGHTING, (BaseHp{2500, NO_HP}));

    QList<QVariantList> rows;
    endAndReadBaseRows(&rows);
    QCOMPARE(rows.size(), 2);
    const int want[2][3] = {{11, 2500, 1}, {12, int(NO_HP), 0}};
    for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 3; ++c)
            QCOMPARE(rows[b][c].toInt(), want[b][c]);
    }
    ui->BTN_RESET->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_READY));
}

void TestWindowBases::silentBaseIsOfflineAtTheNextReset_data()
{
    QTest::addColumn<int>("silentBeats");
    QTest::addColumn<int>("red"); // red base HP after the reset
    QTest::newRow("five heartbeats: still online") << 5 << 0;
    QTest::newRow("six heartbeats: offline") << 6 << int(NO_HP);
}

void TestWindowBases::silentBaseIsOfflineAtTheNextReset()
{
    QFETCH(int, silentBeats);
    QFETCH(int, red);
    report(BASE_ID_RED, 1200);
    for (int i = 0; i < silentBeats; ++i)
        access->heartbeat();
    access->ui()->BTN_RESET->click();
    COMPARE_NEXT_STATUS(GAME_STATE_READY, (BaseHp{uint16_t(red), NO_HP}));
}

QTEST_MAIN(TestWindowBases)
#include "test_window_bases.moc"
