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

#include <QFile>
#include <QImage>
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

    void pages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("page");
        const char *pages[] = {"Operations", "Config", "tab", "tab_2", "tab_3", "tab_4"};
        for (const char *language : {"en", "zh"})
            for (int i = 0; i < 6; ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(language), QLatin1String(pages[i]))))
                    << QString::fromLatin1(language) << i << QString::fromLatin1(pages[i]);
    }

    void pages()
    {
        QFETCH(QString, language);
        QFETCH(int, index);
        QFETCH(QString, page);
        GalleryLanguage lang(language);
        QVERIFY(lang.ok());
        const QString name = galleryFormPageNames().at(index);
        std::unique_ptr<QWidget> window = openGalleryWindow(name);
        QVERIFY(window);
        // the form's tab widget (the log view in the right column has one too)
        const QWidget *middle = window->findChild<QWidget *>(QStringLiteral("groupBox_middle"));
        QVERIFY(middle);
        QCOMPARE(middle->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget()->objectName(), page);

        const QImage image = showAndGrab(window.get());
        QCOMPARE(image.size(), window->size() * window->devicePixelRatioF());
        QVERIFY2(!looksBlank(image), "the picture is blank");
        const QString file = saveReviewShot(image, QStringLiteral("%1_%2").arg(name, language));
        QVERIFY(QFile::exists(file));
        qInfo("wrote %s", qPrintable(file));
    }
};

QTEST_MAIN(FormScreenshotTest)
#include "test_form_screenshots.moc"
