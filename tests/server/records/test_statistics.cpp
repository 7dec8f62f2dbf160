// The end-of-match statistics: unit slots and counters, the team and player
// records and their wire layout, mileage from reported positions, and the
// game-end fold over scripted matches, with its rows.
#include "EndStatistics.h"
#include "GameDataStatistics.h"
#include "GameStatus.h"
#include "MileageManager.h"
#include "RecordsTestSupport.h"
#include "RobotStatistics.h"
#include "sqlWorker.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace recordstest;

namespace {

// Takes plain ints so that test tables can hold the values, then narrows them to the one-byte
// fields. Values from 0 to 255 survive, so 0x80 for a base and 0xFF for an unknown identity arrive
// unchanged.
robot_property_t unit(int type, int id)
{
    robot_property_t r;
    r.robot_type = static_cast<uint8_t>(type);
    r.robot_id = static_cast<uint8_t>(id);
    return r;
}

gps_data_t at(float x, float y)
{
    gps_data_t g;
    g.x = x;
    g.y = y;
    return g;
}

// Field-by-field text of a team record, so a mismatch shows where it lies.
QString describe(const team_data_t &t)
{
    // QString::arg replaces the lowest-numbered marker still left, so the chained calls must stay
    // in the order of the marker numbers. A new field needs both a marker and an arg call at the
    // matching place.
    QString s = QStringLiteral("remain_hp=%1 kill_num=%2 add_bullets=%3 shoot_num=%4 hit_rate=%5 "
                               "make_attack_harm=%6 foul_num=%7 pillar=%8 airport=%9 mainbuff=%10 "
                               "recover_hp=%11 first_landed='%12' hit_target=%13 attack_harm=%14 extra_airport=%15")
                    .arg(t.remain_hp)
                    .arg(t.kill_num)
                    .arg(t.add_bullets)
                    .arg(t.shoot_num)
                    .arg(double(t.hit_rate))
                    .arg(t.make_attack_harm)
                    .arg(t.foul_num)
                    .arg(t.pillar_achieved)
                    .arg(t.airport_achieved)
                    .arg(t.mainbuff_achieved)
                    .arg(t.recover_hp)
                    .arg(t.firstLandedText())
                    .arg(t.hit_target_num)
                    .arg(double(t.attack_harm))
                    .arg(t.extra_airport_achieved);
    for (int i = 0; i < team_data_t::PLAYER_COUNT; ++i) {
        // The block is copied out of the packed team record first, so the formatting below reads
        // an ordinary local object.
        const player_data_t p = t.player_data[i];
        s += QStringLiteral("\n  player %1: type=%2 id=%3 hp=%4 normal=%5 golf=%6 mileage=%7 max=%8 recover=%9 "
                            "freeze=%10 island=%11 pillar=%12 healing=%13")
                 .arg(i)
                 .arg(p.robot_type)
                 .arg(p.robot_id)
                 .arg(p.remain_hp)
                 .arg(p.shoot_num_nomal)
                 .arg(p.shoot_num_golf)
                 .arg(double(p.mileage))
                 .arg(double(p.max_speed))
                 .arg(p.recover_hp)
                 .arg(p.freeze_num)
                 .arg(p.ascend_island_num)
                 .arg(p.pillar_achieved)
                 .arg(p.healing_total);
    }
    return s;
}

// Builds an expected player block with identity and HP set. The other fields keep the defaults of
// player_data_t, so a scenario names just the counters it expects to differ from them.
player_data_t player(int type, int id, int hp)
{
    player_data_t p;
    p.robot_type = static_cast<uint8_t>(type);
    p.robot_id = static_cast<uint8_t>(id);
    p.remain_hp = static_cast<uint16_t>(hp);
    return p;
}

// One match as the main window would run it, without the window.
struct Match {
    RobotStatistics robots[STATISTICS_SLOTS];
    MileageManager mileage;
    GameDataStatistics teams;
    EndOfMatchFacts facts;

    Match()
    {
        // Until a unit reports, its HP is 0xFFFF and its state is 3. The fold must not add such an
        // HP to a side's total: a scenario where one red robot reports 700 HP expects a remain_hp
        // of exactly 700.
        for (int i = 0; i < 10; ++i)
            facts.robot_hp[i] = 0xFFFF;
        facts.red_base_hp = 0xFFFF;
        facts.blue_base_hp = 0xFFFF;
        // State 3 marks a unit as absent for the whole array, the two base entries at 10 and 11
        // included. The fold needs it to tell a unit that was destroyed from one that never took
        // part, since both can show 0 HP.
        for (uint8_t &s : facts.robot_state)
            s = 3;
        // Base kills are judged by default. Scenarios that leave out a base and do not mean to
        // test this switch it off before end().
        facts.base_check = true;
    }

    // Gives 0 to 9 for robots, 10 and 11 for the bases and 255 for an identity without a slot. The
    // helpers below use the result as an array index unchecked, so they must be given identities
    // that have a slot.
    static int slotOf(int type, int id) { return statisticsSlot(uint8_t(type), uint8_t(id)); }

