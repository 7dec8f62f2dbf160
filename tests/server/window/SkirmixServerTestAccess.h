// What tests may reach inside the main window: the form, the match records,
// the clock and the side windows.
#pragma once

#include "SkirmixServer.h"
#include "SkirmixServerForm.h"

#include "GameDataStatistics.h"
#include "MiniMapItem.h"
#include "NightchartsWidget.h"
#include "PasswordStore.h"
#include "PeripheralManager.h"
#include "ScreenRecorderKeys.h"
#include "SelfCheckWidget.h"
#include "ServerOfflineWidget.h"
#include "SocketRobotManager.h"
#include "StatisticsWidget.h"
#include "WorkerThreads.h"
#include "sqlWorker.h"

#include <QGraphicsView>
#include <QMessageBox>
#include <QTimer>

class SkirmixServerTestAccess {
public:
    explicit SkirmixServerTestAccess(SkirmixServer &w)
        : w(w)
    {
    }

    Ui::SkirmixServerClass *ui() const { return w.ui.get(); }
    game_status_t &gameStatus() const { return w.gameStatus; }
    MatchClock &clock() const { return w.matchClock; }
    uint32_t gameDuration() const { return w.gameDuration; }
    QList<ClientPanel *> panels() const { return w.clientPanels; }
    QGraphicsView *miniMap() const { return w.miniMapView; }
    QWidget *statistics() const { return w.statisticsWidget.get(); }
    void showSelfCheckWindow() const { w.selfCheckWidget->show(); }
    void setBaseOnline(uint8_t index, int offline) const { w.setBaseOnline(index, offline); }
    std::array<uint32_t, SLOT_COUNT> &rememberedHp() const { return w.rememberedHp; }
    // The command number the slot's unit last reported it expects (0 until
    // it has taken the synchronisation).
    uint8_t commandAcknowledged(int slot) const { return w.cmdEchoedSeq[static_cast<size_t>(slot)]; }
    void onTimeTick() const { w.onTimeTick(); }
    // The delay between Start and the start countdown, stepped: hook is
    // called where the window would arm its timer (nullptr: the timer again),
    // and runStartCountdown() is what the timer would run.
    void setStartDelay(std::function<void()> hook) const { w.startDelay = std::move(hook); }
    void runStartCountdown() const { w.onStartCountdown(); }
    QMessageBox *readyPrompt() const { return w.readyBox; }
    void stopMatchTimer() const { w.tickTimer->stop(); }

