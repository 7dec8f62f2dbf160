// A port enumerator that asks the system for its serial ports (through
// QSerialPortInfo) at a fixed interval and reports the differences: a port
// that appeared, one that went, and one whose description changed as a
// removal followed by an arrival.
#pragma once

#include "SerialPortEnumerator.h"

#include <QMap>

#include <functional>

class QTimer;

class PollingSerialPortEnumerator : public SerialPortEnumerator {
    Q_OBJECT
public:
    using Lister = std::function<QList<SerialPortInfo>()>;

    // lister stands in for the system's list in tests.
    explicit PollingSerialPortEnumerator(int intervalMs = 1000, Lister lister = systemSerialPorts,
                                         QObject *parent = nullptr);

    // The serial ports the system has now, with USB ids where known.
    static QList<SerialPortInfo> systemSerialPorts();

public slots:
    void start() override;
    // One look at the system's ports.
    void poll();

private:
    int interval;
    Lister lister;
    QTimer *timer = nullptr;
    QMap<QString, SerialPortInfo> known;
};
