// The running referee window on loopback: a fake team client receives what
// the window sends to all clients (the multicast destination points at its
// UDP socket) while a short match runs from preparation through the start
// countdown to the end of the fight; and the window's panels, log hub and
// small controls as the operator sees them.
#include "AppFonts.h"
#include "ClientPackage.h"
#include "GameStatus.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"

#include <QGraphicsView>
#include <QProgressBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

using windowtest::ClientSink;
using windowtest::Received;
using windowtest::readLog;

class TestWindowMatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void startUpLinesReachTheLogFile();
    void constructionLeavesOnePageAndHidesFiveWidgets();
    void baseBarsStartOfflineAndOnlineKeepsTheValue();
    void baseGoingOfflineNeverRemembersTheOfflineMark();
    void byteRateText_data();
    void byteRateText();
    void messageIsSentAsGbkByControlEnter();
    void clientStateShowsInThePanel();
    void pauseIsRefusedOutsideTheCountdown();
    void shortMatchBroadcastsItsStatusAndEvents();
    void readyPromptStartsOnlyWhilePreparing();
    void readyPromptAsksTheOperator();

private:
    // A picture of the window for a look, in <build>/screenshots/window/.
    void saveScreenshot(const QString &name)
    {
        const QString dirPath = qEnvironmentVariable("SKIRMIX_TEST_BUILD_DIR") + QStringLiteral("/screenshots/window");
        QDir().mkpath(dirPath);
        QVERIFY(window->grab().save(dirPath + QLatin1Char('/') + name));
    }

    QTemporaryDir dir;
    std::unique_ptr<ClientSink> client;
    std::unique_ptr<SkirmixServer> window;
    QString appDir;
};

void TestWindowMatch::initTestCase()
{
    installWarningGuard();
    QVERIFY(dir.isValid());
    appDir = dir.filePath(QStringLiteral("app"));
    client.reset(new ClientSink);
    windowtest::prepareWindowEnvironment(dir.path(), client->port());
    skirmixInitResources();
    setupApplicationFonts();
    window.reset(new SkirmixServer);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Construction may only warn through the sound framework, which finds no
    // audio device here.
    for (const QString &w : takeUnexpectedWarnings())
        QVERIFY2(windowtest::isSoundWarning(w), qPrintable(w));
}

void TestWindowMatch::cleanupTestCase()
{
    window->close();
    window.reset();
    const QString log = readLog(appDir);
    QVERIFY2(log.trimmed().endsWith(QStringLiteral("[S] - Server app exit")),
             qPrintable(log.right(600)));
}

void TestWindowMatch::cleanup()
{
    const QStringList unexpected = takeUnexpectedWarnings();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

void TestWindowMatch::startUpLinesReachTheLogFile()
{
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("] Server Started!\r\n")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QRegularExpression(QStringLiteral(
                                 "\\] \\[S\\] - Main thread is \\d+\r\n"))),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - Server started,listen on TCP port:")),
                             10000);
}

void TestWindowMatch::constructionLeavesOnePageAndHidesFiveWidgets()
{
    SkirmixServerTestAccess access(*window);
    auto *ui = access.ui();
    QCOMPARE(ui->tabWidget->count(), 1);
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBox_12), static_cast<QWidget *>(ui->groupBox_34),
                       static_cast<QWidget *>(ui->label_byterate), static_cast<QWidget *>(ui->BTN_REBOOT_ALL),
                       static_cast<QWidget *>(ui->groupBox_8)})
        QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    // The widgets of the removed pages still exist and hold their values.
    QCOMPARE(ui->game_duration->value(), 420);
    QCOMPARE(ui->lineEdit_prepareTime->value(), 180);
    QCOMPARE(ui->label_version->text(), QStringLiteral("3.0.2.126"));
    QCOMPARE(ui->BTN_3MIN->text(), QStringLiteral("Prepare Start"));
    QCOMPARE(int(access.gameStatus().game_duration), 420);
    QCOMPARE(access.miniMap()->objectName(), QStringLiteral("minimap_background"));
    QVERIFY(!access.miniMap()->isVisible());
    QCOMPARE(access.panels().size(), 10);
    QCOMPARE(access.panels()[6]->hpBar, ui->pb_7);
    QCOMPARE(access.panels()[6]->shutdownButton->toolTip(), QStringLiteral("Click to shutdown the robot"));
}

