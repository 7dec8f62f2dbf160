/*
 * Translates between plain serial settings and the flag bits of a termios structure, in both
 * directions. makeRaw, applyFormat and applyHandshake change the caller's structure, and the other
 * functions read settings back out of one. No device is touched here, so the caller has to fetch
 * and apply the structure itself. makeRaw clears the software flow-control bits, so it must run
 * before applyHandshake, not after it.
 */
#include "SerialTermios.h"

#include <cerrno>

namespace serialtermios {
namespace {

// Pairs a rate with its termios code, because the B constants need not equal the rate as numbers.
struct SpeedEntry {
    int baud;
    speed_t code;
};

const SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

} // namespace

void makeRaw(termios *t)
{
    // These input steps would alter or swallow bytes of a binary stream; IXON, for one, takes 0x11
    // and 0x13 as flow control by default.
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                         IXANY);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CREAD turns the receiver on; CLOCAL ignores the modem status lines, so a device that raises
    // no carrier can still be used.
    t->c_cflag |= CREAD | CLOCAL;
    // One byte completes a read; on a descriptor without blocking a read
    // then returns what is there, fails with EAGAIN when nothing is, and
    // returns 0 only when the line has hung up.
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

int applyFormat(termios *t, int baud, int bits, int parityCode, int stopCode)
{
    // Every check comes before the first write to *t, so a refused combination leaves the
    // structure unchanged.
    speed_t speed = 0;
    bool known = false;
    for (const SpeedEntry &e : kSpeeds) {
        if (e.baud == baud) {
            speed = e.code;
            known = true;
            break;
        }
    }
    if (!known)
        return EINVAL;
    tcflag_t size = 0;
    switch (bits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return EINVAL;
    }
    tcflag_t parityFlags = 0;
    switch (parityCode) {
    case SERIAL_PARITY_NONE: break;
    case SERIAL_PARITY_ODD: parityFlags = PARENB | PARODD; break;
    case SERIAL_PARITY_EVEN: parityFlags = PARENB; break;
    // With CMSPAR the parity bit is constant: PARODD holds it at 1 (mark), and without PARODD it
    // stays 0 (space).
    case SERIAL_PARITY_MARK: parityFlags = PARENB | CMSPAR | PARODD; break;
    case SERIAL_PARITY_SPACE: parityFlags = PARENB | CMSPAR; break;
    default: return EINVAL;
    }
    bool twoStops = false;
    switch (stopCode) {
    case SERIAL_STOPBITS_ONE: break;
    case SERIAL_STOPBITS_ONE_HALF:
        // A UART sends 1.5 stop bits where two are asked for with 5-bit words.
        if (bits != 5)
            return EINVAL;
        twoStops = true;
        break;
    case SERIAL_STOPBITS_TWO:
        // CSTOPB gives 1.5 stop bits with 5-bit words, so two full ones cannot be had there.
        if (bits == 5)
            return EINVAL;
        twoStops = true;
        break;
    default: return EINVAL;
    }
    cfsetispeed(t, speed);
    cfsetospeed(t, speed);
    // The old fields are cleared first because CS8 contains the bits of CS7: adding CS7 to a
    // leftover CS8 would still mean 8 bits.
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t->c_cflag |= size | parityFlags | (twoStops ? CSTOPB : 0);
    // parity() relies on this flag too: it reports no parity unless both INPCK and PARENB are set.
    if (parityFlags)
        t->c_iflag |= INPCK;
    else
        t->c_iflag &= ~static_cast<tcflag_t>(INPCK);
    return 0;
}

int baudRate(const termios &t)
{
    // Only the output speed is read, which is enough after applyFormat, as it sets both alike. A
    // speed outside the table gives -1.
    const speed_t code = cfgetospeed(&t);
    for (const SpeedEntry &e : kSpeeds) {
        if (e.code == code)
            return e.baud;
    }
    return -1;
}

int dataBits(const termios &t)
{
    switch (t.c_cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

int parity(const termios &t)
{
    if (!(t.c_iflag & INPCK) || !(t.c_cflag & PARENB))
        return SERIAL_PARITY_NONE;
    const bool odd = (t.c_cflag & PARODD) != 0;
    if (t.c_cflag & CMSPAR)
        return odd ? SERIAL_PARITY_MARK : SERIAL_PARITY_SPACE;
    return odd ? SERIAL_PARITY_ODD : SERIAL_PARITY_EVEN;
}

int stopBits(const termios &t)
{
    if (!(t.c_cflag & CSTOPB))
        return SERIAL_STOPBITS_ONE;
    // CSTOPB alone cannot tell 1.5 from 2 stop bits; the word size decides, mirroring applyFormat.
    return (t.c_cflag & CSIZE) == CS5 ? SERIAL_STOPBITS_ONE_HALF : SERIAL_STOPBITS_TWO;
}

bool applyHandshake(termios *t, int mode, bool *raiseLines)
{
    switch (mode) {
    case SERIAL_HANDSHAKE_OFF:
        t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        *raiseLines = false;
        return true;
    case SERIAL_HANDSHAKE_HARDWARE:
        t->c_cflag |= CRTSCTS;
        t->c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        *raiseLines = true;
        return true;
    case SERIAL_HANDSHAKE_SOFTWARE:
        t->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t->c_iflag |= IXON | IXOFF;
        *raiseLines = false;
        return true;
    default:
        // An unknown mode changes neither *t nor *raiseLines.
        return false;
    }
}

int handshake(const termios &t)
{
    // Hardware is tested first, so it wins when both kinds are set. Software needs both
    // directions: IXON without IXOFF reads as off.
    if (t.c_cflag & CRTSCTS)
        return SERIAL_HANDSHAKE_HARDWARE;
    if ((t.c_iflag & IXON) && (t.c_iflag & IXOFF))
        return SERIAL_HANDSHAKE_SOFTWARE;
    return SERIAL_HANDSHAKE_OFF;
}

} // namespace serialtermios
