#include "UdpReceiveQueue.h"

#include "LogTypes.h"

#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>
#if defined(__linux__)
#include <linux/sock_diag.h>
#endif

constexpr int UdpReceiveQueue::WANTED_BYTES;

UdpReceiveQueue::UdpReceiveQueue(const QString &linkName, QObject *parent)
    : QObject(parent)
    , name(linkName)
{
}

int UdpReceiveQueue::watch(QUdpSocket *s, int wantedBytes)
{
    socket = s;
    saidDrops = 0;
    granted = 0;
    if (!s || s->socketDescriptor() < 0)
        return 0;
    // Linux doubles the size it is given, to count its bookkeeping beside
    // the data, and caps the size given at net.core.rmem_max (212,992 bytes
    // unless raised): asked for half, it grants the whole room when allowed.
    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, wantedBytes / 2);
    granted = s->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    if (granted < wantedBytes && !shortnessSaid) {
        shortnessSaid = true;
        emit appendServerLog(tr("%1 socket receive buffer is %2 bytes, less than the %3 asked (net.core.rmem_max)")
                                 .arg(name)
                                 .arg(granted)
                                 .arg(wantedBytes),
                             LOG_TYPE_ALERT);
    }
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(1000);
        connect(timer, &QTimer::timeout, this, &UdpReceiveQueue::checkDrops);
    }
    timer->start();
    return granted;
}

quint32 UdpReceiveQueue::dropped() const
{
    if (!socket || socket->socketDescriptor() < 0)
        return 0;
#if defined(SO_MEMINFO)
    // The socket's own drop counter, as /proc/net/udp shows it.
    quint32 info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_MEMINFO, info, &length) == 0 &&
        length > SK_MEMINFO_DROPS * sizeof(quint32))
        return info[SK_MEMINFO_DROPS];
#endif
    return 0;
}

void UdpReceiveQueue::checkDrops()
{
    if (!socket || socket->socketDescriptor() < 0)
        return; // closed: nothing more arrives, nothing more is dropped
    const quint32 drops = dropped();
    if (drops == saidDrops)
        return;
    emit appendServerLog(tr("%1 socket dropped %2 datagrams, %3 in all").arg(name).arg(drops - saidDrops).arg(drops),
                         LOG_TYPE_ALERT);
    saidDrops = drops;
}
