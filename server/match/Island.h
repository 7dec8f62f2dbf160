// The resource island on the field: a regular hexagon centred at x 14.0 m,
// y 7.5 m with a circumradius of 2.771 m and two corners on the x axis.
#pragma once

#include "RobotProtocol.h" // gps_data_t

// True when the reported position lies on the island. Computed in single
// precision with the exact decimal constants 14.0, 7.5, 2.771, 2.4 and 3.0;
// a position that is not a number is not on it.
bool isOnIsland(const gps_data_t &gps);
