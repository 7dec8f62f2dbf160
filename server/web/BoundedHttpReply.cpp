#include "BoundedHttpReply.h"

#include "HostLookups.h"
#include "SystemAuthorities.h"

#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimerEvent>
#include <QUrl>
#include <QVariant>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

// The reply's header list is filled in one piece (see applyHead()).
#include <QtNetwork/private/qnetworkreply_p.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The error an HTTP status of 400 or above ends a reply with, as the access
// manager's own replies give it.
QNetworkReply::NetworkError errorOfHttpStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// The error a proxy's refusal of a tunnel ends a reply with, by the
// proxy's status, as the access manager's own replies give it.
QNetworkReply::NetworkError errorOfTunnelStatus(long status)
{
    switch (status) {
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 403:
    case 405:
        return QNetworkReply::ProxyConnectionRefusedError;
    case 404:
        return QNetworkReply::HostNotFoundError;
    case 503:
        return QNetworkReply::ConnectionRefusedError;
    default:
        return QNetworkReply::UnknownProxyError;
    }
}

// The Accept-Language the access manager sends from the system's locale.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        return QByteArrayLiteral("en,*");
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

bool hasHeader(const QNetworkRequest &request, const char *name)
{
    return !request.rawHeader(name).isEmpty();
}

bool sameName(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The headers the reply parses into its known headers (header()).
bool isKnownHeader(const QByteArray &name)
{
    static const char *const known[] = {
        "content-type",      "content-length", "content-disposition", "cookie",   "etag",
        "if-modified-since", "if-match",       "if-none-match",       "location", "last-modified",
        "set-cookie",        "server",         "user-agent",
    };
    for (const char *k : known) {
        if (sameName(name, k))
            return true;
    }
    return false;
}

// The proxy a request goes through, as the access manager chooses it: the
// manager's factory or proxy when set, else the application's, which is
// the environment's (http_proxy, https_proxy, no_proxy) and never one for
// a loopback name. The first usable one of the list counts; false when
// there is none.
bool chooseProxy(QNetworkAccessManager *manager, const QUrl &url, QNetworkProxy *chosen)
{
    const QNetworkProxyQuery query(url);
    QList<QNetworkProxy> proxies;
    if (manager != nullptr && manager->proxyFactory() != nullptr)
        proxies = manager->proxyFactory()->queryProxy(query);
    else if (manager != nullptr && manager->proxy().type() != QNetworkProxy::DefaultProxy)
        proxies << manager->proxy();
    else
        proxies << QNetworkProxy(QNetworkProxy::DefaultProxy);
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    for (int i = 0; i < proxies.size(); ++i) {
        const QNetworkProxy &p = proxies.at(i);
        switch (p.type()) {
        case QNetworkProxy::DefaultProxy:
            proxies.append(QNetworkProxyFactory::proxyForQuery(query));
            break;
        case QNetworkProxy::HttpCachingProxy:
            if (secure)
                break;
            *chosen = p;
            return true;
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            *chosen = p;
            return true;
        default:
            break;
        }
    }
    return false;
}

// curl's sockets are made close-on-exec, as Qt's are: a program the server
// starts must not hold a connection open that the server has closed. The
// multi keeps a list of them, to look at a pooled one before it is reused.
curl_socket_t openSocket(void *multi, curlsocktype, curl_sockaddr *address)
{
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0)
        static_cast<CurlMulti *>(multi)->socketOpened(fd);
    return fd;
}

int closeSocket(void *multi, curl_socket_t fd)
{
    static_cast<CurlMulti *>(multi)->socketClosed(fd);
    return ::close(fd);
}

} // namespace

BoundedHttpReply::BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                   const QByteArray &body, const std::shared_ptr<CurlMulti> &multi,
                                   const QStringList &hostAddresses, QNetworkAccessManager *manager)
    : QNetworkReply(manager)
    , m_outgoing(body)
    , m_hostAddresses(hostAddresses)
    , m_multi(multi)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    QMetaObject::invokeMethod(this, &BoundedHttpReply::start, Qt::QueuedConnection);
}

BoundedHttpReply::~BoundedHttpReply()
{
    // Out of curl first, so that nothing curl does on the way marks this
    // reply for a delivery the multi would then make to a dead object.
    tearDown();
    m_multi->forget(this);
}

// ---------------------------------------------------------------------------
// Starting

