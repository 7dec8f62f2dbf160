#include "ConsoleLog.h"

#include <atomic>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> g_lineCounter{0};
std::atomic<FILE *> g_out{nullptr};
std::atomic<int> g_colourMode{-1};

// Console attributes 7, 10, 14, 12, 13, 9, 11 as terminal colours.
const char *const kColours[7] = {
    "\033[0;37m", // grey
    "\033[1;32m", // bright green
    "\033[1;33m", // bright amber
    "\033[1;31m", // bright red
    "\033[1;35m", // bright magenta
    "\033[1;34m", // bright blue
    "\033[1;36m", // bright cyan
};
const char *const kReset = "\033[0m";

FILE *output()
{
    FILE *f = g_out.load();
    return f ? f : stdout;
}

bool useColour(FILE *f)
{
    const int mode = g_colourMode.load();
    if (mode >= 0)
        return mode == 1;
    const int fd = fileno(f);
    return fd >= 0 && isatty(fd);
}

} // namespace

void consoleLogV(int level, const char *module, const char *format, va_list args)
{
    if (level < 0 || level > 6)
        level = CONSOLE_PLAIN;
    FILE *f = output();
    // No usable output (standard output closed, as for a detached process):
    // nothing is printed and the line number is not used up.
    if (!f)
        return;
    const int fd = fileno(f);
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return;
    const int line = g_lineCounter.fetch_add(1);
    const char *tag = (module && *module) ? module : "default";

    // Build the whole line first and write it once, so lines of different
    // threads never interleave in the middle.
    std::string text;
    const bool colour = useColour(f);
    if (colour)
        text += kColours[level];
    std::string prefix(std::strlen(tag) + 32, '\0');
    const int plen = std::snprintf(&prefix[0], prefix.size(), "[%-8s @ %4d] ", tag, line);
    prefix.resize(plen > 0 ? static_cast<size_t>(plen) : 0);
    text += prefix;
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int need = std::vsnprintf(small, sizeof small, format ? format : "", copy);
    va_end(copy);
    if (need >= 0 && static_cast<size_t>(need) < sizeof small) {
        text += small;
    } else if (need > 0) {
        std::string big(static_cast<size_t>(need) + 1, '\0');
        std::vsnprintf(&big[0], big.size(), format, args);
        big.resize(static_cast<size_t>(need));
        text += big;
    }
    if (colour)
        text += kReset;
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

void consoleLog(int level, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    consoleLogV(level, module, format, args);
    va_end(args);
}

void consoleLogInfo(const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    consoleLogV(CONSOLE_SUCCESS, module, format, args);
    va_end(args);
}

namespace consolelog {
void setOutput(FILE *out, int colourMode)
{
    g_out.store(out);
    g_colourMode.store(colourMode);
}
void resetCounter() { g_lineCounter.store(0); }
} // namespace consolelog
