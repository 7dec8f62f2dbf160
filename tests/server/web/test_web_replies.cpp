// Reading the servers' replies (divisions, login, schedule, live-report
// answers, upload answers), the members read as integers and texts, and the
// addresses the client sends to.
#include "WebAddresses.h"
#include "WebJson.h"
#include "WebReplyParsing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

// Runs mostly by table: a slot ending in _data adds named rows, and the slot of the same name runs
// once per row, fetches the columns and compares what the parser under test returns. The outcome
// enums are declared as metatypes because QTest stores row values by metatype, and addColumn and
// QFETCH do not compile for an undeclared type. The reply rows pin down an order of decisions:
// length first, then JSON syntax, then the status where the parser heeds it. The parser tests
// share no state, but the two address tests change the process environment, and one of them the
// stored settings, so their steps depend on their order.
Q_DECLARE_METATYPE(DivisionsReply::Outcome)
Q_DECLARE_METATYPE(LoginReply::Outcome)
Q_DECLARE_METATYPE(ScheduleReply::Outcome)
Q_DECLARE_METATYPE(LiveReply::Outcome)
Q_DECLARE_METATYPE(UploadAnswer::Outcome)

// Declared ahead of its definitions and the JSON fixtures: moc misreads some
// raw string literals.
class TestWebReplies : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the private slots in the order declared here and does not count a _data slot as a
    // test of its own. A _data slot whose name no longer matches its test leaves that test without
    // rows, and its QFETCH then fails.
    void jsonReading_data();
    void jsonReading();
    void jsonLargeObjects();
    void jsonNesting();
    void memberAsInteger_data();
    void memberAsInteger();
    void memberAsText_data();
    void memberAsText();
    void consoleSafeText();
    void divisions_data();
    void divisions();
    void login_data();
    void login();

    // Replies of exactly 63 and 64 bytes and of the size limit are read.
    void loginSizes_data();
    void loginSizes();
    void scheduleAccepted();
    void scheduleOtherwise_data();
    void scheduleOtherwise();
    void liveAnswer_data();
    void liveAnswer();
    void uploadAnswer_data();
    void uploadAnswer();
    void baseUrl_data();
    void baseUrl();

    // The environment wins over the setting, the setting over the default;
    // invalid values are passed over.
    void competitionServerAddress();
    void liveServerAddresses();
};

namespace {

// Matches a game on which no reply has left a trace: the team ids are 1 and 2, not 0, and the
// scores and texts tested are zero or empty. scheduleOtherwise() uses it to show that a reply
// which is not accepted hands none of its members on.
bool isNoSchedule(const current_game_info_t &g)
{
    return g.game_id == 0 && g.stage.isEmpty() && g.round == 0 && g.red_team.id == 1 && g.blue_team.id == 2 &&
           g.red_score == 0 && g.blue_score == 0 && g.red_team.name.isEmpty() && g.blue_team.name.isEmpty() &&
           g.red_team.college_name.isEmpty() && g.blue_team.college_logo.isEmpty();
}

} // namespace

