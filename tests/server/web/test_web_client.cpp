// The web client against fake servers on loopback: the divisions, login and
// schedule exchanges, the result and statistics uploads, the live documents,
// how failures are noticed, the result re-sends, and what happens with
// servers that never answer.
#include "BoundedHttpReply.h"
#include "FloodingHttpPeer.h"
#include "LiveReportGate.h"
#include "LogTypes.h"
#include "PackedBody.h"
#include "ProcessMemory.h"
#include "WebClientFixture.h"
#include "WebReplyParsing.h"
#include "WebReportBodies.h"
#include "WebTestRecords.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>

using namespace webtest;

// Declared ahead of its definitions and the JSON fixtures: moc misreads some
// raw string literals.
class TestWebClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeHttpServer> competition;
    std::unique_ptr<FakeHttpServer> live1;
    std::unique_ptr<FakeHttpServer> live2;
    std::unique_ptr<WebServerRequestManager> client;
    FixedOnline online;

    bool waitIdle();

    // Logs in to division "North" with an answer carrying `token`.
    bool logIn(const QByteArray &token);

    // The rows of a test made once with a live server's status report and
    // once with the competition server's divisions request (column "live").
    static void liveOrDivisionsRows();
    // That request: a status report to both live servers, or the divisions.
    void sendStatusOrDivisions(bool live);

private slots:
    void init();
    void cleanup();
    void divisions();
    void divisionsFailing_data();
    void divisionsFailing();

    // Only the reply to the last of two requests is handled.
    void divisionsTwice();

    // The login body as the server receives it; neither the password nor
    // the token ever reaches the console.
    void login();
    void loginOutcomes_data();
    void loginOutcomes();

    // A division the last reply did not list sends nothing and leaves no
    // token behind.
    void loginUnknownDivision();
    void schedule();

    // A schedule with an error status brings back the no-schedule values,
    // the team texts included, without a signal.
    void scheduleErrorStatus();

    // The result goes to the competition server under the game id and to
    // both live servers, the same bytes three times.
    void result_data();
    void result();
    void statistics();

    // Every tick of the report timer posts game_hp and game_peri to both
    // live servers.
    void liveStatusEveryTick();

    // After a confirmation the report timer lets 21 more status ticks out,
    // then none until the next match.
    void liveStatusAfterConfirmation();
    void events();

    // Which live answers are examined: the second server's, in the slots
    // of the result, the status and the schedule documents.
    void liveFailures_data();
    void liveFailures();

    // The competition server's answers to the uploads are examined: a
    // failure alerts the operator and counts as a failed report; no answer
    // at all alerts without a re-send.
    void uploadFailures_data();
    void uploadFailures();

    // One report on confirmation and exactly five re-sends while a server
    // keeps failing; the first live server's failures cause none.
    void resultResends_data();
    void resultResends();

    // Nothing goes out without live addresses.
    void noLiveServers();

    // SKIRMIX_LIVE_SERVER_1/2 win over the addresses the settings give.
    void liveServerOverride();

    // A document whose slot is taken over by a later one still goes out
    // and runs to its end.
    void replacedRepliesRunToTheirEnd();

    // With servers that accept and never answer, a live server gets no new
    // status document of a kind while two of that kind are unfinished, and
    // no document at all while the limit of unfinished ones is reached.
    void silentServersAreNotFlooded();
    // Unfinished documents of one periodic kind hold back only that kind.
    void periodicKindsHaveTheirOwnAllowance();

    // A reply whose body trickles in ends at the request's deadline, and the
    // server is fed again as soon as it answers normally.
    void tricklingRepliesEndAtTheDeadline_data();
    void tricklingRepliesEndAtTheDeadline();
    // Bodies are asked for unpacked; a packed body sent anyway is read as
    // the bytes it is and never unpacked.
    void packedRepliesAreNotUnpacked();
    // A body far beyond the limit, sent as fast as loopback carries it while
    // this thread is busy: the client holds little more than the limit of
    // it, aborts it as too large (at once when its length is announced, even
    // with no byte of it sent) and the next request to that server is
    // answered in full.
    void floodedRepliesStayWithinTheLimit_data();
    void floodedRepliesStayWithinTheLimit();
    // A server whose reply headers never end, sent as fast as the client
    // reads them: the reply is aborted once its headers pass their bound
    // and reported as failed, the server sees its connection closed, the
    // client holds next to nothing of it, and other servers are answered
    // all the while and after.
    void endlessHeadersAreCutOff_data();
    void endlessHeadersAreCutOff();
    // A live server whose reply headers come slowly and have not ended:
    // while that reply runs, the other live server's reports are answered.
    void slowHeadersHoldUpNoOtherServer();
    // Error lines about unusable replies: one a second of each kind, the
    // next one saying how many were held back.
    void replyErrorLinesAreHeldBack_data();
    void replyErrorLinesAreHeldBack();

    // A silent competition server: the divisions request ends by its
    // time-out and is reported as failed.
    void silentCompetitionServer();

    // A minute of 10 Hz reporting (stepped, with short time-outs) to servers
    // that accept and never answer: no call holds the thread, requests in
    // flight and reply objects stay bounded, and all of it is gone once the
    // time-outs have run.
    void neverAnsweringServers();
};

