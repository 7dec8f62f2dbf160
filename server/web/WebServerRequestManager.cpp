/*
 * Sends the login, schedule, result and live-broadcast requests and acts on the answers, all
 * through one access manager. Requests pass through sendRequest(), which records each reply in
 * m_pending and counts it per target; the caller then puts the reply in a slot that says how its
 * answer is handled. A newer request takes over the slot, and the older reply then ends without
 * being examined. Uploads are the exception: their outcome follows the pending record, not the
 * slot. The calls build on each other: divisions supply the id for the login, the login the token
 * for the schedule, and the schedule the game named in reports.
 */
#include "WebServerRequestManager.h"

#include "ConsoleLog.h"
#include "LogTypes.h"
#include "WebAddresses.h"
#include "WebJson.h"
#include "WebReplyParsing.h"
#include "WebReportBodies.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <cstdarg>
#include <cstdio>

namespace {

const char *const kTag = "Web";

// What a reply may hold beyond the body size limit before it stops reading
// its connection: enough that a body over the limit shows as one.
constexpr qint64 kReplyBufferMargin = 256 * 1024;

// Console texts of the examined live-report slots.
struct LiveSlotTexts {
    // Key of the row, looked up by handleLiveReply(). Several reports share a slot, so a row's
    // texts can appear for any of them: hit points, peripherals and statistics all use
    // SLOT_LIVE_STATUS.
    int slot;
    const char *ok;
    // A printf format that must take exactly two ints, the game id and then the status.
    const char *error;
    // A printf format with a single %s. It also serves as the key by which logReplyError() limits
    // repeats, so each slot is limited separately.
    const char *parseError;
};
const LiveSlotTexts kLiveSlotTexts[] = {
    {WebServerRequestManager::SLOT_LIVE_RESULT, "Report result OK", "Result error,gameId = %d,status=%d",
     "Result reply,json error:%s"},
    {WebServerRequestManager::SLOT_LIVE_STATUS, "HPLiveBroadlive result OK",
     "HPLiveBroadlive Result error,gameId = %d,status=%d", "HPLiveBroadlive reply,json error:%s"},
    {WebServerRequestManager::SLOT_LIVE_SCHEDULE, "Schedule result OK",
     "Schedule Livebroadlive Result error,gameId = %d,status=%d", "Schedule Livebroadlive reply,json error:%s"},
};

// A text for a console line: local 8-bit, control characters removed.
QByteArray forConsole(const QString &text)
{
    // Returns a temporary. Callers use constData() within the same call expression, where it is
    // still alive; storing that pointer would leave it dangling.
    return webjson::consoleSafe(text).toLocal8Bit();
}

} // namespace

WebServerRequestManager::WebServerRequestManager(QObject *parent)
    : QObject(parent)
    , m_webServerUrl(skirmixWebServerUrl())
{
    // One connection covers the replies of all requests, aborted ones included; onReplyFinished()
    // tells them apart by slot and pending record.
    connect(&m_manager, &QNetworkAccessManager::finished, this, &WebServerRequestManager::onReplyFinished);
}

WebServerRequestManager::~WebServerRequestManager()
{
    // The access manager deletes the replies still running after this body;
    // none of them may reach this object any more.
    m_manager.disconnect(this);
    // Size checks and error reports are connected to each reply, not to the manager, so
    // disconnecting the manager alone would leave them active. The deadline timers use the reply
    // as context and touch nothing else.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        it.key()->disconnect(this);
}

void WebServerRequestManager::setLiveServerUrl1(const QString &url)
{
    // An empty result switches this server off: postLive() skips it. Reports already under way
    // keep the address they were sent to.
    m_liveServerUrl1 = skirmixLiveServerUrl(1, url);
}

void WebServerRequestManager::setLiveServerUrl2(const QString &url)
{
    m_liveServerUrl2 = skirmixLiveServerUrl(2, url);
}

void WebServerRequestManager::reloadWebServerUrl()
{
    m_webServerUrl = skirmixWebServerUrl();
}

void WebServerRequestManager::setOnlineCallback(checkOnlineCallback *callback)
{
    m_onlineCallback = callback;
}

