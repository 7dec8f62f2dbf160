/*
 * Resolves each link setting in the same way: a built-in default applies, the environment variable
 * is read afresh on every call, and its text replaces the default only when a parser accepts it.
 * Rejected text gives a console warning and the default stays in force. The parsers write their
 * output only on success, so a caller can put the default in the variable first and then pass its
 * address. The two directory settings are taken as they stand, without a check.
 */
#include "Overrides.h"

#include "ConsoleLog.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

constexpr quint16 kRobotPort = 62101;
constexpr quint16 kRobotBroadcastPort = 60000;
const char *const kRobotBroadcast = "192.168.1.255";
const char *const kRobotSources = "192.168.1.0/24";
constexpr quint16 kClientPort = 5555;
const char *const kClientMulticast = "239.255.43.22";
constexpr quint16 kClientMulticastPort = 53628;
constexpr quint16 kDevicePort = 6000;
const char *const kDeviceNet = "192.168.0";

// The value of an environment variable, or an empty string when unset.
QString env(const char *name)
{
    // Trimming makes a variable that holds only blanks count as unset, so the default applies
    // without a warning.
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

void reportBad(const char *name, const QString &value)
{
    // The temporary byte array lives until this statement ends, so its pointer holds for the whole
    // call.
    consoleLog(CONSOLE_WARNING, "Config", "Ignoring %s=\"%s\": not valid, using the default",
               name, value.toLocal8Bit().constData());
}

bool parseIPv4(const QString &text, QHostAddress *out)
{
    // Four dot-separated parts are demanded here because QHostAddress by itself also takes shorter
    // forms such as "127.1".
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok, 10);
        if (!ok || v > 255 || p.isEmpty() || p.size() > 3)
            return false;
    }
    QHostAddress a;
    if (!a.setAddress(text) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    *out = a;
    return true;
}

quint16 portFromEnv(const char *name, quint16 def)
{
    const QString v = env(name);
    if (v.isEmpty())
        return def;
    quint16 port = def;
    if (!overrides::parsePort(v, &port)) {
        reportBad(name, v);
        return def;
    }
    return port;
}

SkirmixEndpoint endpointFromEnv(const char *name, const char *defAddress, quint16 defPort)
{
    SkirmixEndpoint e{QHostAddress(QString::fromLatin1(defAddress)), defPort};
    const QString v = env(name);
    if (!v.isEmpty() && !overrides::parseEndpoint(v, &e))
        reportBad(name, v);
    return e;
}

} // namespace

namespace overrides {

bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    // Parsed into a wider type first, so 65536 is refused instead of wrapping to 0 in the cast.
    // Port 0 passes here; parseEndpoint refuses it on its own.
    const uint v = text.trimmed().toUInt(&ok, 10);
    if (!ok || v > 65535)
        return false;
    *port = static_cast<quint16>(v);
    return true;
}

bool parseEndpoint(const QString &text, SkirmixEndpoint *out)
{
    // A colon at position 0 means the address is missing, so it fails just like no colon at all.
    const int colon = text.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QHostAddress a;
    quint16 p = 0;
    // Both halves land in locals first, so a good address with a bad port leaves *out as it was.
    if (!parseIPv4(text.left(colon).trimmed(), &a) || !parsePort(text.mid(colon + 1), &p) || p == 0)
        return false;
    out->address = a;
    out->port = p;
    return true;
}

bool parseSubnet(const QString &text, QPair<QHostAddress, int> *out)
{
    const int slash = text.indexOf('/');
    QHostAddress a;
    int bits = 32;
    if (slash < 0) {
        if (!parseIPv4(text.trimmed(), &a))
            return false;
    } else {
        bool ok = false;
        bits = text.mid(slash + 1).trimmed().toInt(&ok, 10);
        if (!ok || bits < 0 || bits > 32 || !parseIPv4(text.left(slash).trimmed(), &a))
            return false;
    }
    *out = qMakePair(a, bits);
    return true;
}

bool parseDeviceNet(const QString &text, QString *out)
{
    const QString t = text.trimmed();
    QHostAddress a;
    if (t.split('.').size() != 3 || !parseIPv4(t + QStringLiteral(".0"), &a))
        return false;
    *out = t;
    return true;
}

} // namespace overrides

QString skirmixAppDir()
{
    const QString v = env("SKIRMIX_APP_DIR");
    if (!v.isEmpty())
        return v;
    // applicationDirPath needs an application object; before one exists, the current directory
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QStringLiteral(".");
}

QString skirmixDeviceNet()
{
    QString net = QString::fromLatin1(kDeviceNet);
    const QString v = env("SKIRMIX_DEVICE_NET");
    if (!v.isEmpty() && !overrides::parseDeviceNet(v, &net))
        reportBad("SKIRMIX_DEVICE_NET", v);
    return net;
}

quint16 skirmixRobotPort() { return portFromEnv("SKIRMIX_ROBOT_PORT", kRobotPort); }

SkirmixEndpoint skirmixRobotBroadcast()
{
    return endpointFromEnv("SKIRMIX_ROBOT_BROADCAST", kRobotBroadcast, kRobotBroadcastPort);
}

QPair<QHostAddress, int> skirmixRobotSources()
{
    QPair<QHostAddress, int> net = QHostAddress::parseSubnet(QString::fromLatin1(kRobotSources));
    const QString v = env("SKIRMIX_ROBOT_SOURCES");
    if (!v.isEmpty() && !overrides::parseSubnet(v, &net))
        reportBad("SKIRMIX_ROBOT_SOURCES", v);
    return net;
}

quint16 skirmixClientPort() { return portFromEnv("SKIRMIX_CLIENT_PORT", kClientPort); }

SkirmixEndpoint skirmixClientMulticast()
{
    return endpointFromEnv("SKIRMIX_CLIENT_MULTICAST", kClientMulticast, kClientMulticastPort);
}

quint16 skirmixDevicePort() { return portFromEnv("SKIRMIX_DEVICE_PORT", kDevicePort); }

QString skirmixSerialDeviceDir()
{
    const QString v = env("SKIRMIX_SERIAL_DEV_DIR");
    return v.isEmpty() ? QStringLiteral("/dev") : v;
}
