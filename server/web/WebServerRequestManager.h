// The referee server's HTTP client: asks the competition server for the
// divisions, the referee's login and the schedule, uploads each game's result
// and statistics, and feeds the two live-broadcast servers. Lives in the GUI
// thread; every request goes through one access manager, whose transfers
// run in this thread with bounded reads on connections kept per server, and
// every answer comes back through the event loop as a signal.
#pragma once

#include "BoundedHttpAccessManager.h"
#include "CurrentGameInfo.h"
#include "GameDataStatistics.h"
#include "GameStatus.h"
#include "LogThrottle.h"
#include "PeripheralStatus.h"
#include "ResultReport.h"
#include "checkOnlineCallback.h"
#include "frame.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <cstdint>

class WebServerRequestManager : public QObject
{
    Q_OBJECT
public:
    // Reply slots: the reply now awaited for each kind of request. A new
    // request of a kind takes over its slot; the reply it replaces still runs
    // to its end but is not examined.
    enum ReplySlot : int {
        SLOT_UNEXAMINED = 0,   // game_rune.json, game_punish.json, the uploads' slot
        SLOT_DIVISIONS = 1,
        SLOT_LOGIN = 2,
        SLOT_SCHEDULE = 3,
        SLOT_LIVE_RESULT = 5,  // game_result.json, weaponfire.json, hpchange.json
        SLOT_LIVE_STATUS = 8,  // game_hp.json, game_peri.json, game_statistics.json
        SLOT_LIVE_SCHEDULE = 9, // game_schedule.json
        SLOT_COUNT = 10,
    };

    // Where a request goes.
    enum Target : int {
        TARGET_COMPETITION = 0,
        TARGET_LIVE_1 = 1,
        TARGET_LIVE_2 = 2,
        TARGET_COUNT = 3,
    };

    // A transfer that moves no data for this long is aborted.
    static constexpr int kLiveTimeoutMs = 2000;
    static constexpr int kCompetitionTimeoutMs = 10000;
    // A request that has not ended this long after it was sent is aborted,
    // however its data trickles in.
    static constexpr int kLiveDeadlineMs = 5000;
    static constexpr int kCompetitionDeadlineMs = 30000;
    // A live server with this many unfinished documents of one periodic kind
    // (game_hp, game_peri; each counted on its own) gets no new one of that
    // kind until one of them ends.
    static constexpr int kPeriodicInFlightLimit = 2;
    // A live server with this many unfinished documents of any kind gets no
    // new one until one of them ends.
    static constexpr int kLiveInFlightLimit = 64;

    explicit WebServerRequestManager(QObject *parent = nullptr);
    ~WebServerRequestManager() override;

    // Base URLs of the live-broadcast servers ("http://host:port", no
    // trailing slash), stored as given unless SKIRMIX_LIVE_SERVER_1/_2
    // overrides them. Empty: that server gets nothing.
    void setLiveServerUrl1(const QString &url);
    void setLiveServerUrl2(const QString &url);
    QString liveServerUrl1() const { return m_liveServerUrl1; }
    QString liveServerUrl2() const { return m_liveServerUrl2; }

    // The competition server's base URL, read at construction from
    // SKIRMIX_WEB_SERVER, the setting "config/web_server" or the default;
    // reloadWebServerUrl() reads it again after the setting has changed.
    QString webServerUrl() const { return m_webServerUrl; }
    void reloadWebServerUrl();

    // The provider of the field devices' online state (the main window).
    void setOnlineCallback(checkOnlineCallback *callback);
    // Its answer for device `index`; false while no provider is set.
    bool isPeriOnline(int index) const;

    // The game of the last accepted schedule (no-schedule values until then).
    const current_game_info_t *gameInfo() const { return &m_currentGame; }
    // Division name -> id, from the last divisions reply.
    const QMap<QString, int> &divisions() const { return m_divisions; }
    // Whether a login has been accepted (and not cleared by a later attempt).
    bool hasToken() const { return !m_token.isEmpty(); }

    // Competition server. Results arrive as divisionsReply, loginResult and
    // scheduleReply.
    void requestDivisions();
    // `division` is a name as listed by divisions(); a name not listed sends
    // nothing. The password only goes into the request body.
    void requestLogin(const QString &division, const QString &login, const QString &password);
    // Polls the schedule; does nothing before a login was accepted.
    void requestSchedule();

    // POST of a JSON body to a URL (competition time-out) into a reply slot.
    void postJson(const QString &url, const QByteArray &body, int slot);

    // The result: to the competition server under the current game id, then
    // as game_result.json to both live servers.
    void reportResult(const result_report_t *report, const game_status_t *status);
    // Both sides' statistics (red first): to the competition server, then as
    // game_statistics.json to both live servers.
    void reportStatistics(const team_data_t teams[2]);