bool WebServerRequestManager::isPeriOnline(int index) const
{
    // With no callback set, every device counts as offline.
    return m_onlineCallback != nullptr && m_onlineCallback->checkOnline(index);
}

void WebServerRequestManager::setTransferTimeouts(int liveMs, int competitionMs)
{
    // These limit silence on the connection, while the deadlines below limit a request's total
    // time. Both are read when a request is sent, so a change leaves running requests alone.
    m_liveTimeoutMs = liveMs;
    m_competitionTimeoutMs = competitionMs;
}

void WebServerRequestManager::setRequestDeadlines(int liveMs, int competitionMs)
{
    m_liveDeadlineMs = liveMs;
    m_competitionDeadlineMs = competitionMs;
}

int WebServerRequestManager::replyObjectCount() const
{
    // Counts reply objects, not open requests: a finished reply is included until the event loop
    // carries out its deleteLater(), though it has already left m_pending.
    return m_manager.findChildren<QNetworkReply *>().size();
}

// ---------------------------------------------------------------------------
// Sending

QNetworkRequest WebServerRequestManager::jsonRequest(const QString &url, Target target) const
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(target == TARGET_COMPETITION ? m_competitionTimeoutMs : m_liveTimeoutMs);
    return request;
}

// Common path of all requests. A null body makes a GET, any other pointer a POST, even when the
// array it points to is empty. The returned reply is in no slot yet; the caller has to store it,
// or its answer goes unexamined. Ownership stays with the access manager until onReplyFinished()
// schedules the deletion.
QNetworkReply *WebServerRequestManager::sendRequest(Target target, const QNetworkRequest &request,
                                                    const QByteArray *body, Periodic periodic, Upload upload)
{
    // Bodies come as sent: with a compression asked for, the network layer
    // would unpack a whole body before its size could be checked, and a
    // small packed body can unpack to any size. Set explicitly, this header
    // also keeps the layer from unpacking a body a server packs anyway.
    QNetworkRequest plain(request);
    plain.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    QNetworkReply *reply = body ? m_manager.post(plain, *body) : m_manager.get(plain);
    // A reply stops reading its connection once this much of its body waits
    // here, and the kernel holds the server back; its headers have a bound
    // of their own (BoundedHttpReply). The bound lies above the limit so
    // that a body over the limit is aborted below, not left stalled until
    // the transfer time-out.
    reply->setReadBufferSize(kMaxReplyBodySize + kReplyBufferMargin);
    PendingRequest pending;
    pending.target = target;
    pending.periodic = periodic;
    pending.upload = upload;
    // Copied now because a schedule reply may replace m_currentGame before the answer arrives; the
    // upload messages must name the game that was sent.
    pending.gameId = quint32(m_currentGame.game_id);
    // The record has to exist before the size checks are connected, since they look the reply up
    // here.
    m_pending.insert(reply, pending);
    // Both counters go down again in forget(), once per pending record. A change to one place
    // needs the same change in the other.
    ++m_inFlight[target];
    ++m_periodicInFlight[target][periodic];

    // The transfer time-out only sees silence; a server that sends a byte now
    // and then is stopped by the deadline. An ended reply ignores the abort.
    QTimer::singleShot(target == TARGET_COMPETITION ? m_competitionDeadlineMs : m_liveDeadlineMs, reply,
                       [reply] { reply->abort(); });

    // A body beyond the limit is not wanted whole: stop it as soon as its
    // announced length is known, or as soon as more than the limit has
    // arrived. Nothing reads a reply before it ends, so what has arrived is
    // what is available. (The progress signal is not used: the network
    // layer holds it back for a while after each one, and a body stalled at
    // the read bound sends no further one.)
    const auto checkSize = [this, reply] {
        // The header is missing when the server does not announce a length; then only the count of
        // received bytes can trigger the abort.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // The limit itself is allowed: 1048576 bytes pass, 1048577 do not. The read buffer holds
        // 1310720 bytes, so an unannounced body can get past the limit and be noticed.
        if (reply->bytesAvailable() <= kMaxReplyBodySize &&
            (!announced.isValid() || announced.toLongLong() <= kMaxReplyBodySize))
            return;
        const auto it = m_pending.find(reply);
        if (it == m_pending.end() || it->oversize)
            return;
        // Set before the abort for two reasons: onReplyFinished() must see it to discard the body,
        // and a further signal must not log the same reply twice.
        it->oversize = true;
        // The slot is looked up before the abort, because finishing the reply empties it.
        logReplyError("Reply[%d] larger than %lld bytes, aborted", replySlotOf(reply),
                      static_cast<long long>(kMaxReplyBodySize));
        // Aborting can run onReplyFinished() at once, which erases the pending record; the
        // iterator must not be used after this.
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, checkSize);
    connect(reply, &QNetworkReply::readyRead, this, checkSize);
    return reply;
}

