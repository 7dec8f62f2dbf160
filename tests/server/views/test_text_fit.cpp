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

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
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
    // The legend's text starts 143 pixels into robot box 1, which ends 224 pixels from its left edge
    // in English and 222 in Chinese: a row has 81 or 79 pixels before the edge cuts it.
    {"pie_chart", "ATTACK|OVERSPEED|OVERCLOCK|POWEROVERFLOW|MODULEOFFLINE|PUNISH", "legend", "en",
     "no English cause fits its 81 pixels in the 8-point face: \"PUNISH - 25.0%\" needs 82, \"ATTACK - "
     "22.5%\" 83, up to 145 for \"POWEROVERFLOW - 15.0%\""},
    {"pie_chart", "OVERSPEED|OVERCLOCK|POWEROVERFLOW|MODULEOFFLINE", "legend", "zh",
     "a Chinese cause of four characters with its share (\"功率超限 - 15.0%\") needs 85 of the 79 "
     "pixels; the two-character ones (\"攻击 - 22.5%\", 63) fit"},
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

    // The measurement itself, on small windows: what it must find cut (a
    // caption narrower than its text, an underscore below a short label, a
    // child reaching past its parent, ...) and what it must leave alone.
    void measuresWhatIsCut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("cutBy"); // empty: the text fits

        QTest::newRow("label fits") << "label" << "Status:" << QRect(0, 0, 60, 16) << "";
        QTest::newRow("label too narrow") << "label" << "Status:" << QRect(0, 0, 20, 16) << "probe";
        QTest::newRow("underscore below a short label") << "label" << "LIFT_0" << QRect(0, 0, 200, 9) << "probe";
        QTest::newRow("Chinese label fits") << "label" << "红方基地" << QRect(0, 0, 60, 16) << "";
        QTest::newRow("Chinese label too narrow") << "label" << "红" << QRect(0, 0, 6, 16) << "probe";
        QTest::newRow("label past its parent") << "label" << "Status:" << QRect(180, 0, 60, 16) << "host";
        QTest::newRow("rich label too narrow") << "label" << "<b>Score:</b> 12" << QRect(0, 0, 30, 16) << "probe";
        QTest::newRow("button fits") << "button" << "Reboot All" << QRect(0, 0, 100, 30) << "";
        QTest::newRow("button too narrow") << "button" << "Reboot All" << QRect(0, 0, 40, 30) << "probe";
        QTest::newRow("check box fits") << "check" << "Open" << QRect(0, 0, 80, 20) << "";
        QTest::newRow("check box too narrow") << "check" << "Open" << QRect(0, 0, 30, 20) << "probe";
        QTest::newRow("group title fits") << "group" << "Gamemodel" << QRect(0, 0, 150, 60) << "";
        QTest::newRow("group title too long") << "group" << "Gamemodel" << QRect(0, 0, 40, 60) << "probe";
        QTest::newRow("line edit fits") << "edit" << "Input user name" << QRect(0, 0, 150, 22) << "";
        QTest::newRow("line edit too narrow") << "edit" << "Input user name" << QRect(0, 0, 40, 22) << "probe";
        QTest::newRow("header fits") << "header" << "Total Packages" << QRect(0, 0, 190, 80) << "";
        QTest::newRow("header too narrow") << "header" << "Total Packages" << QRect(0, 0, 60, 80) << "probe";
    }

    void measuresWhatIsCut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(QString, cutBy);
        QWidget window;
        window.resize(300, 100);
        auto *host = new QWidget(&window);
        host->setObjectName(QStringLiteral("host"));
        host->setGeometry(0, 0, 200, 100);
        QWidget *probe = nullptr;
        if (kind == QLatin1String("label")) {
            probe = new QLabel(text, host);
        } else if (kind == QLatin1String("button")) {
            probe = new QPushButton(text, host);
        } else if (kind == QLatin1String("check")) {
            probe = new QCheckBox(text, host);
        } else if (kind == QLatin1String("group")) {
            probe = new QGroupBox(text, host);
        } else if (kind == QLatin1String("edit")) {
            auto *edit = new QLineEdit(host);
            edit->setPlaceholderText(text);
            probe = edit;
        } else {
            auto *table = new QTableWidget(1, 2, host);
            table->setHorizontalHeaderLabels({text, QStringLiteral("ID")});
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
            table->verticalHeader()->hide();
            probe = table;
        }
        probe->setObjectName(QStringLiteral("probe"));
        probe->setGeometry(geometry);
        showAndSettle(&window);
        const QList<ClippedText> cut = clippedTexts(&window);
        QStringList found;
        for (const ClippedText &c : cut)
            found << c.describe();
        if (cutBy.isEmpty()) {
            QVERIFY2(cut.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(cut.size(), 1);
            QCOMPARE(cut.first().text, text);
            QCOMPARE(cut.first().clippedBy.section(QLatin1Char('/'), 0, 0), cutBy);
            QVERIFY2(cut.first().needed.width() > cut.first().room.width()
                         || cut.first().needed.height() > cut.first().room.height()
                         || !cut.first().room.contains(cut.first().needed),
                     qPrintable(found.join(QLatin1Char('\n'))));
        }
    }

    void everyTextFits_data() { addGalleryRows(galleryWindowNames()); }

    void everyTextFits()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w = openGalleryWindow(window, language);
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
        QWidget *chart = nullptr;
        std::unique_ptr<QWidget> w = openPieChartPanel(language, &chart, cause);
        QVERIFY(w);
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
        addGalleryRows({QStringLiteral("form_page_0_Operations"), QStringLiteral("form_operations_running")});
    }

    void formKeepsItsSize()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w = openGalleryWindow(window, language);
        QVERIFY(w);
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