void TestWebReplies::jsonReading_data()
{
    // The expected text is Qt's compact form, in which an object's keys come out sorted, so a row
    // must list them alphabetically whatever their order in the body.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("object"); // compact form; empty: not readable
    QTest::newRow("object") << QByteArray(" {\"a\" : 1 ,\"b\":[true,false,null]}\r\n")
                            << QByteArray("{\"a\":1,\"b\":[true,false,null]}");
    // A top-level array is valid input without members to look up. The expected "{}" says so; an
    // empty column would mean that the reader refuses it.
    QTest::newRow("array reads as an empty object") << QByteArray("[1,2]") << QByteArray("{}");
    // The last value of a repeated key wins. Here the first value is a whole object, and its inner
    // "b" must vanish with it instead of turning up beside "a".
    QTest::newRow("repeated key, object replaced") << QByteArray("{\"a\":{\"b\":[1]},\"a\":2}") << QByteArray("{\"a\":2}");
    QTest::newRow("repeated key, object last") << QByteArray("{\"a\":1,\"a\":{\"b\":1}}") << QByteArray("{\"a\":{\"b\":1}}");
    // "b" comes three times, as 1, {"x":3} and 5, and "a" twice, as [2] and 4, with "c" between
    // them. Only b=5 and a=4 may remain, so the repeats must be found even where they are not
    // neighbours.
    QTest::newRow("repeated keys out of order")
        << QByteArray("{\"b\":1,\"a\":[2],\"c\":{},\"b\":{\"x\":3},\"a\":4,\"b\":5}")
        << QByteArray("{\"a\":4,\"b\":5,\"c\":{}}");
    QTest::newRow("repeated keys in a nested object")
        << QByteArray("{\"o\":{\"z\":1,\"y\":2,\"z\":3},\"o2\":[{\"k\":1,\"k\":null}]}")
        << QByteArray("{\"o\":{\"y\":2,\"z\":3},\"o2\":[{\"k\":null}]}");
    QTest::newRow("escapes") << QByteArray("{\"s\":\"\\u00e9\\ud83d\\ude00 \\\"q\\\" \\\\ \\/ \\t\"}")
                             << QByteArray("{\"s\":\"\xC3\xA9\xF0\x9F\x98\x80 \\\"q\\\" \\\\ / \\t\"}");
    QTest::newRow("raw UTF-8") << QByteArray("{\"s\":\"\xE7\xBA\xA2\"}") << QByteArray("{\"s\":\"\xE7\xBA\xA2\"}");
    // A byte that cannot occur in UTF-8 does not make the reply unreadable: it is read as U+FFFD,
    // the bytes EF BF BD.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"s\":\"a\xFF\"}") << QByteArray("{\"s\":\"a\xEF\xBF\xBD\"}");
    // Sign, fraction and exponent together: -0.5e2 is -50 and 12.25E+1 is 122.5. A capital E and
    // an explicit plus sign are accepted.
    QTest::newRow("numbers") << QByteArray("{\"a\":-0.5e2,\"b\":0,\"c\":12.25E+1}")
                             << QByteArray("{\"a\":-50,\"b\":0,\"c\":122.5}");
    // From here on the bodies must be refused. A number or a text alone is well-formed JSON, yet
    // the reader takes only an object or an array at the top.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("a number alone") << QByteArray("12") << QByteArray();
    QTest::newRow("a text alone") << QByteArray("\"x\"") << QByteArray();
    QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << QByteArray();
    QTest::newRow("no colon") << QByteArray("{\"a\" 1}") << QByteArray();
    QTest::newRow("leading zero") << QByteArray("{\"a\":01}") << QByteArray();
    QTest::newRow("bare fraction") << QByteArray("{\"a\":.5}") << QByteArray();
    QTest::newRow("dot without digits") << QByteArray("{\"a\":1.}") << QByteArray();
    QTest::newRow("misspelt literal") << QByteArray("{\"a\":tru}") << QByteArray();
    QTest::newRow("unterminated text") << QByteArray("{\"a\":\"x") << QByteArray();
    QTest::newRow("unterminated object") << QByteArray("{\"a\":1") << QByteArray();
    QTest::newRow("control character") << QByteArray("{\"a\":\"\x01\"}") << QByteArray();
    QTest::newRow("unknown escape") << QByteArray("{\"a\":\"\\q\"}") << QByteArray();
    QTest::newRow("short escape") << QByteArray("{\"a\":\"\\u12\"}") << QByteArray();
    QTest::newRow("garbage after") << QByteArray("{} x") << QByteArray();
    QTest::newRow("name not a text") << QByteArray("{1:2}") << QByteArray();
}

void TestWebReplies::jsonReading()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, object);
    QJsonObject read;
    QString error;
    const bool ok = webjson::parseObject(body, &read, &error);
    // Success is expected exactly when the object column is filled. A refusal must also say where
    // reading stopped, which the check for "at offset" covers.
    QCOMPARE(ok, !object.isEmpty());
    if (ok)
        QCOMPARE(QJsonDocument(read).toJson(QJsonDocument::Compact), object);
    else
        QVERIFY2(error.contains(QLatin1String("at offset")), qPrintable(error));
}

