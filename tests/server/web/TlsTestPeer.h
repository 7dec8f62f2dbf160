// Certificates for the web client's https tests, and an https server on
// loopback that answers each request on a new connection and closes it.
#pragma once

#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <atomic>

namespace tlstest {

// A self-signed certificate for 127.0.0.1 (an authority too) and its key.
const char kPeerCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBTzCB9qADAgECAhQnfSMPf7RiVlhJ2tnXA0hpKPZB3zAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjIwMDAxMDEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABK79QRIfhJmh3G0tzivYjZtOROISovVzDvLqFB0As9ht08auC5e2rJM9
xsiDUeH+suWpPXMNSrm38ZM1yhsMKy+jJDAiMA8GA1UdEQQIMAaHBH8AAAEwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiAgO9ggJcbTwhFFAqBRv1Uu
S8XlzaUsS7G3XtcVVRza7gIhANw1l9pJAeTSWbnyhJ060xxkIIpeUOJmVvNyqxZ/
sdTa
-----END CERTIFICATE-----
)";
const char kPeerKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgKTiGIr91vC1WYpfs
wNIDK+0g1g55xgySfm0qUlHbPBChRANCAASu/UESH4SZodxtLc4r2I2bTkTiEqL1
cw7y6hQdALPYbdPGrguXtqyTPcbIg1Hh/rLlqT1zDUq5t/GTNcobDCsv
-----END PRIVATE KEY-----
)";

// "Test Authority", certificates it made for competition.test and for
// other.test, one for competition.test that "Stranger Authority" made, and
// the key of all three.
const char kAuthority[] = R"(-----BEGIN CERTIFICATE-----
MIIBRjCB7KADAgECAgEBMAoGCCqGSM49BAMCMBkxFzAVBgNVBAMMDlRlc3QgQXV0
aG9yaXR5MCAXDTAwMDEwMTAwMDAwMFoYDzIyMDAwMTAxMDAwMDAwWjAZMRcwFQYD
VQQDDA5UZXN0IEF1dGhvcml0eTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMgn
GMMNf1ZggGgU9AAr7LSqMfKbtiskdqKNa/3t/GBqdASFfNmijsRMM0UjVwSFHCsj
PhhboFEd+lQ0YlXLzl2jIzAhMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQD
AgEGMAoGCCqGSM49BAMCA0kAMEYCIQDuo8Fpmlz1LYsrHj3FFMLfd0uXb1V9wVIA
Bx5bUFVSaQIhAKSuomr+sWCmFaxFDbBPuEAgw3VsQyMvxwCQ0Mu1KCl3
-----END CERTIFICATE-----
)";
const char kCompetitionCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBZzCCAQ2gAwIBAgIBCzAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5UZXN0IEF1
dGhvcml0eTAgFw0wMDAxMDEwMDAwMDBaGA8yMjAwMDEwMTAwMDAwMFowGzEZMBcG
A1UEAwwQY29tcGV0aXRpb24udGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IA
BHQPe4skaKiXXDZnEF27650JuhlKTvP8RPIR7/3sXohhwsJcdis4GRJ5U65kYImV
1xcHDuw5wlGCXEN3N/yOF0ijQjBAMBsGA1UdEQQUMBKCEGNvbXBldGl0aW9uLnRl
c3QwDAYDVR0TAQH/BAIwADATBgNVHSUEDDAKBggrBgEFBQcDATAKBggqhkjOPQQD
AgNIADBFAiEArGezyP8CmMO0sKa63msZPmLuTWvHRWLmGeNDV9wzuCsCIHWXc9P4
M2LLmE+CmqtihnUVfKEQ0b+SyRUDXfmZW6PB
-----END CERTIFICATE-----
)";
const char kOtherNameCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBWzCCAQGgAwIBAgIBDDAKBggqhkjOPQQDAjAZMRcwFQYDVQQDDA5UZXN0IEF1
dGhvcml0eTAgFw0wMDAxMDEwMDAwMDBaGA8yMjAwMDEwMTAwMDAwMFowFTETMBEG
A1UEAwwKb3RoZXIudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABHQPe4sk
aKiXXDZnEF27650JuhlKTvP8RPIR7/3sXohhwsJcdis4GRJ5U65kYImV1xcHDuw5
wlGCXEN3N/yOF0ijPDA6MBUGA1UdEQQOMAyCCm90aGVyLnRlc3QwDAYDVR0TAQH/
BAIwADATBgNVHSUEDDAKBggrBgEFBQcDATAKBggqhkjOPQQDAgNIADBFAiBzLfzK
ALreNEVIc/7O7jSsNHVS8JVITHLQpRXnqoveFQIhAJrnt7MCEyMoYsld6jiqFOeg
4mS9LphYEdAu9QftyZON
-----END CERTIFICATE-----
)";
const char kStrangerCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBajCCARGgAwIBAgIBDTAKBggqhkjOPQQDAjAdMRswGQYDVQQDDBJTdHJhbmdl
ciBBdXRob3JpdHkwIBcNMDAwMTAxMDAwMDAwWhgPMjIwMDAxMDEwMDAwMDBaMBsx
GTAXBgNVBAMMEGNvbXBldGl0aW9uLnRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMB
BwNCAAR0D3uLJGiol1w2ZxBdu+udCboZSk7z/ETyEe/97F6IYcLCXHYrOBkSeVOu
ZGCJldcXBw7sOcJRglxDdzf8jhdIo0IwQDAbBgNVHREEFDASghBjb21wZXRpdGlv
bi50ZXN0MAwGA1UdEwEB/wQCMAAwEwYDVR0lBAwwCgYIKwYBBQUHAwEwCgYIKoZI
zj0EAwIDRwAwRAIgZHmClZvmQVv2GwZlMH2BDE5INserx4NsueNofu+yDM8CIF/y
x/JU1oo5mOSFzxB3JhQG8ldQF47nvYuLORj8Q/oq
-----END CERTIFICATE-----
)";
const char kNamedKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgi2NiWoaCOkglhyy7
Y8XN68jpork8Cl4mdmUNzj8eMy+hRANCAAR0D3uLJGiol1w2ZxBdu+udCboZSk7z
/ETyEe/97F6IYcLCXHYrOBkSeVOuZGCJldcXBw7sOcJRglxDdzf8jhdI
-----END PRIVATE KEY-----
)";

// An https server that answers every request with a fixed 200 marked
// "Connection: close" and closes, so that each request takes a new TLS
// connection. It presents the certificate it is given. Its connections are
// served in the thread it lives in.
class ClosingHttpsPeer : public QTcpServer
{
public:
    static constexpr const char *kBody = "encrypted";

    ClosingHttpsPeer(const QByteArray &certificate, const QByteArray &key)
        : m_certificate(certificate)
        , m_key(key)
    {
    }
    // The connections accepted so far (from any thread).
    int acceptedCount() const { return m_accepted.load(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++m_accepted;
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(QSslCertificate(m_certificate));
        socket->setPrivateKey(QSslKey(m_key, QSsl::Ec));
        QPointer<QSslSocket> alive(socket);
        connect(socket, &QSslSocket::readyRead, this, [alive] {
            if (alive && alive->readAll().contains("\r\n\r\n")) {
                alive->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 9\r\n\r\nencrypted");
                alive->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray m_certificate;
    QByteArray m_key;
    std::atomic<int> m_accepted{0};
};

} // namespace tlstest
