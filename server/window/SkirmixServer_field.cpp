// The field devices as the window sees them: reactions to the field-device
// manager's events (log lines, client messages and buff notices, sounds,
// mini-map markers, database rows, statistics), the device status panels and
// the offline-module list, the operator's device tests, and the referee's
// warnings.
#include "SkirmixServer.h"

#include "ClientPackage.h"
#include "ConsoleLog.h"
#include "DevicePanelTexts.h"
#include "GameDataStatistics.h"
#include "MiniMapItem.h"
#include "PeripheralManager.h"
#include "RefereeTexts.h"
#include "RefereeWarnings.h"
#include "ServerOfflineWidget.h"
#include "SkirmixServerForm.h"
#include "SoundPlayer.h"
#include "SteadyClock.h"
#include "sqlWorker.h"


#include <algorithm>
#include <array>

namespace {

// Turns field-device events into log lines, client notices, statistics and database rows, and lets
// the operator trigger the same effects by hand. peripheralStatus is the shared record: the panels
// are drawn from it, and many device tests change it, push its bytes to the device and then call
// the matching event handler. That order matters, because the push and some handlers read the
// record again. Database rows are written only during a fight, while logs, notices and counters
// also work outside it. Referee warnings follow a similar path from counter to label, clients,
// statistics and database.
bool validIndex(int index, int count)
{
    return index >= 0 && index < count;
}

// A null string means "no change" and keeps the text already shown, while an empty but non-null
// string clears the label. The text functions can thus leave a label alone for a code they have no
// wording for.
void setTextUnlessNull(QLabel *label, const QString &text)
{
    if (!text.isNull())
        label->setText(text);
}

// The wire bytes of a field-device sub-record.
template <typename Record>
std::array<uint8_t, Record::WIRE_SIZE> wireBytes(const Record &record)
{
    // The size comes from the record type, so the buffer matches what toBytes writes, and the zero
    // fill leaves no undefined bytes.
    std::array<uint8_t, Record::WIRE_SIZE> bytes{};
    record.toBytes(bytes.data());
    return bytes;
}

} // namespace

// ---- reactions to field events

void SkirmixServer::sendNoticeToAll(uint8_t kind, uint8_t id, uint16_t value, uint16_t seconds)
{
    buff_notice_t notice;
    notice.kind = kind;
    notice.id = id;
    notice.value = value;
    notice.seconds = seconds;
    const QByteArray bytes = recordToByteArray(notice);
    sendDataToAllClients(CLIENT_CMD_BUFF_NOTICE, bytes.constData(), bytes.size());
}

void SkirmixServer::refreshBigBuffItems()
{
    for (int i = 0; i < 2; ++i) {
        const uint8_t status = runeStatusOf(peripheralStatus.big_rune[i].status_owner);
        // The marker shows just two states, available and being hit. Every other status, an active
        // rune included, is passed on as 0.
        const int shown = (status == RUNE_STATUS_AVAILABLE || status == RUNE_STATUS_BEING_HIT) ? status : 0;
        bigBuffItems[static_cast<size_t>(i)]->setHp(shown);
    }
}

// The status comes from the event but the owner comes from peripheralStatus, so the record must be
// up to date before this is called; setRuneTest keeps to that order. An index other than 0 or 1 is
// ignored.
void SkirmixServer::onBigBuffStatusChanged(int rune, int status)
{
    if (!validIndex(rune, 2))
        return;
    refreshBigBuffItems();
    const uint8_t owner = runeOwnerOf(peripheralStatus.big_rune[rune].status_owner);
    // Owners are robot numbers counted through both teams. With five robots a team, owner 1 gives
    // team 1 and owner 6 gives team 2. Owner 0 also lands in team 2.
    const uint8_t team = (owner >= 1 && owner <= ROBOTS_PER_TEAM) ? 1 : 2;
    uint16_t seconds = 0;
    if (status == RUNE_STATUS_ACTIVE) {
        gameDataStatistics->addMainbuffAchieved(team);
        // The notice carries 1 in its seconds field for an activation and 0 for every other
        // status.
        seconds = 1;
    } else if (status == RUNE_STATUS_BEING_HIT) {
        const QString text = tr("Big buff[%1] have being occupying!").arg(rune);
        appendServerLog(text, LOG_TYPE_MESSAGE);
        sendMessageToAll(text);
    }
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_mainbuff(rune, time, status, owner);
    sendNoticeToAll(BUFF_TYPE_BIG_RUNE, team, 0, seconds);
}

