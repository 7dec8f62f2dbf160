// The program's fonts where the design's fonts are not installed: each design
// family is drawn in its stand-in, Chinese text in every family comes from
// the Chinese face, installed families keep their own glyphs, and the
// default font is Liberation Sans at 8 points. Needs the font packages of
// scripts/install-deps.sh.
#include "AppFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

namespace {

// The installed face a glyph run was drawn with, told by its naming table
// (the family name a run reports can be the list of families asked for).
QString faceOf(const QRawFont &raw)
{
    const QByteArray names = raw.fontTable("name");
    for (const char *face : {"Liberation Sans", "Liberation Sans Narrow", "Liberation Serif", "Noto Sans CJK SC",
                             "Noto Sans CJK JP", "WenQuanYi Micro Hei", "DejaVu Sans", "DejaVu Sans Condensed"}) {
        const QRawFont candidate = QRawFont::fromFont(QFont(QString::fromLatin1(face)));
        if (QFontInfo(QFont(QString::fromLatin1(face))).family() == QLatin1String(face)
            && candidate.fontTable("name") == names)
            return QString::fromLatin1(face);
    }
    return QStringLiteral("other: ") + raw.familyName();
}

// The faces whose glyphs draw `text` in `font`, sorted.
QStringList facesDrawing(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QString face = faceOf(run.rawFont());
        if (!faces.contains(face))
            faces << face;
    }
    faces.sort();
    return faces;
}

QFont family(const char *name)
{
    return QFont(QString::fromUtf8(name));
}

} // namespace

class AppFontsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const char *installed : {"Liberation Sans", "Liberation Sans Narrow", "Liberation Serif", "Noto Sans CJK SC"})
            QVERIFY2(QFontDatabase().families().contains(QLatin1String(installed)),
                     qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh)").arg(QLatin1String(installed))));
        for (const char *missing : {"Agency FB", "Arial", "微软雅黑", "Microsoft YaHei"})
            if (QFontDatabase().families().contains(QString::fromUtf8(missing)))
                QSKIP("a design font is installed here; its stand-in is not used");
        setupApplicationFonts();
    }

    void defaultFont()
    {
        const QFont font = QApplication::font();
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(font.pointSize(), 8);
        // a caption like "Username:" keeps about the width the design gave it
        QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Username:")) <= 63);
    }

    void standIns_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("latin");
        QTest::newRow("Agency FB") << "Agency FB" << "Liberation Sans Narrow";
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
        QTest::newRow("微软雅黑") << "微软雅黑" << "Noto Sans CJK SC";
        QTest::newRow("Microsoft YaHei") << "Microsoft YaHei" << "Noto Sans CJK SC";
        QTest::newRow("Plantagenet Cherokee") << "Plantagenet Cherokee" << "Liberation Serif";
        QTest::newRow("Adobe Arabic") << "Adobe Arabic" << "Liberation Serif";
        QTest::newRow("an installed family keeps its glyphs") << "Liberation Sans" << "Liberation Sans";
    }

    void standIns()
    {
        QFETCH(QString, family);
        QFETCH(QString, latin);
        const QFont font(family);
        QCOMPARE(QFontInfo(font).family(), latin);
        QCOMPARE(facesDrawing(QStringLiteral("Start 3:00"), font), QStringList{latin});
    }

    // Chinese in any of the window's families is drawn in the Chinese face,
    // not in whatever the system's font matching would pick.
    void chineseText_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("default") << QApplication::font();
        QTest::newRow("Agency FB") << family("Agency FB");
        QTest::newRow("Arial") << family("Arial");
        QTest::newRow("微软雅黑") << family("微软雅黑");
    }

    void chineseText()
    {
        QFETCH(QFont, font);
        const QStringList families = facesDrawing(QStringLiteral("红方基地"), font);
        QCOMPARE(families, QStringList{QStringLiteral("Noto Sans CJK SC")});
        // a mixed caption takes its Latin letters from the Latin face
        QStringList expected{QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC")};
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(facesDrawing(QStringLiteral("Kovrants比赛"), font), expected);
    }

    // Chinese text in bold is drawn with the face's own bold weight.
    void chineseBold()
    {
        QFont font = family("微软雅黑");
        font.setBold(true);
        QTextLayout layout(QStringLiteral("红队总血量"), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        QCOMPARE(runs.first().rawFont().styleName(), QStringLiteral("Bold"));
    }

    // Calling it again changes nothing: the stand-ins are not listed twice.
    void callingAgain()
    {
        const QStringList before = QFont::substitutes(QStringLiteral("Agency FB"));
        setupApplicationFonts();
        QCOMPARE(QFont::substitutes(QStringLiteral("Agency FB")), before);
        QCOMPARE(QApplication::font().pointSize(), 8);
    }
};

QTEST_MAIN(AppFontsTest)
#include "test_app_fonts.moc"
