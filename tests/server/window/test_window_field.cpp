// The referee window and its field: the field-device manager's events reach
// the team clients (a fake client on loopback), the operator log and, during
// the fight, the match database; the device panels and the offline-module
// list show the field-device record; the device tests push to the devices;
// the referee's warnings; the hot keys, the event viewer and the
// screen-recorder keys. The match clock is stepped by the test.
#include "PeripheralManager.h"
#include "RobotStatistics.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "PeripheralManagerTestAccess.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

namespace {

using Notice = std::array<int, 4>; // kind, id, value, seconds

// The keys a recorder fake was pressed with.
class RecordingKeys : public ScreenRecorderKeys {
public:
    // The list belongs to the caller and is kept by pointer, so it must outlive this fake.
    // screenRecorderKeys() passes a local list and therefore installs other keys before it
    // returns.
    explicit RecordingKeys(QList<int> *pressed) : pressed(pressed) {}
    void press(Key key) override { *pressed << key; }

private:
    QList<int> *pressed;
};

// A push to a device, taken apart for comparison: the address it goes to, its command and its
// payload. A frame that is too short keeps command 0 and empty data, so a comparison fails instead
// of reading past the end.
struct DeviceFrame {
    QString address;
    uint16_t cmd = 0;
    QByteArray data;
};

// Takes the argument list a QSignalSpy recorded for SendDataToPeri: argument 0 is the frame's
// bytes, argument 1 the device address.
DeviceFrame deviceFrame(const QList<QVariant> &emitted)
{
    const QByteArray frame = emitted.at(0).toByteArray();
    DeviceFrame f;
    f.address = emitted.at(1).toString();
    // The bytes read below reach index 12 and the payload begins at 14, so the size has to be
    // checked before p is used.
    if (frame.size() >= 16) {
        const auto *p = reinterpret_cast<const uint8_t *>(frame.constData());
        // The payload length is little-endian in bytes 1 and 2: 04 00 gives 4, and mid(14, 4) then
        // returns bytes 14 to 17. The command in bytes 11 and 12 is read the same way.
        const int len = p[1] | (p[2] << 8);
        f.cmd = static_cast<uint16_t>(p[11] | (p[12] << 8));
        f.data = frame.mid(14, len);
    }
    return f;
}

// Runs sql on the connection named "probe", which fightRowsAreRecorded() opens; it is of no use
// before that. A query that fails gives an empty list, just as a table without rows does, so
// callers compare with rows they expect.
QList<QList<QVariant>> rows(const QString &sql)
{
    QList<QList<QVariant>> out;
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
    QSqlQuery q(db);
    if (!q.exec(sql))
        return out;
    while (q.next()) {
        QList<QVariant> row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and they share one window, one
// record and one log. Some slots build on what an earlier one left: the unknown-value test reads
// the labels set by devicePanelsShowTheRecord(), and the fight entered in
// bigRuneThroughAnActivation() goes on until pillarsDecideOnlyTheFight() resets it. Adding or
// moving a slot can therefore change the results of later ones.
class TestWindowField : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Outside the fight.
    void runeOutsideTheFightIsAnnouncedButNotRecorded();
    void pillarWonOutsideTheFightCountsButDecidesNothing();
    void arrowLightLogsEachLandingOnce();
    void devicePanelsShowTheRecord();
    void devicePanelsLeaveUnknownValuesAlone();
    void bulletFaultsAreAlertedOnTheirClock();
    void offlineModuleList();
    void deviceTestsPushToTheDevices();
    void arrowLightButtons();
    void hotKeysLockAndUnlockTheFieldSettings();
    void eventViewerInstances();
    void screenRecorderKeys();
    void screenRecorderRunsTheConfiguredProgramWithoutAShell();
    void blueLevelOneWarningsOutsideTheFight();
    void fieldCountdownStatesAtThirtySecondsOfPreparation_data();
    void fieldCountdownStatesAtThirtySecondsOfPreparation();

    // A fight.
    void bigRuneThroughAnActivation();
    void bulletGrants();
    void airports();
    void pillarsAndShortcuts();
    void redLevelTwoWarningInTheFight();
    void fightRowsAreRecorded();
    // Has to stay behind fightRowsAreRecorded(): it decides the match and resets the window to
    // READY, from where the self-check tests start their own preparation.
    void pillarsDecideOnlyTheFight();

    // The self-check before a fight.
    void selfCheckPausesAndIgnoreResumes();
    void selfCheckWithNothingChosenFindsNothing();

private:
    // Built anew around *window at each call, so it may be used only between the window's creation
    // in initTestCase() and its destruction in cleanupTestCase().
    SkirmixServerTestAccess access() const { return SkirmixServerTestAccess(*window); }
    Ui::SkirmixServerClass *ui() const { return access().ui(); }
    PeripheralManager *manager() const { return access().peripheralManager(); }
    // Reads the log again at each call, which is what lets the QTRY macros poll it for a line that
    // is still to be written.
    QString log() const { return windowtest::readLog(appDir); }
    // Buff notices since package `from`, of one kind or all (0).
    QList<Notice> notices(int from, int kind = 0) const;
    QStringList messages(int from) const;
    void feedDevice(uint8_t type, uint8_t index, uint16_t cmd, const QByteArray &data, const QString &from);
    // Steps the match clock until the fight has begun (its game row written).
    void enterFight();
    // Steps the match clock into the self-check phase.
    void enterSelfCheck();
    void step(int seconds);

    // Members are destroyed in reverse order, so the directory, declared first, is removed after
    // the window and the client that were set up with it.
    QTemporaryDir root;
    QString appDir;
    std::unique_ptr<windowtest::ClientSink> client;
    std::unique_ptr<SkirmixServer> window;
    // The match clock in milliseconds. The window reads it through the function set in
    // initTestCase(), and step() is what moves it.
    qint64 now = 1000000;
    // Start delays the window has asked for and that have not run yet: the hook set in
    // initTestCase() counts them up, step() runs them and counts down.
    int startDelaysArmed = 0;
    // The clock of the field alerts, in milliseconds. It is separate from the match clock, so an
    // alert test can move time without a match tick.
    qint64 alertNow = 0;
    // Pairs of team and warning level in the order they were reported. It keeps growing across
    // tests, so a test clears it before it compares.
    QList<std::pair<int, int>> punishments;
};

// The order matters: the client must exist for its port to go into the environment, and
// environment and settings path must be in place before the window is built. The hooks come last
// because they are set on the finished window.
void TestWindowField::initTestCase()
{
    // Installed ahead of the window, so that warnings raised while it is being built can be caught
    // as well.
    installWarningGuard();
    QVERIFY(root.isValid());
    appDir = root.filePath(QStringLiteral("app"));
    client.reset(new windowtest::ClientSink);
    windowtest::prepareWindowEnvironment(root.path(), client->port());
    // With "none" createPasswordStore() returns the store that keeps nothing, so this test does
    // not depend on a keyring.
    qputenv("SKIRMIX_PASSWORD_STORE", "none");
    // Settings of this run's own, starting empty.
    const QString config = root.filePath(QStringLiteral("config"));
    // The variable is also inherited by processes the window starts, while QSettings::setPath()
    // works in this process. setPath() has no effect on QSettings objects that exist already,
    // hence its place before the window.
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    skirmixInitResources();
    window.reset(new SkirmixServer);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The test steps the match clock and the panels itself.
    access().stopMatchTimer();
    // The functions given here and below capture this, so the window must not outlive the test
    // object; cleanupTestCase() destroys it explicitly.
    access().clock().setClock([this] { return now; });
    // No timer is started for the delay: the request is counted, and step() runs the countdown at
    // a moment the test controls.
    access().setStartDelay([this] { ++startDelaysArmed; });
    access().setFieldAlertClock([this] { return alertNow; });
    access().setPunishReporter([this](int team, int type) { punishments << std::make_pair(team, type); });
}

void TestWindowField::cleanupTestCase()
{
    {
        // The handle returned by database() lives only inside this block. removeDatabase() warns
        // that a connection is still in use if a QSqlDatabase object for it exists at that time.
        QSqlDatabase::database(QStringLiteral("probe")).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    window->close();
    // Destroyed here, while the client, the temporary directory and the counters captured by its
    // hooks still exist.
    window.reset();
}

// Runs after each test function and fails that function if a warning is left over, so an
// unexpected warning is reported close to its cause.
void TestWindowField::cleanup()
{
    QStringList unexpected;
    for (const QString &w : takeUnexpectedWarnings())
        // The sound framework finds no audio device, and the offscreen
        // platform cannot raise a window.
        if (!w.contains(QLatin1String("phonon"), Qt::CaseInsensitive) &&
            !w.contains(QLatin1String("audio"), Qt::CaseInsensitive) &&
            w != QLatin1String("This plugin does not support raise()"))
            unexpected << w;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

// The index from refers to client->packages; a test stores the size of that list before it acts
// and so leaves out what earlier tests caused. A package that cannot be read as a buff_notice_t is
// skipped and shows up as a missing entry in the caller's comparison.
QList<Notice> TestWindowField::notices(int from, int kind) const
{
    QList<Notice> out;
    for (const windowtest::Received &r : client->ofCommand(CLIENT_CMD_BUFF_NOTICE, from)) {
        buff_notice_t n;
        if (recordFromByteArray(r.data, &n) && (kind == 0 || n.kind == kind))
            out << Notice{n.kind, n.id, n.value, n.seconds};
    }
    return out;
}

// Message packages carry GBK text, so they are decoded before they are compared. The order of
// arrival is kept, and some tests compare the whole list.
QStringList TestWindowField::messages(int from) const
{
    QStringList out;
    for (const windowtest::Received &r : client->ofCommand(CLIENT_CMD_MESSAGE, from))
        out << QTextCodec::codecForName("GBK")->toUnicode(r.data);
    return out;
}

// Wraps data in a frame and hands it straight to the manager's decoding function, with from as the
// sender's address. No socket is involved, so callers can check the record on the next line
// without waiting.
void TestWindowField::feedDevice(uint8_t type, uint8_t index, uint16_t cmd, const QByteArray &data,
                                 const QString &from)
{
    manager()->PackageDecodeSuccessPeri(
        PeripheralManager::buildFrame(1, type, index, cmd, reinterpret_cast<const uint8_t *>(data.constData()),
                                      data.size()),
        from);
}

// Gives the window one tick for each second. The clock moves first, so the tick already sees the
// new time; moving ten seconds at once would skip the ticks between.
void TestWindowField::step(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        now += 1000;
        access().onTimeTick();
        // The start delay of a Start in this second runs out with it.
        for (; startDelaysArmed > 0; --startDelaysArmed)
            access().runStartCountdown();
    }
}

// Goes from READY through a one-second preparation to the fight. The QCOMPARE and QVERIFY macros
// return from this helper only, so after a failure here the calling test still runs on.
void TestWindowField::enterFight()
{
    // Without the self-check, the preparation leads on to the fight with no phase that could pause
    // the clock. The setting takes effect with the save button and stays off until a later test
    // turns it on.
    ui()->selfcheck->setChecked(false);
    ui()->selfcheck_save->click();
    ui()->lineEdit_prepareTime->setValue(1);
    ui()->BTN_3MIN->click();
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_PREPARING));
    // The limit of 30 steps turns a match that never reaches the fight into a failed comparison
    // instead of an endless loop.
    for (int i = 0; i < 30 && access().gameStatus().game_state != GAME_STATE_FIGHTING; ++i)
        step(1);
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_FIGHTING));
    step(1); // the fight's first tick starts the field
    QVERIFY(!window->elapsedGameTime().isEmpty());
    // What the start sent to the clients has arrived before a test counts
    // packages from here: a marker sent after it has.
    const int before = client->packages.size();
    window->onMessagetoAll(QStringLiteral("fight entered"));
    QTRY_VERIFY_WITH_TIMEOUT(messages(before).contains(QStringLiteral("fight entered")), 10000);
}

