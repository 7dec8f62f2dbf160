// The running referee window with a fake robot radio, fake team clients and
// fake field devices on loopback: robots are synchronised and their reports
// relayed, commands wait for their turn and are resent, a hero's defence rune
// is announced to its own client, an identity collision shows in the window,
// the heartbeat sends its packages and the clock, a whole match ends by a
// kill with its rows committed to the database in the working directory, a
// hero's landing on the island lights the arrow in any match state, and its
// first-landing time counts from the fight's start into the team's row (0: 0
// for a landing before the fight, in the preparation as well).
// The match clock, the identity clock and the heartbeat are stepped.
#include "ClientPackage.h"
#include "GameStatus.h"
#include "LinkTestUtil.h"
#include "PeripheralManager.h"
#include "RecordsTestSupport.h"
#include "RobotProtocol.h"
#include "ServerSecurityChecker.h"
#include "ShowOnTestClock.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"
#include "le.h"

#include <QCryptographicHash>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using windowtest::ClientSink;
using windowtest::readLog;

namespace {

struct RadioFrame {
    CommonHeader header;
    QByteArray data;
};

// The robots' side of the radio link: frames for any unit go from one socket
// to the window's robot port, and what the window broadcasts arrives here
// (the broadcast address points at this socket). Like a robot it carries out
// the command it expects: a synchronisation makes it expect 1, the expected
// command the one after it. Its status reports acknowledge what it expects.
class FakeRadio : public QObject {
public:
    FakeRadio()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, this, [this] { read(); });
    }
    quint16 port() const { return socket.localPort(); }

    quint16 serverPort = 0;
    QList<RadioFrame> frames;
    std::array<uint8_t, SLOT_COUNT> expects{};
    // Commands of these slots are "lost": received but not carried out.
    QSet<int> deaf;

    void send(uint16_t cmd, robot_property_t robot, const QByteArray &data)
    {
        const std::vector<uint8_t> f =
            buildLongFrame(cmd, robot, MODULE_TYPE_SERVER, 0, MODULE_TYPE_MAIN_CONTROL, robot.robot_id, ++seq,
                           reinterpret_cast<const uint8_t *>(data.constData()), uint32_t(data.size()));
        socket.writeDatagram(reinterpret_cast<const char *>(f.data()), qint64(f.size()),
                             QHostAddress(QHostAddress::LocalHost), serverPort);
    }
    robot_status_t statusOf(robot_property_t robot, uint32_t uid, uint16_t hp, uint8_t rssi = 60) const
    {
        robot_status_t st;
        st.hp = hp;
        st.voltage = 24.0f;
        st.current = 1.5f;
        st.rssi = rssi;
        st.uid = uid;
        st.gps.x = 3.0f;
        st.gps.y = 4.0f;
        // A unit without a slot (the gate's cases) expects nothing.
        const uint8_t slot = slotOfRobot(robot);
        st.cmd_ack_seq = slot < SLOT_COUNT ? expects[slot] : 0;
        return st;
    }
    void status(robot_property_t robot, uint32_t uid, uint16_t hp, uint8_t rssi = 60)
    {
        send(ROBOT_CMD_STATUS, robot, recordToByteArray(statusOf(robot, uid, hp, rssi)));
    }
    QList<RadioFrame> ofCommand(uint16_t cmd, int from = 0) const
    {
        QList<RadioFrame> out;
        for (int i = from; i < frames.size(); ++i)
            if (frames[i].header.cmd_id == cmd)
                out << frames[i];
        return out;
    }
    // The commands sent to robot id (any type), as "code/value/seq".
    QStringList commandsTo(uint8_t id, int from = 0) const
    {
        QStringList out;
        for (const RadioFrame &f : ofCommand(ROBOT_CMD_CONTROL, from)) {
            if (f.header.robot.robot_id != id || f.header.robot.robot_type == ROBOT_TYPE_BASE)
                continue;
            robot_command_t c;
            recordFromByteArray(f.data, &c);
            out << QStringLiteral("%1/%2/%3").arg(c.code).arg(c.value).arg(c.seq);
        }
        return out;
    }

private:
    void read()
    {
        for (const QByteArray &d : windowtest::readDatagrams(socket)) {
            if (d.size() < int(FRAME_OVERHEAD))
                continue;
            RadioFrame f;
            f.header = CommonHeader::read(reinterpret_cast<const uint8_t *>(d.constData()));
            f.data = d.mid(int(FRAME_HEADER_SIZE), f.header.data_length);
            frames << f;
            robot_command_t c;
            if (f.header.cmd_id != ROBOT_CMD_CONTROL || !recordFromByteArray(f.data, &c))
                continue;
            const uint8_t slot = slotOfRobot(f.header.robot);
            if (slot == SLOT_NONE || deaf.contains(slot))
                continue;
            expects[slot] = windowtest::expectedAfter(expects[slot], c);
        }
    }

    QUdpSocket socket;
    uint16_t seq = 0;
};

