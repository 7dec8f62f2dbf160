// The link statistics window and its charts are windows of their own beside
// the main window: open or not, they never keep the program running once the
// main window has closed, and the window shows its channels' latest figures
// whenever it is seen. (Shows top-level windows, so the warning guard checks
// the messages instead of QT_FATAL_WARNINGS.)
#include "StatisticsWidget.h"
#include "WarningGuard.h"

#include "frame.h"
#include "le.h"

#include <QPointer>
#include <QtTest>

#include <QTableWidget>

#include <qcustomplot.h>

namespace {

QByteArray statusFrame(uint8_t id, uint16_t seq, float voltage = 24.0f, float current = 1.5f, uint8_t rssi = 60)
{
    uint8_t data[50] = {};
    le_put_f32(data + 2, voltage);
    le_put_f32(data + 6, current);
    data[10] = rssi;
    robot_property_t robot;
    robot.robot_type = 1;
    robot.robot_id = id;
    const std::vector<uint8_t> f = buildLongFrame(1, robot, MODULE_TYPE_SERVER, 0, MODULE_TYPE_RADIO, id, seq,
                                                  data, sizeof data);
    return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size()));
}

// Shows the windows, closes a stand-in main window from the event loop and
// runs the loop: 0 when the program ends as it should, 7 when something kept
// it running.
int closeMainWindowWith(const QList<QWidget *> &open)
{
    for (QWidget *w : open)
        w->show();
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, qApp, []() { QCoreApplication::exit(7); });
    stuck.start(3000);
    const int code = QCoreApplication::exec();
    stuck.stop();
    return code;
}

// Opens the chart of the window's first row as the operator does: a double
// click on the row.
QCustomPlot *openChart(StatisticsWidget &w)
{
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    emit table->itemDoubleClicked(table->item(0, StatisticsWidget::ColId));
    return w.plot(table->item(0, StatisticsWidget::ColId)->data(Qt::DisplayRole).toInt());
}

// Feeds one frame the way the main window does.
void feed(StatisticsWidget &w, const QByteArray &frame)
{
    ClientDataItem item = ClientDataItem::fromFrame(frame);
    w.onUpdateStatisticsWidgetData(3, &item);
}

} // namespace

class TestViewsSideWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installWarningGuard(); }
    void cleanup() { QCOMPARE(takeUnexpectedWarnings(), QStringList()); }

    void statisticsWindowAndChart();
    void chartAlone();
    void rowsCurrentWheneverSeen();
};

void TestViewsSideWindows::statisticsWindowAndChart()
{
    StatisticsWidget w;
    ClientDataItem item = ClientDataItem::fromFrame(statusFrame(3, 1));
    w.onUpdateStatisticsWidgetData(3, &item);
    QPointer<QCustomPlot> plot = openChart(w);
    QVERIFY(plot);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QCOMPARE(closeMainWindowWith({&w, plot.data()}), 0);
    QCOMPARE(lastClosed.count(), 1);
    // closing the statistics window closes its chart too, deleting nothing
    w.close();
    QVERIFY(plot);
    QVERIFY(!plot->isVisible());
}

void TestViewsSideWindows::chartAlone()
{
    // the referee closed the statistics window but reopened a chart
    StatisticsWidget w;
    ClientDataItem item = ClientDataItem::fromFrame(statusFrame(5, 1));
    w.onUpdateStatisticsWidgetData(3, &item);
    QCustomPlot *plot = openChart(w);
    QVERIFY(plot);
    QCOMPARE(closeMainWindowWith({plot}), 0);
    plot->hide();
}

// A hidden window keeps only the channels' records; whatever shows it (the
// window opening, a grab of the hidden window) sees the latest figures, and
// while it is open every frame shows at once.
void TestViewsSideWindows::rowsCurrentWheneverSeen()
{
    StatisticsWidget w;
    auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    const auto shown = [table](int column) { return table->item(0, column)->data(Qt::DisplayRole).toString(); };
    const auto expectRow = [&shown](const char *sequence, const char *bytes, const char *packages,
                                    const char *lossRate, const char *rssi, const char *power) {
        QCOMPARE(shown(StatisticsWidget::ColSequence), QString::fromLatin1(sequence));
        QCOMPARE(shown(StatisticsWidget::ColTotalBytes), QString::fromLatin1(bytes));
        QCOMPARE(shown(StatisticsWidget::ColPackages), QString::fromLatin1(packages));
        QCOMPARE(shown(StatisticsWidget::ColLossRate), QString::fromLatin1(lossRate));
        QCOMPARE(shown(StatisticsWidget::ColRssi), QString::fromLatin1(rssi));
        QCOMPARE(shown(StatisticsWidget::ColPower), QString::fromLatin1(power));
    };

    feed(w, statusFrame(4, 10, 24.f, 1.f, 35));
    feed(w, statusFrame(4, 11, 24.f, 2.f, 70));
    feed(w, statusFrame(4, 13, 12.f, 2.f, 14)); // one frame lost
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    expectRow("13", "186", "3", "25.00%", "20%", "24.00");

    feed(w, statusFrame(4, 14, 10.f, 1.f, 7));
    expectRow("14", "248", "4", "20.00%", "10%", "10.00");

    w.hide();
    feed(w, statusFrame(4, 15, 10.f, 3.f, 70));
    (void)w.grab();
    expectRow("15", "310", "5", "16.67%", "100%", "30.00");

    feed(w, statusFrame(4, 16, 10.f, 4.f, 70));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    expectRow("16", "372", "6", "14.29%", "100%", "40.00");
}

QTEST_MAIN(TestViewsSideWindows)
#include "test_views_side_windows.moc"