// The caller must have switched the self-check on and saved it, since enterFight() leaves it off.
// Otherwise the phase is not reached within the ten steps and the comparison fails.
void TestWindowField::enterSelfCheck()
{
    ui()->lineEdit_prepareTime->setValue(1);
    ui()->BTN_3MIN->click();
    for (int i = 0; i < 10 && access().gameStatus().game_state != GAME_STATE_SELFCHECKING; ++i)
        step(1);
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_SELFCHECKING));
}

// ---- outside the fight

void TestWindowField::runeOutsideTheFightIsAnnouncedButNotRecorded()
{
    // This rune is hit by robot 8 outside a fight. That it leaves no database row is proved later:
    // fightRowsAreRecorded() expects exactly three rune rows, and none names robot 8.
    const int from = client->packages.size();
    manager()->startMainBuff1();
    // The map item's hp() follows the rune's status here: 1 once it is available, 2 while it is
    // being hit, 0 when off.
    QCOMPARE(access().bigBuffItem(0)->hp(), 1);
    manager()->hitBigRune(robot_property_t{1, 8}, 0); // a blue robot: owner 8
    QCOMPARE(access().bigBuffItem(0)->hp(), 2);
    QCOMPARE(access().bigBuffItem(1)->hp(), 0);
    const QString occupied = QStringLiteral("Big buff[0] have being occupying!");
    // Available, then being hit; a rune without a red owner counts as blue.
    QTRY_COMPARE_WITH_TIMEOUT(notices(from).size(), 2, 5000);
    // Each entry is kind, team, value, seconds. The first {4, 2, 0, 0} is the available rune,
    // which has no owner yet; the second is the hit by robot 8, who is blue. They look alike for
    // different reasons.
    QCOMPARE(notices(from), (QList<Notice>{{4, 2, 0, 0}, {4, 2, 0, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(messages(from), (QStringList{QStringLiteral("Symbol 0 available now !"), occupied}),
                              5000);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - ") + occupied), 5000);
    manager()->resetRune(0);
    // The slot is called directly so that the map item returns to 0 here and the next rune test
    // starts from a rune that is off.
    window->onBigBuffStatusChanged(0, RUNE_STATUS_OFF);
    QCOMPARE(access().bigBuffItem(0)->hp(), 0);
}

void TestWindowField::pillarWonOutsideTheFightCountsButDecidesNothing()
{
    const int from = client->packages.size();
    // The light buttons act on the pillar number in this box, so it must be set before the click.
    ui()->spinBox_pillar->setValue(2);
    ui()->test_pillar_red_light->click();
    QCOMPARE(int(access().peripheralStatus().pillar_status[2]), int(PILLAR_WON_RED));
    QCOMPARE(int(access().gameDataStatistics()->team(1).pillar_achieved), 1);
    // The robot index counts from 0, so index 2 is red robot 3. For blue, pillarsAndShortcuts()
    // looks at 5 + 2 = 7.
    QCOMPARE(int(access().robotStatistics(2).pillar_achieved), 1);
    QCOMPARE(int(access().gameStatus().result), 0);
    // The pillar's defence buff and its bullets.
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_PILLAR_DEFENCE), (QList<Notice>{{9, 1, 10, 0xFFFF}}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_BULLETS), (QList<Notice>{{3, 1, 100, 0}}), 5000);
    // The state is still READY, so the call leaves the result at 0. pillarsDecideOnlyTheFight()
    // makes the same kind of call during a fight, where it does decide.
    window->onWinByPillar(1);
    QCOMPARE(int(access().gameStatus().result), 0);
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_READY));
    // Clears the red pillar, so that it does not count as won in the tests that follow.
    manager()->resetAll();
}

