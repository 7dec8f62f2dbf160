// The window's competition web workflow against a fake competition server
// (127.0.0.1) and two fake live-broadcast servers (127.0.0.2 and .3): the
// divisions and the automatic login with the saved division, the login's
// input checks and refusals, the scheduled game in the match header, the
// result re-sends and the live status after a confirmation.
#include "FakeHttpServer.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Drives one real window object through login, schedule, result and live-status traffic, and
// checks both what the window shows and what the fake servers recorded. The window, the servers
// and the saved settings are built once and shared, so the tests run in declaration order and lean
// on what earlier ones left behind. Answers are set on a fake server first, then an action is
// triggered by a click, a slot or the test access object, and a timed wait runs the event loop
// until the reply has taken effect. Tests that change an answer, a field or the game state put it
// back for the next one.
const QByteArray kDivisions = R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":4,"name":"South"}]})";
// The values are picked for the checks below: markup in the red name must be shown as typed, 300
// is too large for one byte, and game_id 4711 turns up again in the path results are sent to.
const QByteArray kSchedule =
    R"({"status":0,"stage":"Final","round":2,"game_id":4711,"red_team":{"id":31,"name":"<b>Red Fox</b>",)"
    R"("college_name":"North U"},"blue_team":{"id":32,"name":"Owls","college_name":"South U"},)"
    R"("red_score":300,"blue_score":1})";
// Upper limit for a wait, not a fixed delay: the QTRY macros go on as soon as the condition holds.
constexpr int kWaitMs = 10000;

// Opens the settings under a fixed organization and application name. QSettings cannot be copied,
// so returning it by value relies on C++17 building it directly in the caller. Each call makes a
// fresh object, and objects with the same names in one process see each other's changes at once.
QSettings store()
{
    return QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, with initTestCase first,
// cleanupTestCase last and cleanup after every test or data row. Moving a slot can break others:
// the automatic login is counted from zero, and the result test needs the game id that the
// schedule test loaded.
class TestWindowWeb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void savedDivisionLogsInByItself();
    void loginChecksItsInputsInOrder_data();
    void loginChecksItsInputsInOrder();
    void refusedLoginKeepsTheSettings();
    void failedDivisionsLeaveTheListEmpty();
    void scheduleFillsTheHeaderAndTheRoundWins();
    void failuresAfterAConfirmationResendFiveTimes();
    void liveStatusStopsTwentyOneRunsAfterTheConfirmation();
    void warningIsPostedToBothLiveServers();

private:
    // Dereferences the window, so it may be used only between the creation in initTestCase and the
    // reset in cleanupTestCase.
    Ui::SkirmixServerClass *ui() const { return SkirmixServerTestAccess(*window).ui(); }

    QTemporaryDir dir;
    std::unique_ptr<FakeHttpServer> competition;
    std::unique_ptr<FakeHttpServer> live1;
    std::unique_ptr<FakeHttpServer> live2;
    // Declared last, so it is destroyed first: should cleanupTestCase not have released it, the
    // window still goes before the servers it talks to and the temporary directory.
    std::unique_ptr<SkirmixServer> window;
};

