// Pictures of the running main window and of every dialog and view, in
// English and in Chinese, for a reviewer: each window is shown with the
// program's fonts (so spin boxes and tables draw their values) and written
// to <build>/views-review/<window>_<language>.png. (The form's six pages are
// pictured by the form tests.) The test checks that each picture shows the
// whole window and is not blank.
#include "AppFonts.h"
#include "ReviewShots.h"
#include "WarningGuard.h"
#include "WindowGallery.h"

#include <QFile>
#include <QImage>
#include <QtTest>

class ReviewShotsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installWarningGuard();
        setupApplicationFonts();
    }

    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void windows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("window");
        for (const char *language : {"en", "zh"})
            for (const QString &window : galleryViewNames())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), window)))
                    << QString::fromLatin1(language) << window;
    }

    void windows()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        std::unique_ptr<QWidget> w = openGalleryWindow(window);
        QVERIFY(w);
        const QImage image = showAndGrab(w.get());
        QCOMPARE(image.size(), w->size() * w->devicePixelRatioF());
        QVERIFY2(!looksBlank(image), "the picture is blank");
        QVERIFY(QFile::exists(saveReviewShot(image, QStringLiteral("%1_%2").arg(window, language))));
    }

    // A killed robot's HP-loss chart in its robot box.
    void pieChart_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
    }

    void pieChart()
    {
        QFETCH(QString, language);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        QWidget *chart = nullptr;
        std::unique_ptr<QWidget> w = openPieChartPanel(&chart);
        QVERIFY(!showAndGrab(w.get()).isNull());
        const QImage image = chart->parentWidget()->grab().toImage();
        QVERIFY2(!looksBlank(image), "the picture is blank");
        QVERIFY(QFile::exists(saveReviewShot(image, QStringLiteral("pie_chart_%1").arg(language))));
    }
};

QTEST_MAIN(ReviewShotsTest)
#include "test_review_shots.moc"