// A field device listening at its own loopback address on the device port,
// beside the window's socket on the same port.
class FakeDevice {
public:
    bool listen(int octet, quint16 port)
    {
        return socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(octet)), port,
                           QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    }
    // Data of the frames received with this command.
    QList<QByteArray> received(uint16_t cmd)
    {
        for (const QByteArray &d : windowtest::readDatagrams(socket)) {
            if (d.size() >= int(FRAME_OVERHEAD))
                frames << d;
        }
        QList<QByteArray> out;
        for (const QByteArray &d : frames) {
            const CommonHeader h = CommonHeader::read(reinterpret_cast<const uint8_t *>(d.constData()));
            if (h.cmd_id == cmd)
                out << d.mid(int(FRAME_HEADER_SIZE), h.data_length);
        }
        return out;
    }

private:
    QUdpSocket socket;
    QList<QByteArray> frames;
};

quint16 freeUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0) ? probe.localPort() : 0;
}

constexpr robot_property_t RED_1{ROBOT_TYPE_INFANTRY, 1};
constexpr robot_property_t RED_3{ROBOT_TYPE_INFANTRY, 3};
constexpr robot_property_t RED_4{ROBOT_TYPE_INFANTRY, 4};
constexpr robot_property_t HERO_2{ROBOT_TYPE_HERO, 2};
constexpr robot_property_t BLUE_6{ROBOT_TYPE_INFANTRY, 6};

// Octets of the devices that get the clock: bullet stations, airports, the
// central controller and the second set of airports.
const int kClockOctets[] = {41, 42, 31, 32, 10, 33, 34};

} // namespace

class TestWindowRobots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void unsynchronisedRobotGetsTheSyncCommand();
    void statusReportIsRelayedAndShown();
    void panelTextsFollowEveryChange();
    void commandsWaitForTheirTurnAndAreResent();
    void defenceRuneIsAnnouncedToTheHerosClient();
    void collisionShowsInTheWindowAndTakeOverIsLogged();
    void heartbeatSendsItsPackagesAndTheClock();
    void matchEndsByKillAndIsCommitted();
    void refereeWinAfterTheEndDecidesNothing();
    void islandLandingLightsTheArrowInEveryMatchState();
    void firstLandingTimeCountsFromTheFightsStart_data();
    void firstLandingTimeCountsFromTheFightsStart();
    void landingInThePreparationCountsAtZero();

private:
    // Relays of status reports of robot id (CLIENT_CMD_ROBOT_STATUS) since from.
    int relaysOf(uint8_t id, int from) const;
    // Whether the relay of this very report reached the clients since from.
    bool relayed(robot_property_t robot, const robot_status_t &status, int from) const;
    // Sends a status report (from the position x, y) and waits for its
    // relay to the clients.
    void reportAndWait(robot_property_t robot, uint32_t uid, uint16_t hp, float x = 3.0f, float y = 4.0f);
    void stepMatchClock(int ms);
    QList<QVariantList> query(const QString &sql);

    QTemporaryDir dir;
    QString appDir;
    QString runDir;
    QByteArray digest;
    qint64 nowMs = 1000000;
    std::unique_ptr<ClientSink> sink;
    std::unique_ptr<FakeRadio> radio;
    std::unique_ptr<SkirmixServer> window;
    std::unique_ptr<SkirmixServerTestAccess> access;
    // Team clients of robot 2 (index 1) and robot 6 (index 5) on TCP.
    std::unique_ptr<FakeClient> heroClient;
    std::unique_ptr<FakeClient> blueClient;
    QTimer clientHeartbeat;
    std::array<FakeDevice, 7> devices;
};

void TestWindowRobots::initTestCase()
{
    installWarningGuard();
    QVERIFY(dir.isValid());
    appDir = dir.filePath(QStringLiteral("app"));
    runDir = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(appDir);
    QDir().mkpath(runDir);
    QDir::setCurrent(runDir);

    // The client program whose digest the clients send at login.
    const QString program = dir.filePath(QStringLiteral("client.bin"));
    {
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the team client program");
    }
    ServerSecurityChecker::initDigestFromFile(program);
    digest = QCryptographicHash::hash(QByteArray("the team client program"), QCryptographicHash::Md5);

    sink.reset(new ClientSink);
    radio.reset(new FakeRadio);
    const quint16 devicePort = freeUdpPort();
    QVERIFY(devicePort != 0);
    for (size_t i = 0; i < devices.size(); ++i)
        QVERIFY2(devices[i].listen(kClockOctets[i], devicePort), "a fake device cannot listen");

    windowtest::pointWindowAt(appDir, sink->port());
    qputenv("SKIRMIX_DEVICE_PORT", QByteArray::number(devicePort));
    qputenv("SKIRMIX_DEVICE_NET", "127.0.0");
    qputenv("SKIRMIX_ROBOT_BROADCAST", QByteArray("127.0.0.1:") + QByteArray::number(radio->port()));
    skirmixInitResources();
    window.reset(new SkirmixServer);
    windowtest::showOnTestClock(*window, access, [this] { return nowMs; }, takeUnexpectedWarnings);
    if (QTest::currentTestFailed())
        return;

    QTRY_VERIFY_WITH_TIMEOUT((radio->serverPort = access->robotPort()) != 0, 10000);
    quint16 tcp = 0;
    QTRY_VERIFY_WITH_TIMEOUT((tcp = access->clientTcpPort()) != 0, 10000);
    heroClient.reset(new FakeClient);
    blueClient.reset(new FakeClient);
    QVERIFY(heroClient->connectTo(tcp));
    QVERIFY(blueClient->connectTo(tcp));
    heroClient->login(1, 2, digest, "Hero");
    blueClient->login(5, 6, digest, "Blue");
    QVERIFY(heroClient->waitPackages(1, 10000));
    QVERIFY(blueClient->waitPackages(1, 10000));
    QCOMPARE(heroClient->replyStatus(0), int(LOGIN_ACCEPTED));
    QCOMPARE(blueClient->replyStatus(0), int(LOGIN_ACCEPTED));
    connect(&clientHeartbeat, &QTimer::timeout, this, [this] {
        heroClient->send(clientPackage(1, CLIENT_CMD_HEARTBEAT, QByteArray()));
        blueClient->send(clientPackage(5, CLIENT_CMD_HEARTBEAT, QByteArray()));
    });
    clientHeartbeat.start(400);
}