    // Web workflow.
    ResultReportRetries &resultRetries() const { return w.resultReportRetries; }
    void reportResult() const { w.reportResult(); }
    WebServerRequestManager &webServer() const { return w.webServer; }
    // The 100 ms live-status runs, stepped by hand while the timer is stopped.
    void stopReportTimer() const { w.reportTimer->stop(); }
    void startReportTimer() const { w.reportTimer->start(); }
    void runLiveReport() const { w.onReportGameStatus(); }
    void requestSchedule() const { w.requestSchedule(); }
    // ---- settings, field devices, external tools and self-check
    PeripheralManager *peripheralManager() const { return w.peripheralManager; }
    peripheral_status_t &peripheralStatus() const { return w.peripheralStatus; }
    std::array<uint8_t, 5> &winConditionEnabled() const { return w.winConditionEnabled; }
    const std::array<JudgeRow, 5> &judgeRows() const { return w.judgeRows; }
    uint8_t needBase() const { return w.needBase; }
    uint32_t selfCheckDuration() const { return w.selfCheckDuration; }
    uint8_t hpFollowEnabled() const { return w.hpFollowEnabled; }
    uint32_t hpFollowTarget() const { return w.hpFollowTarget; }
    uint32_t hpFollowFollower() const { return w.hpFollowFollower; }
    const std::array<uint32_t, 4> &maxHp() const { return w.maxHp; }
    uint8_t uwbEnabled() const { return w.uwbEnabled; }
    uint8_t uwbShowDirection() const { return w.uwbShowDirection; }
    uint32_t uwbAngleOffset() const { return w.uwbAngleOffset; }
    const std::array<uint32_t, 4> &warningCounts() const { return w.warningCounts; }
    GameDataStatistics *gameDataStatistics() const { return w.gameDataStatistics; }
    RobotStatistics &robotStatistics(int slot) const { return w.robotStatistics[static_cast<size_t>(slot)]; }
    sqlWorker *dbWorker() const { return w.dbWorker; }
    MiniMapItem *bigBuffItem(int rune) const { return w.bigBuffItems[static_cast<size_t>(rune)].get(); }
    uint32_t arrowLightStatus() const { return w.arrowLightStatus; }
    void setFieldAlertClock(std::function<qint64()> clock) const { w.fieldAlertClock = std::move(clock); }
    void setPunishReporter(std::function<void(int, int)> reporter) const { w.punishReporter = std::move(reporter); }
    void refreshDevicePanels() const { w.refreshDevicePanels(); }
    void showDeviceStatus() const { w.showDeviceStatus(); }
    std::array<uint32_t, ROBOT_SLOT_COUNT> &robotOfflineSeconds() const { return w.robotOfflineSeconds; }
    std::array<uint32_t, 2> &baseOfflineSeconds() const { return w.baseOfflineSeconds; }
    RobotSelfCheck &robotSelfCheck(int slot) const { return w.robotSelfChecks[static_cast<size_t>(slot)]; }
    SelfCheckWidget *selfCheckWidget() const { return w.selfCheckWidget; }
    ServerOfflineWidget *offlineWidget() const { return w.offlineWidget; }
    const std::array<QString, SLOT_COUNT> &slotCheckText() const { return w.slotCheckText; }
    const std::array<QString, 7> &deviceCheckText() const { return w.deviceCheckText; }
    void resetSelfCheck() const { w.resetSelfCheck(); }
    void runSelfCheck() const { w.runSelfCheck(); }
    QProcess *eventViewerProcess() const { return w.eventViewerProcess; }
    void setRecorderKeys(ScreenRecorderKeys *keys) const { w.recorderKeys.reset(keys); }
    void setPasswordStore(std::shared_ptr<PasswordStore> store) const { w.passwordStore = std::move(store); }
    void loadAccountPassword() const { w.loadAccountPassword(); }
    // Parts of the start-up load, run again on the store as it now is.
    void loadMoreConfig() const { w.loadMoreConfig(); }
    void loadJudgeTable() const { w.loadJudgeTable(); }
    void loadSelfCheckConfig() const { w.loadSelfCheckConfig(); }
    void loadSettings() const { w.loadSettings(); }
    // ---- robot frames, judging and the heartbeat
    // Ports of the links once they listen (0 before).
    quint16 robotPort() const
    {
        quint16 port = 0;
        SocketRobotManager *m = w.robotManager;
        callInThreadAndWait(m, [m, &port] { port = m->localPort(); });
        return port;
    }
    // The robot link's socket: the room the kernel granted in its receive
    // queue, and the datagrams dropped there.
    void robotReceiveQueue(int *granted, quint32 *dropped) const
    {
        SocketRobotManager *m = w.robotManager;
        callInThreadAndWait(m, [m, granted, dropped] {
            *granted = m->receiveQueueGranted();
            *dropped = m->droppedDatagrams();
        });
    }
    quint16 clientTcpPort() const
    {
        quint16 port = 0;
        SocketManager *m = w.socketManager;
        callInThreadAndWait(m, [m, &port] { port = m->tcpPort(); });
        return port;
    }
    // The once-a-second and the field-status timers stop; tests step them.
    // The window on the test's clock: its heartbeat, notices and match tick
    // stop, and the match clock, the robot registry and the silences of the
    // reconnect restore read `now`.
    void runOnTestClock(const std::function<qint64()> &now) const
    {
        stopHeartbeatAndNotify();
        stopMatchTimer();
        clock().setClock(now);
        registry().setClock(now);
        w.hpRestore.setClock(now);
    }

    void stopHeartbeatAndNotify() const
    {
        w.heartbeatTimer->stop();
        w.notifyTimer->stop();
    }
    void heartbeat() const { w.onHeartbeat(); }
    void notifyFieldStatus() const
    {
        w.onNotifyGameStatus();
        w.notifyTimer->stop();
    }
    const RobotStates &robotStates() const { return w.robotStates; }
    RobotRegistry &registry() const { return w.registry; }
    bool matchTransactionOpen() const { return w.matchTransactionOpen; }
    NightchartsWidget *pieChart(int slot) const { return w.pieCharts[size_t(slot)]; }

private:
    SkirmixServer &w;
};
