#include "BoundedHttpReply.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QUrl>
#include <QVariant>

#include <cctype>
#include <cstring>

#if QT_CONFIG(ssl)
#include <QSslError>
#include <QSslSocket>
#endif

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

// The error a socket error ends a reply with, as the access manager's own
// replies give it.
QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    default:
        return QNetworkReply::UnknownNetworkError;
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

} // namespace

BoundedHttpReply::BoundedHttpReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                   const QByteArray &body, QNetworkAccessManager *manager)
    : QNetworkReply(manager)
    , m_outgoing(body)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    QMetaObject::invokeMethod(this, &BoundedHttpReply::start, Qt::QueuedConnection);
}

BoundedHttpReply::~BoundedHttpReply()
{
    tearDown();
}

// ---------------------------------------------------------------------------
// Sending

void BoundedHttpReply::start()
{
    if (m_stage != Stage::Starting)
        return; // aborted before it started
    m_stage = Stage::Sending;
    const QUrl target = url();
    const bool secure = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
#if QT_CONFIG(ssl)
    if (secure) {
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(request().sslConfiguration());
        connect(socket, &QSslSocket::encrypted, this, &BoundedHttpReply::sendRequest);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                &BoundedHttpReply::onSslErrors);
        m_socket = socket;
    }
#endif
    if (m_socket == nullptr) {
        m_socket = new QTcpSocket(this);
        if (!secure)
            connect(m_socket, &QTcpSocket::connected, this, &BoundedHttpReply::sendRequest);
    }
    // Full, the socket stops reading the connection, and the kernel holds
    // the server back until this reply takes some of it.
    m_socket->setReadBufferSize(kInputBytes);
    connect(m_socket, &QTcpSocket::readyRead, this, &BoundedHttpReply::onReadable);
    connect(m_socket, &QTcpSocket::disconnected, this, &BoundedHttpReply::onPeerClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &BoundedHttpReply::onSocketError);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        restartTransferTimer();
        m_uploaded += bytes;
        if (operation() == QNetworkAccessManager::PostOperation)
            emit uploadProgress(qBound(qint64(0), m_uploaded, m_uploadTotal), m_uploadTotal);
    });

    m_transferTimeoutMs = request().transferTimeout();
    restartTransferTimer();

    const quint16 port = quint16(target.port(secure ? 443 : 80));
#if QT_CONFIG(ssl)
    if (secure) {
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(target.host(), port);
        return;
    }
