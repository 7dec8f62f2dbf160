// Real-time run of the 10 Hz live reporting, the schedule polling and a
// result upload against a competition server and two live servers that
// accept connections and never answer, with the client's own time-outs.
// Prints how late the report timer ran, the requests in flight, the reply
// objects and the resident memory over the run.
//
//   bench_web_silent_servers [--seconds N]   (default 60)
#include "FakeHttpServer.h"
#include "ProcessMemory.h"
#include "WebServerRequestManager.h"
#include "WebTestRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--seconds"));
    if (at >= 0)
        seconds = args.value(at + 1).toInt();

    FakeHttpServer competition;
    FakeHttpServer live1;
    FakeHttpServer live2;
    if (!competition.listen(QHostAddress(QStringLiteral("127.0.0.1"))) ||
        !live1.listen(QHostAddress(QStringLiteral("127.0.0.2"))) ||
        !live2.listen(QHostAddress(QStringLiteral("127.0.0.3")))) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    qputenv("SKIRMIX_WEB_SERVER", competition.baseUrl().toLatin1());
    competition.setAnswer("/api/divisions.json", 200, R"({"divisions":[{"id":1,"name":"A"}]})");
    competition.setAnswer("/api/users/login.json", 200, R"({"status":0,"token":"bench"})");

    WebServerRequestManager client;
    client.setLiveServerUrl1(live1.baseUrl());
    client.setLiveServerUrl2(live2.baseUrl());

    // Log in while the competition server still answers, then silence all.
    QObject::connect(&client, &WebServerRequestManager::divisionsReply, [&] {
        client.requestLogin(QStringLiteral("A"), QStringLiteral("referee"), QStringLiteral("pw"));
    });
    client.requestDivisions();
    QElapsedTimer wait;
    wait.start();
    while (!client.hasToken() && wait.elapsed() < 10000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    competition.setSilent(true);
    live1.setSilent(true);
    live2.setSilent(true);

    const game_status_t status = webtest::fightingStatus();
    uint8_t states[12];
    webtest::fightingStates(states);
    const peripheral_status_t field = webtest::fieldStatus();
    const QByteArray shot(9, '\0');
    const robot_property_t robot{1, 1};

    int ticks = 0;
    qint64 lastTick = -1;
    qint64 latestGap = 0;
    qint64 longestCall = 0;
    int mostInFlight = 0;
    int mostInFlightLive = 0;
    int mostReplyObjects = 0;
    int seen[3] = {0, 0, 0};
    long rssAfter10s = -1;
    QElapsedTimer clock;
    clock.start();

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0)
            latestGap = qMax(latestGap, now - lastTick);
        lastTick = now;
        QElapsedTimer call;
        call.start();
        client.reportHp(&status, states);
        client.reportPeripherals(&field);
        client.reportWeaponFire(reinterpret_cast<const uint8_t *>(shot.constData()), &robot);
        if (ticks % 50 == 0)
            client.requestSchedule();
        if (ticks == 100) {
            round_result_t round;
            const result_report_t verdict = makeResultReport(status, round);
            client.reportResult(&verdict, &status);
        }
        longestCall = qMax(longestCall, call.elapsed());
        mostInFlight = qMax(mostInFlight, client.requestsInFlight());
        mostInFlightLive = qMax(mostInFlightLive,
                                qMax(client.requestsInFlight(WebServerRequestManager::TARGET_LIVE_1),
                                     client.requestsInFlight(WebServerRequestManager::TARGET_LIVE_2)));
        // The fake servers' own records are counted and let go, so the
        // memory figures are the client's.
        FakeHttpServer *servers[3] = {&competition, &live1, &live2};
        for (int i = 0; i < 3; ++i) {
            seen[i] += servers[i]->requests().size();
            servers[i]->clearRequests();
        }
        mostReplyObjects = qMax(mostReplyObjects, client.replyObjectCount());
        ++ticks;
        if (ticks == 100)
            rssAfter10s = residentKiB();
        if (now >= seconds * 1000LL) {
            timer.stop();
            app.quit();
        }
    });
    timer.start(100);
    app.exec();

    const long rssEnd = residentKiB();
    std::printf("silent servers, %d s at 10 Hz: %d ticks\n", seconds, ticks);
    std::printf("  longest gap between ticks: %lld ms (100 ms planned)\n", static_cast<long long>(latestGap));
    std::printf("  longest report call:       %lld ms\n", static_cast<long long>(longestCall));
    std::printf("  most requests in flight:   %d in all, %d to one live server (its limit %d)\n", mostInFlight,
                mostInFlightLive, WebServerRequestManager::kLiveInFlightLimit);
    std::printf("  most reply objects:        %d\n", mostReplyObjects);
    std::printf("  resident memory:           %ld KiB after 10 s, %ld KiB at the end\n", rssAfter10s, rssEnd);
    std::printf("  requests seen: competition %d, live 1 %d, live 2 %d\n", seen[0], seen[1], seen[2]);
    return 0;
}
