// The robot module self-check before a match: its once-a-second run while
// the match is self-checking, the operator's ignore, and its settings page.
// The rules live in SelfCheckRun; this file feeds it and shows its texts.
#include "SkirmixServer.h"

#include "PeripheralManager.h"
#include "SelfCheckWidget.h"
#include "SkirmixServerForm.h"

#include <QSettings>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The self-check settings: the group's check state, the duration, then the
// ten item boxes, in the order their keys are written.
struct ItemBox {
    const char *key;
    // A pointer to a form member, not to a widget: the table can be constant and exist before the
    // form does. The box is found by applying it to ui.
    QCheckBox *Ui::SkirmixServerClass::*box;
};

// Loading, saving and the defaults all walk this table, so a box added here is covered by the
// three of them. runSelfCheck names its boxes one by one and needs its own line for a new one.
const ItemBox kItemBoxes[] = {
    {"extra/selfcheck/robot_type", &Ui::SkirmixServerClass::selfcheck_robot_type},
    {"extra/selfcheck/client", &Ui::SkirmixServerClass::selfcheck_client},
    {"extra/selfcheck/wifi", &Ui::SkirmixServerClass::selfcheck_wifi},
    {"extra/selfcheck/peripheral", &Ui::SkirmixServerClass::selfcheck_peripheral},
    {"extra/selfcheck/striker", &Ui::SkirmixServerClass::selfcheck_striker},
    {"extra/selfcheck/speed", &Ui::SkirmixServerClass::selfcheck_speed},
    {"extra/selfcheck/video", &Ui::SkirmixServerClass::selfcheck_video},
    {"extra/selfcheck/uwb", &Ui::SkirmixServerClass::selfcheck_uwb},
    {"extra/selfcheck/rfid", &Ui::SkirmixServerClass::selfcheck_rfid},
    {"extra/selfcheck/blood", &Ui::SkirmixServerClass::selfcheck_blood},
};

const char *const kNeedKey = "extra/selfcheck/need_selfcheck";
const char *const kDurationKey = "extra/selfcheck/need_selfcheck_duration";

// Duration of the self-check phase that the defaults give.
constexpr int DEFAULT_DURATION = 15;

std::unique_ptr<QSettings> newStore()
{
    // QSettings can be neither copied nor moved, hence the pointer. Changes still pending are
    // written when the caller's pointer lets the store go.
    return std::unique_ptr<QSettings>(new QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer")));
}

int clampedSeconds(uint32_t seconds)
{
    // A count above INT_MAX would turn negative in the cast and look like a robot just heard:
    // 4000000000 becomes 2147483647 instead.
    return static_cast<int>(std::min<uint32_t>(seconds, INT_MAX));
}

} // namespace

SelfCheckRun SkirmixServer::selfCheckRun()
{
    // The object is made anew for each call and works on the window's own arrays through pointers.
    // What one call changes, such as the ignored items, is therefore there for the next.
    return SelfCheckRun(SelfCheckState{robotSelfChecks.data(), wifiReportCount.data(), clientReportCount.data(),
                                       deviceReportCount.data()});
}

SelfCheckInputs SkirmixServer::selfCheckInputs() const
{
    SelfCheckInputs in;
    for (int i = 0; i < SelfCheckInputs::CLIENTS; ++i) {
        // The size is tested first, so a client without a panel counts as offline instead of being
        // read past the end of the list.
        in.clientOnline[i] = i < clientPanels.size() && clientPanels[i]->online;
        in.robotOfflineSeconds[i] = clampedSeconds(robotOfflineSeconds[static_cast<size_t>(i)]);
    }
    for (int b = 0; b < 2; ++b)
        in.baseOfflineSeconds[b] = clampedSeconds(baseOfflineSeconds[static_cast<size_t>(b)]);
    for (int d = 0; d < SelfCheckInputs::DEVICES; ++d)
        in.deviceOnline[d] = peripheralManager->isOnline(d);
    for (int m = 0; m < SelfCheckInputs::ISLAND_MODULES; ++m)
        in.islandModulePresent[m] = peripheralManager->islandModuleIsPresent(m);
    return in;
}

void SkirmixServer::resetSelfCheck()
{
    selfCheckRun().resetSelfCheck();
}

