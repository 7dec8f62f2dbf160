// The JSON bodies of the login, the result and statistics uploads and the
// live-broadcast documents: byte for byte (members in key order, compact),
// and the values the documents derive from the match records.
#include "LiveReportGate.h"
#include "ResultReport.h"
#include "WebJson.h"
#include "WebReportBodies.h"
#include "WebTestRecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

// Declared ahead of its definitions and the JSON fixtures: moc misreads some
// raw string literals.
class TestWebBodies : public QObject
{
    Q_OBJECT

private slots:
    void loginBody();
    void resultBody();
    void resultReportOfTheMatch_data();
    void resultReportOfTheMatch();
    void statisticsBody();

    // A unit that never reported leaves the player blocks as they were.
    void statisticsOfUnreportedUnitsKeepRedRobotOne();
    void hpBody();
    void countdownAndPause_data();
    void countdownAndPause();
    void peripheralsBody();
    void weaponFireBody();
    void hpChangeBody_data();
    void hpChangeBody();
    void eventBodies();
    void scheduleBody();

    // Floats of the records are written as the shortest decimal of the
    // float; values without a JSON form as 0.
    void floatNumbers_data();
    void floatNumbers();

    // The live status after a confirmation goes out 21 more times, never in
    // Ready, and again with the next match.
    void liveReportGate();

    // Five re-sends per confirmation; failures beyond them, or before any
    // confirmation, re-send nothing and the allowance stays at 0.
    void resultRetries();
};

namespace {

// A robot without report, without and with its state byte (3: absent).
const QByteArray kZeroRole = R"({"compass":0,"hp":0,"type":0,"x":0,"y":0,"z":0})";
// In key order "status" falls between "hp" and "type", so this text cannot be made by appending to
// the one above and has to be kept in step with it by hand.
const QByteArray kZeroRoleAbsent = R"({"compass":0,"hp":0,"status":3,"type":0,"x":0,"y":0,"z":0})";

// Parses a body for tests that look at single members. Parsing drops the member order and the way
// numbers were written, so tests of the exact text compare the bytes instead of going through
// here.
QJsonObject objectOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // qFatal ends the whole test program, so no later check runs on the empty object that a failed
    // parse would give.
    if (error.error != QJsonParseError::NoError)
        qFatal("not JSON: %s", body.constData());
    return doc.object();
}

// Only the name comes as a QString, because it may hold characters outside Latin-1; the other
// texts go through QLatin1String and have to stay within it.
team_info_t team(int id, const QString &name, const char *draw, const char *emblem, const char *college,
                 const char *logo)
{
    team_info_t t;
    t.id = id;
    t.name = name;
    t.draw = QLatin1String(draw);
    t.emblem = QLatin1String(emblem);
    t.college_name = QLatin1String(college);
    t.college_logo = QLatin1String(logo);
    return t;
}

// A schedule whose values differ from the defaults: team ids 11 and 12 instead of 1 and 2, a name
// outside Latin-1, and a negative game id. hpBody and scheduleBody have these values written out
// in their expected texts, so a change here has to be made there too.
current_game_info_t scheduledGame()
{
    current_game_info_t g;
    g.stage = QStringLiteral("Final");
    g.round = 3;
    // Written to the schedule document as an unsigned 32-bit number: 4294967296 - 5 = 4294967291.
    g.game_id = -5;
    g.red_team = team(11, QStringLiteral("红狐"), "A1", "e.png", "North", "n.png");
    g.blue_team = team(12, QStringLiteral("Blue Owl"), "B2", "f.png", "South", "s.png");
    g.red_score = 300;
    g.blue_score = 1;
    return g;
}

} // namespace

void TestWebBodies::loginBody()
{
    // The quote inside the password has to arrive as a backslash and a quote, while the division
    // id stays a bare number.
    QCOMPARE(webbodies::loginBody(7, QStringLiteral("referee"), QStringLiteral("p\"w")),
             QByteArray("{\"division_id\":7,\"login\":\"referee\",\"password\":\"p\\\"w\"}"));
}

