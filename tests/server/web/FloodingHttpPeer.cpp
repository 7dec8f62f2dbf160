/*
 * Answers HTTP from a thread of its own with blocking sockets, so it can keep sending while the
 * test's thread is busy. run() takes one connection at a time and serve() answers one request on
 * it, either with the normal body or, once floodNext() has armed a flood, by waiting for release()
 * and calling flood(). m_lock guards the flood's settings, the stop flag and the open connection's
 * descriptor; m_wake reports a release or the stop. The order for a flood is listen(),
 * floodNext(), the client's request, release().
 */
#include "FloodingHttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBlockSize = 64 * 1024;
// At one byte per 10 ms, a slow header of 6000 bytes lasts at least a minute.
constexpr std::chrono::milliseconds kSlowHeaderInterval{10};

// Each header line in `framing` brings its own line end; the last one added here closes the head.
QByteArray answerHead(const QByteArray &framing)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + framing + "\r\n";
}

} // namespace

// The blocks are built once and sent again and again. The chunked one is "10000" (65536 in hex), a
// line end, the data and a line end. It is made from m_block, which therefore has to be declared
// before it.
FloodingHttpPeer::FloodingHttpPeer(const QByteArray &normalBody)
    : m_normalAnswer(answerHead("Content-Length: " + QByteArray::number(normalBody.size()) +
                                "\r\nConnection: close\r\n") +
                     normalBody)
    , m_block(kBlockSize, 'x')
    , m_chunkedBlock(QByteArray::number(kBlockSize, 16) + "\r\n" + m_block + "\r\n")
{
}

FloodingHttpPeer::~FloodingHttpPeer()
{
    {
        // Whatever the thread waits for (a connection, the client's bytes,
        // room to write, the test's release), it stops waiting.
        std::lock_guard<std::mutex> hold(m_lock);
        // Set before the shutdowns, so that the thread finds it when its blocked call returns.
        // closeConnection() clears the descriptor under the same lock before closing it, so no
        // closed and reused number is shut down here.
        m_stop = true;
        if (m_connectionFd >= 0)
            ::shutdown(m_connectionFd, SHUT_RDWR);
        if (m_listenFd >= 0)
            ::shutdown(m_listenFd, SHUT_RDWR);
    }
    m_wake.notify_all();
    // There is no thread to join if listen() was not called or failed. The listening socket is
    // closed only after the join, because run() uses it until then.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool FloodingHttpPeer::listen()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, and getsockname() reads the choice back. On failure the
    // descriptor is left for the destructor to close.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

QString FloodingHttpPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FloodingHttpPeer::floodNext(Framing framing, qint64 bytes)
{
    QByteArray head;
    switch (framing) {
    case Framing::Chunked:
        head = answerHead("Transfer-Encoding: chunked\r\n");
        break;
    case Framing::Announced:
    case Framing::AnnouncedOnly:
        head = answerHead("Content-Length: " + QByteArray::number(bytes) + "\r\n");
        break;
    case Framing::EndedByClose:
        head = answerHead("Connection: close\r\n");
        break;
    case Framing::EndlessHeader:
    case Framing::SlowHeader:
        // No line end follows: the blocks of 'x' that flood() sends continue this header's value.
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: ";
        break;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_floodPending = true;
    m_framing = framing;
    m_floodBytes = bytes;
    m_floodHead = head;
    // A release() given before this call does not count; each flood waits for its own.
    m_released = false;
    m_floodRequested = false;
    m_cutOff = false;
}

void FloodingHttpPeer::release()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_released = true;
    }
    m_wake.notify_all();
}

void FloodingHttpPeer::run()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Saved at once, because later calls may change errno.
        const int error = errno;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The stop is checked and the descriptor stored under one lock. So either the
            // destructor sees this connection and shuts it down, or the thread sees the stop.
            if (m_stop) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            m_connectionFd = fd;
        }
        if (fd < 0) {
            // These errors concern a single attempt; any other ends the thread.
            if (error == EINTR || error == ECONNABORTED)
                continue;
            return;
        }
        serve(fd);
        closeConnection(fd);
    }
}

