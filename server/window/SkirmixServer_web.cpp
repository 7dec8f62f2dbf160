// The competition web server workflow of the window: the divisions and the
// referee's login, the scheduled game in the match header, the result
// report with its re-sends, and the live status ten times a second.
#include "SkirmixServer.h"

#include "ConsoleLog.h"
#include "PasswordStore.h"
#include "PeripheralManager.h"
#include "SkirmixServerForm.h"

#include <QSettings>

// Sets up the path of each request: a button or timer handler calls webServer, which answers later
// by signal, and the slots connected here put the answer into the window. Call it once, before the
// first request. A second call would connect every signal again, and one failed report would then
// run its slot twice.
void SkirmixServer::connectWebServer()
{
    // What the competition server sends is shown as it is, never as markup.
    for (QLabel *label : {ui->label_round, ui->label_r_area, ui->label_b_area, ui->label_r_name, ui->label_b_name,
                          ui->label_score, ui->label_login_result})
        label->setTextFormat(Qt::PlainText);
    webServer.setOnlineCallback(this);
    connect(&webServer, &WebServerRequestManager::divisionsReply, this, &SkirmixServer::onDivisionReplyFinished);
    connect(&webServer, &WebServerRequestManager::loginResult, this, &SkirmixServer::onLoginResult);
    connect(&webServer, &WebServerRequestManager::scheduleReply, this, &SkirmixServer::onScheduleReplied);
    connect(&webServer, &WebServerRequestManager::reportResultFailed, this, &SkirmixServer::onReportResultFailed);
    connect(&webServer, &WebServerRequestManager::appendServerLog, this, &SkirmixServer::appendServerLog);
    // The referee's warnings go to the live-broadcast servers.
    punishReporter = [this](int team, int type) { webServer.reportPunish(team, type); };
}

bool SkirmixServer::checkOnline(int index)
{
    return peripheralManager->isOnline(index);
}

// Hands out a copy, so the caller's values stay the same when a later schedule changes the game
// held by webServer.
current_game_info_t SkirmixServer::currentGameInfo() const
{
    return *webServer.gameInfo();
}

void SkirmixServer::requestSchedule()
{
    webServer.requestSchedule();
}

void SkirmixServer::setLiveServerUrls(const QString &url1, const QString &url2)
{
    webServer.setLiveServerUrl1(url1);
    webServer.setLiveServerUrl2(url2);
}

// Only sends the query. The reply arrives in onDivisionReplyFinished(), which may go on to log in
// without another click.
void SkirmixServer::on_btn_refresh_clicked()
{
    ui->label_login_result->setText(tr("Querying divisions ..."));
    consoleLog(CONSOLE_WARNING, "HTTP", "Querying divisions ...");
    webServer.requestDivisions();
}

// Runs on a click and also from onDivisionReplyFinished(). The first empty field ends the attempt:
// with both user and password empty, only the username is asked for.
void SkirmixServer::on_btn_login_clicked()
{
    const QString division = ui->cb_divisions->currentText();
    const QString user = ui->lineEdit_user->text();
    const QString password = ui->lineEdit_pwd->text();
    // Shows the reason and moves the focus to the field at fault. It does not end the login, so
    // each caller has to return after it.
    const auto refuse = [this](const QString &text, QWidget *focus) {
        ui->label_login_result->setText(text);
        ui->label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/failure.png")));
        focus->setFocus();
    };
    if (division.isEmpty()) {
        refuse(tr("Error:Please select a division"), ui->cb_divisions);
        return;
    }
    if (user.isEmpty()) {
        refuse(tr("Error:Please input username"), ui->lineEdit_user);
        return;
    }
    if (password.isEmpty()) {
        refuse(tr("Error:Please input password"), ui->lineEdit_pwd);
        return;
    }
    // Removes the icon of the previous attempt, which would otherwise stand beside the text of the
    // pending one.
    ui->label_login_result_icon->clear();
    ui->label_login_result->setText(tr("Sending login request..."));
    webServer.requestLogin(division, user, password);
}