void TestWebBodies::resultBody()
{
    result_report_t report;
    report.winner_team_id = 17;
    report.criterion = 2;
    // The quotes and the line break check the escaping: in the body the break becomes the two
    // characters backslash and n.
    report.comment = QStringLiteral("Good \"game\"\n");
    // Robots without a report still get their role member, filled with zeros, so each side has
    // role_1 to role_5. The comment's text is an ordinary literal between raw ones; neighbouring
    // literals are joined before any + is applied. The empty token is written as an empty string,
    // not left out.
    const QByteArray expected =
        R"({"blue_team_data":{"role_1":{"compass":180,"hp":0,"type":3,"x":7,"y":1,"z":0.5},"role_2":)" + kZeroRole +
        ",\"role_3\":" + kZeroRole + ",\"role_4\":" + kZeroRole + ",\"role_5\":" + kZeroRole +
        R"(,"team_hp":65535,"team_id":2},"comment":)" "\"Good \\\"game\\\"\\n\"" R"(,"criterion":2,)"
        R"("red_team_data":{"role_1":{"compass":90,"hp":1500,"type":1,"x":1.5,"y":2.25,"z":0},)"
        R"("role_2":{"compass":-45.5,"hp":-1,"type":2,"x":3.2,"y":0.1,"z":0},"role_3":)" + kZeroRole +
        ",\"role_4\":" + kZeroRole + ",\"role_5\":" + kZeroRole +
        R"(,"team_hp":5000,"team_id":1},"token":"","winner_team_id":17})";
    // Without a schedule the sides are teams 1 and 2.
    QCOMPARE(webbodies::resultBody(report, webtest::fightingStatus(), current_game_info_t(), QString()),
             expected);
}

// The low four bits of the result byte give the criterion, and 0 there means none, written as -1:
// 0x22 gives 2, 0x11 gives 1, and both 0x30 and 0x00 give -1.
void TestWebBodies::resultReportOfTheMatch_data()
{
    QTest::addColumn<int>("resultByte");
    QTest::addColumn<int>("winnerTeamId");
    QTest::addColumn<int>("criterion");
    QTest::newRow("blue wins, base destroyed") << 0x22 << 17 << 2;
    QTest::newRow("red wins by the referee") << 0x11 << 11 << 1;
    QTest::newRow("draw without reason") << 0x30 << -1 << -1;
    QTest::newRow("undecided") << 0x00 << 0 << -1;
}

// The winner is set apart from the result byte and has to come through unchanged, also as -1 for a
// draw or 0 for an undecided match. The byte itself is only seen in the criterion.
void TestWebBodies::resultReportOfTheMatch()
{
    QFETCH(int, resultByte);
    QFETCH(int, winnerTeamId);
    QFETCH(int, criterion);
    game_status_t status;
    status.result = uint8_t(resultByte);
    status.winner_team_id = winnerTeamId;
    round_result_t round;
    round.remarks = QStringLiteral("remark");
    const result_report_t report = makeResultReport(status, round);
    QCOMPARE(report.winner_team_id, winnerTeamId);
    QCOMPARE(report.criterion, criterion);
    QCOMPARE(report.comment, QStringLiteral("remark"));
}