namespace {

const QByteArray kDivisions = R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":4,"name":"South"}]})";
const QByteArray kSchedule =
    R"({"status":0,"stage":"Final","round":2,"game_id":4711,"red_team":{"id":31,"name":"Red Fox",)"
    R"("college_name":"North U"},"blue_team":{"id":32,"name":"Owls","college_name":"South U"},)"
    R"("red_score":1,"blue_score":0})";
constexpr int kWaitMs = 10000;
// What a body far beyond the size limit may add to the peak resident memory.
// The client lets a little over the limit of it in; while its thread is busy
// that lies queued for it, then once more in the reply's buffer, and under
// the address sanitizer, which keeps freed blocks resident, also in the
// socket reads it came from: about three times over, plus the allocator's
// slack. Unbounded, the flood adds about a hundred times as much.
constexpr long kFloodGrowthBoundKiB = 8 * 1024;

QJsonObject objectOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

bool TestWebClient::waitIdle()
{
    return QTest::qWaitFor([this] { return client->requestsInFlight() == 0; }, kWaitMs);
}

bool TestWebClient::logIn(const QByteArray &token)
{
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    competition->setAnswer("/api/users/login.json", 200, R"({"status":0,"token":")" + token + "\"}");
    QSignalSpy divisions(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    if (!divisions.wait(kWaitMs))
        return false;
    QSignalSpy login(client.get(), &WebServerRequestManager::loginResult);
    client->requestLogin(QStringLiteral("North"), QStringLiteral("referee"), QStringLiteral("s3cr&t"));
    return login.wait(kWaitMs) && login.at(0).at(0).toInt() == 0;
}

void TestWebClient::liveOrDivisionsRows()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("live status") << true;
    QTest::newRow("competition divisions") << false;
}

void TestWebClient::sendStatusOrDivisions(bool live)
{
    if (live) {
        const game_status_t status = fightingStatus();
        uint8_t states[12];
        fightingStates(states);
        client->reportHp(&status, states);
    } else {
        client->requestDivisions();
    }
}

void TestWebClient::init()
{
    competition.reset(new FakeHttpServer);
    live1.reset(new FakeHttpServer);
    live2.reset(new FakeHttpServer);
    QVERIFY(competition->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(live1->listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(live2->listen(QHostAddress(QStringLiteral("127.0.0.3"))));
    qputenv("SKIRMIX_WEB_SERVER", competition->baseUrl().toLatin1());
    qunsetenv("SKIRMIX_LIVE_SERVER_1");
    qunsetenv("SKIRMIX_LIVE_SERVER_2");
    client.reset(new WebServerRequestManager);
    client->setLiveServerUrl1(live1->baseUrl());
    client->setLiveServerUrl2(live2->baseUrl());
    online.online = {0, 3, 6};
    client->setOnlineCallback(&online);
}

void TestWebClient::cleanup()
{
    client.reset();
    live2.reset();
    live1.reset();
    competition.reset();
}

void TestWebClient::divisions()
{
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    QSignalSpy spy(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(client->divisions().value(QStringLiteral("North")), 3);
    QCOMPARE(client->divisions().value(QStringLiteral("South")), 4);
    const HttpRequestRecord r = competition->requests().value(0);
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.target, QByteArray("/api/divisions.json"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
}

void TestWebClient::divisionsFailing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("raw"); // answer bytes as they stand, else 4 bytes of body
    QTest::newRow("four bytes") << 200 << QByteArray();
    QTest::newRow("not JSON") << 0 << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<h1>x</h1>");
    const QByteArray big(2 * 1024 * 1024, ' ');
    QTest::newRow("over 1 MiB, announced") << 0 << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                             QByteArray::number(big.size() + 2) + "\r\n\r\n{}" + big);
    QTest::newRow("over 1 MiB, streamed") << 0 << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"divisions\":[" + big);
}

void TestWebClient::divisionsFailing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, raw);
    if (raw.isEmpty())
        competition->setAnswer("/api/divisions.json", status, "{ } ");
    else
        competition->setRawAnswer("/api/divisions.json", raw);
    QSignalSpy spy(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(client->divisions().isEmpty());
}

void TestWebClient::divisionsTwice()
{
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    QSignalSpy spy(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    client->requestDivisions();
    QVERIFY(waitIdle());
    QCOMPARE(competition->count("/api/divisions.json"), 2);
    QCOMPARE(spy.count(), 1);
}

void TestWebClient::login()
{
    ConsoleCapture console;
    QVERIFY(logIn("tok-9f3a"));
    const HttpRequestRecord r = competition->requests("/api/users/login.json").value(0);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(r.body, QByteArray(R"({"division_id":3,"login":"referee","password":"s3cr&t"})"));
    QVERIFY(client->hasToken());

    client->requestSchedule();
    QVERIFY(waitIdle());
    const QByteArray log = console.text();
    QVERIFY(log.contains("Login OK"));
    QVERIFY(!log.contains("s3cr&t"));
    QVERIFY(!log.contains("tok-9f3a"));
}

void TestWebClient::loginOutcomes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("token");
    QTest::newRow("refused") << QByteArray(R"({"status":2,"msg":"bad\u001b[2J password"})") << 2 << false;
    QTest::newRow("no token") << QByteArray(R"({"status":0,"msg":"welcome"})") << -1 << false;
    QTest::newRow("200 bytes") << QByteArray(R"({"status":0,"token":"long",")" + QByteArray(170, 'p') + R"(":1})")
                               << 0 << true;
}

void TestWebClient::loginOutcomes()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(bool, token);
    ConsoleCapture console;
    competition->setAnswer("/api/divisions.json", 200, kDivisions);
    competition->setAnswer("/api/users/login.json", 200, answer);
    QSignalSpy divisions(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    QVERIFY(divisions.wait(kWaitMs));
    QSignalSpy spy(client.get(), &WebServerRequestManager::loginResult);
    client->requestLogin(QStringLiteral("South"), QStringLiteral("referee"), QStringLiteral("pw"));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.at(0).at(0).toInt(), result);
    QCOMPARE(client->hasToken(), token);
    QVERIFY(!console.text().contains('\x1b'));
}