// Builds the whole setting the tests share. A failed check here makes Qt Test skip all the test
// functions.
void TestWindowWeb::initTestCase()
{
    installWarningGuard();
    QVERIFY(dir.isValid());
    const QString appDir = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    // The working directory has to exist before setCurrent, which fails on a missing path.
    // Relative paths then end up inside the temporary directory.
    QDir().mkpath(dir.filePath(QStringLiteral("run")));
    QDir::setCurrent(dir.filePath(QStringLiteral("run")));

    competition.reset(new FakeHttpServer);
    live1.reset(new FakeHttpServer);
    live2.reset(new FakeHttpServer);
    QVERIFY(competition->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(live1->listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(live2->listen(QHostAddress(QStringLiteral("127.0.0.3"))));
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    competition->setAnswer("/api/users/login.json", 200, R"({"status":0,"token":"t0k/en+1"})");
    competition->setAnswer("/api/games/schedule.json", 200, kSchedule);

    windowtest::pointWindowAt(appDir, windowtest::discardPorts().udp);
    // The server addresses and the saved division are put in place before the window is built, and
    // the servers are already listening, since their base URLs are needed here.
    qputenv("SKIRMIX_WEB_SERVER", competition->baseUrl().toLatin1());
    qputenv("SKIRMIX_LIVE_SERVER_1", live1->baseUrl().toLatin1());
    qputenv("SKIRMIX_LIVE_SERVER_2", live2->baseUrl().toLatin1());
    store().setValue(QStringLiteral("account/Division"), QStringLiteral("South"));
    skirmixInitResources();

    window.reset(new SkirmixServer);
    // The account as the referee left it; the divisions are asked for one
    // second after the window starts, and the saved division logs in.
    ui()->lineEdit_user->setText(QStringLiteral("referee"));
    // Filling in the fields after construction is in time for the automatic login, because no
    // event loop has run yet and the delayed request for the divisions cannot have fired.
    ui()->lineEdit_pwd->setText(QStringLiteral("s3cr&t pw"));
    window->show();
    // Start-up may warn about sound, so messages naming phonon or audio are accepted here. From
    // the first test on, cleanup accepts no unexpected warning at all.
    for (const QString &w : takeUnexpectedWarnings())
        QVERIFY2(w.contains(QLatin1String("phonon"), Qt::CaseInsensitive) ||
                     w.contains(QLatin1String("audio"), Qt::CaseInsensitive),
                 qPrintable(w));
}

// The window is closed and deleted while the fake servers still exist; they go later, with the
// test object.
void TestWindowWeb::cleanupTestCase()
{
    window->close();
    window.reset();
}

// Runs after each data row too, so a stray warning is reported against the row that caused it.
void TestWindowWeb::cleanup()
{
    const QStringList unexpected = takeUnexpectedWarnings();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

// Has to be the first test: it expects exactly one login and one divisions request since the
// servers started, and it clicks nothing.
void TestWindowWeb::savedDivisionLogsInByItself()
{
    QTRY_COMPARE_WITH_TIMEOUT(competition->count("/api/users/login.json"), 1, kWaitMs);
    QCOMPARE(competition->count("/api/divisions.json"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->label_login_result->text(), QStringLiteral("Login Success"), kWaitMs);
    QCOMPARE(ui()->cb_divisions->count(), 2);
    QCOMPARE(ui()->cb_divisions->itemText(0), QStringLiteral("North"));
    // South is the second entry, so selecting it shows that the saved name was looked up and not
    // just the first item taken. Its data is the id from the answer, 4.
    QCOMPARE(ui()->cb_divisions->currentText(), QStringLiteral("South"));
    QCOMPARE(ui()->cb_divisions->currentData().toInt(), 4);
    // Only the division was stored by initTestCase, so the user name must have been written by the
    // login.
    QCOMPARE(store().value(QStringLiteral("account/UserName")).toString(), QStringLiteral("referee"));
    QCOMPARE(store().value(QStringLiteral("account/Division")).toString(), QStringLiteral("South"));
    // The password never stands in the settings file as it was typed.
    QFile file(store().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("s3cr&t"));
    // Plain Base64 would hide the typed text from the check above, so that form is ruled out as
    // well.
    QVERIFY(!content.contains(QByteArray("s3cr&t pw").toBase64()));
}

// Each row leaves something out and names the message and the field that gets the focus. The row
// lacking both user and password fixes the order: the user name is reported first.
void TestWindowWeb::loginChecksItsInputsInOrder_data()
{
    QTest::addColumn<bool>("division");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no division, all else filled")
        << false << "referee" << "pw" << "Error:Please select a division" << "cb_divisions";
    QTest::newRow("no user") << true << "" << "pw" << "Error:Please input username" << "lineEdit_user";
    QTest::newRow("no user, no password") << true << "" << "" << "Error:Please input username" << "lineEdit_user";
    QTest::newRow("no password") << true << "referee" << "" << "Error:Please input password" << "lineEdit_pwd";
}

void TestWindowWeb::loginChecksItsInputsInOrder()
{
    QFETCH(bool, division);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    ui()->cb_divisions->clear();
    if (division)
        ui()->cb_divisions->addItem(QStringLiteral("North"), 3);
    ui()->lineEdit_user->setText(user);
    ui()->lineEdit_pwd->setText(password);
    // Taken as a baseline because earlier tests have logged in; a refused input must leave the
    // count as it was.
    const int before = competition->count("/api/users/login.json");
    window->activateWindow();
    // click() does nothing on a disabled button, so the button is enabled first, whatever state
    // the last login left it in.
    ui()->btn_login->setEnabled(true);
    ui()->btn_login->click();
    QCOMPARE(ui()->label_login_result->text(), message);
    QVERIFY(!ui()->label_login_result_icon->pixmap(Qt::ReturnByValue).isNull());
    // For a top-level window focusWidget() is the child that has or would get the focus, so this
    // does not depend on the window being active. With no such child the name is empty and the
    // comparison fails instead of crashing.
    QCOMPARE(window->focusWidget() ? window->focusWidget()->objectName() : QString(), focus);
    // Any request the click made has been answered, so counted, once none is
    // in flight.
    SkirmixServerTestAccess access(*window);
    QTRY_COMPARE_WITH_TIMEOUT(access.webServer().requestsInFlight(WebServerRequestManager::TARGET_COMPETITION), 0,
                              kWaitMs);
    QCOMPARE(competition->count("/api/users/login.json"), before);
}

void TestWindowWeb::refusedLoginKeepsTheSettings()
{
    competition->setAnswer("/api/users/login.json", 200, R"({"status":2})");
    ui()->cb_divisions->clear();
    ui()->cb_divisions->addItem(QStringLiteral("North"), 3);
    ui()->lineEdit_user->setText(QStringLiteral("someone else"));
    ui()->lineEdit_pwd->setText(QStringLiteral("wrong"));
    window->on_btn_login_clicked();
    // Checked before the event loop runs again, so the reply cannot have replaced this text yet.
    // The status 2 of the answer then appears as "Error:2".
    QCOMPARE(ui()->label_login_result->text(), QStringLiteral("Sending login request..."));
    QTRY_COMPARE_WITH_TIMEOUT(ui()->label_login_result->text(), QStringLiteral("Error:2"), kWaitMs);
    // The settings must still hold the account of the last successful login, not the name typed
    // for this attempt.
    QCOMPARE(store().value(QStringLiteral("account/UserName")).toString(), QStringLiteral("referee"));
    QCOMPARE(store().value(QStringLiteral("account/Division")).toString(), QStringLiteral("South"));
    // The good answer and the account are restored because the next test logs in with them.
    competition->setAnswer("/api/users/login.json", 200, R"({"status":0,"token":"t0k/en+1"})");
    ui()->lineEdit_user->setText(QStringLiteral("referee"));
    ui()->lineEdit_pwd->setText(QStringLiteral("s3cr&t pw"));
}

void TestWindowWeb::failedDivisionsLeaveTheListEmpty()
{
    // The server error comes with a well-formed JSON body, so it is the HTTP status that marks the
    // failure.
    competition->setAnswer("/api/divisions.json", 500, "{}");
    window->on_btn_refresh_clicked();
    QCOMPARE(ui()->label_login_result->text(), QStringLiteral("Querying divisions ..."));
    QTRY_COMPARE_WITH_TIMEOUT(ui()->label_login_result->text(), QStringLiteral("Retrieve division failed !"), kWaitMs);
    QCOMPARE(ui()->cb_divisions->count(), 0);
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    // Logged in again for the tests that follow.
    window->on_btn_refresh_clicked();
    // No login button is pressed: the refreshed list contains the saved division again, and that
    // sets off the login as at start-up.
    QTRY_COMPARE_WITH_TIMEOUT(ui()->label_login_result->text(), QStringLiteral("Login Success"), kWaitMs);
}

// Also loads game 4711 into the window, which the result test after it needs.
void TestWindowWeb::scheduleFillsTheHeaderAndTheRoundWins()
{
    SkirmixServerTestAccess access(*window);
    access.requestSchedule();
    // The score label serves as the signal that the schedule has arrived; the labels below are
    // compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(ui()->label_score->text(), QStringLiteral("300:1"), kWaitMs);
    QCOMPARE(ui()->label_round->text(), QStringLiteral("2"));
    QCOMPARE(ui()->label_r_name->text(), QStringLiteral("<b>Red Fox</b>"));
    // Plain text format keeps a team name from being rendered as markup; the tags stay visible.
    QCOMPARE(ui()->label_r_name->textFormat(), Qt::PlainText);
    QCOMPARE(ui()->label_b_area->text(), QStringLiteral("South U"));
    // 300 rounds do not fit the byte of the status record: 300 mod 256.
    QCOMPARE(int(access.gameStatus().red_round_wins), 44);
    QCOMPARE(int(access.gameStatus().blue_round_wins), 1);
    // The schedule went to both live servers before the header showed it.
    QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_schedule.json"), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(live2->count("/game_schedule.json"), 1, kWaitMs);
}

// One report plus five re-sends makes six requests at each of the two servers counted here, after
// which no retries are left.
void TestWindowWeb::failuresAfterAConfirmationResendFiveTimes()
{
    SkirmixServerTestAccess access(*window);
    // Live server 2 refuses every result.
    live2->setAnswer("/game_result.json", 200, R"({"status":1})");
    const int before = competition->count("/api/games/4711/result.json");
    access.resultRetries().arm();
    access.reportResult();
    QTRY_COMPARE_WITH_TIMEOUT(competition->count("/api/games/4711/result.json"), before + 6, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(live2->count("/game_result.json"), 6, 30000);
    // A failure re-sends at once: with every answer taken, there is no more.
    QTRY_VERIFY_WITH_TIMEOUT(
        access.webServer().requestsInFlight(WebServerRequestManager::TARGET_COMPETITION) == 0 &&
            access.webServer().requestsInFlight(WebServerRequestManager::TARGET_LIVE_2) == 0,
        kWaitMs);
    QCOMPARE(competition->count("/api/games/4711/result.json"), before + 6);
    // Compared with a plain 6, without a baseline, so no earlier test may report a result.
    QCOMPARE(live2->count("/game_result.json"), 6);
    QCOMPARE(access.resultRetries().left(), 0);
    live2->setAnswer("/game_result.json", 200, R"({"status":0})");
}

void TestWindowWeb::liveStatusStopsTwentyOneRunsAfterTheConfirmation()
{
    SkirmixServerTestAccess access(*window);
    // The report timer's runs are stepped here, each once the previous one's
    // documents have been answered, so none is skipped for a slow answer.
    access.stopReportTimer();
    const auto answered = [&] {
        return access.webServer().requestsInFlight(WebServerRequestManager::TARGET_LIVE_1) == 0 &&
               access.webServer().requestsInFlight(WebServerRequestManager::TARGET_LIVE_2) == 0;
    };
    // Ready: nothing goes to the live servers.
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
    // Drops what the timer's own runs recorded, so the counts below start at zero. Waiting first
    // matters: a request still on its way would be recorded after the clearing.
    live1->clearRequests();
    access.runLiveReport();
    QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
    QCOMPARE(live1->count("/game_hp.json"), 0);
    // Confirmed: exactly 21 more status documents, then none.
    access.gameStatus().game_state = GAME_STATE_CONFIRMED;
    // After run n both documents must have been counted n times, so a run that sends only one of
    // them, or none, is caught at that run.
    for (int run = 1; run <= 21; ++run) {
        access.runLiveReport();
        QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_hp.json"), run, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_peri.json"), run, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
    }
    // Five further runs in the same state must add nothing; the wait that follows lets any request
    // they did make be counted before the totals are compared.
    for (int run = 0; run < 5; ++run)
        access.runLiveReport();
    QTRY_VERIFY_WITH_TIMEOUT(answered(), kWaitMs);
    QCOMPARE(live1->count("/game_hp.json"), 21);
    QCOMPARE(live1->count("/game_peri.json"), 21);
    // Returns the shared window to the ready state with its report timer running.
    access.gameStatus().game_state = GAME_STATE_READY;
    access.startReportTimer();
}

void TestWindowWeb::warningIsPostedToBothLiveServers()
{
    window->on_blue_warning_2_clicked();
    QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_punish.json"), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(live2->count("/game_punish.json"), 1, kWaitMs);
    // The blue side's button must produce team 2 with type 2. The body is compared byte for byte,
    // so the key order and the lack of spaces count too.
    QCOMPARE(live1->requests("/game_punish.json").value(0).body, QByteArray(R"({"teamId":2,"type":2})"));
    QCOMPARE(live2->requests("/game_punish.json").value(0).method, QByteArray("POST"));
}

QTEST_MAIN(TestWindowWeb)
#include "test_window_web.moc"