    // A status report: identity, position and, for the end, HP and state.
    void report(int type, int id, int hp, float x = 0.0f, float y = 0.0f)
    {
        const int slot = slotOf(type, id);
        robots[slot].setRobot(unit(type, id));
        mileage.setPosition(unit(type, id), at(x, y));
        // robot_hp has ten entries, for the robots; the base HPs live in two fields of their own.
        // Slots 10 and 11 must therefore take the other branch, while robot_state covers all
        // twelve slots.
        if (slot < 10) {
            facts.robot_hp[slot] = uint16_t(hp);
            // A robot reported with 0 HP gets state 2, which the fold counts as a kill for the
            // other side; with HP left it gets state 1.
            facts.robot_state[slot] = hp == 0 ? 2 : 1;
        } else {
            (slot == 10 ? facts.red_base_hp : facts.blue_base_hp) = uint16_t(hp);
            // A base keeps state 1 even at 0 HP. Its destruction is judged from the HP together
            // with base_check, as the scenario with the destroyed red base shows.
            facts.robot_state[slot] = 1;
        }
    }
    // Adds the shots one at a time because the counters offer single increments. Normal and golf
    // shots are kept apart, since the hit rate treats them differently when the shooter is a base.
    void shots(int type, int id, int normal, int golf)
    {
        RobotStatistics &r = robots[slotOf(type, id)];
        for (int i = 0; i < normal; ++i)
            r.addShootNumNomal();
        for (int i = 0; i < golf; ++i)
            r.addShootNumGolf();
    }
    // Feeds one HP change to the unit whose HP changed, not to the one that caused it. Damage to a
    // blue robot is recorded on that robot, and the fold credits it to red as hits and harm.
    void hp(int type, int id, int reason, int event, int value)
    {
        robots[slotOf(type, id)].countHpChange(uint8_t(reason), uint8_t(event), uint16_t(value));
    }
    void end() { foldEndStatistics(robots, mileage, teams, facts); }
};

// One scripted match with its expected outcome. The play function must finish with end(), because
// fold() reads the team records straight after it. The expect function receives two default
// records and sets the fields that differ, so a field it leaves out is still checked, against its
// default.
struct Scenario {
    const char *name;
    std::function<void(Match &)> play;
    std::function<void(team_data_t &red, team_data_t &blue)> expect;
};

void setText(team_data_t &t, const char *text)
{
    // The buffer starts zeroed and qstrncpy always leaves a terminating NUL, so at most 19
    // characters are kept and no stray bytes follow a short text. The finished field is then
    // copied whole into the packed record.
    char field[team_data_t::FIRST_LANDED_SIZE] = {};
    qstrncpy(field, text, sizeof field);
    std::memcpy(t.first_landed, field, sizeof field);
}

const QVector<Scenario> &scenarios()
{
    // Built once on first use and shared by fold_data(), fold() and endOfMatchRows(). The last of
    // these picks entry 0 by position and expects its exact rows, so new scenarios belong after
    // it.
    static const QVector<Scenario> list = {
        {"kills, hit rate and attack harm",
         [](Match &m) {
             m.report(1, 1, 1500);
             m.report(2, 2, 4000);
             // HP 0 makes report() set state 2 for this robot, which gives red its single kill.
             m.report(1, 6, 0);    // killed
             m.report(2, 7, 1400);
             m.report(0x80, 1, 10000);
             m.report(0x80, 2, 8000);
             m.facts.robot_hp[7] = 0; // blue robot 8 absent with 0 HP: no kill
             // Slot 7 has the same 0 HP as the killed robot but stays in state 3. Were the fold to
             // look at HP alone, red would get two kills instead of one.
             m.facts.robot_state[7] = 3;
             m.shots(1, 1, 6, 0);
             m.shots(2, 2, 0, 1);
             // Two hits here and the freezing hit below make three hits of 50, all taken by blue.
             // Red is therefore credited with 3 hits and 150 harm.
             m.hp(1, 6, 0, 0, 50);
             m.hp(1, 6, 0, 1, 50);
             m.hp(2, 7, 0, 4, 50); // a freezing hit on blue's robot 2
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             // 1500 + 4000 from the two robots and 10000 from the base; the 0xFFFF of the silent
             // red robots is left out.
             red.remain_hp = 15500;
             red.kill_num = 1;
             red.hit_rate = 42; // 3 hits * 100 / 7 shots, truncated
             red.make_attack_harm = 150;
             red.player_data[0] = player(1, 1, 1500);
             red.player_data[0].shoot_num_nomal = 6;
             red.player_data[1] = player(2, 2, 4000);
             red.player_data[1].shoot_num_golf = 1;
             red.player_data[5] = player(0x80, 1, 10000);
             blue.remain_hp = 9400;
             // The share, in percent, of the harm blue took that came from freezing hits: 50 of
             // 150, about 33.3. It is stored in the record of the side that was hit, and is
             // computed in double and narrowed once so that the exact comparison holds.
             blue.attack_harm = float(50 * 100.0 / 150);
             blue.player_data[0] = player(1, 6, 0);
             blue.player_data[1] = player(2, 7, 1400);
             blue.player_data[1].freeze_num = 1;
             blue.player_data[5] = player(0x80, 2, 8000);
         }},
        {"a base's normal shots count for the hit rate, its golf shots do not",
         [](Match &m) {
             m.report(1, 1, 100);
             m.report(0x80, 1, 1000);
             m.report(1, 6, 500);
             m.shots(1, 1, 2, 0);
             // One normal and five golf shots from the base. If the golf shots counted, the
             // divisor would be 8 and the rate 37 instead of 100. A robot's golf shots do count,
             // as the 7 shots of the previous scenario show.
             m.shots(0x80, 1, 1, 5);
             m.hp(1, 6, 0, 0, 10);
             m.hp(1, 6, 0, 1, 10);
             m.hp(1, 6, 0, 2, 10);
             // The blue base never reports in this match, so base kills are switched off and the
             // kill count stays 0.
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.remain_hp = 1100;
             red.hit_rate = 100; // 3 hits * 100 / (2 robot shots + 1 normal base shot)
             red.make_attack_harm = 30;
             red.player_data[0] = player(1, 1, 100);
             red.player_data[0].shoot_num_nomal = 2;
             red.player_data[5] = player(0x80, 1, 1000);
             red.player_data[5].shoot_num_nomal = 1;
             red.player_data[5].shoot_num_golf = 5;
             blue.remain_hp = 500;
             blue.player_data[0] = player(1, 6, 500);
         }},
        {"healing of the side and its engineer",
         [](Match &m) {
             m.report(1, 1, 1000);
             m.report(2, 2, 1000);
             m.report(3, 3, 1000);
             m.report(1, 4, 1000);
             m.report(0x80, 1, 5000);
             // Reason 8 is an area heal. It raises the healed robot's own recover_hp, and the fold
             // also adds it to healing_total of robot 3 on the same side.
             m.hp(1, 1, 8, 0, 100);   // area heals of the mates count for robot 3
             m.hp(2, 2, 8, 0, 50);
             m.hp(3, 3, 8, 0, 20);    // its own do not
             m.hp(1, 4, 10, 0, 30);   // airport
             m.hp(1, 1, 11, 0, 10);   // recover
             m.hp(0x80, 1, 14, 0, 40); // pillar recover on the base
             m.hp(1, 1, 12, 0, 999);  // server reset: not a heal
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.remain_hp = 9000;
             // All heals of the side: 100 + 50 + 20 area, 30 airport, 10 recover and 40 pillar.
             // The 999 of reason 12 is in neither this sum nor the total of robot 1.
             red.recover_hp = 250;
             red.player_data[0] = player(1, 1, 1000);
             red.player_data[0].recover_hp = 110;
             red.player_data[1] = player(2, 2, 1000);
             red.player_data[1].recover_hp = 50;
             red.player_data[2] = player(3, 3, 1000);
             red.player_data[2].recover_hp = 20;
             // 100 from robot 1 and 50 from robot 2. The engineer's own 20 appears in its
             // recover_hp but not here; counting it would give 170.
             red.player_data[2].healing_total = 150;
             red.player_data[3] = player(1, 4, 1000);
             red.player_data[3].recover_hp = 30;
             red.player_data[5] = player(0x80, 1, 5000);
             red.player_data[5].recover_hp = 40;
             Q_UNUSED(blue)
         }},
        {"first landing and island count",
         [](Match &m) {
             m.report(2, 2, 100);
             m.report(3, 8, 100);
             m.report(2, 7, 100);
             // Slots 1 and 6 are the second robot of red and of blue, and the team records take
             // their landing text from these. Slot 7 holds an earlier time, 0:10, so a fold that
             // chose the earliest landing of a side would fail here.
             m.robots[1].setFirstLanded(QStringLiteral("1:05"));
             m.robots[1].addAscendIslandNum();
             m.robots[6].setFirstLanded(QStringLiteral("0:59 and a text far too long"));
             m.robots[7].setFirstLanded(QStringLiteral("0:10")); // blue engineer: not the team's landing
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.remain_hp = 100;
             setText(red, "1:05");
             red.player_data[1] = player(2, 2, 100);
             red.player_data[1].ascend_island_num = 1;
             blue.remain_hp = 200;
             setText(blue, "0:59 and a text far"); // 19 bytes and the NUL
             blue.player_data[1] = player(2, 7, 100);
             blue.player_data[2] = player(3, 8, 100);
         }},
        {"an absent unit leaves red robot 1 alone",
         [](Match &m) {
             // A RobotStatistics that never reported has type 0 and id 1, and that id maps to slot
             // 0. If the fold did not skip such units, the eleven silent ones would overwrite this
             // robot's block with empty counters.
             m.report(1, 1, 700);
             m.shots(1, 1, 3, 2);
             m.hp(1, 1, 11, 0, 25);
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &) {
             red.remain_hp = 700;
             red.recover_hp = 25;
             red.player_data[0] = player(1, 1, 700);
             red.player_data[0].shoot_num_nomal = 3;
             red.player_data[0].shoot_num_golf = 2;
             red.player_data[0].recover_hp = 25;
         }},
        {"a match without bases counts no base kill",
         [](Match &m) {
             m.report(1, 1, 0);
             m.report(1, 6, 0);
             // Both bases still hold their starting HP of 0xFFFF. With base_check off this adds
             // nothing, so each side has one kill, for the other side's robot.
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.kill_num = 1;
             red.player_data[0] = player(1, 1, 0);
             blue.kill_num = 1;
             blue.player_data[0] = player(1, 6, 0);
         }},
        {"with bases an offline base counts as destroyed",
         [](Match &m) {
             m.report(1, 1, 500);
             m.report(0x80, 1, 0);   // red base destroyed
             m.report(0x80, 2, 3000);
             // Set after report(), which would otherwise put 3000 back. The base did report, so
             // its state is 1, and the fold treats 0xFFFF as a loss.
             m.facts.blue_base_hp = 0xFFFF; // the blue base went offline
             m.facts.base_check = true;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.remain_hp = 500;
             red.kill_num = 1;
             red.player_data[0] = player(1, 1, 500);
             red.player_data[5] = player(0x80, 1, 0);
             blue.kill_num = 1;
             // The lost base is stored with 0 HP, neither the 3000 it last reported nor 0xFFFF,
             // and blue's remain_hp stays 0 as well.
             blue.player_data[5] = player(0x80, 2, 0);
         }},
        {"a base that never took part in the fight is no kill",
         [](Match &m) {
             m.report(1, 1, 500);
             m.report(0x80, 1, 200);
             // the blue base never reported: absent, its HP cleared to 0
             m.facts.blue_base_hp = 0;
             // With the check on, the missing kill can come only from the base's state, which is
             // still 3.
             m.facts.base_check = true;
             m.end();
         },
         [](team_data_t &red, team_data_t &) {
             red.remain_hp = 700;
             red.player_data[0] = player(1, 1, 500);
             red.player_data[5] = player(0x80, 1, 200);
         }},
        {"mileage, largest step and side counters",
         [](Match &m) {
             // The first update() after a report merely sets the starting point. The later ones
             // add steps of 5, from (1,1) to (4,5), and of 1, to (4,6), which gives a mileage of 6
             // and a largest step of 5.
             m.report(1, 1, 300, 1.0f, 1.0f);
             m.mileage.update();
             m.report(1, 1, 300, 4.0f, 5.0f);
             m.mileage.update();
             m.report(1, 1, 300, 4.0f, 6.0f);
             m.mileage.update();
             m.teams.addFoulNum(2);
             m.teams.addFoulNum(2);
             m.teams.addPillarAchieved(1);
             m.report(3, 3, 300);
             // The robot's pillar counter is separate from the team's. Red is expected to show 1
             // in each, so the fold must not add the robot's count to the team's.
             m.robots[2].addPillarAchieved();
             m.teams.addAirportAchieved(2);
             m.teams.addMainbuffAchieved(1);
             m.facts.added_bullets[0] = 300;
             m.facts.added_bullets[1] = 150;
             m.facts.base_check = false;
             m.end();
         },
         [](team_data_t &red, team_data_t &blue) {
             red.remain_hp = 600;
             red.add_bullets = 300;
             red.pillar_achieved = 1;
             red.mainbuff_achieved = 1;
             red.player_data[0] = player(1, 1, 300);
             red.player_data[0].mileage = 6.0f;
             red.player_data[0].max_speed = 5.0f;
             red.player_data[2] = player(3, 3, 300);
             red.player_data[2].pillar_achieved = 1;
             blue.add_bullets = 150;
             blue.foul_num = 2;
             blue.airport_achieved = 1;
             // Nothing in the script sets this field: the fold copies the side's airport count
             // into it.
             blue.extra_airport_achieved = 1;
         }},
    };
    return list;
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void unitSlots_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("team");
        QTest::newRow("red infantry 1") << 1 << 1 << 0 << 1;
        QTest::newRow("red 5") << 2 << 5 << 4 << 1;
        QTest::newRow("blue 6") << 3 << 6 << 5 << 2;
        QTest::newRow("blue 10") << 1 << 10 << 9 << 2;
        // Type 0x80 means a base, and its id is then the side: 1 gives slot 10 and 2 gives slot
        // 11. For other types the slot is the id less one, with ids 6 to 10 on blue.
        QTest::newRow("red base") << 0x80 << 1 << 10 << 1;
        QTest::newRow("blue base") << 0x80 << 2 << 11 << 2;
        QTest::newRow("base 3") << 0x80 << 3 << 255 << 0;
        QTest::newRow("id 0") << 1 << 0 << 255 << 0;
        QTest::newRow("id 11") << 1 << 11 << 255 << 0;
        QTest::newRow("all") << 0xFF << 0xFF << 255 << 0;
        // The type is not checked here, so the identity of a unit that never reported still
        // resolves to slot 0 of red. Code that walks the slots has to test for type 0 itself.
        QTest::newRow("never reported") << 0 << 1 << 0 << 1;
    }
    void unitSlots()
    {
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(int, slot);
        QFETCH(int, team);
        QCOMPARE(int(statisticsSlot(uint8_t(type), uint8_t(id))), slot);
        QCOMPARE(statisticsTeam(uint8_t(type), uint8_t(id)), team);
        // The object must derive the same slot and side from its stored identity as the free
        // functions do from their arguments.
        RobotStatistics r;
        r.setRobot(unit(type, id));
        QCOMPARE(int(r.tableIndex()), slot);
        QCOMPARE(r.team(), team);
    }

