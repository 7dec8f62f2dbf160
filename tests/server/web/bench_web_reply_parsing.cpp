// Reading reply bodies of the largest size the web client accepts, in
// several shapes: many members with keys ascending and descending, deep
// nesting, long arrays and long texts. Prints the client's reader's time
// per body beside QJsonDocument::fromJson's. Fails only when the two read a
// body differently.
//
//   bench_web_reply_parsing [--runs N]   (default 5; after one untimed pass
//                                         over all shapes, the best run of
//                                         each is printed)
#include "WebJson.h"
#include "WebReplyParsing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

// Repeats `element(i)` separated by commas inside open/close while the whole
// stays within the size cap.
QByteArray filled(const QByteArray &open, const QByteArray &close, const std::function<QByteArray(int)> &element)
{
    QByteArray body = open;
    for (int i = 0;; ++i) {
        const QByteArray next = (i ? QByteArray(",") : QByteArray()) + element(i);
        if (body.size() + next.size() + close.size() > kMaxReplyBodySize)
            break;
        body += next;
    }
    return body + close;
}

QByteArray key(int i)
{
    return QByteArray::number(i).rightJustified(7, '0');
}

struct Shape {
    const char *name;
    QByteArray body;
};

QList<Shape> shapes()
{
    QList<Shape> out;
    out << Shape{"many keys, ascending", filled("{", "}", [](int i) { return "\"" + key(i) + "\":1"; })};
    const int keys = out.last().body.count(':');
    out << Shape{"many keys, descending",
                 filled("{", "}", [keys](int i) { return "\"" + key(keys - i) + "\":1"; })};
    out << Shape{"many small objects", filled("{\"list\":[", "]}", [](int i) {
                     return "{\"id\":" + QByteArray::number(i) + ",\"name\":\"n" + QByteArray::number(i) + "\"}";
                 })};
    // Chains of objects nested to the reader's depth limit, side by side.
    const int depth = webjson::kMaxDepth - 2;
    QByteArray chain;
    for (int d = 0; d < depth; ++d)
        chain += "{\"a\":";
    chain += "1" + QByteArray(depth, '}');
    out << Shape{"deep nesting", filled("{\"deep\":[", "]}", [&chain](int) { return chain; })};
    out << Shape{"long array of numbers", filled("{\"n\":[", "]}", [](int i) { return QByteArray::number(i); })};
    out << Shape{"long text", "{\"s\":\"" + QByteArray(int(kMaxReplyBodySize) - 16, 'x') + "\"}"};
    out << Shape{"long text of escapes", "{\"s\":\"" + QByteArray("\\u00e9\\n").repeated(int(kMaxReplyBodySize / 8) - 4) +
                                             "\"}"};
    return out;
}

template<typename F>
double bestMs(int runs, F &&f)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        f();
        best = qMin(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0)
        runs = qMax(1, args.value(at + 1).toInt());

    const QList<Shape> bodies = shapes();
    // One untimed pass first: the first large allocations of a process cost
    // page faults that later ones, in a running server, do not.
    for (const Shape &shape : bodies) {
        QJsonObject object;
        QString error;
        webjson::parseObject(shape.body, &object, &error);
        object = QJsonDocument::fromJson(shape.body).object();
    }

    int failures = 0;
    std::printf("%-24s %9s %12s %12s %7s\n", "reply shape", "bytes", "client ms", "Qt ms", "ratio");
    for (const Shape &shape : bodies) {
        QJsonObject ours;
        QString error;
        const double oursMs = bestMs(runs, [&] {
            ours = QJsonObject();
            if (!webjson::parseObject(shape.body, &ours, &error))
                ours = QJsonObject();
        });
        QJsonObject qts;
        const double qtMs = bestMs(runs, [&] { qts = QJsonDocument::fromJson(shape.body).object(); });
        const bool same = !qts.isEmpty() && ours == qts;
        if (!same) {
            ++failures;
            std::fprintf(stderr, "%s: the client's reader read the body differently (%s)\n", shape.name,
                         qPrintable(error));
        }
        std::printf("%-24s %9d %12.1f %12.1f %7.2f\n", shape.name, int(shape.body.size()), oursMs, qtMs,
                    qtMs > 0 ? oursMs / qtMs : 0.0);
    }
    return failures == 0 ? 0 : 1;
}
