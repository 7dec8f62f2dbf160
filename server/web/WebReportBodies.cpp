/*
 * Turns match records and report arguments into the JSON bytes the web client posts, keeping no
 * state between calls. Each document function fills a QJsonObject, takes nested parts from the
 * private helpers and ends in compact(). In the match and defence documents one helper serves both
 * sides: the caller passes a start index, 0 for red and ROBOTS_PER_TEAM for blue, into arrays that
 * hold red first. Base values lie outside that run and are passed separately. The functions that
 * take a payload pointer read fixed offsets and get no length, so the caller must make sure enough
 * bytes are there.
 */
#include "WebReportBodies.h"

#include "WebJson.h"
#include "RobotProtocol.h"
#include "le.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace webbodies {

namespace {

// QJsonObject keeps its members sorted by key, so the order of the insert calls has no effect on
// the bytes sent; a new member can be inserted at any point before this call.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds keys such as "role_3" from "role_" and 3. Callers pass k + 1 for keys that count from one
// and plain k for the pillar and shortcut keys, which count from zero.
QString indexed(const char *prefix, int n)
{
    return QLatin1String(prefix) + QString::number(n);
}

// A robot of a side: type, HP (-1 while absent or offline) and position;
// withState adds the robot's state byte.
QJsonObject roleObject(const robot_entry_t &entry, bool withState, uint8_t state)
{
    QJsonObject role;
    role.insert(QLatin1String("compass"), webjson::fromFloat(entry.gps.compass));
    // HP_OFFLINE is a marker, not an amount; passed on unchanged it would read as real hit points.
    role.insert(QLatin1String("hp"), entry.hp == HP_OFFLINE ? -1 : int(entry.hp));
    // Without states the member is left out, not sent as 0: the roles of the result upload have no
    // "status", those of game_hp.json do.
    if (withState)
        role.insert(QLatin1String("status"), int(state));
    role.insert(QLatin1String("type"), int(entry.robot_type));
    role.insert(QLatin1String("x"), webjson::fromFloat(entry.gps.x));
    role.insert(QLatin1String("y"), webjson::fromFloat(entry.gps.y));
    role.insert(QLatin1String("z"), webjson::fromFloat(entry.gps.z));
    return role;
}

// One side of the match status: its five robots (entries first..first+4),
// its base HP as it stands and its team id. robotStates null: no states.
QJsonObject sideObject(const game_status_t &status, int first, uint16_t baseHp, int teamId,
                       const uint8_t *robotStates)
{
    QJsonObject side;
    for (int k = 0; k < ROBOTS_PER_TEAM; ++k) {
        // One index serves both the robot record and its state byte. With five robots a side, red
        // covers slots 0 to 4 and blue 5 to 9, so the last two of the twelve state bytes are not
        // read here.
        const int slot = first + k;
        // Key numbers start again for each side: slot 5, the first blue robot, goes out as
        // "role_1" of the blue object.
        side.insert(indexed("role_", k + 1),
                    roleObject(status.robots[slot], robotStates != nullptr,
                               robotStates ? robotStates[slot] : 0));
    }
    side.insert(QLatin1String("team_hp"), int(baseHp));
    side.insert(QLatin1String("team_id"), teamId);
    return side;
}

QJsonObject playerObject(const player_data_t &p, bool isBase)
{
    QJsonObject o;
    // The base entry goes out without these three members, although its record has the same type
    // as a robot's.
    if (!isBase) {
        o.insert(QLatin1String("ascend_island_num"), int(p.ascend_island_num));
        o.insert(QLatin1String("healing_total"), int(p.healing_total));
        o.insert(QLatin1String("pillar_achieved"), int(p.pillar_achieved));
    }
    o.insert(QLatin1String("freeze_num"), int(p.freeze_num));
    o.insert(QLatin1String("max_speed"), webjson::fromFloat(p.max_speed));
    o.insert(QLatin1String("mileage"), webjson::fromFloat(p.mileage));
    o.insert(QLatin1String("recover_hp"), int(p.recover_hp));
    o.insert(QLatin1String("remain_hp"), int(p.remain_hp));
    o.insert(QLatin1String("robot_id"), int(p.robot_id));
    o.insert(QLatin1String("robot_type"), int(p.robot_type));
    o.insert(QLatin1String("shoot_num_golf"), int(p.shoot_num_golf));
    o.insert(QLatin1String("shoot_num_nomal"), int(p.shoot_num_nomal));
    return o;
}

QJsonObject statisticsSide(const team_data_t &team)
{
    QJsonObject players;
    for (int k = 0; k < ROBOTS_PER_TEAM; ++k)
        players.insert(indexed("player_", k + 1), playerObject(team.player_data[k], false));
    // The base's record follows directly after the robots' records, so player_data must have at
    // least ROBOTS_PER_TEAM + 1 entries.
    players.insert(QLatin1String("player_base"), playerObject(team.player_data[ROBOTS_PER_TEAM], true));

    // Team totals are taken from the record as they stand, not summed from the players above.
    // Whoever fills team_data_t has to keep the two in step.
    QJsonObject data;
    data.insert(QLatin1String("add_bullets"), int(team.add_bullets));
    data.insert(QLatin1String("airport_achieved"), int(team.airport_achieved));
    data.insert(QLatin1String("first_landed"), team.firstLandedText());
    data.insert(QLatin1String("foul_num"), int(team.foul_num));
    data.insert(QLatin1String("hit_rate"), webjson::fromFloat(team.hit_rate));
    data.insert(QLatin1String("kill_num"), int(team.kill_num));
    data.insert(QLatin1String("mainbuff_achieved"), int(team.mainbuff_achieved));
    data.insert(QLatin1String("make_attack_harm"), int(team.make_attack_harm));
    data.insert(QLatin1String("pillar_achieved"), int(team.pillar_achieved));
    data.insert(QLatin1String("recover_hp"), int(team.recover_hp));
    data.insert(QLatin1String("remain_hp"), int(team.remain_hp));
    data.insert(QLatin1String("shoot_num"), int(team.shoot_num));

    QJsonObject side;
    side.insert(QLatin1String("player_data"), players);
    side.insert(QLatin1String("team_data"), data);
    return side;
}

// Strings go in raw. QJsonDocument escapes quotes, backslashes and control characters when it
// serialises, so text escaped beforehand would arrive escaped twice.
QJsonObject teamObject(const team_info_t &team)
{
    QJsonObject o;
    o.insert(QLatin1String("college_logo"), team.college_logo);
    o.insert(QLatin1String("college_name"), team.college_name);
    o.insert(QLatin1String("draw"), team.draw);
    o.insert(QLatin1String("emblem"), team.emblem);
    o.insert(QLatin1String("id"), team.id);
    o.insert(QLatin1String("name"), team.name);
    return o;
}

// Starts the object for the reports about a single robot; the caller adds its own members to the
// returned copy.
QJsonObject robotMembers(const robot_property_t &robot)
{
    QJsonObject o;
    o.insert(QLatin1String("robot_id"), int(robot.robot_id));
    o.insert(QLatin1String("robot_type"), int(robot.robot_type));
    return o;
}

// The defence of one side: its base and its five robots.
QJsonObject defenceSide(const peripheral_status_t &status, int firstBuff, int baseBuff, int invincible)
{
    QJsonObject base;
    // The base has its own place in the buff array, apart from the robots' run that begins at
    // firstBuff, hence the second index. Its invincible value comes from the light flags, already
    // decoded by the caller.
    base.insert(QLatin1String("defense"), int(status.buff[baseBuff].defense));
    base.insert(QLatin1String("invincible"), invincible);
    QJsonObject side;
    side.insert(QLatin1String("base"), base);
    for (int k = 0; k < ROBOTS_PER_TEAM; ++k)
        side.insert(indexed("role_", k + 1), int(status.buff[firstBuff + k].defense));
    return side;
}

} // namespace