// Large objects, their keys in any order, read as Qt's own reader reads
// them.
void TestWebReplies::jsonLargeObjects()
{
    QByteArray descending = "{";
    QByteArray shuffled = "{";
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        // The key numbers fall from k20000 to k1 while the values rise, so members arrive in an
        // order far from the sorted one in which the object keeps them.
        const QByteArray member = "\"k" + QByteArray::number(n - i) + "\":[" + QByteArray::number(i) + "],";
        descending += member;
        // 7919 shares no factor with 20000, so i * 7919 % n gives each number from 0 to 19999
        // once: 0, 7919, 15838, 3757 and so on. With a multiplier that shares a factor, keys would
        // repeat and the size check below would fail. The largest product, about 158 million, fits
        // an int.
        shuffled += "\"k" + QByteArray::number((i * 7919) % n) + "\":{\"v\":" + QByteArray::number(i) + "},";
    }
    // Each member was added with a comma after it. Turning the last comma into the closing brace
    // avoids a trailing comma, which the reader refuses.
    descending[descending.size() - 1] = '}';
    shuffled[shuffled.size() - 1] = '}';
    for (const QByteArray &body : {descending, shuffled}) {
        QJsonObject read;
        QString error;
        QVERIFY2(webjson::parseObject(body, &read, &error), qPrintable(error));
        QCOMPARE(read.size(), n);
        QCOMPARE(read, QJsonDocument::fromJson(body).object());
    }
}

// Nesting is read to a fixed depth, and no further.
void TestWebReplies::jsonNesting()
{
    // nested(3) gives "[[[]]]": the depth counts the arrays open at once, the outermost included.
    const auto nested = [](int depth) {
        return QByteArray(depth, '[') + QByteArray(depth, ']');
    };
    QJsonObject read;
    QString error;
    QVERIFY(webjson::parseObject(nested(webjson::kMaxDepth), &read, &error));
    QVERIFY(!webjson::parseObject(nested(webjson::kMaxDepth + 1), &read, &error));
    QVERIFY(error.contains(QLatin1String("nested too deeply")));
    // 100000 brackets, none of them closed, must come back as an ordinary refusal. A reader that
    // called itself for each bracket without a limit could run out of stack here.
    QVERIFY(!webjson::parseObject(QByteArray(100000, '['), &read, &error));
}

void TestWebReplies::memberAsInteger_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << QByteArray(R"({"v":42})") << 42;
    QTest::newRow("negative") << QByteArray(R"({"v":-3})") << -3;
    // Fractions are cut towards zero and not rounded: 2.9 gives 2, and the text "-2.5" further
    // down gives -2, not -3.
    QTest::newRow("fraction truncated") << QByteArray(R"({"v":2.9})") << 2;
    QTest::newRow("text holding a number") << QByteArray(R"({"v":" 17 "})") << 17;
    QTest::newRow("text holding a fraction") << QByteArray(R"({"v":"-2.5"})") << -2;
    QTest::newRow("text without number") << QByteArray(R"({"v":"abc"})") << 0;
    // 4294967301 is 2^32 + 5, and keeping the low 32 bits leaves 5. The next row, 1e300, does not
    // fit even 64 bits and gives 0 instead.
    QTest::newRow("beyond 32 bits wraps") << QByteArray(R"({"v":4294967301})") << 5;
    QTest::newRow("far beyond 64 bits") << QByteArray(R"({"v":1e300})") << 0;
    // A truth value is not taken as 1 or 0: true gives 0, as do an object, null and a missing
    // member. A caller therefore cannot tell a missing number from a zero.
    QTest::newRow("truth value") << QByteArray(R"({"v":true})") << 0;
    QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << 0;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << 0;
    QTest::newRow("missing") << QByteArray(R"({"w":1})") << 0;
}

void TestWebReplies::memberAsInteger()
{
    QFETCH(QByteArray, json);
    QFETCH(int, value);
    // Qt's own reader supplies the value, so a failure here points to toInt() and not to
    // parseObject(). For a missing key, value() returns an undefined value, which toInt() has to
    // accept.
    QCOMPARE(webjson::toInt(QJsonDocument::fromJson(json).object().value(QStringLiteral("v"))), value);
}

void TestWebReplies::memberAsText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("string") << QByteArray(R"({"v":"红队 A"})") << QStringLiteral("红队 A");
    QTest::newRow("number") << QByteArray(R"({"v":12})") << QStringLiteral("12");
    QTest::newRow("truth value") << QByteArray(R"({"v":false})") << QStringLiteral("false");
    // A list has no text form and gives an empty text, as a missing member does. QCOMPARE treats a
    // null and an empty QString as equal, so the row does not say which of the two comes back.
    QTest::newRow("list") << QByteArray(R"({"v":[1]})") << QString();
    QTest::newRow("missing") << QByteArray(R"({})") << QString();
}

void TestWebReplies::memberAsText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QCOMPARE(webjson::toText(QJsonDocument::fromJson(json).object().value(QStringLiteral("v"))), text);
}