QNetworkReply *WebServerRequestManager::getFromCompetition(const QUrl &url, bool jsonHeader, int slot)
{
    QNetworkRequest request(url);
    if (jsonHeader)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_competitionTimeoutMs);
    QNetworkReply *reply = sendRequest(TARGET_COMPETITION, request, nullptr, PERIODIC_NONE, UPLOAD_NONE);
    // An earlier reply still running in this slot is not aborted. It is merely no longer found,
    // and when it ends only its counters are settled.
    m_replies[slot] = reply;
    // Connected for these GET requests only. Logins and live reports that fail on the network show
    // up through their empty bodies, uploads through handleUploadAnswer().
    connect(reply, &QNetworkReply::errorOccurred, this, &WebServerRequestManager::onNetworkError);
    return reply;
}

void WebServerRequestManager::postJson(const QString &url, const QByteArray &body, int slot)
{
    QNetworkReply *reply =
        sendRequest(TARGET_COMPETITION, jsonRequest(url, TARGET_COMPETITION), &body, PERIODIC_NONE, UPLOAD_NONE);
    // A slot out of range, such as -1, sends the request but leaves its answer unexamined.
    if (slot >= 0 && slot < SLOT_COUNT)
        m_replies[slot] = reply;
}

void WebServerRequestManager::postUpload(Upload upload, const char *document, const QByteArray &body)
{
    // For game 12 and "/result.json" this gives the server address followed by
    // "/api/games/12/result.json". The unsigned conversion matches the game id kept in the pending
    // record.
    const QString url = m_webServerUrl + QStringLiteral("/api/games/") +
                        QString::number(quint32(m_currentGame.game_id)) + QLatin1String(document);
    // Result and statistics uploads may displace each other in this slot without loss, since the
    // upload kind in the pending record is what gets their answers examined.
    m_replies[SLOT_UNEXAMINED] =
        sendRequest(TARGET_COMPETITION, jsonRequest(url, TARGET_COMPETITION), &body, PERIODIC_NONE, upload);
}

// Decides whether one more report may go to a live server, so that a silent server cannot pile up
// requests without end. The total limit covers all reports; periodic ones also have a limit of
// their own kind, leaving room for single events.
bool WebServerRequestManager::liveServerAccepts(Target target, Periodic periodic)
{
    if (m_inFlight[target] >= kLiveInFlightLimit) {
        if (!m_stallReported[target]) {
            // The warning appears once per stall; forget() allows it again when the backlog has
            // shrunk.
            m_stallReported[target] = true;
            consoleLog(CONSOLE_WARNING, kTag,
                       "Live server %d has %d reports unfinished, further reports skipped until it answers",
                       int(target), kLiveInFlightLimit);
        }
        return false;
    }
    // Skipping for the periodic limit is not logged.
    return periodic == PERIODIC_NONE || m_periodicInFlight[target][periodic] < kPeriodicInFlightLimit;
}

// Lets the live-only reports return before they build a document nobody would get.
bool WebServerRequestManager::hasLiveServer() const
{
    return !m_liveServerUrl1.isEmpty() || !m_liveServerUrl2.isEmpty();
}

