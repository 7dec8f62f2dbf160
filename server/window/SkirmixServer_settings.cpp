// The settings store of the window and the match and field-device settings
// pages: the start-up load in its order, and the change, save and default
// slots of every block. Every read or write opens a store of its own.
//
// Values read from the store are shown in their widgets first and taken
// back from them, so a hand-edited value outside a widget's range is used
// as the widget clamps it.
#include "SkirmixServer.h"

#include "ConsoleLog.h"
#include "DialogPolicy.h"
#include "PasswordStore.h"
#include "PeripheralManager.h"
#include "SettingsValues.h"
#include "SkirmixServeSerialPortManager.h"
#include "SkirmixServerForm.h"
#include "WinConditions.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

using Form = Ui::SkirmixServerClass;

std::unique_ptr<QSettings> newStore()
{
    // The store is written out when the pointer is released. Methods here therefore reset theirs
    // before they call others that open one, so that two stores are not held open across a call.
    return std::unique_ptr<QSettings>(new QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer")));
}

// One setting of a settings page: its key, its widget and the field of the
// record it fills.
template <typename Record, typename Widget, typename Value>
struct PageField {
    const char *key;
    // Pointers to members tie a widget of the form to a field of the record. The helpers below
    // apply them to a given form and record, so one table serves showing, taking, reading, writing
    // and enabling. The Widget and Value types select the matching overloads of show, shown and
    // read.
    Widget *Form::*widget;
    Value Record::*field;
};

using GeneralField = PageField<PeripheralConfig, QSpinBox, int32_t>;
using BigBuffTime = PageField<BigBuffConfig, QSpinBox, int32_t>;
using BigBuffFlag = PageField<BigBuffConfig, QCheckBox, bool>;

// The general field-device configuration, in the record's field order.
const GeneralField kGeneralFields[] = {
    {"config/big_interval", &Form::sp_big_buff_interval, &PeripheralConfig::big_interval},
    {"config/auto_append_count", &Form::sp_bullets_auto_append_count, &PeripheralConfig::auto_append_count},
    {"config/auto_append_interval", &Form::sp_bullets_append_interval, &PeripheralConfig::auto_append_interval},
    {"config/resource_value", &Form::sp_res_buff_value, &PeripheralConfig::resource_value},
    {"config/airport_start_time", &Form::airport_start_time, &PeripheralConfig::airport_start_time},
    {"config/airport_occupation_time", &Form::airport_occupation_time, &PeripheralConfig::airport_occupation_time},
    {"config/airport_cooling_time", &Form::airport_cooling_time, &PeripheralConfig::airport_cooling_time},
    {"config/pillar_start_time", &Form::pillar_start_time, &PeripheralConfig::pillar_start_time},
    {"config/pillar_occupation_time", &Form::pillar_occupation_time, &PeripheralConfig::pillar_occupation_time},
    {"config/pillar_cooling_time", &Form::pillar_cooling_time, &PeripheralConfig::pillar_cooling_time},
    {"config/airport_start_recover", &Form::airport_start_recover_hp, &PeripheralConfig::airport_start_recover},
    {"config/airport_recover_per_second", &Form::airport_recover_hp_per_second,
     &PeripheralConfig::airport_recover_per_second},
    {"config/pillar_mazagine_start", &Form::magazine_start_time, &PeripheralConfig::pillar_mazagine_start},
};

// The big-rune configuration, in the order its keys are written: the six
// times, then the four flags.
const BigBuffTime kBigBuffTimes[] = {
    {"moreconfig/bigbuff1_starttime", &Form::bigbuff1_starttime, &BigBuffConfig::bigbuff1_starttime},
    {"moreconfig/bigbuff2_starttime", &Form::bigbuff2_starttime, &BigBuffConfig::bigbuff2_starttime},
    {"moreconfig/bigbuff1_effective_time", &Form::bigbuff1_effective_time, &BigBuffConfig::bigbuff1_effective_time},
    {"moreconfig/bigbuff2_effective_time", &Form::bigbuff2_effective_time, &BigBuffConfig::bigbuff2_effective_time},
    {"moreconfig/bigbuff1_restart_time", &Form::bigbuff1_restart_time, &BigBuffConfig::bigbuff1_restart_time},
    {"moreconfig/bigbuff2_restart_time", &Form::bigbuff2_restart_time, &BigBuffConfig::bigbuff2_restart_time},
};
// Kept apart from the times because an array has one element type: these are check boxes with bool
// fields, the times are spin boxes with int32_t fields. Every action on the big-rune page
// therefore goes through both tables.
const BigBuffFlag kBigBuffFlags[] = {
    {"moreconfig/bigbuff1_always_able", &Form::bigbuff1_always_able, &BigBuffConfig::bigbuff1_always_able},
    {"moreconfig/bigbuff2_always_able", &Form::bigbuff2_always_able, &BigBuffConfig::bigbuff2_always_able},
    {"moreconfig/bigbuff1_need_swipe_card", &Form::need_swipe_card_1, &BigBuffConfig::bigbuff1_need_swipe_card},
    {"moreconfig/bigbuff2_need_swipe_card", &Form::need_swipe_card_2, &BigBuffConfig::bigbuff2_need_swipe_card},
};

QString key(const char *text)
{
    return QLatin1String(text);
}

QString judgeKey(int row, const char *suffix)
{
    // Row 3 with the suffix "flag" gives judgetable_3_flag. The number is the row's place in the
    // table, not the condition's id, which is stored under a key of its own.
    return QStringLiteral("judgetable_%1_%2").arg(row).arg(QLatin1String(suffix));
}

// Overloaded on the widget type, as shown is, so that the field templates need no case for spin
// boxes and check boxes.
void show(QSpinBox *box, int value)
{
    box->setValue(value);
}
void show(QCheckBox *box, bool value)
{
    box->setChecked(value);
}
int shown(const QSpinBox *box)
{
    return box->value();
}
bool shown(const QCheckBox *box)
{
    return box->isChecked();
}
// The overload is chosen by the field's type. Only an absent key falls back to the record's value:
// a stored text that is no number reads as 0.
void read(const QVariant &stored, int32_t *value)
{
    *value = stored.toInt();
}
void read(const QVariant &stored, bool *value)
{
    *value = stored.toBool();
}

// The record's values into the page's widgets.
template <typename R, typename W, typename V, size_t N>
void showFields(Form *ui, const PageField<R, W, V> (&fields)[N], const R &record)
{
    for (const auto &f : fields)
        show(ui->*f.widget, record.*f.field);
}

// The widgets' values into the record.
template <typename R, typename W, typename V, size_t N>
void takeFields(const Form *ui, const PageField<R, W, V> (&fields)[N], R *record)
{
    for (const auto &f : fields)
        record->*f.field = shown(ui->*f.widget);
}

// The stored values into the record; an absent key keeps the record's value.
template <typename R, typename W, typename V, size_t N>
void readFields(const QSettings &s, const PageField<R, W, V> (&fields)[N], R *record)
{
    // The record's present value is the fallback, so a caller passes a freshly constructed record
    // to get the defaults for absent keys.
    for (const auto &f : fields)
        read(s.value(key(f.key), record->*f.field), &(record->*f.field));
}

template <typename R, typename W, typename V, size_t N>
void writeFields(QSettings &s, const PageField<R, W, V> (&fields)[N], const R &record)
{
    for (const auto &f : fields)
        s.setValue(key(f.key), record.*f.field);
}

template <typename R, typename W, typename V, size_t N>
void enableFields(Form *ui, const PageField<R, W, V> (&fields)[N], bool enabled)
{
    for (const auto &f : fields)
        (ui->*f.widget)->setEnabled(enabled);
}

void showBigBuffConfig(Form *ui, const BigBuffConfig &cfg)
{
    showFields(ui, kBigBuffTimes, cfg);
    showFields(ui, kBigBuffFlags, cfg);
}

BigBuffConfig bigBuffConfigOfPage(const Form *ui)
{
    // Starts from the constructed defaults, so a field that neither table lists keeps its default
    // and not a value from the page.
    BigBuffConfig cfg;
    takeFields(ui, kBigBuffTimes, &cfg);
    takeFields(ui, kBigBuffFlags, &cfg);
    return cfg;
}

PeripheralConfig generalConfigOfPage(const Form *ui)
{
    PeripheralConfig cfg;
    takeFields(ui, kGeneralFields, &cfg);
    return cfg;
}

void writeBigBuffConfig(const BigBuffConfig &cfg)
{
    std::unique_ptr<QSettings> s(newStore());
    writeFields(*s, kBigBuffTimes, cfg);
    writeFields(*s, kBigBuffFlags, cfg);
}

// A stored index of a list, kept inside the list.
int storedIndex(const QVariant &value, int count)
{
    // With 7 entries a stored 9 becomes 6 and a stored -2 becomes 0. An empty list gives 0 as
    // well, since the outer max acts last.
    return std::max(0, std::min(value.toInt(), count - 1));
}

} // namespace