#endif
    if (secure) {
        fail(QNetworkReply::ProtocolUnknownError, tr("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    m_socket->connectToHost(target.host(), port);
}

QByteArray BoundedHttpReply::requestHead() const
{
    const QNetworkRequest &r = request();
    QUrl target = url();
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded |
                                   QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    const char *method = operation() == QNetworkAccessManager::PostOperation ? "POST" : "GET";

    QByteArray head = method + (' ' + target.toEncoded(format)) + " HTTP/1.1\r\n";
    if (!hasHeader(r, "Host")) {
        const QString host = url().host();
        QByteArray value = QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol
                               ? '[' + host.toLatin1() + ']'
                               : QUrl::toAce(host);
        if (url().port() != -1)
            value += ':' + QByteArray::number(url().port());
        head += "Host: " + value + "\r\n";
    }
    for (const QByteArray &name : r.rawHeaderList()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0)
            continue; // written below
        head += name + ": " + r.rawHeader(name) + "\r\n";
    }
    if (operation() == QNetworkAccessManager::PostOperation)
        head += "Content-Length: " + QByteArray::number(m_outgoing.size()) + "\r\n";
    // One exchange per connection: it ends when the reply has been read.
    head += "Connection: close\r\n";
    if (!hasHeader(r, "Accept-Language"))
        head += "Accept-Language: " + acceptLanguage() + "\r\n";
    if (!hasHeader(r, "User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    return head + "\r\n";
}

void BoundedHttpReply::sendRequest()
{
    if (m_stage != Stage::Sending)
        return;
    m_stage = Stage::Head;
    restartTransferTimer();
    const QByteArray head = requestHead();
    m_uploadTotal = m_outgoing.size();
    m_uploaded = -head.size(); // the progress counts the body only
    m_socket->write(head + m_outgoing);
    // Bytes may have come with the connection (a server that answers before
    // it has read anything).
    pump();
}

// ---------------------------------------------------------------------------
// Reading

void BoundedHttpReply::onReadable()
{
    if (m_stage == Stage::Sending)
        return; // the request goes out first; the bytes wait in the socket
    pump();
}

void BoundedHttpReply::onPeerClosed()
{
    m_peerClosed = true;
    if (m_stage == Stage::Sending) {
        fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        return;
    }
    pump();
}

void BoundedHttpReply::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_stage == Stage::Done)
        return;
    // A connection the server closed (or reset) is read to its end first:
    // what arrived before may be a whole reply.
    if (error == QAbstractSocket::RemoteHostClosedError && m_stage != Stage::Sending) {
        m_peerClosed = true;
        schedulePump();
        return;
    }
    fail(errorOfSocket(error), m_socket->errorString());
}

void BoundedHttpReply::onSslErrors(const QList<QSslError> &errors)
{
#if QT_CONFIG(ssl)
    fail(QNetworkReply::SslHandshakeFailedError, errors.value(0).errorString());
#else
    Q_UNUSED(errors)
#endif
}

bool BoundedHttpReply::bodyFull() const
{
    const qint64 bound = readBufferSize();
    return bound > 0 && bytesAvailable() >= bound;
}

void BoundedHttpReply::schedulePump()
{
    if (m_pumpQueued || m_stage == Stage::Done)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

bool BoundedHttpReply::fill()
{
    // Bytes are taken from the socket only while the body waiting to be
    // read leaves room, never more than kInputBytes at a time, and only as
    // many as there are.
    const qint64 want = qMin(kInputBytes - (m_in.size() - m_inPos), m_socket->bytesAvailable());
    if (want <= 0 || bodyFull())
        return false;
    if (m_inPos > 0) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    const int kept = m_in.size();
    m_in.resize(kept + int(want));
    const qint64 n = m_socket->read(m_in.data() + kept, want);
    m_in.resize(kept + int(qMax<qint64>(n, 0)));
    if (n <= 0)
        return false;
    restartTransferTimer();
    return true;
}

void BoundedHttpReply::pump()
{
    if (m_stage == Stage::Starting || m_stage == Stage::Sending || m_stage == Stage::Done)
        return;
    const QPointer<BoundedHttpReply> alive(this);
    for (;;) {
        fill();
        const Step result = step();
        if (result == Step::Progress)
            continue;
        if (result == Step::BodyGrew) {
            emit readyRead();
            if (alive && m_stage != Stage::Done)
                emit downloadProgress(m_received, m_total);
            if (!alive || m_stage == Stage::Done)
                return;
            continue;
        }
        if (result != Step::NeedMore)
            return; // Ended; or BodyFull, and readData() starts it again
        if (!fill())
            break;
    }
    if (m_peerClosed && m_socket->bytesAvailable() == 0) {
        if (m_stage == Stage::BodyToClose)
            complete();
        else
            fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
    }
}

bool BoundedHttpReply::takeLine(qint64 bound, qint64 *counted, QByteArray *line, bool *tooLong)
{
    // A line whose end lies beyond the bound is too long, whether its end
    // has come or not.
    const int end = m_in.indexOf('\n', m_inPos);
    const qint64 length = end < 0 ? m_in.size() - m_inPos : end + 1 - m_inPos;
    *tooLong = *counted + length > bound || (end < 0 && *counted + length >= bound);
    if (*tooLong || end < 0)
        return false;
    *counted += length;
    *line = m_in.mid(m_inPos, end - m_inPos);
    if (line->endsWith('\r'))
        line->chop(1);
    m_inPos = end + 1;
    return true;
}

BoundedHttpReply::Step BoundedHttpReply::step()
{
    QByteArray line;
    bool tooLong = false;
    switch (m_stage) {
    case Stage::Head: {
        if (!takeLine(kMaxHeadBytes, &m_headBytes, &line, &tooLong)) {
            if (!tooLong)
                return Step::NeedMore;
            fail(QNetworkReply::ProtocolFailure,
                 tr("Reply header larger than %1 bytes").arg(kMaxHeadBytes));
            return Step::Ended;
        }
        if (m_status == 0) {
            if (!readStatusLine(line)) {
                // The access manager's replies give up on a status line
                // they cannot read as on a connection that broke.
                fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
                return Step::Ended;
            }
            return Step::Progress;
        }
        if (!line.isEmpty()) {
            addHeaderLine(line);
            return Step::Progress;
        }
        if (m_status == 100) {
            // An interim answer: the real one follows.
            m_status = 0;
            m_headers.clear();
            return Step::Progress;
        }
        return headEnded();
    }
    case Stage::ChunkSize: {
        qint64 counted = 0;
        if (!takeLine(kMaxChunkLineBytes, &counted, &line, &tooLong)) {
            if (!tooLong)
                return Step::NeedMore;
            fail(QNetworkReply::ProtocolFailure, tr("Chunk size line too long"));
            return Step::Ended;
        }
        const int extension = line.indexOf(';');
        bool ok = false;
        const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
        // A size that cannot be read ends the body, as with the access
        // manager's replies.
        if (!ok || size <= 0) {
            m_stage = Stage::Trailer;
        } else {
            m_bodyLeft = size;
            m_stage = Stage::ChunkData;
        }
        return Step::Progress;
    }
    case Stage::ChunkData:
        return moveBody(m_bodyLeft);
    case Stage::ChunkEnd: {
        qint64 counted = 0;
        if (!takeLine(kMaxChunkLineBytes, &counted, &line, &tooLong)) {
            if (!tooLong)
                return Step::NeedMore;
            fail(QNetworkReply::ProtocolFailure, tr("Chunk not ended"));
            return Step::Ended;
        }
        m_stage = Stage::ChunkSize;
        return Step::Progress;
    }
    case Stage::Trailer:
        if (!takeLine(kMaxHeadBytes, &m_trailerBytes, &line, &tooLong)) {
            if (!tooLong)
                return Step::NeedMore;
            fail(QNetworkReply::ProtocolFailure, tr("Reply trailer larger than %1 bytes").arg(kMaxHeadBytes));
            return Step::Ended;
        }
        if (line.isEmpty()) {
            complete();
            return Step::Ended;
        }
        return Step::Progress;
    case Stage::Body:
        // The whole body has been told of (readyRead, downloadProgress):
        // the reply ends.
        if (m_bodyLeft == 0) {
            complete();
            return Step::Ended;
        }
        return moveBody(m_bodyLeft);
    case Stage::BodyToClose:
        return moveBody(-1);
    case Stage::Starting:
    case Stage::Sending:
    case Stage::Done:
        break;
    }
    return Step::Ended;
}

bool BoundedHttpReply::readStatusLine(const QByteArray &line)
{
    // "HTTP/d.d SP code [SP reason]"
    if (line.size() < 12 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ' ||
        !std::isdigit(static_cast<unsigned char>(line.at(5))) ||
        !std::isdigit(static_cast<unsigned char>(line.at(7))))
        return false;
    const int space = line.indexOf(' ', 9);
    bool ok = false;
    const int status = line.mid(9, space < 0 ? -1 : space - 9).toInt(&ok);
    if (!ok || status < 100 || status > 999)
        return false;
    m_status = status;
    m_reason = space < 0 ? QString() : QString::fromLatin1(line.mid(space + 1));
    return true;
}

void BoundedHttpReply::addHeaderLine(const QByteArray &line)
{
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headers.isEmpty()) {
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return;
    m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
}

BoundedHttpReply::Step BoundedHttpReply::headEnded()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
    // Repeated headers are joined, cookies by line, the others by comma.
    QList<QByteArray> names;
    QHash<QByteArray, QByteArray> values;
    for (const auto &header : qAsConst(m_headers)) {
        const QByteArray key = header.first.toLower();
        if (!values.contains(key)) {
            names.append(header.first);
            values.insert(key, header.second);
        } else {
            values[key] += (key == "set-cookie" ? "\n" : ", ") + header.second;
        }
    }
    for (const QByteArray &name : qAsConst(names))
        setRawHeader(name, values.value(name.toLower()));
    m_headers.clear();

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

    // The body's framing; a length that cannot be read is no length, and
    // the body then ends with the connection.
    const QByteArray encoding = values.value("transfer-encoding").toLower();
    bool lengthOk = false;
    const qint64 length = values.value("content-length").toLongLong(&lengthOk);
    bool noBody = false;
    if (m_status < 200 || m_status == 204 || m_status == 304) {
        noBody = true;
    } else if (encoding.contains("chunked")) {
        m_stage = Stage::ChunkSize;
    } else if (lengthOk && length >= 0) {
        m_total = length;
        m_bodyLeft = length;
        noBody = length == 0;
        m_stage = Stage::Body;
    } else {
        m_stage = Stage::BodyToClose;
    }

    const QPointer<BoundedHttpReply> alive(this);
    emit metaDataChanged();
    if (!alive || m_stage == Stage::Done)
        return Step::Ended;
    if (noBody) {
        complete();
        return Step::Ended;
    }
    return Step::Progress;
}

BoundedHttpReply::Step BoundedHttpReply::moveBody(qint64 most)
{
    if (bodyFull())
        return Step::BodyFull;
    qint64 n = m_in.size() - m_inPos;
    if (n == 0)
        return Step::NeedMore;
    if (most >= 0)
        n = qMin(n, most);
    const qint64 bound = readBufferSize();
    if (bound > 0)
        n = qMin(n, bound - bytesAvailable());
    m_body.append(m_in.constData() + m_inPos, int(n));
    m_inPos += int(n);
    m_received += n;
    if (most >= 0) {
        m_bodyLeft -= n;
        if (m_bodyLeft == 0 && m_stage == Stage::ChunkData)
            m_stage = Stage::ChunkEnd;
    }
    return Step::BodyGrew;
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
    // Room again for what the socket holds.
    if (m_stage != Stage::Done)
        schedulePump();
    return n;
}

void BoundedHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    schedulePump();
}

// ---------------------------------------------------------------------------
// Ending

void BoundedHttpReply::restartTransferTimer()
{
    if (m_transferTimeoutMs > 0 && m_stage != Stage::Done)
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
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_in.clear();
    m_inPos = 0;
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
    emit downloadProgress(m_received, m_total >= 0 ? m_total : m_received);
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
