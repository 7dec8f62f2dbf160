// The referee window's settings store in a scratch configuration directory:
// what a first start leaves in it, what the start-up load makes of stored and
// of hand-edited values, the settings pages' change, save and default
// buttons, and the web-login password, which lives in a keyring (a fake one
// here) and never in the settings file.
#include "PeripheralManager.h"
#include "SkirmixResources.h"
#include "SkirmixServer.h"
#include "SkirmixServerTestAccess.h"
#include "WarningGuard.h"
#include "WindowTestSupport.h"
#include "WinConditions.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// A keyring for the test: it keeps what it is given while it is
// available, and answers loads from the event loop, counting the answers
// it has handed over.
class FakeKeyring : public PasswordStore {
public:
    // While this is false the fake acts like a keyring that cannot be reached: a password handed
    // over is still listed in stored but not kept, and a load is answered with an empty string.
    bool available = true;
    QString kept;
    // Lists each password handed over, refused ones included, so a test can tell "never asked to
    // store" from "asked but could not keep".
    QStringList stored;
    // Goes up only after the callback has returned. A waiter that sees a higher count therefore
    // knows that the receiver has already dealt with the password.
    int answers = 0;

    void storePassword(const QString &password) override
    {
        stored << password;
        if (available)
            kept = password;
    }
    void loadPassword(LoadCallback callback) override
    {
        // The answer is fixed when the load is asked for. Changing kept or available while the
        // answer is pending does not alter it.
        const QString answer = available ? kept : QString();
        // The timer below has no context object, so it would still fire after the keyring is
        // destroyed. The weak pointer expires together with token, and the lambda then returns
        // before it touches this.
        std::weak_ptr<int> alive = token;
        QTimer::singleShot(0, [this, alive, callback, answer] {
            if (alive.expired())
                return;
            // The callback runs before the count goes up. In the other order openWindow() could
            // still work, but the count would no longer mean that the answer has been taken in.
            callback(answer);
            ++answers;
        });
    }

private:
    // Holds no data of interest; its lifetime stands for the lifetime of the keyring. Nothing else
    // may keep a strong reference to it, or pending answers would run on a destroyed object.
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

// Opens the store by organization and application name, so the path set in initTestCase() decides
// which file it is. QSettings cannot be copied; returning it by value relies on the guaranteed
// copy elision of C++17.
QSettings store()
{
    return QSettings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
}

// Every key of the store with its value as text.
std::map<QString, QString> storedValues()
{
    // Opened by file path rather than by name: a QSettings opened by name also lists keys from its
    // fallback locations, such as system-wide files, and these would show up as unexpected keys in
    // difference().
    QSettings s(store().fileName(), QSettings::IniFormat);
    std::map<QString, QString> out;
    for (const QString &key : s.allKeys())
        out[key] = s.value(key).toString();
    return out;
}

// "" when the maps are equal, else what differs.
QString difference(const std::map<QString, QString> &actual, const std::map<QString, QString> &expected)
{
    // The first pass finds keys that are absent or hold another value, the second finds keys
    // nobody expected. With actual {a=1, c=3} and expected {a=2} the result is "a = 1, expected 2;
    // unexpected c = 3". The text goes into the failure message, so one run shows each deviation.
    QStringList out;
    for (const auto &kv : expected) {
        const auto it = actual.find(kv.first);
        if (it == actual.end())
            out << QStringLiteral("missing %1").arg(kv.first);
        else if (it->second != kv.second)
            out << QStringLiteral("%1 = %2, expected %3").arg(kv.first, it->second, kv.second);
    }
    for (const auto &kv : actual)
        if (!expected.count(kv.first))
            out << QStringLiteral("unexpected %1 = %2").arg(kv.first, kv.second);
    return out.join(QStringLiteral("; "));
}

// Drops the 5 x 4 = 20 keys of the win condition rows, such as judgetable_0_checkstate. A
// loadJudgeTable() after this falls back to the rows of a fresh store: ids 0 to 4 in order, with 0
// and 2 checked. The window's table itself does not change until that load.
void removeJudgeKeys()
{
    QSettings s = store();
    for (int n = 0; n < 5; ++n)
        for (const char *suffix : {"checkstate", "flag", "id", "text"})
            s.remove(QStringLiteral("judgetable_%1_%2").arg(n).arg(QLatin1String(suffix)));
}

// Empties the store before a test that opens its own window, so that nothing an earlier test saved
// reaches the start-up load.
void clearStore()
{
    QSettings s = store();
    s.clear();
    s.sync();
}

// Merges the values into the store: keys that are not named keep what they had. Tests that need a
// clean start call clearStore() or removeJudgeKeys() first.
void writeStore(const std::map<QString, QVariant> &values)
{
    QSettings s = store();
    for (const auto &kv : values)
        s.setValue(kv.first, kv.second);
    s.sync();
}

// The stored values of the default game model, which a start applies at its
// end, and of nothing else.
std::map<QString, QString> defaultModelKeys()
{
    // Values are text because storedValues() compares text; a stored bool reads back as "true" or
    // "false". The list has to be complete, since difference() also reports a key that is stored
    // but not listed here.
    std::map<QString, QString> keys = {
        {"config/big_interval", "15"},
        {"config/auto_append_count", "200"},
        {"config/auto_append_interval", "150"},
        {"config/resource_value", "100"},
        {"config/airport_start_time", "120"},
        {"config/airport_occupation_time", "10"},
        {"config/airport_cooling_time", "60"},
        {"config/pillar_start_time", "60"},
        {"config/pillar_occupation_time", "20"},
        {"config/pillar_cooling_time", "80"},
        {"config/airport_start_recover", "5"},
        {"config/airport_recover_per_second", "1"},
        {"config/pillar_mazagine_start", "150"},
        {"moreconfig/bigbuff1_starttime", "180"},
        {"moreconfig/bigbuff2_starttime", "180"},
        {"moreconfig/bigbuff1_effective_time", "60"},
        {"moreconfig/bigbuff2_effective_time", "60"},
        {"moreconfig/bigbuff1_restart_time", "60"},
        {"moreconfig/bigbuff2_restart_time", "60"},
        {"moreconfig/bigbuff1_always_able", "false"},
        {"moreconfig/bigbuff2_always_able", "false"},
        {"moreconfig/bigbuff1_need_swipe_card", "true"},
        {"moreconfig/bigbuff2_need_swipe_card", "true"},
        {"extra/prepare_time", "180"},
        {"moreconfig/game_duration", "420"},
        {"extra/selfcheck/need_selfcheck", "true"},
        {"extra/selfcheck/need_selfcheck_duration", "15"},
        {"extra/selfcheck/robot_type", "false"},
    };
    // These nine self-check items are on by default. robot_type is the exception and is listed as
    // false above.
    for (const char *item : {"client", "wifi", "peripheral", "striker", "speed", "video", "uwb", "rfid", "blood"})
        keys[QStringLiteral("extra/selfcheck/") + QLatin1String(item)] = QStringLiteral("true");
    return keys;
}

// A copy of one table row at the moment of reading. It does not follow the widget, so the tests
// call tableRows() again after each change they want to look at.
struct TableRow {
    QString text;
    int id;
    // The Qt::ItemFlags of the name cell as a number. The usual value 49 is 32 + 16 + 1: enabled,
    // user-checkable and selectable, but not editable. 0 means the row cannot be used at all.
    int flags;
    bool checked;
};

QList<TableRow> tableRows(Ui::SkirmixServerClass *ui)
{
    QList<TableRow> rows;
    // Column 0 carries the text, the flags and the check box, column 1 the condition's id as text.
    // Both cells must exist in each row, as they are read without a null check.
    for (int r = 0; r < ui->win_conditon->rowCount(); ++r) {
        QTableWidgetItem *name = ui->win_conditon->item(r, 0);
        rows << TableRow{name->text(), ui->win_conditon->item(r, 1)->text().toInt(), int(name->flags()),
                         name->checkState() == Qt::Checked};
    }
    return rows;
}

// Gives the ids from the top row down, which is the order of the conditions on screen.
QList<int> ids(const QList<TableRow> &rows)
{
    QList<int> out;
    for (const TableRow &r : rows)
        out << r.id;
    return out;
}

// Gives the check marks from the top row down. The index is a row, not a condition id; compare
// enables().
QList<bool> checks(const QList<TableRow> &rows)
{
    QList<bool> out;
    for (const TableRow &r : rows)
        out << r.checked;
    return out;
}

// Gives the enable switches the judging uses, indexed by condition id and not by row. When rows 0
// and 1 trade places, checks() changes and this list stays the same. The bytes are widened to int
// so that a failed comparison prints numbers instead of characters.
QList<int> enables(const SkirmixServerTestAccess &access)
{
    QList<int> out;
    for (uint8_t e : access.winConditionEnabled())
        out << e;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. The first two tests open
// windows of their own; the later ones share one window and one store, so what a test leaves
// behind is the starting point of the next. Moving, adding or removing a test can therefore change
// what its neighbours see.
class TestWindowSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void firstStartStoresTheDefaultModelOnly();
    void restartKeepsWhatTheDefaultModelLeaves();
    void handEditedValuesLoadClamped();
    void storedWinConditionRowsKeepTheirOrder();
    void winConditionRowsThatAreNotATable();
    void refusedWinConditionsShowTheWarningBox();
    void winConditionSaveStoresTheRows();
    void movingRowsCarriesChecksAndEnables();
    void baseSwitchDisablesTheBaseConditions();
    void hpFollowRefusesOneRobotTwice();
    void deviceIdsKeepTheirLeadingZeros();
    void liveServerAddresses_data();
    void liveServerAddresses();
    void optionBoxesAreStoredTogether();
    void gameModelSwitch();
    void bigRuneGroup();
    void generalFieldDeviceGroup();
    void selfCheckPage();
    void passwordFromTheKeyring();
    void passwordLeftInTheSettingsFileMovesToTheKeyring();
    void passwordWithoutKeyring();

private:
    SkirmixServer &window();
    std::unique_ptr<SkirmixServer> openWindow();

    // Holds the configuration directory and the application's files of this run, and removes them
    // when the test object is destroyed.
    QTemporaryDir root;
    std::unique_ptr<windowtest::ClientSink> client;
    // Created by the first call of window() and closed in cleanupTestCase(). Empty while the first
    // two tests run.
    std::unique_ptr<SkirmixServer> shared;
    // The test is the owner. The store factory holds a weak pointer only, so a window that
    // outlives the keyring finds nothing to forward to.
    std::shared_ptr<FakeKeyring> keyring;
};

void TestWindowSettings::initTestCase()
{
    installWarningGuard();
    QVERIFY(root.isValid());
    // A configuration directory of this run's own.
    const QString config = root.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    // The variable and setPath() both have to be set before the first QSettings is opened, because
    // the path of an existing object does not change any more.
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    // Guards the user's real settings: clearStore() would empty whatever file store() names. A
    // failure in initTestCase() makes Qt Test skip the test functions, so nothing is cleared when
    // the redirection did not work.
    QVERIFY(store().fileName().startsWith(config));
    // Has to exist before the environment is prepared, since its port is passed on there.
    client.reset(new windowtest::ClientSink);
    windowtest::prepareWindowEnvironment(root.path(), client->port());
    // The live-broadcast addresses these tests save are never posted to.
    qputenv("SKIRMIX_LIVE_SERVER_1", windowtest::discardHttpUrl());
    qputenv("SKIRMIX_LIVE_SERVER_2", windowtest::discardHttpUrl());
    keyring = std::make_shared<FakeKeyring>();
    // The factory captures this weak pointer, so a factory that is still installed does not keep
    // the keyring alive.
    std::weak_ptr<FakeKeyring> weak = keyring;
    // The window gets a store that forwards to the test's keyring.
    setPasswordStoreFactory([weak]() -> std::unique_ptr<PasswordStore> {
        // A thin shell each window can own through its unique_ptr, while the passwords and the
        // counters stay in the one FakeKeyring. That is why a test can still inspect the keyring
        // after its window is gone.
        struct Forward : PasswordStore {
            std::weak_ptr<FakeKeyring> to;
            void storePassword(const QString &p) override
            {
                if (auto k = to.lock())
                    k->storePassword(p);
            }
            void loadPassword(LoadCallback cb) override
            {
                // If the keyring no longer exists the callback is dropped: the window gets no
                // answer at all, not even an empty one.
                if (auto k = to.lock())
                    k->loadPassword(std::move(cb));
            }
        };
        auto *f = new Forward;
        f->to = weak;
        return std::unique_ptr<PasswordStore>(f);
    });
    skirmixInitResources();
}

void TestWindowSettings::cleanupTestCase()
{
    // Closed before it is destroyed, the same order the first two tests use for their own windows.
    if (shared)
        shared->close();
    shared.reset();
    // Installs an empty factory in place of the lambda, which refers to the keyring of this test
    // object.
    setPasswordStoreFactory(PasswordStoreFactory());
}

// Runs after each test function, and after each data row, and fails it when a warning was logged
// that nobody expected. Messages that mention phonon or audio are passed over, in upper or lower
// case.
void TestWindowSettings::cleanup()
{
    QStringList unexpected;
    for (const QString &w : takeUnexpectedWarnings())
        if (!w.contains(QLatin1String("phonon"), Qt::CaseInsensitive) &&
            !w.contains(QLatin1String("audio"), Qt::CaseInsensitive))
            unexpected << w;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

// The test fails (the caller returns on QTest::currentTestFailed()) when
// the keyring's answer to the start-up load does not come.
std::unique_ptr<SkirmixServer> TestWindowSettings::openWindow()
{
    // Taken before the window is constructed, because the constructor starts the load. If an
    // earlier window was already answered once, this is 1 and the wait ends at 2; comparing with 0
    // would end the wait at once and leave the password field unchecked.
    const int answered = keyring->answers;
    std::unique_ptr<SkirmixServer> w(new SkirmixServer);
    // The start-up load asks the keyring for the password, which answers
    // from the event loop: what the window shows is checked after that.
    if (!QTest::qWaitFor([&] { return keyring->answers > answered; }, 5000))
        QTest::qFail("the keyring did not answer the window's password load", __FILE__, __LINE__);
    // The window is returned after a timeout too: qFail() records the failure but does not leave
    // the function, so callers have to look at QTest::currentTestFailed() before they go on.
    return w;
}

// Opens the shared window on the first call and hands out the same one afterwards, with the
// fields, locks and unsaved edits the previous test left in it.
SkirmixServer &TestWindowSettings::window()
{
    if (!shared)
        shared = openWindow();
    return *shared;
}

void TestWindowSettings::firstStartStoresTheDefaultModelOnly()
{
    // The store and the keyring are both emptied, so whatever the window shows comes from built-in
    // defaults.
    clearStore();
    keyring->kept.clear();
    keyring->stored.clear();
    std::unique_ptr<SkirmixServer> w = openWindow();
    // A failure inside a helper does not end the calling test by itself; without this return the
    // checks below would run on a window whose password load never finished.
    if (QTest::currentTestFailed())
        return;
    SkirmixServerTestAccess access(*w);
    auto *ui = access.ui();

    // What the load left, as far as the default model at the end of the
    // construction does not overwrite it.
    QVERIFY(!ui->cb_minimap_visible->isChecked());
    QVERIFY(!ui->cb_show_minimap_pos_value->isChecked());
    QVERIFY(ui->cb_autoStart_onTime->isChecked());
    QVERIFY(ui->cb_autoStart_onReady->isChecked());
    // The built-in ids in hexadecimal: 0x1a86 is 6790 and 0x7523 is 29987, the numbers
    // deviceIdsKeepTheirLeadingZeros() finds in the store after the default button.
    QCOMPARE(ui->dev_VID->displayText(), QStringLiteral("0x1a86"));
    QCOMPARE(ui->dev_PID->displayText(), QStringLiteral("0x7523"));
    QVERIFY(ui->linelocalweb->text().isEmpty());
    QVERIFY(ui->linelocalweb2->text().isEmpty());
    QVERIFY(ui->lineEdit_user->text().isEmpty());
    QVERIFY(ui->lineEdit_pwd->text().isEmpty());
    // The follow switch is off, yet the two selectors already show different robots (1 and 2),
    // which is the combination a save requires.
    QCOMPARE(int(access.hpFollowEnabled()), 0);
    QCOMPARE(ui->blood_target_id->currentIndex(), 1);
    QCOMPARE(ui->blood_follow_id->currentIndex(), 2);
    QVERIFY(!ui->blood_target_id->isEnabled());
    // The order is base, hero, infantry, engineer, as the restart test shows by giving each limit
    // its own value.
    QCOMPARE(access.maxHp(), (std::array<uint32_t, 4>{10000, 5000, 1500, 1500}));

    // The default model: the rows in id order with 2 and 4 checked, the
    // durations, the self-check on for 15 s, UWB recording on.
    const QList<TableRow> rows = tableRows(ui);
    QCOMPARE(ids(rows), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(checks(rows), (QList<bool>{false, false, true, false, true}));
    for (const TableRow &r : rows)
        QCOMPARE(r.flags, 49);
    QCOMPARE(rows[4].text, QStringLiteral("比赛时间到，基地血量"));
    // Rows are in id order here, so the enables by id match the check marks by row.
    // storedWinConditionRowsKeepTheirOrder() covers the case where they differ.
    QCOMPARE(enables(access), (QList<int>{0, 0, 1, 0, 1}));
    QVERIFY(ui->base_check->isChecked());
    QCOMPARE(ui->game_duration->value(), 420);
    QVERIFY(!ui->game_duration->isEnabled());
    QCOMPARE(ui->lineEdit_prepareTime->value(), 180);
    QCOMPARE(access.selfCheckDuration(), 15u);
    // The window's UWB switch is on while the uwbset box is unchecked, so the state of the box
    // must not be taken for the state of that switch.
    QCOMPARE(int(access.uwbEnabled()), 1);
    QVERIFY(!ui->uwbset->isChecked());
    QCOMPARE(access.peripheralManager()->getConfig().airport_occupation_time, 10);
    QCOMPARE(access.peripheralManager()->getBigBuffConfig().bigbuff2_restart_time, 60);

    // The window is closed and destroyed before the store is compared. A key written during
    // shutdown is then part of the comparison and would be reported as unexpected.
    w->close();
    w.reset();
    QCoreApplication::processEvents();

    // Exactly the keys the default model writes, with their defaults; no
    // password anywhere.
    const QString diff = difference(storedValues(), defaultModelKeys());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // A start that finds no password must not hand an empty one to the keyring.
    QVERIFY(keyring->stored.isEmpty());
}

void TestWindowSettings::restartKeepsWhatTheDefaultModelLeaves()
{
    clearStore();
    // Where the first-start test looks at the same setting, the value here is a different one, so
    // a check below cannot pass on a default. The last two entries belong to the default model and
    // are expected to be replaced during the start.
    writeStore({
        {"config/IsMinimapVisible", true},
        {"config/showPosValue", true},
        {"config/auto_start_on_time", false},
        {"config/auto_start_on_ready", false},
        {"account/UserName", QStringLiteral("referee-3")},
        {"device/VID", 0x0403u},
        {"device/PID", 0x6001u},
        {"config/local_html_ip", QStringLiteral("http://127.0.0.5:3005")},
        {"config/local_html_ip2", QStringLiteral("https://127.0.0.6")},
        {"extra/bloodfollow", true},
        {"extra/blood_follow_target", 4},
        {"extra/blood_follow_follow", 7},
        {"extra/max_basehp", 8000},
        {"extra/max_herohp", 4000},
        {"extra/max_infantryhp", 1200},
        {"extra/max_enginerhp", 900},
        {"extra/need_uwb", true},
        {"extra/display_uwb_direction", true},
        {"extra/display_uwb_angle", 90},
        {"moreconfig/needbase", false},
        {"config/airport_occupation_time", 15},
        {"moreconfig/game_duration", 300},
    });
    // The password lives in the keyring since the last run.
    keyring->kept = QStringLiteral("kept-since-last-run");
    std::unique_ptr<SkirmixServer> w = openWindow();
    if (QTest::currentTestFailed())
        return;
    SkirmixServerTestAccess access(*w);
    auto *ui = access.ui();
    QVERIFY(ui->cb_minimap_visible->isChecked());
    QVERIFY(ui->cb_show_minimap_pos_value->isChecked());
    QVERIFY(!ui->cb_autoStart_onTime->isChecked());
    QVERIFY(!ui->cb_autoStart_onReady->isChecked());
    QCOMPARE(ui->lineEdit_user->text(), QStringLiteral("referee-3"));
    QCOMPARE(ui->lineEdit_pwd->text(), QStringLiteral("kept-since-last-run"));
    // Shown with four digits: the stored number 0x0403 has a leading zero that plain hexadecimal
    // output would drop.
    QCOMPARE(ui->dev_VID->displayText(), QStringLiteral("0x0403"));
    QCOMPARE(ui->dev_PID->displayText(), QStringLiteral("0x6001"));
    QCOMPARE(ui->linelocalweb->text(), QStringLiteral("http://127.0.0.5:3005"));
    QCOMPARE(ui->linelocalweb2->text(), QStringLiteral("https://127.0.0.6"));
    QCOMPARE(int(access.hpFollowEnabled()), 1);
    QVERIFY(ui->blood_follow_check->isChecked());
    QCOMPARE(access.hpFollowTarget(), 4u);
    QCOMPARE(access.hpFollowFollower(), 7u);
    // The selector's index equals the stored robot id, without an offset.
    QCOMPARE(ui->blood_follow_id->currentIndex(), 7);
    QCOMPARE(access.maxHp(), (std::array<uint32_t, 4>{8000, 4000, 1200, 900}));
    QCOMPARE(ui->spinBox_engineer->value(), 900);
    QCOMPARE(int(access.uwbShowDirection()), 1);
    QVERIFY(ui->uwbset->isChecked());
    QCOMPARE(access.uwbAngleOffset(), 90u);
    QCOMPARE(ui->direction_adjust->value(), 90);
    // needbase is stored as it was; the default model checks the box.
    QCOMPARE(int(access.needBase()), 0);
    QVERIFY(ui->base_check->isChecked());
    // The default model replaced what it writes.
    QCOMPARE(ui->airport_occupation_time->value(), 10);
    // The stored 300 is gone. The load runs first and the default model after it, so 420 wins
    // here, while the settings the model does not touch keep their stored values.
    QCOMPARE(access.gameDuration(), 420u);
    w->close();
    w.reset();
    QCoreApplication::processEvents();
    // Read after the window is gone, so this is what the next start would find. at() throws when a
    // key is absent, which also ends the test if a restart has dropped one of them.
    const auto values = storedValues();
    QCOMPARE(values.at("config/airport_occupation_time"), QStringLiteral("10"));
    QCOMPARE(values.at("extra/display_uwb_angle"), QStringLiteral("90"));
    QCOMPARE(values.at("moreconfig/needbase"), QStringLiteral("false"));
}

void TestWindowSettings::handEditedValuesLoadClamped()
{
    // The window has to be open before the edited values are written. A start ends with the
    // default model, which would replace several of them; loading them by hand into a running
    // window shows the clamping itself.
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    writeStore({
        {"extra/max_basehp", 0},
        {"extra/max_herohp", 5000000},
        {"extra/max_infantryhp", -20},
        {"extra/max_enginerhp", QStringLiteral("lots")},
        {"extra/blood_follow_target", 42},
        {"extra/blood_follow_follow", -3},
        {"extra/display_uwb_angle", 5000},
        {"device/VID", 70000},
        {"device/PID", -1},
        {"extra/prepare_time", -5},
        {"moreconfig/game_duration", 99999},
        {"moreconfig/bigbuff1_starttime", 20000},
        {"moreconfig/bigbuff2_effective_time", -1},
        {"config/big_interval", 0},
        {"config/auto_append_interval", 100000},
        {"config/airport_cooling_time", -7},
        {"extra/selfcheck/need_selfcheck", true},
        {"extra/selfcheck/need_selfcheck_duration", 500},
        {"config/gamemodel", false},
    });
    // Runs the load on a window that is already in use, so values left from before must be
    // overwritten as well.
    access.loadSettings();
    // The limits end up within 1 to 1000000: 0 and -20 rise to 1, 5000000 drops to 1000000, and
    // "lots", which is not a number, also ends at 1.
    QCOMPARE(access.maxHp(), (std::array<uint32_t, 4>{1, 1000000, 1, 1}));
    QCOMPARE(ui->spinBox_basehp->value(), 1);
    // Robot ids are held within the selector's entries: 42 becomes 9 and -3 becomes 0.
    QCOMPARE(access.hpFollowTarget(), 9u);
    QCOMPARE(access.hpFollowFollower(), 0u);
    QCOMPARE(ui->blood_target_id->currentIndex(), 9);
    // 5000 is cut to 3600, the largest offset accepted.
    QCOMPARE(access.uwbAngleOffset(), 3600u);
    // Device ids are not clamped. 70000 exceeds 65535, the largest 16-bit number, and -1 is
    // negative, so both fall back to the built-in ids; the nearest valid number would name some
    // other device.
    QCOMPARE(ui->dev_VID->displayText(), QStringLiteral("0x1a86"));
    QCOMPARE(ui->dev_PID->displayText(), QStringLiteral("0x7523"));
    QCOMPARE(ui->lineEdit_prepareTime->value(), 0);
    // 99999 is cut to 1000, and the game status must carry the same number, or the window and the
    // status would disagree on the length of a game.
    QCOMPARE(access.gameDuration(), 1000u);
    QCOMPARE(int(access.gameStatus().game_duration), 1000);
    const BigBuffConfig big = access.peripheralManager()->getBigBuffConfig();
    // Rune times have their own range: 20000 is cut to 10000 and -1 rises to 0.
    QCOMPARE(big.bigbuff1_starttime, 10000);
    QCOMPARE(big.bigbuff2_effective_time, 0);
    const PeripheralConfig general = access.peripheralManager()->getConfig();
    // The lower bound differs by field: big_interval rises from 0 to 1, whereas
    // airport_cooling_time below goes from -7 to 0.
    QCOMPARE(general.big_interval, 1);
    QCOMPARE(general.auto_append_interval, 300);
    QCOMPARE(general.airport_cooling_time, 0);
    // 500 is cut to 99 for the phase itself and for the spin box, so that both show one duration.
    QCOMPARE(access.selfCheckDuration(), 99u);
    QCOMPARE(ui->selfcheck_duration->value(), 99);
    // The load writes nothing back.
    QCOMPARE(store().value(QStringLiteral("extra/max_basehp")).toInt(), 0);
    QCOMPARE(store().value(QStringLiteral("moreconfig/game_duration")).toInt(), 99999);
    // Puts only the hit point limits back into the store. The other edited keys stay there until a
    // later test writes them, and the open window keeps the clamped limits it has loaded.
    writeStore({{"extra/max_basehp", 10000},
                {"extra/max_herohp", 5000},
                {"extra/max_infantryhp", 1500},
                {"extra/max_enginerhp", 1500}});
}

void TestWindowSettings::storedWinConditionRowsKeepTheirOrder()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Rows in another order: row N carries the id below, checked or not.
    const int order[5] = {3, 0, 4, 1, 2};
    // By row, while the enables are by id. Rows 0, 2 and 3 are checked and carry the ids 3, 4 and
    // 1, so conditions 1, 3 and 4 are on, which gives {0, 1, 0, 1, 1}.
    const bool checked[5] = {true, false, true, true, false};
    std::map<QString, QVariant> values;
    for (int n = 0; n < 5; ++n) {
        const QString row = QStringLiteral("judgetable_%1_").arg(n);
        values[row + QStringLiteral("checkstate")] = checked[n];
        values[row + QStringLiteral("flag")] = 49;
        values[row + QStringLiteral("id")] = order[n];
        values[row + QStringLiteral("text")] = QStringLiteral("condition %1").arg(order[n]);
    }
    writeStore(values);
    access.loadJudgeTable();
    const QList<TableRow> rows = tableRows(ui);
    QCOMPARE(ids(rows), (QList<int>{3, 0, 4, 1, 2}));
    QCOMPARE(checks(rows), (QList<bool>{true, false, true, true, false}));
    QCOMPARE(rows[2].text, QStringLiteral("condition 4"));
    // Each condition's enable follows the row that carries its id.
    QCOMPARE(enables(access), (QList<int>{0, 1, 0, 1, 1}));
    // The window's own list of rows has to follow the stored order too, not just the table widget.
    QCOMPARE(int(access.judgeRows()[0].id), 3);
}

void TestWindowSettings::winConditionRowsThatAreNotATable()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    std::map<QString, QVariant> values;
    for (int n = 0; n < 5; ++n) {
        const QString row = QStringLiteral("judgetable_%1_").arg(n);
        values[row + QStringLiteral("checkstate")] = true;
        values[row + QStringLiteral("flag")] = 255;
        // Two faults at once: a repeated id and one outside 0 to 4. Loaded as they are, such rows
        // would leave conditions 0, 2, 3 and 4 without a row.
        values[row + QStringLiteral("id")] = n == 4 ? 9 : 1; // id 1 four times
        values[row + QStringLiteral("text")] = QStringLiteral("x");
    }
    writeStore(values);
    access.loadJudgeTable();
    // No table of five conditions: the rows of a fresh store stand in.
    const QList<TableRow> rows = tableRows(ui);
    QCOMPARE(ids(rows), (QList<int>{0, 1, 2, 3, 4}));
    // The fallback rows have 0 and 2 checked, unlike the default model, which checks 2 and 4. The
    // text goes back to the built-in name as well, so nothing of the stored "x" is left.
    QCOMPARE(checks(rows), (QList<bool>{true, false, true, false, false}));
    QCOMPARE(rows[1].text, QStringLiteral("可移动机器人被团灭"));
    QCOMPARE(enables(access), (QList<int>{1, 0, 1, 0, 0}));

    // Stored flags keep only the bits a row may carry.
    values.clear();
    for (int n = 0; n < 5; ++n) {
        const QString row = QStringLiteral("judgetable_%1_").arg(n);
        values[row + QStringLiteral("id")] = n;
        values[row + QStringLiteral("flag")] = 255;
    }
    writeStore(values);
    // This time the ids are valid, so the stored rows are used. Of the flag value 255 only 49
    // remains: the editable and drag-and-drop bits are taken away.
    access.loadJudgeTable();
    for (const TableRow &r : tableRows(ui))
        QCOMPARE(r.flags, 49);
    // Later tests call loadJudgeTable() and count on the fallback rows, so the stored ones must
    // not stay.
    removeJudgeKeys();
}

void TestWindowSettings::refusedWinConditionsShowTheWarningBox()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Starts from the fallback rows, because the previous test has removed the stored ones.
    access.loadJudgeTable();
    ui->change_win_condition->click();
    QVERIFY(ui->win_conditon->isEnabled());
    // Conditions 2, 3 and 4 together.
    for (int r = 0; r < 5; ++r)
        ui->win_conditon->item(r, 0)->setCheckState(r >= 2 ? Qt::Checked : Qt::Unchecked);
    // Taken after the check marks are set and before the save, so any difference found later comes
    // from the save button.
    const auto before = storedValues();

