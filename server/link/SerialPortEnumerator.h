// Reports serial ports as they arrive and go. SerialPortEnumerator is the
// interface the serial device manager listens to; FakeSerialPortEnumerator
// reports what a test tells it to.
#pragma once

#include "SerialPortInfo.h"

#include <QList>
#include <QObject>

class SerialPortEnumerator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    // Starts reporting, beginning with the ports present now as arrivals.
    virtual void start() = 0;

signals:
    void deviceDiscovered(SerialPortInfo info);
    void deviceRemoved(SerialPortInfo info);
};

class FakeSerialPortEnumerator : public SerialPortEnumerator {
    Q_OBJECT
public:
    using SerialPortEnumerator::SerialPortEnumerator;

    // Ports reported as arrivals when started.
    QList<SerialPortInfo> present;
    bool started = false;

public slots:
    void start() override;
    void arrive(const SerialPortInfo &info) { emit deviceDiscovered(info); }
    void leave(const SerialPortInfo &info) { emit deviceRemoved(info); }
};
