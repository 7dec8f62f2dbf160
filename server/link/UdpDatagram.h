// Reading one pending UDP datagram with its sender, shared by the robot link
// and the field-device link.
#pragma once

#include <QByteArray>
#include <QHostAddress>

class QUdpSocket;

// Reads the next pending datagram into *datagram and its sender into *sender.
// Returns false when nothing could be read; the caller then stops its loop,
// since a failed read leaves the datagram pending and retrying would spin.
bool readPendingDatagram(QUdpSocket *socket, QByteArray *datagram, QHostAddress *sender);
