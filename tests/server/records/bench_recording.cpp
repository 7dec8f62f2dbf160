// Recording throughput: a simulated fight of ten robots reporting at 50 Hz,
// each report giving a position row and a status row, recorded through the
// proxy as the main window does. Prints the rows per second the recording
// thread stores and what each call costs the main thread.
//
//   bench_recording [--seconds N] [--paced-seconds M]
//
// Burst: N seconds of fight (420: a whole seven-minute match) issued as fast as the main thread can, then the
// commit; rows/s = rows / (first call .. commit result). Paced: M seconds at
// the real 50 Hz, then the commit; shows the queue keeps up (the commit's
// answer comes right after the last call).
#include "DatabaseManager.h"
#include "RecordsOutput.h"
#include "sqlWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRobots = 10;
constexpr int kHz = 50;

struct Figures {
    long long rows = 0;
    double seconds = 0.0;        // first call .. commit result
    double drainMs = 0.0;        // commit call .. commit result
    std::vector<qint64> callNs;  // main-thread cost of each recording call
    bool committed = false;
};

QString fightClock(int tick)
{
    const int ms = tick * (1000 / kHz);
    return QStringLiteral("%1:%2,%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// One tick: every robot reports once.
void reportTick(sqlWorker &recorder, int tick, Figures &f)
{
    const QString clock = fightClock(tick);
    for (int r = 1; r <= kRobots; ++r) {
        gps_data_t g;
        g.x = 1.0f + 0.01f * tick + r;
        g.y = 2.0f + 0.02f * tick;
        g.compass = float(tick % 360);
        QElapsedTimer t;
        t.start();
        recorder.append_gps(uint8_t(r), clock, g);
        f.callNs.push_back(t.nsecsElapsed());
        t.restart();
        recorder.append_robot_status(uint8_t(r), clock, uint16_t(1500 - tick % 1500), 24.5f, 1.25f,
                                     24.5f * 1.25f, 70);
        f.callNs.push_back(t.nsecsElapsed());
        f.rows += 2;
    }
}

bool waitCommit(sqlWorker &recorder, bool *ok)
{
    QEventLoop loop;
    bool got = false;
    QObject::connect(&recorder, &sqlWorker::_commitResult, &loop, [&](bool status) {
        *ok = status;
        got = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return got;
}

Figures run(sqlWorker &recorder, int ticks, bool paced)
{
    Figures f;
    f.callNs.reserve(size_t(ticks) * kRobots * 2);
    recorder.openTransaction();
    current_game_info_t game;
    game.game_id = 1000 + (paced ? 1 : 0);
    game.stage = QStringLiteral("Benchmark");
    recorder.appendgame(game);

    QElapsedTimer wall;
    wall.start();
    for (int tick = 0; tick < ticks; ++tick) {
        if (paced) {
            const qint64 due = qint64(tick) * 1000 / kHz;
            while (wall.elapsed() < due)
                QThread::usleep(200);
        }
        reportTick(recorder, tick, f);
    }
    QElapsedTimer drain;
    drain.start();
    recorder.commit();
    f.committed = waitCommit(recorder, &f.committed) && f.committed;
    f.drainMs = drain.nsecsElapsed() / 1e6;
    f.seconds = wall.nsecsElapsed() / 1e9;
    return f;
}

void print(const char *label, Figures &f)
{
    std::sort(f.callNs.begin(), f.callNs.end());
    const size_t n = f.callNs.size();
    double sum = 0;
    for (qint64 v : f.callNs)
        sum += double(v);
    const auto pct = [&](double p) { return n ? f.callNs[std::min(n - 1, size_t(p * double(n)))] : 0; };
    std::printf("%-6s rows %lld in %.3f s: %.0f rows/s stored; commit answered %.1f ms after the last call\n", label,
                f.rows, f.seconds, double(f.rows) / f.seconds, f.drainMs);
    std::printf("%-6s main thread per call: mean %.2f us, median %.2f us, p99 %.2f us, max %.2f us\n", label,
                n ? sum / double(n) / 1000.0 : 0.0, pct(0.5) / 1000.0, pct(0.99) / 1000.0,
                n ? double(f.callNs.back()) / 1000.0 : 0.0);
}

long long countRows(const QString &file, const QString &table, int gameId)
{
    long long count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-reader"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE game_id = ?"));
            q.addBindValue(gameId);
            if (q.exec() && q.next())
                count = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-reader"));
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    int pacedSeconds = 2;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds"))
            seconds = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--paced-seconds"))
            pacedSeconds = qMax(0, args.at(i + 1).toInt());
    }

    const QByteArray scratch = qgetenv("SKIRMIX_TEST_SCRATCH");
    const QString dir = QDir(scratch.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(scratch))
                            .filePath(QStringLiteral("bench-recording"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QDir::setCurrent(dir);

    // The diagnostic lines of the recording code would swamp the figures.
    FILE *quiet = std::fopen("/dev/null", "w");
    recordsout::setOutput(quiet);

    int failures = 0;
    {
        DatabaseManager startup(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));
        sqlWorker recorder(QStringLiteral("Kovrants"), QStringLiteral("DBTemplate/Kovrants.sql"));

        std::printf("simulated fight: %d robots at %d Hz, a position and a status row per report\n", kRobots, kHz);
        Figures burst = run(recorder, seconds * kHz, false);
        print("burst", burst);
        Figures paced;
        if (pacedSeconds > 0) {
            paced = run(recorder, pacedSeconds * kHz, true);
            print("paced", paced);
        }

        const QString file = QDir(dir).filePath(QStringLiteral("databases/Kovrants.sqlite3"));
        const long long expected = burst.rows / 2;
        if (!burst.committed || countRows(file, QStringLiteral("gps"), 1000) != expected ||
            countRows(file, QStringLiteral("robot_info"), 1000) != expected) {
            std::printf("burst: rows missing or commit failed\n");
            ++failures;
        }
        if (pacedSeconds > 0 &&
            (!paced.committed || countRows(file, QStringLiteral("robot_info"), 1001) != paced.rows / 2)) {
            std::printf("paced: rows missing or commit failed\n");
            ++failures;
        }
    }
    recordsout::setOutput(nullptr);
    std::fclose(quiet);
    return failures == 0 ? 0 : 1;
}