void BoundedHttpReply::start()
{
    if (m_stage != Stage::Starting)
        return; // aborted before it started
    m_easy = curl_easy_init();
    if (m_easy == nullptr) {
        fail(QNetworkReply::UnknownNetworkError, tr("Out of memory"));
        return;
    }
    if (!configure())
        return;
    m_transferTimeoutMs = request().transferTimeout();
    if (m_transferTimeoutMs == 0 && manager() != nullptr)
        m_transferTimeoutMs = manager()->transferTimeout();
    m_stage = Stage::Running;
    restartTransferTimer();
    const auto hand = [this] {
        if (!m_multi->add(m_easy, this))
            fail(QNetworkReply::UnknownNetworkError, tr("The request could not be started"));
    };
    // A server reached directly by name: curl is handed the addresses of
    // the name's one lookup, shared with every request to it, so that none
    // starts a lookup of its own. The transfer time-out runs meanwhile.
    const QString name = m_usesProxy ? QString() : HostLookups::nameToLookUp(url(), m_hostAddresses);
    if (name.isEmpty()) {
        hand();
        return;
    }
    m_lookup = HostLookups::find(name, this, [this, hand](const QStringList &addresses, const QString &error) {
        m_lookup = 0;
        if (addresses.isEmpty()) {
            fail(QNetworkReply::HostNotFoundError, error);
            return;
        }
        m_resolve = curl_slist_append(m_resolve, HostLookups::resolveEntry(url(), addresses).constData());
        curl_easy_setopt(m_easy, CURLOPT_RESOLVE, m_resolve);
        hand();
    });
}

