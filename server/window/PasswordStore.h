// Where the referee's web-login password is kept between runs: the desktop's
// keyring, never the settings file. Without a keyring the password is not
// kept at all. The web login stores the password after a successful login;
// the start-up load asks for it to fill the password field.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class PasswordStore {
public:
    using LoadCallback = std::function<void(const QString &password)>;
    using ProblemLog = std::function<void(const QString &text)>;

    virtual ~PasswordStore();

    // Keeps `password` for the next run (an empty one removes the kept one).
    // Returns at once; the keyring works in the background.
    virtual void storePassword(const QString &password) = 0;
    // Calls `callback` once from the event loop with the kept password, or
    // with an empty text when none is kept or no keyring answers. The
    // callback is not called after the store is gone.
    virtual void loadPassword(LoadCallback callback) = 0;

    // Where a keyring problem is reported (never with the password).
    void setProblemLog(ProblemLog log) { problemLog = std::move(log); }

protected:
    void reportProblem(const QString &text) const
    {
        if (problemLog)
            problemLog(text);
    }

private:
    ProblemLog problemLog;
};

using PasswordStoreFactory = std::function<std::unique_ptr<PasswordStore>()>;

// The store the window uses: the keyring (service "SkirmixServer"), or one
// that keeps nothing when SKIRMIX_PASSWORD_STORE is "none". A factory set
// with setPasswordStoreFactory (tests) takes precedence.
std::unique_ptr<PasswordStore> createPasswordStore();
// Replaces the default store for later createPasswordStore() calls; an empty
// factory brings the default back.
void setPasswordStoreFactory(PasswordStoreFactory factory);

// A store that keeps nothing: every load answers with an empty password.
class NoPasswordStore : public PasswordStore {
public:
    void storePassword(const QString &password) override;
    void loadPassword(LoadCallback callback) override;

private:
    std::shared_ptr<int> lifeToken = std::make_shared<int>(0);
};

// The password in a value found under the settings key of earlier versions:
// Base64 of UTF-8 text when it decodes to printable text, else the text as
// written.
QString passwordFromStoredValue(const QVariant &value);
