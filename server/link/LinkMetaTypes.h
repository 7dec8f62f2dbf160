// Meta-type declarations of the link types that travel through queued
// signals, in one place so every user of them sees the same declaration.
#pragma once

#include "frame.h"

#include <QMetaType>

#include <cstdint>

Q_DECLARE_METATYPE(robot_property_t)

// Registers the frame-address types under the names the queued signals of
// the links spell them with: "robot_property_t", "uint16_t", "uint8_t".
inline void registerLinkMetaTypes()
{
    qRegisterMetaType<robot_property_t>("robot_property_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<uint8_t>("uint8_t");
}