// ---- the start-up load

void SkirmixServer::loadSettings()
{
    std::unique_ptr<QSettings> s(newStore());
    ui->cb_minimap_visible->setChecked(s->value(QStringLiteral("config/IsMinimapVisible"), false).toBool());
    ui->cb_show_minimap_pos_value->setChecked(s->value(QStringLiteral("config/showPosValue"), false).toBool());
    ui->cb_autoStart_onTime->setChecked(s->value(QStringLiteral("config/auto_start_on_time"), true).toBool());
    ui->cb_autoStart_onReady->setChecked(s->value(QStringLiteral("config/auto_start_on_ready"), true).toBool());

    ui->lineEdit_user->setText(s->value(QStringLiteral("account/UserName"), QString()).toString());
    // loadAccountPassword opens a store of its own and may remove a key, so this one is closed for
    // the call and opened again after it.
    s.reset();
    loadAccountPassword();
    s = newStore();

    // Captures the pointer by reference, because s is replaced during this method. It may be
    // called only while s holds a store, which means before the reset further down.
    const auto storedId = [&s](const char *key, unsigned fallback) {
        return settingsvalues::deviceIdText(static_cast<unsigned>(SkirmixServeSerialPortManager::storedDeviceId(
            s->value(QLatin1String(key)), static_cast<int>(fallback))));
    };
    ui->dev_VID->setText(storedId("device/VID", settingsvalues::DEFAULT_VID));
    ui->dev_PID->setText(storedId("device/PID", settingsvalues::DEFAULT_PID));

    ui->lineEdit_prepareTime->setValue(s->value(QStringLiteral("extra/prepare_time"), 180).toInt());

    PeripheralConfig cfg;
    readFields(*s, kGeneralFields, &cfg);
    showFields(ui.get(), kGeneralFields, cfg);
    peripheralManager->setConfig(generalConfigOfPage(ui.get()));

    const QString url1 = s->value(QStringLiteral("config/local_html_ip"), QString()).toString();
    const QString url2 = s->value(QStringLiteral("config/local_html_ip2"), QString()).toString();
    ui->linelocalweb->setText(url1);
    ui->linelocalweb2->setText(url2);
    // The fields above show the stored texts as they are, even one that is refused here; only the
    // addresses in use are filtered.
    applyLiveServerUrls(url1, url2);

    const bool gameModel = s->value(QStringLiteral("config/gamemodel"), false).toBool();
    // The store is closed before the box is checked, because the box's handler opens stores and
    // writes to them.
    s.reset();
    // Checking the box applies the default game model at once (its handler).
    ui->cb_game_model->setChecked(gameModel);

    // These two come after the game-model box: its handler writes the default big-rune, duration
    // and self-check values to the store, and they are then read back here like saved ones. Loaded
    // earlier, the pages would be overwritten by the handler.
    loadMoreConfig();
    loadExtraConfig();
}

