// What tests may reach inside the main window: the form, the match records,
// the clock and the side windows.
#pragma once

#include "SkirmixServer.h"
#include "SkirmixServerForm.h"

#include "NightchartsWidget.h"
#include "PeripheralManager.h"
#include "SelfCheckWidget.h"
#include "SocketRobotManager.h"
#include "StatisticsWidget.h"
#include "WorkerThreads.h"

#include <QGraphicsView>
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
    void onTimeTick() const { w.onTimeTick(); }
    void stopMatchTimer() const { w.tickTimer->stop(); }

    // ---- robot frames, judging and the heartbeat
    // Ports of the links once they listen (0 before).
    quint16 robotPort() const
    {
        quint16 port = 0;
        SocketRobotManager *m = w.robotManager;
        callInThreadAndWait(m, [m, &port] { port = m->localPort(); });
        return port;
    }
    quint16 clientTcpPort() const
    {
        quint16 port = 0;
        SocketManager *m = w.socketManager;
        callInThreadAndWait(m, [m, &port] { port = m->tcpPort(); });
        return port;
    }
    // The once-a-second and the field-status timers stop; tests step them.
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
    std::array<uint8_t, 5> &winConditions() const { return w.winConditionEnabled; }
    std::array<uint8_t, SLOT_COUNT> &robotStates() const { return w.robotStates; }
    RobotRegistry &registry() const { return w.registry; }
    PeripheralManager *peripherals() const { return w.peripheralManager; }
    peripheral_status_t &fieldStatus() const { return w.peripheralStatus; }
    bool matchTransactionOpen() const { return w.matchTransactionOpen; }
    NightchartsWidget *pieChart(int slot) const { return w.pieCharts[size_t(slot)]; }

private:
    SkirmixServer &w;
};