    QString title, text;
    QMessageBox::StandardButtons buttons;
    // This value and hadParent below start out as the opposite of what is expected. If the lambda
    // never reaches the box, the comparisons fail instead of passing by chance.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool hadParent = true;
    // Lets a real message box appear for this one save. The variable is set again right after the
    // click, so that later refusals do not stop the run with a box nobody answers.
    qunsetenv("SKIRMIX_NO_DIALOGS");
    // Queued before the click, because the click does not return while the modal box is open. The
    // lambda runs from the box's own event loop, reads its properties and then closes it.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        defaultButton = box->standardButton(box->defaultButton());
        hadParent = box->parentWidget() != nullptr;
        // Closing the box is what lets the save click return; the values must be read before this.
        box->button(QMessageBox::Yes)->click();
    });
    ui->save_win_condition->click();
    qputenv("SKIRMIX_NO_DIALOGS", "1");
    QCOMPARE(title, QStringLiteral("Warning"));
    QCOMPARE(text, QStringLiteral("非法选项组合，请重新选择！"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    QCOMPARE(defaultButton, QMessageBox::Yes);
    QVERIFY(!hadParent);
    // Nothing stored, the table stays open; judging already follows it.
    QVERIFY(difference(storedValues(), before).isEmpty());
    QVERIFY(ui->win_conditon->isEnabled());
    QVERIFY(ui->base_check->isEnabled());
    QCOMPARE(enables(access), (QList<int>{0, 0, 1, 1, 1}));

    // None checked: refused as well (the box's text goes to the log here).
    for (int r = 0; r < 5; ++r)
        ui->win_conditon->item(r, 0)->setCheckState(Qt::Unchecked);
    // Dialogs are off again here, so no queued lambda is needed to close a box.
    ui->save_win_condition->click();
    QVERIFY(difference(storedValues(), before).isEmpty());
    QVERIFY(ui->win_conditon->isEnabled());
}

void TestWindowSettings::winConditionSaveStoresTheRows()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Reloads the table from the store and so discards the check marks the refused saves left in
    // the widget.
    access.loadJudgeTable();
    ui->change_win_condition->click();
    // Conditions 0, 2 and 4 depend on this box, as baseSwitchDisablesTheBaseConditions() shows.
    // With it off, the check on row 2 could not be relied on.
    ui->base_check->setChecked(true);
    // 2 and 3 together are accepted.
    for (int r = 0; r < 5; ++r)
        ui->win_conditon->item(r, 0)->setCheckState(r == 2 || r == 3 ? Qt::Checked : Qt::Unchecked);
    ui->save_win_condition->click();
    // A successful save locks the page. The casts give the list one element type, as the four
    // widgets are of different classes.
    for (QWidget *w : {static_cast<QWidget *>(ui->win_conditon), static_cast<QWidget *>(ui->base_check),
                       static_cast<QWidget *>(ui->moveup), static_cast<QWidget *>(ui->movedown)})
        QVERIFY(!w->isEnabled());
    const auto values = storedValues();
    QCOMPARE(values.at("moreconfig/needbase"), QStringLiteral("true"));
    QCOMPARE(int(access.needBase()), 1);
    for (int n = 0; n < 5; ++n) {
        const std::string row = "judgetable_" + std::to_string(n) + "_";
        QCOMPARE(values.at(QString::fromStdString(row + "checkstate")),
                 n == 2 || n == 3 ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(values.at(QString::fromStdString(row + "flag")), QStringLiteral("49"));
        QCOMPARE(values.at(QString::fromStdString(row + "id")), QString::number(n));
        // The text saved is the built-in name of the condition, so the store does not keep the
        // made-up texts of earlier tests.
        QCOMPARE(values.at(QString::fromStdString(row + "text")), winconditions::name(n));
    }
    // A toggle not saved is judged at once; the store keeps the saved rows.
    ui->change_win_condition->click();
    ui->win_conditon->item(1, 0)->setCheckState(Qt::Checked);
    QCOMPARE(int(access.winConditionEnabled()[1]), 1);
    QCOMPARE(storedValues().at("judgetable_1_checkstate"), QStringLiteral("false"));
    ui->save_win_condition->click();
}

void TestWindowSettings::movingRowsCarriesChecksAndEnables()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Without stored rows the load gives the known start of this test: ids 0 to 4 in order, 0 and
    // 2 checked.
    removeJudgeKeys();
    access.loadJudgeTable();
    ui->change_win_condition->click();
    // After unlocking, no row has been picked yet, so there is nothing to move and both buttons
    // are off.
    QVERIFY(!ui->moveup->isEnabled());
    QVERIFY(!ui->movedown->isEnabled());
    // Calls the slot directly with the cell, as picking a row would. The first row can go down
    // only and the last one, below, up only.
    window().getItem(ui->win_conditon->item(0, 0));
    QVERIFY(!ui->moveup->isEnabled());
    QVERIFY(ui->movedown->isEnabled());
    window().getItem(ui->win_conditon->item(4, 0));
    QVERIFY(ui->moveup->isEnabled());
    QVERIFY(!ui->movedown->isEnabled());

    // Row 1 (condition 1, unchecked) moves up over row 0 (condition 0, checked).
    ui->win_conditon->setCurrentCell(1, 0);
    // Rows 0 and 1 trade places with their check marks: ids {0, 1, ...} become {1, 0, ...} and
    // checks {true, false, ...} become {false, true, ...}. The enables are indexed by id and stay
    // {1, 0, 1, 0, 0}, as moving a row must not change what is judged.
    ui->moveup->click();
    QList<TableRow> rows = tableRows(ui);
    QCOMPARE(ids(rows), (QList<int>{1, 0, 2, 3, 4}));
    QCOMPARE(checks(rows), (QList<bool>{false, true, true, false, false}));
    QCOMPARE(rows[0].text, QStringLiteral("可移动机器人被团灭"));
    // The selection travels with the moved row. It is now at the top, so the buttons are updated
    // without another pick, and the next click moves the same condition down again.
    QCOMPARE(ui->win_conditon->currentRow(), 0);
    QVERIFY(!ui->moveup->isEnabled());
    QVERIFY(ui->movedown->isEnabled());
    QCOMPARE(enables(access), (QList<int>{1, 0, 1, 0, 0}));
    // And down again, twice: nothing happens beyond the last row.
    ui->movedown->click();
    ui->win_conditon->setCurrentCell(4, 0);
    ui->movedown->click();
    rows = tableRows(ui);
    QCOMPARE(ids(rows), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(enables(access), (QList<int>{1, 0, 1, 0, 0}));
    ui->save_win_condition->click();
}

void TestWindowSettings::baseSwitchDisablesTheBaseConditions()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    removeJudgeKeys();
    access.loadJudgeTable();
    ui->change_win_condition->click();
    // Checked first so that unchecking is a real change: a check box sends no signal when it is
    // set to the state it already has.
    ui->base_check->setChecked(true);
    ui->base_check->setChecked(false);
    QList<TableRow> rows = tableRows(ui);
    // Rows can be indexed by id here only because the fallback rows stand in id order.
    for (int id : {0, 2, 4}) {
        QCOMPARE(rows[id].flags, 0);
        QVERIFY(!rows[id].checked);
    }
    QCOMPARE(rows[1].flags, 49);
    // Conditions 0 and 2 were the checked ones, and both depend on the base. Once they are
    // switched off nothing is left to judge.
    QCOMPARE(enables(access), (QList<int>{0, 0, 0, 0, 0}));
    ui->base_check->setChecked(true);
    // Turning the base back on makes the rows usable again but does not restore their check marks;
    // the operator has to choose anew.
    rows = tableRows(ui);
    for (int id : {0, 2, 4}) {
        QCOMPARE(rows[id].flags, 49);
        QVERIFY(!rows[id].checked);
    }
    // One condition has to be checked, since a save with none is refused and would leave the page
    // open.
    ui->win_conditon->item(2, 0)->setCheckState(Qt::Checked);
    ui->save_win_condition->click();
}