void TestWindowRobots::cleanupTestCase()
{
    clientHeartbeat.stop();
    access.reset();
    window->close();
    window.reset();
}

void TestWindowRobots::cleanup()
{
    windowtest::expectOnlySoundWarnings(takeUnexpectedWarnings());
}

int TestWindowRobots::relaysOf(uint8_t id, int from) const
{
    int n = 0;
    for (const windowtest::Received &r : sink->ofCommand(CLIENT_CMD_ROBOT_STATUS, from))
        n += r.data.size() >= 2 && uint8_t(r.data[1]) == id;
    return n;
}

bool TestWindowRobots::relayed(robot_property_t robot, const robot_status_t &status, int from) const
{
    const QByteArray expected = QByteArray(1, char(robot.robot_type)) + char(robot.robot_id) + recordToByteArray(status);
    for (const windowtest::Received &r : sink->ofCommand(CLIENT_CMD_ROBOT_STATUS, from))
        if (r.data == expected)
            return true;
    return false;
}

void TestWindowRobots::reportAndWait(robot_property_t robot, uint32_t uid, uint16_t hp, float x, float y)
{
    const int from = sink->packages.size();
    robot_status_t st = radio->statusOf(robot, uid, hp);
    st.gps.x = x;
    st.gps.y = y;
    radio->send(ROBOT_CMD_STATUS, robot, recordToByteArray(st));
    QTRY_VERIFY_WITH_TIMEOUT(relayed(robot, st, from), 10000);
}

void TestWindowRobots::stepMatchClock(int ms)
{
    nowMs += ms;
    access->onTimeTick();
}

QList<QVariantList> TestWindowRobots::query(const QString &sql)
{
    return recordstest::queryFile(QDir(runDir).filePath(QStringLiteral("databases/Kovrants.sqlite3")), sql);
}

void TestWindowRobots::unsynchronisedRobotGetsTheSyncCommand()
{
    const int from = radio->frames.size();
    reportAndWait(RED_3, 0x0A1B2C3D, 1200);
    QTRY_VERIFY_WITH_TIMEOUT(!radio->commandsTo(3, from).isEmpty(), 10000);
    QCOMPARE(radio->commandsTo(3, from).first(), QStringLiteral("0/1/0"));
    const RadioFrame sync = radio->ofCommand(ROBOT_CMD_CONTROL, from).first();
    QCOMPARE(int(sync.header.robot.robot_type), int(ROBOT_TYPE_INFANTRY));
    QCOMPARE(int(sync.header.receiver_type), int(MODULE_TYPE_MAIN_CONTROL));
    QCOMPARE(int(sync.header.sender_type), int(MODULE_TYPE_SERVER));
    QCOMPARE(int(radio->expects[2]), 1);
}

void TestWindowRobots::statusReportIsRelayedAndShown()
{
    const int from = sink->packages.size();
    // Frames the tables have no room for come first: a robot 11, a base 3
    // and a status of 49 bytes. None of them reaches the clients.
    radio->status(robot_property_t{ROBOT_TYPE_INFANTRY, 11}, 0x11, 100);
    radio->status(robot_property_t{ROBOT_TYPE_BASE, 3}, 0x33, 100);
    radio->send(ROBOT_CMD_STATUS, RED_4, recordToByteArray(radio->statusOf(RED_4, 0x44, 100)).left(49));
    // A status of 60 bytes: the clients get the first 50 behind type and id.
    const robot_status_t st = radio->statusOf(RED_3, 0x0A1B2C3D, 1200, 35);
    radio->send(ROBOT_CMD_STATUS, RED_3, recordToByteArray(st) + QByteArray(10, '\x7E'));

    QTRY_VERIFY_WITH_TIMEOUT(relayed(RED_3, st, from), 10000);
    // The frames before it were handled first: none of them was relayed.
    for (const windowtest::Received &r : sink->ofCommand(CLIENT_CMD_ROBOT_STATUS, from)) {
        QCOMPARE(r.data.size(), CLIENT_ROBOT_STATUS_SIZE);
        QVERIFY(uint8_t(r.data[1]) != 11 && uint8_t(r.data[0]) != ROBOT_TYPE_BASE && uint8_t(r.data[1]) != 4);
    }

    ClientPanel *panel = access->panels()[2];
    QCOMPARE(panel->statusLabel->text(), QStringLiteral("<font color=green><b>0A-1B-2C-3D</b></font>/RSSI: 50%"));
    QCOMPARE(panel->powerLabel->text(), QStringLiteral("Infantry"));
    QCOMPARE(panel->hpBar->value(), 1200);
    QCOMPARE(panel->hpBar->format(), QStringLiteral("%v/1500"));
    QCOMPARE(panel->nameLabel->text(), QStringLiteral("V: 24.00, A:  1.50"));
    QCOMPARE(int(access->gameStatus().robots[2].hp), 1200);
}