void TestWindowField::arrowLightLogsEachLandingOnce()
{
    const QString red = QStringLiteral("Red team landed source island.");
    const QString blue = QStringLiteral("Blue team landed source island.");
    const QString both = QStringLiteral("Both team landed source island.");
    // The log is shared by the whole run, so the test compares increases over these counts and not
    // totals.
    const int before[3] = {int(log().count(red)), int(log().count(blue)), int(log().count(both))};
    // The first 1 logs red, the first 2 logs blue and 3 logs both. Going back to 0 and again to 1
    // must not log red a second time, nor must the repeated 2 log blue again.
    for (int value : {1, 0, 1, 2, 2, 3}) {
        manager()->setArrowLight(value);
        QCOMPARE(ui()->label_arrowlight->text(), QString::number(value));
    }
    QCOMPARE(access().arrowLightStatus(), 3u);
    // The line for both teams is the last one written, so once it has arrived the other two counts
    // can be compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(int(log().count(both)), before[2] + 1, 5000);
    QCOMPARE(int(log().count(red)), before[0] + 1);
    QCOMPARE(int(log().count(blue)), before[1] + 1);
    // Ends the override, so that the value 3 is not held through later tests.
    manager()->clearArrowLightOverride();
}

// Writes one value for each kind of display straight into the live record and then has the panels
// refreshed. No device takes part, so the labels show just how the record is turned into text.
void TestWindowField::devicePanelsShowTheRecord()
{
    peripheral_status_t &p = access().peripheralStatus();
    p.big_rune[0].status_owner = runeStatusOwner(RUNE_STATUS_ACTIVE, 4);
    // The round label comes from the top byte of the report: 0x03000000 gives 3.
    p.big_rune[0].device_report = 0x03000000;
    p.big_rune[1].status_owner = runeStatusOwner(RUNE_STATUS_BEING_HIT, 9);
    p.shortcut_status[0] = SHORTCUT_OPEN;
    p.shortcut_status[1] = SHORTCUT_PRESTART;
    p.airport[0].status_flags = airportWithStatus(AIRPORT_FLAG_LOCKED, AIRPORT_STATUS_COOLING);
    // The weights 19 and 20 lie on either side of the colour limit: 19 is shown in red, 20 in
    // black.
    p.airport[0].weight = 19;
    p.airport[0].load = 300;
    p.airport[1].status_flags = AIRPORT_STATUS_PRESTART;
    p.airport[1].weight = 20;
    p.pillar_status[0] = PILLAR_CAPTURING_BLUE;
    p.pillar_status[5] = PILLAR_PRESTART;
    p.island_report.pillar_card[0] = PILLAR_CARD_BLUE;
    p.island_report.pillar_card[1] = PILLAR_CARD_NONE;
    p.magazine[1].device_count_copy = 321;
    p.magazine[1].total_bullets = 600;
    p.magazine[1].heartbeat = 3;
    access().refreshDevicePanels();
    QCOMPARE(ui()->label_main_buff_status_0->text(), QStringLiteral("Achieved"));
    QCOMPARE(ui()->label_main_buff_robot_0->text(), QStringLiteral("4"));
    QCOMPARE(ui()->label_main_buff_round_0->text(), QStringLiteral("3"));
    // The caption follows the status: the achieved rune 0 shows "Time:", while rune 1, still being
    // activated, shows "Target:".
    QCOMPARE(ui()->label_MF_1->text(), QStringLiteral("Time:"));
    QCOMPARE(ui()->label_main_buff_status_1->text(), QStringLiteral("Activating"));
    QCOMPARE(ui()->label_MF_2->text(), QStringLiteral("Target:"));
    QCOMPARE(ui()->label_shortcut_status_0->text(), QStringLiteral("Shortcut Open"));
    QCOMPARE(ui()->label_shortcut_status_1->text(), QStringLiteral("Warning"));
    QCOMPARE(ui()->label_airport_0->text(), QStringLiteral("Attack Inactive"));
    QCOMPARE(ui()->label_airport_blood_0->text(), QStringLiteral("300"));
    QCOMPARE(ui()->label_airport_power_0->text(), QStringLiteral("19"));
    QCOMPARE(ui()->label_airport_power_0->styleSheet(), QStringLiteral("color:red"));
    QCOMPARE(ui()->label_airport_1->text(), QStringLiteral("Warning"));
    QCOMPARE(ui()->label_airport_power_1->styleSheet(), QStringLiteral("color:black"));
    QCOMPARE(ui()->pillar_active_0->text(), QStringLiteral("Pillar Blue Activating"));
    QCOMPARE(ui()->pillar_active_5->text(), QStringLiteral("Warning"));
    QCOMPARE(ui()->pillar_status_0->text(), QStringLiteral("Blue RFID"));
    QCOMPARE(ui()->pillar_status_1->text(), QStringLiteral("No RFID"));
    QCOMPARE(ui()->label_bullets_1_real->text(), QStringLiteral("321"));
    QCOMPARE(ui()->label_bullets_1_total->text(), QStringLiteral("600"));
    QCOMPARE(ui()->label_bullets_1_status->text(), QStringLiteral("Moto Error"));
    QCOMPARE(ui()->label_bullets_0_status->text(), QStringLiteral("Nomal"));
}

