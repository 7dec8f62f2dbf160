// A competition or live-broadcast server on 127.0.0.1 that can answer a
// request with a body far beyond the client's size limit, sent as fast as
// loopback carries it, or with headers that never end, sent as fast or a
// byte at a time. It runs in a thread of its own with blocking writes, so it keeps sending
// whatever the test's thread is doing and only the client's flow control (or
// its closing the connection) holds it back. Every other request gets a
// normal answer. One connection is served at a time, one request on each.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class FloodingHttpPeer
{
public:
    // How the flood's body is framed.
    enum class Framing {
        Chunked,       // Transfer-Encoding: chunked, 64 KiB chunks
        Announced,     // a Content-Length of the whole flood
        EndedByClose,  // no length: the body ends when the peer closes
        AnnouncedOnly, // a Content-Length of the whole flood, then not a byte
        EndlessHeader, // the flood as one header line that never ends
        SlowHeader,    // the flood as one header line that never ends, a byte every 10 ms
    };

    // `normalBody`: the 200 answer to the requests that get no flood.
    explicit FloodingHttpPeer(const QByteArray &normalBody);
    // Stops at once, whatever it is doing, and ends its thread.
    ~FloodingHttpPeer();
    FloodingHttpPeer(const FloodingHttpPeer &) = delete;
    FloodingHttpPeer &operator=(const FloodingHttpPeer &) = delete;

    // Listens on 127.0.0.1 on a free port and starts the thread.
    bool listen();
    // "http://127.0.0.1:port"
    QString baseUrl() const;

    // The next request is answered with `bytes` of body (or of a header
    // line) as `framing` says, once release() has been called after it
    // arrived.
    void floodNext(Framing framing, qint64 bytes);
    // Whether the request to be flooded has arrived (and waits for release()).
    bool floodRequested() const { return m_floodRequested; }
    void release();
    // Whether sending the last flood failed because the client had closed
    // the connection.
    bool floodCutOff() const { return m_cutOff; }

private:
    void run();
    void serve(int fd);
    void flood(int fd, Framing framing, qint64 bytes, const QByteArray &head);
    static bool sendAll(int fd, const char *data, qint64 size);
    void closeConnection(int fd);

    // Everything the thread sends is made beforehand in the test's thread,
    // so the thread allocates nothing while the test measures memory.
    const QByteArray m_normalAnswer;
    const QByteArray m_block;        // 64 KiB of body
    const QByteArray m_chunkedBlock; // the same as a chunk
    char m_request[8192];            // the head of a request as read
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_wake;
    // Under m_lock: the flood to send next, the connection being served, and
    // the test's word to start the flood or to stop.
    bool m_floodPending = false;
    Framing m_framing = Framing::Chunked;
    qint64 m_floodBytes = 0;
    QByteArray m_floodHead;
    int m_connectionFd = -1;
    bool m_released = false;
    bool m_stop = false;

    std::atomic<bool> m_floodRequested{false};
    std::atomic<bool> m_cutOff{false};
};
