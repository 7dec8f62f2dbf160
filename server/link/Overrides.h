// Addresses, ports and the program directory of the server's links. Each has
// the field network's value as its default and can be overridden by an
// environment variable (SKIRMIX_*), read when a link starts, so tests and
// `make run` can keep every socket on loopback.
#pragma once

#include <QHostAddress>
#include <QPair>
#include <QString>

// An IPv4 address with a port.
struct SkirmixEndpoint {
    QHostAddress address;
    quint16 port = 0;
};

// SKIRMIX_APP_DIR: the program's directory (logs, client program, sounds,
// fonts, translation). Default: the directory of the executable.
QString skirmixAppDir();

// SKIRMIX_DEVICE_NET: the first three octets of the field devices' addresses
// ("192.168.0"); a device's address is this, a point and its last octet.
QString skirmixDeviceNet();

// SKIRMIX_ROBOT_PORT (62101): local UDP port of the robot link.
quint16 skirmixRobotPort();
// SKIRMIX_ROBOT_BROADCAST (192.168.1.255:60000): where frames to robots go.
SkirmixEndpoint skirmixRobotBroadcast();
// SKIRMIX_ROBOT_SOURCES (192.168.1.0/24): the network robot frames are taken from.
QPair<QHostAddress, int> skirmixRobotSources();

// SKIRMIX_CLIENT_PORT (5555): TCP port of the team-client server.
quint16 skirmixClientPort();
// SKIRMIX_CLIENT_MULTICAST (239.255.43.22:53628): destination of the packages
// sent to all clients; a unicast address works as well.
SkirmixEndpoint skirmixClientMulticast();

// SKIRMIX_DEVICE_PORT (6000): local UDP port of the field-device link and the
// port of every device.
quint16 skirmixDevicePort();

// SKIRMIX_SERIAL_DEV_DIR ("/dev"): the directory whose files the serial link
// opens by port name.
QString skirmixSerialDeviceDir();

namespace overrides {
// Parsers behind the functions above, exposed for tests. Each returns false
// and leaves the output untouched when the text is not valid.
bool parsePort(const QString &text, quint16 *port);
bool parseEndpoint(const QString &text, SkirmixEndpoint *out);
bool parseSubnet(const QString &text, QPair<QHostAddress, int> *out);
bool parseDeviceNet(const QString &text, QString *out);
} // namespace overrides