// Needs the labels as devicePanelsShowTheRecord() left them. The record gets values the panels
// have no text for, and the earlier texts must remain, so an unknown report neither blanks a label
// nor shows something false.
void TestWindowField::devicePanelsLeaveUnknownValuesAlone()
{
    peripheral_status_t &p = access().peripheralStatus();
    p.big_rune[0].status_owner = runeStatusOwner(7, 0);
    p.shortcut_status[0] = 2;
    p.airport[0].status_flags = 6;
    p.pillar_status[0] = 9;
    p.island_report.pillar_card[0] = PILLAR_CARD_ABSENT;
    p.magazine[1].heartbeat = 5;
    access().refreshDevicePanels();
    QCOMPARE(ui()->label_main_buff_status_0->text(), QStringLiteral("Achieved"));
    QCOMPARE(ui()->label_shortcut_status_0->text(), QStringLiteral("Shortcut Open"));
    QCOMPARE(ui()->label_airport_0->text(), QStringLiteral("Attack Inactive"));
    QCOMPARE(ui()->pillar_active_0->text(), QStringLiteral("Pillar Blue Activating"));
    QCOMPARE(ui()->pillar_status_0->text(), QStringLiteral("Blue RFID"));
    QCOMPARE(ui()->label_bullets_1_status->text(), QStringLiteral("Moto Error"));
    manager()->resetAll();
    // The rune's status was written by hand and is taken back by hand; the refresh then brings the
    // panels in line with the cleared record.
    p.big_rune[0].status_owner = 0;
    access().refreshDevicePanels();
}

// Station 0 blocked for 2 s, seen on 100 ms ticks from its first report.
void TestWindowField::bulletFaultsAreAlertedOnTheirClock()
{
    peripheral_status_t &p = access().peripheralStatus();
    p.magazine[0].heartbeat = 1;
    QList<qint64> alerted;
    const qint64 start = alertNow;
    for (int tick = 0; tick <= 20; ++tick) {
        // Emptied before each refresh, so a text found afterwards was written by that very refresh
        // and its time can be noted.
        ui()->label_err_msg_2->clear();
        access().refreshDevicePanels();
        if (!ui()->label_err_msg_2->text().isEmpty()) {
            QCOMPARE(ui()->label_err_msg_2->text(), QStringLiteral("Bullets 0 Blocking"));
            alerted << alertNow - start;
        }
        alertNow += 100;
    }
    // The 21 ticks cover 0 to 2000 ms. The first report does not alert, it starts the interval;
    // the alerts follow at 800 and 1600 ms, and the next would fall at 2400, after the loop.
    QCOMPARE(alerted, (QList<qint64>{800, 1600}));
    // The fault comes back after a long pause: alerted at once.
    p.magazine[0].heartbeat = 0;
    // This refresh lets the window see station 0 healthy. Without it the fault would look
    // uninterrupted, and its return could not be tested.
    access().refreshDevicePanels();
    alertNow += 60000;
    p.magazine[0].heartbeat = 1;
    ui()->label_err_msg_2->clear();
    access().refreshDevicePanels();
    QCOMPARE(ui()->label_err_msg_2->text(), QStringLiteral("Bullets 0 Blocking"));
    p.magazine[0].heartbeat = 0;
    ui()->label_err_msg_2->clear();
}

void TestWindowField::offlineModuleList()
{
    // Slots 0 to 9 are the robots and 10 and 11 the bases. The slots not set below count as on the
    // air, so they can show a missing client but no missing radio.
    access().robotOfflineSeconds().fill(0);
    access().robotOfflineSeconds()[0] = 5; // silent for 5 s: its radio
    access().robotOfflineSeconds()[1] = 4; // still on the air: its modules
    // The red base was heard just now and the blue one 7 s ago, so slot 10 stays empty and slot 11
    // reads "Wifi ".
    access().baseOfflineSeconds() = {0, 7};
    // Marks the client of slot 1 as logged in. That is why this slot lists just "RFID " while slot
    // 2, with no client, lists "Client ".
    access().panels()[1]->online = 1;
    RobotSelfCheck &robot2 = access().robotSelfCheck(1);
    robot2.setRobotType(ROBOT_TYPE_INFANTRY);
    module_status_t faults;
    faults.module_bits = 1u << 1; // RFID reader faulty
    robot2.decodeStatusWord(faults);
    // The central controller reports, lift 2 missing.
    QByteArray island(18, '\0');
    // Stands for lift 2 in the central controller's status, whose other bytes are zero here.
    island[14] = char(0xFF);
    feedDevice(PERI_TYPE_CENTRAL, 0, PERI_CMD_STATUS, island, QStringLiteral("127.0.0.10"));

    access().showDeviceStatus();
    QCOMPARE(access().slotCheckText()[0], QStringLiteral("Client Wifi "));
    QCOMPARE(access().slotCheckText()[1], QStringLiteral("RFID "));
    QCOMPARE(access().slotCheckText()[2], QStringLiteral("Client "));
    QCOMPARE(access().slotCheckText()[10], QString());
    QCOMPARE(access().slotCheckText()[11], QStringLiteral("Wifi "));
    QCOMPARE(access().deviceCheckText()[0], QStringLiteral("红方大符"));
    QCOMPARE(access().deviceCheckText()[5], QStringLiteral("蓝方加弹机构"));
    // Entry 6 belongs to the central controller. As it has just reported, its missing module is
    // named; when it is silent, as in selfCheckPausesAndIgnoreResumes(), the entry names the
    // controller itself.
    QCOMPARE(access().deviceCheckText()[6], QStringLiteral("LIFT_2 "));
    auto *red1 = access().offlineWidget()->findChild<QLabel *>(QStringLiteral("red1"));
    QVERIFY(red1);
    QCOMPARE(red1->text(), QStringLiteral("Client Wifi "));

    // Puts the client, the robot type and the silence counters back, so that the self-check tests
    // do not inherit robots that seem to be present.
    access().panels()[1]->online = 0;
    robot2.setRobotType(0);
    access().robotOfflineSeconds().fill(5);
    access().baseOfflineSeconds() = {5, 5};
}

