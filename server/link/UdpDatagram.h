// Reading one pending UDP datagram with its sender, and taking the frame it
// carries; shared by the robot link and the field-device link.
#pragma once

#include <QByteArray>
#include <QHostAddress>

class QUdpSocket;

// Reads the next pending datagram into *datagram and its sender into *sender.
// Returns false when nothing could be read; the caller then stops its loop,
// since a failed read leaves the datagram pending and retrying would spin.
bool readPendingDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender);

// The first frame of a datagram (its data_length + 16 bytes) when the datagram
// holds at least 16 bytes and that frame passes both checksums; otherwise an
// empty array. A datagram carries one frame: anything behind it is ignored.
QByteArray firstFrameOfDatagram(const QByteArray &datagram);