void SkirmixServer::loadAccountPassword()
{
    // The password store is created on the first call and kept; later calls reuse it together with
    // its problem log.
    if (!passwordStore) {
        passwordStore = createPasswordStore();
        passwordStore->setProblemLog([this](const QString &text) {
            // A keyring may answer while the window shuts down.
            if (!linksShutDown)
                appendServerLog(text, LOG_TYPE_ALERT);
        });
    }
    // Emptied first, because the answer of the keyring further down is taken only into an empty
    // field.
    ui->lineEdit_pwd->clear();

    // A password that an earlier version left in the settings file is read
    // once, moved to the keyring and removed from the file.
    std::unique_ptr<QSettings> s(newStore());
    const QString legacyKey = QStringLiteral("account/Password");
    if (s->contains(legacyKey)) {
        const QString password = passwordFromStoredValue(s->value(legacyKey));
        // The key is removed and the file synced before the keyring is asked to store the
        // password, so the readable copy does not wait for a later write. An empty old password is
        // removed too, but not passed on.
        s->remove(legacyKey);
        s->sync();
        ui->lineEdit_pwd->setText(password);
        if (!password.isEmpty())
            passwordStore->storePassword(password);
        return;
    }

    // The answer may come after this method has returned. The QPointer turns null if the field is
    // destroyed meanwhile, where a plain pointer would dangle.
    QPointer<QLineEdit> field = ui->lineEdit_pwd;
    passwordStore->loadPassword([field](const QString &password) {
        // What the referee typed meanwhile is kept.
        if (field && field->text().isEmpty())
            field->setText(password);
    });
}

void SkirmixServer::applyLiveServerUrls(const QString &url1, const QString &url2)
{
    // Works on copies, judged one by one: a refused address is logged and blanked while the other
    // stays in use. on_SaveLocalIP_clicked is stricter and saves neither when one is refused.
    QString urls[2] = {url1, url2};
    for (QString &url : urls) {
        if (settingsvalues::isLiveServerUrl(url))
            continue;
        appendServerLog(tr("Live-broadcast address %1 is not an http or https address; it is not used.").arg(url),
                        LOG_TYPE_ALERT);
        url.clear();
    }
    setLiveServerUrls(urls[0], urls[1]);
}

