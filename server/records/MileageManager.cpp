/*
 * Turns reported positions into a distance and a largest step per slot. setPosition() only stores
 * the latest report; update() measures from the position it kept at its previous run, so several
 * reports between two runs count as one straight line.
 */
#include "MileageManager.h"

#include "RobotStatistics.h" // statisticsSlot

#include <cmath>

MileageManager::MileageManager() : QObject(nullptr) {}

MileageManager::~MileageManager() = default;

void MileageManager::reset()
{
    for (Track &t : m_tracks)
        t = Track();
}

void MileageManager::setPosition(robot_property_t robot, gps_data_t gps)
{
    const uint8_t slot = statisticsSlot(robot.robot_type, robot.robot_id);
    if (slot >= SLOTS)
        return;
    const float x = gps.x;
    const float y = gps.y;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    m_tracks[slot].current = gps;
    m_tracks[slot].hasCurrent = true;
}

void MileageManager::update()
{
    for (Track &t : m_tracks) {
        if (!t.hasCurrent)
            continue;
        // The first run after a report has no earlier point and only keeps one. If that was (0, 0)
        // and the next is (3, 4), the step is 5.
        if (t.hasPrevious) {
            const float dx = t.current.x - t.previous.x;
            const float dy = t.current.y - t.previous.y;
            const float step = std::sqrt(dx * dx + dy * dy);
            // Two finite but far-fetched positions can still overflow the
            // step; such a step is not counted, like a non-finite position.
            if (std::isfinite(step)) {
                t.mileage += step;
                if (t.maxSpeed < step)
                    t.maxSpeed = step;
            }
        }
        // Moves on even when the step was not counted, so the next one starts from the latest
        // position.
        t.previous = t.current;
        t.hasPrevious = true;
    }
}

float MileageManager::mileage(int slot) const
{
    return (slot >= 0 && slot < SLOTS) ? m_tracks[slot].mileage : 0.0f;
}

float MileageManager::maxSpeed(int slot) const
{
    return (slot >= 0 && slot < SLOTS) ? m_tracks[slot].maxSpeed : 0.0f;
}