QByteArray loginBody(int divisionId, const QString &login, const QString &password)
{
    QJsonObject o;
    o.insert(QLatin1String("division_id"), divisionId);
    o.insert(QLatin1String("login"), login);
    o.insert(QLatin1String("password"), password);
    return compact(o);
}

QByteArray resultBody(const result_report_t &report, const game_status_t &status,
                      const current_game_info_t &game, const QString &token)
{
    QJsonObject o;
    // HP values come from the match status but team ids from the schedule, so both arguments must
    // describe the same match. The null at the end leaves out the robot states.
    o.insert(QLatin1String("blue_team_data"),
             sideObject(status, ROBOTS_PER_TEAM, status.blue_base_hp, game.blue_team.id, nullptr));
    o.insert(QLatin1String("comment"), report.comment);
    o.insert(QLatin1String("criterion"), report.criterion);
    o.insert(QLatin1String("red_team_data"),
             sideObject(status, 0, status.red_base_hp, game.red_team.id, nullptr));
    o.insert(QLatin1String("token"), token);
    o.insert(QLatin1String("winner_team_id"), report.winner_team_id);
    return compact(o);
}

QByteArray statisticsBody(const team_data_t &red, const team_data_t &blue)
{
    QJsonObject o;
    // Blue comes first in the document but second in the arguments; swapping the two would credit
    // each side with the other's statistics.
    o.insert(QLatin1String("ob_data_blue_team"), statisticsSide(blue));
    o.insert(QLatin1String("ob_data_red_team"), statisticsSide(red));
    return compact(o);
}