void TestWebClient::loginUnknownDivision()
{
    QVERIFY(logIn("tok"));
    competition->clearRequests();
    QSignalSpy spy(client.get(), &WebServerRequestManager::loginResult);
    client->requestLogin(QStringLiteral("West"), QStringLiteral("referee"), QStringLiteral("pw"));
    QCOMPARE(client->requestsInFlight(), 0);
    QVERIFY(!client->hasToken());
    // A marker behind it: a login for a listed division, whose request and
    // answer are the only ones that come.
    client->requestLogin(QStringLiteral("North"), QStringLiteral("referee"), QStringLiteral("pw"));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(competition->requests().size(), 1);
    QCOMPARE(competition->requests().at(0).path, QByteArray("/api/users/login.json"));
}

void TestWebClient::schedule()
{
    client->requestSchedule();
    QCOMPARE(client->requestsInFlight(), 0); // no token yet

    const QString token = QStringLiteral("a+b&c=d e/ü#");
    QVERIFY(logIn(token.toUtf8()));
    competition->setAnswer("/api/games/schedule.json", 200, kSchedule);
    QSignalSpy spy(client.get(), &WebServerRequestManager::scheduleReply);
    client->requestSchedule();
    QVERIFY(spy.wait(kWaitMs));
    const HttpRequestRecord r = competition->requests("/api/games/schedule.json").value(0);
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.query, QByteArray("token=a%2Bb%26c%3Dd%20e%2F%C3%BC%23"));
    QCOMPARE(QUrl::fromPercentEncoding(r.query.mid(6)), token);
    QVERIFY(!r.headers.contains("content-type"));
    const current_game_info_t *game = client->gameInfo();
    QCOMPARE(game->game_id, 4711);
    QCOMPARE(game->stage, QStringLiteral("Final"));
    QCOMPARE(game->red_team.name, QStringLiteral("Red Fox"));
    QCOMPARE(game->blue_team.college_name, QStringLiteral("South U"));
    QCOMPARE(game->red_score, 1);
}

void TestWebClient::scheduleErrorStatus()
{
    QVERIFY(logIn("tok"));
    competition->setAnswer("/api/games/schedule.json", 200, kSchedule);
    QSignalSpy spy(client.get(), &WebServerRequestManager::scheduleReply);
    client->requestSchedule();
    QVERIFY(spy.wait(kWaitMs));
    ConsoleCapture console;
    competition->setAnswer("/api/games/schedule.json", 200, R"({"status":3})");
    client->requestSchedule();
    QVERIFY(waitIdle());
    QCOMPARE(spy.count(), 1);
    const current_game_info_t *game = client->gameInfo();
    QCOMPARE(game->game_id, 0);
    QCOMPARE(game->round, 0);
    QVERIFY(game->stage.isEmpty());
    QCOMPARE(game->red_team.id, 1);
    QCOMPARE(game->blue_team.id, 2);
    QVERIFY(game->red_team.name.isEmpty());
    QVERIFY(game->blue_team.college_name.isEmpty());
    QVERIFY(console.text().contains("get Schedule error,status = 3"));
}

void TestWebClient::result_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("no schedule") << false << QByteArray("/api/games/0/result.json");
    QTest::newRow("scheduled") << true << QByteArray("/api/games/4711/result.json");
}

void TestWebClient::result()
{
    QFETCH(bool, scheduled);
    QFETCH(QByteArray, path);
    if (scheduled) {
        QVERIFY(logIn("tok"));
        competition->setAnswer("/api/games/schedule.json", 200, kSchedule);
        QSignalSpy spy(client.get(), &WebServerRequestManager::scheduleReply);
        client->requestSchedule();
        QVERIFY(spy.wait(kWaitMs));
    }
    const game_status_t status = fightingStatus();
    round_result_t round;
    round.remarks = QStringLiteral("fair");
    const result_report_t verdict = makeResultReport(status, round);
    QSignalSpy failed(client.get(), &WebServerRequestManager::reportResultFailed);
    client->reportResult(&verdict, &status);
    QVERIFY(waitIdle());

    const HttpRequestRecord upload = competition->requests(path).value(0);
    QCOMPARE(upload.method, QByteArray("POST"));
    QCOMPARE(upload.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(upload.body, webbodies::resultBody(verdict, status, *client->gameInfo(),
                                                scheduled ? QStringLiteral("tok") : QString()));
    for (FakeHttpServer *live : {live1.get(), live2.get()}) {
        QCOMPARE(live->count("/game_result.json"), 1);
        QCOMPARE(live->requests("/game_result.json").value(0).body, upload.body);
        QCOMPARE(live->requests("/game_result.json").value(0).headers.value("content-type"),
                 QByteArray("application/json"));
    }
    const QJsonObject body = objectOf(upload.body);
    QCOMPARE(body["red_team_data"].toObject()["team_id"].toInt(), scheduled ? 31 : 1);
    QCOMPARE(body["blue_team_data"].toObject()["team_id"].toInt(), scheduled ? 32 : 2);
    QCOMPARE(body["token"].toString(), scheduled ? QStringLiteral("tok") : QString());
    QCOMPARE(failed.count(), 0);
}

void TestWebClient::statistics()
{
    team_data_t teams[2];
    teams[0].kill_num = 3;
    teams[1].remain_hp = 900;
    client->reportStatistics(teams);
    teams[0].kill_num = 99; // the call has taken its copy
    QVERIFY(waitIdle());
    const HttpRequestRecord upload = competition->requests("/api/games/0/statistics.json").value(0);
    teams[0].kill_num = 3;
    QCOMPARE(upload.body, webbodies::statisticsBody(teams[0], teams[1]));
    QCOMPARE(live1->requests("/game_statistics.json").value(0).body, upload.body);
    QCOMPARE(live2->requests("/game_statistics.json").value(0).body, upload.body);
}

void TestWebClient::liveStatusEveryTick()
{
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    const bool onlineFlags[kReportedDeviceCount] = {true, false, false, true, false, false, true};
    for (int tick = 0; tick < 10; ++tick) {
        client->reportHp(&status, states);
        client->reportPeripherals(&field);
        QVERIFY(waitIdle());
    }
    const QByteArray hp = webbodies::hpBody(status, states, *client->gameInfo(), QString());
    const QByteArray peri = webbodies::peripheralsBody(field, onlineFlags);
    for (FakeHttpServer *live : {live1.get(), live2.get()}) {
        QCOMPARE(live->requests().size(), 20);
        QCOMPARE(live->count("/game_hp.json"), 10);
        QCOMPARE(live->count("/game_peri.json"), 10);
        for (const HttpRequestRecord &r : live->requests()) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.headers.value("accept-encoding"), QByteArray("identity"));
            QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
            QCOMPARE(r.body, r.path == "/game_hp.json" ? hp : peri);
        }
    }
    QCOMPARE(competition->requests().size(), 0);
}

