/*
 * Converts single values between the loose types of JSON and those the program uses. The readers
 * report no failure: what they cannot convert becomes 0 or an empty text, so a caller cannot tell
 * a missing member from a real zero. Numbers and numeric texts follow the same wrapping rule.
 */
#include "WebJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace webjson {

namespace {

int wrapToInt(double d)
{
    if (!std::isfinite(d))
        return 0;
    const double t = std::trunc(d);
    // Beyond the 64-bit range nothing sensible is left to wrap.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return 0;
    // The casts keep the low 32 bits: 4294967297.0 gives 1, where a direct cast to int would be
    // undefined.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(t)));
}

} // namespace

int toInt(const QJsonValue &value)
{
    if (value.isDouble())
        return wrapToInt(value.toDouble());
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first because a double would round large ones above 2^53 and
        // change their low bits.
        const qlonglong whole = text.toLongLong(&ok, 10);
        if (ok)
            return static_cast<int>(static_cast<uint32_t>(whole));
        const double d = text.toDouble(&ok);
        return ok ? wrapToInt(d) : 0;
    }
    return 0;
}

QString toText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    default:
        return QString();
    }
}

QJsonValue fromFloat(float value)
{
    if (!std::isfinite(value))
        return QJsonValue(0);
    // Both conversions are independent of the C locale.
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    double shortest = static_cast<double>(value);
    // The shortest text, such as "3.2", is read back as a double, so the JSON writer sees 3.2 and
    // not the widened float.
    std::from_chars(text, written.ptr, shortest);
    return QJsonValue(shortest);
}

QString consoleSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        out.append(c);
    }
    return out;
}

} // namespace webjson