// Announces the activation and no more. The team's counter and the database row are handled in
// onBigBuffStatusChanged, so counting here too would double the statistic.
void SkirmixServer::onBigBuffActivated(uint8_t owner, uint8_t rune)
{
    const QString text = tr("[%1] activate the main buff[%2]").arg(robotLabel(owner)).arg(rune);
    bigBuffSound->play();
    sendMessageToAll(text);
    appendServerLog(text, LOG_TYPE_MESSAGE);
}

void SkirmixServer::onupdateSourceArrowLightStatus(uint8_t value)
{
    ui->label_arrowlight->setText(tr("%1").arg(value));
    QString text;
    switch (value) {
    case ARROW_LIGHT_RED:
        text = tr("Red team landed source island.");
        break;
    case ARROW_LIGHT_BLUE:
        text = tr("Blue team landed source island.");
        break;
    case ARROW_LIGHT_BOTH:
        text = tr("Both team landed source island.");
        break;
    default:
        // Leaves before arrowLightStatus is stored, so other values do not count as a change: red,
        // then an unlisted value, then red again logs the red landing once. The raw value is still
        // shown in the label.
        return;
    }
    if (arrowLightStatus != value)
        appendServerLog(text, LOG_TYPE_MESSAGE);
    arrowLightStatus = value;
}

// Sides count from 0 here: 0 becomes team 1 in the notice and anything else team 2, while the
// database row keeps the side as given. The notice field has 16 bits, so a count above 65535 would
// wrap.
void SkirmixServer::onNotifyAppendBullets(int bullets, int side)
{
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_magazine(side, time, bullets);
    sendNoticeToAll(BUFF_TYPE_BULLETS, side == 0 ? 1 : 2, static_cast<uint16_t>(bullets), 0);
}

void SkirmixServer::onPillarDefenceBuff(int side, int kind, int value)
{
    Q_UNUSED(kind);
    // The side goes out unchanged as the team id, without the 0-based conversion that
    // onNotifyAppendBullets makes.
    sendNoticeToAll(BUFF_TYPE_PILLAR_DEFENCE, static_cast<uint8_t>(side), static_cast<uint16_t>(value), 0xFFFF);
}

// Airport 0 belongs to red, team 1, and any other index is treated as blue, team 2. The notice
// value is 1 for the achieved status and 0 otherwise. A status with no case below produces no log
// line or message, yet its notice is still sent and its row is still stored during a fight.
void SkirmixServer::onAirportChange(int airport, int status)
{
    const QString side = airport == 0 ? tr("Red") : tr("Blue");
    const uint8_t team = airport == 0 ? 1 : 2;
    uint16_t value = 0;
    QString text;
    switch (status) {
    case AIRPORT_STATUS_OFF:
        text = tr("Airport %1 is inactive").arg(side);
        break;
    case AIRPORT_STATUS_OPEN:
        text = tr("Airport %1 is available").arg(side);
        break;
    case AIRPORT_STATUS_OCCUPYING:
        text = tr("Airport %1 is activating").arg(side);
        break;
    case AIRPORT_STATUS_ACHIEVED:
        text = tr("Airport %1 is achieved").arg(side);
        value = 1;
        gameDataStatistics->addAirportAchieved(team);
        break;
    case AIRPORT_STATUS_COOLING:
        text = tr("Airport %1 is dead").arg(side);
        break;
    default:
        break;
    }
    if (!text.isEmpty()) {
        appendServerLog(text, LOG_TYPE_MESSAGE);
        sendMessageToAll(text);
    }
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_airport(airport, time, status);
    sendNoticeToAll(BUFF_TYPE_AIRPORT, team, value, 0);
}

void SkirmixServer::onPillarChange(int pillar, int status)
{
    // Robot 3 of a side is the one that carries its card.
    if (status == PILLAR_WON_RED) {
        gameDataStatistics->addPillarAchieved(1);
        // The statistics index is the robot number less one, counted through both teams: red's
        // robot 3 is at 2, and blue's is five places on, at 7. Statuses other than the two wins
        // change no statistic.
        robotStatistics[2].addPillarAchieved();
    } else if (status == PILLAR_WON_BLUE) {
        gameDataStatistics->addPillarAchieved(2);
        robotStatistics[7].addPillarAchieved();
    }
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_pillar(pillar, time, status);
}

