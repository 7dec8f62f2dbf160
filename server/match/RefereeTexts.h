// The referee's small vocabulary: names of robot types, robots and bases, win
// reasons, HP-change reasons and shot modes, and the default maximum HP per
// robot type. All are pure functions of their argument and the installed
// translation. The free texts translate in the "QObject" context,
// robotDisplayName in the main window's ("SkirmixServer") context.
#pragma once

#include "frame.h" // robot_property_t

#include <QString>

#include <cstdint>

// "Infantry", "Hero", "sapper", "Base", else "Unknown:<value>".
QString robotTypeName(uint8_t robot_type);

// "RED-<id>" for ids up to 5, else "BLUE-<id - 5>".
QString robotLabel(uint8_t robot_id);

// Default maximum HP of a robot type: 1500 infantry, 5000 hero, 1500 engineer,
// 10000 base, 1000 for any other type.
int maxHpOfType(uint8_t robot_type);

// Display text of a win reason (1-8), else "Unknown".
QString winReasonText(int win_reason);

// Display text of an HP-change reason (0-14), else "Unknown:<value>".
QString hpChangeReasonText(int reason);

// "Normal", "Golf", "Strike" for shot modes 1-3, else "Unknown:<value>".
QString shootModeName(int shoot_mode);

// "Red Base"/"Blue Base" for bases 1 and 2, "Red <n>" for ids 1-5, "Blue <n>"
// for ids 6-10 (the id itself), else "Unknow". Translated in the main
// window's context.
QString robotDisplayName(const robot_property_t &robot);