void SkirmixServer::onDivisionReplyFinished(bool ok)
{
    // Emptied before the check of ok, so a failed query leaves no old division to choose and a
    // login is then refused for want of one.
    ui->cb_divisions->clear();
    if (!ok) {
        ui->label_login_result->setText(tr("Retrieve division failed !"));
        return;
    }
    const QMap<QString, int> &divisions = webServer.divisions();
    // QMap iterates in key order, so the box lists the divisions sorted by name, each carrying its
    // number as item data.
    for (auto it = divisions.cbegin(); it != divisions.cend(); ++it)
        ui->cb_divisions->addItem(it.key(), it.value());
    if (ui->cb_divisions->count() > 0)
        ui->label_login_result->setText(tr("Please login ..."));
    // onLoginResult() writes this key after a successful login. Both places must use the same
    // QSettings names and key, or the automatic login finds nothing.
    const QString saved = QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"))
                              .value(QStringLiteral("account/Division"))
                              .toString();
    if (!saved.isEmpty()) {
        const int found = ui->cb_divisions->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText() gives -1 when the saved division is no longer offered; the referee then
        // chooses by hand. The index is set before the login because the login reads the current
        // text.
        if (found >= 0) {
            ui->cb_divisions->setCurrentIndex(found);
            on_btn_login_clicked();
        }
    }
    consoleLog(CONSOLE_SUCCESS, "Reply", "Division reply ok.");
}

// Status 0 means success; any other value is shown as a number and nothing is saved.
void SkirmixServer::onLoginResult(int status)
{
    if (status != 0) {
        ui->label_login_result->setText(tr("Error:%1").arg(status));
        ui->label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/failure.png")));
        return;
    }
    {
        // The enclosing block destroys the settings object, which writes out its pending changes,
        // before the password is stored.
        QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
        settings.setValue(QStringLiteral("account/UserName"), ui->lineEdit_user->text());
        settings.setValue(QStringLiteral("account/Division"), ui->cb_divisions->currentText());
    }
    storeLoginPassword(ui->lineEdit_pwd->text());
    ui->label_login_result->setText(tr("Login Success"));
    ui->label_login_result_icon->setPixmap(QPixmap(QStringLiteral(":/Resources/ok.png")));
}

void SkirmixServer::onScheduleReplied()
{
    // A copy, so the labels and the round wins below all come from one game, whatever happens
    // during reportSchedule().
    const current_game_info_t game = *webServer.gameInfo();
    webServer.reportSchedule();
    ui->label_round->setText(QStringLiteral("%1").arg(game.round));
    ui->label_r_area->setText(game.red_team.college_name);
    ui->label_b_area->setText(game.blue_team.college_name);
    ui->label_r_name->setText(game.red_team.name);
    ui->label_b_name->setText(game.blue_team.name);
    ui->label_score->setText(QStringLiteral("%1:%2").arg(game.red_score).arg(game.blue_score));
    // The cast keeps the low eight bits: 2 stays 2, while 256 would become 0.
    gameStatus.red_round_wins = static_cast<uint8_t>(game.red_score);
    gameStatus.blue_round_wins = static_cast<uint8_t>(game.blue_score);
}

// Builds the report afresh from the current gameStatus and roundResult, so a re-send carries the
// values of that moment. The report is a local object, and its address is good only until this
// method returns.
void SkirmixServer::reportResult()
{
    const result_report_t report = makeResultReport(gameStatus, roundResult);
    webServer.reportResult(&report, &gameStatus);
}

// The code plays no part in the decision. Each failure asks resultReportRetries for one more
// re-send, and the chain ends when takeResend() returns false.
void SkirmixServer::onReportResultFailed(int code)
{
    Q_UNUSED(code);
    if (resultReportRetries.takeResend())
        reportResult();
}

void SkirmixServer::onReportGameStatus()
{
    // A closed gate skips the HP display as well as both reports.
    if (!liveReportGate.shouldReport(gameStatus.game_state))
        return;
    displayTotalHP();
    webServer.reportHp(&gameStatus, robotStates.data());
    webServer.reportPeripherals(&peripheralStatus);
}

void SkirmixServer::storeLoginPassword(const QString &password)
{
    // Kept only in the desktop's keyring; without one it is not kept.
    if (passwordStore)
        passwordStore->storePassword(password);
}


void SkirmixServer::reportStatistics(const team_data_t *teams)
{
    webServer.reportStatistics(teams);
}

void SkirmixServer::reportHpChange(const QByteArray &payload, const robot_property_t &robot)
{
    // webServer receives a bare pointer without a length, so the size is checked here. A payload
    // one byte short is dropped silently; a longer one passes.
    if (payload.size() >= hp_change_t::WIRE_SIZE)
        webServer.reportHpChange(reinterpret_cast<const uint8_t *>(payload.constData()), &robot);
}

void SkirmixServer::reportWeaponFire(const QByteArray &payload, const robot_property_t &robot)
{
    // The same length rule as in reportHpChange(), with the size of a weapon_fire_t.
    if (payload.size() >= weapon_fire_t::WIRE_SIZE)
        webServer.reportWeaponFire(reinterpret_cast<const uint8_t *>(payload.constData()), &robot);
}

void SkirmixServer::reportRune(int runeType, int location, const robot_property_t &robot)
{
    webServer.reportRune(runeType, location, &robot);
}