void SkirmixServer::loadMoreConfig()
{
    std::unique_ptr<QSettings> s(newStore());
    BigBuffConfig cfg;
    readFields(*s, kBigBuffTimes, &cfg);
    readFields(*s, kBigBuffFlags, &cfg);
    showBigBuffConfig(ui.get(), cfg);
    peripheralManager->setBigBuffConfig(bigBuffConfigOfPage(ui.get()));

    ui->game_duration->setValue(s->value(QStringLiteral("moreconfig/game_duration"), 420).toInt());
    // Taken from the box and not from the store, so that the match runs with the value the
    // operator sees.
    gameDuration = static_cast<uint32_t>(ui->game_duration->value());
    needBase = s->value(QStringLiteral("moreconfig/needbase"), true).toBool() ? 1 : 0;
    s.reset();
    gameStatus.game_duration = static_cast<uint16_t>(gameDuration);
    // Runs the base switch when the box changes.
    ui->base_check->setChecked(needBase != 0);
    // After the base switch, because that switch alters the flags and check states of the base
    // conditions. The rows loaded here then replace what it has set.
    loadJudgeTable();
}

void SkirmixServer::loadJudgeTable()
{
    // The table is built in three passes: the defaults, then the stored values over them, then a
    // test of the ids as a whole. The stored values use the defaults as fallback, so a store with
    // only some of the keys gives a complete table.
    const winconditions::Checks defaults = winconditions::loadDefaults();
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n) {
        JudgeRow &r = judgeRows[static_cast<size_t>(n)];
        r.flags = winconditions::USABLE_ROW_FLAGS;
        r.checked = defaults[static_cast<size_t>(n)] ? 1 : 0;
        r.id = static_cast<uint8_t>(n);
        r.text = winconditions::name(n);
    }

    std::unique_ptr<QSettings> s(newStore());
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n) {
        JudgeRow &r = judgeRows[static_cast<size_t>(n)];
        r.checked = s->value(judgeKey(n, "checkstate"), r.checked != 0).toBool() ? 1 : 0;
        r.flags = winconditions::storedFlags(s->value(judgeKey(n, "flag"), r.flags).toInt());
        const int id = winconditions::storedId(s->value(judgeKey(n, "id"), r.id).toInt());
        // A negative result marks an id that cannot be used; the row then keeps its default id,
        // which equals its row number.
        if (id >= 0)
            r.id = static_cast<uint8_t>(id);
        r.text = s->value(judgeKey(n, "text"), r.text).toString();
    }
    s.reset();
    // Rows that do not carry each condition once are not a table: the
    // defaults stand in for them.
    winconditions::Ids ids{};
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n)
        ids[static_cast<size_t>(n)] = judgeRows[static_cast<size_t>(n)].id;
    // One bad id spoils the whole table: with ids 0, 1, 1, 3, 4 condition 1 would stand twice and
    // condition 2 nowhere, so all rows return to their defaults. Only the rows in memory change
    // here; the store keeps its values.
    if (!winconditions::eachOnce(ids)) {
        for (int n = 0; n < WIN_CONDITION_COUNT; ++n) {
            JudgeRow &r = judgeRows[static_cast<size_t>(n)];
            r.flags = winconditions::USABLE_ROW_FLAGS;
            r.checked = defaults[static_cast<size_t>(n)] ? 1 : 0;
            r.id = static_cast<uint8_t>(n);
            r.text = winconditions::name(n);
        }
    }
    showJudgeRows();
}