// Fills one team with values and leaves the other at its defaults, so one comparison covers both
// the mapping of the fields and the form of an empty team.
void TestWebBodies::statisticsBody()
{
    team_data_t red;
    red.remain_hp = 5200;
    red.kill_num = 3;
    red.add_bullets = 100;
    red.shoot_num = 32;
    red.hit_rate = 0.75f;
    red.make_attack_harm = 900;
    red.foul_num = 1;
    red.pillar_achieved = 2;
    red.airport_achieved = 1;
    red.mainbuff_achieved = 4;
    red.recover_hp = 110;
    // Six bytes are copied: four ASCII characters, the byte E9 and the literal's closing zero. The
    // body has to carry E9 as the UTF-8 pair C3 A9.
    std::memcpy(red.first_landed, "3:25\xE9", 6); // Latin-1
    // This field and the two marked like it below are nonzero, so that writing any of them to the
    // body would break the byte comparison.
    red.hit_target_num = 7;      // not uploaded
    red.attack_harm = 1.5f;      // not uploaded
    red.extra_airport_achieved = 2; // not uploaded
    player_data_t &p1 = red.player_data[0];
    p1.robot_type = 1;
    p1.robot_id = 1;
    p1.remain_hp = 1200;
    p1.shoot_num_nomal = 30;
    p1.shoot_num_golf = 2;
    p1.mileage = 12.5f;
    p1.max_speed = 3.25f;
    p1.recover_hp = 100;
    p1.freeze_num = 1;
    p1.ascend_island_num = 2;
    p1.pillar_achieved = 3;
    p1.healing_total = 40;
    // The sixth entry is the base: it is written as player_base, not as player_6, and its type
    // 0x80 appears as 128.
    player_data_t &base = red.player_data[5];
    base.robot_type = 0x80;
    base.robot_id = 1;
    base.remain_hp = 4000;
    base.ascend_island_num = 9; // a base has no island, pillar or healing members
    base.pillar_achieved = 9;
    base.healing_total = 9;
    // Has no initialiser, so the zeros and the empty first_landed expected for blue come from the
    // type's own defaults.
    const team_data_t blue;

    const QByteArray zeroPlayer =
        R"({"ascend_island_num":0,"freeze_num":0,"healing_total":0,"max_speed":0,"mileage":0,"pillar_achieved":0,)"
        R"("recover_hp":0,"remain_hp":0,"robot_id":0,"robot_type":0,"shoot_num_golf":0,"shoot_num_nomal":0})";
    // A base block has nine members, the twelve of a player without ascend_island_num,
    // healing_total and pillar_achieved.
    const QByteArray zeroBase =
        R"({"freeze_num":0,"max_speed":0,"mileage":0,"recover_hp":0,"remain_hp":0,"robot_id":0,"robot_type":0,)"
        R"("shoot_num_golf":0,"shoot_num_nomal":0})";
    // Blue comes before red because members are in key order, although red is the first argument
    // of the call. For the same reason player_base follows player_5.
    const QByteArray expected =
        R"({"ob_data_blue_team":{"player_data":{"player_1":)" + zeroPlayer + ",\"player_2\":" + zeroPlayer +
        ",\"player_3\":" + zeroPlayer + ",\"player_4\":" + zeroPlayer + ",\"player_5\":" + zeroPlayer +
        ",\"player_base\":" + zeroBase +
        R"(},"team_data":{"add_bullets":0,"airport_achieved":0,"first_landed":"","foul_num":0,"hit_rate":0,)"
        R"("kill_num":0,"mainbuff_achieved":0,"make_attack_harm":0,"pillar_achieved":0,"recover_hp":0,)"
        R"("remain_hp":0,"shoot_num":0}},)"
        R"("ob_data_red_team":{"player_data":{"player_1":{"ascend_island_num":2,"freeze_num":1,)"
        R"("healing_total":40,"max_speed":3.25,"mileage":12.5,"pillar_achieved":3,"recover_hp":100,)"
        R"("remain_hp":1200,"robot_id":1,"robot_type":1,"shoot_num_golf":2,"shoot_num_nomal":30},"player_2":)" +
        zeroPlayer + ",\"player_3\":" + zeroPlayer + ",\"player_4\":" + zeroPlayer + ",\"player_5\":" +
        zeroPlayer +
        R"(,"player_base":{"freeze_num":0,"max_speed":0,"mileage":0,"recover_hp":0,"remain_hp":4000,)"
        R"("robot_id":1,"robot_type":128,"shoot_num_golf":0,"shoot_num_nomal":0}},)"
        R"("team_data":{"add_bullets":100,"airport_achieved":1,"first_landed":"3:25)" "\xC3\xA9" R"(",)"
        R"("foul_num":1,"hit_rate":0.75,"kill_num":3,"mainbuff_achieved":4,"make_attack_harm":900,)"
        R"("pillar_achieved":2,"recover_hp":110,"remain_hp":5200,"shoot_num":32}}})";
    QCOMPARE(webbodies::statisticsBody(red, blue), expected);
}

// The empty record is stored after the real one, so if it were taken for red robot 1 it would
// replace the 777 checked at the end.
void TestWebBodies::statisticsOfUnreportedUnitsKeepRedRobotOne()
{
    GameDataStatistics stats;
    RobotStatistics red1;
    red1.setRobot(robot_property_t{1, 1});
    red1.setRemainHp(777);
    stats.setPlayerData(red1);
    stats.setPlayerData(RobotStatistics()); // never reported: type 0, id 0
    const QJsonObject body = objectOf(webbodies::statisticsBody(stats.teams()[0], stats.teams()[1]));
    // A missing member anywhere along this chain gives an empty object and then 0, which fails
    // both comparisons below.
    const QJsonObject player1 = body["ob_data_red_team"].toObject()["player_data"].toObject()["player_1"].toObject();
    QCOMPARE(player1["robot_id"].toInt(), 1);
    QCOMPARE(player1["remain_hp"].toInt(), 777);
}