void TestWindowSettings::hpFollowRefusesOneRobotTwice()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    ui->change_follow->click();
    QVERIFY(ui->blood_target_id->isEnabled());
    const auto before = storedValues();
    ui->blood_target_id->setCurrentIndex(2);
    ui->blood_follow_id->setCurrentIndex(2);
    // Target and follower are both 2, so the save is refused: a red notice appears, the store
    // stays as it was and the group remains open for a correction.
    ui->save_follow->click();
    QCOMPARE(ui->blood_follow_notice->text(), QStringLiteral("ID不能相同"));
    QVERIFY(ui->blood_follow_notice->styleSheet().contains(QLatin1String("red")));
    QVERIFY(difference(storedValues(), before).isEmpty());
    QVERIFY(ui->blood_target_id->isEnabled());

    ui->blood_follow_id->setCurrentIndex(5);
    ui->blood_follow_check->setChecked(true);
    ui->save_follow->click();
    // A successful save also clears the notice of the earlier refusal.
    QVERIFY(ui->blood_follow_notice->text().isEmpty());
    QCOMPARE(access.hpFollowTarget(), 2u);
    QCOMPARE(access.hpFollowFollower(), 5u);
    QCOMPARE(int(access.hpFollowEnabled()), 1);
    const auto values = storedValues();
    QCOMPARE(values.at("extra/bloodfollow"), QStringLiteral("true"));
    QCOMPARE(values.at("extra/blood_follow_target"), QStringLiteral("2"));
    QCOMPARE(values.at("extra/blood_follow_follow"), QStringLiteral("5"));
    QVERIFY(!ui->blood_target_id->isEnabled());
}

