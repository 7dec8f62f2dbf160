// The HP-loss pie chart: what it paints (pixel probes), where the legend
// rows and texts go, the start angle that carries over between paints, and
// slices that are not numbers.
#include "NightchartsWidget.h"
#include "ReviewShots.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const QColor kBackground(255, 0, 255); // the panel behind the chart

// A robot panel with a chart inside at (0, 0, 250, 250), as the main window
// places them.
struct Panel {
    QWidget panel;
    NightchartsWidget *chart;
    Panel()
    {
        panel.resize(250, 250);
        panel.setAutoFillBackground(true);
        QPalette pal = panel.palette();
        pal.setColor(QPalette::Window, kBackground);
        panel.setPalette(pal);
        chart = new NightchartsWidget(&panel);
        chart->setGeometry(0, 0, 250, 250);
    }
    QImage shot() { return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
};

enum Hue { Red, Green, Blue, Grey, Other };

// Which colour dominates a pixel (the slices fade towards black downwards).
Hue hueOf(QRgb px)
{
    const int r = qRed(px), g = qGreen(px), b = qBlue(px);
    if (qAbs(r - g) < 12 && qAbs(g - b) < 12 && r > 40)
        return Grey;
    if (r > g + 40 && r > b + 40)
        return Red;
    if (g > r + 40 && g > b + 40)
        return Green;
    if (b > r + 40 && b > g + 40)
        return Blue;
    return Other;
}

// Pixel of the pie at a polar position around its centre (Qt angles: 0 at
// three o'clock, counter-clockwise).
QRgb pieAt(const QImage &img, double degrees, double radius)
{
    const double cx = 16 + 42, cy = 16 + 42;
    const double a = degrees * M_PI / 180.0;
    return img.pixel(int(cx + radius * std::cos(a)), int(cy - radius * std::sin(a)));
}

// Paint device that records the text and rectangles drawn on it.
class RecordingEngine : public QPaintEngine
{
public:
    struct Text { QPointF pos; QString text; };
    QVector<Text> texts;
    QVector<QRectF> rects;

    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override { texts.append({p, item.text()}); }
    void drawRects(const QRectF *r, int count) override
    {
        for (int i = 0; i < count; ++i)
            rects.append(r[i]);
    }
    void drawRects(const QRect *r, int count) override
    {
        for (int i = 0; i < count; ++i)
            rects.append(QRectF(r[i]));
    }
    Type type() const override { return QPaintEngine::User; }
};

class RecordingDevice : public QPaintDevice
{
public:
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 400;
        case PdmHeight: return 400;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }
};

} // namespace

class TestNightcharts : public QObject
{
    Q_OBJECT

private slots:
    void painterDefaults();
    void emptyChartDrawsNothing();
    void fullSliceDiscRimAndLegend();
    void legendRowsAndTexts();
    void startAngleCarriesOver();
    void fullCircleRepaintsInPlace();
    void farCarriedStartAngleDrawsInPlace();
    void nonFiniteSlicesSkipped();
    void clearAndRepaintLeavesBlank();
    void reviewShot();
};

void TestNightcharts::painterDefaults()
{
    NightchartsPainter p;
    QCOMPARE(p.startAngle(), 0.0);
    QCOMPARE(p.legendX(), 120.0);
    QCOMPARE(p.legendY(), 0.0);
    QCOMPARE(p.sliceCount(), 0);
    QCOMPARE(p.addSlice(QStringLiteral("a"), Qt::red, 10.f), 0);
    QCOMPARE(p.sliceCount(), 1);
    p.setArea(16, 16, 84, 84);
    QCOMPARE(p.legendX(), 120.0);
    QCOMPARE(p.legendY(), 16.0);
    p.clearSlices();
    QCOMPARE(p.sliceCount(), 0);
}

void TestNightcharts::emptyChartDrawsNothing()
{
    Panel p;
    p.panel.show();
    const QImage img = p.shot();
    for (int y = 0; y < 250; y += 3)
        for (int x = 0; x < 250; x += 3)
            QCOMPARE(QColor(img.pixel(x, y)), kBackground);
}

