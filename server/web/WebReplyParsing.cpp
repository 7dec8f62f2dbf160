/*
 * Turns the bodies of server replies into typed results, each with an outcome that tells how far
 * the reading got. Most parsers start from a default result, pass the body through a shared length
 * check and JSON parse, and then let the status member decide. The divisions list ignores that
 * status, and an upload answer is judged by its HTTP status before its body. Missing members read
 * as 0 or empty text, so a JSON reply without a status counts as status 0.
 */
#include "WebReplyParsing.h"

#include "WebJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A missing team arrives as an empty object and gives id 0 with empty texts.
team_info_t teamOf(const QJsonObject &team)
{
    team_info_t t;
    t.id = webjson::toInt(team.value(QLatin1String("id")));
    t.name = webjson::toText(team.value(QLatin1String("name")));
    t.draw = webjson::toText(team.value(QLatin1String("draw")));
    t.emblem = webjson::toText(team.value(QLatin1String("emblem")));
    t.college_name = webjson::toText(team.value(QLatin1String("college_name")));
    t.college_logo = webjson::toText(team.value(QLatin1String("college_logo")));
    return t;
}

int statusOf(const QJsonObject &object)
{
    return webjson::toInt(object.value(QLatin1String("status")));
}

// Reads the body of a reply of kind Reply: false when it is shorter than
// minSize (the reply keeps its first outcome) or not JSON (ParseError).
template <typename Reply>
bool readReply(const QByteArray &body, int minSize, Reply *reply, QJsonObject *object)
{
    if (body.size() < minSize)
        return false;
    // An array such as [1,2] passes as an empty object, so the caller goes on with no members
    // rather than with ParseError.
    if (!webjson::parseObject(body, object, &reply->parseError)) {
        reply->outcome = Reply::ParseError;
        return false;
    }
    return true;
}

} // namespace

DivisionsReply parseDivisionsReply(const QByteArray &body)
{
    DivisionsReply r;
    QJsonObject object;
    if (!readReply(body, 5, &r, &object))
        return r;
    r.outcome = DivisionsReply::Parsed;
    // The reply's "status" is not consulted: the list is what counts.
    const QJsonArray list = object.value(QLatin1String("divisions")).toArray();
    for (const QJsonValue &element : list) {
        const QJsonObject division = element.toObject();
        // A repeated name keeps the id of its last entry; an element that is not an object lands
        // under the empty name with id 0.
        r.divisions[webjson::toText(division.value(QLatin1String("name")))] =
            webjson::toInt(division.value(QLatin1String("id")));
    }
    return r;
}

LoginReply parseLoginReply(const QByteArray &body)
{
    LoginReply r;
    QJsonObject object;
    // The size limit is tested first, so an oversized body is never parsed; like a too short one,
    // it leaves the outcome at its initial value.
    if (body.size() > kMaxReplyBodySize || !readReply(body, 6, &r, &object))
        return r;
    r.status = statusOf(object);
    r.msg = webjson::toText(object.value(QLatin1String("msg")));
    if (r.status != 0) {
        r.outcome = LoginReply::Refused;
        return r;
    }
    const QString token = webjson::toText(object.value(QLatin1String("token")));
    // Status 0 alone does not make a login: a token that is missing, empty or of an unsuitable
    // type ends here.
    if (token.isEmpty()) {
        r.outcome = LoginReply::NoToken;
        return r;
    }
    r.outcome = LoginReply::Accepted;
    r.token = token;
    return r;
}

ScheduleReply parseScheduleReply(const QByteArray &body)
{
    ScheduleReply r;
    QJsonObject object;
    if (!readReply(body, 6, &r, &object))
        return r;
    r.status = statusOf(object);
    // On an error status the game keeps its initial values, so callers have to check the outcome
    // before using it.
    if (r.status != 0) {
        r.outcome = ScheduleReply::ErrorStatus;
        return r;
    }
    r.outcome = ScheduleReply::Accepted;
    r.game.stage = webjson::toText(object.value(QLatin1String("stage")));
    r.game.round = webjson::toInt(object.value(QLatin1String("round")));
    r.game.game_id = webjson::toInt(object.value(QLatin1String("game_id")));
    r.game.red_team = teamOf(object.value(QLatin1String("red_team")).toObject());
    r.game.blue_team = teamOf(object.value(QLatin1String("blue_team")).toObject());
    r.game.red_score = webjson::toInt(object.value(QLatin1String("red_score")));
    r.game.blue_score = webjson::toInt(object.value(QLatin1String("blue_score")));
    return r;
}

LiveReply parseLiveReply(const QByteArray &body)
{
    LiveReply r;
    QJsonObject object;
    if (!readReply(body, 6, &r, &object))
        return r;
    r.status = statusOf(object);
    r.outcome = r.status == 0 ? LiveReply::Ok : LiveReply::Failed;
    return r;
}

UploadAnswer examineUploadAnswer(int httpStatus, bool complete, const QByteArray &body)
{
    UploadAnswer a;
    // Without an HTTP status there is no answer to judge, and the initial result goes back
    // unchanged.
    if (httpStatus <= 0)
        return a;
    a.outcome = UploadAnswer::Failed;
    a.status = httpStatus;
    if (httpStatus < 200 || httpStatus > 299)
        return a;
    // The HTTP status is a success from here on, so -1 replaces it: a body cut short then fails
    // without carrying a success code.
    a.status = -1;
    if (!complete)
        return a;
    // A body that is not JSON still came with a success status; only a
    // "status" member other than 0 turns it into a failure.
    QJsonObject object;
    QString ignored;
    // With HTTP 200, a body of plain text or {"status":0} is accepted, while {"status":3} stays
    // Failed with status 3.
    const int status = webjson::parseObject(body, &object, &ignored) ? statusOf(object) : 0;
    if (status != 0) {
        a.status = status;
        return a;
    }
    a.outcome = UploadAnswer::Accepted;
    a.status = 0;
    return a;
}
