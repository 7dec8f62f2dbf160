/*
 * Picks the password store and reads passwords from settings values. An installed factory wins
 * over the environment variable, which wins over the keyring; the choice is made anew at each
 * creation, so stores already handed out are unaffected.
 */
#include "PasswordStore.h"

#include "KeychainPasswordStore.h"

#include <QByteArray>
#include <QTimer>

namespace {

// The function-local static is built on first use, so a call during another file's static
// initialisation finds it ready.
PasswordStoreFactory &factoryOverride()
{
    static PasswordStoreFactory factory;
    return factory;
}

bool printable(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

} // namespace

PasswordStore::~PasswordStore() = default;

std::unique_ptr<PasswordStore> createPasswordStore()
{
    if (factoryOverride())
        return factoryOverride()();
    if (qEnvironmentVariable("SKIRMIX_PASSWORD_STORE") == QLatin1String("none"))
        return std::unique_ptr<PasswordStore>(new NoPasswordStore);
    return std::unique_ptr<PasswordStore>(new KeychainPasswordStore);
}

void setPasswordStoreFactory(PasswordStoreFactory factory)
{
    factoryOverride() = std::move(factory);
}

void NoPasswordStore::storePassword(const QString &password)
{
    Q_UNUSED(password);
}

void NoPasswordStore::loadPassword(LoadCallback callback)
{
    if (!callback)
        return;
    // Like a keyring, the answer comes from the event loop. A weak token
    // keeps it from reaching a caller whose store is gone.
    std::weak_ptr<int> alive = lifeToken;
    QTimer::singleShot(0, [alive, callback] {
        if (!alive.expired())
            callback(QString());
    });
}

QString passwordFromStoredValue(const QVariant &value)
{
    const QByteArray raw = value.type() == QVariant::ByteArray ? value.toByteArray() : value.toString().toUtf8();
    if (raw.isEmpty())
        return QString();
    const auto decoded =
        QByteArray::fromBase64Encoding(raw, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Plain text can also be valid Base64: "pass" decodes to the bytes A5 AB 2C, which are not
    // UTF-8, so the checks below reject them and "pass" is returned as written. "c2VjcmV0" passes
    // them and yields "secret".
    if (decoded && !decoded.decoded.isEmpty()) {
        const QString text = QString::fromUtf8(decoded.decoded);
        if (printable(text) && text.toUtf8() == decoded.decoded)
            return text;
    }
    return QString::fromUtf8(raw);
}
