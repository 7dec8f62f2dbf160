// The referee's main window and the hub of the server: it builds the form,
// the links (each in its own thread), the field-device manager, the recording
// proxy, the side windows, statistics and sounds, wires them together and
// runs every referee rule in the GUI thread.
//
// One class, its implementation spread over files by concern:
//   SkirmixServer.cpp            construction, connections, shutdown
//   SkirmixServer_panels.cpp     robot panels, HP bars, mini map, initial data
//   SkirmixServer_log.cpp        operator log hub, client panels, window buttons
//   SkirmixServer_clock.cpp      match clock and state machine, the 100 ms tick
//   SkirmixServer_match.cpp      match data reset, robot and client sends, clock texts
//   SkirmixServer_robots.cpp     robot frames, identities, status, HP restore, runes
//   SkirmixServer_robotcmds.cpp  robot command queue, operator robot commands, max HP
//   SkirmixServer_hploss.cpp     HP changes, weapon fire, HP-loss charts
//   SkirmixServer_judge.cpp      judging, game over, heartbeat, end statistics
//   SkirmixServer_settings.cpp   settings store and settings pages
//   SkirmixServer_field.cpp      field-device reactions, panels, tests, warnings
//   SkirmixServer_tools.cpp      event viewer, screen recorder keys, hot keys
//   SkirmixServer_selfcheck.cpp  robot module self-check run
//   SkirmixServer_web.cpp        competition web server workflow
// Rules that need no widget live in plain classes of server/match.
#pragma once

#include "ClientPanel.h"
#include "CurrentGameInfo.h"
#include "GameStatus.h"
#include "HpRestore.h"
#include "Judge.h"
#include "LinkMetaTypes.h"
#include "LogTypes.h"
#include "MatchClock.h"
#include "MatchFlow.h"
#include "PeripheralStatus.h"
#include "RobotCommandQueue.h"
#include "RobotProtocol.h"
#include "RobotRegistry.h"
#include "RobotSelfCheck.h"
#include "RobotStates.h"
#include "RobotStatistics.h"
#include "ResultReport.h"
#include "LiveReportGate.h"
#include "SocketManager.h" // ClientItem
#include "WebServerRequestManager.h"
#include "checkOnlineCallback.h"
#include "frame.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkInterface>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class SkirmixServerClass;
}

class ClientDataItem;
class ConfirmDlg;
class GameDataStatistics;
class LogManager;
class LogsDlg;
class MileageManager;
class MiniMapItem;
class NightchartsWidget;
class PeripheralManager;
class ProgressBarDBClickFilter;
struct RobotFrame;
class QAbstractButton;
class QGraphicsScene;
class QGraphicsView;
class QMessageBox;
class QProcess;
class QShortcut;
class QTableWidgetItem;
class QThread;
class ScreenRecorderKeys;
class QTimer;
class SelfCheckWidget;
class ServerOfflineWidget;
class SkirmixServeSerialPortManager;
class SocketRobotManager;
class SoundPlayer;
class StatisticsWidget;
class sqlWorker;
struct team_data_t;

// One row of the win-condition table as loaded, reset or saved.
struct JudgeRow {
    uint8_t flags = 0;
    uint8_t checked = 0;
    uint8_t id = 0;
    QString text;
};