void WebServerRequestManager::postLive(const char *document, const QByteArray &body, int slot, Periodic periodic)
{
    // The first server's reply is superseded in the slot by the second's at
    // once, so only the second server's answer is ever examined.
    QNetworkReply *examined = nullptr;
    const Target targets[] = {TARGET_LIVE_1, TARGET_LIVE_2};
    for (const Target target : targets) {
        const QString &base = target == TARGET_LIVE_1 ? m_liveServerUrl1 : m_liveServerUrl2;
        QNetworkReply *reply = nullptr;
        if (!base.isEmpty() && liveServerAccepts(target, periodic)) {
            reply = sendRequest(target, jsonRequest(base + QLatin1String(document), target), &body, periodic,
                                UPLOAD_NONE);
        }
        // Assigned even when null. If the second server is not set or is not accepting reports,
        // the slot ends up empty, and the first server's answer only settles the counters.
        examined = reply;
    }
    m_replies[slot] = examined;
}

// ---------------------------------------------------------------------------
// Competition server requests

void WebServerRequestManager::requestDivisions()
{
    // Until the new list arrives no division is known, so requestLogin() sends nothing in the
    // meantime.
    m_divisions.clear();
    getFromCompetition(QUrl(m_webServerUrl + QStringLiteral("/api/divisions.json")), true, SLOT_DIVISIONS);
}

void WebServerRequestManager::requestLogin(const QString &division, const QString &login,
                                           const QString &password)
{
    // The old token goes first, so a login that fails or is never sent leaves the client logged
    // out.
    m_token.clear();
    // The server wants the division's id, not its name. A name missing from the last list ends the
    // call without a request or a signal.
    const auto it = m_divisions.constFind(division);
    if (it == m_divisions.constEnd())
        return;
    postJson(m_webServerUrl + QStringLiteral("/api/users/login.json"),
             webbodies::loginBody(it.value(), login, password), SLOT_LOGIN);
}

void WebServerRequestManager::requestSchedule()
{
    if (m_token.isEmpty())
        return;
    QUrl url(m_webServerUrl + QStringLiteral("/api/games/schedule.json"));
    // Percent-encoded in full, so no character of the token can end or
    // extend the query.
    QUrlQuery query;
    // A token "a+b&c" becomes "a%2Bb%26c"; left plain, the & would start a new query item and many
    // servers would read the + as a space.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(m_token)));
    url.setQuery(query);
    getFromCompetition(url, false, SLOT_SCHEDULE);
}

// ---------------------------------------------------------------------------
// Reports

void WebServerRequestManager::reportResult(const result_report_t *report, const game_status_t *status)
{
    if (report == nullptr || status == nullptr)
        return;
    // Built once, so the competition server and the live servers receive identical bytes.
    const QByteArray body = webbodies::resultBody(*report, *status, m_currentGame, m_token);
    // There is no check for a live server first, because the upload is due in any case; postLive()
    // skips addresses that are empty.
    postUpload(UPLOAD_RESULT, "/result.json", body);
    postLive("/game_result.json", body, SLOT_LIVE_RESULT);
}

void WebServerRequestManager::reportStatistics(const team_data_t teams[2])
{
    if (teams == nullptr)
        return;
    // teams[0] is red and teams[1] blue; the array must hold both.
    const QByteArray body = webbodies::statisticsBody(teams[0], teams[1]);
    postUpload(UPLOAD_STATISTICS, "/statistics.json", body);
    // The slot is shared with the periodic reports, so the next of them may displace this live
    // reply before its answer is examined. The upload above is not affected.
    postLive("/game_statistics.json", body, SLOT_LIVE_STATUS);
}

void WebServerRequestManager::reportHp(const game_status_t *status, const uint8_t robotStates[12])
{
    if (status == nullptr || robotStates == nullptr || !hasLiveServer())
        return;
    // Each document carries the full state, so one skipped while earlier ones are unanswered is
    // made good by the next.
    postLive("/game_hp.json", webbodies::hpBody(*status, robotStates, m_currentGame, m_token),
             SLOT_LIVE_STATUS, PERIODIC_HP);
}