void TestWindowSettings::deviceIdsKeepTheirLeadingZeros()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    ui->dev_VID->setText(QStringLiteral("0x0403"));
    ui->dev_PID->setText(QStringLiteral("0x1a")); // two digits short: shown as 0x1a00
    QCOMPARE(ui->dev_PID->displayText(), QStringLiteral("0x1a00"));
    ui->BTN_DEVCFG_CONFIRM->click();
    QCOMPARE(store().value(QStringLiteral("device/VID")).toUInt(), 0x0403u);
    // Stored as shown and not as typed: the digits fill the field from the left and the blanks
    // count as zeros, so 1a becomes 0x1a00 (6656) and not 0x001a (26).
    QCOMPARE(store().value(QStringLiteral("device/PID")).toUInt(), 0x1a00u);

    // The default button stores the ids at once; no further confirm click is needed.
    ui->BTN_DEVCFG_DEFAULT->click();
    QCOMPARE(store().value(QStringLiteral("device/VID")).toInt(), 6790);
    QCOMPARE(store().value(QStringLiteral("device/PID")).toInt(), 29987);
    QCOMPARE(ui->dev_VID->displayText(), QStringLiteral("0x1a86"));
    QCOMPARE(ui->dev_PID->displayText(), QStringLiteral("0x7523"));
}

