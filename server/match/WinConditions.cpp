/*
 * Answers questions about win-condition ids and check sets, keeping no state. Ids serve directly
 * as array indexes, so those from outside pass a range check first.
 */
#include "WinConditions.h"

#include <QCoreApplication>

namespace winconditions {

namespace {

// The order must follow win_condition_t, because name() indexes by id. The macro only marks the
// texts; the translation is looked up at each call of name().
const char *const kNames[WIN_CONDITION_COUNT] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "基地被摧毁"),
    QT_TRANSLATE_NOOP("SkirmixServer", "可移动机器人被团灭"),
    QT_TRANSLATE_NOOP("SkirmixServer", "比赛时间到，基地与机器人剩余血量"),
    QT_TRANSLATE_NOOP("SkirmixServer", "比赛时间到，机器人剩余血量"),
    QT_TRANSLATE_NOOP("SkirmixServer", "比赛时间到，基地血量"),
};

} // namespace

QString name(int id)
{
    if (id < 0 || id >= WIN_CONDITION_COUNT)
        return QString();
    return QCoreApplication::translate("SkirmixServer", kNames[id]);
}

bool isBaseCondition(int id)
{
    return id == WIN_CONDITION_BASE_DESTROYED || id == WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP ||
           id == WIN_CONDITION_TIMEOUT_BASE_HP;
}

bool accepted(const Checks &checked)
{
    if (checked[WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP] && checked[WIN_CONDITION_TIMEOUT_ROBOT_HP] &&
        checked[WIN_CONDITION_TIMEOUT_BASE_HP])
        return false;
    for (bool on : checked)
        if (on)
            return true;
    return false;
}

Checks loadDefaults()
{
    Checks c{};
    c[WIN_CONDITION_BASE_DESTROYED] = true;
    c[WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP] = true;
    return c;
}

Checks defaultModel()
{
    Checks c{};
    c[WIN_CONDITION_TIMEOUT_BASE_AND_ROBOT_HP] = true;
    c[WIN_CONDITION_TIMEOUT_BASE_HP] = true;
    return c;
}

bool eachOnce(const Ids &ids)
{
    Checks seen{};
    for (int id : ids) {
        // The range test comes first, so seen is not read outside its bounds. Five valid ids
        // without a repeat must cover all five conditions; {0, 1, 2, 3, 3} fails at the second 3.
        if (id < 0 || id >= WIN_CONDITION_COUNT || seen[static_cast<size_t>(id)])
            return false;
        seen[static_cast<size_t>(id)] = true;
    }
    return true;
}

int storedId(int value)
{
    return (value >= 0 && value < WIN_CONDITION_COUNT) ? value : -1;
}

uint8_t storedFlags(int value)
{
    // Masking drops foreign bits: 50 (32+16+2) becomes 48.
    return static_cast<uint8_t>(value & USABLE_ROW_FLAGS);
}

} // namespace winconditions