void SkirmixServer::runSelfCheck()
{
    SelfCheckOptions options;
    options.enabled = ui->selfcheck->isChecked();
    options.client = ui->selfcheck_client->isChecked();
    options.wifi = ui->selfcheck_wifi->isChecked();
    options.peripheral = ui->selfcheck_peripheral->isChecked();
    options.items.striker = ui->selfcheck_striker->isChecked();
    options.items.speed = ui->selfcheck_speed->isChecked();
    options.items.video = ui->selfcheck_video->isChecked();
    options.items.uwb = ui->selfcheck_uwb->isChecked();
    options.items.rfid = ui->selfcheck_rfid->isChecked();
    options.items.blood = ui->selfcheck_blood->isChecked();

    // The run gets the options and a snapshot of the inputs, and returns texts. Nothing in the
    // window changes when it reports that it did not run.
    const SelfCheckTexts texts = selfCheckRun().runSelfCheck(options, selfCheckInputs());
    if (!texts.ran)
        return;
    // Copied before the test for a problem, so a run that finds none also replaces the texts of an
    // earlier one that did.
    std::copy(std::begin(texts.slotCheckText), std::end(texts.slotCheckText), slotCheckText.begin());
    std::copy(std::begin(texts.deviceCheckText), std::end(texts.deviceCheckText), deviceCheckText.begin());
    if (!texts.problemFound)
        return;

    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        selfCheckWidget->setRobotText(slot, slotCheckText[static_cast<size_t>(slot)]);
    selfCheckWidget->clearDeviceTexts();
    for (int d = 0; d < SelfCheckInputs::DEVICES; ++d)
        selfCheckWidget->appendDeviceText(d, deviceCheckText[static_cast<size_t>(d)]);
    selfCheckWidget->showNormal();
    selfCheckWidget->raise();
    selfCheckWidget->activateWindow();
    // A problem pauses the countdown. setChecked does not emit clicked, so the handler is called
    // by hand; the test keeps the next run, a second later, from pausing an already paused match.
    if (!ui->BTN_PAUSE_RESUME->isChecked()) {
        ui->BTN_PAUSE_RESUME->setChecked(true);
        on_BTN_PAUSE_RESUME_clicked(true);
    }
}

void SkirmixServer::onIngoreCurrentCheckItem()
{
    // The items are ignored before the countdown resumes, so the next run does not stop it again
    // for the same ones.
    selfCheckRun().ignoreCurrentItems();
    // Only a paused countdown resumes: the dialog may be answered after the
    // match has moved on, and a resume would then move the running clock.
    if (ui->BTN_PAUSE_RESUME->isChecked()) {
        ui->BTN_PAUSE_RESUME->setChecked(false);
        on_BTN_PAUSE_RESUME_clicked(false);
    }
}

// ---- the self-check page

void SkirmixServer::loadSelfCheckConfig()
{
    std::unique_ptr<QSettings> s(newStore());
    ui->selfcheck->setChecked(s->value(QLatin1String(kNeedKey), false).toBool());
    ui->selfcheck_duration->setValue(s->value(QLatin1String(kDurationKey), 20).toInt());
    for (const ItemBox &item : kItemBoxes)
        (ui.get()->*item.box)->setChecked(s->value(QLatin1String(item.key), false).toBool());
    ui->selfcheck->setEnabled(false);
    // The duration is read back from its box, as the box may have limited it. With the self-check
    // switched off the phase lasts 0, whatever the box shows.
    selfCheckDuration = ui->selfcheck->isChecked() ? static_cast<uint32_t>(ui->selfcheck_duration->value()) : 0;
}

void SkirmixServer::on_selfcheck_change_clicked()
{
    ui->selfcheck->setEnabled(true);
}

void SkirmixServer::on_selfcheck_default_clicked()
{
    ui->selfcheck->setChecked(true);
    ui->selfcheck_duration->setValue(DEFAULT_DURATION);
    // The defaults tick every item box except the robot type.
    for (const ItemBox &item : kItemBoxes)
        (ui.get()->*item.box)->setChecked(item.box != &Ui::SkirmixServerClass::selfcheck_robot_type);
    ui->selfcheck->setEnabled(false);
    selfCheckDuration = DEFAULT_DURATION;
    // Comes last because saving stores what the widgets show at that moment.
    on_selfcheck_save_clicked();
}

void SkirmixServer::on_selfcheck_save_clicked()
{
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QLatin1String(kNeedKey), ui->selfcheck->isChecked());
    s->setValue(QLatin1String(kDurationKey), ui->selfcheck_duration->value());
    for (const ItemBox &item : kItemBoxes)
        s->setValue(QLatin1String(item.key), (ui.get()->*item.box)->isChecked());
    ui->selfcheck->setEnabled(false);
    // Read back after the new value was set above, so this is the duration just saved, or 0 with
    // the self-check off.
    selfCheckDuration = ui->selfcheck->isChecked()
                            ? static_cast<uint32_t>(s->value(QLatin1String(kDurationKey), DEFAULT_DURATION).toInt())
                            : 0;
}
