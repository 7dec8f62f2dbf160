// Meta-type declarations of the link types that travel through queued
// signals, in one place so every user of them sees the same declaration.
#pragma once

#include "frame.h"

#include <QMetaType>

Q_DECLARE_METATYPE(robot_property_t)
