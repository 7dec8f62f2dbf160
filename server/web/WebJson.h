// How the web client reads the members of a JSON reply and writes the
// numbers of its reports.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace webjson {

// Parses a reply body (RFC 8259 JSON whose outermost value is an object or
// an array; nesting at most kMaxDepth deep). An object reads as it is, an
// array as an empty object; where a key repeats, its last value counts.
// Returns false with a description in *error for anything else.
//
// Our own parser rather than QJsonDocument::fromJson: Qt 5.15's loses the
// memory of an object or array that a repeated key replaces, and reply
// bodies come from outside.
constexpr int kMaxDepth = 256;
bool parseObject(const QByteArray &body, QJsonObject *object, QString *error);

// A member read as an integer: a number (truncated towards zero, wrapped to
// 32 bits as a 64-bit integer would be), or a text holding a number; anything
// else, a missing member included, gives 0.
int toInt(const QJsonValue &value);

// A member read as a text: a string as it stands, a number or a truth value
// as its text; anything else, a missing member included, gives "".
QString toText(const QJsonValue &value);

// A 32-bit float of a match record as a JSON number: the shortest decimal
// that reads back as the same float (3.2f gives 3.2, not 3.2000000476837).
// A value that is not finite has no JSON form and is written as 0.
QJsonValue fromFloat(float value);

// A text from a server made fit for a console line: control characters
// (C0, DEL, C1) are dropped.
QString consoleSafe(const QString &text);

} // namespace webjson