void FloodingHttpPeer::serve(int fd)
{
    // The head of the request; a GET has no body.
    size_t have = 0;
    while (have < 4 || std::memcmp(m_request + have - 4, "\r\n\r\n", 4) != 0) {
        // A head that fills the buffer without ending gets no answer, and run() closes the
        // connection.
        if (have == sizeof m_request)
            return;
        // One byte at a time, so nothing after the head is taken along.
        const ssize_t n = ::recv(fd, m_request + have, 1, 0);
        if (n <= 0)
            return;
        have += size_t(n);
    }

    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_floodPending) {
        // Unlocked before sending: a blocked send holding the lock would keep the destructor from
        // reaching its shutdown.
        hold.unlock();
        sendAll(fd, m_normalAnswer.constData(), m_normalAnswer.size());
        return;
    }
    // One flood serves one request; the next gets the normal answer unless floodNext() is called
    // again.
    m_floodPending = false;
    m_floodRequested = true;
    m_wake.wait(hold, [this] { return m_released || m_stop; });
    if (m_stop)
        return;
    // Taken under the lock, since floodNext() may set new values while this flood is being sent.
    const Framing framing = m_framing;
    const qint64 bytes = m_floodBytes;
    const QByteArray head = m_floodHead; // shared, not copied
    hold.unlock();
    flood(fd, framing, bytes, head);
}

void FloodingHttpPeer::flood(int fd, Framing framing, qint64 bytes, const QByteArray &head)
{
    if (!sendAll(fd, head.constData(), head.size())) {
        m_cutOff = true;
        return;
    }
    if (framing == Framing::EndlessHeader || framing == Framing::SlowHeader) {
        const bool slow = framing == Framing::SlowHeader;
        const qint64 step = slow ? 1 : kBlockSize;
        for (qint64 sent = 0; sent < bytes; sent += step) {
            if (slow) {
                std::unique_lock<std::mutex> hold(m_lock);
                // A pause that the destructor can cut short; stopping this way does not count as
                // cut off by the client.
                if (m_wake.wait_for(hold, kSlowHeaderInterval, [this] { return m_stop; }))
                    return;
            }
            if (!sendAll(fd, m_block.constData(), qMin(step, bytes - sent))) {
                m_cutOff = true;
                return;
            }
        }
        return;
    }
    if (framing == Framing::AnnouncedOnly) {
        // Nothing more: wait for the client to give up.
        char byte;
        // Ends when the client closes or the destructor shuts the connection down. Bytes that
        // arrive are dropped, and m_cutOff stays unset.
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
        return;
    }
    for (qint64 sent = 0; sent < bytes; sent += kBlockSize) {
        // 100000 bytes go out as 65536 and 34464.
        const qint64 block = qMin<qint64>(kBlockSize, bytes - sent);
        bool ok;
        if (framing != Framing::Chunked) {
            ok = sendAll(fd, m_block.constData(), block);
        } else if (block == kBlockSize) {
            ok = sendAll(fd, m_chunkedBlock.constData(), m_chunkedBlock.size());
        } else {
            // The short last chunk needs its own size line, "86a0" for 34464. Sixteen hex digits,
            // the line end and the final zero fit in 24.
            char size[24];
            const int n = std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(block));
            ok = sendAll(fd, size, n) && sendAll(fd, m_block.constData(), block) && sendAll(fd, "\r\n", 2);
        }
        if (!ok) {
            m_cutOff = true; // the client closed the connection
            return;
        }
    }
    // The empty chunk ends a chunked body. A body ended by close needs nothing here, as run()
    // closes the connection next.
    if (framing == Framing::Chunked)
        sendAll(fd, "0\r\n\r\n", 5);
}

bool FloodingHttpPeer::sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process. A send may take only part of the data, so the loop goes on
        // with the rest.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

void FloodingHttpPeer::closeConnection(int fd)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Cleared before the close, so the destructor cannot shut down a number the system has
        // given to something else.
        m_connectionFd = -1;
    }
    ::close(fd);
}
