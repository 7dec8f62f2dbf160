// Where the field devices are: the network part of their addresses and their
// UDP port, each overridable so that tests and trial runs stay on loopback.
#pragma once

#include <QString>

// SKIRMIX_DEVICE_NET: the first three octets of every device address
// ("192.168.0" when unset or not three valid octets).
QString peripheralDeviceNet();

// SKIRMIX_DEVICE_PORT: the UDP port of every device (6000 when unset or not
// a port number 1-65535).
int peripheralDevicePort();
