// The kernel's receive queue of a link's UDP socket. Datagrams wait there
// while the link's thread is busy: the robot link's thread waits on the
// window for every frame, so a window held up by a modal box or a slow disk
// leaves the robots' reports in this queue. Each link therefore asks for room
// for several seconds of a full match, says once in the operator log when
// the kernel grants less, and watches the datagrams the kernel still drops
// for want of room: when their count changes the log says so, at most once
// a second, so that a loss is never silent.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QUdpSocket;

class UdpReceiveQueue : public QObject {
    Q_OBJECT
public:
    // The room asked for, as the kernel counts it: every datagram with its
    // bookkeeping, about 800 bytes for a robot's status report on loopback
    // and up to a few kilobytes from a network card. 8 MiB hold some ten
    // thousand reports on loopback and over three thousand (six seconds of
    // twelve units at 50 Hz) from a card.
    static constexpr int WANTED_BYTES = 8 * 1024 * 1024;

    // linkName names the socket in the log lines ("Robot", "Field-device").
    explicit UdpReceiveQueue(const QString &linkName, QObject *parent = nullptr);

    // Sizes the receive queue of a bound socket to wantedBytes and watches
    // its drops from now on, checking once a second; the count starts anew
    // with every socket. Returns the bytes the kernel granted, 0 when the
    // socket has no descriptor (its bind failed: nothing to size or watch).
    // Runs in the socket's thread.
    int watch(QUdpSocket *socket, int wantedBytes = WANTED_BYTES);
    // Datagrams the kernel has dropped at the watched socket since it was
    // created; 0 without a socket.
    quint32 dropped() const;
    // The bytes granted at the last watch.
    int grantedBytes() const { return granted; }

signals:
    void appendServerLog(QString text, int logType);

private:
    // Says the drop count when it changed since last said.
    void checkDrops();

    QString name;
    QPointer<QUdpSocket> socket;
    QTimer *timer = nullptr;
    quint32 saidDrops = 0;
    int granted = 0;
    bool shortnessSaid = false; // the kernel's shorter grant is said once
};
