/*
 * Turns device status codes into panel texts by indexing fixed tables, and decides when a bullet
 * fault is due to be announced. The table lookups share pick, which answers an empty string for a
 * code without an entry. BulletAlerts keeps a time stamp per station and fault; check compares it
 * with the time the caller passes in and fetches the text once the hold has passed.
 */
#include "DevicePanelTexts.h"

#include <QCoreApplication>

namespace devicepanel {

namespace {

QString pick(int value, const char *const *texts, int count)
{
    if (value < 0 || value >= count || texts[value] == nullptr)
        return QString();
    // The English text is the lookup key within this context, so changing a table entry's spelling
    // or the context loses its translation.
    return QCoreApplication::translate("SkirmixServer", texts[value]);
}

// Takes the table by reference so that its length is deduced; a table that grows needs no count
// changed elsewhere.
template <int N>
QString pick(int value, const char *const (&texts)[N])
{
    return pick(value, texts, N);
}

const char *const kRuneStatus[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Inactive"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Available"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Activating"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Achieved"),
};

// Codes 2 and 3 have no text; the null entries keep "Warning" at index 4.
const char *const kShortcut[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Shortcut Close"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Shortcut Open"),
    nullptr,
    nullptr,
    QT_TRANSLATE_NOOP("SkirmixServer", "Warning"),
};

const char *const kAirport[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Inactive"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Available"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Activating"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Achieved"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Attack Inactive"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Warning"),
};

const char *const kPillar[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Inactive"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Available"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Red Activating"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Blue Activating"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Red Achieved"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Pillar Blue Achieved"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Warning"),
};

const char *const kCard[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "No RFID"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Red RFID"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Blue RFID"),
};

const char *const kBullet[] = {
    QT_TRANSLATE_NOOP("SkirmixServer", "Nomal"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Blocking"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Empty"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Moto Error"),
    QT_TRANSLATE_NOOP("SkirmixServer", "Speed Error"),
};

// Indexed by station, then by code; code 0 is no fault and stays null.
const char *const kAlert[2][5] = {
    {
        nullptr,
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 0 Blocking"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 0 Empty"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 0 Moto Error"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 0 Speed Error"),
    },
    {
        nullptr,
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 1 Blocking"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 1 Empty"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 1 Moto Error"),
        QT_TRANSLATE_NOOP("SkirmixServer", "Bullets 1 Speed Error"),
    },
};

} // namespace

QString runeStatusText(int status)
{
    return pick(status, kRuneStatus);
}

QString runeDataCaption(int status)
{
    // Status 3 is "Achieved" in kRuneStatus.
    return status == 3 ? QCoreApplication::translate("SkirmixServer", "Time:")
                       : QCoreApplication::translate("SkirmixServer", "Target:");
}

QString shortcutText(int status)
{
    return pick(status, kShortcut);
}

QString airportText(int status)
{
    return pick(status, kAirport);
}

QString airportWeightStyle(int weight)
{
    // Weights 1 to 19 are red; 0 and 20 are black.
    return (weight >= 1 && weight <= 19) ? QStringLiteral("color:red") : QStringLiteral("color:black");
}

QString pillarStatusText(int status)
{
    return pick(status, kPillar);
}

QString pillarCardText(int card)
{
    return pick(card, kCard);
}

QString bulletStatusText(int code)
{
    return pick(code, kBullet);
}

QString bulletAlertText(int station, int code)
{
    if (station < 0 || station > 1)
        return QString();
    return pick(code, kAlert[station]);
}

} // namespace devicepanel

qint64 BulletAlerts::holdMs(int station, int code)
{
    // Station 1 waits 500 ms for codes other than 4; code 4, and every code at station 0, waits
    // 700 ms.
    return (station == 1 && code != 4) ? 500 : 700;
}

QString BulletAlerts::check(int station, int code, qint64 nowMs)
{
    if (station < 0 || station > 1 || code < 1 || code > FAULTS)
        return QString();
    // Fault codes start at 1, the stamp arrays at 0.
    const int f = code - 1;
    // The first sighting only starts the clock, so it gives no text.
    if (!stamped[station][f]) {
        stamped[station][f] = true;
        stamp[station][f] = nowMs;
    }
    // The hold must be exceeded, not just reached: station 1, code 1, first seen at 1000 ms, is
    // still silent at 1500 and announced at 1501.
    if (nowMs - stamp[station][f] <= holdMs(station, code))
        return QString();
    // Restarting the hold spaces out the repeats: after 1501 the next text comes at 2002 at the
    // earliest.
    stamp[station][f] = nowMs;
    return devicepanel::bulletAlertText(station, code);
}
