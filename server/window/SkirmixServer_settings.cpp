// The settings store of the window and the match settings pages.
#include "SkirmixServer.h"

#include "SkirmixServerForm.h"

#include <QSettings>

namespace {

QSettings *newStore()
{
    return new QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
}

} // namespace

void SkirmixServer::loadSettings()
{
    std::unique_ptr<QSettings> s(newStore());
    ui->cb_minimap_visible->setChecked(s->value(QStringLiteral("config/IsMinimapVisible"), false).toBool());
    ui->cb_show_minimap_pos_value->setChecked(s->value(QStringLiteral("config/showPosValue"), false).toBool());
    ui->cb_autoStart_onTime->setChecked(s->value(QStringLiteral("config/auto_start_on_time"), true).toBool());
    ui->cb_autoStart_onReady->setChecked(s->value(QStringLiteral("config/auto_start_on_ready"), true).toBool());
    ui->lineEdit_prepareTime->setValue(s->value(QStringLiteral("extra/prepare_time"), 180).toInt());
    const QString live1 = s->value(QStringLiteral("config/local_html_ip")).toString();
    const QString live2 = s->value(QStringLiteral("config/local_html_ip2")).toString();
    ui->linelocalweb->setText(live1);
    ui->linelocalweb2->setText(live2);
    setLiveServerUrls(live1, live2);
    s.reset();
    loadMoreConfig();
    loadExtraConfig();
}

void SkirmixServer::loadMoreConfig()
{
    std::unique_ptr<QSettings> s(newStore());
    gameDuration = static_cast<uint32_t>(std::max(1, s->value(QStringLiteral("moreconfig/game_duration"), 420).toInt()));
    needBase = s->value(QStringLiteral("moreconfig/needbase"), true).toBool() ? 1 : 0;
    gameStatus.game_duration = static_cast<uint16_t>(gameDuration);
    ui->game_duration->setValue(static_cast<int>(gameDuration));
    ui->base_check->setChecked(needBase != 0);
    s.reset();
    loadJudgeTable();
}

void SkirmixServer::loadJudgeTable() {}

void SkirmixServer::loadExtraConfig()
{
    loadSelfCheckConfig();
}

void SkirmixServer::loadSelfCheckConfig()
{
    std::unique_ptr<QSettings> s(newStore());
    const bool on = s->value(QStringLiteral("extra/selfcheck/need_selfcheck"), false).toBool();
    const int duration = s->value(QStringLiteral("extra/selfcheck/need_selfcheck_duration"), 20).toInt();
    ui->selfcheck->setChecked(on);
    ui->selfcheck_duration->setValue(duration);
    ui->selfcheck->setEnabled(false);
    selfCheckDuration = on ? static_cast<uint32_t>(std::max(0, duration)) : 0;
}

void SkirmixServer::on_change_game_duration_clicked()
{
    ui->game_duration->setEnabled(true);
}

void SkirmixServer::on_save_game_duration_clicked()
{
    const int value = ui->game_duration->value();
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("moreconfig/game_duration"), value);
    gameDuration = static_cast<uint32_t>(value);
    gameStatus.game_duration = static_cast<uint16_t>(value);
    ui->game_duration->setEnabled(false);
}

void SkirmixServer::gameModelChecked(int state)
{
    if (state == Qt::Checked)
        setGameDefaultModel();
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("config/gamemodel"), ui->cb_game_model->isChecked());
}

void SkirmixServer::setGameDefaultModel()
{
    on_btn_general_default_clicked();
    on_bigbuff_default_clicked();
    ui->lineEdit_prepareTime->setValue(180);
    on_PREPARE_TIME_SAVE_clicked();
    ui->game_duration->setValue(420);
    on_save_game_duration_clicked();
    ui->base_check->setChecked(true);
    setDefaultJudgeTable();
    on_selfcheck_default_clicked();
    uwbEnabled = 1;
}

void SkirmixServer::setDefaultJudgeTable() {}
bool SkirmixServer::checkWinConditions() { return true; }
void SkirmixServer::on_change_win_condition_clicked() {}
void SkirmixServer::on_save_win_condition_clicked() {}
void SkirmixServer::on_moveup_clicked() {}
void SkirmixServer::on_movedown_clicked() {}
void SkirmixServer::getItem(QTableWidgetItem *) {}
void SkirmixServer::setwinconditon(int, int) {}
void SkirmixServer::on_basecheck(int) {}
void SkirmixServer::on_change_follow_clicked() {}
void SkirmixServer::on_save_follow_clicked() {}
void SkirmixServer::on_BTN_DEVCFG_CONFIRM_clicked() {}
void SkirmixServer::on_BTN_DEVCFG_DEFAULT_clicked() {}
void SkirmixServer::on_BTN_IFCFG_SAVE_clicked() {}
void SkirmixServer::on_SaveLocalIP_clicked() {}
void SkirmixServer::on_btn_set_general_cfg_clicked() {}
void SkirmixServer::on_btn_general_default_clicked() {}
void SkirmixServer::on_change_bigbuff_clicked() {}
void SkirmixServer::on_save_bigbuff_clicked() {}
void SkirmixServer::on_bigbuff_default_clicked() {}
void SkirmixServer::on_selfcheck_change_clicked() {}
void SkirmixServer::on_selfcheck_save_clicked() {}
void SkirmixServer::on_selfcheck_default_clicked() {}
