// Description of one serial port as the port enumerators report it, and the
// device path a port name stands for.
#pragma once

#include <QMetaType>
#include <QString>

struct SerialPortInfo {
    QString portName;     // as the system names it, "ttyUSB0"
    QString friendlyName; // what the device calls itself
    int vendorId = 0;     // USB vendor id, 0 when unknown
    int productId = 0;    // USB product id, 0 when unknown
};

inline bool operator==(const SerialPortInfo &a, const SerialPortInfo &b)
{
    return a.portName == b.portName && a.friendlyName == b.friendlyName && a.vendorId == b.vendorId &&
           a.productId == b.productId;
}
inline bool operator!=(const SerialPortInfo &a, const SerialPortInfo &b) { return !(a == b); }

Q_DECLARE_METATYPE(SerialPortInfo)

// The device file of a port: the serial device directory (SKIRMIX_SERIAL_DEV_DIR,
// "/dev" by default), a slash and the name. Returns false for a name that
// could leave that directory or is no file name: empty, ".", "..", or holding
// a slash, a backslash or a NUL.
bool serialDevicePath(const QString &portName, QString *path);
