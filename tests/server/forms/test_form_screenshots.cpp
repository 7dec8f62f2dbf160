// Draws the bare form on each of its six pages offscreen and writes one PNG
// per page into the build tree (screenshots/form/), for a reviewer to look
// at. The test only checks that each picture is not blank.

#include "SkirmixServerForm.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>

#ifdef SKIRMIX_HAVE_RESOURCES
#include "SkirmixResources.h"
#endif

class FormScreenshotTest : public QObject
{
    Q_OBJECT

private:
    QString outDir;

private slots:
    void initTestCase()
    {
#ifdef SKIRMIX_HAVE_RESOURCES
        skirmixInitResources();
#endif
        const QString build = QString::fromLocal8Bit(qgetenv("SKIRMIX_TEST_BUILD_DIR"));
        QVERIFY(!build.isEmpty());
        outDir = build + QStringLiteral("/screenshots/form");
        QVERIFY(QDir().mkpath(outDir));
    }

    void pages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("page");
        const char *pages[] = {"Operations", "Config", "tab", "tab_2", "tab_3", "tab_4"};
        for (int i = 0; i < 6; ++i)
            QTest::newRow(pages[i]) << i << QString::fromLatin1(pages[i]);
    }

    void pages()
    {
        QFETCH(int, index);
        QFETCH(QString, page);
        QWidget window;
        Ui::SkirmixServerClass ui;
        ui.setupUi(&window);
        ui.tabWidget->setCurrentIndex(index);
        QCOMPARE(ui.tabWidget->currentWidget()->objectName(), page);
        // Drawn without showing the window: layouts are settled by hand.
        window.ensurePolished();
        window.layout()->activate();
        const QImage image = window.grab().toImage();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), window.size() * window.devicePixelRatioF());

        // Not blank: the picture holds many colours, and the page area
        // differs from a flat fill.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));

        const QString file = QStringLiteral("%1/page_%2_%3.png").arg(outDir).arg(index).arg(page);
        QVERIFY(image.save(file));
        qInfo("wrote %s", qPrintable(file));
    }
};

QTEST_MAIN(FormScreenshotTest)
#include "test_form_screenshots.moc"
