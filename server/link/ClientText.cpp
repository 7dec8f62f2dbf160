#include "ClientText.h"

#include <QTextCodec>

#include <algorithm>

namespace {

// GBK (GB18030) takes at most four bytes per character, so this many bytes
// always hold maxChars characters when the text has that many: nothing more
// is decoded.
constexpr size_t kMaxBytesPerChar = 4;

QString decode(const char *data, int n)
{
    static QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(data, n) : QString::fromLocal8Bit(data, n);
}

} // namespace

QString clientText(const std::string &bytes, int maxChars)
{
    if (maxChars <= 0)
        return QString();
    const size_t take = std::min(bytes.size(), static_cast<size_t>(maxChars) * kMaxBytesPerChar);
    QString text = decode(bytes.data(), static_cast<int>(take));
    if (text.size() > maxChars) {
        text.truncate(maxChars);
        if (text.at(text.size() - 1).isHighSurrogate())
            text.chop(1);
    }
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return text;
}