void WebServerRequestManager::reportPeripherals(const peripheral_status_t *status)
{
    if (status == nullptr || !hasLiveServer())
        return;
    bool online[kReportedDeviceCount];
    // Devices are asked in index order 0 to 6, the order peripheralsBody() relies on.
    for (int i = 0; i < kReportedDeviceCount; ++i)
        online[i] = isPeriOnline(i);
    postLive("/game_peri.json", webbodies::peripheralsBody(*status, online), SLOT_LIVE_STATUS, PERIODIC_PERI);
}

void WebServerRequestManager::reportWeaponFire(const uint8_t *payload, const robot_property_t *robot)
{
    if (payload == nullptr || robot == nullptr || !hasLiveServer())
        return;
    // Shares its slot with the live copy of the result: whichever was posted last has its answer
    // examined.
    postLive("/weaponfire.json", webbodies::weaponFireBody(payload, *robot, m_token), SLOT_LIVE_RESULT);
}

void WebServerRequestManager::reportHpChange(const uint8_t *payload, const robot_property_t *robot)
{
    if (payload == nullptr || robot == nullptr || !hasLiveServer())
        return;
    postLive("/hpchange.json", webbodies::hpChangeBody(payload, *robot), SLOT_LIVE_RESULT);
}

void WebServerRequestManager::reportRune(int rune_type, int location, const robot_property_t *robot)
{
    if (robot == nullptr || !hasLiveServer())
        return;
    // Answers in this slot are dropped by onReplyFinished() without parsing.
    postLive("/game_rune.json", webbodies::runeBody(rune_type, location, *robot), SLOT_UNEXAMINED);
}

void WebServerRequestManager::reportPunish(int teamId, int type)
{
    if (!hasLiveServer())
        return;
    postLive("/game_punish.json", webbodies::punishBody(teamId, type), SLOT_UNEXAMINED);
}

void WebServerRequestManager::reportSchedule()
{
    if (!hasLiveServer())
        return;
    // Sends the game as it is held now, so the schedule reply has to be in before this call if it
    // is to carry the new game.
    postLive("/game_schedule.json", webbodies::scheduleBody(m_currentGame), SLOT_LIVE_SCHEDULE);
}

// ---------------------------------------------------------------------------
// Replies

int WebServerRequestManager::replySlotOf(const QNetworkReply *reply) const
{
    // Compares pointers only. A null argument would match the first empty slot, so callers must
    // pass a real reply.
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (m_replies[slot] == reply)
            return slot;
    }
    return -1;
}

// Ends the bookkeeping of a reply and hands its record to the caller. For an unknown reply the
// record keeps its initial values and no counter moves.
void WebServerRequestManager::forget(QNetworkReply *reply, PendingRequest *request)
{
    const auto it = m_pending.find(reply);
    if (it == m_pending.end())
        return;
    *request = *it;
    // Erased only after the copy above, as the iterator is invalid from here on. With the record
    // gone, a second call cannot lower the counters again.
    m_pending.erase(it);
    const Target target = request->target;
    --m_inFlight[target];
    --m_periodicInFlight[target][request->periodic];
    // Waiting for the backlog to fall below half the limit keeps a server that hovers around it
    // from causing a new warning with every answer.
    if (m_inFlight[target] < kLiveInFlightLimit / 2)
        m_stallReported[target] = false;
}

void WebServerRequestManager::logReplyError(const char *format, ...)
{
    int heldBack = 0;
    // Repeats are counted by format, not by finished text; otherwise a server that varies its
    // values would make every line look new.
    if (!m_replyErrorLines.admit(QByteArray(format), &heldBack))
        return;
    // Longer text is cut to 511 characters plus the terminating zero.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes in as an argument, never as the format, because it may contain
    // percent signs from a server's text.
    if (heldBack > 0)
        consoleLog(CONSOLE_ERROR, kTag, "%s (%d more lines like it not shown)", line, heldBack);
    else
        consoleLog(CONSOLE_ERROR, kTag, "%s", line);
}