bool BoundedHttpReply::configure()
{
    CURL *e = m_easy;
    const QNetworkRequest &r = request();
    const QByteArray target = url().toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    curl_easy_setopt(e, CURLOPT_URL, target.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_curlError);
    // An abort while the name is being looked up leaves the lookup's thread
    // to end on its own instead of waiting for it in this thread.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    // A name's next address (IPv4 after IPv6) is tried this soon while the
    // first one has not answered.
    curl_easy_setopt(e, CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, 200L);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, m_multi.get());
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, m_multi.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &BoundedHttpReply::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &BoundedHttpReply::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &BoundedHttpReply::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // A proxy's answers to CONNECT come to onHeader too, so that they count
    // in the bound of the reply's heads; they come before the request goes
    // out (onConnection), which tells them from the server's, and are
    // dropped.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 0L);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &BoundedHttpReply::onConnection);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

    if (operation() == QNetworkAccessManager::PostOperation) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_outgoing.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_outgoing.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    // The request's headers as given, and the access manager's own where
    // the request has none; curl's Accept and Expect are not sent.
    const auto addHeader = [this](const QByteArray &line) {
        m_requestHeaders = curl_slist_append(m_requestHeaders, line.constData());
    };
    for (const QByteArray &name : r.rawHeaderList()) {
        if (sameName(name, "Content-Length"))
            continue; // curl counts the body itself
        const QByteArray value = r.rawHeader(name);
        addHeader(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    if (!hasHeader(r, "Accept-Language"))
        addHeader("Accept-Language: " + acceptLanguage());
    if (!hasHeader(r, "User-Agent"))
        addHeader("User-Agent: Mozilla/5.0");
    if (!hasHeader(r, "Accept"))
        addHeader("Accept:");
    if (!hasHeader(r, "Expect"))
        addHeader("Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_requestHeaders);

    for (const QString &entry : m_hostAddresses)
        m_resolve = curl_slist_append(m_resolve, entry.toLatin1().constData());
    if (m_resolve != nullptr)
        curl_easy_setopt(e, CURLOPT_RESOLVE, m_resolve);

    // TLS: the chain and the server's name are checked against the system's
    // authorities, or against the request's own when it names some.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#if QT_CONFIG(ssl)
    // Only an https request reads a TLS configuration: reading one touches
    // Qt's TLS globals, which are gone when a plain request starts while the
    // program ends.
    const bool secure = url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QList<QSslCertificate> authorities = secure ? r.sslConfiguration().caCertificates() : QList<QSslCertificate>();
    if (!authorities.isEmpty() && authorities != QSslConfiguration::defaultConfiguration().caCertificates()) {
        QByteArray pem;
        for (const QSslCertificate &c : authorities)
            pem += c.toPem();
        curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    } else if (secure) {
        // The system's authorities, read once for every connection.
        systemauthorities::use(e);
    }
#endif

    // The proxy is chosen here, as the access manager chooses it; curl's own
    // reading of the environment is not used.
    QNetworkProxy proxy;
    if (!chooseProxy(manager(), url(), &proxy)) {
        fail(QNetworkReply::ProxyNotFoundError, tr("No suitable proxy found"));
        return false;
    }
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (proxy.type() == QNetworkProxy::NoProxy) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else {
        m_usesProxy = true;
        QUrl address;
        address.setScheme(proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5h")
                                                                     : QStringLiteral("http"));
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        curl_easy_setopt(e, CURLOPT_PROXY, address.toEncoded().constData());
        if (!proxy.user().isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
            // As the access manager does, credentials go to an HTTP proxy
            // only once it asks for them (407), in the strongest scheme it
            // offers: with more than one scheme allowed, curl's first
            // request carries none.
            m_proxyCredentials = proxy.type() != QNetworkProxy::Socks5Proxy;
            curl_easy_setopt(e, CURLOPT_PROXYAUTH,
                             CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM | CURLAUTH_NEGOTIATE);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// curl's callbacks

int BoundedHttpReply::onConnection(void *reply, char *, char *, int peerPort, int localPort)
{
    auto *self = static_cast<BoundedHttpReply *>(reply);
    // A system error curl noted so far is an earlier connection's (a first
    // address that refused): it says nothing of how this one ends.
    curl_easy_getinfo(self->m_easy, CURLINFO_OS_ERRNO, &self->m_connectErrno);
    long made = 0;
    curl_easy_getinfo(self->m_easy, CURLINFO_NUM_CONNECTS, &made);
    if (made > 0 || !self->m_multi->idleSocketHasInput(peerPort, localPort)) {
        self->requestGoesOut();
        return CURL_PREREQFUNC_OK;
    }
    // A pooled connection that has bytes nobody asked for: they would be
    // read as this request's answer. Given up (curl closes a connection
    // whose transfer a callback stopped), the request goes on a new one.
    self->m_freshConnection = true;
    return CURL_PREREQFUNC_ABORT;
}

size_t BoundedHttpReply::onHeader(char *data, size_t size, size_t count, void *reply)
{
    auto *self = static_cast<BoundedHttpReply *>(reply);
    const size_t bytes = size * count;
    self->m_multi->markDirty(self);
    return self->takeHeaderLine(data, qint64(bytes)) ? bytes : 0;
}

bool BoundedHttpReply::takeHeaderLine(const char *data, qint64 size)
{
    m_progressed = true;
    if (m_headComplete) {
        // The lines after a chunked body.
        m_trailerBytes += size;
        if (m_trailerBytes > kMaxHeadBytes) {
            refuse(QNetworkReply::ProtocolFailure, tr("Reply trailer larger than %1 bytes").arg(kMaxHeadBytes));
            return false;
        }
        return true;
    }
    m_headBytes += size;
    if (m_headBytes > kMaxHeadBytes) {
        refuse(QNetworkReply::ProtocolFailure, tr("Reply header larger than %1 bytes").arg(kMaxHeadBytes));
        return false;
    }
    if (!m_requestSent)
        return true; // the proxy's answer to CONNECT, not the server's: counted, dropped
    QByteArray line(data, int(size));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);

    if (m_expectStatusLine) {
        // "HTTP/1.1 200 OK": curl hands over only a status line it has read.
        m_expectStatusLine = false;
        const int code = line.indexOf(' ');
        const int reason = line.indexOf(' ', code + 1);
        m_status = line.mid(code + 1, reason < 0 ? -1 : reason - code - 1).toInt();
        m_reason = reason < 0 ? QString() : QString::fromLatin1(line.mid(reason + 1));
        clearHeaders();
        return true;
    }
    if (line.isEmpty())
        return headEnded();
    if ((line.startsWith(' ') || line.startsWith('\t')) && m_lastHeader >= 0) {
        // A folded line continues the line before it, whichever header
        // that one joined.
        m_headers[m_lastHeader].second += ' ' + line.trimmed();
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return true; // not a header: passed over, as the access manager does
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (sameName(name, "Content-Length") && !checkLength(value)) {
        refuse(QNetworkReply::ProtocolFailure, tr("Invalid or conflicting Content-Length in reply"));
        return false;
    }
    if (sameName(name, "Transfer-Encoding") && !takeTransferCoding(value)) {
        refuse(QNetworkReply::ProtocolFailure, tr("Unsupported transfer encoding in reply"));
        return false;
    }
    addHeader(name, value);
    return true;
}

bool BoundedHttpReply::takeTransferCoding(const QByteArray &value)
{
    // Only chunks: any other coding (gzip, deflate, ...) would be unpacked
    // by curl into memory no read buffer bounds.
    for (const QByteArray &item : value.split(',')) {
        const QByteArray coding = item.trimmed();
        if (coding.isEmpty())
            continue;
        if (!sameName(coding, "chunked"))
            return false;
        m_chunked = true;
    }
    return true;
}

bool BoundedHttpReply::checkLength(const QByteArray &value)
{
    // Every value given (repeated, or as a list) is the same number.
    for (const QByteArray &item : value.split(',')) {
        const QByteArray digits = item.trimmed();
        if (digits.isEmpty())
            return false;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return false;
        }
        bool ok = false;
        const qint64 length = digits.toLongLong(&ok);
        if (!ok || (m_length >= 0 && length != m_length))
            return false;
        m_length = length;
    }
    return true;
}

void BoundedHttpReply::addHeader(const QByteArray &name, const QByteArray &value)
{
    // Repeated headers are joined, cookies by line, the others by comma.
    const QByteArray key = name.toLower();
    const auto known = m_headerIndex.constFind(key);
    if (known == m_headerIndex.constEnd()) {
        m_lastHeader = m_headers.size();
        m_headerIndex.insert(key, m_headers.size());
        m_headers.append({name, value});
        return;
    }
    m_lastHeader = *known;
    QByteArray &joined = m_headers[*known].second;
    joined += (key == "set-cookie" ? "\n" : ", ") + value;
}

bool BoundedHttpReply::headEnded()
{
    if (m_status >= 100 && m_status < 200 && m_status != 101) {
        // An interim answer: the real one follows.
        m_expectStatusLine = true;
        clearHeaders();
        return true;
    }
    if (m_chunked && m_length >= 0) {
        refuse(QNetworkReply::ProtocolFailure, tr("Reply has both a length and chunks"));
        return false;
    }
    m_headComplete = true;
    return true;
}

size_t BoundedHttpReply::onBody(char *data, size_t size, size_t count, void *reply)
{
    auto *self = static_cast<BoundedHttpReply *>(reply);
    const size_t bytes = size * count;
    // Full, the transfer pauses: curl stops reading the connection, and the
    // kernel holds the server back until the body is read.
    if (self->bodyFull()) {
        self->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_body.append(data, int(bytes));
    self->m_received += qint64(bytes);
    self->m_progressed = true;
    self->m_multi->markDirty(self);
    return bytes;
}

int BoundedHttpReply::onProgress(void *reply, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
{
    auto *self = static_cast<BoundedHttpReply *>(reply);
    if (qint64(upNow) != self->m_uploaded) {
        self->m_uploaded = qint64(upNow);
        self->m_progressed = true;
        self->m_multi->markDirty(self);
    }
    return 0;
}

void BoundedHttpReply::requestGoesOut()
{
    // The connection (and any tunnel) is ready and the request goes out,
    // again when curl answers a proxy's challenge with credentials: the
    // head read before, never told (headHeld()), was not the reply's.
    m_requestSent = true;
    if (m_headTold)
        return;
    m_expectStatusLine = true;
    m_headComplete = false;
    m_status = 0;
    m_reason.clear();
    clearHeaders();
    m_trailerBytes = 0;
}

void BoundedHttpReply::clearHeaders()
{
    m_headers.clear();
    m_headerIndex.clear();
    m_lastHeader = -1;
    m_length = -1;
    m_chunked = false;
}

// A proxy's 407 while the proxy has credentials may be a challenge that curl
// answers with a new request (passing over its body), or the final answer,
// which a body byte or the end of the transfer shows: until then it is not
// told.
bool BoundedHttpReply::headHeld() const
{
    return m_status == 407 && m_proxyCredentials && m_received == 0 && !m_ending;
}

void BoundedHttpReply::refuse(QNetworkReply::NetworkError code, const QString &text)
{
    m_refusal = code;
    m_refusalText = text;
}

// ---------------------------------------------------------------------------
// Telling the user

void BoundedHttpReply::deliver()
{
    if (m_stage != Stage::Running)
        return;
    if (m_progressed) {
        m_progressed = false;
        restartTransferTimer();
    }
    const QPointer<BoundedHttpReply> alive(this);
    if (m_headComplete && !m_headTold && !headHeld()) {
        m_headTold = true;
        applyHead();
        emit metaDataChanged();
        if (!alive || m_stage != Stage::Running)
            return;
    }
    if (m_headTold && m_received != m_receivedTold) {
        m_receivedTold = m_received;
        emit readyRead();
        if (!alive || m_stage != Stage::Running)
            return;
        emit downloadProgress(m_received, m_chunked ? -1 : m_length);
        if (!alive || m_stage != Stage::Running)
            return;
    }
    if (m_uploaded != m_uploadedTold && operation() == QNetworkAccessManager::PostOperation) {
        m_uploadedTold = m_uploaded;
        emit uploadProgress(m_uploaded, m_outgoing.size());
    }
}

void BoundedHttpReply::applyHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    // setRawHeader() looks through every header set before, so thousands of
    // headers set one by one would cost their square. The few the reply
    // parses (header()) go through it while the list is short, then the
    // whole list is put in place at once, in the order received.
    auto *d = static_cast<QNetworkReplyPrivate *>(d_ptr.data());
    d->rawHeaders.clear();
    for (const auto &header : qAsConst(m_headers)) {
        if (isKnownHeader(header.first))
            setRawHeader(header.first, header.second);
    }
    d->rawHeaders = m_headers;
    m_headers.clear();
    m_headerIndex.clear();

    QNetworkAccessManager *owner = manager();
    if (owner != nullptr && owner->cookieJar() != nullptr &&
        request().attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt() ==
            QNetworkRequest::Automatic) {
        const auto cookies = header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        if (!cookies.isEmpty())
            owner->cookieJar()->setCookiesFromUrl(cookies, url());
    }
    if (m_status >= 400)
        m_httpError = errorOfHttpStatus(m_status);
}

void BoundedHttpReply::transferDone(CURLcode result)
{
    if (m_freshConnection && result == CURLE_ABORTED_BY_CALLBACK && m_refusal == QNetworkReply::NoError) {
        // Stopped before it was sent: again, on a connection of its own.
        m_freshConnection = false;
        m_requestSent = false;
        m_curlError[0] = '\0';
        curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
        if (!m_multi->add(m_easy, this))
            fail(QNetworkReply::UnknownNetworkError, tr("The request could not be started"));
        return;
    }
    const QPointer<BoundedHttpReply> alive(this);
    m_ending = true;
    deliver(); // what came with the end
    if (!alive || m_stage != Stage::Running)
        return;
    if (result == CURLE_OK && m_refusal == QNetworkReply::NoError) {
        if (m_headComplete)
            complete();
        else // the connection ended within the head
            fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        return;
    }
    if (m_refusal != QNetworkReply::NoError) {
        fail(m_refusal, m_refusalText);
        return;
    }
    QString text;
    const QNetworkReply::NetworkError code = errorOf(result, &text);
    fail(code, text);
}

QNetworkReply::NetworkError BoundedHttpReply::errorOf(CURLcode result, QString *text) const
{
    *text = QString::fromLocal8Bit(m_curlError[0] != '\0' ? m_curlError : curl_easy_strerror(result));
    long systemError = 0;
    curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &systemError);
    long tunnelStatus = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_COULDNT_CONNECT:
        if (m_usesProxy)
            return QNetworkReply::ProxyConnectionRefusedError;
        if (systemError == ECONNREFUSED)
            return QNetworkReply::ConnectionRefusedError;
        if (systemError == ETIMEDOUT)
            return QNetworkReply::TimeoutError;
        return QNetworkReply::UnknownNetworkError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_RECV_ERROR:
        if (tunnelStatus >= 300)
            return errorOfTunnelStatus(tunnelStatus);
        // A connection that broke; without a system error of its own, a
        // body whose chunks cannot be read.
        return systemError != 0 && systemError != m_connectErrno ? QNetworkReply::RemoteHostClosedError
                                                                  : QNetworkReply::ProtocolFailure;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        // No status line read: given up on as on a connection that broke,
        // as the access manager does; after one, the framing was wrong.
        return m_status == 0 ? QNetworkReply::RemoteHostClosedError : QNetworkReply::ProtocolFailure;
    case CURLE_OUT_OF_MEMORY:
        // While the head is read: a header line beyond curl's own bound.
        if (!m_headComplete) {
            *text = tr("Reply header larger than %1 bytes").arg(kMaxHeadBytes);
            return QNetworkReply::ProtocolFailure;
        }
        return QNetworkReply::UnknownNetworkError;
    case CURLE_BAD_CONTENT_ENCODING:
        return QNetworkReply::ProtocolFailure;
    case CURLE_PROXY:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// ---------------------------------------------------------------------------
// Reading

bool BoundedHttpReply::bodyFull() const
{
    const qint64 bound = readBufferSize();
    return bound > 0 && bytesAvailable() >= bound;
}

qint64 BoundedHttpReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + bodyWaiting();
}

qint64 BoundedHttpReply::readData(char *data, qint64 maxSize)
{
    const qint64 waiting = bodyWaiting();
    if (waiting == 0)
        return m_stage == Stage::Done ? -1 : 0;
    const qint64 n = qMin(maxSize, waiting);
    memcpy(data, m_body.constData() + m_bodyRead, size_t(n));
    m_bodyRead += n;
    if (m_bodyRead == m_body.size()) {
        m_body.clear();
        m_bodyRead = 0;
    } else if (m_bodyRead > m_body.size() / 2) {
        m_body.remove(0, int(m_bodyRead));
        m_bodyRead = 0;
    }
    resume();
    return n;
}

void BoundedHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    resume();
}

void BoundedHttpReply::resume()
{
    // A paused transfer goes on once there is room again, from the event
    // loop: curl may hand over what it held back at once.
    if (!m_paused || m_resumeQueued || m_stage != Stage::Running || bodyFull())
        return;
    m_resumeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumeQueued = false;
            if (!m_paused || m_stage != Stage::Running || bodyFull())
                return;
            m_paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
            m_multi->runSoon();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Ending

void BoundedHttpReply::restartTransferTimer()
{
    if (m_transferTimeoutMs > 0 && m_stage == Stage::Running)
        m_transferTimer.start(m_transferTimeoutMs, this);
}

void BoundedHttpReply::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_transferTimer.timerId()) {
        QNetworkReply::timerEvent(event);
        return;
    }
    // No byte came or went for the transfer time-out.
    abort();
}

void BoundedHttpReply::tearDown()
{
    m_transferTimer.stop();
    HostLookups::cancel(m_lookup); // the lookup goes on without it
    m_lookup = 0;
    if (m_easy != nullptr) {
        // Out of the multi before it ended, the transfer's connection is
        // closed, not pooled.
        m_multi->remove(m_easy);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    curl_slist_free_all(m_requestHeaders);
    m_requestHeaders = nullptr;
    curl_slist_free_all(m_resolve);
    m_resolve = nullptr;
    m_headers.clear();
    m_headerIndex.clear();
}

void BoundedHttpReply::complete()
{
    m_stage = Stage::Done;
    tearDown();
    if (m_httpError != QNetworkReply::NoError) {
        setError(m_httpError, tr("Error transferring %1 - server replied: %2").arg(url().toString(), m_reason));
        const QPointer<BoundedHttpReply> alive(this);
        emit errorOccurred(m_httpError);
        if (!alive)
            return;
    }
    finish();
}

void BoundedHttpReply::fail(QNetworkReply::NetworkError code, const QString &text)
{
    if (m_stage == Stage::Done)
        return;
    m_stage = Stage::Done;
    tearDown();
    setError(code, text);
    const QPointer<BoundedHttpReply> alive(this);
    emit errorOccurred(code);
    if (alive)
        finish();
}

void BoundedHttpReply::finish()
{
    if (isFinished())
        return;
    setFinished(true);
    const QPointer<BoundedHttpReply> alive(this);
    emit downloadProgress(m_received, m_length >= 0 && !m_chunked ? m_length : m_received);
    if (alive)
        emit readChannelFinished();
    if (alive)
        emit finished();
}

void BoundedHttpReply::abort()
{
    if (m_stage == Stage::Done)
        return;
    QNetworkReply::close();
    m_body.clear();
    m_bodyRead = 0;
    fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
}

void BoundedHttpReply::close()
{
    if (m_stage != Stage::Done) {
        abort();
        return;
    }
    QNetworkReply::close();
}
