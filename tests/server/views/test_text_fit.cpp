// Every text of the referee's windows can be read whole with the fonts the
// program sets up: the main window's form on each of its pages and as the
// running window shows it, and every dialog and view, in English and in the
// Chinese translation. Each caption, button text, group title, tab title,
// header, cell and value is measured against the room its widget gives it
// (the style's borders, paddings and margins taken off) and against the
// edges of every widget around it. The form also keeps its window size.
#include "AppFonts.h"
#include "NightchartsWidget.h"
#include "TextFit.h"
#include "WarningGuard.h"
#include "WindowGallery.h"

#include <QImage>
#include <QLayout>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Texts that cannot fit the fixed room their window gives them in any
// reasonable font. Each entry names the window (a prefix of its gallery
// name), the widget and the part (regular expressions matching the whole
// name) and the language ("" for both), with the reason.
struct Allowed {
    const char *window;
    const char *widget;
    const char *part;
    const char *language;
    const char *reason;
};

const Allowed kAllowed[] = {
    {"form_", "llabel_airport_power_no_0|label_airport_power_no_1", "text", "en",
     "\"RemainPower\" is 68 pixels wide in an 8-point face; the airport rows give its captions 41 and 31 "
     "pixels before the value at x 220 (the Chinese caption is short enough)"},
    {"form_page_3_tab_2", "win_conditon/QWidget", "cell \\d+,1", "",
     "the id column lies beyond the table's right edge: a first column of 400 pixels in a table of 401 "
     "without scroll bars keeps it out of sight"},
    {"pie_chart", ".*", "legend", "",
     "the chart's legend starts 143 pixels into a robot box about 224 wide and cuts a longer text at the "
     "edge: some 80 pixels for \"CAUSE - NN.N%\" (the cause names are English until the main window's "
     "texts are translated)"},
};

bool allowed(const QString &window, const QString &language, const ClippedText &c)
{
    const auto whole = [](const char *pattern, const QString &text) {
        return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern))).match(text).hasMatch();
    };
    for (const Allowed &a : kAllowed) {
        if (window.startsWith(QLatin1String(a.window)) && whole(a.widget, c.widget) && whole(a.part, c.part)
            && (!*a.language || language == QLatin1String(a.language)))
            return true;
    }
    return false;
}

void showAndSettle(QWidget *w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
}

} // namespace

class TextFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installWarningGuard();
        setupApplicationFonts();
    }

    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void everyTextFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const char *language : {"en", "zh"})
            for (const QString &window : galleryWindowNames())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), window)))
                    << QString::fromLatin1(language) << window;
    }

    void everyTextFits()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        std::unique_ptr<QWidget> w = openGalleryWindow(window);
        QVERIFY(w);
        showAndSettle(w.get());
        QStringList cut;
        for (const ClippedText &c : clippedTexts(w.get()))
            if (!allowed(window, language, c))
                cut << c.describe();
        for (const QString &line : cut)
            qInfo("cut: %s", qPrintable(line));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 texts do not fit (listed above)").arg(cut.size())));
    }

    // The HP-loss legend runs to the right of the pie: no row of it may reach
    // the edge where the chart (or the robot box under it) ends. Each cause
    // is drawn alone, with a share of two digits and one decimal.
    void pieChartLegendFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("cause");
        const QStringList causes = pieChartCauses();
        for (const char *language : {"en", "zh"})
            for (int i = 0; i < causes.size(); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), causes.at(i))))
                    << QString::fromLatin1(language) << i;
    }

    void pieChartLegendFits()
    {
        QFETCH(QString, language);
        QFETCH(int, cause);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        QWidget *chart = nullptr;
        std::unique_ptr<QWidget> w = openPieChartPanel(&chart, cause);
        showAndSettle(w.get());
        const int visible = qMin(chart->width(), chart->parentWidget()->width() - chart->x());
        const QImage image = chart->grab().toImage();
        QVERIFY(visible > 2);
        int inked = 0;
        for (int y = 0; y < qMin(image.height(), chart->parentWidget()->height()); ++y)
            for (int x = visible - 2; x < visible; ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++inked;
        const ClippedText cut{pieChartCauses().at(cause), QStringLiteral("legend"), pieChartCauses().at(cause),
                              QRect(), QRect(0, 0, visible, chart->height()), QStringLiteral("gb_1")};
        if (inked && allowed(QStringLiteral("pie_chart"), language, cut))
            QSKIP("the chart cannot show this cause whole (see the list of texts that cannot fit)");
        QVERIFY2(inked == 0, qPrintable(QStringLiteral("the legend row reaches the edge at x = %1").arg(visible)));
    }

    // At its size of 1366 x 932 the window lays out without growing, so it
    // fits a 1366-wide screen.
    void formKeepsItsSize_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const char *language : {"en", "zh"})
            for (const char *window : {"form_page_0_Operations", "form_operations_running"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), QLatin1String(window))))
                    << QString::fromLatin1(language) << QString::fromLatin1(window);
    }

    void formKeepsItsSize()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        std::unique_ptr<QWidget> w = openGalleryWindow(window);
        QCOMPARE(w->size(), QSize(kFormWidth, kFormHeight));
        showAndSettle(w.get());
        const QSize minimum = w->layout()->totalMinimumSize();
        QVERIFY2(minimum.width() <= kFormWidth && minimum.height() <= kFormHeight,
                 qPrintable(QStringLiteral("the layout needs at least %1 x %2").arg(minimum.width()).arg(minimum.height())));
        QCOMPARE(w->size(), QSize(kFormWidth, kFormHeight));
    }
};

QTEST_MAIN(TextFitTest)
#include "test_text_fit.moc"
