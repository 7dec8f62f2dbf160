/*
 * Binds ids to uids in arrays the caller owns and must keep alive as long as the registry. check()
 * registers, refuses or replaces a holder and writes uid and link quality together; the clear
 * methods free an id for the next report to claim.
 */
#include "RobotRegistry.h"

#include "SteadyClock.h"

RobotRegistry::RobotRegistry(std::array<uint32_t, 10> &robotUids, std::array<uint32_t, 10> &robotRssi,
                             std::array<uint32_t, 2> &baseUids, std::array<uint32_t, 2> &baseRssi, Clock clock)
    : robotUids(robotUids)
    , robotRssi(robotRssi)
    , baseUids(baseUids)
    , baseRssi(baseRssi)
    , clock(std::move(clock))
{
}

void RobotRegistry::setClock(Clock c)
{
    clock = std::move(c);
}

qint64 RobotRegistry::now() const
{
    return clock ? clock() : steadyMilliseconds();
}

RobotRegistry::Check RobotRegistry::check(Kind kind, int id, uint32_t uid, uint8_t rssi, bool beforeFight)
{
    Check c;
    const bool robot = kind == Kind::Robot;
    const int count = robot ? int(robotUids.size()) : int(baseUids.size());
    if (id < 1 || id > count)
        return c;
    uint32_t &registered = robot ? robotUids[size_t(id - 1)] : baseUids[size_t(id - 1)];
    uint32_t &quality = robot ? robotRssi[size_t(id - 1)] : baseRssi[size_t(id - 1)];

    if (registered == 0 || registered == uid) {
        registered = uid;
        quality = rssi;
        c.accepted = true;
        return c;
    }

    c.collision = true;
    c.previousUid = registered;
    const auto k = size_t(robot ? 0 : 1);
    const qint64 t = now();
    // The first collision only starts the interval: at 1000 ms it is silent, at 1200 ms the
    // difference of 200 is not yet enough, at 1201 ms a notice is due.
    if (!noticeClockStarted[k]) {
        noticeClockStarted[k] = true;
        noticeAt[k] = t;
    } else if (t - noticeAt[k] > NOTICE_INTERVAL_MS) {
        c.showNotice = true;
        noticeAt[k] = t;
    }
    // accepted stays false here; the newcomer's next report matches the registered uid and passes.
    // Equal rssi keeps the holder.
    if (beforeFight && rssi > quality) {
        registered = uid;
        quality = rssi;
        c.takenOver = true;
    }
    return c;
}

uint32_t RobotRegistry::uidOf(Kind kind, int id) const
{
    if (kind == Kind::Robot)
        return (id >= 1 && id <= int(robotUids.size())) ? robotUids[size_t(id - 1)] : 0;
    return (id >= 1 && id <= int(baseUids.size())) ? baseUids[size_t(id - 1)] : 0;
}

// Link qualities may stay, because check() overwrites them when it fills a slot holding 0.
void RobotRegistry::clearAll()
{
    robotUids.fill(0);
    baseUids.fill(0);
}

void RobotRegistry::clearRobot(int id)
{
    if (id >= 1 && id <= int(robotUids.size()))
        robotUids[size_t(id - 1)] = 0;
}
