/*
 * Compares a fresh port list with the one kept from the previous poll, both keyed by port name,
 * and signals the differences. The kept map is empty until a poll has run, so the first one
 * reports every port as an arrival.
 */
#include "PollingSerialPortEnumerator.h"

#include <QSerialPortInfo>
#include <QTimer>

PollingSerialPortEnumerator::PollingSerialPortEnumerator(int intervalMs, Lister lister, QObject *parent)
    : SerialPortEnumerator(parent)
    , interval(intervalMs)
    , lister(std::move(lister))
{
}

QList<SerialPortInfo> PollingSerialPortEnumerator::systemSerialPorts()
{
    QList<SerialPortInfo> ports;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        SerialPortInfo info;
        info.portName = p.portName();
        info.friendlyName = p.description();
        info.vendorId = p.hasVendorIdentifier() ? p.vendorIdentifier() : 0;
        info.productId = p.hasProductIdentifier() ? p.productIdentifier() : 0;
        ports << info;
    }
    return ports;
}

void PollingSerialPortEnumerator::start()
{
    poll();
    // A repeated start() reuses the timer, so the poll slot is connected just once.
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &PollingSerialPortEnumerator::poll);
    }
    timer->start(interval);
}

void PollingSerialPortEnumerator::poll()
{
    QMap<QString, SerialPortInfo> now;
    for (const SerialPortInfo &info : lister())
        now.insert(info.portName, info);
    // Removals first, so a port that changed is closed before it is opened.
    QList<SerialPortInfo> arrived;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        const auto found = now.constFind(it.key());
        // A port whose description changed under the same name fails the second test here and
        // again below: it leaves with its old data and arrives with the new.
        if (found == now.cend() || found.value() != it.value())
            emit deviceRemoved(it.value());
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto found = known.constFind(it.key());
        if (found == known.cend() || found.value() != it.value())
            arrived << it.value();
    }
    // Stored before the arrivals go out, so a slot that calls poll() in response does not get the
    // same ports reported again.
    known = now;
    for (const SerialPortInfo &info : arrived)
        emit deviceDiscovered(info);
}
