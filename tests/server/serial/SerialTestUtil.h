// Helpers of the serial-link tests: a pseudo-terminal pair standing in for a
// USB serial device (the test holds the master end, the code under test
// opens the slave by its path), frames and false headers as bytes, and a
// capture of the console log.
#pragma once

#include "../link/LinkTestUtil.h"
#include "ConsoleLog.h"
#include "SerialFrameStream.h"

#include <QByteArray>
#include <QList>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
            return;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        slavePath = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        closeMaster();
        closeSlave();
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master >= 0 && slave >= 0; }
    QByteArray path() const { return slavePath.toLocal8Bit(); }

    // Writes all bytes to the device's line within seconds.
    bool write(const QByteArray &bytes)
    {
        int done = 0;
        QElapsedTimer t;
        t.start();
        while (done < bytes.size()) {
            const ssize_t n = ::write(master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (t.elapsed() > 5000)
                return false;
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
        return true;
    }

    // Reads what the device sent until n bytes have come or ms have passed.
    QByteArray read(int n, int ms = 5000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        char buf[4096];
        while (out.size() < n && t.elapsed() <= ms) {
            const ssize_t got = ::read(master, buf, sizeof buf < size_t(n - out.size()) ? sizeof buf
                                                                                          : size_t(n - out.size()));
            if (got > 0) {
                out.append(buf, static_cast<int>(got));
                continue;
            }
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        return out;
    }

    // Everything the device has sent so far.
    QByteArray drain()
    {
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0)
                return out;
            out.append(buf, static_cast<int>(got));
        }
    }

    // Bytes written to the device that its reader has not taken yet.
    int unread() const
    {
        int n = 0;
        return ::ioctl(slave, FIONREAD, &n) == 0 ? n : -1;
    }
    // Waits until the device's reader has taken every byte written.
    bool waitTaken(int ms = 5000) const
    {
        QElapsedTimer t;
        t.start();
        while (unread() != 0) {
            if (t.elapsed() > ms)
                return false;
            ::usleep(1000);
        }
        return true;
    }

    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void closeSlave()
    {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }

    int master = -1;
    int slave = -1; // held open so the line stays and its queue can be looked at
    QString slavePath;
};

// The first 14 bytes of a frame claiming dataLength bytes: a header whose
// CRC8 is right, with nothing real behind it.
inline QByteArray falseHeader(uint16_t dataLength)
{
    return toQByteArray(buildLongFrame(0x0101, {1, 1}, MODULE_TYPE_SERVER, 0, 1, 1, 77, nullptr, dataLength))
        .left(FRAME_HEADER_SIZE);
}

// The frames a reader can give now.
inline QList<QByteArray> takeFrames(SerialFrameStream &stream)
{
    QList<QByteArray> out;
    const uint8_t *f = nullptr;
    uint32_t n = 0;
    while (stream.next(&f, &n))
        out << QByteArray(reinterpret_cast<const char *>(f), int(n));
    return out;
}

// A frame with one data bit flipped: both headers fine, CRC16 wrong.
inline QByteArray corrupted(QByteArray frame)
{
    frame[FRAME_OFF_DATA] = static_cast<char>(frame[FRAME_OFF_DATA] ^ 0x01);
    return frame;
}

// The console log's lines while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
        : file(std::tmpfile())
    {
        consolelog::setOutput(file, 0);
    }
    ~ConsoleCapture()
    {
        consolelog::setOutput(nullptr, -1);
        std::fclose(file);
    }
    QString text() const
    {
        std::fflush(file);
        const long end = std::ftell(file);
        QByteArray bytes(static_cast<int>(end), '\0');
        std::rewind(file);
        bytes.resize(static_cast<int>(std::fread(bytes.data(), 1, static_cast<size_t>(end), file)));
        std::fseek(file, 0, SEEK_END);
        return QString::fromLocal8Bit(bytes);
    }

private:
    FILE *file;
};
