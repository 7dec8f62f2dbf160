// The JSON reader of the web client's replies (see webjson::parseObject).
#include "WebJson.h"

#include <QJsonArray>

#include <algorithm>
#include <vector>

namespace webjson {

namespace {

class Parser
{
    struct Member {
        QString key;
        QJsonValue value;
    };

public:
    explicit Parser(const QByteArray &text) : m_p(text.constData()), m_end(text.constData() + text.size()), m_begin(m_p)
    {
        // Room for the members of a text of small members without moving
        // them as the stack grows (a member takes at least five bytes:
        // "":0,); only the part used is ever touched.
        m_members.reserve(size_t(text.size()) / 5);
    }

    bool document(QJsonValue *out)
    {
        skipSpace();
        if (m_p == m_end || (*m_p != '{' && *m_p != '['))
            return fail("an object or array expected");
        if (!value(out, 0))
            return false;
        skipSpace();
        return m_p == m_end || fail("garbage after the document");
    }

    QString error() const { return m_error; }

private:
    bool fail(const char *what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at offset %2").arg(QLatin1String(what)).arg(m_p - m_begin);
        return false;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool literal(const char *word)
    {
        for (const char *w = word; *w; ++w, ++m_p) {
            if (m_p == m_end || *m_p != *w)
                return fail("illegal value");
        }
        return true;
    }

    bool value(QJsonValue *out, int depth)
    {
        skipSpace();
        if (m_p == m_end)
            return fail("value expected");
        switch (*m_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            QString s;
            if (!string(&s))
                return false;
            *out = s;
            return true;
        }
        case 't':
            *out = true;
            return literal("true");
        case 'f':
            *out = false;
            return literal("false");
        case 'n':
            *out = QJsonValue();
            return literal("null");
        default:
            return number(out);
        }
    }

    bool object(QJsonValue *out, int depth)
    {
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        ++m_p; // '{'
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            *out = QJsonObject();
            return true;
        }
        // The members are collected first and put into the object in key
        // order: a QJsonObject keeps its members sorted, so each insert out
        // of order moves all members behind it, and a large reply with its
        // keys in descending order would take quadratic time. They are
        // collected on one stack for the whole document, this object's above
        // those of the objects that contain it.
        const size_t first = m_members.size();
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                return fail("member name expected");
            QString key;
            if (!string(&key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("':' expected");
            ++m_p;
            QJsonValue v;
            if (!value(&v, depth))
                return false;
            m_members.emplace_back();
            m_members.back().key.swap(key);
            m_members.back().value.swap(v);
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated object");
            if (*m_p == '}') {
                ++m_p;
                *out = objectOf(m_members.begin() + std::ptrdiff_t(first), m_members.end());
                m_members.resize(first);
                return true;
            }
            if (*m_p != ',')
                return fail("',' or '}' expected");
            ++m_p;
        }
    }

    // The object of the members in the order read; where a key repeats, its
    // last value counts.
    using MemberIt = std::vector<Member>::iterator;
    static QJsonObject objectOf(MemberIt begin, MemberIt end)
    {
        const auto before = [](const Member &a, const Member &b) { return a.key < b.key; };
        // Stable: of the members with the same key, the last read stays last.
        // Members already in order, the usual case, need no sorting.
        if (std::adjacent_find(begin, end, [&before](const Member &a, const Member &b) { return !before(a, b); }) !=
            end)
            std::stable_sort(begin, end, before);
        QJsonObject o;
        for (auto it = begin; it != end; ++it) {
            const auto next = it + 1;
            if (next != end && next->key == it->key)
                continue; // a later value of the same key follows
            o.insert(it->key, it->value); // appended: the keys come in order
        }
        return o;
    }

    bool array(QJsonValue *out, int depth)
    {
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        ++m_p; // '['
        QJsonArray a;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            *out = a;
            return true;
        }
        for (;;) {
            QJsonValue v;
            if (!value(&v, depth))
                return false;
            a.append(v);
            skipSpace();
            if (m_p == m_end)
                return fail("unterminated array");
            if (*m_p == ']') {
                ++m_p;
                *out = a;
                return true;
            }
            if (*m_p != ',')
                return fail("',' or ']' expected");
            ++m_p;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A string from its opening quote; UTF-8 outside the escapes (invalid
    // sequences read as U+FFFD).
    bool string(QString *out)
    {
        ++m_p; // '"'
        QString s;
        const char *run = m_p;
        for (;;) {
            if (m_p == m_end)
                return fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                s += QString::fromUtf8(run, int(m_p - run));
                ++m_p;
                *out = s;
                return true;
            }
            if (c < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                ++m_p;
                continue;
            }
            if (m_p != run)
                s += QString::fromUtf8(run, int(m_p - run));
            ++m_p;
            if (m_p == m_end)
                return fail("unterminated string");
            const char e = *m_p++;
            switch (e) {
            case '"': s += QLatin1Char('"'); break;
            case '\\': s += QLatin1Char('\\'); break;
            case '/': s += QLatin1Char('/'); break;
            case 'b': s += QLatin1Char('\b'); break;
            case 'f': s += QLatin1Char('\f'); break;
            case 'n': s += QLatin1Char('\n'); break;
            case 'r': s += QLatin1Char('\r'); break;
            case 't': s += QLatin1Char('\t'); break;
            case 'u': {
                if (m_end - m_p < 4)
                    return fail("unterminated escape");
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(m_p[i]);
                    if (d < 0)
                        return fail("illegal escape");
                    unit = unit * 16 + d;
                }
                m_p += 4;
                s += QChar(ushort(unit)); // surrogate halves pair up in the text
                break;
            }
            default:
                --m_p;
                return fail("illegal escape");
            }
            run = m_p;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number(QJsonValue *out)
    {
        const char *start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return fail("illegal value");
        if (*m_p == '0')
            ++m_p;
        else
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("illegal number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("illegal number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        // Independent of the C locale; out of range gives infinity. The
        // text is copied into a buffer kept for the whole document, which
        // the conversion can read as it is.
        m_number.resize(int(m_p - start));
        std::copy(start, m_p, m_number.data());
        *out = m_number.toDouble();
        return true;
    }

    const char *m_p;
    const char *m_end;
    const char *m_begin;
    QString m_error;
    std::vector<Member> m_members;
    QByteArray m_number;
};

} // namespace

bool parseObject(const QByteArray &body, QJsonObject *object, QString *error)
{
    Parser parser(body);
    QJsonValue v;
    if (!parser.document(&v)) {
        *error = parser.error();
        return false;
    }
    *object = v.toObject();
    return true;
}

} // namespace webjson
