/* A compiled stand-in for the sandbox's iwinfo script, for the benchmark: it
 * does what the script does (one line "iwinfo" in $FAKE_TOOL_LOG, then the
 * text of $FAKE_IWINFO on standard output) without starting a shell, as the
 * module's own iwinfo, a compiled program, starts. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    const char *log = getenv("FAKE_TOOL_LOG");
    const char *text = getenv("FAKE_IWINFO");
    if (log && *log) {
        int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            (void)!write(fd, "iwinfo\n", 7);
            close(fd);
        }
    }
    if (text && *text) {
        int fd = open(text, O_RDONLY);
        if (fd >= 0) {
            char buf[4096];
            ssize_t r;
            while ((r = read(fd, buf, sizeof buf)) > 0) {
                if (write(1, buf, (size_t)r) != r)
                    break;
            }
            close(fd);
        }
    }
    return getenv("FAKE_IWINFO_FAIL") ? 1 : 0;
}