void TestWindowMatch::baseBarsStartOfflineAndOnlineKeepsTheValue()
{
    SkirmixServerTestAccess access(*window);
    auto *ui = access.ui();
    QVERIFY(ui->pb_base_A->styleSheet().contains(QStringLiteral("background-color:yellow;")));
    QVERIFY(ui->pb_base_B->styleSheet().contains(QStringLiteral("#1570CC")));
    QCOMPARE(ui->pb_base_A->styleSheet().size(), 253);
    QCOMPARE(ui->pb_base_A->maximum(), 10000);
    QCOMPARE(ui->pb_base_A->format(), QStringLiteral("%v/10000"));
    ui->pb_base_A->setValue(0);
    access.setBaseOnline(1, 0);
    QVERIFY(ui->pb_base_A->styleSheet().contains(QStringLiteral("background-color:lightgray;")));
    QCOMPARE(ui->pb_base_A->value(), 0);
    ui->pb_base_A->setValue(800);
    access.setBaseOnline(1, 0);
    QCOMPARE(ui->pb_base_A->value(), 800);
}

void TestWindowMatch::baseGoingOfflineNeverRemembersTheOfflineMark()
{
    SkirmixServerTestAccess access(*window);
    access.gameStatus().blue_base_hp = 4321;
    access.setBaseOnline(2, 1);
    QCOMPARE(int(access.gameStatus().blue_base_hp), int(HP_OFFLINE));
    QCOMPARE(access.rememberedHp()[11], 4321u);
    QCOMPARE(access.ui()->pb_base_B->value(), 0);
    // Marked offline again: the remembered HP stays the last real one.
    access.setBaseOnline(2, 1);
    QCOMPARE(access.rememberedHp()[11], 4321u);
}

void TestWindowMatch::byteRateText_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << QStringLiteral("0 bytes/s");
    QTest::newRow("1024") << 1024 << QStringLiteral("1024 bytes/s");
    QTest::newRow("1025") << 1025 << QStringLiteral("  1.00 kb/s");
    QTest::newRow("1536") << 1536 << QStringLiteral("  1.50 kb/s");
    QTest::newRow("wide") << 1024 * 2000 << QStringLiteral("2000.00 kb/s");
}

void TestWindowMatch::byteRateText()
{
    QFETCH(int, rate);
    QFETCH(QString, text);
    window->onReceivedByteRate(rate);
    QCOMPARE(SkirmixServerTestAccess(*window).ui()->label_byterate->text(), text);
}