void SkirmixServer::loadExtraConfig()
{
    // clicked comes from the operator's clicks and not from setChecked, so setting the boxes below
    // does not run these handlers. This method is for one call per window: a second one would
    // connect them again, and each click would then run its handler twice.
    connect(ui->uwbset, &QCheckBox::clicked, this, &SkirmixServer::uwb_checked);
    connect(ui->uwb_direction, &QCheckBox::clicked, this, &SkirmixServer::uwb_direction_checked);

    std::unique_ptr<QSettings> s(newStore());
    hpFollowEnabled = s->value(QStringLiteral("extra/bloodfollow"), false).toBool() ? 1 : 0;
    ui->blood_follow_check->setChecked(hpFollowEnabled != 0);
    // The index is limited by the entries the box holds now, so the lists must be filled before
    // this runs.
    const int target = storedIndex(s->value(QStringLiteral("extra/blood_follow_target"), 1), ui->blood_target_id->count());
    const int follower =
        storedIndex(s->value(QStringLiteral("extra/blood_follow_follow"), 2), ui->blood_follow_id->count());
    hpFollowTarget = static_cast<uint32_t>(target);
    hpFollowFollower = static_cast<uint32_t>(follower);
    ui->blood_target_id->setCurrentIndex(target);
    ui->blood_follow_id->setCurrentIndex(follower);
    // The casts give the list a single element type; with three different widget types the loop
    // could not deduce one.
    for (QWidget *w : {static_cast<QWidget *>(ui->blood_target_id), static_cast<QWidget *>(ui->blood_follow_id),
                       static_cast<QWidget *>(ui->blood_follow_check)})
        w->setEnabled(false);

    // Maximum HP: a bar of a range below 1 could show nothing.
    struct {
        const char *key;
        int fallback;
        QSpinBox *box;
    } const hp[4] = {
        {"extra/max_basehp", 10000, ui->spinBox_basehp},
        {"extra/max_herohp", 5000, ui->spinBox_herohp},
        {"extra/max_infantryhp", 1500, ui->spinBox_infantry},
        {"extra/max_enginerhp", 1500, ui->spinBox_engineer},
    };
    for (size_t i = 0; i < 4; ++i) {
        // The box limits the stored value first, then anything below 1 is raised to 1, and the
        // result is read back: where the box allows 0, a stored 0 ends as 1. The array's order
        // fixes the index in maxHp: base, hero, infantry, engineer.
        hp[i].box->setValue(s->value(key(hp[i].key), hp[i].fallback).toInt());
        hp[i].box->setValue(std::max(1, hp[i].box->value()));
        maxHp[i] = static_cast<uint32_t>(hp[i].box->value());
    }

    uwbEnabled = s->value(QStringLiteral("extra/need_uwb"), false).toBool() ? 1 : 0;
    ui->uwbset->setChecked(uwbEnabled != 0);
    uwbShowDirection = s->value(QStringLiteral("extra/display_uwb_direction"), false).toBool() ? 1 : 0;
    ui->uwb_direction->setChecked(uwbShowDirection != 0);
    ui->direction_adjust->setValue(s->value(QStringLiteral("extra/display_uwb_angle"), 0).toInt());
    uwbAngleOffset = static_cast<uint32_t>(ui->direction_adjust->value());
    s.reset();

    loadSelfCheckConfig();
}

// ---- match settings pages

void SkirmixServer::on_change_game_duration_clicked()
{
    ui->game_duration->setEnabled(true);
}

void SkirmixServer::on_save_game_duration_clicked()
{
    const int value = ui->game_duration->value();
    // The store lives only for this statement, and its change is written when it ends.
    newStore()->setValue(QStringLiteral("moreconfig/game_duration"), value);
    gameDuration = static_cast<uint32_t>(value);
    // This field has 16 bits, so the box must not offer more than 65535; a larger value would lose
    // its upper bits.
    gameStatus.game_duration = static_cast<uint16_t>(value);
    ui->game_duration->setEnabled(false);
}

void SkirmixServer::gameModelChecked(int state)
{
    // Checking applies the default model, while unchecking only stores the new state: the settings
    // replaced earlier do not come back.
    if (state == Qt::Checked)
        setGameDefaultModel();
    newStore()->setValue(QStringLiteral("config/gamemodel"), ui->cb_game_model->isChecked());
}

void SkirmixServer::setGameDefaultModel()
{
    // Each block first puts its defaults into the widgets and then calls its save slot, which
    // reads them from there. Saved general, big-rune, preparation, duration and self-check values
    // are overwritten. The base box is set before the judge table, so that the table's rows have
    // the last word over the base switch.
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

void SkirmixServer::setDefaultJudgeTable()
{
    const winconditions::Checks checks = winconditions::defaultModel();
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n) {
        JudgeRow &r = judgeRows[static_cast<size_t>(n)];
        r.flags = winconditions::USABLE_ROW_FLAGS;
        r.checked = checks[static_cast<size_t>(n)] ? 1 : 0;
        r.id = static_cast<uint8_t>(n);
        r.text = winconditions::name(n);
    }
    showJudgeRows();
}

void SkirmixServer::showJudgeRows()
{
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n)
        showJudgeRow(n, judgeRows[static_cast<size_t>(n)]);
    // While the rows change one cell at a time, the cell handler may see a
    // row's new id with its old check state; the enables end up following
    // the table as it now stands.
    winConditionEnabled.fill(0);
    // Rebuilds the enables from the finished cells. Column 0 is passed because setwinconditon
    // ignores the others, and a row without a usable id leaves the zeros of the fill in place.
    for (int n = 0; n < WIN_CONDITION_COUNT; ++n)
        setwinconditon(n, 0);
}

void SkirmixServer::showJudgeRow(int row, const JudgeRow &r)
{
    QTableWidgetItem *name = ui->win_conditon->item(row, 0);
    QTableWidgetItem *id = ui->win_conditon->item(row, 1);
    if (!name || !id)
        return;
    name->setText(r.text);
    id->setText(QString::number(r.id));
    name->setFlags(static_cast<Qt::ItemFlags>(r.flags));
    // Set last: when the cell handler runs for this change, it finds the row's new id and files
    // the state under the right condition.
    name->setCheckState(r.checked ? Qt::Checked : Qt::Unchecked);
}

