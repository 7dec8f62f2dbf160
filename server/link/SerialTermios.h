// Translation between the serial line settings the serial classes speak
// (baud rate, data bits, parity and stop-bit codes, handshake modes) and a
// POSIX termios record. Pure functions, so every code can be checked without
// a device.
#pragma once

#include <cstdint>
#include <termios.h>

enum SerialParity : int {
    SERIAL_PARITY_NONE = 0,
    SERIAL_PARITY_ODD = 1,
    SERIAL_PARITY_EVEN = 2,
    SERIAL_PARITY_MARK = 3,
    SERIAL_PARITY_SPACE = 4,
};

enum SerialStopBits : int {
    SERIAL_STOPBITS_ONE = 0,
    SERIAL_STOPBITS_ONE_HALF = 1, // only with 5 data bits, as a UART does it
    SERIAL_STOPBITS_TWO = 2,
};

enum SerialHandshake : int {
    SERIAL_HANDSHAKE_OFF = 0,
    SERIAL_HANDSHAKE_HARDWARE = 1,
    SERIAL_HANDSHAKE_SOFTWARE = 2,
};

namespace serialtermios {

// Puts t into raw byte mode: no echo, no line editing, no signals, no
// character translation, receiver on, modem status lines ignored, a read
// complete with one byte.
void makeRaw(termios *t);

// Sets the four line values in t. Returns 0, or EINVAL for a value the line
// cannot take (an unknown baud rate, data bits outside 5-8, an unknown parity
// or stop-bit code, one and a half stop bits with more than 5 data bits).
int applyFormat(termios *t, int baud, int dataBits, int parity, int stopBits);

// The values applyFormat stored; -1 where t holds none of the known values.
int baudRate(const termios &t);
int dataBits(const termios &t);
// The parity code when parity checking is on, else SERIAL_PARITY_NONE.
int parity(const termios &t);
int stopBits(const termios &t);

// Flow control of a handshake mode: returns false for an unknown mode and
// leaves t alone. *raiseLines tells whether DTR and RTS are to be raised.
bool applyHandshake(termios *t, int mode, bool *raiseLines);
// SERIAL_HANDSHAKE_HARDWARE when RTS/CTS flow control is on, else
// SERIAL_HANDSHAKE_SOFTWARE when XON/XOFF runs both ways, else OFF.
int handshake(const termios &t);

} // namespace serialtermios