void TestWindowField::deviceTestsPushToTheDevices()
{
    QSignalSpy sent(manager(), &PeripheralManager::SendDataToPeri);
    peripheral_status_t &p = access().peripheralStatus();
    // A copy of the whole record, to show below that the weight reset travels in frames of its own
    // and does not pass through the record.
    const QByteArray recordBefore = p.toByteArray();

    // Weight reset: three identical frames of their own, the record unchanged.
    ui()->test_airport_weight_reset_red->click();
    QList<DeviceFrame> frames;
    for (const auto &e : sent)
        frames << deviceFrame(e);
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const DeviceFrame &f) { return f.address != QLatin1String("127.0.0.31"); }),
                 frames.end());
    QCOMPARE(frames.size(), 3);
    for (const DeviceFrame &f : frames) {
        QCOMPARE(f.cmd, uint16_t(PERI_CMD_STATUS));
        QCOMPARE(f.data, QByteArray::fromHex("10f40100"));
    }
    QCOMPARE(p.toByteArray(), recordBefore);

    // All pillars red: one push of the island's twelve bytes.
    sent.clear();
    ui()->test_pillar_red->click();
    for (int i = 0; i < PILLAR_COUNT; ++i)
        QCOMPARE(int(p.pillar_status[i]), int(PILLAR_WON_RED));
    // Six pillars changed but one frame left: the island's state is sent as a whole after the
    // changes, not once for each pillar.
    QCOMPARE(sent.size(), 1);
    DeviceFrame f = deviceFrame(sent.first());
    QCOMPARE(f.address, QStringLiteral("127.0.0.10"));
    // The first six bytes are the pillars, 04 being won by red; the shortcuts follow them.
    QCOMPARE(f.data, QByteArray::fromHex("040404040404000000000000"));

    // A pillar that does not exist: nothing at all.
    sent.clear();
    // Pillars are numbered 0 to 5, so 6 is the first number past the end.
    ui()->spinBox_pillar->setValue(6);
    for (QPushButton *b : {ui()->test_pillar_green_light, ui()->test_pillar_inactive_light,
                           ui()->test_pillar_red_light, ui()->test_pillar_blue_light})
        b->click();
    QCOMPARE(sent.size(), 0);
    ui()->spinBox_pillar->setValue(4);
    ui()->test_pillar_green_light->click();
    QCOMPARE(int(p.pillar_status[4]), int(PILLAR_AVAILABLE));
    // The same button works for pillar 4, so the silence above came from the pillar number and not
    // from a dead button.
    QCOMPARE(sent.size(), 1);

    // The blue rune achieved by blue robot 1.
    sent.clear();
    const int from = client->packages.size();
    ui()->test_mainbuff_achieved_blue->click();
    QCOMPARE(int(runeStatusOf(p.big_rune[1].status_owner)), int(RUNE_STATUS_ACTIVE));
    // Owners count from 1 through both teams: red robots are 1 to 5, so blue robot 1 is 5 + 1 = 6.
    QCOMPARE(int(runeOwnerOf(p.big_rune[1].status_owner)), 6);
    f = deviceFrame(sent.first());
    QCOMPARE(f.address, QStringLiteral("127.0.0.22"));
    QCOMPARE(f.data.size(), 4);
    // Owner and status share one byte, the owner in the upper half: owner 6 with status 3 gives
    // 0x63.
    QCOMPARE(uint8_t(f.data[0]), uint8_t(0x63));
    QTRY_VERIFY_WITH_TIMEOUT(notices(from).contains(Notice{4, 2, 0, 1}), 5000);

    // The red airport switched off: flags cleared, its reaction runs.
    p.airport[0].status_flags = AIRPORT_FLAG_LOCKED | AIRPORT_FLAG_FORCED | AIRPORT_STATUS_ACHIEVED;
    sent.clear();
    ui()->test_airport_inactive_red->click();
    // Of the three bits set above, the forced flag and the status are gone, but the lock stays:
    // switching an airport off does not unlock it.
    QCOMPARE(int(p.airport[0].status_flags), int(AIRPORT_FLAG_LOCKED));
    QCOMPARE(int(p.airport[0].airport_param), 0);
    QCOMPARE(deviceFrame(sent.first()).address, QStringLiteral("127.0.0.31"));
    QTRY_VERIFY_WITH_TIMEOUT(messages(from).contains(QStringLiteral("Airport Red is inactive")), 5000);

    // A shortcut opened by hand.
    sent.clear();
    ui()->shortcut_open_4->click();
    QCOMPARE(int(p.shortcut_status[1]), int(SHORTCUT_OPEN));
    // The shortcuts follow the six pillar bytes, so shortcut 1 is at index 6 + 1 = 7.
    QCOMPARE(deviceFrame(sent.first()).data.at(7), char(SHORTCUT_OPEN));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - Shortcut 1 is open")), 5000);
    manager()->resetAll();
    manager()->resetRune(1);
}

void TestWindowField::arrowLightButtons()
{
    QPushButton *const lights[4] = {ui()->pushButton_setlight_0, ui()->pushButton_setlight_1,
                                    ui()->pushButton_setlight_2, ui()->pushButton_setlight_3};
    for (QPushButton *b : lights)
        b->setChecked(true);
    ui()->pushButton_closeset->setChecked(true);
    // The slot is called instead of clicking the button, because a click would toggle the check
    // states that were just set and are to be examined.
    window->on_pushButton_setlight_0_clicked();
    QVERIFY(manager()->arrowLightOverridden());
    QCOMPARE(int(arrowLightOf(access().peripheralStatus().light_flags)), 0);
    QVERIFY(!lights[1]->isChecked() && !lights[2]->isChecked() && !lights[3]->isChecked());
    QVERIFY(ui()->pushButton_closeset->isChecked()); // light 0 leaves it
    window->on_pushButton_setlight_2_clicked();
    QCOMPARE(int(arrowLightOf(access().peripheralStatus().light_flags)), 2);
    // Light 0 was still checked from the start; choosing light 2 clears it, and unlike light 0 it
    // also clears the button that ends the override.
    QVERIFY(!lights[0]->isChecked() && !ui()->pushButton_closeset->isChecked());
    lights[3]->setChecked(true);
    // Ending the override must leave no light button checked, as the light then no longer follows
    // the operator's choice.
    window->on_pushButton_closeset_clicked();
    for (QPushButton *b : lights)
        QVERIFY(!b->isChecked());
    QVERIFY(!manager()->arrowLightOverridden());
}

// Ctrl+Alt+O unlocks the settings in the list and Ctrl+Alt+H locks them again. A new control that
// the keys are to cover has to be added to the list, or it goes unchecked.
void TestWindowField::hotKeysLockAndUnlockTheFieldSettings()
{
    auto *u = ui();
    QWidget *const locked[] = {
        u->sp_big_buff_interval, u->sp_bullets_auto_append_count, u->sp_bullets_append_interval,
        u->sp_res_buff_value, u->sp_base_max_offline_time, u->cb_base_offline_timeout, u->btn_set_general_cfg,
        u->sp_append_bullets, u->pushButton_setlight_0, u->pushButton_setlight_1, u->pushButton_setlight_2,
        u->pushButton_setlight_3, u->pushButton_closeset, u->airport_start_time, u->airport_occupation_time,
        u->airport_cooling_time, u->pillar_start_time, u->pillar_occupation_time, u->pillar_cooling_time,
        u->airport_start_recover_hp, u->airport_recover_hp_per_second, u->magazine_start_time,
    };
    // Shortcuts are delivered to the active window, so the key clicks below would have no effect
    // before the window is active.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(!u->sp_big_buff_interval->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    for (QWidget *w : locked)
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    // This button is not covered by the unlock key and has to stay disabled.
    QVERIFY(!u->btn_general_default->isEnabled());

    // An override is on; the lock key ends it.
    u->pushButton_setlight_1->click();
    QVERIFY(u->pushButton_setlight_1->isChecked());
    QVERIFY(manager()->arrowLightOverridden());
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    for (QWidget *w : locked)
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // Locking also has to end the override. Otherwise the light would stay fixed while the button
    // that releases it is disabled.
    QVERIFY(!u->pushButton_setlight_1->isChecked());
    QVERIFY(!manager()->arrowLightOverridden());
    // Again: nothing changes.
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!u->sp_append_bullets->isEnabled());
    // Unlocked again for the later tests, which set this value.
    u->sp_append_bullets->setEnabled(true);
}

