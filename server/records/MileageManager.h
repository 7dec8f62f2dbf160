// Distance travelled and largest one-second step of each unit, from the
// positions the units report. update() runs once a second.
#pragma once

#include "RobotProtocol.h" // gps_data_t
#include "frame.h"         // robot_property_t

#include <QObject>

class MileageManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int SLOTS = 12;

    MileageManager();
    ~MileageManager() override;

    // Every distance, step and position back to nothing.
    void reset();
    // The unit's latest position. A unit without statistics slot and a
    // position that is not finite are ignored.
    void setPosition(robot_property_t robot, gps_data_t gps);
    // One step for every slot: the distance from the position taken at the
    // previous step to the latest one. Distance is counted from the first
    // position reported after a reset, not from the field's origin; a step
    // too long to be a number is not counted.
    void update();

    float mileage(int slot) const;
    float maxSpeed(int slot) const;

private:
    struct Track {
        float mileage = 0.0f;
        float maxSpeed = 0.0f;
        gps_data_t current;
        gps_data_t previous;
        bool hasCurrent = false;
        bool hasPrevious = false;
    };
    Track m_tracks[SLOTS];
};