class SkirmixServer : public QWidget, public checkOnlineCallback, private MatchFlow::Effects {
    Q_OBJECT
    friend class SkirmixServerTestAccess;

public:
    explicit SkirmixServer(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SkirmixServer() override;

    // Whether field device index is online (the web client asks).
    bool checkOnline(int index) override;

    // Display name of the current match state.
    QString gameStateName() const;
    // Sends the 253-byte match status record to every client.
    void broadcastGameStatus();

    // Sends to the team clients; each copies the payload.
    void sendDataToAllClients(uint16_t cmd, const void *data, int len);
    void sendDataToClient(uint8_t index, uint16_t cmd, const void *data, int len);
    void sendMessageToAll(const QString &text);
    void sendGameEvent(int event, int value);

    // Match clock texts.
    static QString formatGameTime(qint64 ms);
    static QString formatMinutes(int seconds);
    // Fight time so far; empty outside Fighting.
    QString elapsedGameTime() const;

signals:
    void s_showConfirmDlg();
    void updateStatisticsData(int id, ClientDataItem *item);
    void sendClosesocket();
    void sendCloseRobotSocket();
    void saveIfCFG(QNetworkInterface iface);
    void sendBroadcastDatatoRobot(robot_property_t robot, uint16_t cmd_id, QByteArray data,
                                  uint8_t receiver_type, uint8_t receiver_id);
    void sendBroadcastData(uint16_t cmd_Type, QByteArray data);
    void sendDataToSingleClient(uint8_t receiver_Id, uint16_t cmd_Type, QByteArray data);
    void sendDisconnectFromHost(int index);
    void closeSerialPort();
    void initPortManager();
    void startServer();
    void startRobotServer();
    void sendInitLogManager(QString name, bool bAddTime, bool bAppend);
    void appendToLogManager(QString szText);
    void sendCloseLogManager();

public slots:
    // ---- operator log hub, client panels, window controls
    void appendServerLog(QString szText, int logType = LOG_TYPE_MESSAGE);
    void appendRobotLog(QString szText, int logType = LOG_TYPE_MESSAGE);
    void onReceiveSocketInfo(ClientItem current_client, int index);
    void onReceivedByteRate(int byterate);
    void on_BTN_SEND_MSG_clicked();
    void on_BTN_SHOW_LOGS_clicked();
    void on_BTN_SHOW_OFFLINE_MODEL_clicked();
    void on_BTN_SHOW_MINIMAP_clicked();
    void on_BTN_SPEAK_clicked();
    void on_BTN_STOP_clicked();
    void on_openLogWebPage_clicked();
    void on_cb_minimap_visible_clicked(bool bChecked);
    void on_cb_autoStart_onTime_clicked(bool bChecked);
    void on_cb_autoStart_onReady_clicked(bool bChecked);
    void on_cb_show_minimap_pos_value_clicked(bool bChecked);
    void on_btn_statistics_clicked();
    void dataCommitResult(bool status);
    void onMessagetoAll(const QString &text);

    // ---- match clock and states
    void on_BTN_3MIN_clicked();
    void on_BTN_START_clicked();
    void on_BTN_RESET_clicked();
    void on_BTN_PAUSE_RESUME_clicked(bool checked);
    void onStartCountdown();
    void onStartSelfCheck();
    void onTimeTick();
    void checkTeamsReady();
    void onMessageButtonClicked(QAbstractButton *btn);

    // ---- match data and robot commands
    void on_BTN_RESET_ALL_clicked();
    void on_BTN_REBOOT_ALL_clicked();
    void on_PREPARE_TIME_SAVE_clicked();

    // ---- robot frames, command queue, HP restore and HP loss
    void onRobotCmdReceived(QByteArray frame);
    void HealRobot(const robot_property_t &robot, int percentage, int reason);
    void onKickOffClicked();
    void onShutdownClicked();
    void onRobotProgressBarDBClicked(int robotId);
    void on_text_amp_clicked();
    bool isOn_Island(gps_data_t currentgps);
    void initPieChart();
    void displayPieChart(int index, uint8_t robottype);
    void on_hpset_change_clicked();
    void on_hpset_save_clicked();
    void on_save_uwb_angel_clicked();
    void uwb_checked(bool checked);
    void uwb_direction_checked(bool checked);

    // ---- judging, game over, heartbeat
    void on_BTN_RED_WIN_clicked();
    void on_BTN_BLUE_WIN_clicked();
    void on_BTN_KILL_ALL_clicked();
    void onShowConfirmDlg();
    void onScoreConfirmed(bool valid);
    void onHeartbeat();
    void onNotifyGameStatus();

    // ---- settings pages
    void on_change_game_duration_clicked();
    void on_save_game_duration_clicked();
    void on_change_win_condition_clicked();
    void on_save_win_condition_clicked();
    void on_moveup_clicked();
    void on_movedown_clicked();
    void getItem(QTableWidgetItem *item);
    void setwinconditon(int row, int column);
    void gameModelChecked(int state);
    void on_change_follow_clicked();
    void on_save_follow_clicked();
    void on_BTN_DEVCFG_CONFIRM_clicked();
    void on_BTN_DEVCFG_DEFAULT_clicked();
    void on_BTN_IFCFG_SAVE_clicked();
    void on_SaveLocalIP_clicked();
    void on_btn_set_general_cfg_clicked();
    void on_btn_general_default_clicked();
    void on_change_bigbuff_clicked();
    void on_save_bigbuff_clicked();
    void on_bigbuff_default_clicked();
    void on_selfcheck_change_clicked();
    void on_selfcheck_save_clicked();
    void on_selfcheck_default_clicked();
    void onIngoreCurrentCheckItem();

    // ---- field-device reactions, panels, tests and referee warnings
    void onBigBuffStatusChanged(int rune, int status);
    void onBulletsDeviceEvent(int kind, int index, int value);
    void onBigBuffActivated(uint8_t owner, uint8_t rune);
    void onupdateSourceArrowLightStatus(uint8_t value);
    void onNotifyAppendBullets(int bullets, int side);
    void onAirportChange(int airport, int status);
    void onPillarChange(int pillar, int status);
    void onShortcutChange(int shortcut, int status);
    void onPillarDefenceBuff(int side, int kind, int value);
    void onWinByPillar(int side);
    void on_BTN_BULLETS_APPEND_RED_clicked();
    void on_BTN_BULLETS_APPEND_BLUE_clicked();
    void on_red_warning_1_clicked();
    void on_red_warning_2_clicked();
    void on_blue_warning_1_clicked();
    void on_blue_warning_2_clicked();
    void on_test_mainbuff_inactive_red_clicked();
    void on_test_mainbuff_inactive_blue_clicked();
    void on_test_mainbuff_available_red_clicked();
    void on_test_mainbuff_available_blue_clicked();
    void on_test_mainbuff_achieved_red_clicked();
    void on_test_mainbuff_achieved_blue_clicked();
    void on_test_airport_active_red_clicked();
    void on_test_airport_active_blue_clicked();
    void on_test_airport_weight_reset_red_clicked();
    void on_test_airport_weight_reset_blue_clicked();
    void on_test_airport_achieved_red_clicked();
    void on_test_airport_achieved_blue_clicked();
    void on_test_airport_inactive_red_clicked();
    void on_test_airport_inactive_blue_clicked();
    void on_test_airport_activing_red_clicked();
    void on_test_airport_activing_blue_clicked();
    void on_test_airport_nactivation_red_clicked();
    void on_test_airport_nactivation_blue_clicked();
    void on_shortcut_open_3_clicked();
    void on_shortcut_open_4_clicked();
    void on_shortcut_close_3_clicked();
    void on_shortcut_close_4_clicked();
    void on_test_pillar_red_clicked();
    void on_test_pillar_blue_clicked();
    void on_test_pillar_green_clicked();
    void on_test_pillar_inactive_clicked();
    void on_test_pillar_red_light_clicked();
    void on_test_pillar_blue_light_clicked();
    void on_test_pillar_green_light_clicked();
    void on_test_pillar_inactive_light_clicked();
    void on_pushButton_setlight_0_clicked();
    void on_pushButton_setlight_1_clicked();
    void on_pushButton_setlight_2_clicked();
    void on_pushButton_setlight_3_clicked();
    void on_pushButton_closeset_clicked();

    // ---- external tools and hot keys
    void on_BTN_SHOW_ROBOT_LOG_clicked();
    void on_StartScreenCAP_clicked();
    void on_StopScreenCAP_clicked();
    void onHotkeyActivied();

    // ---- competition web server
    void on_btn_refresh_clicked();
    void on_btn_login_clicked();
    void onDivisionReplyFinished(bool ok);
    void onLoginResult(int status);
    void onScheduleReplied();
    void onReportResultFailed(int code);
    void onReportGameStatus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Called directly (no widget of these names exists, or the constructor
    // connects them by pointer), so they stay out of the slot table that
    // the form's connection by name looks through.
    void on_BTN_PREPARE_START_clicked();
    void on_BTN_STOP_ALL_clicked();
    void on_AddBulletsMedia();
    void on_basecheck(int state);

    // ---- construction
    void buildLinks();
    void startWorkerThread(QObject *worker, QThread *&thread, const char *name);
    void shutdownLinks();
    void showDeferredProblems();
    void showDeferredProblem(const QString &text);

    // ---- panels and initial display
    void initLogViewer();
    void initClientPanels();
    void initMiniMap();
    void initNetworkInterfaceList();
    void initGameData();
    void setBaseOnline(uint8_t index, int offline);
    void showRobotPanels();

    // ---- match clock and states
    void startTimers();
    // What the match's steps ask of the window (MatchFlow::Effects).
    int fightSeconds() const override;
    int selfCheckSeconds() const override;
    int preparationSeconds() const override;
    bool autoStartOnTime() const override;
    bool pauseButtonDown() const override;
    void setPauseButtonDown(bool down) override;
    void setStartEnabled(bool enabled) override;
    void resetRobots() override;
    void resetBegins() override;
    void resetEnds() override;
    void preparationClears() override;
    void preparationBegins() override;
    void preparationBegun(int seconds) override;
    void startBegins() override;
    void startArmed() override;
    void armStartDelay() override;
    void countdownBegins() override;
    void countdownBegun() override;
    void selfCheckBegins() override;
    void selfCheckBegun() override;
    void countdownPaused() override;
    void countdownResumed() override;
    void thirtySecondsLeft() override;
    void showPreparationLabel(const QString &text) override;
    void showFightClock(int remain) override;
    void fightStarts() override;
    void lockAirports() override;
    void timeUp() override;

    // ---- match data, commands
    void resetGameData();
    // The base (0 red, 1 blue) is offline: it never reported, or has been
    // silent for six heartbeats.
    bool baseIsOffline(int base) const;
    void expireDefenceRunes();
    void resetAllRobots();
    void sendTeamCommand(int team, uint16_t value);
    void clearHpLossCharts();

    // ---- robot frames and commands (filled by the robot handling)
    void sendDataToRobot(const robot_property_t &robot, uint16_t cmd, const void *data, int len,
                         uint8_t receiver_type, uint8_t receiver_id);
    void sendCommandToAll(uint16_t code);
    void killRobot(const robot_property_t &robot);
    void killAllRobots();
    void clearCommandQueue();
    void requestResync(int slot);
    int configuredMaxHp(uint8_t type) const;
    // One received frame into the link statistics window.
    void SetStatisticsData(const RobotFrame &frame);
    void handleStatusReport(const RobotFrame &frame);
    void ackRobotCommand(const robot_property_t &robot, uint8_t ack);
    // `name` gives the unit's name for the notice and the log; called only
    // when one of them is written.
    bool checkIdentity(RobotRegistry::Kind kind, int id, uint32_t uid, uint8_t rssi,
                       const std::function<QString()> &name);
    bool checkRobotId(int id, uint32_t uid, uint8_t rssi);
    bool checkBaseId(int id, int type, uint32_t uid, uint8_t rssi);
    bool checkOfflineRobot(const robot_property_t &robot, const robot_status_t &status);
    void updateRobotStatus(const RobotFrame &frame);
    void updateBaseStatus(const RobotFrame &frame);
    void relayRobotStatus(const RobotFrame &frame);
    void registerRobotType(const robot_property_t &robot);
    void updateSelfCheck(module_status_t status, int slot);
    void setRobotOffline(uint8_t id, int offline);
    // A robot of the slot's team was killed or lost: the team's invincible
    // marks go.
    void endInvincibility(int slot);
    void restoreRobotHp(const RobotFrame &frame, int slot);
    void restoreBaseHp(const RobotFrame &frame, int base, uint32_t offlineSeconds);
    void sendSetHp(const robot_property_t &robot, uint16_t hp);
    void handleRuneReport(const RobotFrame &frame);
    void handleRobotEvent(const RobotFrame &frame);
    void handleWeaponFire(const RobotFrame &frame);
    void handleHpChange(const RobotFrame &frame);
    void addHpLoss(const robot_property_t &robot, const hp_change_t &change);
    // Name of an HP-loss cause (column 0-5) in the chart and the summary.
    static QString hpLossCauseName(int column);
    // Sends a command past the queue (synchronisation, resends).
    void sendRobotCommandNow(const robot_property_t &robot, const robot_command_t &command);
    void logDroppedCommands(int slot, const QVector<robot_command_t> &dropped);
    // The robot rules' own per-match state, cleared with the match data.
    void clearRobotMatchState();

    RobotCommandQueue commandQueue{cmdNextSeq, cmdEchoedSeq, cmdResync};
    RobotRegistry registry{robotUids, robotUidRssi, baseUids, baseUidRssi};
    HpRestore hpRestore{rememberedHp, pendingSetHp};

    // ---- judging and game over
    void judgeGame();
    void gameOver();
    JudgeInputs judgeInputs() const;
    void applyDecision(const JudgeVerdict &verdict, const QString &announcement);
    // The referee's question whether side 1 (red) or 2 (blue) wins, and the
    // decision when the answer is yes and the match is still in the fight.
    void askRefereeWin(int side);
    // A pillar win of side 1 (red) or 2 (blue); decides only in the fight.
    void judgePillarWin(int side);
    // CLIENT_CMD_WARNING {team, level, value} to all clients and the log-file line.
    void sendWarning(int team, uint8_t level, uint8_t value);
    void showResult();
    void updateRoundScore();
    void saveEndStatistics();
    void showHpLossSummary();
    void markUnitsSilent();
    void refreshHeartbeatIcons();
    void sendDisplayFlags();
    void sendTeamNames();
    void sendClockToDevices();
    // Team totals of the live report (Fighting and Validating), "--" otherwise.
    void displayTotalHP();
    uint16_t calculateTotalHP(int team) const;

    Judge judge;
    // Heartbeats since start-up, wrapping after 2000000.
    int beatCounter = 0;

    // ---- settings
    void loadSettings();
    void loadMoreConfig();
    void loadJudgeTable();
    void loadExtraConfig();
    void loadSelfCheckConfig();
    void saveOptionBoxes();
    void setGameDefaultModel();
    void setDefaultJudgeTable();
    bool checkWinConditions();
    // The stored password (moved from the settings file into the keyring
    // when an earlier version left it there) into the password field.
    void loadAccountPassword();
    // Hands the two live-broadcast addresses on; one that is not an http
    // or https URL with a host is refused with an operator-log alert.
    void applyLiveServerUrls(const QString &url1, const QString &url2);
    // Cells of win-condition row `row` from `r`, in the order text, id,
    // flags, check state (each change runs setwinconditon).
    void showJudgeRow(int row, const JudgeRow &r);
    // All five rows of judgeRows into the table; the enables then follow it.
    void showJudgeRows();
    // The check state of every condition as the table stands, by id (a
    // missing id counts as unchecked).
    std::array<bool, 5> winConditionChecks() const;
    void swapJudgeRows(int a, int b);
    void setMoveButtonsForRow(int row);
    void setBigBuffEditable(bool editable);
    // The web-login password between runs (PasswordStore.h); the web login
    // calls passwordStore->storePassword() once a login is accepted.
    std::shared_ptr<class PasswordStore> passwordStore;

    // ---- field devices
    void refreshDevicePanels();
    void showDeviceStatus();
    // The two big-rune markers of the mini map from the rune records.
    void refreshBigBuffItems();
    void sendNoticeToAll(uint8_t kind, uint8_t id, uint16_t value, uint16_t seconds);
    // One rune's, one airport's or the central controller's slice of the
    // field-device record to its device.
    void pushRuneToDevice(int rune);
    void pushAirportToDevice(int airport);
    void pushCentralToDevice();
    void setRuneTest(int rune, uint8_t status, uint8_t owner);
    void setAirportActiveTest(int airport);
    void sendAirportWeightReset(int airport);
    void setAirportInactive(int airport);
    void setAllPillars(uint8_t status);
    void setShortcutTest(int shortcut, uint8_t status);
    void setPillarTest(int status);
    void winPillarTest(int side);
    void setArrowLightTest(int value);
    // A referee warning (team 1 red / 2 blue, level 1 or 2).
    void giveWarning(int team, int level);
    // Alert time stamps of the bullet stations and the monotonic millisecond
    // clock they are kept on (replaceable for tests).
    std::shared_ptr<class BulletAlerts> bulletAlerts;
    std::function<qint64()> fieldAlertClock;
    // Where a warning's punishment report goes: the web client's report to
    // the live-broadcast servers, once the web workflow connects it.
    std::function<void(int team, int type)> punishReporter;

    // ---- external tools
    void createHotkeys();
    void startRoundFeed();
    void stopRoundFeed();

    // ---- self-check
    void resetSelfCheck();
    // One second of the self-check run (the heartbeat calls it in SelfChecking).
    void runSelfCheck();
    // The self-check over the window's module checks and counters.
    SelfCheckRun selfCheckRun();
    // What the self-check and the offline-module list are given.
    SelfCheckInputs selfCheckInputs() const;

    // ---- web
    void connectWebServer();
    // The current game of the schedule (the no-schedule values without one).
    current_game_info_t currentGameInfo() const;
    // Asks the competition server for the schedule (the heartbeat, before the fight).
    void requestSchedule();
    // Hands the two live-broadcast addresses to the web client.
    void setLiveServerUrls(const QString &url1, const QString &url2);
    // Keeps the referee's password after a successful login, protected.
    void storeLoginPassword(const QString &password);
    void reportResult();
    // The two team statistics records (red first) for the statistics report.
    void reportStatistics(const team_data_t *teams);
    // Live reports of one robot event: the payload as received and its sender.
    void reportHpChange(const QByteArray &payload, const robot_property_t &robot);
    void reportWeaponFire(const QByteArray &payload, const robot_property_t &robot);
    void reportRune(int runeType, int location, const robot_property_t &robot);

    // Members, in the order the window builds them.
    std::unique_ptr<Ui::SkirmixServerClass> ui;
    SkirmixServeSerialPortManager *serialPortManager = nullptr;
    SocketManager *socketManager = nullptr;
    SocketRobotManager *robotManager = nullptr;
    SoundPlayer *bigBuffSound = nullptr;
    SoundPlayer *countdownSound = nullptr;
    SoundPlayer *endSound = nullptr;
    SoundPlayer *countdownTo30sSound = nullptr;
    SoundPlayer *addBulletsSound = nullptr;
    sqlWorker *dbWorker = nullptr;
    game_status_t gameStatus;
    peripheral_status_t peripheralStatus;
    QList<ClientPanel *> clientPanels;
    QTimer *tickTimer = nullptr;
    QTimer *heartbeatTimer = nullptr;
    QTimer *reportTimer = nullptr;
    QTimer *notifyTimer = nullptr;
    PeripheralManager *peripheralManager = nullptr;
    LogsDlg *logsDlg = nullptr;
    ConfirmDlg *confirmDlg = nullptr;
    LogManager *logManager = nullptr;
    MatchClock matchClock;
    // The match's steps on that clock, performed by this window.
    MatchFlow matchFlow{matchClock, gameStatus, *this};
    // Runs the start countdown after Start; empty: a single-shot timer of
    // MatchClock::START_DELAY_MS. Tests set it to step the delay.
    std::function<void()> startDelay;
    uint8_t gameDecided = 0;
    std::array<uint32_t, 2> baseOfflineSeconds{};
    // A status report of the red / blue base has arrived since start-up.
    std::array<bool, 2> baseHasReported{};
    std::array<uint32_t, ROBOT_SLOT_COUNT> robotOfflineSeconds{};
    RobotStates robotStates;
    QGraphicsScene *miniMapScene = nullptr;
    QGraphicsView *miniMapView = nullptr;
    round_result_t roundResult;
    WebServerRequestManager webServer;
    std::unique_ptr<StatisticsWidget> statisticsWidget;
    std::array<uint32_t, 4> warningCounts{};
    // Result re-sends a reported failure may still cause (never below 0).
    ResultReportRetries resultReportRetries;
    std::array<uint32_t, ROBOT_SLOT_COUNT> robotUids{};
    std::array<uint32_t, ROBOT_SLOT_COUNT> robotUidRssi{};
    std::array<uint32_t, 2> baseUids{};
    std::array<uint32_t, 2> baseUidRssi{};
    uint32_t displayFlags = 0;
    std::unique_ptr<ProgressBarDBClickFilter> clickFilter;
    QMessageBox *readyBox = nullptr;
    std::array<std::unique_ptr<MiniMapItem>, 2> bigBuffItems;
    std::array<QShortcut *, 2> hotkeys{};
    std::array<uint8_t, SLOT_COUNT> pendingSetHp{};
    std::array<uint32_t, SLOT_COUNT> rememberedHp{};
    std::array<std::array<uint32_t, 8>, SLOT_COUNT> hpLoss{};
    std::array<NightchartsWidget *, ROBOT_SLOT_COUNT> pieCharts{};
    uint32_t arrowLightStatus = 0;
    uint8_t eventSeq = 1;
    QProcess *eventViewerProcess = nullptr;
    std::array<uint8_t, ROBOT_SLOT_COUNT> defenceBuffTaken{};
    ServerOfflineWidget *offlineWidget = nullptr;
    std::array<uint8_t, 6> clockRecord{};
    std::array<uint8_t, SLOT_COUNT> cmdNextSeq{};
    std::array<uint8_t, SLOT_COUNT> cmdEchoedSeq{};
    std::array<uint8_t, SLOT_COUNT> cmdResync{};
    std::array<RobotStatistics, SLOT_COUNT> robotStatistics;
    GameDataStatistics *gameDataStatistics = nullptr;
    MileageManager *mileageManager = nullptr;
    std::array<RobotSelfCheck, SLOT_COUNT> robotSelfChecks;
    std::array<int32_t, SLOT_COUNT> wifiReportCount{};
    std::array<int32_t, ROBOT_SLOT_COUNT> clientReportCount{};
    std::array<int32_t, 7> deviceReportCount{};
    SelfCheckWidget *selfCheckWidget = nullptr;
    std::array<QString, SLOT_COUNT> slotCheckText;
    std::array<QString, 7> deviceCheckText;
    uint32_t gameDuration = 420;
    uint32_t selfCheckDuration = 0;
    uint32_t freezeDuration = GAME_START_COUNTDOWN_SECONDS;
    uint8_t needBase = 1;
    std::array<uint8_t, 5> winConditionEnabled{};
    std::array<JudgeRow, 5> judgeRows;
    uint8_t hpFollowEnabled = 0;
    uint32_t hpFollowTarget = 0;
    uint32_t hpFollowFollower = 0;
    std::array<uint32_t, 4> maxHp{{10000, 5000, 1500, 1500}};
    uint8_t uwbEnabled = 0;
    uint8_t uwbShowDirection = 0;
    uint32_t uwbAngleOffset = 0;

    // Threads of the link managers and the log writer.
    QThread *logThread = nullptr;
    QThread *serialThread = nullptr;
    QThread *clientThread = nullptr;
    QThread *robotThread = nullptr;
    bool linksShutDown = false;
    // Set once "Server app exit" is in the log file: it stays the last line,
    // and what the closing still reports goes to the console only.
    bool exitLogged = false;
    // The constructor has returned: problems can be shown at once.
    bool constructionDone = false;
    // The match's database transaction is open (from the start countdown
    // until it is committed or rolled back).
    bool matchTransactionOpen = false;
    std::unique_ptr<ScreenRecorderKeys> recorderKeys;
    // Which runs of the report timer send the live status.
    LiveReportGate liveReportGate;
    // Problems met during construction, shown once it is done.
    QStringList deferredProblems;
};
