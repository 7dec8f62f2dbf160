/*
 * Reads the field devices' network and port from environment variables and falls back to the
 * built-in default whenever a value is unset or malformed, so callers get a usable value without
 * an error path.
 */
#include "PeripheralAddresses.h"

#include <QByteArray>
#include <QStringList>

namespace {

const char kDefaultNet[] = "192.168.0";
constexpr int kDefaultPort = 6000;

bool validOctet(const QString &text)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // The first character must be a digit because toInt() also accepts a sign: "-0" would
    // otherwise pass the range check.
    return ok && v >= 0 && v <= 255 && text.at(0).isDigit();
}

} // namespace

QString peripheralDeviceNet()
{
    const QString v = QString::fromLocal8Bit(qgetenv("SKIRMIX_DEVICE_NET")).trimmed();
    const QStringList parts = v.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return QString::fromLatin1(kDefaultNet);
    for (const QString &p : parts) {
        if (!validOctet(p))
            return QString::fromLatin1(kDefaultNet);
    }
    return v;
}

int peripheralDevicePort()
{
    const QByteArray v = qgetenv("SKIRMIX_DEVICE_PORT").trimmed();
    bool ok = false;
    const int port = v.toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return kDefaultPort;
    return port;
}