void TestNightcharts::fullSliceDiscRimAndLegend()
{
    Panel p;
    p.chart->addItem(QStringLiteral("ATTACK"), QColor(200, 10, 50), 100.f);
    p.panel.show();
    const QImage img = p.shot();

    // a 84 x 84 pie at (16, 16): slice colour inside all round
    for (double deg = 0; deg < 360; deg += 30)
        QCOMPARE(hueOf(pieAt(img, deg, 30)), Red);
    // the top of the pie is the plain slice colour (the fade starts there)
    const QColor top(img.pixel(58, 19));
    QVERIFY2(qAbs(top.red() - 200) < 20 && top.green() < 40, qPrintable(top.name()));
    // the dark grey rim 5 pixels below the pie
    QCOMPARE(QColor(img.pixel(58, 103)), QColor(Qt::darkGray));
    QCOMPARE(QColor(img.pixel(58, 108)), kBackground);
    // outside the pie on the left and above: panel
    QCOMPARE(QColor(img.pixel(10, 58)), kBackground);
    QCOMPARE(QColor(img.pixel(58, 10)), kBackground);

    // legend square of the slice colour at (125, 21), as tall as a text line
    const int h = p.chart->fontMetrics().height();
    QCOMPARE(p.chart->chartPainter().legendX(), 120.0);
    QCOMPARE(p.chart->chartPainter().legendY(), 16.0);
    QCOMPARE(QColor(img.pixel(125 + h / 2, 21 + h / 2)), QColor(200, 10, 50));
    QCOMPARE(QColor(img.pixel(125 + h / 2, 21 + h + 4)), kBackground);
    // black outline of the square (antialiased: half a pixel each side)
    const QColor edge(img.pixel(125, 21 + h / 2));
    QVERIFY2(edge.red() < 130 && edge.green() < 10 && edge.blue() < 30, qPrintable(edge.name()));
    // some text right of the square
    bool text = false;
    for (int x = 125 + h + 5; x < 250 && !text; ++x)
        for (int y = 21; y < 21 + h && !text; ++y)
            text = QColor(img.pixel(x, y)) != kBackground;
    QVERIFY(text);
}

void TestNightcharts::legendRowsAndTexts()
{
    NightchartsPainter chart;
    chart.addSlice(QStringLiteral("ATTACK"), QColor(200, 10, 50), 62.46f);
    chart.addSlice(QStringLiteral("OVERSPEED"), QColor(155, 187, 88), 20.f);
    chart.addSlice(QStringLiteral("PUNISH"), QColor(125, 125, 125), 17.54f);
    chart.setArea(16, 16, 84, 84);

    RecordingDevice device;
    QPainter painter(&device);
    const int h = painter.fontMetrics().height();
    chart.paintLegend(&painter);
    painter.end();

    const QVector<RecordingEngine::Text> &texts = device.engine.texts;
    QCOMPARE(texts.size(), 3);
    // drawn from the last slice up; row 0 (the first slice) on top
    QCOMPARE(texts[2].text, QStringLiteral("ATTACK - 62.5%"));
    QCOMPARE(texts[1].text, QStringLiteral("OVERSPEED - 20.0%"));
    QCOMPARE(texts[0].text, QStringLiteral("PUNISH - 17.5%"));
    for (int row = 0; row < 3; ++row) {
        const RecordingEngine::Text &t = texts[2 - row];
        const int top = 16 + 5 + row * (h + 10);
        QCOMPARE(t.pos.x(), double(125 + h + 5));
        QCOMPARE(t.pos.y(), double(top + h / 2 + 5)); // baseline
    }
    QCOMPARE(device.engine.rects.size(), 3);
    QCOMPARE(device.engine.rects[2], QRectF(125, 21, h, h));
    QCOMPARE(device.engine.rects[0], QRectF(125, 21 + 2 * (h + 10), h, h));
}

void TestNightcharts::startAngleCarriesOver()
{
    Panel p;
    p.chart->addItem(QStringLiteral("A"), QColor(220, 0, 0), 25.f);
    p.chart->addItem(QStringLiteral("B"), QColor(0, 200, 0), 25.f);
    p.panel.show();

    // first paint: A from 0 to 90 degrees, B from 90 to 180
    QImage img = p.shot();
    QCOMPARE(hueOf(pieAt(img, 45, 25)), Red);
    QCOMPARE(hueOf(pieAt(img, 135, 25)), Green);
    QCOMPARE(QColor(pieAt(img, 225, 25)), kBackground);
    QCOMPARE(QColor(pieAt(img, 315, 25)), kBackground);
    QCOMPARE(p.chart->chartPainter().startAngle(), 180.0);

    // the next paint goes on at 180 degrees: A 180-270, B 270-360
    img = p.shot();
    QCOMPARE(hueOf(pieAt(img, 225, 25)), Red);
    QCOMPARE(hueOf(pieAt(img, 315, 25)), Green);
    QCOMPARE(QColor(pieAt(img, 45, 36)), kBackground);
    QCOMPARE(p.chart->chartPainter().startAngle(), 360.0);
}

void TestNightcharts::fullCircleRepaintsInPlace()
{
    Panel p;
    p.chart->addItem(QStringLiteral("A"), QColor(220, 0, 0), 50.f);
    p.chart->addItem(QStringLiteral("B"), QColor(0, 0, 220), 30.f);
    p.chart->addItem(QStringLiteral("C"), QColor(0, 200, 0), 20.f);
    p.panel.show();
    const QImage first = p.shot();
    QCOMPARE(hueOf(pieAt(first, 90, 25)), Red);    // A: 0-180
    QCOMPARE(hueOf(pieAt(first, 230, 25)), Blue);  // B: 180-288
    QCOMPARE(hueOf(pieAt(first, 320, 25)), Green); // C: 288-360
    for (int i = 0; i < 3; ++i) {
        const QImage again = p.shot();
        QCOMPARE(hueOf(pieAt(again, 90, 25)), Red);
        QCOMPARE(hueOf(pieAt(again, 230, 25)), Blue);
        QCOMPARE(hueOf(pieAt(again, 320, 25)), Green);
    }
}