// Each click starts a viewer in a QProcess of its own, with the window as parent, so a viewer
// opened earlier is not replaced in place.
void TestWindowField::eventViewerInstances()
{
    QProcess *first = access().eventViewerProcess();
    QVERIFY(first);
    ui()->BTN_SHOW_ROBOT_LOG->click();
    QProcess *second = access().eventViewerProcess();
    QVERIFY(second && second != first);
    QCOMPARE(second->parent(), static_cast<QObject *>(window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning && second->exitStatus() == QProcess::NormalExit,
                             10000);
    // UnknownError is the value QProcess has when no error has occurred, so this checks for a
    // clean run.
    QCOMPARE(second->error(), QProcess::UnknownError);

    // A viewer that cannot be started: reported, never a box inside a call.
    qputenv("SKIRMIX_EVENT_VIEWER", QFile::encodeName(root.filePath(QStringLiteral("no-such-viewer"))));
    // The variable is read at the click, so the missing program affects this one start; the next
    // line restores the harmless command.
    ui()->BTN_SHOW_ROBOT_LOG->click();
    qputenv("SKIRMIX_EVENT_VIEWER", "true");
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("error: Start Process Error!")), 10000);
    QVERIFY(log().contains(QStringLiteral("could not be started")));
}

void TestWindowField::screenRecorderKeys()
{
    QList<int> pressed;
    access().setRecorderKeys(new RecordingKeys(&pressed));
    ui()->StartScreenCAP->click();
    ui()->StopScreenCAP->click();
    // 0x76 is the start key F7 and 0x77 the stop key F8.
    QCOMPARE(pressed, (QList<int>{0x76, 0x77}));
    pressed.clear();
    ui()->BTN_RESET->click();
    // A reset also stops a recording: it presses the stop key once and does not start a new one.
    QCOMPARE(pressed, (QList<int>{0x77}));
    // Takes the fake out of the window before pressed goes out of scope. Later resets press a
    // recorder key too and would otherwise write to a list that is gone.
    access().setRecorderKeys(new DefaultScreenRecorderKeys(nullptr));
}

void TestWindowField::screenRecorderRunsTheConfiguredProgramWithoutAShell()
{
    // A shell would read this name as two commands, touching "started" and then running echo, and
    // a file with the full name would never appear.
    const QString marker = root.filePath(QStringLiteral("started;echo"));
    qputenv("SKIRMIX_RECORDER_START", QByteArray("/usr/bin/touch ") + QFile::encodeName(marker));
    QStringList lines;
    DefaultScreenRecorderKeys keys([&](const QString &line) { lines << line; });
    keys.press(ScreenRecorderKeys::StartKey);
    // Unset once press() has returned, so that the command is not run by later tests that start a
    // recording.
    qunsetenv("SKIRMIX_RECORDER_START");
    QCOMPARE(lines.first(), QStringLiteral("Screen recorder: start key (F7)"));
    // The ';' is part of the file name: no shell read the command.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    keys.press(ScreenRecorderKeys::StopKey);
    QCOMPARE(lines.last(), QStringLiteral("Screen recorder: stop key (F8)"));
}

void TestWindowField::blueLevelOneWarningsOutsideTheFight()
{
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_READY));
    const int from = client->packages.size();
    // Fouls add up over the run, so the test compares with the count from before its own warnings.
    const int fouls = access().gameDataStatistics()->team(2).foul_num;
    punishments.clear();
    for (int i = 0; i < 3; ++i)
        window->on_blue_warning_1_clicked();
    window->on_blue_warning_2_clicked();
    QCOMPARE(ui()->label_blue_wcnt->text(), QStringLiteral("3"));
    QCOMPARE(ui()->label_blue_wcnt_level_2->text(), QStringLiteral("1"));
    QCOMPARE(ui()->label_red_wcnt->text(), QStringLiteral("0"));
    // Both levels count as fouls: three of level 1 and one of level 2 make 4, while the two labels
    // count them apart.
    QCOMPARE(int(access().gameDataStatistics()->team(2).foul_num), fouls + 4);
    QCOMPARE(punishments, (QList<std::pair<int, int>>{{2, 1}, {2, 1}, {2, 1}, {2, 2}}));
    QTRY_COMPARE_WITH_TIMEOUT(client->ofCommand(CLIENT_CMD_WARNING, from).size(), 4, 5000);
    // The first byte is the team and the second the level: 02 01 for blue at level 1, and 02 02 in
    // the last package.
    QCOMPARE(client->ofCommand(CLIENT_CMD_WARNING, from).first().data, QByteArray::fromHex("020101"));
    QCOMPARE(client->ofCommand(CLIENT_CMD_WARNING, from).last().data, QByteArray::fromHex("020201"));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - Send  level 1 warning to blue team!")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("] Send warning data to Blue team!")), 5000);
}

// Thirty seconds before the end of the preparation the field devices show
// their countdown states; a second earlier they do not yet.
void TestWindowField::fieldCountdownStatesAtThirtySecondsOfPreparation_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<bool>("countdownStates");
    // The two rows lie on either side of the limit, so a shift by one second in either direction
    // makes one of them fail.
    QTest::newRow("31 s left: not yet") << 31 << false;
    QTest::newRow("30 s left") << 30 << true;
}

void TestWindowField::fieldCountdownStatesAtThirtySecondsOfPreparation()
{
    QFETCH(int, secondsLeft);
    QFETCH(bool, countdownStates);
    // Resets the window even when a comparison returns early, so that the next data row can start
    // its own preparation.
    const auto reset = qScopeGuard([this] { ui()->BTN_RESET->click(); });
    // The first tick of the preparation shows all of its 31 seconds.
    ui()->lineEdit_prepareTime->setValue(31);
    ui()->BTN_3MIN->click();
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_PREPARING));
    // The first tick shows 31 and each further one a second less, so n steps leave 32 - n: one
    // step for 31, two steps for 30.
    step(32 - secondsLeft);
    QCOMPARE(ui()->label_countdown_prepare->text(), QStringLiteral("0:%1").arg(secondsLeft));
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_PREPARING));

    const peripheral_status_t &p = access().peripheralStatus();
    // Compares two truth values, so one loop serves both rows: at 31 s no pillar may show the
    // countdown state, at 30 s each one must.
    for (int i = 0; i < PILLAR_COUNT; ++i)
        QCOMPARE(p.pillar_status[i] == PILLAR_PRESTART, countdownStates);
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        QCOMPARE(p.shortcut_status[j] == SHORTCUT_PRESTART, countdownStates);
    // The airport's flags share a field with its status, so the status is extracted before it is
    // compared.
    for (int a = 0; a < 2; ++a)
        QCOMPARE(airportStatusOf(p.airport[a].status_flags) == AIRPORT_STATUS_PRESTART, countdownStates);
}

// ---- a fight

