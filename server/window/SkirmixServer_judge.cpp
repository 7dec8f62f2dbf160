// Judging, game over with the result and its confirmation, the end-of-game
// statistics and the once-a-second heartbeat duties.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

void SkirmixServer::judgeGame() {}
void SkirmixServer::gameOver() {}
void SkirmixServer::on_BTN_RED_WIN_clicked() {}
void SkirmixServer::on_BTN_BLUE_WIN_clicked() {}
void SkirmixServer::on_BTN_KILL_ALL_clicked() {}
void SkirmixServer::on_BTN_STOP_ALL_clicked() {}
void SkirmixServer::onShowConfirmDlg() {}
void SkirmixServer::onScoreConfirmed(bool) {}
void SkirmixServer::onHeartbeat() {}
void SkirmixServer::onNotifyGameStatus() {}