void TestWebClient::liveStatusAfterConfirmation()
{
    game_status_t status = fightingStatus();
    status.game_state = GAME_STATE_CONFIRMED;
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    LiveReportGate gate;
    QVERIFY(gate.shouldReport(GAME_STATE_VALIDATING));
    for (int tick = 0; tick < 40; ++tick) {
        if (!gate.shouldReport(status.game_state))
            continue;
        client->reportHp(&status, states);
        client->reportPeripherals(&field);
        QVERIFY(waitIdle());
    }
    for (FakeHttpServer *live : {live1.get(), live2.get()}) {
        QCOMPARE(live->count("/game_hp.json"), 21);
        QCOMPARE(live->count("/game_peri.json"), 21);
        QCOMPARE(objectOf(live->requests("/game_hp.json").value(20).body)["game_status"].toInt(),
                 int(GAME_STATE_CONFIRMED));
    }
}

void TestWebClient::events()
{
    QByteArray shot(9, '\0');
    shot[0] = 2;
    putF32(shot, 1, 18.0f);
    QByteArray hit(11, '\0');
    hit[0] = char(0x01);
    putU16(hit, 1, 50);
    const robot_property_t hero{2, 2};
    client->reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &hero);
    client->reportHpChange(reinterpret_cast<const uint8_t *>(hit.constData()), &hero);
    client->reportRune(1, 0, &hero);
    client->reportPunish(2, 2);
    client->reportSchedule();
    QVERIFY(waitIdle());
    for (FakeHttpServer *live : {live1.get(), live2.get()}) {
        QCOMPARE(live->requests("/weaponfire.json").value(0).body,
                 QByteArray(R"({"bullets_type":2,"frequence":0,"robot_id":2,"robot_type":2,"speed":18,"token":""})"));
        QCOMPARE(live->requests("/hpchange.json").value(0).body,
                 QByteArray(R"({"data":-50,"event_id":1,"event_type":0,"overflow":0,"robot_id":2,"robot_type":2})"));
        QCOMPARE(live->requests("/game_rune.json").value(0).body,
                 QByteArray(R"({"location":0,"robot_id":2,"robot_type":2,"rune_type":1})"));
        QCOMPARE(live->requests("/game_punish.json").value(0).body, QByteArray(R"({"teamId":2,"type":2})"));
        QCOMPARE(live->requests("/game_schedule.json").value(0).body, webbodies::scheduleBody(current_game_info_t()));
        QCOMPARE(live->requests().size(), 5);
    }
}

void TestWebClient::liveFailures_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("secondFails");
    QTest::addColumn<bool>("noticed");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("result, second server") << QByteArray("/game_result.json") << true << true
                                           << QByteArray("Result error,gameId = 0,status=1");
    QTest::newRow("result, first server") << QByteArray("/game_result.json") << false << false << QByteArray();
    QTest::newRow("weapon fire") << QByteArray("/weaponfire.json") << true << true
                                 << QByteArray("Result error,gameId = 0,status=1");
    QTest::newRow("status") << QByteArray("/game_hp.json") << true << true
                            << QByteArray("HPLiveBroadlive Result error,gameId = 0,status=1");
    QTest::newRow("schedule") << QByteArray("/game_schedule.json") << true << true
                              << QByteArray("Schedule Livebroadlive Result error,gameId = 0,status=1");
    QTest::newRow("punishment") << QByteArray("/game_punish.json") << true << false << QByteArray();
    QTest::newRow("rune") << QByteArray("/game_rune.json") << true << false << QByteArray();
}

void TestWebClient::liveFailures()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, secondFails);
    QFETCH(bool, noticed);
    QFETCH(QByteArray, logged);
    (secondFails ? live2 : live1)->setAnswer(document, 200, R"({"status":1})");
    ConsoleCapture console;
    QSignalSpy failed(client.get(), &WebServerRequestManager::reportResultFailed);
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const result_report_t verdict;
    const QByteArray shot(9, '\0');
    const robot_property_t robot{1, 1};
    if (document == "/game_result.json")
        client->reportResult(&verdict, &status);
    else if (document == "/weaponfire.json")
        client->reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &robot);
    else if (document == "/game_hp.json")
        client->reportHp(&status, states);
    else if (document == "/game_schedule.json")
        client->reportSchedule();
    else if (document == "/game_punish.json")
        client->reportPunish(1, 1);
    else
        client->reportRune(1, 1, &robot);
    QVERIFY(waitIdle());
    QCOMPARE(failed.count(), noticed ? 1 : 0);
    if (noticed) {
        QCOMPARE(failed.at(0).at(0).toInt(), 1);
        QVERIFY(console.text().contains(logged));
    }
}

