// The referee's warnings of level 1 and 2 against the red (1) or blue (2)
// team: which of the four counters a warning counts in, the client packet
// that announces it, whether the team's robots are notified, and the
// operator's log line. Texts translate in the main window's context.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace refereewarnings {

// Counters in the order red level 1, blue level 1, red level 2, blue level 2.
constexpr int COUNTER_COUNT = 4;
// Notification code a level-2 warning sends to every robot of the team.
constexpr uint16_t ROBOT_NOTIFY_CODE = 5;

// Index of the counter of (team, level), -1 for another team or level.
int counterIndex(int team, int level);
// A level-2 warning also notifies every robot of the team.
bool notifiesRobots(int level);
// Payload of CLIENT_CMD_WARNING: {team, level, value}.
QByteArray clientPayload(int team, int level, uint8_t value);
// The log-file line of a warning packet: "Send warning data to Red team!"
// for team 1, "... Blue ..." for any other team.
QString packetLogLine(int team);
// "Send  level 1 warning to red team!" and its three siblings; empty for
// another team or level.
QString operatorLogText(int team, int level);

} // namespace refereewarnings