// The panel's texts follow each report's figures, one changed at a time and
// back again, and a report puts its texts back on a label another text took.
void TestWindowRobots::panelTextsFollowEveryChange()
{
    struct Step {
        robot_property_t robot;
        uint32_t uid;
        uint8_t rssi;
        float voltage;
        float current;
        const char *power;
        const char *status;
        const char *format;
        const char *name;
    };
    const robot_property_t hero5{ROBOT_TYPE_HERO, 5};
    const robot_property_t red5{ROBOT_TYPE_INFANTRY, 5};
    const Step steps[] = {
        {red5, 0x01020304, 70, 24.0f, 1.5f, "Infantry", "01-02-03-04</b></font>/RSSI: 100%", "%v/1500", "V: 24.00, A:  1.50"},
        {red5, 0x01020304, 35, 24.0f, 1.5f, "Infantry", "01-02-03-04</b></font>/RSSI: 50%", "%v/1500", "V: 24.00, A:  1.50"},
        {red5, 0x01020305, 42, 24.0f, 1.5f, "Infantry", "01-02-03-05</b></font>/RSSI: 60%", "%v/1500", "V: 24.00, A:  1.50"},
        {red5, 0x01020305, 42, 23.5f, 1.5f, "Infantry", "01-02-03-05</b></font>/RSSI: 60%", "%v/1500", "V: 23.50, A:  1.50"},
        {red5, 0x01020305, 42, 23.5f, 0.0f, "Infantry", "01-02-03-05</b></font>/RSSI: 60%", "%v/1500", "V: 23.50, A:  0.00"},
        {red5, 0x01020305, 42, 23.5f, -0.0f, "Infantry", "01-02-03-05</b></font>/RSSI: 60%", "%v/1500", "V: 23.50, A:  0.00"},
        {hero5, 0x01020305, 42, 23.5f, -0.0f, "Hero", "01-02-03-05</b></font>/RSSI: 60%", "%v/5000", "V: 23.50, A:  0.00"},
        {red5, 0x01020304, 70, 24.0f, 1.5f, "Infantry", "01-02-03-04</b></font>/RSSI: 100%", "%v/1500", "V: 24.00, A:  1.50"},
    };
    ClientPanel *panel = access->panels()[4];
    uint32_t uid = 0;
    const auto report = [this, &uid](const Step &step) {
        const int from = sink->packages.size();
        robot_status_t st = radio->statusOf(step.robot, step.uid, 1200, step.rssi);
        st.voltage = step.voltage;
        st.current = step.current;
        // Before the fight a new uid with a stronger signal takes the robot
        // over; the report after that one is shown.
        if (uid != 0 && step.uid != uid)
            radio->send(ROBOT_CMD_STATUS, step.robot, recordToByteArray(st));
        uid = step.uid;
        radio->send(ROBOT_CMD_STATUS, step.robot, recordToByteArray(st));
        QTRY_VERIFY_WITH_TIMEOUT(relayed(step.robot, st, from), 10000);
    };
    for (const Step &step : steps) {
        report(step);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(panel->powerLabel->text(), QString::fromLatin1(step.power));
        QCOMPARE(panel->statusLabel->text(), QStringLiteral("<font color=green><b>") + QLatin1String(step.status));
        QCOMPARE(panel->hpBar->format(), QString::fromLatin1(step.format));
        QCOMPARE(panel->nameLabel->text(), QString::fromLatin1(step.name));
    }
    // A client's name takes the name label; the robot's next report, with
    // the same figures as the last, shows them again.
    panel->nameLabel->setText(QStringLiteral("team five"));
    panel->statusLabel->setText(QStringLiteral("--"));
    report(steps[std::size(steps) - 1]);
    QCOMPARE(panel->nameLabel->text(), QStringLiteral("V: 24.00, A:  1.50"));
    QCOMPARE(panel->statusLabel->text(), QStringLiteral("<font color=green><b>01-02-03-04</b></font>/RSSI: 100%"));
}