void TestWebClient::uploadFailures_data()
{
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("failure"); // 0: none reported
    QTest::addColumn<bool>("alert");
    QTest::newRow("result accepted") << false << 200 << QByteArray(R"({"status":0})") << 0 << false;
    QTest::newRow("result, server error") << false << 500 << QByteArray("oops") << 500 << true;
    QTest::newRow("result refused") << false << 200 << QByteArray(R"({"status":3,"msg":"closed"})") << 3 << true;
    QTest::newRow("statistics refused") << true << 200 << QByteArray(R"({"status":4})") << 4 << true;
    QTest::newRow("statistics, not found") << true << 404 << QByteArray() << 404 << true;
    QTest::newRow("result, no server") << false << 0 << QByteArray() << 0 << true;
}

void TestWebClient::uploadFailures()
{
    QFETCH(bool, statistics);
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, answer);
    QFETCH(int, failure);
    QFETCH(bool, alert);
    const QByteArray path = statistics ? "/api/games/0/statistics.json" : "/api/games/0/result.json";
    if (httpStatus == 0) {
        // Nobody listens at the competition server's address any more.
        const QString gone = competition->baseUrl();
        competition.reset();
        qputenv("SKIRMIX_WEB_SERVER", gone.toLatin1());
        client->reloadWebServerUrl();
    } else {
        competition->setAnswer(path, httpStatus, answer);
    }
    QSignalSpy failed(client.get(), &WebServerRequestManager::reportResultFailed);
    QSignalSpy logs(client.get(), &WebServerRequestManager::appendServerLog);
    const game_status_t status = fightingStatus();
    const result_report_t verdict;
    team_data_t teams[2];
    if (statistics)
        client->reportStatistics(teams);
    else
        client->reportResult(&verdict, &status);
    QVERIFY(waitIdle());
    QCOMPARE(failed.count(), failure != 0 ? 1 : 0);
    if (failure != 0)
        QCOMPARE(failed.at(0).at(0).toInt(), failure);
    QCOMPARE(logs.count(), alert ? 1 : 0);
    if (alert)
        QCOMPARE(logs.at(0).at(1).toInt(), int(LOG_TYPE_ALERT));
}

void TestWebClient::resultResends_data()
{
    QTest::addColumn<bool>("competitionFails");
    QTest::addColumn<bool>("firstLiveFails");
    QTest::addColumn<bool>("secondLiveFails");
    QTest::addColumn<int>("reports");
    QTest::newRow("second live server fails") << false << false << true << 6;
    QTest::newRow("competition server fails") << true << false << false << 6;
    QTest::newRow("both fail") << true << false << true << 6;
    QTest::newRow("first live server fails") << false << true << false << 1;
    QTest::newRow("nobody fails") << false << false << false << 1;
}

void TestWebClient::resultResends()
{
    QFETCH(bool, competitionFails);
    QFETCH(bool, firstLiveFails);
    QFETCH(bool, secondLiveFails);
    QFETCH(int, reports);
    if (competitionFails)
        competition->setAnswer("/api/games/0/result.json", 500, QByteArray());
    if (firstLiveFails)
        live1->setAnswer("/game_result.json", 200, R"({"status":1})");
    if (secondLiveFails)
        live2->setAnswer("/game_result.json", 200, R"({"status":1})");
    ResultReporter window(client.get(), fightingStatus());
    window.confirm();
    QTRY_COMPARE_WITH_TIMEOUT(live2->count("/game_result.json"), reports, kWaitMs);
    QVERIFY(waitIdle());
    QCOMPARE(window.reports, reports);
    QCOMPARE(competition->count("/api/games/0/result.json"), reports);
    QCOMPARE(live1->count("/game_result.json"), reports);
    QCOMPARE(live2->count("/game_result.json"), reports);
    QCOMPARE(window.retries.left(), reports == 6 ? 0 : 5);
}

void TestWebClient::noLiveServers()
{
    client->setLiveServerUrl1(QString());
    client->setLiveServerUrl2(QString());
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    client->reportHp(&status, states);
    client->reportPeripherals(&field);
    client->reportPunish(1, 1);
    client->reportSchedule();
    QCOMPARE(client->requestsInFlight(), 0);
    // A marker behind them: once the first live server is set again, a
    // status report, the first and only request either server sees.
    client->setLiveServerUrl1(live1->baseUrl());
    client->reportHp(&status, states);
    QTRY_VERIFY_WITH_TIMEOUT(!live1->requests().isEmpty(), kWaitMs);
    QVERIFY(waitIdle());
    QCOMPARE(live1->requests().size(), 1);
    QCOMPARE(live1->requests().at(0).path, QByteArray("/game_hp.json"));
    QVERIFY(live2->requests().isEmpty());
}

void TestWebClient::liveServerOverride()
{
    qputenv("SKIRMIX_LIVE_SERVER_1", live2->baseUrl().toLatin1());
    client->setLiveServerUrl1(QStringLiteral("http://127.0.0.99:1"));
    qunsetenv("SKIRMIX_LIVE_SERVER_1");
    client->setLiveServerUrl2(QString());
    client->reportPunish(1, 2);
    QVERIFY(waitIdle());
    QCOMPARE(live2->count("/game_punish.json"), 1);
    QVERIFY(live1->requests().isEmpty());
}

