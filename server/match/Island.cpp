/*
 * Folds the position onto one quadrant by symmetry, then tests the slanted edge.
 */
#include "Island.h"

#include <cmath>

bool isOnIsland(const gps_data_t &gps)
{
    const float dx = std::fabs(gps.x - 14.0f);
    const float dy = std::fabs(gps.y - 7.5f);
    // Negated comparisons, so a NaN fails here.
    if (!(dx <= 2.771f) || !(dy <= 2.4f))
        return false;
    return dy / std::sqrt(3.0f) < 2.771f - dx;
}