void TestWindowRobots::commandsWaitForTheirTurnAndAreResent()
{
    // Robot 3 has caught up: its report acknowledges what it expects.
    reportAndWait(RED_3, 0x0A1B2C3D, 1200);
    radio->deaf << 2; // the next commands are lost on the way
    const int from = radio->frames.size();
    ClientPanel *panel = access->panels()[2];
    panel->shutdownButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(radio->commandsTo(3, from), QStringList{"2/1/1"}, 10000);
    panel->shutdownButton->click(); // waits in the queue behind the first
    // The unit still expects 1: the first kill is sent again.
    reportAndWait(RED_3, 0x0A1B2C3D, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(radio->commandsTo(3, from), (QStringList{"2/1/1", "2/1/1"}), 10000);
    radio->deaf.clear();
    radio->expects[2] = 2; // it carries out the first one now
    reportAndWait(RED_3, 0x0A1B2C3D, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(radio->commandsTo(3, from), (QStringList{"2/1/1", "2/1/1", "2/1/2"}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(int(radio->expects[2]), 3, 10000);
    reportAndWait(RED_3, 0x0A1B2C3D, 1200);
    // Caught up: nothing is sent again. Whatever the report made the window
    // send to the robots has arrived once a field status sent behind it has.
    const int marked = radio->frames.size();
    access->notifyFieldStatus();
    QTRY_VERIFY_WITH_TIMEOUT(!radio->ofCommand(ROBOT_CMD_FIELD_STATUS, marked).isEmpty(), 10000);
    QCOMPARE(radio->commandsTo(3, from).size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - Robot[RED-3] was killed by Server")),
                             10000);
}

void TestWindowRobots::defenceRuneIsAnnouncedToTheHerosClient()
{
    const size_t before = heroClient->got.size();
    rune_report_t rune;
    rune.rune_type = RUNE_TYPE_DEFENCE;
    rune.location = 1;
    radio->send(ROBOT_CMD_RUNE, HERO_2, recordToByteArray(rune));
    QVERIFY(heroClient->waitPackages(before + 1, 10000));
    const ClientPackage &p = heroClient->got[before];
    QCOMPARE(int(p.header.cmd_type), int(CLIENT_CMD_BUFF_NOTICE));
    QCOMPARE(int(p.header.receiver_id), 1);
    const buff_notice_t notice = buff_notice_t::fromBytes(p.data.data());
    QCOMPARE(int(notice.kind), int(BUFF_TYPE_DEFENCE_RUNE));
    QCOMPARE(int(notice.id), 2);
    QCOMPARE(int(notice.seconds), 20);
    // Reported again: the ticks start over, the bonus is not added twice.
    radio->send(ROBOT_CMD_RUNE, HERO_2, recordToByteArray(rune));
    QVERIFY(heroClient->waitPackages(before + 2, 10000));
    const buff_status_t buff = access->peripheralStatus().buff[1];
    QCOMPARE(int(buff.defence_flag), 1);
    QCOMPARE(int(buff.defense), 50);
    QCOMPARE(int(buff.rune_ticks), 200);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[R] - Robot[02,02] achive denfence rune")),
                             10000);
}

void TestWindowRobots::collisionShowsInTheWindowAndTakeOverIsLogged()
{
    auto *ui = access->ui();
    ui->label_err_msg->clear();
    reportAndWait(RED_4, 0x44, 300);
    // A weaker newcomer: refused; the first collision shows nothing.
    radio->status(RED_4, 0x45, 300, 10);
    reportAndWait(RED_3, 0x0A1B2C3D, 1200); // the collision has been handled
    QVERIFY(ui->label_err_msg->text().isEmpty());
    nowMs += 201;
    // A stronger one before the fight: refused, but it takes the id over.
    const int from = sink->packages.size();
    radio->status(RED_4, 0x45, 300, 90);
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_err_msg->text(), QStringLiteral("Error:Robot ID Collision,RED-4!"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - RED-4 taken over by uid 45 (was uid 44)")),
                             10000);
    QCOMPARE(relaysOf(4, from), 0);
    reportAndWait(RED_4, 0x45, 250);
}

void TestWindowRobots::heartbeatSendsItsPackagesAndTheClock()
{
    auto *ui = access->ui();
    ui->cb_minimap_visible->setChecked(true);
    ui->cb_hp_details->setChecked(true);
    ui->BTN_RECORD->setCheckable(true);
    ui->BTN_RECORD->setChecked(false);
    const int from = sink->packages.size();
    const QTime before = QTime::currentTime();
    access->heartbeat();

    const auto sent = [this, from](uint16_t cmd, const QByteArray &data) {
        for (const windowtest::Received &r : sink->ofCommand(cmd, from))
            if (r.data == data)
                return true;
        return false;
    };
    // Mini map visible and HP details, not recording: bits 0 and 2.
    QTRY_VERIFY_WITH_TIMEOUT(sent(CLIENT_CMD_DISPLAY_FLAGS, QByteArray("\x05\0\0\0", 4)), 10000);
    // Without a scheduled game both team names are empty.
    QTRY_VERIFY_WITH_TIMEOUT(
        sent(CLIENT_CMD_TEAM_NAMES, QByteArray(";;RED 1;RED 2;RED 3;RED 4;RED 5;BLUE 1;BLUE 2;BLUE 3;BLUE 4;BLUE 5")),
        10000);

    // The clock reaches the seven devices that are not runes.
    for (size_t i = 0; i < devices.size(); ++i) {
        QTRY_VERIFY2_WITH_TIMEOUT(!devices[i].received(PERI_CMD_CLOCK).isEmpty(),
                                  qPrintable(QStringLiteral("device %1").arg(kClockOctets[i])), 10000);
        const QByteArray clock = devices[i].received(PERI_CMD_CLOCK).last();
        QCOMPARE(clock.size(), 6);
        QCOMPARE(int(uint8_t(clock[0])), int(access->gameStatus().game_state));
        QCOMPARE(int(le_get_u16(reinterpret_cast<const uint8_t *>(clock.constData()) + 1)),
                 int(access->gameStatus().remain_time));
        const QTime sent = QTime(uint8_t(clock.at(3)), uint8_t(clock.at(4)), uint8_t(clock.at(5)));
        QVERIFY2(qAbs(before.secsTo(sent)) <= 5, qPrintable(sent.toString()));
    }

    // The field status goes to every client and every robot.
    const int radioFrom = radio->frames.size();
    access->notifyFieldStatus();
    QTRY_VERIFY_WITH_TIMEOUT(!sink->ofCommand(CLIENT_CMD_FIELD_STATUS, from).isEmpty(), 10000);
    QCOMPARE(sink->ofCommand(CLIENT_CMD_FIELD_STATUS, from).first().data.size(), 172);
    QTRY_VERIFY_WITH_TIMEOUT(!radio->ofCommand(ROBOT_CMD_FIELD_STATUS, radioFrom).isEmpty(), 10000);
    const RadioFrame field = radio->ofCommand(ROBOT_CMD_FIELD_STATUS, radioFrom).first();
    QCOMPARE(field.data.size(), 172);
    QCOMPARE(int(field.header.robot.robot_type), 0xFF);
    QCOMPARE(int(field.header.robot.robot_id), 0xFF);
}

void TestWindowRobots::matchEndsByKillAndIsCommitted()
{
    auto *ui = access->ui();
    access->winConditionEnabled() = {0, 1, 0, 0, 0}; // all robots of a team killed
    ui->base_check->setChecked(false);
    // Six silent heartbeats: every robot is shown offline.
    for (int i = 0; i < 6; ++i)
        access->heartbeat();
    for (int i = 0; i < ROBOT_SLOT_COUNT; ++i)
        QCOMPARE(int(access->gameStatus().robots[i].hp), int(HP_OFFLINE));

    reportAndWait(RED_1, 0x101, 1500);
    reportAndWait(BLUE_6, 0x606, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(radio->expects[0] == 1 && radio->expects[5] == 1, 10000);

    ui->BTN_START->click();
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_FREEZED), 10000);
    QVERIFY(access->matchTransactionOpen());
    for (int i = 0; i < 100 && !access->clock().fightHasStarted(); ++i)
        stepMatchClock(100);
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_FIGHTING));
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - Game Started")), 10000);

    // The fight: both report, red shoots, blue loses HP and is killed.
    reportAndWait(RED_1, 0x101, 1500);
    reportAndWait(BLUE_6, 0x606, 1500);
    QCOMPARE(int(access->robotStates().state(0)), int(ROBOT_STATE_FIGHTING));
    const int from = sink->packages.size();
    weapon_fire_t fire;
    fire.bullets_type = SHOOT_MODE_NORMAL;
    fire.speed = 25.5f;
    fire.frequence = 10.0f;
    radio->send(ROBOT_CMD_WEAPON_FIRE, RED_1, recordToByteArray(fire));
    const auto hit = [](uint8_t reason, uint16_t amount, uint32_t uid) {
        hp_change_t c;
        c.setEvent(reason, 1);
        c.data = amount;
        c.uid = uid;
        return recordToByteArray(c);
    };
    radio->send(ROBOT_CMD_HP_CHANGE, BLUE_6, hit(HP_REASON_ATTACKED, 500, 0x999)); // not blue 6's uid
    radio->send(ROBOT_CMD_HP_CHANGE, BLUE_6, hit(HP_REASON_ATTACKED, 600, 0x606));
    radio->send(ROBOT_CMD_HP_CHANGE, BLUE_6, hit(HP_REASON_OVER_SPEED, 150, 0x606));
    QTRY_COMPARE_WITH_TIMEOUT(sink->ofCommand(CLIENT_CMD_FRAME_RELAY, from).size(), 3, 10000);
    const QList<windowtest::Received> relayed = sink->ofCommand(CLIENT_CMD_FRAME_RELAY, from);
    QCOMPARE(int(CommonHeader::read(reinterpret_cast<const uint8_t *>(relayed[0].data.constData())).cmd_id),
             int(ROBOT_CMD_WEAPON_FIRE));
    // The event from a foreign uid reached nobody: the first HP change relayed is 600.
    const QByteArray firstChange = relayed[1].data.mid(int(FRAME_HEADER_SIZE), hp_change_t::WIRE_SIZE);
    QCOMPARE(int(hp_change_t::fromBytes(reinterpret_cast<const uint8_t *>(firstChange.constData())).data), 600);

    // Blue 6 is killed seven seconds into the fight.
    nowMs += 7000;
    const size_t blueBefore = blueClient->got.size();
    radio->status(BLUE_6, 0x606, 0);

    // The killed robot's client gets its HP-loss shares: 600 and 150 of
    // 1500, the unexplained rest as punish.
    QVERIFY(blueClient->waitPackages(blueBefore + 1, 10000));
    const ClientPackage &stats = blueClient->got[blueBefore];
    QCOMPARE(int(stats.header.cmd_type), int(CLIENT_CMD_HP_LOSS_STATS));
    QCOMPARE(int(stats.data.size()), CLIENT_HP_LOSS_STATS_SIZE);
    const float expected[] = {40, 10, 0, 0, 0, 50};
    for (int i = 0; i < 6; ++i)
        QVERIFY(qAbs(le_get_f32(stats.data.data() + 4 * i) - expected[i]) < 1e-3f);

    // Red wins by kill; the score is confirmed as the result dialog opens.
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_CONFIRMED), 10000);
    QCOMPARE(int(access->gameStatus().result), (WINNER_RED << 4) | WIN_REASON_ALL_KILLED);
    QCOMPARE(int(access->gameStatus().winner_team_id), 1);
    QCOMPARE(ui->label_score->text(), QStringLiteral("1:0"));
    QVERIFY(!access->matchTransactionOpen());
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - Committed success!")), 10000);
    const QString log = readLog(appDir);
    for (const char *line : {"[S] - Game over,Red team win,All opponents have been killed",
                             "[S] - Red base's hp lose:0[]", "[S] - Score confirmed!"})
        QVERIFY2(log.contains(QLatin1String(line)), line);

    // The committed rows, read from the database file in the working directory.
    const QList<QVariantList> score = query(QStringLiteral("SELECT winner_team, win_reason, time_interval FROM score"));
    QCOMPARE(score.size(), 1);
    QCOMPARE(score[0][0].toInt(), 1);
    QCOMPARE(score[0][1].toString(), QStringLiteral("All opponents have been killed"));
    // The fight began 0.2 s before the seven seconds: 7 whole seconds.
    QCOMPARE(score[0][2].toInt(), 7);
    QList<QVariantList> remain = query(QStringLiteral("SELECT robot_number, hp, status FROM remainhp ORDER BY rowid"));
    QCOMPARE(remain.size(), 12);
    const int order[] = {11, 12, 1, 6, 2, 7, 3, 8, 4, 9, 5, 10};
    for (int i = 0; i < 12; ++i) {
        const int number = remain[i][0].toInt();
        QCOMPARE(number, order[i]);
        const int hp = remain[i][1].toInt();
        // Robot 6 was killed; the bases never reported: offline.
        const int want = number == 1 ? 1500 : number == 6 ? 0 : 0xFFFF;
        QCOMPARE(hp, want);
        QCOMPARE(remain[i][2].toInt(), hp == 0xFFFF ? 0 : 1);
    }
    const QList<QVariantList> changes = query(QStringLiteral("SELECT hpchange_id, data_hp FROM hpchange ORDER BY rowid"));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0][0].toInt(), 1);
    QCOMPARE(changes[0][1].toInt(), 600);
    QCOMPARE(changes[1][0].toInt(), 2);
    const QList<QVariantList> shots = query(QStringLiteral("SELECT robot_number, bullet_type FROM weapon_fire"));
    QCOMPARE(shots.size(), 1);
    QCOMPARE(shots[0][1].toString(), QStringLiteral("Normal"));
    const QList<QVariantList> teams =
        query(QStringLiteral("SELECT team_id, kill_num, shoot_num FROM team_data_statistics ORDER BY team_id"));
    QCOMPARE(teams.size(), 2);
    QCOMPARE(teams[0][1].toInt(), 1);
    QCOMPARE(teams[1][1].toInt(), 0);
}