    void resetAndCopy()
    {
        RobotStatistics r;
        QCOMPARE(int(r.robot_type), 0);
        QCOMPARE(int(r.robot_id), 1);
        r.setRobot(unit(2, 7));
        r.setRemainHp(123);
        r.addShootNumNomal();
        r.addShootNumGolf();
        r.setMileage(1.5f);
        r.setMaxSpeed(0.5f);
        r.countHpChange(0, 4, 40);
        r.countHpChange(8, 0, 20);
        r.addAscendIslandNum();
        r.setFirstLanded(QStringLiteral("2:00"));
        r.addPillarAchieved();
        r.addHealingTotal(9);

        QObject parent;
        // A copy carries the counters but not the place in the QObject tree, so it must come out
        // without a parent.
        r.setParent(&parent);
        const RobotStatistics copy(r);
        QVERIFY(copy.parent() == nullptr);
        const player_data_t a = playerDataOf(r);
        const player_data_t b = playerDataOf(copy);
        QVERIFY(a == b);
        QCOMPARE(copy.firstLanded(), QStringLiteral("2:00"));
        // These counters are compared one by one because the player block does not carry them, so
        // the equality check above cannot cover them.
        QCOMPARE(copy.freezeHp(), uint16_t(40));
        QCOMPARE(copy.areaHealHp(), uint16_t(20));
        QCOMPARE(copy.damage_num, uint16_t(1));
        QCOMPARE(copy.damage_hp, uint16_t(40));
        // Locals are destroyed in reverse order, so parent goes before r. A QObject deletes its
        // children, and r is on the stack, so it must be detached first.
        r.setParent(nullptr);

        r.reset();
        // A reset object must equal a fresh one, including the starting id of 1 rather than 0.
        QVERIFY(playerDataOf(r) == playerDataOf(RobotStatistics()));
        QCOMPARE(int(r.robot_id), 1);
        QVERIFY(r.firstLanded().isEmpty());
        QCOMPARE(r.freezeHp(), uint16_t(0));
        QCOMPARE(r.damage_num, uint16_t(0));
    }