std::array<bool, 5> SkirmixServer::winConditionChecks() const
{
    // The result is indexed by condition and not by row, since rows can be moved: a checked row 0
    // with id 3 sets checks[3]. Rows without cells or with an unusable id are passed over, and
    // their conditions stay false.
    std::array<bool, 5> checks{};
    for (int row = 0; row < ui->win_conditon->rowCount(); ++row) {
        const QTableWidgetItem *name = ui->win_conditon->item(row, 0);
        const QTableWidgetItem *id = ui->win_conditon->item(row, 1);
        if (!name || !id)
            continue;
        bool ok = false;
        const int condition = id->text().toInt(&ok);
        if (ok && condition >= 0 && condition < WIN_CONDITION_COUNT)
            checks[static_cast<size_t>(condition)] = name->checkState() == Qt::Checked;
    }
    return checks;
}

bool SkirmixServer::checkWinConditions()
{
    return winconditions::accepted(winConditionChecks());
}

void SkirmixServer::on_change_win_condition_clicked()
{
    ui->base_check->setEnabled(true);
    ui->win_conditon->setEnabled(true);
    // The move buttons stay off until a row is picked; getItem then enables those that fit its
    // place.
    ui->moveup->setEnabled(false);
    ui->movedown->setEnabled(false);
}

void SkirmixServer::on_save_win_condition_clicked()
{
    // Tested before anything is taken over: a refused combination leaves the rows, the store and
    // the base flag as they were, and the page stays editable for a correction.
    if (!checkWinConditions()) {
        showOperatorBox(QMessageBox::Warning, tr("Warning"), tr("非法选项组合，请重新选择！"), QMessageBox::Yes,
                        QMessageBox::Yes, nullptr,
                        [this](const QString &line) { appendServerLog(line, LOG_TYPE_ALERT); });
        return;
    }
    needBase = ui->base_check->isChecked() ? 1 : 0;
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("moreconfig/needbase"), ui->base_check->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(ui->base_check), static_cast<QWidget *>(ui->moveup),
                       static_cast<QWidget *>(ui->movedown), static_cast<QWidget *>(ui->win_conditon)})
        w->setEnabled(false);
    for (int row = 0; row < WIN_CONDITION_COUNT; ++row) {
        const QTableWidgetItem *name = ui->win_conditon->item(row, 0);
        const QTableWidgetItem *id = ui->win_conditon->item(row, 1);
        // A row without cells is skipped here but still written below, with the values judgeRows
        // already held.
        if (!name || !id)
            continue;
        JudgeRow &r = judgeRows[static_cast<size_t>(row)];
        // Only the low 8 bits of the item flags are kept. Selectable (1), checkable (16) and
        // enabled (32) together give 49 and fit; a flag from 256 up would be lost.
        r.flags = static_cast<uint8_t>(static_cast<int>(name->flags()) & 0xFF);
        r.checked = name->checkState() != Qt::Unchecked ? 1 : 0;
        r.id = static_cast<uint8_t>(id->text().toInt());
        r.text = name->text();
    }
    for (int row = 0; row < WIN_CONDITION_COUNT; ++row) {
        const JudgeRow &r = judgeRows[static_cast<size_t>(row)];
        s->setValue(judgeKey(row, "checkstate"), r.checked != 0);
        s->setValue(judgeKey(row, "flag"), static_cast<int>(r.flags));
        s->setValue(judgeKey(row, "id"), static_cast<int>(r.id));
        s->setValue(judgeKey(row, "text"), r.text);
    }
}

void SkirmixServer::setMoveButtonsForRow(int row)
{
    // The first row cannot go up and the last cannot go down.
    ui->moveup->setEnabled(row > 0);
    ui->movedown->setEnabled(row < WIN_CONDITION_COUNT - 1);
}

void SkirmixServer::getItem(QTableWidgetItem *item)
{
    if (item)
        setMoveButtonsForRow(item->row());
}

