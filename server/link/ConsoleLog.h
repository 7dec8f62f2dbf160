// Developer diagnostics on standard output: one line per call, with a level
// colour (ANSI, only when stdout is a terminal), a module tag and a running
// line number shared by all threads.
#pragma once

#include <cstdarg>
#include <cstdio>

enum ConsoleLevel : int {
    CONSOLE_PLAIN = 0,
    CONSOLE_SUCCESS = 1,
    CONSOLE_WARNING = 2,
    CONSOLE_ERROR = 3,
    CONSOLE_EVENT = 4,
    CONSOLE_NOTE = 5,
    CONSOLE_INFO = 6,
};

void consoleLog(int level, const char *module, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void consoleLogV(int level, const char *module, const char *format, va_list args);
void consoleLogInfo(const char *module, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

namespace consolelog {
// Test seam: send lines to another stream and force colour on or off
// (colourMode -1 = decide by isatty, 0 = never, 1 = always).
void setOutput(FILE *out, int colourMode = -1);
// Resets the process-wide line counter (tests only).
void resetCounter();
} // namespace consolelog
