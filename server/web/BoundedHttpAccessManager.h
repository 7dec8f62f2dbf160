// An access manager whose HTTP and HTTPS GETs and POSTs are BoundedHttpReply
// transfers run by libcurl in this thread, instead of the manager's own
// replies, which read every connection in one thread of the manager's with
// no bound on a reply's headers. get() and post() work as ever and
// finished(QNetworkReply *) reports every reply; anything else (other
// operations, other schemes) goes to the manager's own handling. The
// transfers of one manager to one server (scheme, host, port) share their
// connections: kept alive and reused, at most six at once, further requests
// to that server queued. Each server has connections and a queue of its
// own, through a proxy too, so that a server that holds its requests holds
// up no other server's.
#pragma once

#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>

#include <memory>

class CurlMulti;

class BoundedHttpAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit BoundedHttpAccessManager(QObject *parent = nullptr);

    // Names that requests made from now on reach at the given addresses
    // without asking the resolver: "name:port:address[,address...]", IPv6
    // addresses in brackets, in the order they are to be tried. For tests,
    // which give names to loopback addresses.
    void setHostAddresses(const QStringList &entries) { m_hostAddresses = entries; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    // The multi that runs the transfers to the server of `url`.
    std::shared_ptr<CurlMulti> multiFor(const QUrl &url);

    // One multi per server, by "scheme://host:port" (host in lower case,
    // the scheme's port where the address has none). Each is shared with
    // its replies, so that it outlives them all, whichever of them and the
    // manager goes last.
    QHash<QString, std::shared_ptr<CurlMulti>> m_multis;
    QStringList m_hostAddresses;
};
