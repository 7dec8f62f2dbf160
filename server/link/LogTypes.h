// Line types of the operator log: they pick the icon and colour a line gets in
// the log viewer, and travel with every appendServerLog signal.
#pragma once

enum LogType : int {
    LOG_TYPE_MESSAGE = 0,
    LOG_TYPE_USER = 1,
    LOG_TYPE_ALERT = 2,
    LOG_TYPE_OK = 3,
    LOG_TYPE_SYSTEM = 4,
};