    // Live-broadcast documents. The records are read during the call only.
    // robotStates: the twelve per-unit state bytes. payload: at least 9 bytes
    // of a weapon-fire report, at least 7 of an HP-change report.
    void reportHp(const game_status_t *status, const uint8_t robotStates[12]);
    void reportPeripherals(const peripheral_status_t *status);
    void reportWeaponFire(const uint8_t *payload, const robot_property_t *robot);
    void reportHpChange(const uint8_t *payload, const robot_property_t *robot);
    void reportRune(int rune_type, int location, const robot_property_t *robot);
    void reportPunish(int teamId, int type);
    void reportSchedule();

    // Test seams: other transfer time-outs and other deadlines
    // (milliseconds) for later requests.
    void setTransferTimeouts(int liveMs, int competitionMs);
    void setRequestDeadlines(int liveMs, int competitionMs);
    // Test seam: the clock that holds back repeated reply error lines.
    void setLogClock(LogThrottle::Clock clock) { m_replyErrorLines.setClock(std::move(clock)); }
    // Requests sent and not yet ended, in all or to one target.
    int requestsInFlight() const { return m_pending.size(); }
    int requestsInFlight(Target target) const { return m_inFlight[target]; }
    // Reply objects the access manager holds, finished ones not yet deleted
    // included.
    int replyObjectCount() const;

signals:
    // A divisions reply was handled; true when at least one division is known.
    void divisionsReply(bool bOK);
    // A login reply was read: 0 accepted, -1 accepted without a token (a
    // failure), any other value the server's refusal status.
    void loginResult(int status);
    // A schedule was accepted into gameInfo().
    void scheduleReply();
    // A report failed: a live server answered with a status other than 0, or
    // the competition server answered an upload with a failure; the argument
    // is that status (the "status" member, else the HTTP status, else -1).
    void reportResultFailed(int status);
    // A line for the operator log (an upload the competition server did not
    // accept).
    void appendServerLog(QString text, int logType);

public slots:
    void onReplyFinished(QNetworkReply *reply);
    void onNetworkError(QNetworkReply::NetworkError err);

private:
    enum Upload : int { UPLOAD_NONE, UPLOAD_RESULT, UPLOAD_STATISTICS };
    // The periodic documents, each with its own allowance of unfinished ones.
    enum Periodic : int { PERIODIC_NONE, PERIODIC_HP, PERIODIC_PERI, PERIODIC_COUNT };

    // What the client remembers of a request until it ends.
    struct PendingRequest {
        Target target = TARGET_COMPETITION;
        Periodic periodic = PERIODIC_NONE;
        Upload upload = UPLOAD_NONE;
        quint32 gameId = 0;
        bool oversize = false; // aborted for its size; its body is not read
    };

    QNetworkReply *sendRequest(Target target, const QNetworkRequest &request, const QByteArray *body,
                               Periodic periodic, Upload upload);
    QNetworkRequest jsonRequest(const QString &url, Target target) const;
    QNetworkReply *getFromCompetition(const QUrl &url, bool jsonHeader, int slot);
    void postUpload(Upload upload, const char *document, const QByteArray &body);
    void postLive(const char *document, const QByteArray &body, int slot, Periodic periodic = PERIODIC_NONE);
    bool liveServerAccepts(Target target, Periodic periodic);
    bool hasLiveServer() const;
    int replySlotOf(const QNetworkReply *reply) const;
    void forget(QNetworkReply *reply, PendingRequest *request);
    // An error line about a reply, held back while lines of its kind
    // (`format`) come faster than one a second.
    void logReplyError(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);

    void handleDivisionsReply(const QByteArray &body);
    void handleLoginReply(const QByteArray &body);
    void handleScheduleReply(const QByteArray &body);
    void handleLiveReply(const QByteArray &body, int slot);
    void handleUploadAnswer(const PendingRequest &request, int httpStatus, bool complete,
                            const QByteArray &body);

    BoundedHttpAccessManager m_manager;
    QNetworkReply *m_replies[SLOT_COUNT] = {};
    QMap<QString, int> m_divisions;
    QString m_token;
    current_game_info_t m_currentGame;
    checkOnlineCallback *m_onlineCallback = nullptr;
    QString m_liveServerUrl1;
    QString m_liveServerUrl2;
    QString m_webServerUrl;

    int m_liveTimeoutMs = kLiveTimeoutMs;
    int m_competitionTimeoutMs = kCompetitionTimeoutMs;
    int m_liveDeadlineMs = kLiveDeadlineMs;
    int m_competitionDeadlineMs = kCompetitionDeadlineMs;
    QHash<QNetworkReply *, PendingRequest> m_pending;
    int m_inFlight[TARGET_COUNT] = {};
    int m_periodicInFlight[TARGET_COUNT][PERIODIC_COUNT] = {};
    bool m_stallReported[TARGET_COUNT] = {};
    LogThrottle m_replyErrorLines;
};