void TestWebClient::replacedRepliesRunToTheirEnd()
{
    const robot_property_t robot{1, 1};
    const QByteArray shot(9, '\0');
    for (int i = 0; i < 3; ++i)
        client->reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &robot);
    QVERIFY(waitIdle());
    QCOMPARE(live1->count("/weaponfire.json"), 3);
    QCOMPARE(live2->count("/weaponfire.json"), 3);
}

void TestWebClient::silentServersAreNotFlooded()
{
    live1->setSilent(true);
    live2->setSilent(true);
    client->setTransferTimeouts(60000, 60000);
    ConsoleCapture console;
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    for (int tick = 0; tick < 50; ++tick) {
        client->reportHp(&status, states);
        client->reportPeripherals(&field);
        QTest::qWait(1);
    }
    const int limit = WebServerRequestManager::kPeriodicInFlightLimit;
    QCOMPARE(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_1), 2 * limit);
    QCOMPARE(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_2), 2 * limit);
    for (FakeHttpServer *live : {live1.get(), live2.get()}) {
        QTRY_COMPARE_WITH_TIMEOUT(live->count("/game_hp.json"), limit, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(live->count("/game_peri.json"), limit, kWaitMs);
    }

    const QByteArray shot(9, '\0');
    const robot_property_t robot{1, 1};
    for (int i = 0; i < 200; ++i)
        client->reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &robot);
    QCOMPARE(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_1),
             WebServerRequestManager::kLiveInFlightLimit);
    QCOMPARE(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_2),
             WebServerRequestManager::kLiveInFlightLimit);
    QCOMPARE(console.text().count("further reports skipped"), 2);
}

void TestWebClient::periodicKindsHaveTheirOwnAllowance()
{
    // game_hp answers trickle for far longer than the test; game_peri
    // answers at once.
    for (FakeHttpServer *live : {live1.get(), live2.get()})
        live->setTrickleAnswer("/game_hp.json", QByteArray(4096, ' '), 1000);
    client->setTransferTimeouts(60000, 60000);
    client->setRequestDeadlines(60000, 60000);
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    for (int tick = 1; tick <= 10; ++tick) {
        client->reportHp(&status, states);
        client->reportPeripherals(&field);
        for (FakeHttpServer *live : {live1.get(), live2.get()})
            QTRY_COMPARE_WITH_TIMEOUT(live->count("/game_peri.json"), tick, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(),
                                  2 * qMin(tick, WebServerRequestManager::kPeriodicInFlightLimit), kWaitMs);
    }
    QCOMPARE(live1->count("/game_hp.json"), WebServerRequestManager::kPeriodicInFlightLimit);
    QCOMPARE(live2->count("/game_hp.json"), WebServerRequestManager::kPeriodicInFlightLimit);
}

void TestWebClient::tricklingRepliesEndAtTheDeadline_data()
{
    liveOrDivisionsRows();
}

void TestWebClient::tricklingRepliesEndAtTheDeadline()
{
    QFETCH(bool, live);
    // A byte every 50 ms never lets the transfer time-out fire; the whole
    // body would take 50 s.
    const QByteArray body = R"({"status":0})" + QByteArray(1000, ' ');
    const QByteArray path = live ? "/game_hp.json" : "/api/divisions.json";
    FakeHttpServer *server = live ? live2.get() : competition.get();
    server->setTrickleAnswer(path, body, 50);
    client->setRequestDeadlines(400, 400);
    ConsoleCapture console;
    QSignalSpy divisions(client.get(), &WebServerRequestManager::divisionsReply);
    sendStatusOrDivisions(live);
    QVERIFY(waitIdle());
    QVERIFY(!console.text().contains("result OK"));
    if (!live) {
        QCOMPARE(divisions.count(), 1);
        QCOMPARE(divisions.at(0).at(0).toBool(), false);
    }

    // The server answers normally again: so does the client.
    server->setAnswer(path, 200, live ? QByteArray(R"({"status":0})") : kDivisions);
    sendStatusOrDivisions(live);
    QVERIFY(waitIdle());
    QCOMPARE(server->count(path), 2);
    if (live)
        QVERIFY(console.text().contains("HPLiveBroadlive result OK"));
    else
        QCOMPARE(divisions.at(1).at(0).toBool(), true);
}

void TestWebClient::packedRepliesAreNotUnpacked()
{
    // About 250 KB that unpack to 256 MiB.
    const QByteArray packed = gzipOfZeros(qint64(256) << 20);
    QVERIFY(packed.size() < kMaxReplyBodySize);
    competition->setRawAnswer("/api/divisions.json",
                              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " +
                                  QByteArray::number(packed.size()) + "\r\n\r\n" + packed);
    ConsoleCapture console;
    const long peakBefore = residentKiB("VmHWM:");
    QSignalSpy divisions(client.get(), &WebServerRequestManager::divisionsReply);
    client->requestDivisions();
    QVERIFY(divisions.wait(kWaitMs));
    QCOMPARE(divisions.at(0).at(0).toBool(), false);
    const long grownKiB = residentKiB("VmHWM:") - peakBefore;
    qInfo("peak resident memory grew by %ld KiB", grownKiB);
    QVERIFY(peakBefore > 0);
    QVERIFY2(grownKiB < 32 * 1024, qPrintable(QString::number(grownKiB)));
    QCOMPARE(competition->requests("/api/divisions.json").value(0).headers.value("accept-encoding"),
             QByteArray("identity"));
    // The packed bytes were read as they came, which is no JSON.
    QVERIFY(console.text().contains("divisions reply,json parse error"));
}

