// The digest of the client program installed beside the server. Every team
// client sends the MD5 digest of its own program at login; only a client whose
// digest matches is let in. Used through static functions only.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class ServerSecurityChecker {
public:
    ServerSecurityChecker() = delete;

    // Reads "<appdir>/SkirmixClient.exe" and stores its MD5 digest. When the
    // file is missing or empty no digest is stored and every login is refused.
    static void initDigest();
    // Same, from a given file (initDigest uses the program directory).
    static void initDigestFromFile(const QString &path);
    // True when the 16 bytes equal the stored digest. Without a stored digest
    // nothing matches, an all-zero digest included.
    static bool checkDigest(const uint8_t digest[16]);
    // Whether a client program was found and digested.
    static bool hasDigest();
    // The client program's file as last looked for (before that, the one in
    // the program directory).
    static QString programPath();
    // The whole file, or an empty array when it cannot be read.
    static QByteArray readFileBytes(const QString &path);
    // Forgets the stored digest (tests).
    static void resetDigest();
};