// The saved column says whether the pair is accepted. An empty second address is fine, but one bad
// address refuses the whole pair, even when the other one is good, as in the "no scheme" and
// "file" rows.
void TestWindowSettings::liveServerAddresses_data()
{
    QTest::addColumn<QString>("url1");
    QTest::addColumn<QString>("url2");
    QTest::addColumn<bool>("saved");
    QTest::newRow("both http") << "http://127.0.0.1:3005" << "http://127.0.0.1:3006" << true;
    QTest::newRow("https and none") << "https://127.0.0.7" << "" << true;
    QTest::newRow("no scheme") << "127.0.0.1:3005" << "http://127.0.0.1:3006" << false;
    QTest::newRow("file") << "http://127.0.0.1:3005" << "file:///etc/hosts" << false;
    QTest::newRow("no host") << "http://" << "" << false;
}

void TestWindowSettings::liveServerAddresses()
{
    QFETCH(QString, url1);
    QFETCH(QString, url2);
    QFETCH(bool, saved);
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Writes a known pair that appears in no data row. A refused save must leave exactly this
    // pair, and an accepted one must replace both halves.
    writeStore({{"config/local_html_ip", QStringLiteral("http://127.0.0.9:1")},
                {"config/local_html_ip2", QStringLiteral("http://127.0.0.9:2")}});
    ui->linelocalweb->setText(url1);
    ui->linelocalweb2->setText(url2);
    ui->SaveLocalIP->click();
    QCOMPARE(store().value(QStringLiteral("config/local_html_ip")).toString(),
             saved ? url1 : QStringLiteral("http://127.0.0.9:1"));
    QCOMPARE(store().value(QStringLiteral("config/local_html_ip2")).toString(),
             saved ? url2 : QStringLiteral("http://127.0.0.9:2"));
    // The refusal's message reaches the operator (as a log line here).
    if (!saved)
        QTRY_VERIFY_WITH_TIMEOUT(windowtest::readLog(root.filePath(QStringLiteral("app")))
                                     .contains(QStringLiteral("the live-broadcast addresses are not saved")),
                                 5000);
}

