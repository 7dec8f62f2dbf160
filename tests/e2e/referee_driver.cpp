// The referee of the end-to-end match: the server program itself, started as
// SkirmixServer is (its links on the ports the test gives it, with loopback
// addresses for the robots and the field devices), with a script that plays
// the referee's part through the window's own widgets and slots once the
// window is shown:
//   1. on the settings pages chooses the win condition "all robots of a team
//      killed" alone, without bases, and opens the red big rune three seconds
//      into the fight; types the web account (the saved division logs in by
//      itself);
//   2. waits for the login, for the scheduled game, for both robots, the
//      field devices and the blue team's client;
//   3. starts the match and waits for the fight;
//   4. waits until the red robot has activated the big rune and the blue
//      robot has been hit, then shuts the blue robot down from its panel;
//   5. waits until the match is judged (red wins: all opponents killed),
//      confirmed and committed.
// Each step is bounded; every step reached and every fault shows on standard
// output as a line starting with "referee:". A fault ends the program with
// status 1; otherwise it runs on until SIGTERM or SIGINT, so the reports can
// reach the web peers.
#include "ServerMain.h"

#include "Overrides.h"
#include "SkirmixServerForm.h"
#include "SkirmixServerTestAccess.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kStepBoundMs = 30000;
constexpr int kPollMs = 50;

