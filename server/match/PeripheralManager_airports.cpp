// The field-device manager's airports: opening, occupation, achievement with
// its heals, and cooling.
#include "PeripheralManager.h"

#include "PeripheralHelpers.h"
#include "RobotProtocol.h"
#include "le.h"

#include <QTimer>

using periph::msOfSeconds;
using periph::validSideIndex;

// Takes each airport from open through occupying and achieved to cooling, then back to open.
// Device reports start, abandon or end an occupation, while occupationTimer leads to achievement,
// healTimer repeats the heals and coolingEnd measures the empty time before reopening. The state
// lives in the shared record, where status and flags share one byte, so it is read and changed
// through the small accessors. A report is stored before it is judged, because the start of
// cooling reads the stored occupancy.
uint8_t PeripheralManager::airportStatus(int airport) const
{
    return airportStatusOf(status->airport[airport].status_flags);
}

void PeripheralManager::setAirportStatus(int airport, uint8_t s)
{
    status->airport[airport].status_flags = airportWithStatus(status->airport[airport].status_flags, s);
}

bool PeripheralManager::airportFlag(int airport, uint8_t flag) const
{
    return (status->airport[airport].status_flags & flag) != 0;
}

// Changes just the bits in flag and keeps the rest of the shared byte: with 0x13 and flag 0x10,
// switching off leaves 0x03.
void PeripheralManager::setAirportFlag(int airport, uint8_t flag, bool on)
{
    uint8_t b = status->airport[airport].status_flags;
    b = on ? static_cast<uint8_t>(b | flag) : static_cast<uint8_t>(b & ~flag);
    status->airport[airport].status_flags = b;
}

void PeripheralManager::startAllAirPort()
{
    // When called directly before the timer is due, this stops the timer from opening both
    // airports a second time and cutting short an occupation.
    airportsStartTimer->stop();
    startAirPort(0);
    startAirPort(1);
}

void PeripheralManager::startAirPort(int index)
{
    if (!validSideIndex(index))
        return;
    // Opens from whatever state the airport is in. An occupation starts only with the next report
    // that shows the platform occupied.
    setAirportStatus(index, AIRPORT_STATUS_OPEN);
    status->airport[index].airport_param = AIRPORT_PARAM_DEFAULT;
    emit airportChange(index, AIRPORT_STATUS_OPEN);
}

// Needs at least four bytes: the low half of byte 0 is the occupancy, bytes 2 and 3 are the load.
// The index is not checked here, so it must be 0 or 1.
void PeripheralManager::handleAirportReport(int a, const uint8_t *data)
{
    const uint8_t o = data[0] & 0x0F;
    const uint16_t v = le_get_u16(data + 2);
    status->airport[a].occupancy = o;
    status->airport[a].load = v;
    // The first load above zero after achievement arms the zero-load test below. Until then a zero
    // load does not end the achieved phase.
    if (v > 0)
        awaitingLoad[a] = 0;
    // A cooling airport counts the time its platform is reported empty.
    if (airportStatus(a) == AIRPORT_STATUS_COOLING)
        coolingEnd[a]->setRunning(o == AIRPORT_EMPTY);
    // AIRPORT_OTHER ends an occupation just as an empty platform does, but it does not count as
    // empty time while cooling.
    const bool empty = o == AIRPORT_EMPTY || o == AIRPORT_OTHER;
    const bool forced = airportFlag(a, AIRPORT_FLAG_FORCED);
    switch (airportStatus(a)) {
    case AIRPORT_STATUS_ACHIEVED:
        occupationTimer[a]->stop();
        // A load that drops back to zero starts cooling even when the occupation is forced; the
        // forced flag only excuses an empty platform.
        if ((v == 0 && awaitingLoad[a] == 0) || (empty && !forced))
            startAirportCooling(a);
        break;
    case AIRPORT_STATUS_OCCUPYING:
        // Leaving early loses the progress: after 7 of 10 s the airport is open again, and the
        // next occupation needs the full 10 s.
        if (empty && !forced) {
            setAirportStatus(a, AIRPORT_STATUS_OPEN);
            occupationTimer[a]->stop();
            emit airportChange(a, AIRPORT_STATUS_OPEN);
        }
        break;
    case AIRPORT_STATUS_OPEN:
        occupationTimer[a]->stop();
        if (o == AIRPORT_OCCUPIED)
            startAirportOccupying(a);
        break;
    // A cooling airport ignores occupancy here, so a new report cannot reopen it or start an
    // occupation.
    default:
        break;
    }
}