// A status that is neither open nor closed goes unlogged but is still stored during a fight.
void SkirmixServer::onShortcutChange(int shortcut, int status)
{
    if (status == SHORTCUT_CLOSED)
        appendServerLog(tr("Shortcut %1 is close").arg(shortcut), LOG_TYPE_MESSAGE);
    else if (status == SHORTCUT_OPEN)
        appendServerLog(tr("Shortcut %1 is open").arg(shortcut), LOG_TYPE_MESSAGE);
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_shortcut(shortcut, time, status);
}

void SkirmixServer::onBulletsDeviceEvent(int kind, int index, int value)
{
    Q_UNUSED(kind);
    Q_UNUSED(index);
    Q_UNUSED(value);
}

void SkirmixServer::on_AddBulletsMedia()
{
    addBulletsSound->play();
}

void SkirmixServer::onWinByPillar(int side)
{
    // Pillars decide only a running fight (the judge checks it); a test
    // button outside the fight or a late event decides nothing.
    judgePillarWin(side);
}

void SkirmixServer::on_BTN_BULLETS_APPEND_RED_clicked()
{
    const int bullets = ui->sp_append_bullets->value();
    // Teams are numbered 1 and 2 in this call, whereas onNotifyAppendBullets receives a side that
    // starts at 0. Mixing the two would credit the wrong team.
    peripheralManager->appendBullets(bullets, 1);
    consoleLog(CONSOLE_EVENT, "bullets", "Append bullets %d", bullets);
}

void SkirmixServer::on_BTN_BULLETS_APPEND_BLUE_clicked()
{
    const int bullets = ui->sp_append_bullets->value();
    peripheralManager->appendBullets(bullets, 2);
    consoleLog(CONSOLE_EVENT, "bullets", "Append bullets %d", bullets);
}

// ---- referee warnings

void SkirmixServer::sendWarning(int team, uint8_t level, uint8_t value)
{
    const QByteArray payload = refereewarnings::clientPayload(team, level, value);
    sendDataToAllClients(CLIENT_CMD_WARNING, payload.constData(), payload.size());
    emit appendToLogManager(refereewarnings::packetLogLine(team));
}

void SkirmixServer::giveWarning(int team, int level)
{
    // An unknown team and level pair gives a negative index and is dropped before anything is
    // counted or sent.
    const int index = refereewarnings::counterIndex(team, level);
    if (index < 0)
        return;
    // The order must match refereewarnings::counterIndex, since the same index picks both the
    // counter and its label. The entries are pointers to members, not to labels, so the table can
    // be static and is applied to this window's form below.
    static QLabel *Ui::SkirmixServerClass::*const kCounterLabels[refereewarnings::COUNTER_COUNT] = {
        &Ui::SkirmixServerClass::label_red_wcnt,
        &Ui::SkirmixServerClass::label_blue_wcnt,
        &Ui::SkirmixServerClass::label_red_wcnt_level_2,
        &Ui::SkirmixServerClass::label_blue_wcnt_level_2,
    };
    // Incremented before use, so the label shows the count with this warning included: the first
    // one reads 1.
    const uint32_t count = ++warningCounts[static_cast<size_t>(index)];
    (ui.get()->*kCounterLabels[index])->setText(QStringLiteral("%1").arg(count));

    sendWarning(team, static_cast<uint8_t>(level), 1);
    if (refereewarnings::notifiesRobots(level))
        sendTeamCommand(team, refereewarnings::ROBOT_NOTIFY_CODE);
    gameDataStatistics->addFoulNum(team);
    // The reporter is optional and is skipped when none is set. Like the counter and the foul
    // statistic, it is also served outside a fight; only the database row depends on the match
    // time.
    if (punishReporter)
        punishReporter(team, level);
    const QString time = elapsedGameTime();
    if (!time.isEmpty())
        dbWorker->append_punish(time, level, team);
    appendServerLog(refereewarnings::operatorLogText(team, level), LOG_TYPE_MESSAGE);
}

void SkirmixServer::on_red_warning_1_clicked()
{
    giveWarning(1, 1);
}

void SkirmixServer::on_red_warning_2_clicked()
{
    giveWarning(1, 2);
}

void SkirmixServer::on_blue_warning_1_clicked()
{
    giveWarning(2, 1);
}

void SkirmixServer::on_blue_warning_2_clicked()
{
    giveWarning(2, 2);
}

