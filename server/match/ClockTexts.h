// Texts of match times for labels, logs and database rows.
#pragma once

#include <QString>

// "m:ss,zzz": minutes unpadded, seconds and milliseconds zero-filled
// (65432 ms gives "1:05,432").
QString formatGameTime(qint64 ms);
// "m:ss" with the seconds padded by a blank, not a zero (65 s gives "1: 5").
QString formatMinutes(int seconds);
// "m:ss" with the seconds zero-filled (the clock labels). Negative values
// keep their sign in each part ("0:-3" three seconds past zero).
QString formatClock(int seconds);