// Unlike the result body, each role here also carries its state byte as "status", and the document
// has the countdown, the match state and the pause status.
void TestWebBodies::hpBody()
{
    uint8_t states[12];
    webtest::fightingStates(states);
    const QByteArray expected =
        R"({"blue_team_data":{"role_1":{"compass":180,"hp":0,"status":2,"type":3,"x":7,"y":1,"z":0.5},"role_2":)" +
        kZeroRoleAbsent + ",\"role_3\":" + kZeroRoleAbsent + ",\"role_4\":" + kZeroRoleAbsent +
        ",\"role_5\":" + kZeroRoleAbsent +
        R"(,"team_hp":65535,"team_id":12},"game_countdown":300,"game_status":4,"pause_status":0,)"
        R"("red_team_data":{"role_1":{"compass":90,"hp":1500,"status":1,"type":1,"x":1.5,"y":2.25,"z":0},)"
        R"("role_2":{"compass":-45.5,"hp":-1,"status":3,"type":2,"x":3.2,"y":0.1,"z":0},"role_3":)" +
        kZeroRoleAbsent + ",\"role_4\":" + kZeroRoleAbsent + ",\"role_5\":" + kZeroRoleAbsent +
        R"(,"team_hp":5000,"team_id":11},"token":"tok"})";
    // The team ids 11 and 12 come from the schedule; the same status without a schedule gives 1
    // and 2 in resultBody.
    QCOMPARE(webbodies::hpBody(webtest::fightingStatus(), states, scheduledGame(), QStringLiteral("tok")),
             expected);
}

// The countdown is the remaining time less the phases still to come. While preparing that is 420 +
// 60 + 5 = 485, in the self-check and the start countdown 420, and in the fight nothing. The pause
// status is the top two bits of the pause word.
void TestWebBodies::countdownAndPause_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("remain");
    QTest::addColumn<int>("pauseWord");
    QTest::addColumn<int>("countdown");
    QTest::addColumn<int>("pauseStatus");
    // D = 420, S = 60 throughout.
    QTest::newRow("preparing, 12 s before the self-check") << int(GAME_STATE_PREPARING) << 420 + 60 + 5 + 12 << 0 << 12 << 0;
    // 500 - 485 = 15, and 0xC000 shifted right by 14 bits is 3.
    QTest::newRow("preparing, paused") << int(GAME_STATE_PREPARING) << 500 << 0xC000 << 15 << 3;
    // 10 - 485 = -475: the countdown is not held at 0 when the remaining time is too small for the
    // phase.
    QTest::newRow("preparing, below the other phases") << int(GAME_STATE_PREPARING) << 10 << 0 << -475 << 0;
    // 450 - 420 = 30.
    QTest::newRow("self-checking") << int(GAME_STATE_SELFCHECKING) << 450 << 0 << 30 << 0;
    QTest::newRow("start countdown") << int(GAME_STATE_FREEZED) << 423 << 0 << 3 << 0;
    // In the fight the remaining time is itself the countdown. 0x4000 sets only the lower of the
    // two pause bits, giving 1.
    QTest::newRow("fighting") << int(GAME_STATE_FIGHTING) << 300 << 0x4000 << 300 << 1;
    // Ready, validating and confirmed give a countdown of 0 whatever time remains, here 900 and
    // 12.
    QTest::newRow("ready") << int(GAME_STATE_READY) << 900 << 0 << 0 << 0;
    QTest::newRow("validating") << int(GAME_STATE_VALIDATING) << 12 << 0 << 0 << 0;
    // The pause status is still passed on when the countdown is fixed at 0: 0x8000 gives 2.
    QTest::newRow("confirmed") << int(GAME_STATE_CONFIRMED) << 12 << 0x8000 << 0 << 2;
}

void TestWebBodies::countdownAndPause()
{
    QFETCH(int, state);
    QFETCH(int, remain);
    QFETCH(int, pauseWord);
    QFETCH(int, countdown);
    QFETCH(int, pauseStatus);
    // Starts from the common fighting record and replaces just the state, the remaining time and
    // the pause word, so a row's result depends on those three.
    game_status_t status = webtest::fightingStatus();
    status.game_state = uint8_t(state);
    status.remain_time = uint16_t(remain);
    status.pause_flags = uint16_t(pauseWord);
    uint8_t states[12];
    webtest::fightingStates(states);
    const QJsonObject body = objectOf(webbodies::hpBody(status, states, current_game_info_t(), QString()));
    QCOMPARE(body["game_countdown"].toInt(), countdown);
    QCOMPARE(body["pause_status"].toInt(), pauseStatus);
    QCOMPARE(body["game_status"].toInt(), state);
}