void TestWindowSettings::optionBoxesAreStoredTogether()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    QSettings s = store();
    for (const char *key : {"config/IsMinimapVisible", "config/showPosValue", "config/auto_start_on_time",
                            "config/auto_start_on_ready"})
        s.remove(QLatin1String(key));
    s.sync();
    // Setting a box from code writes nothing; a click writes all four.
    ui->cb_autoStart_onReady->setChecked(false);
    // The key was removed above, so finding it here would mean that a change made from code had
    // been stored.
    QVERIFY(!store().contains(QStringLiteral("config/auto_start_on_ready")));
    // click() does nothing on a disabled button, so the box is enabled first, whatever state the
    // window is in.
    ui->cb_minimap_visible->setEnabled(true);
    ui->cb_minimap_visible->click();
    const auto values = storedValues();
    // The click toggles the box from a state an earlier test left, so the expected text is taken
    // from the box itself. Only auto_start_on_ready has a fixed value, set above.
    QCOMPARE(values.at("config/IsMinimapVisible"), QString::fromLatin1(ui->cb_minimap_visible->isChecked() ? "true" : "false"));
    QCOMPARE(values.at("config/showPosValue"), QString::fromLatin1(ui->cb_show_minimap_pos_value->isChecked() ? "true" : "false"));
    QCOMPARE(values.at("config/auto_start_on_time"), QString::fromLatin1(ui->cb_autoStart_onTime->isChecked() ? "true" : "false"));
    QCOMPARE(values.at("config/auto_start_on_ready"), QStringLiteral("false"));
}