// Rows a and b exchange texts, first-cell flags and check states, each cell
// change in the order texts of the first column, of the second, flags,
// check states.
void SkirmixServer::swapJudgeRows(int a, int b)
{
    QTableWidget *t = ui->win_conditon;
    QTableWidgetItem *nameA = t->item(a, 0), *nameB = t->item(b, 0);
    QTableWidgetItem *idA = t->item(a, 1), *idB = t->item(b, 1);
    // All four cells must exist before the first one is written, so a swap is either complete or
    // not begun.
    if (!nameA || !nameB || !idA || !idB)
        return;
    const QString textA = nameA->text(), textB = nameB->text();
    nameA->setText(textB);
    nameB->setText(textA);
    const QString idTextA = idA->text(), idTextB = idB->text();
    idA->setText(idTextB);
    idB->setText(idTextA);
    const Qt::ItemFlags flagsA = nameA->flags(), flagsB = nameB->flags();
    nameA->setFlags(flagsB);
    nameB->setFlags(flagsA);
    // The check states change after the ids have been exchanged, so the cell handler files each
    // under the condition now in that row. If row a held condition 1 checked and row b condition 2
    // unchecked, row a ends with 2 unchecked and row b with 1 checked.
    const Qt::CheckState checkA = nameA->checkState(), checkB = nameB->checkState();
    nameA->setCheckState(checkB);
    nameB->setCheckState(checkA);
    // The selection follows the moved row to b, so pressing the same button again moves the same
    // condition one step further.
    t->setCurrentItem(nameB);
    setMoveButtonsForRow(b);
}

void SkirmixServer::on_moveup_clicked()
{
    const int row = ui->win_conditon->currentRow();
    // currentRow is -1 when no row is selected, which this test catches together with the top row.
    if (row <= 0 || row >= WIN_CONDITION_COUNT)
        return;
    swapJudgeRows(row, row - 1);
}

void SkirmixServer::on_movedown_clicked()
{
    const int row = ui->win_conditon->currentRow();
    // The last row has no neighbour below; row + 1 would lie outside the table.
    if (row < 0 || row >= WIN_CONDITION_COUNT - 1)
        return;
    swapJudgeRows(row, row + 1);
}

void SkirmixServer::setwinconditon(int row, int column)
{
    if (column != 0)
        return;
    const QTableWidgetItem *name = ui->win_conditon->item(row, 0);
    const QTableWidgetItem *idItem = ui->win_conditon->item(row, 1);
    if (!name || !idItem)
        return;
    // The state is filed under the id in the second column, because the row number stops matching
    // the condition once rows are moved. An id that is no number or out of range changes nothing,
    // and neither does a partly checked box.
    bool ok = false;
    const int id = idItem->text().toInt(&ok);
    if (!ok || id < 0 || id >= WIN_CONDITION_COUNT)
        return;
    if (name->checkState() == Qt::Checked)
        winConditionEnabled[static_cast<size_t>(id)] = 1;
    else if (name->checkState() == Qt::Unchecked)
        winConditionEnabled[static_cast<size_t>(id)] = 0;
}

void SkirmixServer::on_basecheck(int state)
{
    for (int row = 0; row < ui->win_conditon->rowCount(); ++row) {
        QTableWidgetItem *name = ui->win_conditon->item(row, 0);
        const QTableWidgetItem *id = ui->win_conditon->item(row, 1);
        // Base conditions are found by their id, since they may stand in any row; the others are
        // left alone.
        if (!name || !id || !winconditions::isBaseCondition(id->text().toInt()))
            continue;
        if (state == Qt::Checked) {
            name->setFlags(static_cast<Qt::ItemFlags>(winconditions::USABLE_ROW_FLAGS));
        } else {
            // Without a base its conditions are unchecked and locked. Switching the base on again
            // gives back only the flags, so the operator has to tick the conditions anew.
            name->setCheckState(Qt::Unchecked);
            name->setFlags(Qt::NoItemFlags);
        }
    }
}

void SkirmixServer::on_change_follow_clicked()
{
    ui->blood_target_id->setEnabled(true);
    ui->blood_follow_id->setEnabled(true);
    ui->blood_follow_check->setEnabled(true);
}

void SkirmixServer::on_save_follow_clicked()
{
    const int target = ui->blood_target_id->currentIndex();
    const int follower = ui->blood_follow_id->currentIndex();
    ui->blood_follow_notice->setStyleSheet(QStringLiteral("color:red;"));
    // A robot cannot follow itself. On equal entries the notice stays on screen, nothing is stored
    // and the page remains editable.
    if (target == follower) {
        ui->blood_follow_notice->setText(tr("ID不能相同"));
        return;
    }
    ui->blood_follow_notice->clear();
    hpFollowEnabled = ui->blood_follow_check->checkState() != Qt::Unchecked ? 1 : 0;
    hpFollowTarget = static_cast<uint32_t>(target);
    hpFollowFollower = static_cast<uint32_t>(follower);
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("extra/bloodfollow"), hpFollowEnabled != 0);
    s->setValue(QStringLiteral("extra/blood_follow_target"), target);
    s->setValue(QStringLiteral("extra/blood_follow_follow"), follower);
    ui->blood_target_id->setEnabled(false);
    ui->blood_follow_id->setEnabled(false);
    ui->blood_follow_check->setEnabled(false);
}