void TestWebReplies::consoleSafeText()
{
    // Control characters are dropped, not replaced by spaces, so "pass", CR, LF, "word" closes up
    // to "password". Of the colour sequence only the escape character goes and "[31m" stays as
    // plain text. DEL (0x7f) and U+0085, a control character above ASCII, go as well.
    QCOMPARE(webjson::consoleSafe(QStringLiteral("bad\x1b[31m pass\r\nword\x7f\u0085!")),
             QStringLiteral("bad[31m password!"));
    QCOMPARE(webjson::consoleSafe(QStringLiteral("用户 ok")), QStringLiteral("用户 ok"));
}

void TestWebReplies::divisions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<DivisionsReply::Outcome>("outcome");
    QTest::addColumn<QString>("divisions"); // "name=id;..." in map order
    // East comes first although it was sent second, because the map is ordered by name. Its id
    // arrives as the text "4" and is read as a number.
    QTest::newRow("two divisions") << QByteArray(R"({"status":0,"divisions":[{"id":3,"name":"North"},{"id":"4","name":"East"}]})")
                                   << DivisionsReply::Parsed << QStringLiteral("East=4;North=3;");
    QTest::newRow("any status fills the list") << QByteArray(R"({"status":9,"divisions":[{"id":1,"name":"A"}]})")
                                               << DivisionsReply::Parsed << QStringLiteral("A=1;");
    QTest::newRow("a later name wins") << QByteArray(R"({"divisions":[{"id":1,"name":"A"},{"id":2,"name":"A"}]})")
                                       << DivisionsReply::Parsed << QStringLiteral("A=2;");
    // The 7 has neither name nor id, so it is entered under an empty name with id 0 instead of
    // being skipped.
    QTest::newRow("an element that is no object") << QByteArray(R"({"divisions":[7]})")
                                                  << DivisionsReply::Parsed << QStringLiteral("=0;");
    QTest::newRow("empty list") << QByteArray(R"({"divisions":[]})") << DivisionsReply::Parsed << QString();
    QTest::newRow("list missing") << QByteArray(R"({"status":0})") << DivisionsReply::Parsed << QString();
    QTest::newRow("not an object") << QByteArray(R"([1,2,3])") << DivisionsReply::Parsed << QString();
    // "{ } " is valid JSON, so this row shows that the length is tested before anything is parsed.
    QTest::newRow("4 bytes") << QByteArray("{ } ") << DivisionsReply::TooShort << QString();
    QTest::newRow("empty") << QByteArray() << DivisionsReply::TooShort << QString();
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << DivisionsReply::ParseError << QString();
}

void TestWebReplies::divisions()
{
    QFETCH(QByteArray, body);
    QFETCH(DivisionsReply::Outcome, outcome);
    QFETCH(QString, divisions);
    const DivisionsReply r = parseDivisionsReply(body);
    QCOMPARE(r.outcome, outcome);
    QString listed;
    for (auto it = r.divisions.cbegin(); it != r.divisions.cend(); ++it)
        listed += it.key() + QLatin1Char('=') + QString::number(it.value()) + QLatin1Char(';');
    QCOMPARE(listed, divisions);
    // The error text is filled for a ParseError and for no other outcome, TooShort included.
    QCOMPARE(r.parseError.isEmpty(), outcome != DivisionsReply::ParseError);
}

void TestWebReplies::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<LoginReply::Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("token");
    QTest::newRow("accepted") << QByteArray(R"({"status":0,"token":"abc"})") << LoginReply::Accepted << 0
                              << QStringLiteral("abc");
    // The token "x" sent along with a refusal must not be handed on: the expected token is empty.
    QTest::newRow("refused") << QByteArray(R"({"status":2,"msg":"wrong password","token":"x"})")
                             << LoginReply::Refused << 2 << QString();
    QTest::newRow("accepted without token") << QByteArray(R"({"status":0,"msg":"ok"})") << LoginReply::NoToken
                                            << 0 << QString();
    QTest::newRow("accepted with empty token") << QByteArray(R"({"status":0,"token":""})")
                                               << LoginReply::NoToken << 0 << QString();
    // A missing status reads as 0, which means accepted, so it is the missing token and not the
    // status that decides the outcome here.
    QTest::newRow("no status, no token") << QByteArray(R"({"a":1})") << LoginReply::NoToken << 0 << QString();
    // Neither this body nor the next is valid JSON, and only the length tells them apart: 5 bytes
    // are ignored without parsing, while 6 bytes, an object without its closing brace, reach the
    // parser and fail there.
    QTest::newRow("5 bytes") << QByteArray(R"({"":})") << LoginReply::Ignored << 0 << QString();
    QTest::newRow("6 bytes") << QByteArray(R"({"a":1})").left(6) << LoginReply::ParseError << 0 << QString();
    const QByteArray padded = R"({"status":0,"token":"t)" + QByteArray(300, 'k') + R"("})";
    // The token starts at offset 21, the length of {"status":0,"token":" in bytes, and is 301
    // characters long: the "t" and 300 times "k". A change to the text before the token moves that
    // offset.
    QTest::newRow("long reply") << padded << LoginReply::Accepted << 0 << QString::fromLatin1(padded.mid(21, 301));
    QTest::newRow("not JSON") << QByteArray("Service Unavailable") << LoginReply::ParseError << 0 << QString();
}

