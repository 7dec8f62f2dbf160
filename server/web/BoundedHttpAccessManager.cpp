#include "BoundedHttpAccessManager.h"

#include "BoundedHttpReply.h"
#include "CurlMulti.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

namespace {

// The manager keeps the multi of a server that no reply uses any more, with
// its connections kept alive, while it knows fewer servers than this.
constexpr int kMaxIdleServers = 16;

} // namespace

BoundedHttpAccessManager::BoundedHttpAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    // The multis come with the first request to each server, which may be
    // made while the program ends, when the TLS library's globals are gone:
    // curl's are set up now.
    CurlMulti::initialize();
}

std::shared_ptr<CurlMulti> BoundedHttpAccessManager::multiFor(const QUrl &url)
{
    // curl counts its connections per host it connects to, which through a
    // proxy is the proxy: one multi for all servers would let six requests
    // held at one server hold up every other. With one multi per server,
    // each server has its six connections and its own queue.
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    const QString key = scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
    const auto known = m_multis.constFind(key);
    if (known != m_multis.constEnd())
        return known.value();
    if (m_multis.size() >= kMaxIdleServers) {
        // Servers no reply uses give up their connections kept alive.
        for (auto it = m_multis.begin(); it != m_multis.end();) {
            if (it.value().use_count() == 1)
                it = m_multis.erase(it);
            else
                ++it;
        }
    }
    const auto multi = CurlMulti::create();
    m_multis.insert(key, multi);
    return multi;
}

QNetworkReply *BoundedHttpAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool body = operation == PostOperation;
    if (!http || (operation != GetOperation && !body) ||
        (outgoingData != nullptr && outgoingData->isSequential()))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);

    // The cookies the manager keeps for this address go along, as with the
    // manager's own replies.
    QNetworkRequest sent(request);
    if (cookieJar() != nullptr &&
        request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt() ==
            QNetworkRequest::Automatic &&
        !request.header(QNetworkRequest::CookieHeader).isValid()) {
        const QList<QNetworkCookie> cookies = cookieJar()->cookiesForUrl(request.url());
        if (!cookies.isEmpty())
            sent.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    }
    const QByteArray data = body && outgoingData != nullptr ? outgoingData->readAll() : QByteArray();
    return new BoundedHttpReply(operation, sent, data, multiFor(request.url()), m_hostAddresses, this);
}