void SkirmixServer::on_BTN_DEVCFG_CONFIRM_clicked()
{
    // The displayed text: the mask's blank character is 0, which the plain
    // text would drop (0x0403 would read as 0x43).
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("device/VID"), settingsvalues::deviceIdFromText(ui->dev_VID->displayText()));
    s->setValue(QStringLiteral("device/PID"), settingsvalues::deviceIdFromText(ui->dev_PID->displayText()));
    consoleLog(CONSOLE_SUCCESS, "Config", "Config saved !");
}

void SkirmixServer::on_BTN_DEVCFG_DEFAULT_clicked()
{
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("device/VID"), static_cast<int>(settingsvalues::DEFAULT_VID));
    s->setValue(QStringLiteral("device/PID"), static_cast<int>(settingsvalues::DEFAULT_PID));
    ui->dev_VID->setText(settingsvalues::deviceIdText(settingsvalues::DEFAULT_VID));
    ui->dev_PID->setText(settingsvalues::deviceIdText(settingsvalues::DEFAULT_PID));
    consoleLog(CONSOLE_SUCCESS, "Config", "Default config loaded !");
}

void SkirmixServer::on_BTN_IFCFG_SAVE_clicked()
{
    const uint index = ui->cb_ifcfg->currentData(Qt::UserRole).toUInt();
    // The choice is stored even when the interface is not present now; only the signal and the
    // success line need a valid one. With nothing selected the index is 0, which names no
    // interface.
    newStore()->setValue(QStringLiteral("config/networkInterface"), static_cast<int>(index));
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(static_cast<int>(index));
    if (!iface.isValid())
        return;
    emit saveIfCFG(iface);
    consoleLog(CONSOLE_SUCCESS, "Config", "network interface cfg saved!");
}

void SkirmixServer::on_SaveLocalIP_clicked()
{
    const QString url1 = ui->linelocalweb->text();
    const QString url2 = ui->linelocalweb2->text();
    // Both addresses are tested before either is stored. The first one refused is named in the box
    // and ends the save, so the store and the addresses in use keep their old pair.
    for (const QString &url : {url1, url2}) {
        if (settingsvalues::isLiveServerUrl(url))
            continue;
        showOperatorBox(QMessageBox::Warning, tr("Warning"),
                        tr("%1 is not an http or https address with a host; the live-broadcast addresses are not "
                           "saved.")
                            .arg(url),
                        QMessageBox::Ok, QMessageBox::Ok, this,
                        [this](const QString &line) { appendServerLog(line, LOG_TYPE_ALERT); });
        return;
    }
    std::unique_ptr<QSettings> s(newStore());
    s->setValue(QStringLiteral("config/local_html_ip"), url1);
    s->setValue(QStringLiteral("config/local_html_ip2"), url2);
    // Closes the store, and so writes both addresses out, before they are put to use.
    s.reset();
    setLiveServerUrls(url1, url2);
}

// ---- field-device settings pages

void SkirmixServer::on_btn_set_general_cfg_clicked()
{
    // Takes the values from the widgets, so the store and peripheralManager get the same figures
    // that the page shows.
    const PeripheralConfig cfg = generalConfigOfPage(ui.get());
    std::unique_ptr<QSettings> s(newStore());
    writeFields(*s, kGeneralFields, cfg);
    s.reset();
    peripheralManager->setConfig(cfg);
}

void SkirmixServer::on_btn_general_default_clicked()
{
    // A freshly constructed record holds the defaults. They pass through the widgets and the save
    // slot, so a default outside a widget's range would be stored as the widget limits it.
    showFields(ui.get(), kGeneralFields, PeripheralConfig());
    on_btn_set_general_cfg_clicked();
}

void SkirmixServer::setBigBuffEditable(bool editable)
{
    enableFields(ui.get(), kBigBuffTimes, editable);
    enableFields(ui.get(), kBigBuffFlags, editable);
}

void SkirmixServer::on_change_bigbuff_clicked()
{
    setBigBuffEditable(true);
}

void SkirmixServer::on_save_bigbuff_clicked()
{
    // Locking the fields first does no harm to the next line: a disabled widget still gives its
    // value.
    setBigBuffEditable(false);
    const BigBuffConfig cfg = bigBuffConfigOfPage(ui.get());
    writeBigBuffConfig(cfg);
    peripheralManager->setBigBuffConfig(cfg);
}

void SkirmixServer::on_bigbuff_default_clicked()
{
    // A const object without an initializer compiles only because the type sets its own members,
    // and these initial values are the defaults. Unlike the general page, the record itself is
    // stored and passed on, without a detour through the widgets.
    const BigBuffConfig cfg;
    showBigBuffConfig(ui.get(), cfg);
    setBigBuffEditable(false);
    writeBigBuffConfig(cfg);
    peripheralManager->setBigBuffConfig(cfg);
}