void TestWebReplies::login()
{
    QFETCH(QByteArray, body);
    QFETCH(LoginReply::Outcome, outcome);
    QFETCH(int, status);
    QFETCH(QString, token);
    const LoginReply r = parseLoginReply(body);
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.status, status);
    QCOMPARE(r.token, token);
}

void TestWebReplies::loginSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("63") << 63;
    QTest::newRow("64") << 64;
    QTest::newRow("limit") << int(kMaxReplyBodySize);
}

void TestWebReplies::loginSizes()
{
    QFETCH(int, size);
    QByteArray body = R"({"status":0,"token":"tok"})";
    // The object takes 26 bytes and spaces fill the rest, 37 of them for a size of 63. White space
    // after the object is allowed in JSON, so only the size changes. A row below 26 bytes would
    // fail the size check that follows.
    body.append(QByteArray(size - body.size(), ' '));
    QCOMPARE(body.size(), size);
    const LoginReply r = parseLoginReply(body);
    QCOMPARE(r.outcome, LoginReply::Accepted);
    QCOMPARE(r.token, QStringLiteral("tok"));
    // One byte more is tried for each size. The limit itself is still read and the limit plus one
    // is ignored, while 64 and 65 bytes are accepted like 63 and 64.
    QCOMPARE(parseLoginReply(body + ' ').outcome, size == kMaxReplyBodySize ? LoginReply::Ignored
                                                                            : LoginReply::Accepted);
}

void TestWebReplies::scheduleAccepted()
{
    // The pieces join into one body. The round is sent as the text "2" to show that numbers in
    // texts are read here too, and the blue team leaves out its college, which must come out
    // empty.
    const QByteArray body = R"({"status":0,"stage":"Semi final","round":"2","game_id":4711,)"
                            R"("red_team":{"id":31,"name":"红狐","draw":"A","emblem":"r.png","college_name":"North U",)"
                            R"("college_logo":"nu.png"},"blue_team":{"id":32,"name":"Owls"},"red_score":300,"blue_score":1})";
    const ScheduleReply r = parseScheduleReply(body);
    QCOMPARE(r.outcome, ScheduleReply::Accepted);
    QCOMPARE(r.game.stage, QStringLiteral("Semi final"));
    QCOMPARE(r.game.round, 2);
    QCOMPARE(r.game.game_id, 4711);
    QCOMPARE(r.game.red_team.id, 31);
    QCOMPARE(r.game.red_team.name, QStringLiteral("红狐"));
    QCOMPARE(r.game.red_team.draw, QStringLiteral("A"));
    QCOMPARE(r.game.red_team.emblem, QStringLiteral("r.png"));
    QCOMPARE(r.game.red_team.college_name, QStringLiteral("North U"));
    QCOMPARE(r.game.red_team.college_logo, QStringLiteral("nu.png"));
    QCOMPARE(r.game.blue_team.id, 32);
    QCOMPARE(r.game.blue_team.name, QStringLiteral("Owls"));
    QVERIFY(r.game.blue_team.college_name.isEmpty());
    QCOMPARE(r.game.red_score, 300);
    QCOMPARE(r.game.blue_score, 1);
}

