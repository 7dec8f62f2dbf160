#include "AppFonts.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace {

// Chinese: Noto Sans CJK SC has the simplified forms and real bold weights
// (the form sets many Chinese texts bold); WenQuanYi Micro Hei serves where
// it is missing.
QStringList chineseFaces()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

// The default font. The form's fixed sizes were fitted to a Windows dialog
// font of 8 to 9 points; Liberation Sans at 8 points (Arial's widths) is as
// wide or a little narrower on every caption, and its line of 13 pixels
// fits the many labels of 16 pixels with the Chinese glyphs included.
const char kDefaultFamily[] = "Liberation Sans";
const int kDefaultPointSize = 8;

void substitute(const QString &family, const QStringList &faces)
{
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, faces);
}

} // namespace

void setupApplicationFonts()
{
    const QStringList chinese = chineseFaces();

    // Qt takes a substitute only for a family that is not installed, and for
    // each script (Latin, Chinese) the first family of the list that has
    // its glyphs: the Latin face comes first, the Chinese faces after it.

    // The title, the error lines and the countdown digits: a condensed face
    // like the design's, with the Chinese of those lines in a CJK face. A
    // loaded design font keeps its own Latin glyphs.
    substitute(QStringLiteral("Agency FB"),
               QStringList{QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")}
                   + chinese);
    // The clock, the base bars: the face with Arial's metrics.
    substitute(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")} + chinese);
    // Microsoft YaHei, by its Chinese and its English name: the team totals,
    // the base labels and (through the tab pages' look) every push button.
    substitute(QStringLiteral("微软雅黑"), chinese);
    substitute(QStringLiteral("Microsoft YaHei"), chinese);
    // The round-result dialog's "VS" and emblem label: serif faces.
    substitute(QStringLiteral("Plantagenet Cherokee"), {QStringLiteral("Liberation Serif")});
    substitute(QStringLiteral("Adobe Arabic"), {QStringLiteral("Liberation Serif")});

    // The Chinese glyphs of the default font come from the CJK face too,
    // rather than from whatever the system's font matching picks for them.
    substitute(QString::fromLatin1(kDefaultFamily), chinese);
    QFont font(QString::fromLatin1(kDefaultFamily));
    font.setPointSize(kDefaultPointSize);
    QApplication::setFont(font);
}