// ---- device status panels and the offline-module list

void SkirmixServer::refreshDevicePanels()
{
    using namespace devicepanel;
    // Runs on every 100 ms tick through onTimeTick, so it should stay cheap and must not block.
    // The panels are redrawn from this record whether or not anything changed.
    const peripheral_status_t &p = peripheralStatus;

    QLabel *const runeStatus[2] = {ui->label_main_buff_status_0, ui->label_main_buff_status_1};
    QLabel *const runeOwner[2] = {ui->label_main_buff_robot_0, ui->label_main_buff_robot_1};
    QLabel *const runeRound[2] = {ui->label_main_buff_round_0, ui->label_main_buff_round_1};
    QLabel *const runeCaption[2] = {ui->label_MF_1, ui->label_MF_2};
    for (int i = 0; i < 2; ++i) {
        const uint8_t statusOwner = p.big_rune[i].status_owner;
        const uint32_t report = p.big_rune[i].device_report;
        // One byte holds both the rune's status and its owner, and the helpers take it apart. The
        // owner is written as a number even when it is 0, while a status without a text keeps the
        // label as it was.
        setTextUnlessNull(runeStatus[i], runeStatusText(runeStatusOf(statusOwner)));
        runeOwner[i]->setText(QString::number(runeOwnerOf(statusOwner)));
        runeRound[i]->setText(QString::number(runeRoundOf(report)));
        runeCaption[i]->setText(runeDataCaption(runeStatusOf(statusOwner)));
    }

    QLabel *const shortcut[2] = {ui->label_shortcut_status_0, ui->label_shortcut_status_1};
    // The label array has two entries, so SHORTCUT_COUNT must not grow beyond 2 without adding
    // labels.
    for (int j = 0; j < SHORTCUT_COUNT; ++j)
        setTextUnlessNull(shortcut[j], shortcutText(p.shortcut_status[j]));

    QLabel *const airport[2] = {ui->label_airport_0, ui->label_airport_1};
    QLabel *const airportLoad[2] = {ui->label_airport_blood_0, ui->label_airport_blood_1};
    QLabel *const airportWeight[2] = {ui->label_airport_power_0, ui->label_airport_power_1};
    for (int a = 0; a < 2; ++a) {
        const uint8_t weight = p.airport[a].weight;
        const uint16_t load = p.airport[a].load;
        setTextUnlessNull(airport[a], airportText(airportStatusOf(p.airport[a].status_flags)));
        airportLoad[a]->setText(QString::number(load));
        airportWeight[a]->setText(QString::number(weight));
        airportWeight[a]->setStyleSheet(airportWeightStyle(weight));
    }

    QLabel *const pillarActive[PILLAR_COUNT] = {ui->pillar_active_0, ui->pillar_active_1, ui->pillar_active_2,
                                                ui->pillar_active_3, ui->pillar_active_4, ui->pillar_active_5};
    QLabel *const pillarCard[PILLAR_COUNT] = {ui->pillar_status_0, ui->pillar_status_1, ui->pillar_status_2,
                                              ui->pillar_status_3, ui->pillar_status_4, ui->pillar_status_5};
    for (int i = 0; i < PILLAR_COUNT; ++i) {
        setTextUnlessNull(pillarActive[i], pillarStatusText(p.pillar_status[i]));
        // The two rows of labels have different sources: the line above shows the state kept for
        // the pillar, this one the card that the island reported for it.
        setTextUnlessNull(pillarCard[i], pillarCardText(p.island_report.pillar_card[i]));
    }

    QLabel *const real[2] = {ui->label_bullets_0_real, ui->label_bullets_1_real};
    QLabel *const total[2] = {ui->label_bullets_0_total, ui->label_bullets_1_total};
    QLabel *const status[2] = {ui->label_bullets_0_status, ui->label_bullets_1_status};
    // Created on first use and then kept, so the alert checker can carry what it remembers from
    // one tick to the next.
    if (!bulletAlerts)
        bulletAlerts = std::make_shared<BulletAlerts>();
    // A clock set in fieldAlertClock replaces the steady clock. Both sides are checked against the
    // same reading.
    const qint64 now = fieldAlertClock ? fieldAlertClock() : steadyMilliseconds();
    for (int s = 0; s < 2; ++s) {
        const uint16_t count = p.magazine[s].device_count_copy;
        const uint16_t granted = p.magazine[s].total_bullets;
        // The status code shown for a magazine is taken from its heartbeat field.
        const uint8_t code = p.magazine[s].heartbeat;
        real[s]->setText(QString::number(count));
        total[s]->setText(QString::number(granted));
        setTextUnlessNull(status[s], bulletStatusText(code));
        // Both sides share this one label. If both return a text in the same pass, the text of
        // side 1 stays because it is written last; a null result leaves the earlier message
        // standing.
        setTextUnlessNull(ui->label_err_msg_2, bulletAlerts->check(s, code, now));
    }
}