void say(const QString &text)
{
    std::printf("referee: %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Ends the program with status 1 (queued: the event loop may not run yet).
void fail(const QString &what)
{
    say(QStringLiteral("FAILED: ") + what);
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

// A list of steps run one after the other: each waits (polling) until its
// condition holds, then acts. A step that waits longer than its bound fails
// the whole run.
class RefereeScript : public QObject {
public:
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
        // What the condition still lacks, said when the step fails (optional).
        std::function<QString()> lacking = {};
    };

    RefereeScript(QObject *parent, std::vector<Step> steps)
        : QObject(parent), steps(std::move(steps))
    {
        connect(&poll, &QTimer::timeout, this, &RefereeScript::check);
        poll.start(kPollMs);
        waited.start();
    }

private:
    void check()
    {
        while (current < steps.size()) {
            Step &step = steps[current];
            if (!step.ready()) {
                if (waited.elapsed() > kStepBoundMs) {
                    poll.stop();
                    fail(QStringLiteral("%1 not reached within %2 s%3")
                             .arg(step.name)
                             .arg(kStepBoundMs / 1000)
                             .arg(step.lacking ? QStringLiteral(" (lacking: %1)").arg(step.lacking()) : QString()));
                }
                return;
            }
            say(step.name);
            if (step.act)
                step.act();
            ++current;
            waited.restart();
        }
        poll.stop();
    }

    std::vector<Step> steps;
    size_t current = 0;
    QTimer poll;
    QElapsedTimer waited;
};

void play(SkirmixServer &window)
{
    auto access = std::make_shared<SkirmixServerTestAccess>(window);
    Ui::SkirmixServerClass *ui = access->ui();

    // The default game model the window applied at its start judges by time
    // and bases; this match is decided by a kill.
    ui->change_win_condition->click();
    if (ui->base_check->isChecked())
        ui->base_check->click();
    for (int row = 0; row < ui->win_conditon->rowCount(); ++row) {
        const bool allKilled = ui->win_conditon->item(row, 1)->text().toInt() == WIN_CONDITION_ALL_KILLED;
        ui->win_conditon->item(row, 0)->setCheckState(allKilled ? Qt::Checked : Qt::Unchecked);
    }
    ui->save_win_condition->click();
    if (access->winConditionEnabled() != std::array<uint8_t, 5>{{0, 1, 0, 0, 0}} || access->needBase() != 0) {
        fail(QStringLiteral("the win condition could not be set"));
        return;
    }
    ui->change_bigbuff->click();
    ui->bigbuff1_starttime->setValue(3);
    ui->save_bigbuff->click();
    say(QStringLiteral("win condition: all robots of a team killed, no bases; red big rune after 3 s"));
    ui->lineEdit_user->setText(QStringLiteral("referee"));
    ui->lineEdit_pwd->setText(QStringLiteral("e2e password"));

    const auto robotHp = [access](int slot) { return int(access->gameStatus().robots[slot].hp); };
    const auto state = [access] { return int(access->gameStatus().game_state); };
    const QString appDir = skirmixAppDir();

    std::vector<RefereeScript::Step> steps;
    steps.push_back({QStringLiteral("logged in"),
                     [ui] { return ui->label_login_result->text() == QLatin1String("Login Success"); }, {}});
    steps.push_back({QStringLiteral("scheduled game shown"),
                     [ui] { return ui->label_round->text() == QLatin1String("2") &&
                                   ui->label_r_name->text() == QLatin1String("Red Fox"); },
                     {}});
    // What keeps the match from starting; empty once everyone is there. A
    // robot that still reports command 0 has not taken the synchronisation
    // yet and would drop the Start's reset.
    const auto notOnline = [access, robotHp] {
        PeripheralManager *devices = access->peripheralManager();
        QStringList lacking;
        for (int slot : {0, 5}) {
            if (robotHp(slot) != 1500)
                lacking << QStringLiteral("slot %1 HP %2").arg(slot).arg(robotHp(slot));
            if (access->commandAcknowledged(slot) == 0)
                lacking << QStringLiteral("slot %1 not synchronised (%2 s without a report)")
                               .arg(slot)
                               .arg(access->robotOfflineSeconds()[size_t(slot)]);
        }
        for (auto [key, name] : {std::pair<int, const char *>{PERI_KEY_RUNE_RED, "red rune"},
                                 {PERI_KEY_AIRPORT_RED, "red airport"},
                                 {PERI_KEY_CENTRAL, "central controller"}})
            if (!devices->isOnline(key))
                lacking << QStringLiteral("%1 offline").arg(QLatin1String(name));
        if (!access->panels()[5]->online)
            lacking << QStringLiteral("blue client offline");
        return lacking.join(QStringLiteral(", "));
    };
    steps.push_back({QStringLiteral("robots, field devices and the blue client are online"),
                     [notOnline] { return notOnline().isEmpty(); }, [ui] { ui->BTN_START->click(); }, notOnline});
    steps.push_back({QStringLiteral("fighting"), [state] { return state() == GAME_STATE_FIGHTING; }, {}});
    steps.push_back({QStringLiteral("red big rune active and the blue robot hit"),
                     [access, robotHp] {
                         return runeStatusOf(access->peripheralStatus().big_rune[0].status_owner) ==
                                    RUNE_STATUS_ACTIVE &&
                                robotHp(5) == 1200;
                     },
                     [access] { access->panels()[5]->shutdownButton->click(); },
                     [access, robotHp, state] {
                         return QStringLiteral("state %1, red rune 0x%2, slot 5 HP %3")
                             .arg(state())
                             .arg(access->peripheralStatus().big_rune[0].status_owner, 2, 16, QLatin1Char('0'))
                             .arg(robotHp(5));
                     }});
    steps.push_back({QStringLiteral("match confirmed"), [state] { return state() == GAME_STATE_CONFIRMED; },
                     [access, ui] {
                         const game_status_t &s = access->gameStatus();
                         if (s.result != ((WINNER_RED << 4) | WIN_REASON_ALL_KILLED) || s.winner_team_id != 31 ||
                             ui->label_score->text() != QLatin1String("1:0"))
                             fail(QStringLiteral("result 0x%1, winner team %2, score %3")
                                      .arg(s.result, 2, 16, QLatin1Char('0'))
                                      .arg(s.winner_team_id)
                                      .arg(ui->label_score->text()));
                         else
                             say(QStringLiteral("red wins, all opponents killed"));
                     }});
    steps.push_back({QStringLiteral("match committed"),
                     [appDir] { return windowtest::readLog(appDir).contains(QLatin1String("[S] - Committed success!")); },
                     {}});
    new RefereeScript(&window, std::move(steps));
}

} // namespace

int main(int argc, char *argv[])
{
    return runSkirmixServer(argc, argv, play);
}
