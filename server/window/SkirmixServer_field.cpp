// Reactions to the field devices, the device panels and tests, and the
// referee's warnings.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

void SkirmixServer::onBigBuffStatusChanged(int, int) {}
void SkirmixServer::onBulletsDeviceEvent(int, int, int) {}
void SkirmixServer::onBigBuffActivated(uint8_t, uint8_t) {}
void SkirmixServer::onupdateSourceArrowLightStatus(uint8_t) {}
void SkirmixServer::onNotifyAppendBullets(int, int) {}
void SkirmixServer::onAirportChange(int, int) {}
void SkirmixServer::onPillarChange(int, int) {}
void SkirmixServer::onShortcutChange(int, int) {}
void SkirmixServer::onPillarDefenceBuff(int, int, int) {}
void SkirmixServer::onWinByPillar(int) {}
void SkirmixServer::on_AddBulletsMedia() {}
void SkirmixServer::on_BTN_BULLETS_APPEND_RED_clicked() {}
void SkirmixServer::on_BTN_BULLETS_APPEND_BLUE_clicked() {}
void SkirmixServer::on_red_warning_1_clicked() {}
void SkirmixServer::on_red_warning_2_clicked() {}
void SkirmixServer::on_blue_warning_1_clicked() {}
void SkirmixServer::on_blue_warning_2_clicked() {}
void SkirmixServer::on_test_mainbuff_inactive_red_clicked() {}
void SkirmixServer::on_test_mainbuff_inactive_blue_clicked() {}
void SkirmixServer::on_test_mainbuff_available_red_clicked() {}
void SkirmixServer::on_test_mainbuff_available_blue_clicked() {}
void SkirmixServer::on_test_mainbuff_achieved_red_clicked() {}
void SkirmixServer::on_test_mainbuff_achieved_blue_clicked() {}
void SkirmixServer::on_test_airport_active_red_clicked() {}
void SkirmixServer::on_test_airport_active_blue_clicked() {}
void SkirmixServer::on_test_airport_weight_reset_red_clicked() {}
void SkirmixServer::on_test_airport_weight_reset_blue_clicked() {}
void SkirmixServer::on_test_airport_achieved_red_clicked() {}
void SkirmixServer::on_test_airport_achieved_blue_clicked() {}
void SkirmixServer::on_test_airport_inactive_red_clicked() {}
void SkirmixServer::on_test_airport_inactive_blue_clicked() {}
void SkirmixServer::on_test_airport_activing_red_clicked() {}
void SkirmixServer::on_test_airport_activing_blue_clicked() {}
void SkirmixServer::on_test_airport_nactivation_red_clicked() {}
void SkirmixServer::on_test_airport_nactivation_blue_clicked() {}
void SkirmixServer::on_shortcut_open_3_clicked() {}
void SkirmixServer::on_shortcut_open_4_clicked() {}
void SkirmixServer::on_shortcut_close_3_clicked() {}
void SkirmixServer::on_shortcut_close_4_clicked() {}
void SkirmixServer::on_test_pillar_red_clicked() {}
void SkirmixServer::on_test_pillar_blue_clicked() {}
void SkirmixServer::on_test_pillar_green_clicked() {}
void SkirmixServer::on_test_pillar_inactive_clicked() {}
void SkirmixServer::on_test_pillar_red_light_clicked() {}
void SkirmixServer::on_test_pillar_blue_light_clicked() {}
void SkirmixServer::on_test_pillar_green_light_clicked() {}
void SkirmixServer::on_test_pillar_inactive_light_clicked() {}
void SkirmixServer::on_pushButton_setlight_0_clicked() {}
void SkirmixServer::on_pushButton_setlight_1_clicked() {}
void SkirmixServer::on_pushButton_setlight_2_clicked() {}
void SkirmixServer::on_pushButton_setlight_3_clicked() {}
void SkirmixServer::on_pushButton_closeset_clicked() {}
void SkirmixServer::refreshDevicePanels() {}
void SkirmixServer::showDeviceStatus() {}