// remain_time covers the phases still to come as well, so each phase subtracts what follows its
// own end. With a duration of 420, a remain_time of 430 gives 10 during self-check; while
// fighting, 300 stays 300.
int gameCountdown(const game_status_t &status)
{
    const int left = status.remain_time;
    const int duration = status.game_duration;
    switch (status.game_state) {
    case GAME_STATE_PREPARING:
        // Self-check and start countdown still lie ahead here, so they come off too: 500 left, a
        // duration of 420 and a self-check of 20 give 60, less GAME_START_COUNTDOWN_SECONDS.
        return left - duration - int(status.selfcheck_time) - GAME_START_COUNTDOWN_SECONDS;
    case GAME_STATE_SELFCHECKING:
    case GAME_STATE_FREEZED:
        return left - duration;
    case GAME_STATE_FIGHTING:
        return left;
    default:
        // Any other state has no countdown to show.
        return 0;
    }
}

QByteArray hpBody(const game_status_t &status, const uint8_t robotStates[12],
                  const current_game_info_t &game, const QString &token)
{
    QJsonObject o;
    o.insert(QLatin1String("blue_team_data"),
             sideObject(status, ROBOTS_PER_TEAM, status.blue_base_hp, game.blue_team.id, robotStates));
    o.insert(QLatin1String("game_countdown"), gameCountdown(status));
    o.insert(QLatin1String("game_status"), int(status.game_state));
    // The pause state sits in bits 14 and 15 and ranges from 0 to 3: flags of 0x8005 give 2, the
    // lower bits being dropped.
    o.insert(QLatin1String("pause_status"), int((status.pause_flags >> 14) & 3));
    o.insert(QLatin1String("red_team_data"),
             sideObject(status, 0, status.red_base_hp, game.red_team.id, robotStates));
    o.insert(QLatin1String("token"), token);
    return compact(o);
}

QByteArray peripheralsBody(const peripheral_status_t &status, const bool online[kReportedDeviceCount])
{
    QJsonObject airports;
    QJsonObject runes;
    QJsonObject magazines;
    for (int i = 0; i < 2; ++i) {
        const QString item = indexed("item", i + 1);

        QJsonObject airport;
        // The online array is ordered by device, not by document: 0 and 1 are the runes, 2 and 3
        // the airports, 4 and 5 the magazines, 6 the island. The offsets in this function must
        // match the order in which the caller asks.
        airport.insert(QLatin1String("isOnline"), online[2 + i]);
        airport.insert(QLatin1String("status"), int(airportStatusOf(status.airport[i].status_flags)));
        airports.insert(item, airport);

        const rune_status_t rune = status.big_rune[i];
        QJsonObject r;
        r.insert(QLatin1String("data"), int(rune.data));
        r.insert(QLatin1String("isOnline"), online[i]);
        // status_owner packs two values; one helper takes the owner from it and another the status
        // below. The round comes from device_report.
        r.insert(QLatin1String("owner"), int(runeOwnerOf(rune.status_owner)));
        r.insert(QLatin1String("round"), int(runeRoundOf(rune.device_report)));
        r.insert(QLatin1String("status"), int(runeStatusOf(rune.status_owner)));
        runes.insert(item, r);

        const magazine_status_t magazine = status.magazine[i];
        QJsonObject m;
        m.insert(QLatin1String("isOnline"), online[4 + i]);
        m.insert(QLatin1String("real_total_bullets"), int(magazine.real_total_bullets));
        // Only the lowest bit counts, so an enable value of 3 is still sent as 1.
        m.insert(QLatin1String("status"), int(magazine.enable & 1));
        m.insert(QLatin1String("total_bullets"), int(magazine.total_bullets));
        magazines.insert(item, m);
    }

    QJsonObject defence;
    defence.insert(QLatin1String("blue_team_data"),
                   defenceSide(status, ROBOTS_PER_TEAM, BUFF_BLUE_BASE, blueInvincibleOf(status.light_flags)));
    defence.insert(QLatin1String("red_team_data"),
                   defenceSide(status, 0, BUFF_RED_BASE, redInvincibleOf(status.light_flags)));

    QJsonObject island;
    island.insert(QLatin1String("isOnline"), online[6]);
    for (int k = 0; k < PILLAR_COUNT; ++k) {
        island.insert(indexed("pillar_card_", k), int(status.island_report.pillar_card[k]));
        island.insert(indexed("pillar_status_", k), int(status.pillar_status[k]));
    }
    for (int k = 0; k < SHORTCUT_COUNT; ++k)
        island.insert(indexed("shortcut_status_", k), int(status.shortcut_status[k]));
    QJsonObject islandItems;
    // There is one island, yet it is wrapped as "item1", giving it the same nesting as the paired
    // devices.
    islandItems.insert(QLatin1String("item1"), island);

    QJsonObject o;
    o.insert(QLatin1String("airport"), airports);
    o.insert(QLatin1String("big_rune"), runes);
    o.insert(QLatin1String("defense"), defence);
    o.insert(QLatin1String("island_peri"), islandItems);
    o.insert(QLatin1String("magazine"), magazines);
    return compact(o);
}

