// Where the web client sends: the competition server's base URL (setting
// "config/web_server", default http://127.0.0.1:4000, overridden by
// SKIRMIX_WEB_SERVER) and the two live-broadcast base URLs (settings of the
// main window, overridden by SKIRMIX_LIVE_SERVER_1 / SKIRMIX_LIVE_SERVER_2).
#pragma once

#include <QString>

// The settings key of the competition server and its default.
extern const char *const kWebServerSettingKey;   // "config/web_server"
extern const char *const kWebServerDefaultUrl;   // "http://127.0.0.1:4000"

// The competition server's base URL: SKIRMIX_WEB_SERVER when set and valid,
// else the setting when set and valid, else the default. Invalid values are
// reported on the console and skipped.
QString skirmixWebServerUrl();

// The base URL of live-broadcast server n (1 or 2): SKIRMIX_LIVE_SERVER_n
// when set, else `configured` unchanged.
QString skirmixLiveServerUrl(int n, const QString &configured);

namespace webaddresses {
// Normalises a base URL: "http://host[:port][/prefix]" or https, without
// query, fragment or user name; trailing slashes are dropped. A bare host
// ("host" or "host:port") means http; without a port, any form means port
// 4000.
// Returns false and leaves *out alone when the text is not such a URL.
bool parseBaseUrl(const QString &text, QString *out);
} // namespace webaddresses
