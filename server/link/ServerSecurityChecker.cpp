/*
 * Hashes the client program's file with MD5 and compares the 16 bytes a client offers at login
 * with the result. The digest, its flag and the path last looked for are shared between threads
 * under one mutex, so a check sees either the old digest or the new one, not a mixture.
 */
#include "ServerSecurityChecker.h"

#include "ConsoleLog.h"
#include "Overrides.h"

#include <QCryptographicHash>
#include <QFile>

#include <cstring>
#include <mutex>

namespace {
// Written once at start-up, read by every login check (in the link thread).
std::mutex g_mutex;
uint8_t g_clientDigest[16] = {};
bool g_hasDigest = false;
QString g_programPath;

QString defaultProgramPath()
{
    return skirmixAppDir() + QStringLiteral("/SkirmixClient.exe");
}
} // namespace

void ServerSecurityChecker::initDigest()
{
    initDigestFromFile(defaultProgramPath());
}

void ServerSecurityChecker::initDigestFromFile(const QString &path)
{
    // The file is read before the lock is taken, so login checks do not wait for the disk.
    const QByteArray content = readFileBytes(path);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_programPath = path;
    // An unreadable file and an empty one both arrive here as an empty array. A digest stored
    // earlier is wiped too, so a failed reload does not leave the old program accepted.
    if (content.isEmpty()) {
        std::memset(g_clientDigest, 0, sizeof g_clientDigest);
        g_hasDigest = false;
        return;
    }
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    std::memcpy(g_clientDigest, md5.constData(), sizeof g_clientDigest);
    g_hasDigest = true;
    consoleLog(CONSOLE_INFO, "Security", "Security initialized:%s", md5.toHex().constData());
}

bool ServerSecurityChecker::checkDigest(const uint8_t digest[16])
{
    if (!digest)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hasDigest && std::memcmp(digest, g_clientDigest, sizeof g_clientDigest) == 0;
}

bool ServerSecurityChecker::hasDigest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_hasDigest;
}

QString ServerSecurityChecker::programPath()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_programPath.isEmpty() ? defaultProgramPath() : g_programPath;
}

QByteArray ServerSecurityChecker::readFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void ServerSecurityChecker::resetDigest()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::memset(g_clientDigest, 0, sizeof g_clientDigest);
    g_hasDigest = false;
}