void TestWebReplies::scheduleOtherwise_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<ScheduleReply::Outcome>("outcome");
    QTest::addColumn<int>("status");
    // This reply parses and carries a game id and a team name, but its status of 3 keeps both out
    // of the result, while the status itself is reported.
    QTest::newRow("error status") << QByteArray(R"({"status":3,"game_id":9,"red_team":{"name":"x"}})")
                                  << ScheduleReply::ErrorStatus << 3;
    QTest::newRow("5 bytes") << QByteArray(R"({"a"})") << ScheduleReply::Ignored << 0;
    QTest::newRow("not JSON") << QByteArray("{status:0, bad}") << ScheduleReply::ParseError << 0;
}

void TestWebReplies::scheduleOtherwise()
{
    QFETCH(QByteArray, body);
    QFETCH(ScheduleReply::Outcome, outcome);
    QFETCH(int, status);
    const ScheduleReply r = parseScheduleReply(body);
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.status, status);
    QVERIFY(isNoSchedule(r.game));
}

void TestWebReplies::liveAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<LiveReply::Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << QByteArray(R"({"status":0})") << LiveReply::Ok << 0;
    // A missing status counts as success, as it reads as 0. An empty answer, two rows below this
    // pair of failures, is ignored and is neither a success nor a failure.
    QTest::newRow("without status") << QByteArray(R"({"ok":true})") << LiveReply::Ok << 0;
    QTest::newRow("failed") << QByteArray(R"({"status":1})") << LiveReply::Failed << 1;
    QTest::newRow("failed as text") << QByteArray(R"({"status":"7"})") << LiveReply::Failed << 7;
    QTest::newRow("no answer") << QByteArray() << LiveReply::Ignored << 0;
    QTest::newRow("not JSON") << QByteArray("gateway down") << LiveReply::ParseError << 0;
}

void TestWebReplies::liveAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(LiveReply::Outcome, outcome);
    QFETCH(int, status);
    const LiveReply r = parseLiveReply(body);
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.status, status);
}

void TestWebReplies::uploadAnswer_data()
{
    // The status column has three sources: the body's status for a complete 2xx answer, the HTTP
    // code for an answer outside 2xx, and -1 where neither says anything of use.
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<UploadAnswer::Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << 200 << true << QByteArray(R"({"status":0})") << UploadAnswer::Accepted << 0;
    QTest::newRow("accepted, empty body") << 201 << true << QByteArray() << UploadAnswer::Accepted << 0;
    QTest::newRow("refused by status") << 200 << true << QByteArray(R"({"status":4,"msg":"game closed"})")
                                       << UploadAnswer::Failed << 4;
    // The body claims status 0, but the HTTP code comes first, so the upload has failed with 500.
    // The redirect below fails in the same way although it arrived complete.
    QTest::newRow("server error") << 500 << false << QByteArray(R"({"status":0})") << UploadAnswer::Failed << 500;
    QTest::newRow("not found") << 404 << false << QByteArray() << UploadAnswer::Failed << 404;
    QTest::newRow("redirect") << 302 << true << QByteArray() << UploadAnswer::Failed << 302;
    // A 200 is not enough when the answer broke off: the upload counts as failed, with -1 because
    // the body's status cannot be read. An HTTP status of 0, in the next row, means that no answer
    // came at all.
    QTest::newRow("cut short") << 200 << false << QByteArray(R"({"sta)") << UploadAnswer::Failed << -1;
    QTest::newRow("no answer") << 0 << false << QByteArray() << UploadAnswer::NoAnswer << -1;
}

void TestWebReplies::uploadAnswer()
{
    QFETCH(int, httpStatus);
    QFETCH(bool, complete);
    QFETCH(QByteArray, body);
    QFETCH(UploadAnswer::Outcome, outcome);
    QFETCH(int, status);
    const UploadAnswer a = examineUploadAnswer(httpStatus, complete, body);
    QCOMPARE(a.outcome, outcome);
    QCOMPARE(a.status, status);
}