void TestWebBodies::peripheralsBody()
{
    // The three devices online here have to show up as item1 of the big rune, item2 of the airport
    // and the one island item; both magazines are offline. A change of the device order shows as
    // isOnline moving to another item.
    const bool online[kReportedDeviceCount] = {true, false, false, true, false, false, true};
    const QByteArray expected =
        R"({"airport":{"item1":{"isOnline":false,"status":2},"item2":{"isOnline":true,"status":4}},)"
        R"("big_rune":{"item1":{"data":150,"isOnline":true,"owner":7,"round":5,"status":3},)"
        R"("item2":{"data":0,"isOnline":false,"owner":0,"round":0,"status":0}},)"
        R"("defense":{"blue_team_data":{"base":{"defense":0,"invincible":2},"role_1":0,"role_2":0,"role_3":30,)"
        R"("role_4":0,"role_5":0},"red_team_data":{"base":{"defense":100,"invincible":1},"role_1":50,"role_2":0,)"
        R"("role_3":0,"role_4":0,"role_5":25}},)"
        R"("island_peri":{"item1":{"isOnline":true,"pillar_card_0":255,"pillar_card_1":1,"pillar_card_2":2,)"
        R"("pillar_card_3":255,"pillar_card_4":255,"pillar_card_5":255,"pillar_status_0":1,"pillar_status_1":2,)"
        R"("pillar_status_2":3,"pillar_status_3":0,"pillar_status_4":0,"pillar_status_5":1,)"
        R"("shortcut_status_0":1,"shortcut_status_1":0}},)"
        R"("magazine":{"item1":{"isOnline":false,"real_total_bullets":150,"status":1,"total_bullets":200},)"
        R"("item2":{"isOnline":false,"real_total_bullets":0,"status":0,"total_bullets":0}}})";
    QCOMPARE(webbodies::peripheralsBody(webtest::fieldStatus(), online), expected);
}

void TestWebBodies::weaponFireBody()
{
    // The nine bytes are the bullet type, then the speed at offset 1 and the frequency at offset
    // 5, each a four-byte float. Neither offset is a multiple of four, so the reader cannot count
    // on aligned floats.
    QByteArray payload(9, '\0');
    payload[0] = 1;
    webtest::putF32(payload, 1, 25.5f);
    webtest::putF32(payload, 5, 10.0f);
    QCOMPARE(webbodies::weaponFireBody(reinterpret_cast<const uint8_t *>(payload.constData()),
                                       robot_property_t{2, 7}, QStringLiteral("tok")),
             QByteArray(R"({"bullets_type":1,"frequence":10,"robot_id":7,"robot_type":2,"speed":25.5,"token":"tok"})"));
}

// The payload holds the amount without a sign and the reason decides it: 0, 1, 6 and 13 take hit
// points away, while 8, 10, 11, 12 and 14 give them back.
void TestWebBodies::hpChangeBody_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("data");
    QTest::newRow("attacked") << 0 << -50;
    QTest::newRow("over speed") << 1 << -50;
    QTest::newRow("punished") << 6 << -50;
    QTest::newRow("healing area") << 8 << 50;
    QTest::newRow("airport") << 10 << 50;
    QTest::newRow("recovered") << 11 << 50;
    QTest::newRow("server reset") << 12 << 50;
    QTest::newRow("server kill") << 13 << -50;
    QTest::newRow("pillar") << 14 << 50;
}

void TestWebBodies::hpChangeBody()
{
    QFETCH(int, reason);
    QFETCH(int, data);
    // One byte of reason and event id, two of amount and four of overflow make seven; the last
    // four bytes stay zero and have no member in the body.
    QByteArray payload(11, '\0');
    // The reason goes in the high four bits and the event id, 2, in the low four: reason 14 gives
    // 0xE2. The body has to separate them again as event_type and event_id.
    payload[0] = char((reason << 4) | 2);
    webtest::putU16(payload, 1, 50);
    webtest::putF32(payload, 3, 1.5f);
    const QByteArray body = webbodies::hpChangeBody(reinterpret_cast<const uint8_t *>(payload.constData()),
                                                    robot_property_t{1, 3});
    QCOMPARE(body, QByteArray(R"({"data":)") + QByteArray::number(data) + R"(,"event_id":2,"event_type":)" +
                       QByteArray::number(reason) + R"(,"overflow":1.5,"robot_id":3,"robot_type":1})");
}