void TestWindowSettings::gameModelSwitch()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Values other than the model's 420 and 180, so that switching the model on has something to
    // replace.
    ui->game_duration->setValue(200);
    ui->save_game_duration->click();
    QCOMPARE(access.gameDuration(), 200u);
    ui->lineEdit_prepareTime->setValue(30);
    // Takes effect only if the box is unchecked at this point, because no signal is sent without a
    // change of state. Checking it applies the default model and stores it.
    ui->cb_game_model->setChecked(true);
    QCOMPARE(access.gameDuration(), 420u);
    QCOMPARE(ui->lineEdit_prepareTime->value(), 180);
    QCOMPARE(store().value(QStringLiteral("config/gamemodel")).toBool(), true);
    QCOMPARE(store().value(QStringLiteral("moreconfig/game_duration")).toInt(), 420);

    ui->game_duration->setValue(250);
    ui->save_game_duration->click();
    // Switching the model off must not bring back an older duration: the 250 saved just before
    // stays in force.
    ui->cb_game_model->setChecked(false);
    QCOMPARE(store().value(QStringLiteral("config/gamemodel")).toBool(), false);
    QCOMPARE(access.gameDuration(), 250u);
    // Puts the default duration back for the tests that follow on the same window.
    ui->game_duration->setValue(420);
    ui->save_game_duration->click();
}

void TestWindowSettings::bigRuneGroup()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // Saving without change stores the values as they stand.
    ui->save_bigbuff->click();
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff1_restart_time")).toInt(),
             ui->bigbuff1_restart_time->value());

    ui->change_bigbuff->click();
    QVERIFY(ui->bigbuff2_restart_time->isEnabled());
    QVERIFY(ui->need_swipe_card_2->isEnabled());
    // Each rune gets its own restart time, so a save that mixed up the two would be noticed.
    ui->bigbuff1_restart_time->setValue(30);
    ui->bigbuff2_restart_time->setValue(90);
    ui->bigbuff2_starttime->setValue(45);
    ui->need_swipe_card_1->setChecked(false);
    ui->save_bigbuff->click();
    QVERIFY(!ui->bigbuff1_restart_time->isEnabled());
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff1_restart_time")).toInt(), 30);
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff2_restart_time")).toInt(), 90);
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff2_starttime")).toInt(), 45);
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff1_need_swipe_card")).toBool(), false);
    // A copy of the configuration, so it has to be fetched again after each later save or load.
    BigBuffConfig cfg = access.peripheralManager()->getBigBuffConfig();
    QCOMPARE(cfg.bigbuff1_restart_time, 30);
    QCOMPARE(cfg.bigbuff2_restart_time, 90);
    QVERIFY(!cfg.bigbuff1_need_swipe_card);

    // Each rune loads its own keys.
    writeStore({{"moreconfig/bigbuff1_starttime", 11}, {"moreconfig/bigbuff2_starttime", 22},
                {"moreconfig/bigbuff1_effective_time", 33}, {"moreconfig/bigbuff2_effective_time", 44}});
    // Four different numbers are loaded, so a value read from the wrong key would show up in the
    // wrong field.
    access.loadMoreConfig();
    QCOMPARE(ui->bigbuff1_starttime->value(), 11);
    QCOMPARE(ui->bigbuff2_starttime->value(), 22);
    QCOMPARE(ui->bigbuff1_effective_time->value(), 33);
    QCOMPARE(ui->bigbuff2_effective_time->value(), 44);
    // Not among the keys written above, so the 90 of the earlier save has to survive the reload.
    QCOMPARE(ui->bigbuff2_restart_time->value(), 90);
    cfg = access.peripheralManager()->getBigBuffConfig();
    QCOMPARE(cfg.bigbuff2_effective_time, 44);

    // The defaults: both runes need a card, neither is always able, locked.
    ui->change_bigbuff->click();
    // The opposite of the default, so that the check after the default button proves a change.
    ui->bigbuff2_always_able->setChecked(true);
    ui->bigbuff_default->click();
    QVERIFY(!ui->bigbuff2_always_able->isEnabled());
    QVERIFY(!ui->bigbuff2_always_able->isChecked());
    QVERIFY(ui->need_swipe_card_1->isChecked());
    QCOMPARE(ui->bigbuff1_restart_time->value(), 60);
    // The default button fills the fields, stores the values, passes them to the peripheral
    // manager and locks the group, all without a save click.
    QCOMPARE(store().value(QStringLiteral("moreconfig/bigbuff2_starttime")).toInt(), 180);
    QCOMPARE(access.peripheralManager()->getBigBuffConfig().bigbuff1_restart_time, 60);
}