void TestWebClient::floodedRepliesStayWithinTheLimit_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("busyMs"); // how long this thread is busy as the flood starts
    using Framing = FloodingHttpPeer::Framing;
    QTest::newRow("chunked") << int(Framing::Chunked) << 1000;
    QTest::newRow("chunked, thread free") << int(Framing::Chunked) << 0;
    QTest::newRow("announced length") << int(Framing::Announced) << 1000;
    QTest::newRow("ended by close") << int(Framing::EndedByClose) << 1000;
    QTest::newRow("ended by close, thread free") << int(Framing::EndedByClose) << 0;
    QTest::newRow("announced length, no body") << int(Framing::AnnouncedOnly) << 1000;
}

void TestWebClient::floodedRepliesStayWithinTheLimit()
{
    QFETCH(int, framing);
    QFETCH(int, busyMs);
    // The normal answer is the divisions padded to exactly the limit, which
    // is still read whole.
    QByteArray divisions = kDivisions;
    divisions += QByteArray(int(kMaxReplyBodySize) - divisions.size(), ' ');
    FloodingHttpPeer peer(divisions);
    QVERIFY(peer.listen());
    qputenv("SKIRMIX_WEB_SERVER", peer.baseUrl().toLatin1());
    client->reloadWebServerUrl();
    // Far longer than the waits below: a flood is ended by the client's size
    // check or not at all.
    client->setTransferTimeouts(60000, 60000);
    client->setRequestDeadlines(60000, 60000);
    QSignalSpy spy(client.get(), &WebServerRequestManager::divisionsReply);
    // A first exchange sets up what any transfer needs, so that the peak
    // measured below is the flood's alone.
    client->requestDivisions();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);

    ConsoleCapture console;
    peer.floodNext(FloodingHttpPeer::Framing(framing), qint64(100) << 20);
    QVERIFY2(resetPeakResident(), "the peak resident memory cannot be reset here");
    const long peakBefore = residentKiB("VmHWM:");
    QVERIFY(peakBefore > 0);
    client->requestDivisions();
    QVERIFY(QTest::qWaitFor([&peer] { return peer.floodRequested(); }, kWaitMs));
    peer.release();
    // This thread may be busy while the flood comes in, as the window's is
    // while it starts.
    QThread::msleep(ulong(busyMs));
    QVERIFY(spy.wait(kWaitMs));
    const long grownKiB = residentKiB("VmHWM:") - peakBefore;
    qInfo("peak resident memory grew by %ld KiB", grownKiB);
    QVERIFY2(grownKiB < kFloodGrowthBoundKiB, qPrintable(QString::number(grownKiB)));
    QCOMPARE(spy.takeFirst().at(0).toBool(), false);
    QVERIFY(client->divisions().isEmpty());
    QCOMPARE(console.text().count("Reply[1] larger than 1048576 bytes, aborted"), 1);

    client->requestDivisions();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QCOMPARE(client->divisions().value(QStringLiteral("North")), 3);
}

void TestWebClient::endlessHeadersAreCutOff_data()
{
    liveOrDivisionsRows();
}

void TestWebClient::endlessHeadersAreCutOff()
{
    QFETCH(bool, live);
    FloodingHttpPeer peer(live ? QByteArray(R"({"status":0})") : kDivisions);
    QVERIFY(peer.listen());
    if (live) {
        client->setLiveServerUrl2(peer.baseUrl());
    } else {
        qputenv("SKIRMIX_WEB_SERVER", peer.baseUrl().toLatin1());
        client->reloadWebServerUrl();
    }
    // Far longer than the waits below: the headers are cut off by their
    // bound or not at all.
    client->setTransferTimeouts(60000, 60000);
    client->setRequestDeadlines(60000, 60000);
    QSignalSpy divisions(client.get(), &WebServerRequestManager::divisionsReply);
    ConsoleCapture console;

    peer.floodNext(FloodingHttpPeer::Framing::EndlessHeader, qint64(1) << 30);
    QVERIFY2(resetPeakResident(), "the peak resident memory cannot be reset here");
    const long peakBefore = residentKiB("VmHWM:");
    QVERIFY(peakBefore > 0);
    sendStatusOrDivisions(live);
    QVERIFY(QTest::qWaitFor([&peer] { return peer.floodRequested(); }, kWaitMs));
    peer.release();
    QTRY_VERIFY_WITH_TIMEOUT(peer.floodCutOff(), kWaitMs);
    const long grownKiB = residentKiB("VmHWM:") - peakBefore;
    qInfo("peak resident memory grew by %ld KiB", grownKiB);
    QVERIFY2(grownKiB < kFloodGrowthBoundKiB, qPrintable(QString::number(grownKiB)));
    if (!live) {
        QTRY_COMPARE_WITH_TIMEOUT(divisions.count(), 1, kWaitMs);
        QCOMPARE(divisions.takeFirst().at(0).toBool(), false);
        QVERIFY2(console.text().contains("Reply[1] error:399"), console.text().constData());
    }

    // Another server is answered.
    if (live) {
        for (int tick = 2; tick <= 6; ++tick) {
            sendStatusOrDivisions(true);
            QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_hp.json"), tick, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_1), 0, kWaitMs);
        }
    } else {
        qputenv("SKIRMIX_WEB_SERVER", competition->baseUrl().toLatin1());
        client->reloadWebServerUrl();
        competition->setAnswer("/api/divisions.json", 200, kDivisions);
        client->requestDivisions();
        QVERIFY(divisions.wait(kWaitMs));
        QCOMPARE(divisions.takeFirst().at(0).toBool(), true);
        qputenv("SKIRMIX_WEB_SERVER", peer.baseUrl().toLatin1());
        client->reloadWebServerUrl();
    }
    // And so is the server that sent the endless headers, now that it
    // answers normally (once the reports it still had are answered, which
    // would hold a new one back).
    QVERIFY(waitIdle());
    const QByteArray before = console.text();
    sendStatusOrDivisions(live);
    QVERIFY(waitIdle());
    if (live) {
        QVERIFY(console.text().mid(before.size()).contains("HPLiveBroadlive result OK"));
    } else {
        QCOMPARE(divisions.count(), 1);
        QCOMPARE(divisions.at(0).at(0).toBool(), true);
    }
}

