/*
 * Picks the base URLs that requests go to, taking the environment first and the configured value
 * after it. The competition server's address passes through one normaliser; a candidate it rejects
 * is logged and the next one tried, ending at the built-in default. The live-broadcast addresses
 * skip that check. No result is kept between calls, so each call consults its sources again.
 */
#include "WebAddresses.h"

#include "ConsoleLog.h"

#include <QSettings>
#include <QUrl>

const char *const kWebServerSettingKey = "config/web_server";
const char *const kWebServerDefaultUrl = "http://127.0.0.1:4000";

namespace {

constexpr int kDefaultPort = 4000;

QString env(const char *name)
{
    // An unset variable and one holding only blanks both come out empty, so callers treat them
    // alike.
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

} // namespace

namespace webaddresses {

bool parseBaseUrl(const QString &text, QString *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The scheme has to be in place before QUrl parses the text: in "localhost:4000" it would take
    // localhost for the scheme.
    if (!t.contains(QStringLiteral("://")))
        t.prepend(QStringLiteral("http://"));
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    // The competition server listens on port 4000: an address that names no
    // port means that one, whether it names a scheme or not.
    if (url.port() < 0)
        url.setPort(kDefaultPort);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    *out = url.toString(QUrl::FullyEncoded);
    return true;
}

} // namespace webaddresses

QString skirmixWebServerUrl()
{
    QString url;
    const QString fromEnv = env("SKIRMIX_WEB_SERVER");
    if (!fromEnv.isEmpty()) {
        if (webaddresses::parseBaseUrl(fromEnv, &url))
            return url;
        consoleLog(CONSOLE_WARNING, "Config", "Ignoring SKIRMIX_WEB_SERVER: not an http or https base URL");
    }
    const QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    const QString configured = settings.value(QLatin1String(kWebServerSettingKey)).toString();
    if (!configured.trimmed().isEmpty()) {
        if (webaddresses::parseBaseUrl(configured, &url))
            return url;
        consoleLog(CONSOLE_WARNING, "Config", "Ignoring the setting %s: not an http or https base URL",
                   kWebServerSettingKey);
    }
    return QString::fromLatin1(kWebServerDefaultUrl);
}

QString skirmixLiveServerUrl(int n, const QString &configured)
{
    // Any n other than 1 or 2 has no variable and gives `configured` back.
    const char *name = n == 1 ? "SKIRMIX_LIVE_SERVER_1" : n == 2 ? "SKIRMIX_LIVE_SERVER_2" : nullptr;
    const QString fromEnv = name ? env(name) : QString();
    return fromEnv.isEmpty() ? configured : fromEnv;
}
