/*
 * Turns a port name into a device path, accepting only a single path component; a refused name
 * leaves *path untouched.
 */
#include "SerialPortInfo.h"

#include "Overrides.h"

bool serialDevicePath(const QString &portName, QString *path)
{
    if (portName.isEmpty() || portName == QLatin1String(".") || portName == QLatin1String("..") ||
        portName.contains(QLatin1Char('/')) || portName.contains(QLatin1Char('\\')) ||
        portName.contains(QChar(0)))
        return false;
    *path = skirmixSerialDeviceDir() + QLatin1Char('/') + portName;
    return true;
}