void TestWindowMatch::messageIsSentAsGbkByControlEnter()
{
    auto *ui = SkirmixServerTestAccess(*window).ui();
    // The form ships the message box and its button disabled.
    ui->edit_Msg->setEnabled(true);
    ui->BTN_SEND_MSG->setEnabled(true);
    const QString text = QStringLiteral("比赛暂停 pause");
    ui->edit_Msg->setPlainText(QStringLiteral("not sent by Return"));
    const int before = client->packages.size();
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The message Control+Enter sends next is the first to reach the clients.
    ui->edit_Msg->setPlainText(text);
    QTest::keyClick(window.get(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTRY_COMPARE_WITH_TIMEOUT(client->ofCommand(CLIENT_CMD_MESSAGE, before).size(), 1, 5000);
    const Received r = client->ofCommand(CLIENT_CMD_MESSAGE, before).first();
    QCOMPARE(r.data, QTextCodec::codecForName("GBK")->fromUnicode(text));
    QCOMPARE(int(r.header.receiver_id), 0xFF);
    QCOMPARE(int(r.header.sender_id), 0x80);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(client->ofCommand(CLIENT_CMD_MESSAGE, before).size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("Send Message[") + text), 5000);
    // An empty message is not sent: the next one to reach the clients is
    // the one sent after it.
    ui->edit_Msg->clear();
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    ui->edit_Msg->setPlainText(QStringLiteral("marker"));
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(client->ofCommand(CLIENT_CMD_MESSAGE, before).size() >= 3, 5000);
    QCOMPARE(client->ofCommand(CLIENT_CMD_MESSAGE, before).at(2).data, QByteArray("marker"));
    QCOMPARE(client->ofCommand(CLIENT_CMD_MESSAGE, before).size(), 3);
}

void TestWindowMatch::clientStateShowsInThePanel()
{
    SkirmixServerTestAccess access(*window);
    ClientPanel *panel = access.panels()[3];
    ClientItem item;
    item.name = QStringLiteral("<b>Team</b>");
    item.loggedIn = true;
    window->onReceiveSocketInfo(item, 3);
    QCOMPARE(panel->nameLabel->text(), item.name);
    QCOMPARE(panel->nameLabel->textFormat(), Qt::PlainText);
    QCOMPARE(int(panel->online), 1);
    const qint64 onlineIcon = panel->kickButton->icon().cacheKey();
    item.ready = true;
    window->onReceiveSocketInfo(item, 3);
    QCOMPARE(int(panel->ready), 1);
    QCOMPARE(panel->kickButton->icon().cacheKey(), onlineIcon);
    window->onReceiveSocketInfo(ClientItem(), 3);
    QVERIFY(panel->nameLabel->text().isEmpty());
    QCOMPARE(int(panel->online), 0);
    QVERIFY(panel->kickButton->icon().cacheKey() != onlineIcon);
}

void TestWindowMatch::pauseIsRefusedOutsideTheCountdown()
{
    SkirmixServerTestAccess access(*window);
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    access.ui()->BTN_PAUSE_RESUME->click();
    QVERIFY(!access.ui()->BTN_PAUSE_RESUME->isChecked());
    QCOMPARE(int(access.gameStatus().pause_flags), 0);
}

void TestWindowMatch::shortMatchBroadcastsItsStatusAndEvents()
{
    SkirmixServerTestAccess access(*window);
    auto *ui = access.ui();
    // A short match: 2 s of preparation, a 3 s fight, automatic start.
    ui->game_duration->setValue(3);
    ui->save_game_duration->click();
    QCOMPARE(access.gameDuration(), 3u);
    ui->lineEdit_prepareTime->setValue(2);
    QVERIFY(ui->cb_autoStart_onTime->isChecked());
    // No robot reports: with no condition in force the judge lets the clock
    // run out instead of ending the match at once.
    access.winConditionEnabled() = {0, 0, 0, 0, 0};
    // Without the module self-check the countdown goes straight on.
    ui->selfcheck->setChecked(false);
    ui->selfcheck_save->click();

    const int from = client->packages.size();
    ui->BTN_3MIN->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    QTRY_COMPARE_WITH_TIMEOUT(int(access.gameStatus().game_state), int(GAME_STATE_FIGHTING), 30000);
    saveScreenshot(QStringLiteral("running-match.png"));
    QTRY_COMPARE_WITH_TIMEOUT(int(access.gameStatus().remain_time), 0, 30000);
    // The status package of the fight with no time left reaches the clients.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QList<Received> s = client->ofCommand(CLIENT_CMD_GAME_STATUS, from);
            if (s.isEmpty() || s.last().data.size() != game_status_t::WIRE_SIZE)
                return false;
            const game_status_t g =
                game_status_t::fromBytes(reinterpret_cast<const uint8_t *>(s.last().data.constData()));
            return g.game_state == GAME_STATE_FIGHTING && g.remain_time == 0;
        }(),
        30000);
    // The match's end reaches the log file.
    QTRY_VERIFY_WITH_TIMEOUT(readLog(appDir).contains(QStringLiteral("[S] - Game Over,timeout!")), 30000);

    // Every status package is the 253-byte record from the server to all.
    // Packages the window queued before the click may still arrive after it
    // on a busy machine; the match's own begin with the preparation.
    QList<Received> status = client->ofCommand(CLIENT_CMD_GAME_STATUS, from);
    while (!status.isEmpty() && status.first().data.size() == game_status_t::WIRE_SIZE &&
           uint8_t(status.first().data[GAME_STATUS_OFF_GAME_STATE]) != GAME_STATE_PREPARING)
        status.removeFirst();
    QVERIFY(status.size() > 20);
    QList<int> states;
    qint64 largestGap = 0;
    for (int i = 0; i < status.size(); ++i) {
        const Received &r = status[i];
        QCOMPARE(int(r.header.receiver_id), 0xFF);
        QCOMPARE(int(r.header.sender_id), 0x80);
        QCOMPARE(int(r.header.data_len), 253);
        QCOMPARE(r.data.size(), 253);
        const game_status_t g = game_status_t::fromBytes(reinterpret_cast<const uint8_t *>(r.data.constData()));
        if (states.isEmpty() || states.last() != g.game_state)
            states << g.game_state;
        QVERIFY(g.remain_time <= 3 + 2 + 5 + 1);
        if (g.game_state == GAME_STATE_FREEZED)
            QVERIFY2(g.remain_time >= 3 && g.remain_time <= 8, qPrintable(QString::number(g.remain_time)));
        if (g.game_state == GAME_STATE_FIGHTING)
            QVERIFY(g.remain_time <= 3);
        QCOMPARE(int(g.game_duration), 3);
        if (i > 0)
            largestGap = qMax(largestGap, r.atMs - status[i - 1].atMs);
    }
    qInfo("status packages: %d, largest gap %lld ms", int(status.size()), largestGap);
    // Preparing, the Ready blip of the Start's reset, the start countdown and
    // the fight, in this order.
    QCOMPARE(states, (QList<int>{GAME_STATE_PREPARING, GAME_STATE_READY, GAME_STATE_FREEZED, GAME_STATE_FIGHTING}));
    const game_status_t last = game_status_t::fromBytes(
        reinterpret_cast<const uint8_t *>(status.last().data.constData()));
    QCOMPARE(int(last.remain_time), 0);

    // Events: preparation (after its reset), then Start's reset and the
    // start countdown.
    QList<int> events;
    for (const Received &r : client->ofCommand(CLIENT_CMD_GAME_EVENT, from)) {
        QCOMPARE(r.data.size(), 2);
        QCOMPARE(int(uint8_t(r.data[1])), 0);
        events << uint8_t(r.data[0]);
    }
    QCOMPARE(events, (QList<int>{GAME_EVENT_RESET, GAME_EVENT_PREPARE, GAME_EVENT_RESET, GAME_EVENT_COUNTDOWN}));

    const QString log = readLog(appDir);
    for (const char *line : {"[S] - Start Prepare Countdown...", "[S] - Reset Game Status", "[S] - Start countdown...",
                             "[S] - Game Started", "[S] - Game Over,timeout!"})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    QCOMPARE(ui->label_countdown_game->text(), QStringLiteral("0:00"));
    QVERIFY(!ui->BTN_START->isEnabled());

    // The referee decides for red, and resets before the result dialog has
    // opened: the dialog does not confirm a result that is gone.
    window->on_BTN_RED_WIN_clicked();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_VALIDATING));
    // Game over enables Start again.
    QVERIFY(ui->BTN_START->isEnabled());
    // Reset ends the match: Ready, R = 0, buttons back, RESET to the clients.
    const int beforeReset = client->packages.size();
    ui->BTN_RESET->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QCOMPARE(int(access.gameStatus().remain_time), 0);
    QVERIFY(ui->BTN_START->isEnabled());
    // The result dialog's queued opening runs now and confirms nothing.
    QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QTRY_VERIFY_WITH_TIMEOUT(!client->ofCommand(CLIENT_CMD_GAME_EVENT, beforeReset).isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(int(uint8_t(client->ofCommand(CLIENT_CMD_GAME_EVENT, beforeReset).last().data[0])),
                              int(GAME_EVENT_RESET), 5000);
}

