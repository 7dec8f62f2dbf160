// The identity registry of the robot link: which controller (uid) reports as
// robot 1-10 and as base 1-2. The first report of an id registers its uid;
// a report with another uid is a collision and is refused. Before the fight a
// newcomer with a stronger link takes the id over. Collision notices of each
// kind (robots, bases) are limited to one per 200 ms.
//
// The uid and link-quality tables belong to the owner and are passed in by
// reference; the notice clocks are kept here for the life of the registry.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>

class RobotRegistry {
public:
    using Clock = std::function<qint64()>; // monotonic milliseconds
    static constexpr qint64 NOTICE_INTERVAL_MS = 200;

    enum class Kind { Robot, Base };

    RobotRegistry(std::array<uint32_t, 10> &robotUids, std::array<uint32_t, 10> &robotRssi,
                  std::array<uint32_t, 2> &baseUids, std::array<uint32_t, 2> &baseRssi, Clock clock = Clock());

    void setClock(Clock clock);

    struct Check {
        bool accepted = false;   // the report may be processed
        bool collision = false;  // another uid holds the id
        bool showNotice = false; // the collision notice is due now
        bool takenOver = false;  // the newcomer now holds the id
        uint32_t previousUid = 0;
    };
    // id: 1-10 for robots, 1-2 for bases; other ids are refused without a
    // notice. beforeFight: the match has not reached the fight yet.
    Check check(Kind kind, int id, uint32_t uid, uint8_t rssi, bool beforeFight);

    // Registered uid of an id (0 = none).
    uint32_t uidOf(Kind kind, int id) const;
    void clearAll();
    void clearRobot(int id);

private:
    qint64 now() const;

    std::array<uint32_t, 10> &robotUids;
    std::array<uint32_t, 10> &robotRssi;
    std::array<uint32_t, 2> &baseUids;
    std::array<uint32_t, 2> &baseRssi;
    Clock clock;
    // Time of the last notice per kind; unset until the first collision.
    std::array<qint64, 2> noticeAt{};
    std::array<bool, 2> noticeClockStarted{};
};
