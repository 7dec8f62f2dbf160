// Draws the form on each of its six pages, in English and in Chinese, on a
// shown window with the program's fonts (so spin boxes draw their values),
// and writes one PNG per page and language into the build's review folder
// (<build>/views-review/form_page_<index>_<page>_<language>.png) for a
// reviewer to look at. The test checks that each picture shows the whole
// window on the right page and is not blank.

#include "AppFonts.h"
#include "ReviewShots.h"
#include "WarningGuard.h"
#include "WindowGallery.h"

#include <QTabWidget>
#include <QTest>

class FormScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installWarningGuard();
        setupApplicationFonts();
    }

    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void pages_data() { addGalleryRows(galleryFormPageNames()); }

    void pages()
    {
        QFETCH(QString, language);
        QFETCH(QString, window);
        std::unique_ptr<QWidget> form = openGalleryWindow(window, language);
        QVERIFY(form);
        // on the page its name ends with; the form's tab widget, for the log
        // view in the right column has one too
        const QWidget *middle = form->findChild<QWidget *>(QStringLiteral("groupBox_middle"));
        QVERIFY(middle);
        const QString page = middle->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget()->objectName();
        QCOMPARE(window.section(QLatin1Char('_'), 3), page);

        takeReviewShot(form.get(), QStringLiteral("%1_%2").arg(window, language));
    }
};

QTEST_MAIN(FormScreenshotTest)
#include "test_form_screenshots.moc"
