// Small helpers shared by the link tests: frames as QByteArrays, waiting
// while the event loop runs, and fake team clients.
#pragma once

#include "ClientPackage.h"
#include "crc.h"
#include "frame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

inline QByteArray toQByteArray(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<int>(v.size()));
}

// A complete 0x5A frame with n data bytes of a running pattern.
inline QByteArray makeFrame(uint16_t cmd, uint16_t n, uint16_t seq = 1, robot_property_t robot = {1, 3},
                            uint8_t senderType = MODULE_TYPE_MAIN_CONTROL)
{
    std::vector<uint8_t> data(n);
    for (uint16_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + seq);
    return toQByteArray(buildLongFrame(cmd, robot, MODULE_TYPE_SERVER, 0, senderType, 1, seq,
                                       n ? data.data() : nullptr, n));
}

// The most room a socket's receive queue gets without privilege, as the
// kernel counts it (twice net.core.rmem_max); 0 when unknown.
inline int receiveQueueGrantable()
{
    QFile f(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return 2 * f.readAll().trimmed().toInt();
}

// Runs the event loop until cond holds or ms have passed.
inline bool waitUntil(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Moves a link worker to a new started thread, which deletes the worker
// when it finishes (end it with finishWorkerThread).
inline QThread *startWorkerThread(QObject *worker)
{
    auto *thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    return thread;
}

// Ends and deletes a worker thread. The caller's events keep running
// meanwhile: the worker may be waiting on a blocking delivery to it.
inline void finishWorkerThread(QThread *thread)
{
    QCoreApplication::processEvents();
    thread->quit();
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
}

inline QByteArray clientPackage(uint8_t sender, uint16_t cmd, const QByteArray &data, uint8_t receiver = 0x80)
{
    return toQByteArray(buildClientPackage(receiver, sender, cmd, reinterpret_cast<const uint8_t *>(data.constData()),
                                           static_cast<size_t>(data.size())));
}

inline QByteArray loginData(uint8_t robot, const QByteArray &digest, const QByteArray &name,
                            uint32_t version = 0x01020304)
{
    client_login_t login{};
    login.version = version;
    login.robot = robot;
    for (int i = 0; i < 16; ++i)
        login.digest[i] = static_cast<uint8_t>(i < digest.size() ? digest[i] : 0);
    QByteArray d(21, '\0');
    login.toBytes(reinterpret_cast<uint8_t *>(d.data()));
    return d + name + QByteArray(1, '\0');
}

// Puts a client program into dir and points the client server at it (dir as
// the program directory, any free client and device port); returns the
// program's digest, empty when the file cannot be written.
inline QByteArray installClientProgram(const QString &dir, const QByteArray &program)
{
    QFile f(dir + QStringLiteral("/SkirmixClient.exe"));
    if (!f.open(QIODevice::WriteOnly) || f.write(program) != program.size())
        return QByteArray();
    f.close();
    qputenv("SKIRMIX_APP_DIR", dir.toLocal8Bit());
    qputenv("SKIRMIX_CLIENT_PORT", "0");
    qputenv("SKIRMIX_DEVICE_PORT", "0");
    return QCryptographicHash::hash(program, QCryptographicHash::Md5);
}

// A team client on a real TCP connection.
class FakeClient {
public:
    bool connectTo(quint16 port)
    {
        sock.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (!waitUntil([this] { return sock.state() == QAbstractSocket::ConnectedState; }))
            return false;
        // Small packages leave at once, as from a real client.
        sock.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    void send(const QByteArray &bytes)
    {
        sock.write(bytes);
        sock.flush();
    }
    void login(uint8_t index, uint8_t robot, const QByteArray &digest, const QByteArray &name = "Alpha")
    {
        send(clientPackage(index, CLIENT_CMD_LOGIN, loginData(robot, digest, name)));
    }
    // Reads what has arrived into packages.
    void pump()
    {
        const QByteArray b = sock.readAll();
        reader.append(reinterpret_cast<const uint8_t *>(b.constData()), static_cast<size_t>(b.size()));
        ClientPackage p;
        while (reader.next(&p))
            got.push_back(p);
    }
    bool waitPackages(size_t n, int ms = 3000)
    {
        return waitUntil([&] { pump(); return got.size() >= n; }, ms);
    }
    bool waitClosed(int ms = 3000)
    {
        return waitUntil([this] { pump(); return sock.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    bool isConnected() const { return sock.state() == QAbstractSocket::ConnectedState; }
    // Status of the login reply at position i.
    int replyStatus(size_t i = 0) const
    {
        if (i >= got.size() || got[i].data.size() != 4)
            return -1;
        const auto &d = got[i].data;
        return static_cast<int>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24));
    }

    QTcpSocket sock;
    ClientPackageReader reader;
    std::vector<ClientPackage> got;
};

// A client connection made with plain sockets from a chosen loopback address,
// so a test decides which peer it comes from and knows every descriptor it
// holds. Connecting needs no accept: the connection waits in the server's
// queue until the server takes it.
class RawClient {
public:
    RawClient() = default;
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const char *fromIp, quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, fromIp, &a.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    bool send(const QByteArray &bytes) const
    {
        return ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // True once the server has closed the connection (nothing unread before the end).
    bool closedByServer() const
    {
        char c;
        const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Takes whatever has arrived without waiting.
    QByteArray readAvailable() const
    {
        QByteArray out;
        char buf[4096];
        ssize_t r;
        while ((r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            out.append(buf, static_cast<int>(r));
        return out;
    }

    int fd = -1;
};
