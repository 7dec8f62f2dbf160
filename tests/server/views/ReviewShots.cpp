/*
 * Grabs pictures of widgets and writes them as PNG files for a person to look at, failing the
 * running test when the window was not exposed, was grabbed at the wrong size, or gave a picture
 * with too few colours.
 */
#include "ReviewShots.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QWidget>

QString saveReviewShot(const QImage &image, const QString &name)
{
    QString base = qEnvironmentVariable("SKIRMIX_TEST_BUILD_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    const QString dir = base + QStringLiteral("/views-review");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}

QString saveReviewShot(QWidget *widget, const QString &name)
{
    return saveReviewShot(widget->grab().toImage(), name);
}

QImage showAndGrab(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return QImage();
    return window->grab().toImage();
}

bool looksBlank(const QImage &image)
{
    // Samples every third pixel each way. A null image gives no samples and so counts as blank.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() <= 8;
}

void takeReviewShot(const QImage &image, const QString &name)
{
    QVERIFY2(!image.isNull(), qPrintable(name));
    QVERIFY2(!looksBlank(image), qPrintable(name + QStringLiteral(": the picture is blank")));
    const QString path = saveReviewShot(image, name);
    QVERIFY(QFile::exists(path));
}

void takeReviewShot(QWidget *window, const QString &name)
{
    const QImage image = showAndGrab(window);
    // At a device pixel ratio of 2 a 400 x 300 window must give 800 x 600 pixels.
    QCOMPARE(image.size(), window->size() * window->devicePixelRatioF());
    takeReviewShot(image, name);
}
