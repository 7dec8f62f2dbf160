// The JSON bodies the web client posts: the login, the result and statistics
// uploads, and the live-broadcast documents. Every object comes out with its
// members in ascending order of their keys, serialised compactly.
#pragma once

#include "CurrentGameInfo.h"
#include "GameDataStatistics.h"
#include "GameStatus.h"
#include "PeripheralStatus.h"
#include "ResultReport.h"
#include "frame.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Field devices whose online state game_peri.json carries (index 0-6).
constexpr int kReportedDeviceCount = 7;

namespace webbodies {

QByteArray loginBody(int divisionId, const QString &login, const QString &password);

// The result upload (competition server and game_result.json).
QByteArray resultBody(const result_report_t &report, const game_status_t &status,
                      const current_game_info_t &game, const QString &token);

// The statistics upload (competition server and game_statistics.json).
QByteArray statisticsBody(const team_data_t &red, const team_data_t &blue);

// The countdown game_hp.json shows for the match state of the record.
int gameCountdown(const game_status_t &status);

// game_hp.json; robotStates: the twelve per-unit state bytes.
QByteArray hpBody(const game_status_t &status, const uint8_t robotStates[12],
                  const current_game_info_t &game, const QString &token);

// game_peri.json; online: the answers for devices 0-6.
QByteArray peripheralsBody(const peripheral_status_t &status, const bool online[kReportedDeviceCount]);

// weaponfire.json from a weapon-fire payload (9 bytes).
QByteArray weaponFireBody(const uint8_t *payload, const robot_property_t &robot, const QString &token);

// hpchange.json from the first 7 bytes of an HP-change payload.
QByteArray hpChangeBody(const uint8_t *payload, const robot_property_t &robot);

QByteArray runeBody(int runeType, int location, const robot_property_t &robot);

QByteArray punishBody(int teamId, int type);

// game_schedule.json.
QByteArray scheduleBody(const current_game_info_t &game);

} // namespace webbodies
