#include "ReviewShots.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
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