    // What an HP-change report counts, by reason and event id.
    void hpChangeCounting_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("event");
        QTest::addColumn<QVector<int>>("counters"); // damage_num damage_hp freeze_num freeze_hp recover area airport recoverHeal pillarHeal
        QTest::newRow("attacked") << 0 << 0 << QVector<int>{1, 50, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("attacked, event 4 freezes") << 0 << 4 << QVector<int>{1, 50, 1, 50, 0, 0, 0, 0, 0};
        QTest::newRow("attacked, event 5 freezes") << 0 << 5 << QVector<int>{1, 50, 1, 50, 0, 0, 0, 0, 0};
        QTest::newRow("attacked, event 6") << 0 << 6 << QVector<int>{1, 50, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("area heal") << 8 << 0 << QVector<int>{0, 0, 0, 0, 50, 50, 0, 0, 0};
        QTest::newRow("airport heal") << 10 << 0 << QVector<int>{0, 0, 0, 0, 50, 0, 50, 0, 0};
        QTest::newRow("recover") << 11 << 0 << QVector<int>{0, 0, 0, 0, 50, 0, 0, 50, 0};
        QTest::newRow("pillar recover") << 14 << 0 << QVector<int>{0, 0, 0, 0, 50, 0, 0, 0, 50};
        QTest::newRow("over speed") << 1 << 0 << QVector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("server reset") << 12 << 0 << QVector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    void hpChangeCounting()
    {
        QFETCH(int, reason);
        QFETCH(int, event);
        QFETCH(QVector<int>, counters);
        RobotStatistics r;
        // The value is 50 in each row, so a 50 in the table is an amount and a 1 is a count. A
        // freezing hit fills both the damage and the freeze pair, and a heal fills recover_hp plus
        // the one counter for its source.
        r.countHpChange(uint8_t(reason), uint8_t(event), 50);
        // The order must match the column comment in hpChangeCounting_data(), since the lists are
        // compared position by position.
        const QVector<int> got = {r.damage_num, r.damage_hp, r.freeze_num, r.freeze_hp, r.recover_hp,
                                  r.area_heal_hp, r.airport_heal_hp, r.recover_heal_hp, r.pillar_heal_hp};
        QCOMPARE(got, counters);
    }

    // Counters roll over instead of stopping at their maximum. One-byte counters return to 0 after
    // 256 steps, and two-byte sums work modulo 65536, so 65535 + 2 gives 1.
    void countersWrap()
    {
        RobotStatistics r;
        for (int i = 0; i < 256; ++i)
            r.addFreezeNum();
        QCOMPARE(int(r.freeze_num), 0);
        r.addRecoverHp(65535);
        r.addRecoverHp(2);
        QCOMPARE(int(r.recover_hp), 1);
        GameDataStatistics g;
        for (int i = 0; i < 257; ++i)
            g.addFoulNum(1);
        QCOMPARE(int(g.team(1).foul_num), 1);
    }

    void teamRecordOperations()
    {
        GameDataStatistics g;
        g.setRemainHp(1, 11);
        g.setKillNum(2, 3);
        g.setHitRate(1, 42);
        g.setAttackHarm(2, 12.5f);
        g.addAirportAchieved(2);
        g.addAirportAchieved(2);
        // The extra count is a field of its own and does not follow the airport count; the caller
        // copies it, as here with 2.
        g.setExtraAirportAchieved(2, g.airportAchieved(2));
        // Sides other than 1 and 2 change nothing.
        g.setRemainHp(0, 99);
        g.setRemainHp(3, 99);
        g.addFoulNum(0);
        // Fields of the packed records are copied out before comparing:
        // QCOMPARE takes references, and a reference to a packed field may
        // be misaligned.
        QCOMPARE(uint16_t(g.team(1).remain_hp), uint16_t(11));
        QCOMPARE(float(g.team(1).hit_rate), 42.0f);
        QCOMPARE(g.team(2).kill_num, uint8_t(3));
        QCOMPARE(float(g.team(2).attack_harm), 12.5f);
        QCOMPARE(g.team(2).extra_airport_achieved, uint8_t(2));
        // Asking for side 0 gives a default record, whatever was set on sides 1 and 2. The teams()
        // array counts from 0, so side 1 is its entry 0.
        QVERIFY(g.team(0) == team_data_t());
        QCOMPARE(uint16_t(g.teams()[0].remain_hp), uint16_t(11));
        g.clear();
        QVERIFY(g.team(1) == team_data_t());
        QVERIFY(g.team(2) == team_data_t());
    }

    void firstLandedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("short") << QStringLiteral("1:05") << QByteArray("1:05");
        QTest::newRow("19 bytes fit") << QStringLiteral("abcdefghijklmnopqrs") << QByteArray("abcdefghijklmnopqrs");
        // The field holds 20 bytes, and the last one is kept for the terminating NUL, so the 20th
        // letter is dropped.
        QTest::newRow("20 bytes are cut") << QStringLiteral("abcdefghijklmnopqrst") << QByteArray("abcdefghijklmnopqrs");
        QTest::newRow("empty") << QString() << QByteArray();
        // The degree sign takes one byte in Latin-1, 0xb0, but would take two in UTF-8, so this
        // row pins the encoding.
        QTest::newRow("Latin-1") << QStringLiteral("5\u00b0") << QByteArray("5\xb0");
    }
    void firstLandedText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        GameDataStatistics g;
        // Writes 24 characters first, filling the field. If the second call did not clear the
        // rest, the zero padding expected below would contain leftover x bytes.
        g.setFirstLanded(1, QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxx")); // earlier longer text is gone
        g.setFirstLanded(1, text);
        uint8_t bytes[team_data_t::WIRE_SIZE];
        g.team(1).toBytes(bytes);
        // The text starts at byte 19 of the wire form, after the eleven number fields:
        // 2+1+2+2+4+2+1+1+1+1+2 bytes.
        QByteArray field(reinterpret_cast<const char *>(bytes + 19), 20);
        QByteArray expected = stored;
        expected.append(QByteArray(20 - stored.size(), '\0'));
        QCOMPARE(field, expected);
    }

    // Where each unit's block goes; units without slot, side or report go nowhere.
    void playerPlacement_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("index");
        QTest::newRow("red 1") << 1 << 1 << 1 << 0;
        QTest::newRow("red 5") << 3 << 5 << 1 << 4;
        QTest::newRow("blue 6") << 1 << 6 << 2 << 0;
        QTest::newRow("blue 10") << 2 << 10 << 2 << 4;
        QTest::newRow("red base") << 0x80 << 1 << 1 << 5;
        QTest::newRow("blue base") << 0x80 << 2 << 2 << 5;
        // Side 0 and index -1 match no pass of the loops in playerPlacement(), so these rows
        // require all twelve blocks to stay at their defaults.
        QTest::newRow("never reported") << 0 << 1 << 0 << -1;
        QTest::newRow("base 3") << 0x80 << 3 << 0 << -1;
        QTest::newRow("id 0xFF") << 1 << 0xFF << 0 << -1;
    }
    void playerPlacement()
    {
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(int, side);
        QFETCH(int, index);
        GameDataStatistics g;
        RobotStatistics r;
        r.setRobot(unit(type, id));
        r.setRemainHp(777);
        r.addShootNumGolf();
        g.setPlayerData(r);
        // Checks the blocks of both sides, not just the target, so a unit written to the wrong
        // place or to two places is caught.
        for (int s = 1; s <= 2; ++s) {
            for (int i = 0; i < team_data_t::PLAYER_COUNT; ++i) {
                const player_data_t p = g.team(s).player_data[i];
                if (s == side && i == index) {
                    QCOMPARE(int(p.robot_type), type);
                    QCOMPARE(int(p.robot_id), id);
                    QCOMPARE(int(p.remain_hp), 777);
                    QCOMPARE(int(p.shoot_num_golf), 1);
                } else {
                    QVERIFY2(p == player_data_t(), qPrintable(QStringLiteral("side %1 index %2").arg(s).arg(i)));
                }
            }
        }
    }

