// Every picture the server names is compiled in, loads, and has the size the
// views and forms draw it at.
#include "SkirmixResources.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QtTest>

// Slots run in the order declared. The pictures test runs once for each row of its data function,
// so a further picture needs only one more row with its path and expected size.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so the ":/" paths are looked up only after
    // the resources have been initialised.
    void initTestCase() { skirmixInitResources(); }
    void pictures_data();
    void pictures();
    void bigBuffFoundWithoutSuffix();
    void programIcon();
    void initTwiceIsHarmless();
};

void TestResources::pictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("alert") << ":/Resources/alert.png" << QSize(24, 24);
    QTest::newRow("alert_mini") << ":/Resources/alert_mini.png" << QSize(16, 16);
    QTest::newRow("ok") << ":/Resources/ok.png" << QSize(25, 25);
    QTest::newRow("ok_mini") << ":/Resources/ok_mini.png" << QSize(16, 16);
    QTest::newRow("messages") << ":/Resources/messages.png" << QSize(32, 32);
    QTest::newRow("user") << ":/Resources/user.png" << QSize(32, 32);
    QTest::newRow("system") << ":/Resources/system.png" << QSize(32, 32);
    QTest::newRow("online") << ":/Resources/online.png" << QSize(32, 32);
    QTest::newRow("offline") << ":/Resources/offline.png" << QSize(32, 32);
    QTest::newRow("shutdown") << ":/Resources/shutdown.png" << QSize(32, 32);
    QTest::newRow("failure") << ":/Resources/failure.png" << QSize(24, 24);
    QTest::newRow("winner_logo") << ":/Resources/winner_logo.png" << QSize(50, 72);
    QTest::newRow("scrollbar") << ":/Resources/scrollbar-vertical-bg.png" << QSize(10, 19);
    QTest::newRow("big_buff") << ":/Resources/big_buff.png" << QSize(44, 44);
    QTest::newRow("minimap_bg") << ":/Resources/minimap_bg.png" << QSize(800, 428);
    QTest::newRow("robot_red") << ":/Resources/map/robot_red.png" << QSize(48, 48);
    QTest::newRow("robot_red_dead") << ":/Resources/map/robot_red_dead.png" << QSize(48, 48);
    QTest::newRow("robot_blue") << ":/Resources/map/robot_blue.png" << QSize(48, 48);
    QTest::newRow("robot_blue_dead") << ":/Resources/map/robot_blue_dead.png" << QSize(48, 48);
}

void TestResources::pictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Checked before loading, so a missing path fails with its name, while a file that is there
    // but can't be decoded fails at the null check below.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QImage img(path);
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), size);
    // not an empty canvas
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                ++painted;
    // More than a fifth of the pixels must have some opacity: a 24 x 24 picture has 576, so at
    // least 116 are needed. A picture without an alpha channel counts as fully painted.
    QVERIFY(painted > img.width() * img.height() / 5);
}

void TestResources::bigBuffFoundWithoutSuffix()
{
    // Given a name without extension, QImageReader tries the suffixes of the formats it supports,
    // which is how big_buff.png is found here.
    QImageReader reader(QStringLiteral(":/Resources/big_buff"));
    const QImage img = reader.read();
    QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(img.size(), QSize(44, 44));
}

void TestResources::programIcon()
{
    const QIcon icon(QStringLiteral(":/SkirmixServer.ico"));
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(48, 48)));
    const QImage big = icon.pixmap(48, 48).toImage();
    QCOMPARE(big.size(), QSize(48, 48));
    // Row 47 is the last one, so this is the bottom left pixel.
    QCOMPARE(qAlpha(big.pixel(0, 47)), 0);   // transparent corner
    QVERIFY(qAlpha(big.pixel(24, 24)) > 200); // the shield
}

void TestResources::initTwiceIsHarmless()
{
    // initTestCase has already made the first call, so these are the second and third.
    skirmixInitResources();
    skirmixInitResources();
    QVERIFY(QFile::exists(QStringLiteral(":/Resources/ok.png")));
}

QTEST_MAIN(TestResources)
#include "test_resources.moc"
