/*
 * Turns a team and a level into a counter index, the bytes sent to the clients and the log texts,
 * and keeps no state. Only counterIndex() checks its arguments, and operatorLogText() depends on
 * that check before it reads the text table.
 */
#include "RefereeWarnings.h"

#include <QCoreApplication>

namespace refereewarnings {

namespace {

// Indexed by counterIndex().
const char *const kLogTexts[COUNTER_COUNT] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Send  level 1 warning to red team!"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Send  level 1 warning to blue team!"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Send  level 2 warning to red team!"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Send  level 2 warning to blue team!"),
};

} // namespace

int counterIndex(int team, int level)
{
    if ((team != 1 && team != 2) || (level != 1 && level != 2))
        return -1;
    // The level picks a pair and the team the place in it: blue at level 2 gives (2 - 1) * 2 + (2
    // - 1) = 3. The text table has to keep this order.
    return (level - 1) * 2 + (team - 1);
}

bool notifiesRobots(int level)
{
    return level == 2;
}

QByteArray clientPayload(int team, int level, uint8_t value)
{
    QByteArray out(3, '\0');
    out[0] = static_cast<char>(static_cast<uint8_t>(team));
    out[1] = static_cast<char>(static_cast<uint8_t>(level));
    out[2] = static_cast<char>(value);
    return out;
}

QString packetLogLine(int team)
{
    return QStringLiteral("Send warning data to %1 team!")
        .arg(team == 1 ? QStringLiteral("Red") : QStringLiteral("Blue"));
}

QString operatorLogText(int team, int level)
{
    const int index = counterIndex(team, level);
    if (index < 0)
        return QString();
    // The table entries are only marked for translation, so the lookup happens here and follows
    // the translator installed at the time of the call.
    return QCoreApplication::translate("SkirmixServer", kLogTexts[index]);
}

} // namespace refereewarnings