void TestWindowRobots::refereeWinAfterTheEndDecidesNothing()
{
    auto *ui = access->ui();
    const uint8_t result = access->gameStatus().result;
    // The box (answered Yes without dialogs) returns after the match ended.
    ui->BTN_BLUE_WIN->setEnabled(true);
    ui->gb_blue->setEnabled(true);
    ui->BTN_BLUE_WIN->click();
    QCOMPARE(int(access->gameStatus().result), int(result));
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_CONFIRMED));
    QCOMPARE(ui->label_score->text(), QStringLiteral("1:0"));
}

// A hero on the island lights the arrow and its landing is logged whatever
// the match state; with no match running it counts at 0: 0, and Start
// forgets it; in the fight the hero's landing counts once, with its time from
// the start of the fight.
void TestWindowRobots::islandLandingLightsTheArrowInEveryMatchState()
{
    auto *ui = access->ui();
    ui->BTN_RESET->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_READY));
    access->winConditionEnabled() = {0, 0, 0, 0, 0};
    const QString landedLine = QStringLiteral("[S] - Red team landed source island.");
    const int logged = int(readLog(appDir).count(landedLine));
    const RobotStatistics &hero = access->robotStatistics(1);
    const auto arrow = [this] { return int(arrowLightOf(access->peripheralStatus().light_flags)); };
    const float islandX = 14.0f, islandY = 7.5f;

    // No match running: the landing lights the arrow and is logged and
    // counted; no fight has begun, so its time is 0: 0.
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(arrow(), int(ARROW_LIGHT_RED));
    QCOMPARE(ui->label_arrowlight->text(), QStringLiteral("1"));
    QCOMPARE(int(access->robotStates().landings()[1]), 1);
    QTRY_COMPARE_WITH_TIMEOUT(int(readLog(appDir).count(landedLine)), logged + 1, 10000);
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), QStringLiteral("0: 0"));

    // Start forgets the landing and its time: off the island in the start
    // countdown the arrow goes out.
    ui->BTN_START->click();
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_FREEZED), 10000);
    QCOMPARE(int(access->robotStates().landings()[1]), 0);
    QCOMPARE(int(hero.ascend_island_num), 0);
    QVERIFY(hero.firstLanded().isEmpty());
    reportAndWait(HERO_2, 0x202, 5000);
    QCOMPARE(arrow(), int(ARROW_LIGHT_OFF));

    // Seven seconds into the fight the hero lands: one landing at 0: 7,
    // logged again. Leaving and landing again changes neither.
    for (int i = 0; i < 100 && !access->clock().fightHasStarted(); ++i)
        stepMatchClock(100);
    QVERIFY(access->clock().fightHasStarted());
    nowMs += 7000;
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(arrow(), int(ARROW_LIGHT_RED));
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), QStringLiteral("0: 7"));
    QTRY_COMPARE_WITH_TIMEOUT(int(readLog(appDir).count(landedLine)), logged + 2, 10000);
    nowMs += 5000;
    reportAndWait(HERO_2, 0x202, 5000);
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), QStringLiteral("0: 7"));
    QCOMPARE(arrow(), int(ARROW_LIGHT_RED));
    ui->BTN_RESET->click();
}