void TestWebReplies::baseUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // empty: rejected
    QTest::newRow("default form") << QStringLiteral("http://127.0.0.1:4000") << QStringLiteral("http://127.0.0.1:4000");
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1:8443/") << QStringLiteral("https://127.0.0.1:8443");
    // Spaces around the address and all the slashes at its end go, while the path stays, so a path
    // can be appended with a single slash between.
    QTest::newRow("path prefix") << QStringLiteral(" http://127.0.0.5:4000/league// ")
                                 << QStringLiteral("http://127.0.0.5:4000/league");
    QTest::newRow("bare host gets port 4000") << QStringLiteral("127.0.0.9") << QStringLiteral("http://127.0.0.9:4000");
    QTest::newRow("bare host and port") << QStringLiteral("127.0.0.9:81") << QStringLiteral("http://127.0.0.9:81");
    // A missing port becomes 4000 and not the scheme's usual one, for https as well. A port 80
    // that is written out, two rows below, must therefore stay in the result; dropped, it would
    // later read as 4000.
    QTest::newRow("http without port gets port 4000") << QStringLiteral("http://127.0.0.9")
                                                      << QStringLiteral("http://127.0.0.9:4000");
    QTest::newRow("https without port gets port 4000") << QStringLiteral("https://127.0.0.9/league/")
                                                       << QStringLiteral("https://127.0.0.9:4000/league");
    QTest::newRow("http with port 80") << QStringLiteral("http://127.0.0.9:80") << QStringLiteral("http://127.0.0.9:80");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1") << QString();
    QTest::newRow("query") << QStringLiteral("http://127.0.0.1:4000/?a=1") << QString();
    QTest::newRow("user name") << QStringLiteral("http://u:p@127.0.0.1:4000") << QString();
    QTest::newRow("no host") << QStringLiteral("http://:4000") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestWebReplies::baseUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    // The preset text shows whether a refused address leaves the output alone; an output emptied
    // on failure would fail the last comparison.
    QString out = QStringLiteral("unchanged");
    QCOMPARE(webaddresses::parseBaseUrl(text, &out), !url.isEmpty());
    QCOMPARE(out, url.isEmpty() ? QStringLiteral("unchanged") : url);
}

void TestWebReplies::competitionServerAddress()
{
    // The organisation and application names must be those under which the address is looked up,
    // or the values stored below would have no effect. A value left from before is removed first,
    // so that the default can show.
    QSettings settings(QStringLiteral("Kovrants"), QStringLiteral("SkirmixServer"));
    settings.remove(QLatin1String(kWebServerSettingKey));
    settings.sync();
    qunsetenv("SKIRMIX_WEB_SERVER");
    QCOMPARE(skirmixWebServerUrl(), QStringLiteral("http://127.0.0.1:4000"));

    settings.setValue(QLatin1String(kWebServerSettingKey), QStringLiteral("http://127.0.0.7:4100/"));
    settings.sync();
    QCOMPARE(skirmixWebServerUrl(), QStringLiteral("http://127.0.0.7:4100"));

    qputenv("SKIRMIX_WEB_SERVER", "127.0.0.8");
    QCOMPARE(skirmixWebServerUrl(), QStringLiteral("http://127.0.0.8:4000"));
    // The variable is set but its scheme is not accepted, so the setting stored further up applies
    // again. That value must still be in place at this point.
    qputenv("SKIRMIX_WEB_SERVER", "gopher://127.0.0.8");
    QCOMPARE(skirmixWebServerUrl(), QStringLiteral("http://127.0.0.7:4100"));

    // Now the variable and the setting are both invalid, which leaves the default.
    settings.setValue(QLatin1String(kWebServerSettingKey), QStringLiteral("mailto:x"));
    settings.sync();
    QCOMPARE(skirmixWebServerUrl(), QStringLiteral("http://127.0.0.1:4000"));

    qunsetenv("SKIRMIX_WEB_SERVER");
    settings.remove(QLatin1String(kWebServerSettingKey));
}

void TestWebReplies::liveServerAddresses()
{
    qunsetenv("SKIRMIX_LIVE_SERVER_1");
    qunsetenv("SKIRMIX_LIVE_SERVER_2");
    QCOMPARE(skirmixLiveServerUrl(1, QStringLiteral("http://127.0.0.2:80")), QStringLiteral("http://127.0.0.2:80"));
    // The fallback is returned just as it was given, even when it is empty or, like "a" below, no
    // address at all.
    QCOMPARE(skirmixLiveServerUrl(2, QString()), QString());
    qputenv("SKIRMIX_LIVE_SERVER_2", "http://127.0.0.3:9000");
    // The number picks the variable: setting the one for server 2 leaves server 1 on its fallback.
    QCOMPARE(skirmixLiveServerUrl(1, QStringLiteral("a")), QStringLiteral("a"));
    QCOMPARE(skirmixLiveServerUrl(2, QStringLiteral("b")), QStringLiteral("http://127.0.0.3:9000"));
    qunsetenv("SKIRMIX_LIVE_SERVER_2");
}


// The tests need no window system, so a main function without a GUI is enough. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestWebReplies)
#include "test_web_replies.moc"
