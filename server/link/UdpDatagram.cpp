/*
 * Pulls one datagram out of a socket into a buffer cut to its length, then copies out the frame it
 * carries once that has unpacked cleanly.
 */
#include "UdpDatagram.h"

#include "frame.h"

#include <QUdpSocket>

bool readPendingDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender)
{
    const qint64 size = socket->pendingDatagramSize();
    // With nothing waiting the size is -1; raising it to 0 keeps resize valid and leaves the
    // failure to readDatagram.
    datagram->resize(static_cast<int>(qMax<qint64>(size, 0)));
    quint16 port = 0;
    const qint64 got = socket->readDatagram(datagram->data(), datagram->size(), sender, &port);
    if (got < 0)
        return false;
    datagram->resize(static_cast<int>(got));
    return true;
}

QByteArray firstFrameOfDatagram(const QByteArray &datagram)
{
    if (datagram.size() < static_cast<int>(FRAME_OVERHEAD))
        return QByteArray();
    uint8_t frame[FRAME_MAX_SIZE];
    int result = UNPACK_NONE;
    unpackLongFrame(reinterpret_cast<const uint8_t *>(datagram.constData()),
                    static_cast<uint32_t>(datagram.size()), frame, &result);
    if (result != UNPACK_OK)
        return QByteArray();
    // With 10 data bytes this gives 26.
    const int length = frameDataLength(frame) + static_cast<int>(FRAME_OVERHEAD);
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}