void TestWindowMatch::readyPromptStartsOnlyWhilePreparing()
{
    SkirmixServerTestAccess access(*window);
    auto *ui = access.ui();
    ui->lineEdit_prepareTime->setValue(60);
    ui->cb_autoStart_onReady->setChecked(true);
    ClientItem ready;
    ready.loggedIn = true;
    ready.ready = true;
    // Ready reports outside Preparing start nothing.
    window->onReceiveSocketInfo(ready, 1);
    window->onReceiveSocketInfo(ready, 6);
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    // In Preparing, both teams ready (the clients of robots 2 and 7) start the match.
    ui->BTN_3MIN->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    window->onReceiveSocketInfo(ready, 1);
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    window->onReceiveSocketInfo(ready, 6);
    QTRY_COMPARE_WITH_TIMEOUT(int(access.gameStatus().game_state), int(GAME_STATE_FREEZED), 5000);
    ui->BTN_RESET->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
}

// Without auto start on ready, both teams ready in Preparing raise the start
// prompt; its Yes starts the match, but only while the match is still in
// Preparing. Under SKIRMIX_NO_DIALOGS=1 its default answer, Yes, is taken.
void TestWindowMatch::readyPromptAsksTheOperator()
{
    SkirmixServerTestAccess access(*window);
    auto *ui = access.ui();
    QMessageBox *prompt = access.readyPrompt();
    ui->lineEdit_prepareTime->setValue(60);
    ui->cb_autoStart_onReady->setChecked(false);
    // Start's delay is stepped: Start arms the countdown, the test runs it.
    int startsArmed = 0;
    access.setStartDelay([&startsArmed] { ++startsArmed; });
    ClientItem ready;
    ready.loggedIn = true;
    ready.ready = true;
    const auto bothTeamsReady = [&] {
        window->onReceiveSocketInfo(ready, 1);
        window->onReceiveSocketInfo(ready, 6);
    };
    const QByteArray dialogs = qgetenv("SKIRMIX_NO_DIALOGS");
    const QString yes = prompt->button(QMessageBox::Yes)->text();
    const auto restore = qScopeGuard([&] {
        prompt->button(QMessageBox::Yes)->setText(yes);
        prompt->hide();
        ui->BTN_RESET->click();
        access.setStartDelay(nullptr);
        qputenv("SKIRMIX_NO_DIALOGS", dialogs);
    });

    // With dialogs: outside Preparing nothing is asked; in Preparing the
    // prompt opens and waits, and No starts nothing.
    qputenv("SKIRMIX_NO_DIALOGS", "0");
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    bothTeamsReady();
    QVERIFY(!prompt->isVisible());
    ui->BTN_3MIN->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    bothTeamsReady();
    QVERIFY(prompt->isVisible());
    QCOMPARE(prompt->windowTitle(), QStringLiteral("Confirm"));
    QCOMPARE(prompt->text(), QStringLiteral("All uints are ready, start game now ?"));
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    prompt->button(QMessageBox::No)->click();
    QVERIFY(!prompt->isVisible());
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    QCOMPARE(startsArmed, 0);

    // Yes is known by its standard button, whatever its caption says.
    bothTeamsReady();
    QVERIFY(prompt->isVisible());
    prompt->button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    prompt->button(QMessageBox::Yes)->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QVERIFY(!ui->BTN_START->isEnabled());
    QCOMPARE(startsArmed, 1);
    access.runStartCountdown();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_FREEZED));

    // A prompt left open while the match moved on starts nothing.
    ui->BTN_RESET->click();
    ui->BTN_3MIN->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    bothTeamsReady();
    QVERIFY(prompt->isVisible());
    ui->BTN_RESET->click();
    prompt->button(QMessageBox::Yes)->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QVERIFY(ui->BTN_START->isEnabled());
    QCOMPARE(startsArmed, 1);

    // Without dialogs the prompt stays shut, its question goes to the log
    // and its default answer starts the match.
    qputenv("SKIRMIX_NO_DIALOGS", "1");
    ui->BTN_RESET->click();
    ui->BTN_3MIN->click();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_PREPARING));
    bothTeamsReady();
    QVERIFY(!prompt->isVisible());
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_READY));
    QCOMPARE(startsArmed, 2);
    access.runStartCountdown();
    QCOMPARE(int(access.gameStatus().game_state), int(GAME_STATE_FREEZED));
    QTRY_VERIFY_WITH_TIMEOUT(
        readLog(appDir).contains(QStringLiteral("[S] - Confirm: All uints are ready, start game now ?")), 10000);
}

QTEST_MAIN(TestWindowMatch)
#include "test_window_match.moc"
