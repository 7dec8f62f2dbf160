// Milliseconds of one monotonic clock shared by the match rules, counted from
// its first use in the process. Rules that measure intervals take a clock
// function and fall back to this one, so tests can step them instead.
#pragma once

#include <QtGlobal>

qint64 steadyMilliseconds();