void SkirmixServer::showDeviceStatus()
{
    const SelfCheckTexts texts = SelfCheckRun::offlineModuleTexts(robotSelfChecks.data(), selfCheckInputs());
    // The texts are copied into the window's own arrays first, and the offline list is then filled
    // from those, so the stored texts and the displayed ones agree.
    std::copy(std::begin(texts.slotCheckText), std::end(texts.slotCheckText), slotCheckText.begin());
    std::copy(std::begin(texts.deviceCheckText), std::end(texts.deviceCheckText), deviceCheckText.begin());
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        offlineWidget->setRobotText(slot, slotCheckText[static_cast<size_t>(slot)]);
    // Device texts are appended, so without this clear each call would add another set below the
    // last.
    offlineWidget->clearDeviceTexts();
    for (int d = 0; d < SelfCheckInputs::DEVICES; ++d)
        offlineWidget->appendDeviceText(d, deviceCheckText[static_cast<size_t>(d)]);
}

// ---- device tests

void SkirmixServer::pushRuneToDevice(int rune)
{
    const auto bytes = wireBytes(peripheralStatus.big_rune[rune]);
    // Sends just the first PUSH_SIZE bytes of the serialized record, so that size must not exceed
    // WIRE_SIZE and the fields meant for the device must come first.
    peripheralManager->sendToBigRune(static_cast<uint8_t>(rune), bytes.data(), rune_status_t::PUSH_SIZE,
                                     PERI_CMD_STATUS);
}

void SkirmixServer::pushAirportToDevice(int airport)
{
    const auto bytes = wireBytes(peripheralStatus.airport[airport]);
    peripheralManager->sendToAirport(static_cast<uint8_t>(airport), bytes.data(), airport_status_t::PUSH_SIZE,
                                     PERI_CMD_STATUS);
}

void SkirmixServer::pushCentralToDevice()
{
    // The whole record is serialized, but just the slice starting at CENTRAL_PUSH_OFFSET is sent.
    // The local array must outlive the call, because the pointer passed below refers into it.
    const QByteArray record = peripheralStatus.toByteArray();
    peripheralManager->sendToCentral(
        0, reinterpret_cast<const uint8_t *>(record.constData()) + peripheral_status_t::CENTRAL_PUSH_OFFSET,
        peripheral_status_t::CENTRAL_PUSH_SIZE, PERI_CMD_STATUS);
}

void SkirmixServer::setRuneTest(int rune, uint8_t status, uint8_t owner)
{
    // The record is written first because both following calls read it: the push sends its bytes,
    // and the handler takes the owner from it. Since the normal handler runs, an activation test
    // adds to the statistics and, during a fight, is stored as a row.
    peripheralStatus.big_rune[rune].status_owner = runeStatusOwner(status, owner);
    pushRuneToDevice(rune);
    onBigBuffStatusChanged(rune, status);
}

void SkirmixServer::on_test_mainbuff_inactive_red_clicked()
{
    setRuneTest(0, RUNE_STATUS_OFF, 0);
}

void SkirmixServer::on_test_mainbuff_inactive_blue_clicked()
{
    setRuneTest(1, RUNE_STATUS_OFF, 0);
}

void SkirmixServer::on_test_mainbuff_available_red_clicked()
{
    // Unlike the inactive and achieved tests, this leaves the start to the device manager and does
    // not write the record here.
    peripheralManager->startMainBuff1();
}

void SkirmixServer::on_test_mainbuff_available_blue_clicked()
{
    peripheralManager->startMainBuff2();
}

void SkirmixServer::on_test_mainbuff_achieved_red_clicked()
{
    setRuneTest(0, RUNE_STATUS_ACTIVE, 1);
}

void SkirmixServer::on_test_mainbuff_achieved_blue_clicked()
{
    setRuneTest(1, RUNE_STATUS_ACTIVE, 6);
}