// Single end point for each request. The order matters: find the slot, settle the counters, copy
// what is needed from the reply, then let the handlers run, as their signals may start new
// requests.
void WebServerRequestManager::onReplyFinished(QNetworkReply *reply)
{
    if (reply == nullptr)
        return;
    const int slot = replySlotOf(reply);
    PendingRequest request;
    // Done before any early return, so that displaced replies also free their place in the
    // in-flight limits.
    forget(reply, &request);
    // An aborted reply (time-out, size) is closed and has no body to read.
    const QByteArray body = request.oversize || !reply->isOpen() ? QByteArray() : reply->readAll();
    // Without an HTTP answer the attribute is invalid and toInt() gives 0, which
    // examineUploadAnswer() takes as no answer.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool complete = reply->error() == QNetworkReply::NoError && !request.oversize;
    // Deferred because the reply is still emitting the signal that led here. The body is a copy
    // and stays valid.
    reply->deleteLater();

    // Comes before the slot check: an upload displaced from its slot must still have its outcome
    // reported.
    if (request.upload != UPLOAD_NONE)
        handleUploadAnswer(request, httpStatus, complete, body);

    if (slot < 0)
        return; // replaced by a later request of its kind
    // Emptied before the handlers run. A receiver of their signals may send a new request into the
    // same slot, and clearing it afterwards would lose that reply.
    m_replies[slot] = nullptr;
    switch (slot) {
    case SLOT_DIVISIONS:
        handleDivisionsReply(body);
        break;
    case SLOT_LOGIN:
        handleLoginReply(body);
        break;
    case SLOT_SCHEDULE:
        handleScheduleReply(body);
        break;
    case SLOT_LIVE_RESULT:
    case SLOT_LIVE_STATUS:
    case SLOT_LIVE_SCHEDULE:
        handleLiveReply(body, slot);
        break;
    default:
        break;
    }
}

void WebServerRequestManager::onNetworkError(QNetworkReply::NetworkError err)
{
    // The URL may carry the token, so neither it nor the error text (which
    // quotes it) is logged.
    const auto *reply = qobject_cast<const QNetworkReply *>(sender());
    // The slot is still filled here because the error signal comes before the finished one. -1
    // stands for a reply already displaced, or for no sender.
    consoleLog(CONSOLE_ERROR, kTag, "Reply[%d] error:%d", reply ? replySlotOf(reply) : -1, int(err));
}

// Emits divisionsReply() once for each outcome. A failed request arrives as an empty body and so
// counts as too short, which means the receiver hears of network failures too.
void WebServerRequestManager::handleDivisionsReply(const QByteArray &body)
{
    const DivisionsReply r = parseDivisionsReply(body);
    switch (r.outcome) {
    case DivisionsReply::TooShort:
        consoleLog(CONSOLE_ERROR, kTag, "divisions reply ,data size[%d] error", int(body.size()));
        emit divisionsReply(false);
        return;
    case DivisionsReply::ParseError:
        logReplyError("divisions reply,json parse error:%s", forConsole(r.parseError).constData());
        emit divisionsReply(false);
        return;
    case DivisionsReply::Parsed:
        m_divisions = r.divisions;
        // A well-formed but empty list is reported as a failure, since no login is possible with
        // it.
        emit divisionsReply(!m_divisions.isEmpty());
        return;
    }
}

void WebServerRequestManager::handleLoginReply(const QByteArray &body)
{
    const LoginReply r = parseLoginReply(body);
    switch (r.outcome) {
    case LoginReply::Ignored:
        // Covers a request without an answer as well: no signal is sent and the token stays empty.
        return;
    case LoginReply::ParseError:
        logReplyError("Login reply,json parse error: %s", forConsole(r.parseError).constData());
        return;
    case LoginReply::Refused:
        consoleLog(CONSOLE_ERROR, kTag, "Login reply error,status = %d,msg = %s", r.status,
                   forConsole(r.msg).constData());
        emit loginResult(r.status);
        return;
    case LoginReply::NoToken:
        consoleLog(CONSOLE_ERROR, kTag, "Login reply without token,msg = %s", forConsole(r.msg).constData());
        // Zero would mean success, so a missing token is signalled as -1 even though the server's
        // status was 0.
        emit loginResult(-1);
        return;
    case LoginReply::Accepted:
        // Stored before the signal, so a receiver can call requestSchedule() straight away.
        m_token = r.token;
        consoleLog(CONSOLE_SUCCESS, kTag, "Login OK");
        emit loginResult(0);
        return;
    }
}

