#include "UdpDatagram.h"

#include <QUdpSocket>

bool readPendingDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender)
{
    const qint64 size = socket->pendingDatagramSize();
    datagram->resize(static_cast<int>(qMax<qint64>(size, 0)));
    quint16 port = 0;
    const qint64 got = socket->readDatagram(datagram->data(), datagram->size(), sender, &port);
    if (got < 0)
        return false;
    datagram->resize(static_cast<int>(got));
    return true;
}
