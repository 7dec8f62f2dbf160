// The password store on the desktop's keyring through QtKeychain (service
// "SkirmixServer", key "account/Password"). No insecure fallback: where no
// keyring answers, nothing is kept and the load answers with an empty text.
#pragma once

#include "PasswordStore.h"

#include <QObject>
#include <QString>

class KeychainPasswordStore : public QObject, public PasswordStore {
    Q_OBJECT
public:
    explicit KeychainPasswordStore(const QString &service = QStringLiteral("SkirmixServer"),
                                   const QString &key = QStringLiteral("account/Password"));

    void storePassword(const QString &password) override;
    void loadPassword(LoadCallback callback) override;

private:
    QString service;
    QString key;
};