void TestWindowSettings::generalFieldDeviceGroup()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    ui->airport_occupation_time->setValue(15);
    ui->sp_res_buff_value->setValue(250);
    // Calls the slot itself, so the test does not depend on whether the group is unlocked.
    window().on_btn_set_general_cfg_clicked();
    QCOMPARE(store().value(QStringLiteral("config/airport_occupation_time")).toInt(), 15);
    QCOMPARE(store().value(QStringLiteral("config/resource_value")).toInt(), 250);
    QCOMPARE(access.peripheralManager()->getConfig().airport_occupation_time, 15);
    // The refresh interval of the rune status has to follow the interval in the spin box as soon
    // as the group is saved.
    QCOMPARE(int(access.peripheralStatus().big_rune[0].refresh_interval), ui->sp_big_buff_interval->value());

    // The defaults are written even while the group is locked.
    QVERIFY(!ui->btn_general_default->isEnabled());
    // The button is disabled, so click() would do nothing; the slot is called directly instead.
    window().on_btn_general_default_clicked();
    QCOMPARE(ui->airport_occupation_time->value(), 10);
    QCOMPARE(store().value(QStringLiteral("config/airport_occupation_time")).toInt(), 10);
    QCOMPARE(store().value(QStringLiteral("config/resource_value")).toInt(), 100);
    QCOMPARE(access.peripheralManager()->getConfig().resource_value, 100);
}

void TestWindowSettings::selfCheckPage()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    ui->selfcheck_change->click();
    QVERIFY(ui->selfcheck->isEnabled());
    ui->selfcheck->setChecked(true);
    ui->selfcheck_duration->setValue(30);
    // One item on and one off, so that a save writing the same value for each item would fail.
    ui->selfcheck_blood->setChecked(true);
    ui->selfcheck_rfid->setChecked(false);
    ui->selfcheck_save->click();
    QVERIFY(!ui->selfcheck->isEnabled());
    QCOMPARE(access.selfCheckDuration(), 30u);
    QCOMPARE(store().value(QStringLiteral("extra/selfcheck/blood")).toBool(), true);
    QCOMPARE(store().value(QStringLiteral("extra/selfcheck/rfid")).toBool(), false);
    QCOMPARE(store().value(QStringLiteral("extra/selfcheck/need_selfcheck_duration")).toInt(), 30);
    // Loads the page again from the store, which shows that the save and the load use the same
    // keys.
    access.loadSelfCheckConfig();
    QVERIFY(ui->selfcheck_blood->isChecked());
    QVERIFY(!ui->selfcheck_rfid->isChecked());

    // Unchecked: no self-check phase, whatever the spin box shows.
    ui->selfcheck->setChecked(false);
    ui->selfcheck_save->click();
    // The spin box still holds 30, but with the check switched off the phase lasts 0 seconds.
    QCOMPARE(access.selfCheckDuration(), 0u);
    QCOMPARE(store().value(QStringLiteral("extra/selfcheck/need_selfcheck")).toBool(), false);

    // Restores the values listed in defaultModelKeys(), stores them and brings the phase back at
    // 15 seconds. rfid, switched off above, is on again.
    ui->selfcheck_default->click();
    QVERIFY(ui->selfcheck->isChecked());
    QCOMPARE(ui->selfcheck_duration->value(), 15);
    QVERIFY(!ui->selfcheck_robot_type->isChecked());
    QVERIFY(ui->selfcheck_rfid->isChecked());
    QCOMPARE(access.selfCheckDuration(), 15u);
    QCOMPARE(store().value(QStringLiteral("extra/selfcheck/rfid")).toBool(), true);
}

void TestWindowSettings::passwordFromTheKeyring()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    // A keyring of this test's own replaces the one the factory supplied, so its content and its
    // list of stored passwords start out known.
    auto ring = std::make_shared<FakeKeyring>();
    ring->kept = QStringLiteral("kept-pw");
    access.setPasswordStore(ring);
    access.loadAccountPassword();
    // The load only sends the request; the field is filled when the event loop delivers the
    // answer, which the next check waits for.
    QVERIFY(ui->lineEdit_pwd->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_pwd->text(), QStringLiteral("kept-pw"), 5000);
    QCOMPARE(ui->lineEdit_pwd->echoMode(), QLineEdit::Password);
    QVERIFY(!store().contains(QStringLiteral("account/Password")));
    // The password must not reach the log either, which is plain text like the settings file.
    QVERIFY(!windowtest::readLog(root.filePath(QStringLiteral("app"))).contains(QLatin1String("kept-pw")));
}

void TestWindowSettings::passwordLeftInTheSettingsFileMovesToTheKeyring()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    auto ring = std::make_shared<FakeKeyring>();
    access.setPasswordStore(ring);
    writeStore({{"account/Password", QStringLiteral("b2rbMWMiH9NtoL==")}}); // "old-secret"
    access.loadAccountPassword();
    // No waiting is needed: a password found in the settings file is shown during the call itself,
    // without asking the keyring first.
    QCOMPARE(ui->lineEdit_pwd->text(), QStringLiteral("old-secret"));
    QCOMPARE(ring->stored, QStringList{QStringLiteral("old-secret")});
    QVERIFY(!store().contains(QStringLiteral("account/Password")));
    // Reads the raw bytes of the file, since a key hidden from QSettings could still be on disk.
    // The search text leaves out the padding at the end, so it matches however the equals signs
    // are written.
    QFile conf(store().fileName());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(!conf.readAll().contains("b2xkLXNlY3JldA"));
    // Read once: the next load takes it from the keyring.
    ui->lineEdit_pwd->clear();
    access.loadAccountPassword();
    QTRY_COMPARE_WITH_TIMEOUT(ui->lineEdit_pwd->text(), QStringLiteral("old-secret"), 5000);
    // Still one entry: a password that came from the keyring is not handed back to it.
    QCOMPARE(ring->stored.size(), 1);
}

void TestWindowSettings::passwordWithoutKeyring()
{
    SkirmixServerTestAccess access(window());
    auto *ui = access.ui();
    auto ring = std::make_shared<FakeKeyring>();
    // The fake notes the password in stored but does not keep it, and later loads are answered
    // with an empty string.
    ring->available = false;
    access.setPasswordStore(ring);
    writeStore({{"account/Password", QStringLiteral("plain-old")}});
    access.loadAccountPassword();
    // Usable in this run, kept nowhere for the next.
    QCOMPARE(ui->lineEdit_pwd->text(), QStringLiteral("plain-old"));
    // The entry is removed although the keyring could not take the password over. An unreachable
    // keyring is no reason to leave the password in the file.
    QVERIFY(!store().contains(QStringLiteral("account/Password")));
    QVERIFY(ring->kept.isEmpty());
    ui->lineEdit_pwd->clear();
    access.loadAccountPassword();
    // The keyring answers from the event loop in turn: a load behind the
    // window's is answered after it.
    bool probed = false;
    // Goes straight to the keyring, past the window. Without this second load the test could not
    // tell whether the window had been answered, because an empty field looks the same before and
    // after an empty answer.
    ring->loadPassword([&](const QString &) { probed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(probed, 5000);
    QVERIFY(ui->lineEdit_pwd->text().isEmpty());
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