QByteArray weaponFireBody(const uint8_t *payload, const robot_property_t &robot, const QString &token)
{
    const weapon_fire_t shot = weapon_fire_t::fromBytes(payload);
    QJsonObject o = robotMembers(robot);
    o.insert(QLatin1String("bullets_type"), int(shot.bullets_type));
    o.insert(QLatin1String("frequence"), webjson::fromFloat(shot.frequence));
    o.insert(QLatin1String("speed"), webjson::fromFloat(shot.speed));
    o.insert(QLatin1String("token"), token);
    return compact(o);
}

QByteArray hpChangeBody(const uint8_t *payload, const robot_property_t &robot)
{
    const uint8_t event = payload[0];
    // The first byte packs two values: 0x35 means reason 3, in the high half, and event id 5, in
    // the low half.
    const int reason = event >> 4;
    // Bytes 1 and 2, low byte first: 2C 01 reads as 300. Held in an int, the amount can be negated
    // below without wrapping.
    const int value = le_get_u16(payload + 1);
    QJsonObject o = robotMembers(robot);
    // The payload carries the amount without a sign; the reason decides it. An amount of 300 goes
    // out as 300 for a reason that gains HP and as -300 otherwise.
    o.insert(QLatin1String("data"), hpReasonGains(uint8_t(reason)) ? value : -value);
    o.insert(QLatin1String("event_id"), int(event & 0x0F));
    o.insert(QLatin1String("event_type"), reason);
    // The float fills bytes 3 to 6, which is why seven payload bytes are needed.
    o.insert(QLatin1String("overflow"), webjson::fromFloat(le_get_f32(payload + 3)));
    return compact(o);
}

QByteArray runeBody(int runeType, int location, const robot_property_t &robot)
{
    QJsonObject o = robotMembers(robot);
    o.insert(QLatin1String("location"), location);
    o.insert(QLatin1String("rune_type"), runeType);
    return compact(o);
}

QByteArray punishBody(int teamId, int type)
{
    QJsonObject o;
    // The key is "teamId" here but "team_id" in the side objects. Keys are part of what receivers
    // parse, so the two spellings cannot be merged on this side alone.
    o.insert(QLatin1String("teamId"), teamId);
    o.insert(QLatin1String("type"), type);
    return compact(o);
}

QByteArray scheduleBody(const current_game_info_t &game)
{
    QJsonObject o;
    o.insert(QLatin1String("blue_score"), game.blue_score);
    o.insert(QLatin1String("blue_team"), teamObject(game.blue_team));
    // Going through quint32 keeps the id positive: a stored -1 is sent as 4294967295. The wider
    // qint64 then holds every such value.
    o.insert(QLatin1String("game_id"), qint64(quint32(game.game_id)));
    o.insert(QLatin1String("red_score"), game.red_score);
    o.insert(QLatin1String("red_team"), teamObject(game.red_team));
    o.insert(QLatin1String("round"), game.round);
    o.insert(QLatin1String("stage"), game.stage);
    return compact(o);
}

} // namespace webbodies