void TestWindowField::bigRuneThroughAnActivation()
{
    // The fight entered here is used by the following tests up to pillarsDecideOnlyTheFight().
    // None of them can run alone, because outside the fight nothing is recorded.
    enterFight();
    // The warnings of the last test were cleared by the start.
    QCOMPARE(ui()->label_blue_wcnt->text(), QStringLiteral("0"));
    const int from = client->packages.size();
    manager()->startMainBuff1();
    manager()->hitBigRune(robot_property_t{1, 3}, 0);
    QCOMPARE(int(runeOwnerOf(access().peripheralStatus().big_rune[0].status_owner)), 3);
    // The device reports every stage hit.
    feedDevice(PERI_TYPE_RUNE, 0, PERI_CMD_STATUS, QByteArray::fromHex("00000005"), QStringLiteral("127.0.0.21"));
    // The report ends in 05, which is the top byte of the little-endian word. It tells the manager
    // that the activation is complete, and the status changes at once.
    QCOMPARE(int(runeStatusOf(access().peripheralStatus().big_rune[0].status_owner)), int(RUNE_STATUS_ACTIVE));
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_BIG_RUNE).size(), 3, 5000);
    // In order: available, not yet owned and so announced as blue; being hit by red robot 3;
    // activated by red, with 1 in the last field.
    QCOMPARE(notices(from, BUFF_TYPE_BIG_RUNE), (QList<Notice>{{4, 2, 0, 0}, {4, 1, 0, 0}, {4, 1, 0, 1}}));
    const QString activated = QStringLiteral("[RED-3] activate the main buff[0]");
    QTRY_VERIFY_WITH_TIMEOUT(messages(from).contains(activated), 5000);
    QVERIFY(messages(from).contains(QStringLiteral("Big buff[0] have being occupying!")));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - ") + activated), 5000);
    QCOMPARE(int(access().gameDataStatistics()->team(1).mainbuff_achieved), 1);
}

void TestWindowField::bulletGrants()
{
    const int from = client->packages.size();
    // The notice has 16 bits for the number, so 70000 arrives as 70000 - 65536 = 4464. The
    // database keeps the full 70000, which fightRowsAreRecorded() checks.
    manager()->appendBullets(70000, 2);
    // A grant of nothing is not swallowed: it is announced with value 0 and gets a row in the
    // database.
    ui()->sp_append_bullets->setValue(0);
    ui()->BTN_BULLETS_APPEND_RED->click();
    ui()->sp_append_bullets->setValue(100);
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_BULLETS).size(), 2, 5000);
    QCOMPARE(notices(from, BUFF_TYPE_BULLETS), (QList<Notice>{{3, 2, 70000 % 65536, 0}, {3, 1, 0, 0}}));
}

void TestWindowField::airports()
{
    const int from = client->packages.size();
    manager()->startAirPort(0);
    ui()->test_airport_achieved_blue->click();
    // Emitted by the test to give the window the warning state alone. It produces a notice but no
    // message, hence three notices and two messages below.
    emit manager()->airportChange(0, AIRPORT_STATUS_PRESTART);
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_AIRPORT).size(), 3, 5000);
    QCOMPARE(notices(from, BUFF_TYPE_AIRPORT), (QList<Notice>{{5, 1, 0, 0}, {5, 2, 1, 0}, {5, 1, 0, 0}}));
    QTRY_COMPARE_WITH_TIMEOUT(messages(from), (QStringList{QStringLiteral("Airport Red is available"),
                                                           QStringLiteral("Airport Blue is achieved")}),
                              5000);
    QCOMPARE(int(access().gameDataStatistics()->team(2).airport_achieved), 1);
    manager()->startAirportCooling(1);
}

void TestWindowField::pillarsAndShortcuts()
{
    const int from = client->packages.size();
    // The count before the test, as statistics are not assumed to start at 0. Index 7 is blue
    // robot 3: five red robots, then index 2 within blue.
    const int blueRobot3 = access().robotStatistics(7).pillar_achieved;
    ui()->spinBox_pillar->setValue(3);
    ui()->test_pillar_blue_light->click();
    QCOMPARE(int(access().peripheralStatus().pillar_status[3]), int(PILLAR_WON_BLUE));
    QCOMPARE(int(access().robotStatistics(7).pillar_achieved), blueRobot3 + 1);
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_PILLAR_DEFENCE), (QList<Notice>{{9, 2, 10, 0xFFFF}}), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(notices(from, BUFF_TYPE_BULLETS), (QList<Notice>{{3, 2, 100, 0}}), 5000);
    // The buttons are numbered from 3: shortcut_open_3 works shortcut 0, and shortcut_open_4 works
    // shortcut 1.
    ui()->shortcut_open_3->click();
    ui()->shortcut_close_3->click();
    // The closing is logged after the opening, so when its line is there the other one needs no
    // waiting.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - Shortcut 0 is close")), 5000);
    QVERIFY(log().contains(QStringLiteral("[S] - Shortcut 0 is open")));
}

void TestWindowField::redLevelTwoWarningInTheFight()
{
    const int from = client->packages.size();
    punishments.clear();
    const int fouls = access().gameDataStatistics()->team(1).foul_num;
    // click() does nothing on a disabled button, and a button inside a disabled group is disabled
    // too.
    ui()->gb_warning->setEnabled(true);
    ui()->red_warning_2->click();
    // Index 2 is the level 2 count of red. The level 1 label must stay at 0, which shows that the
    // levels are not mixed.
    QCOMPARE(access().warningCounts()[2], 1u);
    QCOMPARE(ui()->label_red_wcnt_level_2->text(), QStringLiteral("1"));
    QCOMPARE(ui()->label_red_wcnt->text(), QStringLiteral("0"));
    QCOMPARE(int(access().gameDataStatistics()->team(1).foul_num), fouls + 1);
    QCOMPARE(punishments, (QList<std::pair<int, int>>{{1, 2}}));
    QTRY_COMPARE_WITH_TIMEOUT(client->ofCommand(CLIENT_CMD_WARNING, from).size(), 1, 5000);
    QCOMPARE(client->ofCommand(CLIENT_CMD_WARNING, from).first().data, QByteArray::fromHex("010201"));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - Send  level 2 warning to red team!")), 5000);
}