void SkirmixServer::setAirportActiveTest(int airport)
{
    airport_status_t &a = peripheralStatus.airport[airport];
    // The weight-reset bit is removed so that this push does not carry it; the other flags, the
    // forced one included, are handed on. onAirportChange is not called, so this function itself
    // logs and stores nothing.
    const uint8_t flags = static_cast<uint8_t>(a.status_flags & ~AIRPORT_FLAG_WEIGHT_RESET);
    a.status_flags = airportWithStatus(flags, AIRPORT_STATUS_OPEN);
    a.airport_param = AIRPORT_PARAM_DEFAULT;
    pushAirportToDevice(airport);
}

void SkirmixServer::sendAirportWeightReset(int airport)
{
    // A frame of its own: the record is not changed.
    airport_status_t frame;
    // Assigned rather than combined with the airport's present flags, so nothing from the record
    // slips into the frame.
    frame.status_flags = AIRPORT_FLAG_WEIGHT_RESET;
    frame.airport_param = AIRPORT_PARAM_DEFAULT;
    const auto bytes = wireBytes(frame);
    // The same frame is sent three times in a row, without waiting for an answer in between.
    for (int i = 0; i < 3; ++i)
        peripheralManager->sendToAirport(static_cast<uint8_t>(airport), bytes.data(), airport_status_t::PUSH_SIZE,
                                         PERI_CMD_STATUS);
}

void SkirmixServer::setAirportInactive(int airport)
{
    airport_status_t &a = peripheralStatus.airport[airport];
    // Drops the forced flag as well, which setAirportActiveTest keeps, so an airport that was
    // forced does not stay so once it is switched off.
    const uint8_t flags = static_cast<uint8_t>(a.status_flags & ~(AIRPORT_FLAG_WEIGHT_RESET | AIRPORT_FLAG_FORCED));
    a.status_flags = airportWithStatus(flags, AIRPORT_STATUS_OFF);
    a.airport_param = 0;
    pushAirportToDevice(airport);
    // Runs the normal handler, so the operator's switch-off is logged and announced to the
    // clients, and stored during a fight.
    onAirportChange(airport, AIRPORT_STATUS_OFF);
}

void SkirmixServer::on_test_airport_active_red_clicked()
{
    setAirportActiveTest(0);
}

void SkirmixServer::on_test_airport_active_blue_clicked()
{
    setAirportActiveTest(1);
}

void SkirmixServer::on_test_airport_weight_reset_red_clicked()
{
    sendAirportWeightReset(0);
}

void SkirmixServer::on_test_airport_weight_reset_blue_clicked()
{
    sendAirportWeightReset(1);
}

void SkirmixServer::on_test_airport_achieved_red_clicked()
{
    peripheralManager->AirPortAchieved_0();
}

void SkirmixServer::on_test_airport_achieved_blue_clicked()
{
    peripheralManager->AirPortAchieved_1();
}

void SkirmixServer::on_test_airport_inactive_red_clicked()
{
    setAirportInactive(0);
}

void SkirmixServer::on_test_airport_inactive_blue_clicked()
{
    setAirportInactive(1);
}

void SkirmixServer::on_test_airport_activing_red_clicked()
{
    // The airport is marked as forced first, so the mark is already in place when occupying
    // starts.
    peripheralManager->setAirportForced(0, true);
    peripheralManager->startAirportOccupying(0);
}

void SkirmixServer::on_test_airport_activing_blue_clicked()
{
    peripheralManager->setAirportForced(1, true);
    peripheralManager->startAirportOccupying(1);
}

void SkirmixServer::on_test_airport_nactivation_red_clicked()
{
    peripheralManager->startAirportCooling(0);
}

void SkirmixServer::on_test_airport_nactivation_blue_clicked()
{
    peripheralManager->startAirportCooling(1);
}

void SkirmixServer::setShortcutTest(int shortcut, uint8_t status)
{
    // Stored before the push, because pushCentralToDevice serializes the record as it stands at
    // that moment.
    peripheralStatus.shortcut_status[shortcut] = status;
    pushCentralToDevice();
    onShortcutChange(shortcut, status);
}

void SkirmixServer::on_shortcut_open_3_clicked()
{
    // The buttons numbered 3 and 4 act on shortcuts 0 and 1.
    setShortcutTest(0, SHORTCUT_OPEN);
}