void TestNightcharts::farCarriedStartAngleDrawsInPlace()
{
    // After very many paints the carried-over start angle is a huge number of
    // degrees; the slices still start where it points on the circle. One
    // slice of a million turns takes it there in a single paint.
    Panel p;
    p.chart->addItem(QStringLiteral("turns"), QColor(0, 0, 220), 1.0e8f);
    p.panel.show();
    p.shot();
    const double far = p.chart->chartPainter().startAngle();
    QVERIFY(far > 3.0e8);
    const double offset = std::fmod(far, 360.0); // where the next slice begins
    QVERIFY(offset < 1.0 || offset > 359.0);

    p.chart->clearItems();
    p.chart->addItem(QStringLiteral("A"), QColor(220, 0, 0), 25.f);
    p.chart->addItem(QStringLiteral("B"), QColor(0, 200, 0), 25.f);
    const QImage img = p.shot();
    QCOMPARE(hueOf(pieAt(img, 4, 30)), Red);     // A: 0-90
    QCOMPARE(hueOf(pieAt(img, 86, 30)), Red);
    QCOMPARE(hueOf(pieAt(img, 94, 30)), Green);  // B: 90-180
    QCOMPARE(hueOf(pieAt(img, 176, 30)), Green);
    QCOMPARE(QColor(pieAt(img, 200, 30)), kBackground); // clear of the rim below
    QCOMPARE(QColor(pieAt(img, 300, 30)), kBackground);
}

void TestNightcharts::nonFiniteSlicesSkipped()
{
    Panel p;
    p.chart->addItem(QStringLiteral("A"), QColor(220, 0, 0), 50.f);
    p.chart->addItem(QStringLiteral("nan"), QColor(0, 0, 220), std::numeric_limits<float>::quiet_NaN());
    p.chart->addItem(QStringLiteral("inf"), QColor(0, 0, 220), std::numeric_limits<float>::infinity());
    p.chart->addItem(QStringLiteral("B"), QColor(0, 200, 0), 50.f);
    p.panel.show();
    const QImage img = p.shot();
    QCOMPARE(hueOf(pieAt(img, 90, 25)), Red);
    QCOMPARE(hueOf(pieAt(img, 270, 25)), Green);
    QCOMPARE(p.chart->chartPainter().startAngle(), 360.0);

    NightchartsPainter chart = p.chart->chartPainter();
    RecordingDevice device;
    QPainter painter(&device);
    chart.paintLegend(&painter);
    painter.end();
    QCOMPARE(device.engine.texts.size(), 2);
    QCOMPARE(device.engine.texts[1].text, QStringLiteral("A - 50.0%"));
    QCOMPARE(device.engine.texts[0].text, QStringLiteral("B - 50.0%"));
}

void TestNightcharts::clearAndRepaintLeavesBlank()
{
    Panel p;
    p.chart->addItem(QStringLiteral("A"), QColor(220, 0, 0), 100.f);
    p.panel.show();
    QCOMPARE(hueOf(pieAt(p.shot(), 90, 20)), Red);
    p.chart->clearItems();
    p.chart->repaint();
    const QImage img = p.shot();
    for (int y = 0; y < 250; y += 5)
        for (int x = 0; x < 250; x += 5)
            QCOMPARE(QColor(img.pixel(x, y)), kBackground);
}

void TestNightcharts::reviewShot()
{
    QWidget panel;
    panel.resize(250, 250);
    auto *chart = new NightchartsWidget(&panel);
    chart->setGeometry(0, 0, 250, 250);
    chart->addItem(QStringLiteral("ATTACK"), QColor(200, 10, 50), 45.f);
    chart->addItem(QStringLiteral("OVERSPEED"), QColor(155, 187, 88), 10.f);
    chart->addItem(QStringLiteral("OVERCLOCK"), QColor(91, 91, 91), 5.f);
    chart->addItem(QStringLiteral("POWEROVERFLOW"), QColor(203, 176, 97), 12.f);
    chart->addItem(QStringLiteral("MODULEOFFLINE"), QColor(80, 130, 180), 8.f);
    chart->addItem(QStringLiteral("PUNISH"), QColor(125, 125, 125), 20.f);
    takeReviewShot(&panel, QStringLiteral("pie_chart"));
}

QTEST_MAIN(TestNightcharts)
#include "test_nightcharts.moc"
