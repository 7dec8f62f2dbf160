// What tests may reach inside the main window: the form, the match records,
// the clock and the side windows.
#pragma once

#include "SkirmixServer.h"
#include "SkirmixServerForm.h"

#include "SelfCheckWidget.h"
#include "StatisticsWidget.h"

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

    // Web workflow.
    ResultReportRetries &resultRetries() const { return w.resultReportRetries; }
    void reportResult() const { w.reportResult(); }
    void requestSchedule() const { w.requestSchedule(); }

private:
    SkirmixServer &w;
};