void SkirmixServer::on_shortcut_open_4_clicked()
{
    setShortcutTest(1, SHORTCUT_OPEN);
}

void SkirmixServer::on_shortcut_close_3_clicked()
{
    setShortcutTest(0, SHORTCUT_CLOSED);
}

void SkirmixServer::on_shortcut_close_4_clicked()
{
    setShortcutTest(1, SHORTCUT_CLOSED);
}

void SkirmixServer::setAllPillars(uint8_t status)
{
    // Overwrites every pillar's status and pushes once. onPillarChange is not called, so painting
    // all pillars as won adds nothing to the statistics and stores no rows.
    std::fill(std::begin(peripheralStatus.pillar_status), std::end(peripheralStatus.pillar_status), status);
    pushCentralToDevice();
}

void SkirmixServer::on_test_pillar_red_clicked()
{
    setAllPillars(PILLAR_WON_RED);
}

void SkirmixServer::on_test_pillar_blue_clicked()
{
    setAllPillars(PILLAR_WON_BLUE);
}

void SkirmixServer::on_test_pillar_green_clicked()
{
    setAllPillars(PILLAR_AVAILABLE);
}

void SkirmixServer::on_test_pillar_inactive_clicked()
{
    setAllPillars(PILLAR_IDLE);
}

void SkirmixServer::winPillarTest(int side)
{
    const int pillar = ui->spinBox_pillar->value();
    // The spin box may allow numbers beyond the pillars, and the number is used as an index, so
    // one out of range ends the test without effect.
    if (!validIndex(pillar, PILLAR_COUNT))
        return;
    // The win goes through the device manager rather than being written here, so its own handling
    // of a won pillar runs before the central record is pushed.
    peripheralManager->onPillarWon(side, pillar);
    pushCentralToDevice();
}

void SkirmixServer::setPillarTest(int status)
{
    const int pillar = ui->spinBox_pillar->value();
    if (!validIndex(pillar, PILLAR_COUNT))
        return;
    peripheralStatus.pillar_status[pillar] = static_cast<uint8_t>(status);
    // Called by hand because the status was written straight into the record. For the two statuses
    // the buttons pass, available and idle, this touches no statistic and just stores a row during
    // a fight.
    onPillarChange(pillar, status);
    pushCentralToDevice();
}

void SkirmixServer::on_test_pillar_red_light_clicked()
{
    winPillarTest(1);
}

void SkirmixServer::on_test_pillar_blue_light_clicked()
{
    winPillarTest(2);
}

void SkirmixServer::on_test_pillar_green_light_clicked()
{
    setPillarTest(PILLAR_AVAILABLE);
}

void SkirmixServer::on_test_pillar_inactive_light_clicked()
{
    setPillarTest(PILLAR_IDLE);
}

// An arrow-light override from the debug page; the other light buttons are
// unchecked.
void SkirmixServer::setArrowLightTest(int value)
{
    peripheralManager->setArrowLight(value);
    QPushButton *const lights[4] = {ui->pushButton_setlight_0, ui->pushButton_setlight_1, ui->pushButton_setlight_2,
                                    ui->pushButton_setlight_3};
    // The button for the chosen light is left alone, since the click has already set its state.
    // setChecked() does not emit clicked(), so unchecking the others does not run their click
    // slots and override the light again.
    for (int i = 0; i < 4; ++i)
        if (i != value)
            lights[i]->setChecked(false);
    // Light 0 leaves the end-of-override button as it is.
    if (value != 0)
        ui->pushButton_closeset->setChecked(false);
}

void SkirmixServer::on_pushButton_setlight_0_clicked()
{
    setArrowLightTest(0);
}

void SkirmixServer::on_pushButton_setlight_1_clicked()
{
    setArrowLightTest(1);
}

void SkirmixServer::on_pushButton_setlight_2_clicked()
{
    setArrowLightTest(2);
}

void SkirmixServer::on_pushButton_setlight_3_clicked()
{
    setArrowLightTest(3);
}

void SkirmixServer::on_pushButton_closeset_clicked()
{
    // All four light buttons are released, whichever was down, so that none still looks active
    // once the override is gone.
    for (QPushButton *light : {ui->pushButton_setlight_0, ui->pushButton_setlight_1, ui->pushButton_setlight_2,
                               ui->pushButton_setlight_3})
        light->setChecked(false);
    peripheralManager->clearArrowLightOverride();
}