    // The packed layout the statistics upload relies on.
    void wireLayout()
    {
        // Each byte of a multi-byte number differs, so swapped bytes or shifted fields show up.
        // Numbers go out low byte first: 0x0102 becomes 02 01.
        team_data_t t;
        t.remain_hp = 0x0102;
        t.kill_num = 3;
        t.add_bullets = 0x0405;
        t.shoot_num = 0x0607;
        t.hit_rate = 1.0f;
        t.make_attack_harm = 0x0809;
        t.foul_num = 10;
        t.pillar_achieved = 11;
        t.airport_achieved = 12;
        t.mainbuff_achieved = 13;
        t.recover_hp = 0x0E0F;
        setText(t, "AB");
        player_data_t p0 = player(1, 1, 0x1122);
        p0.mileage = 2.0f;
        p0.healing_total = 0x3344;
        t.player_data[0] = p0;
        t.player_data[5] = player(0x80, 2, 0x5566);
        t.hit_target_num = 14;
        t.attack_harm = -2.0f;
        t.extra_airport_achieved = 15;

        uint8_t b[team_data_t::WIRE_SIZE];
        t.toBytes(b);
        QCOMPARE(int(b[0]), 0x02);
        QCOMPARE(int(b[1]), 0x01);
        QCOMPARE(int(b[2]), 3);
        QCOMPARE(int(b[3]), 0x05);
        QCOMPARE(int(b[5]), 0x07);
        // 1.0f has the bit pattern 0x3F800000, sent low byte first. The length is given explicitly
        // because QByteArray would otherwise stop at the first zero byte.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(b + 7), 4), QByteArray("\x00\x00\x80\x3f", 4));
        QCOMPARE(int(b[11]), 0x09);
        QCOMPARE(int(b[13]), 10);
        QCOMPARE(int(b[16]), 13);
        QCOMPARE(int(b[17]), 0x0F);
        QCOMPARE(int(b[19]), 'A');
        QCOMPARE(int(b[21]), 0);
        // Player blocks start at 19 + 20 = 39 and take 23 bytes each, so block 5 starts at 39 +
        // 115 = 154 and the fields after the blocks resume at 39 + 138 = 177.
        QCOMPARE(int(b[39]), 1);                     // player 0 type
        QCOMPARE(int(b[41]), 0x22);                  // player 0 HP
        QCOMPARE(QByteArray(reinterpret_cast<char *>(b + 47), 4), QByteArray("\x00\x00\x00\x40", 4));
        QCOMPARE(int(b[39 + 21]), 0x44);             // player 0 healing_total
        QCOMPARE(int(b[39 + 5 * 23]), 0x80);         // player 5 type
        QCOMPARE(int(b[39 + 5 * 23 + 2]), 0x66);
        QCOMPARE(int(b[177]), 14);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(b + 178), 4), QByteArray("\x00\x00\x00\xc0", 4));
        // The last field sits at byte 182, so the record is 183 bytes long. Adding, widening or
        // moving a field changes these offsets for whoever reads the bytes.
        QCOMPARE(int(b[182]), 15);
        // The round trip also covers the fields whose bytes are not checked above.
        QVERIFY(team_data_t::fromBytes(b) == t);
    }

    // Distance from reported positions, one step per update().
    // Script: "p TYPE ID X Y" reports a position, "u" updates, "r" resets.
    void mileage_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("slot");
        QTest::addColumn<float>("mileage");
        QTest::addColumn<float>("maxSpeed");
        QTest::newRow("first position is not a step from the origin") << "p 1 1 3 4; u" << 0 << 0.0f << 0.0f;
        QTest::newRow("one 3-4-5 step") << "p 1 1 0 0; u; p 1 1 3 4; u" << 0 << 5.0f << 5.0f;
        QTest::newRow("largest of two steps")
            << "p 1 1 0 0; u; p 1 1 3 4; u; p 1 1 3 5; u" << 0 << 6.0f << 5.0f;
        QTest::newRow("standing still") << "p 1 7 2 2; u; u; u" << 6 << 0.0f << 0.0f;
        // The detour to (100,100) is overwritten before the next update(), so the step runs from
        // (0,0) to (0,1) and measures 1.
        QTest::newRow("reports between updates: only the last counts")
            << "p 1 2 0 0; u; p 1 2 100 100; p 1 2 0 1; u" << 1 << 1.0f << 1.0f;
        // The bad position neither adds a step nor replaces the last good one. The next step
        // therefore runs from (0,0) to (3,4) and measures 5.
        QTest::newRow("not-a-number position skipped")
            << "p 1 1 0 0; u; p 1 1 nan 1; u; p 1 1 3 4; u" << 0 << 5.0f << 5.0f;
        QTest::newRow("infinite position skipped")
            << "p 1 1 0 0; u; p 1 1 inf 0; u; p 1 1 0 2; u" << 0 << 2.0f << 2.0f;
        // The distance of 6e38 exceeds the largest float, about 3.4e38, so the step is dropped.
        // The new position is finite and still becomes the starting point, which makes the next
        // step 2.
        QTest::newRow("overflowing step between finite positions skipped")
            << "p 1 1 -3e38 0; u; p 1 1 3e38 0; u; p 1 1 3e38 2; u" << 0 << 2.0f << 2.0f;
        // The type is written in decimal, since toInt() reads base 10 by default and would not
        // accept 0x80.
        QTest::newRow("base slot") << "p 128 2 10 10; u; p 128 2 10 13; u" << 11 << 3.0f << 3.0f;
        QTest::newRow("identity without slot ignored") << "p 255 255 5 5; u; p 255 255 9 9; u" << 0 << 0.0f << 0.0f;
        // Without forgetting the last position, the first update after the reset would add a step
        // of 45, from (3,4) to (30,40).
        QTest::newRow("reset starts afresh")
            << "p 1 1 0 0; u; p 1 1 3 4; u; r; p 1 1 30 40; u; p 1 1 30 41; u" << 0 << 1.0f << 1.0f;
        QTest::newRow("a slot that never reports") << "p 1 1 0 0; u; p 1 1 3 4; u" << 3 << 0.0f << 0.0f;
    }
    void mileage()
    {
        QFETCH(QString, script);
        QFETCH(int, slot);
        QFETCH(float, mileage);
        QFETCH(float, maxSpeed);
        MileageManager m;
        for (const QString &step : script.split(QLatin1Char(';'))) {
            // Trimming removes the blank after each semicolon, which would otherwise make the
            // first word empty. Scripts must use single blanks, because split() keeps empty parts.
            // toFloat() accepts nan and inf, which the rows for bad positions depend on.
            const QStringList w = step.trimmed().split(QLatin1Char(' '));
            if (w.first() == QLatin1String("u"))
                m.update();
            else if (w.first() == QLatin1String("r"))
                m.reset();
            else
                m.setPosition(unit(w.at(1).toInt(), w.at(2).toInt()), at(w.at(3).toFloat(), w.at(4).toFloat()));
        }
        QCOMPARE(m.mileage(slot), mileage);
        QCOMPARE(m.maxSpeed(slot), maxSpeed);
        // Slots outside 0 to 11 must read as 0 rather than reach past the arrays.
        QCOMPARE(m.mileage(-1), 0.0f);
        QCOMPARE(m.maxSpeed(12), 0.0f);
    }

    // The game-end fold over scripted matches gives exactly these records.
    void fold_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < scenarios().size(); ++i)
            QTest::newRow(scenarios().at(i).name) << i;
    }
    void fold()
    {
        QFETCH(int, index);
        const Scenario &s = scenarios().at(index);
        Match m;
        s.play(m);
        team_data_t red;
        team_data_t blue;
        s.expect(red, blue);
        const team_data_t gotRed = m.teams.team(1);
        const team_data_t gotBlue = m.teams.team(2);
        // Both texts go into a single arg() call, so marker-like characters inside the first
        // description are not replaced by the second.
        QVERIFY2(gotRed == red, qPrintable(QStringLiteral("red got\n%1\nexpected\n%2").arg(describe(gotRed), describe(red))));
        QVERIFY2(gotBlue == blue,
                 qPrintable(QStringLiteral("blue got\n%1\nexpected\n%2").arg(describe(gotBlue), describe(blue))));
    }

    // The match reset clears the team records too: fouls of one match do not
    // carry into the next.
    void matchResetClearsEverything()
    {
        Match m;
        m.report(1, 1, 100, 0.0f, 0.0f);
        m.mileage.update();
        m.report(1, 1, 100, 3.0f, 4.0f);
        m.mileage.update();
        m.teams.addFoulNum(1);
        m.teams.addMainbuffAchieved(2);
        m.shots(1, 1, 5, 0);
        // Resets the robots, mileage and teams but is not given the facts. HP 100 and state 1 of
        // robot 1 therefore remain, and the fold below runs on them with a robot that has no
        // report.
        resetMatchStatistics(m.robots, m.mileage, m.teams);
        QVERIFY(m.teams.team(1) == team_data_t());
        QVERIFY(m.teams.team(2) == team_data_t());
        QCOMPARE(m.mileage.mileage(0), 0.0f);
        QCOMPARE(int(m.robots[0].robot_type), 0);
        QCOMPARE(int(m.robots[0].shoot_num_nomal), 0);

        // The fold after the reset counts nothing of the earlier match.
        m.end();
        QCOMPARE(int(m.teams.team(1).foul_num), 0);
        QCOMPARE(int(m.teams.team(2).mainbuff_achieved), 0);
        QCOMPARE(float(m.teams.team(1).hit_rate), 0.0f);
        // Robot 1 has type 0 again, so its block stays empty although the facts still hold its HP.
        QVERIFY(m.teams.team(1).player_data[0] == player_data_t());
    }

    void fromStatus()
    {
        game_status_t status;
        for (int i = 0; i < 10; ++i)
            status.robots[i].hp = uint16_t(100 * i);
        // The value 0xFFFF must pass through unchanged, since it is the fold that gives it a
        // meaning, not this conversion.
        status.red_base_hp = 0xFFFF;
        status.blue_base_hp = 42;
        uint8_t states[12];
        for (int i = 0; i < 12; ++i)
            states[i] = uint8_t(i % 4 + 1);
        const EndOfMatchFacts f = EndOfMatchFacts::fromStatus(status, states, 7, 8, false);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(int(f.robot_hp[i]), 100 * i);
        QCOMPARE(int(f.red_base_hp), 0xFFFF);
        QCOMPARE(int(f.blue_base_hp), 42);
        QCOMPARE(int(f.robot_state[11]), 4);
        QCOMPARE(int(f.added_bullets[0]), 7);
        QCOMPARE(int(f.added_bullets[1]), 8);
        QVERIFY(!f.base_check);
    }

    // The rows of the game end: one per unit that reported, in slot order,
    // then the red and blue team rows.
    void endOfMatchRows()
    {
        WorkingDir wd;
        OutputCapture out;
        qputenv("SKIRMIX_APP_DIR", WorkingDir::scratchRoot().toLocal8Bit() + "/no-such-app-dir");
        Match m;
        // This already runs the fold, so the landing text given to robot 2 below comes too late
        // for the team record and is set on the team by hand as well.
        scenarios().at(0).play(m);
        m.robots[1].setFirstLanded(QStringLiteral("1:05"));
        m.teams.setFirstLanded(1, QStringLiteral("1:05"));
        {
            sqlWorker recorder(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
            // The spy must be connected before commit(), or the result could be missed. wait()
            // runs the event loop for up to five seconds until the signal arrives, and its first
            // argument tells whether the commit succeeded.
            QSignalSpy results(&recorder, &sqlWorker::_commitResult);
            recordEndStatistics(recorder, m.robots, m.teams);
            recorder.commit();
            QVERIFY(results.wait(5000));
            QVERIFY(results.first().first().toBool());
        }
        const QList<QVariantList> robots = queryFile(
            wd.databaseFile(), QStringLiteral("SELECT robot_type, robot_id, remain_hp, shoot_num_normal, "
                                              "shoot_num_golf FROM robot_data_statistics ORDER BY rowid"));
        // Rows exist for slots 0, 1, 5, 6, 10 and 11. Slot 7 has 0 HP in the facts but never
        // reported, so it gets none.
        QCOMPARE(robots.size(), 6);
        const QList<QList<int>> expected = {
            {1, 1, 1500, 6, 0}, {2, 2, 4000, 0, 1}, {1, 6, 0, 0, 0}, {2, 7, 1400, 0, 0},
            {0x80, 1, 10000, 0, 0}, {0x80, 2, 8000, 0, 0},
        };
        for (int i = 0; i < robots.size(); ++i) {
            QList<int> got;
            for (const QVariant &v : robots.at(i))
                got << v.toInt();
            QCOMPARE(got, expected.at(i));
        }
        // The query takes all columns, so the expected lists depend on the table's column order.
        // They end with the landing text: blue's attack_harm of about 33.3 is in the record but
        // not in the row.
        const QList<QVariantList> teams = queryFile(wd.databaseFile(),
                                                    QStringLiteral("SELECT * FROM team_data_statistics ORDER BY rowid"));
        QCOMPARE(teams.size(), 2);
        QString why;
        QVERIFY2(sameRow(teams.at(0),
                         {0, 1, 15500, 1, 0, 0, 42.0, 150, 0, 0, 0, 0, 0, QStringLiteral("1:05")}, &why),
                 qPrintable(why));
        QVERIFY2(sameRow(teams.at(1), {0, 2, 9400, 0, 0, 0, 0.0, 0, 0, 0, 0, 0, 0, QStringLiteral("")}, &why),
                 qPrintable(why));
    }
};

// Starts the tests with a QCoreApplication, which supplies the event handling the commit test
// waits on without needing a display.
QTEST_GUILESS_MAIN(TestStatistics)
#include "test_statistics.moc"
