/*
 * Converts device ids to and from text and checks server addresses, without keeping state.
 */
#include "SettingsValues.h"

#include <QUrl>

namespace settingsvalues {

QString deviceIdText(unsigned id)
{
    // Four digits is a minimum width: 6790 gives "0x1a86", 5 gives "0x0005".
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

unsigned deviceIdFromText(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const unsigned value = digits.toUInt(&ok, 16);
    return ok ? value : 0;
}

bool isLiveServerUrl(const QString &text)
{
    if (text.isEmpty())
        return true;
    // Strict parsing makes a malformed address invalid instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace settingsvalues
