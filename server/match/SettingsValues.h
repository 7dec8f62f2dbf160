// The forms in which the settings store keeps a few values that are not
// plain numbers: the USB ids of the field serial devices and the addresses
// of the live-broadcast servers.
#pragma once

#include <QString>

namespace settingsvalues {

// USB ids fit in 16 bits; the defaults are those of the field's adapters.
constexpr unsigned DEFAULT_VID = 6790;  // 0x1a86
constexpr unsigned DEFAULT_PID = 29987; // 0x7523
constexpr unsigned MAX_DEVICE_ID = 0xFFFF;

// "0x%1" with four lower-case hexadecimal digits, zero-filled.
QString deviceIdText(unsigned id);
// The number of a displayed id: unsigned hexadecimal, a leading "0x"
// accepted; 0 when the text does not parse.
unsigned deviceIdFromText(const QString &text);

// A live-broadcast server address is accepted when it is empty (no server)
// or an http or https URL with a host.
bool isLiveServerUrl(const QString &text);

} // namespace settingsvalues
