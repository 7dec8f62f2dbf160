// The competition web server workflow: divisions, login, schedule, result
// reports and the live reports.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

void SkirmixServer::connectWebServer() {}

current_game_info_t SkirmixServer::currentGameInfo() const
{
    return current_game_info_t();
}

void SkirmixServer::reportResult() {}
void SkirmixServer::reportStatistics(const team_data_t *) {}
void SkirmixServer::reportHpChange(const QByteArray &, const robot_property_t &) {}
void SkirmixServer::reportWeaponFire(const QByteArray &, const robot_property_t &) {}
void SkirmixServer::reportRune(int, int, const robot_property_t &) {}
void SkirmixServer::requestSchedule() {}
void SkirmixServer::setLiveServerUrls(const QString &, const QString &) {}
void SkirmixServer::on_btn_refresh_clicked() {}
void SkirmixServer::on_btn_login_clicked() {}
void SkirmixServer::onDivisionReplyFinished(bool) {}
void SkirmixServer::onLoginResult(int) {}
void SkirmixServer::onScheduleReplied() {}
void SkirmixServer::onReportResultFailed(int) {}
void SkirmixServer::onReportGameStatus() {}
