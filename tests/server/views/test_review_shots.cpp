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

    void windows_data() { addGalleryRows(galleryViewNames()); }

    void windows()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        std::unique_ptr<QWidget> w = openGalleryWindow(window, language);
        QVERIFY(w);
        takeReviewShot(w.get(), QStringLiteral("%1_%2").arg(window, language));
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
        QWidget *chart = nullptr;
        std::unique_ptr<QWidget> w = openPieChartPanel(language, &chart);
        QVERIFY(w);
        QVERIFY(!showAndGrab(w.get()).isNull());
        const QImage image = chart->parentWidget()->grab().toImage();
        QVERIFY2(!looksBlank(image), "the picture is blank");
        QVERIFY(QFile::exists(saveReviewShot(image, QStringLiteral("pie_chart_%1").arg(language))));
    }
};

QTEST_MAIN(ReviewShotsTest)
#include "test_review_shots.moc"
