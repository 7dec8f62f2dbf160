// One table of recording calls shared by the row-writer and the recording
// thread tests: each case makes one call, on the worker directly or through
// the main thread's proxy (the two have the same slots), and names the table,
// the error tag and the values of the one row it must leave there (without
// the leading game id, which each test sets itself).
#pragma once

#include "sqlWorker.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace recordstest {

// Turns each recording call into data that a test can replay and check. A generic lambda is
// wrapped twice by rowCase, once for the worker and once for the proxy, so both run with the same
// arguments. The thread test picks a case by index, calls send between appendgame and commit, puts
// the game id in front of expected and compares the result with the stored row through sameRow.
// That comparison is strict about kind and exact value, so expected must follow the column order
// of the table.
struct RowCase {
    const char *name;
    // Goes into the SELECT text as it stands; the thread test also requires its other listed
    // tables to stay empty.
    const char *table;
    const char *tag;
    std::function<int(INNER_CALLED::worker &)> write; // the worker's result
    // Gives no result back, so a test has to wait for the commit result before it reads the row.
    std::function<void(sqlWorker &)> send;            // the same call on the proxy
    // The literal's kind matters: 0 demands a stored integer, 0.0 a stored real.
    QVariantList expected;                            // without the leading game id
};

// Builds a case from one generic call that both the worker and the proxy take.
template <typename Call>
RowCase rowCase(const char *name, const char *table, const char *tag, Call call, QVariantList expected)
{
    // The call is copied into both lambdas, so neither depends on the other. The proxy's lambda
    // drops whatever the call returns.
    return RowCase{name, table, tag, [call](INNER_CALLED::worker &w) { return call(w); },
                   [call](sqlWorker &p) { call(p); }, std::move(expected)};
}

// The anchor mask is set but has no place in the expected gps row, so a writer that stored it
// would fail on the number of values.
inline gps_data_t position(float x, float y, float z, float compass)
{
    gps_data_t g;
    g.x = x;
    g.y = y;
    g.z = z;
    g.compass = compass;
    g.anchor_mask = 0x3F;
    return g;
}