void TestWebClient::slowHeadersHoldUpNoOtherServer()
{
    FloodingHttpPeer peer(R"({"status":0})");
    QVERIFY(peer.listen());
    client->setLiveServerUrl2(peer.baseUrl());
    client->setTransferTimeouts(60000, 60000);
    client->setRequestDeadlines(60000, 60000);
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    // A byte every 10 ms: far below the headers' bound for the whole test.
    peer.floodNext(FloodingHttpPeer::Framing::SlowHeader, BoundedHttpReply::kMaxHeadBytes / 2);
    client->reportHp(&status, states);
    QVERIFY(QTest::qWaitFor([&peer] { return peer.floodRequested(); }, kWaitMs));
    peer.release();
    for (int tick = 2; tick <= 21; ++tick) {
        client->reportHp(&status, states);
        QTRY_COMPARE_WITH_TIMEOUT(live1->count("/game_hp.json"), tick, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_1), 0, kWaitMs);
    }
    // The slow reply still runs.
    QVERIFY(!peer.floodCutOff());
    QVERIFY(client->requestsInFlight(WebServerRequestManager::TARGET_LIVE_2) > 0);
}

void TestWebClient::replyErrorLinesAreHeldBack_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not JSON") << QByteArray("not JSON at all") << QByteArray("HPLiveBroadlive reply,json error:");
    QTest::newRow("too large") << QByteArray(int(kMaxReplyBodySize) + 1, ' ')
                               << QByteArray("Reply[8] larger than 1048576 bytes, aborted");
}

void TestWebClient::replyErrorLinesAreHeldBack()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, line);
    live2->setAnswer("/game_hp.json", 200, answer);
    qint64 nowMs = 0;
    client->setLogClock([&nowMs] { return nowMs; });
    ConsoleCapture console;
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    for (int i = 0; i < 5; ++i) {
        client->reportHp(&status, states);
        QVERIFY(waitIdle());
        nowMs += 100;
    }
    QCOMPARE(console.text().count(line), 1);
    nowMs += 1000;
    client->reportHp(&status, states);
    QVERIFY(waitIdle());
    const QByteArray text = console.text();
    QCOMPARE(text.count(line), 2);
    QVERIFY2(text.contains("(4 more lines like it not shown)"), text.constData());
}

void TestWebClient::silentCompetitionServer()
{
    competition->setSilent(true);
    client->setTransferTimeouts(200, 300);
    QSignalSpy spy(client.get(), &WebServerRequestManager::divisionsReply);
    QElapsedTimer clock;
    clock.start();
    client->requestDivisions();
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(client->requestsInFlight(), 0);
}

void TestWebClient::neverAnsweringServers()
{
    QVERIFY(logIn("tok"));
    competition->setSilent(true);
    live1->setSilent(true);
    live2->setSilent(true);
    client->setTransferTimeouts(150, 400);
    ResultReporter window(client.get(), fightingStatus());
    const game_status_t status = fightingStatus();
    uint8_t states[12];
    fightingStates(states);
    const peripheral_status_t field = fieldStatus();
    const QByteArray shot(9, '\0');
    const robot_property_t robot{1, 1};

    qint64 longestTickMs = 0;
    int mostInFlight = 0;
    int mostReplyObjects = 0;
    QElapsedTimer clock;
    for (int tick = 0; tick < 600; ++tick) {
        clock.start();
        client->reportHp(&status, states);
        client->reportPeripherals(&field);
        if (tick % 3 == 0)
            client->reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &robot);
        if (tick % 50 == 0)
            client->requestSchedule();
        if (tick == 300)
            window.confirm();
        longestTickMs = qMax(longestTickMs, clock.elapsed());
        QTest::qWait(2);
        for (const auto target : {WebServerRequestManager::TARGET_LIVE_1, WebServerRequestManager::TARGET_LIVE_2})
            QVERIFY(client->requestsInFlight(target) <= WebServerRequestManager::kLiveInFlightLimit);
        QVERIFY(client->requestsInFlight(WebServerRequestManager::TARGET_COMPETITION) <= 13);
        mostInFlight = qMax(mostInFlight, client->requestsInFlight());
        mostReplyObjects = qMax(mostReplyObjects, client->replyObjectCount());
    }
    qInfo("longest tick %lld ms, most requests in flight %d, most reply objects %d", longestTickMs,
          mostInFlight, mostReplyObjects);
    QVERIFY(longestTickMs < 1000);
    QVERIFY(mostReplyObjects <= 2 * WebServerRequestManager::kLiveInFlightLimit + 13 + 16);
    QCOMPARE(window.reports, 1); // unanswered reports are not failures that re-send

    QVERIFY(waitIdle());
    QTRY_COMPARE_WITH_TIMEOUT(client->replyObjectCount(), 0, kWaitMs);
}


QTEST_GUILESS_MAIN(TestWebClient)
#include "test_web_client.moc"