void WebServerRequestManager::handleScheduleReply(const QByteArray &body)
{
    const ScheduleReply r = parseScheduleReply(body);
    switch (r.outcome) {
    case ScheduleReply::Ignored:
        // The game held so far stays in place, as it does after a parse error; only a readable
        // answer changes it.
        return;
    case ScheduleReply::ParseError:
        logReplyError("Status reply,Json Parse Error:%s ", forConsole(r.parseError).constData());
        return;
    case ScheduleReply::ErrorStatus:
        // Goes back to the default values, so later reports do not name a game the server no
        // longer confirms. No scheduleReply() is emitted.
        m_currentGame = current_game_info_t();
        consoleLog(CONSOLE_ERROR, kTag, "get Schedule error,status = %d", r.status);
        return;
    case ScheduleReply::Accepted:
        // Replaced before the signal, so a receiver that calls reportSchedule() sends the new
        // game.
        m_currentGame = r.game;
        emit scheduleReply();
        return;
    }
}

void WebServerRequestManager::handleLiveReply(const QByteArray &body, int slot)
{
    const LiveSlotTexts *texts = nullptr;
    for (const LiveSlotTexts &t : kLiveSlotTexts) {
        if (t.slot == slot)
            texts = &t;
    }
    if (texts == nullptr)
        return;
    const LiveReply r = parseLiveReply(body);
    switch (r.outcome) {
    case LiveReply::Ignored:
        return;
    case LiveReply::ParseError:
        logReplyError(texts->parseError, forConsole(r.parseError).constData());
        return;
    case LiveReply::Ok:
        consoleLog(CONSOLE_SUCCESS, kTag, "%s", texts->ok);
        return;
    case LiveReply::Failed:
        // Shows the game held now, which may differ from the one the report was sent for; the
        // upload messages use the recorded id instead.
        consoleLog(CONSOLE_ERROR, kTag, texts->error, m_currentGame.game_id, r.status);
        emit reportResultFailed(r.status);
        return;
    }
}

// Reports the outcome of an upload by the kind and game id recorded at sending, so it stays
// correct after the schedule has moved on.
void WebServerRequestManager::handleUploadAnswer(const PendingRequest &request, int httpStatus, bool complete,
                                                 const QByteArray &body)
{
    const bool result = request.upload == UPLOAD_RESULT;
    const char *what = result ? "Result" : "Statistics";
    const UploadAnswer answer = examineUploadAnswer(httpStatus, complete, body);
    switch (answer.outcome) {
    case UploadAnswer::Accepted:
        consoleLog(CONSOLE_SUCCESS, kTag, "%s upload OK,gameId = %u", what, request.gameId);
        return;
    case UploadAnswer::NoAnswer:
        // Nothing is sent again for a request that got no answer.
        consoleLog(CONSOLE_ERROR, kTag, "%s upload,no answer,gameId = %u", what, request.gameId);
        emit appendServerLog(result ? tr("The competition server did not answer the result of game %1")
                                          .arg(request.gameId)
                                    : tr("The competition server did not answer the statistics of game %1")
                                          .arg(request.gameId),
                             LOG_TYPE_ALERT);
        return;
    case UploadAnswer::Failed:
        // The status may come from either level: 3 for a 200 answer whose body says 3, 500 for an
        // HTTP 500 without a status of its own, -1 for a 2xx body that could not be read whole.
        consoleLog(CONSOLE_ERROR, kTag, "%s upload error,gameId = %u,status=%d", what, request.gameId,
                   answer.status);
        emit appendServerLog(result ? tr("The competition server refused the result of game %1 (status %2)")
                                          .arg(request.gameId)
                                          .arg(answer.status)
                                    : tr("The competition server refused the statistics of game %1 (status %2)")
                                          .arg(request.gameId)
                                          .arg(answer.status),
                             LOG_TYPE_ALERT);
        // Emitted for statistics as well as results, but only when the server did answer; a
        // missing answer raises just the alert above.
        emit reportResultFailed(answer.status);
        return;
    }
}