// Restarts the full occupation time on every call. The signal goes out before the record changes,
// so a directly connected listener still reads the old status there.
void PeripheralManager::startAirportOccupying(int a)
{
    if (!validSideIndex(a))
        return;
    emit airportChange(a, AIRPORT_STATUS_OCCUPYING);
    occupationTimer[a]->stop();
    setAirportStatus(a, AIRPORT_STATUS_OCCUPYING);
    occupationTimer[a]->start(msOfSeconds(config.airport_occupation_time));
}

void PeripheralManager::setAirportForced(int airport, bool forced)
{
    if (validSideIndex(airport))
        setAirportFlag(airport, AIRPORT_FLAG_FORCED, forced);
}

void PeripheralManager::airportAchieved(int a)
{
    occupationTimer[a]->stop();
    // Set again at each achievement, so a load seen during the occupation does not count as the
    // first one.
    awaitingLoad[a] = 1;
    setAirportStatus(a, AIRPORT_STATUS_ACHIEVED);
    emit airportChange(a, AIRPORT_STATUS_ACHIEVED);
    // Drops any time left from an earlier cooling, which airportTick() would otherwise only keep
    // paused.
    coolingEnd[a]->stop();
    airportHealRobot(a);
}

void PeripheralManager::AirPortAchieved_0()
{
    airportAchieved(0);
}

void PeripheralManager::AirPortAchieved_1()
{
    airportAchieved(1);
}

void PeripheralManager::healAirportSide(int airport, int percent)
{
    // Robot ids run 1 to 5 for airport 0 and 6 to 10 for airport 1, so the loop sends five heals.
    const int first = airport == 0 ? 1 : 6;
    for (int id = first; id < first + 5; ++id)
        emit HealRobot({ROBOT_TYPE_ANY, static_cast<uint8_t>(id)}, percent, ROBOT_OP_HEAL_AIRPORT);
}

// Gives the larger first heal at once, then starts the periodic one. With the defaults that is 5 %
// now and 1 % every 2 s until startAirportCooling() stops the timer.
void PeripheralManager::airportHealRobot(int index)
{
    if (!validSideIndex(index))
        return;
    healAirportSide(index, config.airport_start_recover);
    healTimer[index]->start(AIRPORT_HEAL_MS);
}

void PeripheralManager::airportHealPeriodic(int index)
{
    healAirportSide(index, config.airport_recover_per_second);
}

void PeripheralManager::airportHealRobotPerSecond_0()
{
    airportHealPeriodic(0);
}

void PeripheralManager::airportHealRobotPerSecond_1()
{
    airportHealPeriodic(1);
}

void PeripheralManager::startAirportCooling(int a)
{
    if (!validSideIndex(a))
        return;
    setAirportStatus(a, AIRPORT_STATUS_COOLING);
    emit airportChange(a, AIRPORT_STATUS_COOLING);
    healTimer[a]->stop();
    startCoolingTime(a);
    occupationTimer[a]->stop();
    // The forced flag holds for one occupation only; if it stayed set, the next one would ignore
    // an empty platform too.
    setAirportFlag(a, AIRPORT_FLAG_FORCED, false);
}

// The cast makes the product 64 bits wide, so a large setting cannot overflow an int. The default
// 60 s gives 60000 ms.
void PeripheralManager::startCoolingTime(int a)
{
    // airport_cooling_time seconds of empty platform in total, measured from
    // now while the last report shows it empty.
    coolingEnd[a]->start(static_cast<qint64>(config.airport_cooling_time) * 1000);
    coolingEnd[a]->setRunning(status->airport[a].occupancy == AIRPORT_EMPTY);
}

// The status check keeps a late end of the time from reopening an airport that has already moved
// on to another state.
void PeripheralManager::coolingEnded(int a)
{
    // No signal: the main window learns the reopening from the record.
    if (airportStatus(a) == AIRPORT_STATUS_COOLING)
        setAirportStatus(a, AIRPORT_STATUS_OPEN);
}

void PeripheralManager::airportTick()
{
    for (int a = 0; a < 2; ++a) {
        RuleDeadline &end = *coolingEnd[a];
        if (airportStatus(a) != AIRPORT_STATUS_COOLING) {
            // Only cooling counts; the time left waits.
            end.setRunning(false);
            continue;
        }
        if (end.isIdle()) {
            // Set cooling without the cooling step: the time starts now.
            startCoolingTime(a);
        } else if (end.isReached()) {
            // Reopens an airport that is still marked cooling although its time is up, and skips
            // the restart of the clock below.
            coolingEnded(a);
            continue;
        }
        // Follows the record at each tick, so the time pauses or resumes even when the occupancy
        // changed without a report.
        end.setRunning(status->airport[a].occupancy == AIRPORT_EMPTY);
        end.poll();
    }
}
