// The web side of the end-to-end match, in the referee server's own network
// namespace: the competition server the server's settings name, with a
// division, a login and a scheduled game, and the two live-broadcast servers
// the settings name as well, each answering
// {"status":0}. Every request shows on standard output as one line: which
// server, the method, the target and the body (login bodies left out, they
// carry the password). SIGTERM or SIGINT ends the program.
//
// Usage: e2e_web_peers <competition port> <live port 1> <live port 2>
#include "FakeHttpServer.h"
#include "UnixSignalWatcher.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

const QByteArray kDivisions = R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":4,"name":"South"}]})";
const QByteArray kLogin = R"({"status":0,"token":"e2e-token"})";
const QByteArray kSchedule =
    R"({"status":0,"stage":"Final","round":2,"game_id":4711,"red_team":{"id":31,"name":"Red Fox",)"
    R"("college_name":"North U"},"blue_team":{"id":32,"name":"Owls","college_name":"South U"},)"
    R"("red_score":0,"blue_score":0})";

void logRequests(FakeHttpServer &server, const char *name)
{
    QObject::connect(&server, &FakeHttpServer::requestReceived, [&server, name] {
        const HttpRequestRecord r = server.requests().constLast();
        const QByteArray body = r.path == "/api/users/login.json" ? QByteArray("(left out)") : r.body;
        std::printf("%s %s %s %s\n", name, r.method.constData(), r.target.constData(), body.constData());
        std::fflush(stdout);
        server.clearRequests();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <competition port> <live port 1> <live port 2>\n", argv[0]);
        return 2;
    }
    FakeHttpServer competition, live1, live2;
    competition.setAnswer("/api/divisions.json", 200, kDivisions);
    competition.setAnswer("/api/users/login.json", 200, kLogin);
    competition.setAnswer("/api/games/schedule.json", 200, kSchedule);
    const struct {
        FakeHttpServer *server;
        const char *name;
        const char *port;
    } servers[] = {{&competition, "competition", argv[1]}, {&live1, "live1", argv[2]}, {&live2, "live2", argv[3]}};
    for (const auto &s : servers) {
        if (!s.server->listen(QHostAddress(QHostAddress::LocalHost), quint16(QByteArray(s.port).toUInt()))) {
            std::fprintf(stderr, "%s cannot listen on port %s\n", s.name, s.port);
            return 1;
        }
        logRequests(*s.server, s.name);
    }
    UnixSignalWatcher stop({SIGINT, SIGTERM});
    QObject::connect(&stop, &UnixSignalWatcher::unixSignal, &app, &QCoreApplication::quit);
    std::printf("web peers listening\n");
    std::fflush(stdout);
    return app.exec();
}
