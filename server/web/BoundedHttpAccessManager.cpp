#include "BoundedHttpAccessManager.h"

#include "BoundedHttpReply.h"
#include "CurlMulti.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QVariant>

BoundedHttpAccessManager::BoundedHttpAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_curl(CurlMulti::create())
{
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
    return new BoundedHttpReply(operation, sent, data, m_curl, m_hostAddresses, this);
}
