/*
 * Each call creates one keychain job, sets its key and fallback rule, connects its finished signal
 * and only then starts it, so the outcome arrives later through the event loop. The store is both
 * the job's parent and the connection's context, so no handler runs once the store is destroyed.
 */
#include "KeychainPasswordStore.h"

#include "ConsoleLog.h"

#include <qt5keychain/keychain.h>

KeychainPasswordStore::KeychainPasswordStore(const QString &service, const QString &key)
    : service(service)
    , key(key)
{
}

void KeychainPasswordStore::storePassword(const QString &password)
{
    QKeychain::Job *job = nullptr;
    if (password.isEmpty()) {
        // Deleting an entry that does not exist ends in EntryNotFound, which the handler below
        // accepts as success.
        job = new QKeychain::DeletePasswordJob(service, this);
    } else {
        auto *write = new QKeychain::WritePasswordJob(service, this);
        write->setTextData(password);
        job = write;
    }
    job->setKey(key);
    job->setInsecureFallback(false);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job *done) {
        const QKeychain::Error error = done->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            reportProblem(tr("The web password is not kept: no keyring took it (%1)").arg(done->errorString()));
    });
    job->start();
}

void KeychainPasswordStore::loadPassword(LoadCallback callback)
{
    auto *job = new QKeychain::ReadPasswordJob(service, this);
    job->setKey(key);
    job->setInsecureFallback(false);
    connect(job, &QKeychain::Job::finished, this, [this, callback](QKeychain::Job *done) {
        auto *read = static_cast<QKeychain::ReadPasswordJob *>(done);
        const QKeychain::Error error = read->error();
        // Without a keyring there is simply no kept password: a note for
        // developers, nothing for the operator.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            consoleLog(CONSOLE_WARNING, "Keyring", "No password read: %s", qUtf8Printable(read->errorString()));
        // The callback runs after an error too, with an empty text, so the caller cannot tell a
        // missing entry from a failed keyring.
        if (callback)
            callback(error == QKeychain::NoError ? read->textData() : QString());
    });
    job->start();
}
