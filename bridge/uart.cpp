/*
 * Opens the serial device as a raw terminal line and moves bytes over it through one shared
 * descriptor. open_uart stores the descriptor before it calls setup_uart, which works on the
 * stored value, and closes it again if the set-up fails. Writers pass through uart_mutex; reading,
 * opening and closing take no lock.
 */
#include "uart.h"

#include "platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int mcu_uart_fd = -1;
// Statically initialised and never destroyed, so a write racing a close
// still finds a valid lock.
pthread_mutex_t uart_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {
std::string gTtyPath;
}

bool check_uart()
{
    return mcu_uart_fd >= 0;
}

int open_uart(int /*role*/)
{
    // An open line counts as success and keeps its settings; opening it again would overwrite the
    // descriptor and leak the old one.
    if (check_uart())
        return 0;
    gTtyPath = lr_tty_path();
    // O_NOCTTY keeps the line from becoming the controlling terminal, and O_CLOEXEC closes the
    // descriptor in programs started by exec.
    const int fd = open(gTtyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        printf("open %s failed:%s\n", gTtyPath.c_str(), std::strerror(errno));
        return -1;
    }
    mcu_uart_fd = fd;
    printf("open %s successed\n", gTtyPath.c_str());
    if (setup_uart(B921600, 8, 0, 1) == 0) {
        printf("setup %s successed B921600\n", gTtyPath.c_str());
        return 0;
    }
    printf("setup %s failed\n", gTtyPath.c_str());
    close_uart();
    return -1;
}

int setup_uart(int speed, int databits, int parity, int stopbits)
{
    if (!check_uart())
        return -1;
    termios tio;
    if (tcgetattr(mcu_uart_fd, &tio) != 0)
        return -1;
    // Fully raw: every byte value passes unchanged in both directions, no
    // flow control, no break or parity marking, no signals, no echo.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cflag |= CLOCAL | CREAD;
    switch (databits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        tio.c_cflag |= PARENB;
    if (stopbits == 2)
        tio.c_cflag |= CSTOPB;
    // speed is a termios constant such as B921600, not a plain baud number.
    cfsetispeed(&tio, static_cast<speed_t>(speed));
    cfsetospeed(&tio, static_cast<speed_t>(speed));
    // With these two values a read blocks until at least one byte is there, then returns what has
    // arrived, up to the size asked for.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(mcu_uart_fd, TCSANOW, &tio) != 0)
        return -1;
    if (tcflush(mcu_uart_fd, TCIOFLUSH) != 0)
        return -1;
    return 0;
}

int read_uart(uint8_t *buffer, int n)
{
    if (!check_uart())
        return -1;
    return static_cast<int>(read(mcu_uart_fd, buffer, static_cast<size_t>(n)));
}

int write_uart(const uint8_t *data, int n)
{
    pthread_mutex_lock(&uart_mutex);
    const int result = write_uart_locked(data, n);
    pthread_mutex_unlock(&uart_mutex);
    return result;
}

// The caller must hold uart_mutex. A holder that calls write_uart instead would wait for itself,
// since the mutex is not recursive.
int write_uart_locked(const uint8_t *data, int n)
{
    if (!check_uart()) {
        printf("uart have closed!\n");
        return -1;
    }
    return static_cast<int>(write(mcu_uart_fd, data, static_cast<size_t>(n)));
}

void close_uart()
{
    if (!check_uart())
        return;
    close(mcu_uart_fd);
    mcu_uart_fd = -1;
}