void TestWebBodies::eventBodies()
{
    // The first argument is the rune type and the second the location; they differ so that
    // swapping them would fail.
    QCOMPARE(webbodies::runeBody(1, 3, robot_property_t{2, 2}),
             QByteArray(R"({"location":3,"robot_id":2,"robot_type":2,"rune_type":1})"));
    QCOMPARE(webbodies::punishBody(2, 2), QByteArray(R"({"teamId":2,"type":2})"));
}

void TestWebBodies::scheduleBody()
{
    QCOMPARE(webbodies::scheduleBody(scheduledGame()),
             QByteArray(R"({"blue_score":1,"blue_team":{"college_logo":"s.png","college_name":"South","draw":"B2",)"
                        R"("emblem":"f.png","id":12,"name":"Blue Owl"},"game_id":4294967291,"red_score":300,)"
                        R"("red_team":{"college_logo":"n.png","college_name":"North","draw":"A1","emblem":"e.png",)"
                        R"("id":11,"name":")" "\xE7\xBA\xA2\xE7\x8B\x90" R"("},"round":3,"stage":"Final"})"));
}

// 3.2f widened to double is about 3.20000005, so the expected 3.2 is met only if the number is
// first shortened to the float's own decimal.
void TestWebBodies::floatNumbers_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("written");
    QTest::newRow("3.2") << 3.2f << 3.2;
    QTest::newRow("0.1") << 0.1f << 0.1;
    QTest::newRow("-45.5") << -45.5f << -45.5;
    // A float has 24 significant bits, so 2^24 + 1 is already rounded to 16777216 in the literal,
    // before any conversion to JSON.
    QTest::newRow("large") << 16777217.0f << 16777216.0;
    QTest::newRow("tiny") << 1e-7f << 1e-7;
    QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0;
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 0.0;
}

void TestWebBodies::floatNumbers()
{
    QFETCH(float, value);
    QFETCH(double, written);
    QJsonObject o;
    o.insert(QStringLiteral("v"), webjson::fromFloat(value));
    // The value goes out as text and is read back, so the comparison sees what a receiver would
    // and not the number held in memory.
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    QCOMPARE(objectOf(text)["v"].toDouble(), written);
}

// Follows one gate through two matches. The order of the calls matters, since the answer for the
// confirmed state depends on the states asked about before it.
void TestWebBodies::liveReportGate()
{
    LiveReportGate gate;
    QVERIFY(!gate.shouldReport(GAME_STATE_READY));
    QVERIFY(gate.shouldReport(GAME_STATE_FIGHTING));
    int sent = 0;
    // Far more calls than the allowance, so the count shows both that 21 get through and that the
    // rest are refused.
    for (int i = 0; i < 100; ++i)
        sent += gate.shouldReport(GAME_STATE_CONFIRMED) ? 1 : 0;
    QCOMPARE(sent, 21);
    // Ready neither reports nor renews the allowance: the confirmed state asked about next is
    // still refused. Only the preparing state after it opens the gate again.
    QVERIFY(!gate.shouldReport(GAME_STATE_READY));
    QVERIFY(!gate.shouldReport(GAME_STATE_CONFIRMED));
    QVERIFY(gate.shouldReport(GAME_STATE_PREPARING));
    QVERIFY(gate.shouldReport(GAME_STATE_CONFIRMED));
}

void TestWebBodies::resultRetries()
{
    ResultReportRetries retries;
    // Without a confirmation there is nothing to take, and the refused attempt must not bring the
    // count below 0.
    QVERIFY(!retries.takeResend());
    QCOMPARE(retries.left(), 0);
    retries.arm();
    int resends = 0;
    // One attempt more than the allowance: five are granted, and the sixth is refused and leaves
    // the count at 0.
    for (int i = 0; i < 6; ++i)
        resends += retries.takeResend() ? 1 : 0;
    QCOMPARE(resends, 5);
    QCOMPARE(retries.left(), 0);
    // Arming again after the allowance is used up renews it. One re-send is then taken, so clear()
    // has four left to drop.
    retries.arm();
    QVERIFY(retries.takeResend());
    retries.clear();
    QVERIFY(!retries.takeResend());
    QCOMPARE(retries.left(), 0);
}


// No application object is created, which is enough because these tests build and compare values
// without an event loop or the network.
QTEST_APPLESS_MAIN(TestWebBodies)
#include "test_web_bodies.moc"