// The fight's rows reach the database once the match is committed; what
// happened before the fight left none.
void TestWindowField::fightRowsAreRecorded()
{
    // Set up before the commit is requested, so that the result cannot arrive unseen.
    QSignalSpy committed(access().dbWorker(), &sqlWorker::_commitResult);
    access().dbWorker()->commit();
    QVERIFY(committed.wait(10000));
    QCOMPARE(committed.first().first().toBool(), true);

    // A second connection sees the rows only after the commit. Its name is the one rows() looks
    // up, and cleanupTestCase() closes and removes it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    db.setDatabaseName(root.filePath(QStringLiteral("run/databases/Kovrants.sqlite3")));
    QVERIFY(db.open());
    const auto mainbuff = rows(QStringLiteral("select mainbuff_id, status, robot_id, game_time from mainbuff"));
    QCOMPARE(mainbuff.size(), 3);
    // The columns are rune, status, robot: available with no robot, then being hit and activated
    // by robot 3. mid(0, 3) leaves out the game time, which is only checked for being present.
    QCOMPARE(mainbuff[0].mid(0, 3), (QList<QVariant>{0, 1, 0}));
    QCOMPARE(mainbuff[1].mid(0, 3), (QList<QVariant>{0, 2, 3}));
    QCOMPARE(mainbuff[2].mid(0, 3), (QList<QVariant>{0, 3, 3}));
    QVERIFY(!mainbuff[2][3].toString().isEmpty());
    const auto magazine = rows(QStringLiteral("select magazine_id, append_bullets_num from magazine"));
    // The opening grants, the two grants of the test and the pillar's.
    QVERIFY(magazine.contains(QList<QVariant>{1, 70000}));
    // Database ids count the teams from 0, so this is red's grant of zero bullets; blue's grant of
    // 70000 has id 1.
    QVERIFY(magazine.contains(QList<QVariant>{0, 0}));
    QVERIFY(magazine.contains(QList<QVariant>{1, 100}));
    // Exactly one: the opening grant. The 100 bullets red got for pillar 2 outside the fight would
    // have made a second row.
    QCOMPARE(magazine.count(QList<QVariant>{0, 100}), 1);
    const auto airport = rows(QStringLiteral("select airport_id, status from airport"));
    QVERIFY(airport.contains(QList<QVariant>{0, 1}));
    QVERIFY(airport.contains(QList<QVariant>{1, 3}));
    QVERIFY(airport.contains(QList<QVariant>{0, 5}));
    // The whole table is compared, so this also shows that pillar 2, won before the fight, left no
    // row.
    QCOMPARE(rows(QStringLiteral("select pillar_id, status from pillar")), (QList<QList<QVariant>>{{3, 5}}));
    QCOMPARE(rows(QStringLiteral("select shortcut_id, status from shortcut")),
             (QList<QList<QVariant>>{{0, 1}, {0, 0}}));
    // The four blue warnings given outside the fight are absent; red's level 2 warning is the one
    // row.
    QCOMPARE(rows(QStringLiteral("select punish_type, team_id from punishment")),
             (QList<QList<QVariant>>{{2, 1}}));
}

void TestWindowField::pillarsDecideOnlyTheFight()
{
    // There is no team 3, so even during the fight this must decide nothing.
    window->onWinByPillar(3);
    QCOMPARE(int(access().gameStatus().result), 0);
    window->onWinByPillar(2);
    QCOMPARE(int(access().gameStatus().winner()), int(WINNER_BLUE));
    QCOMPARE(int(access().gameStatus().win_reason()), int(WIN_REASON_PILLAR));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("[S] - Blue team win judged by achieved pillar")), 5000);
    ui()->BTN_RESET->click();
    QCOMPARE(int(access().gameStatus().game_state), int(GAME_STATE_READY));
}

// ---- the self-check

void TestWindowField::selfCheckPausesAndIgnoreResumes()
{
    // Also turns the self-check back on, which enterFight() had switched off; without it
    // enterSelfCheck() would not reach its phase.
    ui()->selfcheck_default->click(); // 15 s, every item
    QCOMPARE(access().selfCheckDuration(), 15u);
    enterSelfCheck();
    // Makes the devices count as not heard from. Earlier tests fed reports in the name of some of
    // them, and those could otherwise pass for present.
    PeripheralManagerTestAccess(*manager()).setTickCounters(PERI_INITIAL_AGE);
    access().runSelfCheck();
    // No client is logged in and no robot or device reports.
    QCOMPARE(access().slotCheckText()[0], QStringLiteral("Client Wifi "));
    QCOMPARE(access().slotCheckText()[10], QStringLiteral("Wifi "));
    QCOMPARE(access().deviceCheckText()[6], QStringLiteral("资源岛主控"));
    QVERIFY(ui()->BTN_PAUSE_RESUME->isChecked());
    QCOMPARE(int(access().gameStatus().pause_flags), int(GAME_PAUSE_FLAGS));
    SelfCheckWidget *dialog = access().selfCheckWidget();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("blue5"))->text(), QStringLiteral("Client Wifi "));
    // Paused: the clock stands.
    const int remain = access().gameStatus().remain_time;
    // Three more ticks with the clock moving; the remaining time must not change, because the
    // failed check has paused the match.
    step(3);
    QCOMPARE(int(access().gameStatus().remain_time), remain);

    // Ignore: silenced until the next preparation, the countdown goes on.
    auto *ignore = dialog->findChild<QPushButton *>(QStringLiteral("Ingore"));
    QVERIFY(ignore);
    ignore->click();
    QVERIFY(!ui()->BTN_PAUSE_RESUME->isChecked());
    QCOMPARE(int(access().gameStatus().pause_flags), 0);
    // The same faults are still there, but after the ignore a further check neither lists them nor
    // pauses the match again.
    access().runSelfCheck();
    QVERIFY(!ui()->BTN_PAUSE_RESUME->isChecked());
    QCOMPARE(access().slotCheckText()[0], QString());
    // A fault that appears after the ignore is not listed either.
    RobotSelfCheck &robot1 = access().robotSelfCheck(0);
    robot1.setRobotType(ROBOT_TYPE_HERO);
    module_status_t faults;
    // Bits 7 and 8 are the two shooter detectors, listed as ShooterDetect0 and ShooterDetect1 once
    // the check is armed again.
    faults.module_bits = (1u << 7) | (1u << 8);
    robot1.decodeStatusWord(faults);
    access().robotOfflineSeconds()[0] = 0;
    access().runSelfCheck();
    QCOMPARE(access().slotCheckText()[0], QString());
    QVERIFY(!ui()->BTN_PAUSE_RESUME->isChecked());

    // The next preparation arms it again.
    ui()->BTN_RESET->click();
    enterSelfCheck();
    // Type and silence counter are set again after the reset, so that slot 0 counts as a robot on
    // the air and its modules are listed instead of "Wifi ".
    access().robotSelfCheck(0).setRobotType(ROBOT_TYPE_HERO);
    access().robotOfflineSeconds()[0] = 0;
    access().runSelfCheck();
    QCOMPARE(access().slotCheckText()[0], QStringLiteral("Client ShooterDetect0 ShooterDetect1 "));
    QVERIFY(ui()->BTN_PAUSE_RESUME->isChecked());
    dialog->close();
    ui()->BTN_RESET->click();
    access().robotOfflineSeconds().fill(5);
}

void TestWindowField::selfCheckWithNothingChosenFindsNothing()
{
    // The self-check itself is on, so its phase is entered as usual; with its nine items off, the
    // run has nothing to report even though no client or robot is present.
    ui()->selfcheck->setChecked(true);
    for (QCheckBox *box : {ui()->selfcheck_client, ui()->selfcheck_wifi, ui()->selfcheck_peripheral,
                           ui()->selfcheck_striker, ui()->selfcheck_speed, ui()->selfcheck_video,
                           ui()->selfcheck_uwb, ui()->selfcheck_rfid, ui()->selfcheck_blood})
        box->setChecked(false);
    ui()->selfcheck_save->click();
    enterSelfCheck();
    access().runSelfCheck();
    QVERIFY(!ui()->BTN_PAUSE_RESUME->isChecked());
    QCOMPARE(int(access().gameStatus().pause_flags), 0);
    for (const QString &text : access().slotCheckText())
        QVERIFY(text.isEmpty());
    ui()->BTN_RESET->click();
}

// The .moc file is included below because the class with Q_OBJECT is declared in this .cpp and not
// in a header.
QTEST_MAIN(TestWindowField)
#include "test_window_field.moc"