// A robot's first-landing time counts from the start of this match's fight,
// and is 0: 0 for a landing before it: a hero that lands in the start
// countdown and stays on the island into the fight keeps 0: 0. Leaving and
// landing again later changes nothing. At time up the red team's row carries
// its hero's time, in the window's statistics and in the committed row.
void TestWindowRobots::firstLandingTimeCountsFromTheFightsStart_data()
{
    // Milliseconds into the start countdown the hero lands; -1: it lands
    // first seven seconds into the fight.
    QTest::addColumn<int>("countdownMs");
    QTest::addColumn<QString>("firstLanded");
    QTest::newRow("in the start countdown, on into the fight") << 2000 << QStringLiteral("0: 0");
    QTest::newRow("seven seconds into the fight") << -1 << QStringLiteral("0: 7");
}

void TestWindowRobots::firstLandingTimeCountsFromTheFightsStart()
{
    QFETCH(int, countdownMs);
    QFETCH(QString, firstLanded);
    auto *ui = access->ui();
    ui->BTN_RESET->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_READY));
    // Only time up decides, by the robots' HP.
    access->winConditionEnabled() = {0, 0, 0, 1, 0};
    const RobotStatistics &hero = access->robotStatistics(1);
    const float islandX = 14.0f, islandY = 7.5f;
    const QString committedLine = QStringLiteral("[S] - Committed success!");
    const int committed = int(readLog(appDir).count(committedLine));

    ui->BTN_START->click();
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_FREEZED), 10000);
    reportAndWait(HERO_2, 0x202, 5000);
    QVERIFY(hero.firstLanded().isEmpty());
    if (countdownMs >= 0) {
        stepMatchClock(countdownMs);
        QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_FREEZED));
        QVERIFY(access->clock().elapsedMs() < 0);
        reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
        QCOMPARE(int(hero.ascend_island_num), 1);
        QCOMPARE(hero.firstLanded(), firstLanded);
    }

    for (int i = 0; i < 100 && !access->clock().fightHasStarted(); ++i)
        stepMatchClock(100);
    QVERIFY(access->clock().fightHasStarted());
    // Seven seconds into the fight the hero is on the island: still there
    // from the countdown, or landing for the first time.
    nowMs += 7000;
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), firstLanded);
    // Off the island and on it again five seconds later.
    nowMs += 5000;
    reportAndWait(HERO_2, 0x202, 5000);
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), firstLanded);

    // Time up: the match is over and its rows are committed.
    stepMatchClock(int(access->gameDuration()) * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(int(access->gameStatus().game_state), int(GAME_STATE_CONFIRMED), 10000);
    QCOMPARE(access->gameDataStatistics()->team(1).firstLandedText(), firstLanded);
    QVERIFY(access->gameDataStatistics()->team(2).firstLandedText().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(int(readLog(appDir).count(committedLine)), committed + 1, 10000);
    const QList<QVariantList> rows = query(
        QStringLiteral("SELECT team_id, first_landed FROM team_data_statistics ORDER BY rowid DESC LIMIT 2"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][0].toInt(), 1);
    QCOMPARE(rows[1][1].toString(), firstLanded);
    QCOMPARE(rows[0][0].toInt(), 2);
    QVERIFY(rows[0][1].toString().isEmpty());
    ui->BTN_RESET->click();
}

// A landing in the preparation, before this match's fight has begun, counts
// at 0: 0 however far into the preparation it comes: the match clock then
// counts from the preparation's own start, seconds that are no fight's.
void TestWindowRobots::landingInThePreparationCountsAtZero()
{
    auto *ui = access->ui();
    ui->BTN_RESET->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_READY));
    access->winConditionEnabled() = {0, 0, 0, 0, 0};
    const RobotStatistics &hero = access->robotStatistics(1);
    const float islandX = 14.0f, islandY = 7.5f;

    ui->BTN_3MIN->click();
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_PREPARING));
    reportAndWait(HERO_2, 0x202, 5000);
    QVERIFY(hero.firstLanded().isEmpty());
    // Seven seconds into the preparation the hero lands.
    stepMatchClock(7000);
    QCOMPARE(int(access->gameStatus().game_state), int(GAME_STATE_PREPARING));
    QVERIFY(!access->clock().fightHasStarted());
    QVERIFY(access->clock().elapsedMs() >= 7000);
    reportAndWait(HERO_2, 0x202, 5000, islandX, islandY);
    QCOMPARE(int(hero.ascend_island_num), 1);
    QCOMPARE(hero.firstLanded(), QStringLiteral("0: 0"));
    ui->BTN_RESET->click();
}

QTEST_MAIN(TestWindowRobots)
#include "test_window_robots.moc"
