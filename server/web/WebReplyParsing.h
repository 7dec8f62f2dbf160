// Reading the bodies that the competition server and the live-broadcast
// servers send back: divisions, login, schedule, live-report answers and the
// answers to the result and statistics uploads. Pure functions of the bytes
// received; the client logs and signals from what they return.
#pragma once

#include "CurrentGameInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// Bodies above this size are aborted while they arrive and never examined.
constexpr qint64 kMaxReplyBodySize = 1024 * 1024;

struct DivisionsReply {
    enum Outcome {
        TooShort,   // fewer than 5 bytes
        ParseError, // not JSON
        Parsed,     // `divisions` holds the list (possibly empty)
    };
    Outcome outcome = TooShort;
    QString parseError;
    QMap<QString, int> divisions; // name -> id; a later entry of a name wins
};
DivisionsReply parseDivisionsReply(const QByteArray &body);

struct LoginReply {
    enum Outcome {
        Ignored,    // fewer than 6 bytes, or more than kMaxReplyBodySize
        ParseError, // not JSON
        Refused,    // "status" other than 0
        NoToken,    // "status" 0 but no token: not a login
        Accepted,   // "status" 0 with a token
    };
    Outcome outcome = Ignored;
    QString parseError;
    int status = 0;
    QString msg;   // the server's explanation, as received
    QString token; // only when Accepted
};
LoginReply parseLoginReply(const QByteArray &body);

struct ScheduleReply {
    enum Outcome {
        Ignored,     // fewer than 6 bytes
        ParseError,  // not JSON
        ErrorStatus, // "status" other than 0: `game` holds the no-schedule values
        Accepted,    // `game` holds the scheduled game
    };
    Outcome outcome = Ignored;
    QString parseError;
    int status = 0;
    current_game_info_t game;
};
ScheduleReply parseScheduleReply(const QByteArray &body);

// The answer of a live-broadcast server to a report.
struct LiveReply {
    enum Outcome {
        Ignored,    // fewer than 6 bytes (also: no answer at all)
        ParseError, // not JSON
        Ok,         // "status" 0 or missing
        Failed,     // "status" other than 0
    };
    Outcome outcome = Ignored;
    QString parseError;
    int status = 0;
};
LiveReply parseLiveReply(const QByteArray &body);

// The competition server's answer to a result or statistics upload.
struct UploadAnswer {
    enum Outcome {
        Accepted, // HTTP 2xx, whole body, "status" 0 or missing
        Failed,   // the server answered, but not with success
        NoAnswer, // no HTTP answer (unreachable, refused, timed out)
    };
    Outcome outcome = NoAnswer;
    // Failed: the "status" member when it was not 0, else the HTTP status,
    // or -1 when a 2xx body could not be read whole. NoAnswer: -1.
    int status = -1;
};
// httpStatus: the HTTP status code, 0 when no answer came; complete: the
// transfer ended without error (for a 4xx/5xx answer the network layer
// reports an error, which does not matter there).
UploadAnswer examineUploadAnswer(int httpStatus, bool complete, const QByteArray &body);