// Every table but game, with the kinds of its values: reals rounded to six
// significant digits, texts verbatim, bases numbered 11 and 12.
inline const QVector<RowCase> &rowCases()
{
    // Built once, on the first call. In the remainhp cases 0x80 with 1 becomes base 11, while 0xFF
    // with 10 stays 10: only the exact value 0x80 selects a base, not that bit being set.
    static const QVector<RowCase> cases = {
        rowCase("hpchange of the red base", "hpchange", "HPCHANGE",
                [](auto &r) {
                    // 0x80 with 1 gives 11. The 4 is not stored, and the reason text moves behind
                    // the amount. 255 and 65535 must come back as positive integers.
                    return r.appendhpchange(255, 0x80, 1, 0, QStringLiteral("2:05,030"), QStringLiteral("Attacked"),
                                            4, QStringLiteral("-"), 65535, 3.14159274f);
                },
                {255, 11, QStringLiteral("2:05,030"), 0, QStringLiteral("-"), 65535, QStringLiteral("Attacked"),
                 3.14159}),
        rowCase("hpchange heal of robot 7", "hpchange", "HPCHANGE",
                [](auto &r) {
                    // Here the flag is 2, so number 7 is stored unchanged.
                    return r.appendhpchange(0, 2, 7, 8, QStringLiteral("0:00,001"),
                                            QStringLiteral("Occupy Add Blood Area"), 1, QStringLiteral("+"), 100,
                                            12.3456789f);
                },
                {0, 7, QStringLiteral("0:00,001"), 8, QStringLiteral("+"), 100,
                 QStringLiteral("Occupy Add Blood Area"), 12.3457}),
        rowCase("gps", "gps", "DB gps",
                [](auto &r) {
                    // As a float, 359.99999 is already 360, so a compass of 360 is a valid stored
                    // value.
                    return r.append_gps(3, QStringLiteral("0:10,000"),
                                        position(1.23456789f, -4.5f, 0.0f, 359.99999f));
                },
                {3, QStringLiteral("0:10,000"), 1.23457, -4.5, 0.0, 360.0}),
        rowCase("score", "score", "DB score",
                [](auto &r) {
                    return r.append_score(3, QStringLiteral("Draw"), QStringLiteral("2026-12-17 03:00:00"), 420);
                },
                {3, QStringLiteral("Draw"), QStringLiteral("2026-12-17 03:00:00"), 420}),
        rowCase("robot_info of the red base", "robot_info", "DB robot_info",
                [](auto &r) {
                    // The caller passes base number 11 ready-made, without a flag. The sixth
                    // argument is the product of the two before it, 24.123456 * 1.5 = 36.185184,
                    // and is rounded by itself to 36.1852.
                    return r.append_robot_status(11, QStringLiteral("1:00,000"), 10000, 24.123456f, 1.5f,
                                                 36.185184f, 70);
                },
                {11, QStringLiteral("1:00,000"), 10000, 24.1235, 1.5, 36.1852, 70}),
        rowCase("weapon_fire of the blue base", "weapon_fire", "DB",
                [](auto &r) {
                    // 0x80 with 2 gives 12; the flag itself is not stored.
                    return r.append_weapon_fire(0x80, 2, QStringLiteral("0:01,500"), QStringLiteral("Golf"),
                                                12.3456789f, 10.0f);
                },
                {12, QStringLiteral("0:01,500"), QStringLiteral("Golf"), 12.3457, 10.0}),
        rowCase("weapon_fire of robot 3", "weapon_fire", "DB",
                [](auto &r) {
                    // Rounding counts significant digits, not decimals: six decimals would turn
                    // 1e-7 into 0. It also removes the float error of 0.1f, which would otherwise
                    // differ from the double 0.1.
                    return r.append_weapon_fire(1, 3, QStringLiteral("0:02,000"), QStringLiteral("Unknown:9"), 0.1f,
                                                1e-7f);
                },
                {3, QStringLiteral("0:02,000"), QStringLiteral("Unknown:9"), 0.1, 1e-07}),
        rowCase("remainhp of an offline base", "remainhp", "DB remainhp",
                [](auto &r) { return r.append_remain_hp(0x80, 1, 0xFFFF, 0); }, {11, 65535, 0}),
        rowCase("remainhp of robot 10", "remainhp", "DB remainhp",
                [](auto &r) { return r.append_remain_hp(0xFF, 10, 1500, 1); }, {10, 1500, 1}),
        rowCase("magazine", "magazine", "DB Magazine",
                [](auto &r) { return r.append_magazine(1, QStringLiteral("3:00,000"), 200); },
                {1, QStringLiteral("3:00,000"), 200}),
        rowCase("mainbuff", "mainbuff", "DB Mainbuff",
                [](auto &r) { return r.append_mainbuff(0, QStringLiteral("2:00,100"), 3, 6); },
                {0, QStringLiteral("2:00,100"), 3, 6}),
        rowCase("pillar", "pillar", "DB Pillar",
                [](auto &r) { return r.append_pillar(5, QStringLiteral("1:11,111"), 4); },
                {5, QStringLiteral("1:11,111"), 4}),
        rowCase("shortcut", "shortcut", "DB Shortcut",
                [](auto &r) { return r.append_shortcut(1, QStringLiteral("4:59,999"), 2); },
                {1, QStringLiteral("4:59,999"), 2}),
        rowCase("airport", "airport", "DB Airport",
                [](auto &r) { return r.append_airport(0, QStringLiteral("0:30,000"), 3); },
                {0, QStringLiteral("0:30,000"), 3}),
        rowCase("robot_data_statistics", "robot_data_statistics", "DB robot data",
                [](auto &r) {
                    return r.append_robot_data_statistics(2, 2, 4500, 30, 5, 123.456789f, 3.3333333f, 200, 2, 1);
                },
                {2, 2, 4500, 30, 5, 123.457, 3.33333, 200, 2, 1}),
        rowCase("team_data_statistics", "team_data_statistics", "DB team data",
                [](auto &r) {
                    // 66.0 stands among integers but must be stored as a real, and "1:05" must
                    // remain text.
                    return r.append_team_data_statistics(1, 12000, 3, 400, 0, 66.0f, 900, 2, 1, 1, 1, 350,
                                                         QStringLiteral("1:05"));
                },
                {1, 12000, 3, 400, 0, 66.0, 900, 2, 1, 1, 1, 350, QStringLiteral("1:05")}),
        rowCase("punishment", "punishment", "DB punishment",
                [](auto &r) { return r.append_punish(QStringLiteral("0:42,000"), 2, 1); },
                {QStringLiteral("0:42,000"), 2, 1}),
        rowCase("punishment text verbatim", "punishment", "DB punishment",
                [](auto &r) { return r.append_punish(QStringLiteral("it's; 100% %1 %s \"x\""), 1, 2); },
                {QStringLiteral("it's; 100% %1 %s \"x\""), 1, 2}),
    };
    // Returned by reference to the static list, so a test may hold a reference to one case for as
    // long as it runs.
    return cases;
}

} // namespace recordstest
